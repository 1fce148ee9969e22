#include "app/console_view.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <cstdio>
#include <vector>

#include "app/console_links.h"
#include "app/torvane_doc.h"
#include "platform/ui/message_box.h"
#include "app/visual_tables.h"
#include "chart/geometry/spatial_search.h"
#include "appcore/uni_string.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_users.h"
#include "chart/model/held_updates.h"
#include "chart/model/topology.h"
#include "support/tool/tool_heap.h"
#include "editor/editor_settings.h"
#include "editor/editor_tree.h"
#include "editor/object_label.h"

namespace app {
namespace {

// The element a block of the console stands for.
class MessageData : public QTextBlockUserData {
 public:
  explicit MessageData(const ConsoleMessage& message) : message(message) {}
  ConsoleMessage message;
};

bool SameNameNoCase(const std::string& a, const char* b) {
  return b && QString::fromStdString(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

ConsoleView::ConsoleView(QWidget* parent, std::size_t limit) : QPlainTextEdit(parent), m_text(limit) {
  setObjectName("ConsoleView");
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void ConsoleView::AppendText(const std::string& text, const ConsoleMessage& message) {
  if (text.empty()) return;
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");
  shown.replace('\r', '\n');
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  const int firstBlock = cursor.blockNumber();
  cursor.insertText(shown);
  // Every line of the text stands for the message's element.
  for (QTextBlock block = document()->findBlockByNumber(firstBlock); block.isValid() && block != cursor.block();
       block = block.next())
    block.setUserData(new MessageData(message));
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  // Long work keeps the thread: the new line is painted now.
  viewport()->repaint();
}

int ConsoleView::Print(const std::string& text) {
  AppendText(m_text.Append(text), ConsoleMessage());
  return 0;
}

void ConsoleView::AppendMessage(std::int32_t code, const std::string& text, int kind, std::uint32_t reference,
                                std::int32_t subIndex) {
  const ConsoleMessage message{kind, reference, subIndex};
  // A first byte 1 asks for the text alone; the element is still kept.
  const bool bare = !text.empty() && text.front() == '\x01';
  const std::string body = bare ? text.substr(1) : text;
  const std::string description = bare ? std::string() : ElementDescription(message);
  AppendText(m_text.Append(description + MessagePrefix(code) + body), message);
}

std::string ConsoleView::ElementDescription(const ConsoleMessage& message) const {
  _chart_* chart = m_document ? m_document->GetActiveChart() : nullptr;
  const auto index = static_cast<std::int32_t>(message.reference);
  if (message.kind == -1) return {};
  if (!chart) return message.kind == 0 || message.kind == 64 ? "Deleted object" : std::string();
  // Labels as the document's tree shows its features.
  const DraskEditorTree* tree = m_document->GetEditorTree();
  const std::uint32_t flags = tree ? tree->LabelFlags() : editor::Settings().objectLabelFlags;
  const auto label = [&](std::int32_t row) {
    std::u16string text;
    editor::FormatObjectLabel(text, chart, row, flags);
    return QString::fromStdU16String(text).toStdString();
  };
  ChTopology* topology = &chart->topology;
  CUniString name;
  switch (message.kind) {
    case 0:
    case 64:
      if (!chart->featureTable || ch_IsRowFree(chart->featureTable, index)) return "Deleted object";
      return label(index);
    case 1:
      return FormatNodeName(name, index, topology, 0).ToCString();
    case 2:
      return FormatEdgeName(name, index, topology, 0).ToCString();
    case 4: {
      if (tree && tree->FindContoursGroup().isValid()) return FormatContourName(name, index, topology, 0).ToCString();
      const std::int32_t owner = OwningFeature(chart, kChKindLine, index);
      return owner >= 0 ? label(owner) : "Contour";
    }
    case 8: {
      if (tree && tree->FindAreasGroup().isValid()) return FormatAreaName(name, index, topology, 0).ToCString();
      const std::int32_t owner = OwningFeature(chart, kChKindArea, index);
      if (owner < 0) return "Area";
      if (message.subIndex == 1) return label(owner) + " external contour";
      if (message.subIndex > 1) return label(owner) + " internal contour #" + std::to_string(message.subIndex - 1);
      return label(owner);
    }
    case 258: {
      const std::string edge = FormatEdgeName(name, index, topology, 0).ToCString();
      const ChElementTables* tables = topology->tables;
      if (!tables || index <= 0 || index >= tables->edges.count) return edge;
      const ChEdgeRecord& record = tables->edges.records[index];
      if (record.flags & kChEdge3D) return edge + " sounding[" + std::to_string(message.subIndex + 1) + "]";
      if (message.subIndex == 0) return edge + " start node";
      if (message.subIndex + 1 == record.vertexCount) return edge + " end node";
      if (message.subIndex > 0) return edge + " vertex[" + std::to_string(message.subIndex) + "]";
      return edge;
    }
    case 128:
      return UpdateRecordDescription(chart, message.reference);
    default:
      return "[" + std::to_string(message.kind) + "???]";
  }
}

bool ConsoleView::SaveToFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string text = toPlainText().toStdString();
  if (out) out.write(text.c_str(), static_cast<std::streamsize>(text.size() + 1));  // with its zero byte
  if (out) out.close();
  if (!out) {
    platform::ui::messageBox("Error writing file: " + std::string(std::strerror(errno)), {}, platform::ui::kIconWarning);
    return false;
  }
  return true;
}

// An update record of the chart's held updates: "Update %d  paragraph %d  "
// and the record's identity; the update number sits in the reference's high
// 16 bits, the paragraph (from 1) in its low 16.
std::string ConsoleView::UpdateRecordDescription(_chart_* chart, std::uint32_t reference) {
  const int update = static_cast<int>(reference >> 16);
  const int paragraph = static_cast<int>(reference & 0xFFFF);
  const ChFeatureTable* table = chart->featureTable;
  if (!table || update < 1 || update > table->heldUpdateCount || paragraph == 0) return {};
  const ChUpdateFile& file = table->heldUpdates[update - 1];
  char text[128];
  int length = std::snprintf(text, sizeof text, "Update %d  paragraph %d  ", file.number, paragraph);
  if (static_cast<std::uint32_t>(paragraph) > file.recordCount || !file.records) return std::string(text, length);
  const ChUpdateRecord& record = file.records[paragraph - 1];
  const std::size_t room = sizeof text - static_cast<std::size_t>(length);
  switch (record.kind) {
    case 1:
    case 2:
    case 18:
    case 34: {
      const char* prefix = record.recordName.kind == 110 ? "VI" : record.recordName.kind == 120 ? "VC"
                           : record.recordName.kind == 130 ? "VE" : nullptr;
      length += prefix ? std::snprintf(text + length, room, "[%s-%010u]", prefix, record.recordName.number)
                       : std::snprintf(text + length, room, "[%u-%010u]", record.recordName.kind,
                                       record.recordName.number);
      break;
    }
    case 64:
      length += std::snprintf(text + length, room, "[%.2s-%010u-%05d]", ch_AgencyAcronym(record.featureId.agency),
                              record.featureId.number, static_cast<int>(record.featureId.subdivision));
      break;
    default:
      length += std::snprintf(text + length, room, "???");
      break;
  }
  return std::string(text, static_cast<std::size_t>(length));
}

// The first feature using a contour or an area, through the areas a contour
// makes too; -1 without one.
std::int32_t ConsoleView::OwningFeature(_chart_* chart, std::uint32_t kind, std::int32_t index) {
  std::uint32_t* users = ch_GetElementFeatures(chart, kind, index);
  if (!users) return -1;
  const std::int32_t owner = users[0] > 0 ? static_cast<std::int32_t>(users[1]) : -1;
  Tool_HeapFree(Tool_ProcessHeap(), users);
  return owner;
}

void ConsoleView::ClearConsole() {
  clear();
  m_text.Clear();
}

std::optional<ConsoleMessage> ConsoleView::MessageAt(int line) const {
  const QTextBlock block = document()->findBlockByNumber(line);
  const auto* data = block.isValid() ? static_cast<const MessageData*>(block.userData()) : nullptr;
  if (!data) return std::nullopt;
  return data->message;
}

void ConsoleView::mouseDoubleClickEvent(QMouseEvent* event) {
  OnLineDoubleClicked(cursorForPosition(event->position().toPoint()).blockNumber());
  event->accept();
}

void ConsoleView::SelectLine(int line) {
  QTextCursor cursor(document()->findBlockByNumber(line));
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void ConsoleView::OnLineDoubleClicked(int line) {
  if (!m_document) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_document->ClearSelection(0);
  SelectLine(line);
  if (!HandleUpdateLine(line)) HandlePlainLine(line);
  m_document->UpdateViews(1);
  QApplication::restoreOverrideCursor();
}

// A line inside an update log names its element in the updated chart.
bool ConsoleView::HandleUpdateLine(int line) {
  if (static_cast<std::size_t>(document()->characterCount()) >= kUpdateContextTextLimit) return false;
  std::vector<std::string> lines;
  for (QTextBlock block = document()->firstBlock(); block.isValid() && block.blockNumber() <= line;
       block = block.next())
    lines.push_back(block.text().toStdString());
  if (lines.size() <= static_cast<std::size_t>(line)) return false;
  const std::optional<std::string> source = UpdateSourceAbove(lines, static_cast<std::size_t>(line));
  if (!source) return false;
  _chart_* chart = nullptr;
  for (_chart_* each = m_document->GetNextChart(nullptr); each && !chart; each = m_document->GetNextChart(each))
    if (SameNameNoCase(*source, each->name)) chart = each;
  if (!chart) return false;
  const std::optional<ElementLink> link = ParseElementLink(lines[static_cast<std::size_t>(line)], chart);
  if (!link) return true;
  if (m_document->ShowElement(link->kind, link->index, 0, chart)) m_document->UpdateViews(1);
  m_document->ClearSelection(0);
  if (link->kind == kElementNode) {
    // The features at the node lead to their source objects; the node's
    // edges are shown with it.
    if (std::uint32_t* users = ch_GetElementFeatures(chart, kChKindNode, link->index)) {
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
  _chart_* active = m_document->GetActiveChart();
  const ChFeatureId* id = updated->featureTable ? ch_GetFeatureId(updated->featureTable, row) : nullptr;
  if (!active || !active->featureTable || !id) return -1;
  char identity[48];
  std::snprintf(identity, sizeof identity, "%.2s-%010u-%05d", ch_AgencyAcronym(id->agency), id->number,
                static_cast<int>(id->subdivision));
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
  const std::optional<ConsoleMessage> message = MessageAt(line);
  if (!message) return;
  _chart_* chart = m_document->GetActiveChart();
  const std::string text = document()->findBlockByNumber(line).text().toStdString();
  const auto index = static_cast<int>(message->reference);
  int kind = message->kind == 0 ? kElementFeature : message->kind == 258 ? kElementEdge : message->kind;
  const bool element = chart && (kind == kElementNode || kind == kElementEdge || kind == 4 || kind == 8 ||
                                 kind == kElementFeature) &&
                       m_document->ElementExists(kind, index, 0, chart);
  // An element the view moved to is moved back before a position is shown.
  bool stepBack = true;
  bool lookForPosition = text.find(" -- ", 1) != std::string::npos;
  if (element) {
    lookForPosition = true;
    LocateInTree(*message, chart);
    if (kind == kElementEdge && message->kind == kElementEdge) {
      m_document->ShowElement(kind, index, 0, chart);
      stepBack = false;
    } else if (kind == 4 || (kind == 8 && message->subIndex >= 1)) {
      m_document->ShowElement(kind, index, 0, chart);
      stepBack = false;
    } else if (kind == kElementFeature) {
      const ChFeature* record = ch_FeatureAt(chart->featureTable, index);
      if (record && ch_FeatureHasGeometry(record) && (record->geomRef & 0x0F) == kChKindNode) lookForPosition = false;
    }
  }
  const std::optional<GeodGeoPoint> position = lookForPosition ? LinePosition(text) : std::nullopt;
  if (position) {
    if (!stepBack) m_document->DoViewCommand(kCmdStepBack, nullptr);
    m_document->CentreViewOn(*position);
  } else if (element && stepBack) {
    m_document->ShowElement(kind, index, 0, chart);
  }
  // The tree's locating may have selected it already.
  if (element && m_document->FindSelection(kind, index, 0, &chart->topology, chart) < 0)
    m_document->AddSelection(kind, index, 0, &chart->topology, chart);
}

// The tree finds the element (a contour or an area by its feature when the
// tree has no group of them).
void ConsoleView::LocateInTree(const ConsoleMessage& message, _chart_* chart) {
  DraskEditorTree* tree = m_document->GetEditorTree();
  if (!tree) return;
  const auto index = static_cast<std::int32_t>(message.reference);
  switch (message.kind) {
    case kElementNode: tree->RequestLocateNode(index); break;
    case kElementEdge: tree->RequestLocateEdge(index, -1); break;
    case 258: tree->RequestLocateEdge(index, message.subIndex); break;
    case 4:
    case 8: {
      const bool contour = message.kind == 4;
      if (contour ? tree->FindContoursGroup().isValid() : tree->FindAreasGroup().isValid()) {
        if (contour) tree->RequestLocateContour(index, -1);
        else tree->RequestLocateArea(index, -1);
      } else if (const std::int32_t owner = OwningFeature(chart, contour ? kChKindLine : kChKindArea, index);
                 owner >= 0) {
        tree->RequestLocateFeature(owner);
      }
      break;
    }
    default: tree->RequestLocateFeature(index); break;
  }
}

}  // namespace app
