/*
 * Shows one-line messages about chart elements and leads from a line back to its element.
 * AddMessage joins the element's description, the code prefix and the text, stores the line with
 * its reference in m_lines, and passes the shown form to ShowAppended, which inserts it or holds
 * it while a batch is open. Block n of the widget and entry n of References() belong together, and
 * the double click rests on that. It first selects the clicked line, then moves the tree and the
 * sheet by the line's reference, and last reads a position out of that selection to centre on and
 * mark.
 */
#include "workspace/widgets/ctx_text_pane.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QTextBlock>
#include <cstdlib>
#include <cstring>

#include "appcore/uni_string.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/held_updates.h"
#include "chart/updates/update_files.h"
#include "chart/model/topology.h"
#include "platform/gdi/device_context.h"
#include "support/tool/printf_text.h"
#include "support/tool/tool_heap.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pen_scope.h"
#include "platform/ui/message_box.h"
#include "platform/ui/print_dialog.h"
#include "workspace/resource.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/ctx_tree_view.h"
#include "workspace/sheet_view.h"
#include "workspace/widgets/chart_list_view.h"

namespace {

using tool::printfText;

std::string Utf8(const CUniString& text) {
  const std::u16string_view view = text.Text();
  return QString::fromUtf16(view.data(), static_cast<qsizetype>(view.size())).toStdString();
}

// The identity an update record names: a node or edge by its record name, a
// feature by its edition's identifier. Edition 2 identifiers are ten
// characters (shown up to the first zero byte, right-aligned in ten places);
// edition 3 ones are agency, number and subdivision.
std::string UpdateRecordTarget(const ChUpdateRecord& record) {
  switch (record.kind) {
    case 1:
    case 2:
    case 18:
    case 34: {
      const ChRecordName& r = record.recordName;
      // Number 42 under kind 110 gives "[VI-0000000042]". A kind without letters of its own is
      // shown as a number, so kind 140 gives "[140-0000000042]".
      if (r.kind == 110) return printfText("[VI-%010u]", r.number);
      if (r.kind == 120) return printfText("[VC-%010u]", r.number);
      if (r.kind == 130) return printfText("[VE-%010u]", r.number);
      return printfText("[%u-%010u]", r.kind, r.number);
    }
    case 64: {
      const ChFeatureId& id = record.featureId;
      if (record.dictionaryId == 2) {
        const std::array<char, kChFeatureIdBytes> name = ch_FeatureIdBytes(id);
        // The size serves as both width and precision: the width pads a short name on the left,
        // and the precision stops the read at the end of the array, which need not hold a closing
        // zero.
        const int size = static_cast<int>(name.size());
        return printfText("[%*.*s]", size, size, name.data());
      }
      // At most two characters of the acronym are taken; number 42 with subdivision 7 ends the
      // text in "-0000000042-00007]".
      return printfText("[%.2s-%010u-%05d]", ch_AgencyAcronym(id.agency), id.number, static_cast<int>(id.subdivision));
    }
    default: return "???";
  }
}

}  // namespace

CtxTextPane::CtxTextPane(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  // Nobody types here: the lines appended (thousands for a chart's updates)
  // keep no undo steps.
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  AddCommand(kCmdFilePrint, [this](int) { PrintText(false); });
  AddCommand(kCmdFilePrintPreview, [this](int) { PrintText(true); });
}

// The array from ch_GetElementFeatures starts with the count and the feature rows follow, so {2,
// 15, 31} gives 15. The array has to be freed here, so the row is copied out first. An empty list
// and a null one both give -1.
std::int32_t CtxTextPane::FirstFeatureUsing(_chart_* chart, std::uint32_t kind, std::int32_t index) {
  std::uint32_t* users = ch_GetElementFeatures(chart, kind, index);
  if (!users) return -1;
  const std::int32_t first = users[0] > 0 ? static_cast<std::int32_t>(users[1]) : -1;
  Tool_HeapFree(Tool_ProcessHeap(), users);
  return first;
}

// Null without a document and also when the document is of another class, so callers test the
// result before use.
CtxSheetDoc* CtxTextPane::Document() const { return dynamic_cast<CtxSheetDoc*>(GetDocument()); }

CtxTreeView* CtxTextPane::GetTreeView() const {
  platform::ui::Document* document = GetDocument();
  if (!document) return nullptr;
  for (platform::ui::View* view : document->Views())
    if (auto* tree = dynamic_cast<CtxTreeView*>(view)) return tree;
  return nullptr;
}

void CtxTextPane::OnInitialUpdate() {
  if (CtxSheetDoc* document = Document()) {
    document->CreateTextFont(nullptr);
    if (platform::gdi::HFONT font = document->GetTextFont()) setFont(FontOfTextHandle(font));
  }
  // The limit comes before Clear, which hands m_textLimit to the line list again.
  SetTextLimit(kTextLimit);
  Clear();
}

void CtxTextPane::SetTextLimit(int limit) {
  m_textLimit = limit;
  m_lines.SetTextLimit(limit);
}

void CtxTextPane::Clear() {
  // Held text must go too, or the end of an open batch would show lines whose references are gone.
  // The batch depth is left alone, so an open batch goes on after a clear.
  m_heldText.clear();
  m_lines.Clear();
  m_lines.SetTextLimit(m_textLimit);
  QPlainTextEdit::clear();
  viewport()->repaint();
}

void CtxTextPane::ShowAppended(const std::string& text) {
  if (text.empty()) return;
  if (InBatch()) {
    // The time counts from the first line held. With lines at 0, 40 and 120 ms, the first two wait
    // and the third shows all three. No timer event flushes the text: it waits for the next line
    // or for EndBatch.
    if (m_heldText.isEmpty()) m_sinceShown.start();
    m_heldText += QString::fromStdString(CtxMessageText::ShownText(text));
    if (m_sinceShown.elapsed() >= kBatchShowIntervalMs) ShowHeld();
    return;
  }
  InsertAtEnd(QString::fromStdString(CtxMessageText::ShownText(text)));
}

void CtxTextPane::InsertAtEnd(const QString& text) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  // One queued scroll serves all inserts made before the event loop runs, so 500 lines in a burst
  // cost one scroll. ScrollToEnd clears the flag, and without that no later insert would scroll.
  if (m_scrollPending) return;
  m_scrollPending = true;
  QMetaObject::invokeMethod(this, [this] { ScrollToEnd(); }, Qt::QueuedConnection);
}

void CtxTextPane::EndBatch() {
  // The test before the decrement keeps the depth from going below zero when EndBatch is called
  // without a BeginBatch. Going from 2 to 1 shows nothing; going from 1 to 0 shows the held text.
  if (m_batchDepth > 0 && --m_batchDepth == 0) ShowHeld();
}

void CtxTextPane::ShowHeld() {
  if (m_heldText.isEmpty()) return;
  InsertAtEnd(m_heldText);
  m_heldText.clear();
  m_sinceShown.start();
  // Paints at once instead of waiting for the event loop, which long work may not return to for
  // some time.
  viewport()->repaint();
}

void CtxTextPane::ScrollToEnd() {
  m_scrollPending = false;
  // A hidden pane notes the scroll here and showEvent makes it up. Moving the cursor below also
  // drops a selection the user had made.
  m_scrollOnShow = !isVisible();
  if (m_scrollOnShow) return;
  moveCursor(QTextCursor::End);
  ensureCursorVisible();
}

// The row must be in use and the chart must have a feature table; featureText in DescribeElement
// checks both before it calls this. Without a tree the description mode is 0.
std::string CtxTextPane::FeatureDescription(_chart_* chart, std::int32_t row) {
  CtxTreeView* tree = GetTreeView();
  CUniString name;
  name.FormatFeatureName(chart->featureTable, row, tree ? tree->GetDescriptionMode() : 0);
  return Utf8(name);
}

std::string CtxTextPane::DescribeElement(int kind, int index, int extra) {
  CtxSheetDoc* document = Document();
  _chart_* chart = document ? document->GetActiveChart() : nullptr;
  if (kind == -1) return {};
  const bool known = kind == 0 || kind == 64 || kind == 1 || kind == 2 || kind == 4 || kind == 8 || kind == 128 ||
                     kind == 258;
  if (!known) return printfText("[%d???]", kind);
  if (!chart) return {};
  CtxTreeView* tree = GetTreeView();
  const std::uint32_t nameFlags = tree ? tree->GetNameStyle() : 0;
  const ChTopology* topology = &chart->topology;
  const auto featureText = [&](std::int32_t row) {
    if (!chart->featureTable || ch_IsRowFree(chart->featureTable, row)) return std::string("Deleted object ");
    return FeatureDescription(chart, row);
  };
  CUniString name;
  switch (kind) {
    case 0:
    case 64: return featureText(index);
    case 1: return Utf8(FormatNodeName(name, index, topology, nameFlags));
    case 2: return Utf8(FormatEdgeName(name, index, topology, nameFlags));
    case 4: {
      // With a contours group in the tree the contour goes by its own name; otherwise it borrows
      // the description of the first feature using it. Areas work the same way, and
      // OnLineDoubleClick makes the same choice, so the line names the item the double click goes
      // to.
      if (tree && tree->FindContoursGroup().isValid()) return Utf8(FormatContourName(name, index, topology, 0));
      const std::int32_t user = FirstFeatureUsing(chart, 4, index);
      return user >= 0 ? featureText(user) : "Contour";
    }
    case 8: {
      if (tree && tree->FindAreasGroup().isValid()) return Utf8(FormatAreaName(name, index, topology, 0));
      const std::int32_t user = FirstFeatureUsing(chart, 8, index);
      if (user < 0) return "Area";
      std::string text = featureText(user);
      // Contour numbers in extra start at 1 with the external one, so extra 3 reads "internal
      // contour #2" and extra 0 adds nothing.
      if (extra == 1) text += " external contour";
      if (extra > 1) text += printfText(" internal contour #%d", extra - 1);
      return text;
    }
    case 128: {
      // The index packs two numbers that both start at 1: the held update in the high 16 bits and
      // the record in the low 16. 131077 is 2 * 65536 + 5, so it means record 5 of heldUpdates[1].
      // The text shows the update's own number, which is not its place in the table.
      const int update = static_cast<int>(static_cast<std::uint32_t>(index) >> 16);
      const std::uint32_t record = static_cast<std::uint32_t>(index) & 0xFFFF;
      ChFeatureTable* table = chart->featureTable;
      if (!table || update < 1 || update > table->heldUpdateCount || record == 0) return {};
      ChUpdateFile& held = table->heldUpdates[update - 1];
      const ChUpdateRecord* entry = ch_UpdateRecord(&held, record);
      std::string text = printfText("Update %d  paragraph %d  ", held.number, static_cast<int>(record));
      return entry ? text + UpdateRecordTarget(*entry) : text;
    }
    case 258: {
      std::string text = Utf8(FormatEdgeName(name, index, topology, nameFlags));
      const auto edges = chart::model::Elements(topology).edges();
      if (!edges.contains(index)) return text;
      // The 3D test comes first, so the first sounding (extra 0) reads "sounding[1]" and not
      // "start node". On other edges extra is the vertex counted from 0: with 5 vertices, 0 is the
      // start node, 2 is "vertex[2]" and 4 the end node. A negative extra leaves the bare edge
      // name.
      if (edges[index].is3D()) return text + printfText(" sounding[%d]", extra + 1);
      if (extra == 0) return text + " start node";
      if (extra + 1 == edges[index].vertexCount()) return text + " end node";
      if (extra > 0) return text + printfText(" vertex[%d]", extra);
      return text;
    }
    default: return {};
  }
}

void CtxTextPane::AddMessage(int code, const std::string& text, int kind, int index, int extra) {
  if (m_lines.IsFull()) return;
  CtxSheetDoc* document = Document();
  // Showing a message is no change of the document.
  const bool modified = document && document->IsModified();
  // A leading '\1' asks for a line without the element's description. The mark itself is cut off,
  // but the reference is still stored, so a double click on such a line works as usual.
  const bool plain = !text.empty() && text[0] == '\1';
  std::string line = plain ? std::string() : DescribeElement(kind, index, extra);
  line += CodePrefix(code);
  line += plain ? text.substr(1) : text;
  ShowAppended(m_lines.AddLine(line, {kind, index, extra, 0, 0}));
  if (document) document->SetModifiedFlag(modified);
}

int CtxTextPane::LineFromPoint(int x, int y) {
  const QTextCursor at = cursorForPosition(QPoint(x, y));
  const int line = at.blockNumber();
  // Each message ends its line, so three messages make four blocks and the empty fourth gives -1.
  // The second test keeps the result a valid index into References().
  if (line >= document()->blockCount() - 1 || line >= static_cast<int>(References().size())) return -1;
  QTextCursor select(document()->findBlockByNumber(line));
  select.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  // The selection is more than a display: GetSelectedGeoPoint reads the position from it, so this
  // must run before OnLineDoubleClick.
  setTextCursor(select);
  ensureCursorVisible();
  return line;
}

int CtxTextPane::GetSelectedGeoPoint(GeodGeoPoint& point) {
  const QString selected = textCursor().selectedText();
  if (selected.isEmpty()) return 0;
  return CtxMessageText::FindGeoPoint(selected.left(CtxMessageText::kLongestPositionText).toStdString(), point) ? 1 : 0;
}

bool CtxTextPane::SaveToFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    platform::ui::messageBox("Error writing file: " + file.errorString().toStdString(), {},
                             platform::ui::kOk | platform::ui::kIconWarning);
    return false;
  }
  // The bytes come from the line list and not from the widget, so lines a batch still holds back
  // are saved too. With the zero byte, 120 bytes of text make a file of 121.
  QByteArray bytes(Text().data(), static_cast<qsizetype>(Text().size()));
  bytes.append('\0');
  if (file.write(bytes) != bytes.size()) {
    platform::ui::messageBox("Error writing file: " + file.errorString().toStdString(), {},
                             platform::ui::kOk | platform::ui::kIconWarning);
    return false;
  }
  return true;
}

bool CtxTextPane::AskPrintingWithoutResults() const {
  // With at least one reference the answer is yes and no box appears.
  return !References().empty() ||
         platform::ui::messageBox("There are no test results at all", {},
                                  platform::ui::kOkCancel | platform::ui::kIconWarning) != platform::ui::kIdCancel;
}

bool CtxTextPane::PrintText(bool preview) {
  if (!AskPrintingWithoutResults()) return false;
  platform::ui::Document* document = GetDocument();
  const std::string title = document ? document->GetTitle() : std::string();
  return platform::ui::printDocument({title, preview}, [this](QPrinter& printer) { QPlainTextEdit::print(&printer); });
}

void CtxTextPane::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  // A cursor elsewhere, as on a line picked by a double click, means the user is reading there,
  // and the view is not pulled away.
  if (textCursor().atEnd()) ensureCursorVisible();
}

void CtxTextPane::showEvent(QShowEvent* event) {
  QPlainTextEdit::showEvent(event);
  // Qt already counts the pane as visible when this event arrives, so ScrollToEnd goes through and
  // clears the flag.
  if (m_scrollOnShow) ScrollToEnd();
}

void CtxTextPane::contextMenuEvent(QContextMenuEvent* event) {
  // Qt leaves the menu to the caller. exec returns after the menu closes, so it can be deleted
  // right after.
  QMenu* menu = createStandardContextMenu(event->pos());
  menu->addSeparator();
  QAction* print = menu->addAction("&Print...");
  print->setObjectName(QString::number(kCmdFilePrint));
  connect(print, &QAction::triggered, this, [this] { OnCommand(kCmdFilePrint); });
  QAction* preview = menu->addAction("Print Pre&view");
  preview->setObjectName(QString::number(kCmdFilePrintPreview));
  connect(preview, &QAction::triggered, this, [this] { OnCommand(kCmdFilePrintPreview); });
  menu->exec(event->globalPos());
  delete menu;
}

void CtxTextPane::MarkPosition(const GeodGeoPoint& point) {
  CtxSheetDoc* document = Document();
  SheetView* sheet = document ? document->GetSheetView() : nullptr;
  _xy_ pixel{};
  if (!sheet || !document->GeoToView(point, pixel)) return;
  platform::gdi::HDC dc = sheet->GetClientDC();
  if (!dc) return;
  {
    // The inner block ends before the device context is released, so the pen scope is undone while
    // the context is still valid.
    platform::gdi::PenScope pen(dc, platform::gdi::PS_SOLID, kMarkPenWidth, 0, platform::gdi::R2_NOT);
    // An empty brush leaves the inside of the circle alone; with a filled one the chart under it
    // would be covered or inverted as well. The former brush is put back before the release.
    const platform::gdi::HGDIOBJ brush =
        platform::gdi::SelectObject(dc, platform::gdi::GetStockObject(platform::gdi::NULL_BRUSH));
    platform::gdi::Ellipse(dc, pixel.x - kMarkRadius, pixel.y - kMarkRadius, pixel.x + kMarkRadius,
                           pixel.y + kMarkRadius);
    platform::gdi::SelectObject(dc, brush);
  }
  sheet->ReleaseClientDC(dc);
}

void CtxTextPane::OnLineDoubleClick(int line) {
  CtxSheetDoc* document = Document();
  if (!document || line < 0 || line >= static_cast<int>(References().size())) return;
  // A copy, so it stays usable even if the calls below lead to lines being added or cleared.
  const CtxLineReference reference = References()[static_cast<std::size_t>(line)];
  CtxTreeView* tree = GetTreeView();
  _chart_* chart = document->GetActiveChart();
  bool viewMoved = false;
  int show = 0;
  bool position = true;
  switch (reference.kind) {
    case 0:
    case 64: {
      if (tree) tree->ShowFeatureItem(reference.index);
      ChFeature* record = chart && chart->featureTable ? ch_FeatureAt(chart->featureTable, reference.index) : nullptr;
      const ChElementRef* geometry = record ? ch_GetFeatureGeomRef(record) : nullptr;
      // A feature whose geometry reference has 1 in its low four bits is handled like a line of
      // kind 1: no centring and no mark from here.
      if (geometry && (chRefBits(*geometry) & 0x0F) == 1) position = false;
      show = 1;
      break;
    }
    case 1:
      if (tree) tree->LocateNode(reference.index);
      position = false;
      break;
    case 2:
      if (tree) tree->LocateEdge(reference.index, -1);
      viewMoved = document->ShowElement(2, reference.index, 0, nullptr) != 0;
      break;
    case 4: {
      if (tree && tree->FindContoursGroup().isValid()) {
        tree->LocateContour(reference.index, -1);
      } else if (chart && tree) {
        const std::int32_t user = FirstFeatureUsing(chart, 4, reference.index);
        if (user >= 0) tree->ShowFeatureItem(user);
      }
      viewMoved = document->ShowElement(4, reference.index, 0, nullptr) != 0;
      break;
    }
    case 8: {
      if (tree && tree->FindAreasGroup().isValid()) {
        tree->LocateArea(reference.index, -1);
      } else if (chart && tree) {
        const std::int32_t user = FirstFeatureUsing(chart, 8, reference.index);
        if (user >= 0) tree->ShowFeatureItem(user);
      }
      const auto areas = chart::model::Elements(chart ? &chart->topology : nullptr).areas();
      // The contour number in extra starts at 1 and refs() at 0, so extra 3 takes refs()[2]. With
      // extra 0 or a number past refCount() no single contour is meant, and ApplyActionToElement
      // is asked to show the area instead.
      if (reference.extra >= 1 && areas.contains(reference.index) &&
          reference.extra <= areas[reference.index].refCount()) {
        const ChElementRef ring = areas[reference.index].refs()[static_cast<std::size_t>(reference.extra - 1)];

        viewMoved = document->ShowElement((ring & 0x02) ? 2 : 4, chRefIndex(ring), 0, nullptr) != 0;
      } else {
        show = 1;
      }
      break;
    }
    case 258:
      if (tree) tree->LocateEdge(reference.index, reference.extra);
      position = false;
      break;
    // Lines without an element (-1) and update records (128) end here, before the tree or the
    // views are touched.
    default: return;
  }
  if (position) {
    GeodGeoPoint point{};
    const bool found = GetSelectedGeoPoint(point) != 0;
    // Centring stands first in the condition so that it runs whenever a position was found, even
    // if ShowElement has already moved the view. The mark follows the update because its pixel
    // must be worked out for the view in its new place.
    if ((found && document->CentreOnGeoPoint(point)) || viewMoved) document->UpdateViews(0);
    if (found) MarkPosition(point);
  }
  if (tree) tree->ApplyActionToElement(reference.kind, reference.index, reference.extra, show);
}

// The base class is not called: its double click would select a word and replace the whole-line
// selection the position is read from.
void CtxTextPane::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const int line = LineFromPoint(at.x(), at.y());
  if (line >= 0) OnLineDoubleClick(line);
}
