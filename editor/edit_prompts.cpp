// What the left and right mouse buttons will do in the current edit state:
// the prompt text, the cursor number and the status-bar text. The texts are
// the system's own, misspellings included.

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "editor/drask_editor_doc.h"
#include "editor/modes/edit_mode.h"
#include "support/dictionary/dict_handle.h"

using namespace editor;

namespace {

constexpr int kNode = kCtxSelectNode;
constexpr int kEdge = kCtxSelectEdge;
constexpr int kVertex = kCtxSelectVertex;

}  // namespace

int DraskEditorDoc::SetCursorId(int number) {
  const int previous = m_cursorNumber;
  m_cursorNumber = number;
  return previous;
}

void DraskEditorDoc::SetPrompt(const std::string& text, int cursor) {
  m_prompt = text;
  SetCursorId(cursor);
  ui().ShowPrompt(m_prompt);
  ui().ShowCursor(m_cursorNumber);
}

void DraskEditorDoc::ClearPrompt() {
  EndBand();
  m_selection.ClearAll();
  SetPrompt({}, 0);
}

int DraskEditorDoc::UpdateEdgeInputPrompt() {
  const int count = m_selection.Count();
  const int second = m_selection.KindAt(1);
  if (m_edgeInProgress != 0) {
    if (m_edgeSubMode == kSubModeRectangle) {
      SetPrompt("L - Add 4 vertexes;  R - Finish edge at last vertex;", 171);
    } else if (count == 1) {
      SetPrompt("L - Add Vertex;  R - Finish edge at last vertex;", 175);
    } else if (count >= 2 && second == kNode) {
      SetPrompt("L - Finish edge at highlighted node;  R - Finish edge at last vertex;", 176);
    } else if (count >= 2 && second == kVertex) {
      if (count == 3) {
        SetPrompt("L - Finish edge between highlighted vertexes (splitting edge);  R - Finish edge at last vertex;", 177);
      } else {
        SetPrompt("L - Finish edge at highlighted vertex (splitting edge);  R - Finish edge at last vertex;", 178);
      }
    }
    return 1;
  }
  if (m_startNode == 0) return 0;
  switch (m_edgeSubMode) {
    case kSubModeCircle: SetPrompt("L - Create circular edge;  R - Release start node;", 172); break;
    case kSubModeArcCentre: SetPrompt("L - Set center of arc edge;  R - Release start node;", 173); break;
    case kSubModeArc: SetPrompt("L - Create arc edge;  R - Return to set center;", 174); break;
    case kSubModeRectangle:
      if (count == 1 || second == kVertex) {
        SetPrompt("L - Create rectangular edge;  R - Release start node;", 171);
      } else if (second == kNode) {
        SetPrompt("L - Create 2 edges via highlighted node;  R - Release start node;", 170);
      }
      break;
    case kSubModeFree:
    case kSubModeDiagonal:
      if (count == 1) {
        SetPrompt("L - Start edge;  R - Release start node;", 166);
      } else if (second == kEdge) {
        SetPrompt("L - Add highlighted edge;  LL - Run by edges;  R - Release start node;", 191);
      } else if (second == kNode) {
        SetPrompt("L - Create edge to highlighted node;  R - Release start node;", 167);
      } else if (second == kVertex) {
        if (count == 3) {
          SetPrompt("L - Create edge to current point (splitting edge);  R - Release start node;", 169);
        } else {
          SetPrompt("L - Create edge to highlighted vertex (splitting edge);  R - Release start node;", 168);
        }
      }
      break;
    default: break;
  }
  return 1;
}

void DraskEditorDoc::updateModePrompt() {
  if (m_editMode == 0) {
    SetPrompt({}, 0);
  } else if (const std::shared_ptr<EditMode> mode = runningMode()) {
    mode->showPrompt();
  } else {
    SetPrompt("??????????", 0);  // a mode without behaviour
  }
}

void DraskEditorDoc::UpdatePrompt() {
  updateModePrompt();
  showStatusText();
}

int DraskEditorDoc::GetModeStatusText(std::string& text) {
  if (m_editMode == 0) {
    text = ui().IdleText();
    return 1;
  }
  if (m_featureSpatialKind != 0 && m_objectInEdit >= 256) {
    const char* suffix = m_editMode == 511 || m_editMode == 521 ? ": add new"
                         : m_editMode == 542                     ? ": add edge"
                         : m_editMode == 543                     ? ": delete edge"
                         : m_editMode == 563                     ? ": edit vertex"
                                                                 : nullptr;
    if (!suffix) {
      text = ui().IdleText();
      return 1;
    }
    text = featureClassTitle(static_cast<std::int32_t>(m_objectInEdit >> 8) - 1) + suffix;
    return 1;
  }
  if (!ui().CommandMessageText(m_editMode, text)) return 0;
  return 1;
}

// The title of the feature's class in its dictionary; empty when unknown.
std::string DraskEditorDoc::featureClassTitle(std::int32_t row) const {
  ChFeatureTable* table = GetActiveChart() ? GetActiveChart()->featureTable : nullptr;
  const ChFeature* feature = table && !ch_IsRowFree(table, row) ? ch_FeatureAt(table, row) : nullptr;
  DictHandle* dictionary = feature ? ch_ChartDictionary(table, ch_GetFeatureDictIndex(feature)) : nullptr;
  const char* title =
      dictionary ? Dict_GetItemTitle(Dict_ObjectItemByCode(ch_GetFeatureCode(feature), dictionary), dictionary) : nullptr;
  return title ? title : std::string();
}

void DraskEditorDoc::showStatusText() {
  std::string text;
  if (GetModeStatusText(text)) ui().ShowStatusText(text);
}
