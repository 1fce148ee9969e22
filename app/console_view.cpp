/*
 * Shows printed lines and turns a double click on one into a selection in the chart and the editor
 * tree. The click stores the document in m_document, clears the old selection, then tries the line
 * as part of an update log; when that leads to no open chart, the line is handled by the reference
 * it was printed with. The helpers that do this work use m_document without a test, so they may
 * run only after OnLineDoubleClicked has set it.
 */
#include "app/console_view.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <cstdio>
#include <vector>

#include "app/console_links.h"
#include "app/torvane_doc.h"
#include "app/visual_tables.h"
#include "chart/geometry/spatial_search.h"
#include "chart/model/chart_handle.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_users.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology.h"
#include "support/tool/tool_heap.h"
#include "editor/editor_settings.h"
#include "editor/editor_tree.h"
#include "editor/object_label.h"
#include "workspace/resource.h"
#include "workspace/widgets/chart_list_view.h"

using chart::model::FeatureRow;

namespace app {
namespace {

bool SameNameNoCase(const std::string& a, const char* b) {
  return b && QString::fromStdString(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

ConsoleView::ConsoleView(QWidget* parent) : CtxTextPane(parent) {
  setObjectName("ConsoleView");
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// The system's fixed font where the document gives no text font. Chosen
// here, not when the pane is made: a font set on the pane lays its text out
// at once, loading a face that the document's font would replace at once.
void ConsoleView::OnInitialUpdate() {
  CtxTextPane::OnInitialUpdate();
  // WA_SetFont is set once a font has been given to the widget, so a font chosen during the base
  // call is kept.
  if (!testAttribute(Qt::WA_SetFont)) setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

// Null when the pane has no document or one of another type; callers test for it.
TorvaneDoc* ConsoleView::Doc() const { return dynamic_cast<TorvaneDoc*>(GetDocument()); }

int ConsoleView::Print(const std::string& text) {
  AddMessage(0, text, -1, -1, 0);
  // Long work keeps the thread: the new line is painted now (a batch paints
  // its lines when it shows them).
  if (!InBatch()) viewport()->repaint();
  return 0;
}

void ConsoleView::OnUpdate(platform::ui::View*, std::int64_t hint, void* object) {
  // Only the low 16 bits name the hint; higher bits do not matter here.
  if ((hint & 0xFFFF) != kHintInterfaceFont) return;
  setFont(object ? FontOfTextHandle(*static_cast<platform::gdi::HFONT*>(object))
                 : QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

// Features are named as the editor's tree shows them.
std::string ConsoleView::FeatureDescription(_chart_* chart, std::int32_t row) {
  // Without a tree the label follows the flags in the editor settings.
  const DraskEditorTree* tree = Doc() ? Doc()->GetEditorTree() : nullptr;
  std::u16string text;
  editor::FormatObjectLabel(text, chart, row, tree ? tree->LabelFlags() : editor::Settings().objectLabelFlags);
  return QString::fromStdU16String(text).toStdString();
}

void ConsoleView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Block numbers count paragraphs, so wrapping on the screen does not shift the line number.
  OnLineDoubleClicked(cursorForPosition(event->position().toPoint()).blockNumber());
  event->accept();
}

void ConsoleView::SelectLine(int line) {
  QTextCursor cursor(document()->findBlockByNumber(line));
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void ConsoleView::OnLineDoubleClicked(int line) {
  m_document = Doc();
  if (!m_document) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The old selection's highlight leaves the picture with the repaint.
  m_redrawPicture = m_document->GetSelectionCount() > 0;
  m_document->ClearSelection(0);
  SelectLine(line);
  // False means that the line leads to no open updated chart; only then is it handled through its
  // own reference and the active chart.
  if (HandleUpdateLine(line)) m_document->UpdateViews(1);
  else HandlePlainLine(line);
  QApplication::restoreOverrideCursor();
}

// A line inside an update log names its element in the updated chart.
bool ConsoleView::HandleUpdateLine(int line) {
  // A text this long is taken as having no update log, and the click falls back to plain handling.
  if (static_cast<std::size_t>(document()->characterCount()) >= kUpdateContextTextLimit) return false;
  std::vector<std::string> lines;
  for (QTextBlock block = document()->firstBlock(); block.isValid() && block.blockNumber() <= line;
       block = block.next())
    lines.push_back(block.text().toStdString());
  // The line lies past the last block, or is negative, which as an unsigned number is larger than
  // the size.
  if (lines.size() <= static_cast<std::size_t>(line)) return false;
  const std::optional<std::string> source = UpdateSourceAbove(lines, static_cast<std::size_t>(line));
  if (!source) return false;
  _chart_* chart = nullptr;
  // The first open chart with the name wins; the comparison ignores case.
  for (_chart_* each = m_document->GetNextChart(nullptr); each && !chart; each = m_document->GetNextChart(each))
    if (SameNameNoCase(*source, each->name)) chart = each;
  if (!chart) return false;
  const std::optional<ElementLink> link = ParseElementLink(lines[static_cast<std::size_t>(line)], chart);
  // The log's chart is known but the line resolves to none of its elements. The line still counts
  // as handled, so the active chart is not tried instead.
  if (!link) return true;
  if (m_document->ShowElement(link->kind, link->index, 0, chart)) m_document->UpdateViews(1);
  // The selection starts afresh after the element was shown: source objects and edges are added
  // first, the element itself last.
  m_document->ClearSelection(0);
  if (link->kind == kElementNode) {
    // The features at the node lead to their source objects; the node's
    // edges are shown with it.
    if (std::uint32_t* users = ch_GetElementFeatures(chart, kChKindNode, link->index)) {
      // users[0] holds the count and the rows follow from 1, so three users are read as users[3],
      // users[2], users[1]. The array belongs to this method, which frees it; the edges below have
      // the same layout.
      for (std::uint32_t k = users[0]; k >= 1; --k)
        HighlightSourceLinks(chart, static_cast<std::int32_t>(users[k]), *source, false);
      Tool_HeapFree(Tool_ProcessHeap(), users);
    }
    if (std::uint32_t* edges = ch_GetNodeEdges(&chart->topology, link->index)) {
      for (std::uint32_t k = edges[0]; k >= 1; --k)
        m_document->AddSelection(kElementEdge, static_cast<int>(edges[k]), 0, &chart->topology, chart);
      Tool_HeapFree(Tool_ProcessHeap(), edges);
    }
  } else if (link->kind == kElementFeature) {
    HighlightSourceLinks(chart, link->index, *source, true);
  }
  m_document->AddSelection(link->kind, link->index, 0, &chart->topology, chart);
  return true;
}

std::int32_t ConsoleView::HighlightSourceLinks(_chart_* updated, std::int32_t row, const std::string& sourceName,
                                               bool moveTree) {
  // The search needs an active chart with a feature table and an identity to look for. The answer
  // -1 covers a lack of these as well as a search without a link object.
  _chart_* active = m_document->GetActiveChart();
  const ChFeatureId* id = updated->featureTable ? ch_GetFeatureId(updated->featureTable, row) : nullptr;
  if (!active || !active->featureTable || !id) return -1;
  char identity[48];
  // Builds the fixed-width ending the values are compared with: acronym US, number 1234 and
  // subdivision 5 give US-0000001234-00005.
  std::snprintf(identity, sizeof identity, "%.2s-%010u-%05d", ch_AgencyAcronym(id->agency), id->number,
                static_cast<int>(id->subdivision));
  // The folder keeps its separator. A name without one gives an empty folder, which every value
  // begins with, so the ending alone decides.
  const std::size_t slash = sourceName.find_last_of("\\/");
  const QString folder = QString::fromStdString(slash == std::string::npos ? std::string() : sourceName.substr(0, slash + 1));
  const QString ending = QString::fromLatin1(identity);
  const auto names = [&](std::int32_t feature, std::int16_t code) {
    const std::optional<std::string> text = FeatureText(active, feature, code);
    if (!text) return false;
    const QString value = QString::fromStdString(*text);
    return value.startsWith(folder, Qt::CaseInsensitive) && value.endsWith(ending, Qt::CaseInsensitive);
  };
  ChFeatureTable* table = active->featureTable;
  std::int32_t linkObject = -1;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    const std::int32_t feature = ch_FeatureRow(table, record);
    // Rule class features are candidates for the link object and are not selected; other features
    // are selected wherever their source tags match, however many there are.
    if (ch_GetFeatureCode(record) == kVisRuleClass) {
      if (linkObject < 0 && names(feature, kVisAttrName)) linkObject = feature;
    } else if (names(feature, kSourceTagsAttribute)) {
      m_document->AddSelection(kElementFeature, feature, 0, &active->topology, active);
    }
  }
  if (linkObject >= 0 && moveTree && m_document->GetEditorTree())
    m_document->GetEditorTree()->RequestLocateFeature(linkObject);
  return linkObject;
}

// Other lines: the element the line was printed with, in the active chart,
// and a position the line names.
void ConsoleView::HandlePlainLine(int line) {
  // A line without a stored reference still needs the views updated, because the old selection has
  // been cleared.
  if (line < 0 || line >= static_cast<int>(References().size())) {
    m_document->UpdateViews(m_redrawPicture ? 1 : 0);
    return;
  }
  const CtxLineReference message = References()[static_cast<std::size_t>(line)];
  _chart_* chart = m_document->GetActiveChart();
  const std::string text = document()->findBlockByNumber(line).text().toStdString();
  const int index = message.index;
  // Kinds 0 and 258 are turned into feature and edge for the document. The message keeps the
  // original kind, which LocateInTree needs to pass on the extra value of 258.
  const int kind = message.kind == 0 ? kElementFeature : message.kind == 258 ? kElementEdge : message.kind;
  // Other kinds, and elements that do not exist in the active chart, count as no element.
  const bool element = chart && (kind == kElementNode || kind == kElementEdge || kind == 4 || kind == 8 ||
                                 kind == kElementFeature) &&
                       m_document->ElementExists(kind, index, 0, chart);
  // An element the view moved to is moved back before a position is shown.
  bool stepBack = true;
  bool lookForPosition = text.find(" -- ", 1) != std::string::npos;
  if (element) {
    lookForPosition = true;
    LocateInTree(message, chart);
    // An edge printed as 258 and a kind 8 element with extra below 1 are not shown here, so the
    // view has not moved and stepBack stays true.
    if ((kind == kElementEdge && message.kind == kElementEdge) || kind == 4 || (kind == 8 && message.extra >= 1)) {
      m_document->ShowElement(kind, index, 0, chart);
      stepBack = false;
    } else if (kind == kElementFeature) {
      const ChFeature* record = ch_FeatureAt(chart->featureTable, index);
      // A feature whose geometry is a node gets no position search, even when its line contains "
      // -- ".
      if (record && ch_FeatureHasGeometry(record) && FeatureRow(record).geometryElementKind() == kChKindNode) lookForPosition = false;
    }
  }
  GeodGeoPoint position{};
  // OnLineDoubleClicked has already selected the line when the selected position is asked for.
  const bool located = lookForPosition && GetSelectedGeoPoint(position) != 0;
  if (located) {
    if (!stepBack) m_document->DoViewCommand(kCmdStepBack, nullptr);
    m_document->CentreViewOn(position);
  }
  m_document->UpdateViews(m_redrawPicture ? 1 : 0);
  // The last argument is true only when neither ShowElement nor a found position has moved the
  // view.
  if (DraskEditorTree* tree = m_document->GetEditorTree(); tree && element)
    tree->SelectElement(kind, index, !located && stepBack);
  if (located) MarkPosition(position);
}

// The tree finds the element (a contour or an area by its feature when the
// tree has no group of them).
void ConsoleView::LocateInTree(const CtxLineReference& message, _chart_* chart) {
  DraskEditorTree* tree = m_document->GetEditorTree();
  if (!tree) return;
  const std::int32_t index = message.index;
  switch (message.kind) {
    case kElementNode: tree->RequestLocateNode(index); break;
    case kElementEdge: tree->RequestLocateEdge(index, -1); break;
    case 258: tree->RequestLocateEdge(index, message.extra); break;
    case 4:
    case 8: {
      const bool contour = message.kind == 4;
      // With neither a group nor a feature that uses the element, no request is made and the tree
      // stays where it is.
      if (contour ? tree->FindContoursGroup().isValid() : tree->FindAreasGroup().isValid()) {
        if (contour) tree->RequestLocateContour(index, -1);
        else tree->RequestLocateArea(index, -1);
      } else if (const std::int32_t owner = FirstFeatureUsing(chart, contour ? kChKindLine : kChKindArea, index);
                 owner >= 0) {
        tree->RequestLocateFeature(owner);
      }
      break;
    }
    default: tree->RequestLocateFeature(index); break;
  }
}

}  // namespace app
