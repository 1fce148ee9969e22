// What the left and right mouse buttons will do in the current edit state:
// the prompt text, the cursor number and the status-bar text. The texts are
// the system's own, misspellings included.

#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "editor/drask_editor_doc.h"
#include "editor/editor_settings.h"
#include "support/dictionary/dict_handle.h"

using namespace editor;
using chart::model::FeatureRow;

namespace {

constexpr int kNode = kCtxSelectNode;
constexpr int kEdge = kCtxSelectEdge;
constexpr int kVertex = kCtxSelectVertex;

// Cursors that are no resources: the view shows its default editing cursor.
constexpr int kCursorAcceptVertex = 10563;
constexpr int kCursorReverseObject = 10566;
constexpr int kCursorCutHideAccept = 10579;
constexpr int kCursorPriority = 10581;

struct Prompt {
  const char* text;
  int cursor;
};

constexpr Prompt kSelectObjectToEdit{"L - Select object to edit;  R - Cancel;", 182};
constexpr Prompt kUnknownMode{"??????????", 0};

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
  const int count = m_selection.Count();
  const int first = m_selection.KindAt(0);
  const bool object = IsObjectInEdit();
  const bool pick = m_pickState != 0;
  auto set = [this](const Prompt& prompt) { SetPrompt(prompt.text, prompt.cursor); };
  switch (m_editMode) {
    case 0: SetPrompt({}, 0); return;
    case 511:
      if (object) {
        if (count == 0) set({"L - Link object to new node;  R - Cancel;", 162});
        else if (first == kNode) set({"L - Link object to highlighted node;  R - Cancel;", 180});
        else if (first == kVertex) set({"L - Link object to new node (splitting edge);  R - Cancel;", 179});
      } else {
        set(count > 0 ? Prompt{"L - Split edge in highlighted vertex;  R - Cancel;", 179}
                      : Prompt{"L - Set new node;  R - Cancel;", 162});
      }
      return;
    case 521:
      if (UpdateEdgeInputPrompt()) return;
      if (first == kNode) set({"L - Set highlighted node to start;  R - Cancel;", 165});
      else if (first == kVertex && count == 2)
        set({"L - Set new node to start (splitting edge between highlighted vertexes);  R - Cancel;", 164});
      else if (first == kVertex) set({"L - Set new node to start (splitting edge at highlighted vertex);  R - Cancel;", 163});
      else set({"L - Set new node to start;  R - Cancel;", 162});
      return;
    case 542: {
      if (!object) {
        set({"L - Select object to add edge;  R - Cancel;", 182});
        return;
      }
      if (UpdateEdgeInputPrompt()) return;
      const bool byRight = Settings().addEdgeByRButton;
      if (first == kNode) set({"L - Set highlighted node to start;  R - Accept;", 190});
      else if (first == kVertex && byRight && count == 2)
        set({"L - Set new node to start (splitting edge between highlighted vertexes);  R - Add edge;", 194});
      else if (first == kVertex && byRight)
        set({"L - Set new node to start (splitting edge at highlighted vertex);  R - Add edge;", 193});
      else if (first == kVertex && count == 2)
        set({"L - Set new node to start (splitting edge between highlighted vertexes);  R - Accept;", 192});
      else if (first == kVertex) set({"L - Set new node to start (splitting edge at highlighted vertex);  R - Accept;", 189});
      else set({"L - Set new node to start;  R - Accept;", 188});
      return;
    }
    case 522:
      set(count > 0 ? Prompt{"L - Merge highlighted edges;  R - Cancel;", 198}
                    : Prompt{"L - Select common node of edges to merge;  R - Cancel;", 182});
      return;
    case 523:
      if (count == 3) {
        set(m_selection.GetBandMode() == 7 ? Prompt{"L - Split edge between vertexes; R - Cancel;", 164}
                                           : Prompt{"L - Split edge in current position;  R - Cancel;", 164});
      } else if (count == 2) {
        set({"L - Split edge in higlighted vertex;  R - Cancel;", 163});
      } else {
        set({"L - Select edge to split;  R - Cancel;", 182});
      }
      return;
    case 543:
      if (!object) set({"L - Select object to delete edge;  R - Cancel;", 182});
      else if (count > 0) set({"L - Delete highlighted edge;  R - Accept;", 197});
      else set({"L - Select edge to delete;  R - Accept;", 196});
      return;
    case 544:
      set(pick ? Prompt{"L - Accept new distance & direction;  R - Cancel;", 181} : kSelectObjectToEdit);
      return;
    case 563:
      if (pick && (m_pickState & 0xFF) == kChKindNode) {
        set(count > 0 ? Prompt{"L - Merge with highlighted node;  R - Release node;", 184}
                      : Prompt{"L - Set new node position;  R - Release node;", 183});
      } else if (pick) {
        if (m_pickedVertex >= 0) set({"L - Set new vertex position;  R - Release vertex;", 186});
        else if (count > 0) set({"L - Move highlighted vertex;  R - Delete highlighted vertex;", 185});
        else if (object) set({"L - Add new vertex;  R - Accept;", kCursorAcceptVertex});
        else set({"L - Add new vertex;  R - Release edge;", 187});
      } else if (first == kEdge) {
        set({"L - Set edge to edit;  R - Cancel;", 181});
      } else if (first == kNode) {
        set(object ? Prompt{"L - Move node;  R - Accept;", kCursorAcceptVertex} : Prompt{"L - Move node;  R - Cancel;", 181});
      } else {
        set(object ? Prompt{"L - Add new vertex;  R - Accept;", kCursorAcceptVertex}
                   : Prompt{"L - Select spatial object to edit;  R - Cancel;", 182});
      }
      return;
    case 564:
      set(count > 0 ? Prompt{"L - Mask highlighted edge;  R - Cancel;", 199}
                    : Prompt{"L - Select edge to mask;  R - Cancel;", 182});
      return;
    case 565:
      set(count > 0 ? Prompt{"L - Reverse highlighted edge;  R - Cancel;", 200}
                    : Prompt{"L - Select edge to reverse;  R - Cancel;", 182});
      return;
    case 566:
      set(count > 0 ? Prompt{"L - Reverse highlighted object;  R - Cancel", kCursorReverseObject}
                    : Prompt{"L - Select linear object to reverse;  R - Cancel", 182});
      return;
    case 567: case 570: case 571: case 572: case 573: case 574: case 575: case 577: case 578: case 580:
    case 589: case 590:
      set(pick ? Prompt{"L - Accept new value;  R - Cancel;", 181} : kSelectObjectToEdit);
      return;
    case 568:
      set(pick ? Prompt{"L - Accept new orientation;  R - Cancel;", 181} : kSelectObjectToEdit);
      return;
    case 569:
      if (m_pickState & 1) set({"L - Set center of rotation;  R - Cancel;", 206});
      else if (pick) set({"L - Accept new value;  R - Cancel;", 181});
      else set(kSelectObjectToEdit);
      return;
    case 576: set({"L - Select object to hide or show;  R - Cancel;", 182}); return;
    case 579:
      if (!object) set(kSelectObjectToEdit);
      else if (count == 3) set({"L - Split edge between vertexes;  R - Cancel;", 205});
      else if (count == 2) set({"L - Split edge in highlighted vertex;  R - Cancel;", 179});
      else if (count == 1) set({"L - Select highlighted node;  R - Cancel;", 180});
      else set({"L - Select edge to split;  R - Accept;", kCursorCutHideAccept});
      return;
    case 581:
      set(pick ? Prompt{"L - Set new value;  R - Cancel;", kCursorPriority} : kSelectObjectToEdit);
      return;
    case 582:
      set(m_dragChart ? Prompt{"L - Accept current position;  R - Cancel;", 181}
                      : Prompt{"L - Select incset chart;  R - Cancel;", 182});
      return;
    case 583:
      if (object && first == kNode) {
        set(m_pickedVertex > 0 ? Prompt{"L - Set beg. node;  R - Cancel;", 180} : Prompt{"L - Set end node;  R - Cancel;", 180});
      } else if (object) {
        set(m_pickedVertex > 0 ? Prompt{"L - Create new beg. node;  R - Cancel;", 162}
                               : Prompt{"L - Create new end node;  R - Cancel;", 162});
      } else {
        set(first == kEdge ? Prompt{"L - Edit highlighted edge;  R - Cancel;", 181}
                           : Prompt{"L - Select edge to edit;  R - Cancel;", 182});
      }
      return;
    case 584: case 597: set(kSelectObjectToEdit); return;
    case 585:
      set(m_dragChart ? Prompt{"L - Set new position;  R - Release object;", 201}
                      : Prompt{"L - Select object to move;  R - Cancel;", 182});
      return;
    case 586:
      set(m_dragChart ? Prompt{"L - Set new position;  R - Release object;", 202}
                      : Prompt{"L - Select object to copy;  R - Cancel;", 182});
      return;
    case 587:
      if (!pick) set({"L - Select sounding to move;  R - Cancel;", 182});
      else if (dragLineHasLength()) set({"L - Accept new location;  R - Cancel;", 204});
      else set({"L - Select edge to set sounding;  R - Cancel;", 203});
      return;
    case 588: case 594: case 595: case 596: case 598: set({"L - Select object;  R - Cancel;", 182}); return;
    case 591:
      set(m_linkFirstObject ? Prompt{"L - Select slave object;  R - Release master;", 208}
                            : Prompt{"L - Select master object;  R - Cancel;", 207});
      return;
    case 592:
      set(m_linkFirstObject ? Prompt{"L - Select 2nd peer object;  R - Release 1st peer;", 210}
                            : Prompt{"L - Select 1st peer object;  R - Cancel;", 209});
      return;
    case 600: set({"L - Select object to delete;  R - Cancel;", 182}); return;
    default: set(kUnknownMode); return;
  }
}

void DraskEditorDoc::UpdatePrompt() {
  updateModePrompt();
  showStatusText();
}

// Whether the first edge of the line of the edit chart's first feature has
// different begin and end positions (a sounding being dragged has a place).
bool DraskEditorDoc::dragLineHasLength() const {
  ChFeatureTable* table = m_editChart ? m_editChart->featureTable : nullptr;
  const chart::model::Elements elements(m_editChart ? &m_editChart->topology : nullptr);
  ChFeature* feature = table ? ch_NextFeature(table, nullptr) : nullptr;
  if (!feature || !elements.present() || (FeatureRow(feature).geometry() & kChKindLine) == 0) return false;
  const std::int32_t line = FeatureRow(feature).geometryIndex();
  if (!elements.lines().contains(line) || elements.lines()[line].refs().empty()) return false;
  const std::int32_t edge = chRefIndex(elements.lines()[line].refs()[0]);
  if (!elements.edges().contains(edge)) return false;
  const auto vertices = elements.edges()[edge].vertices();
  return vertices.size() >= 2 && !(vertices.front() == vertices.back());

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
