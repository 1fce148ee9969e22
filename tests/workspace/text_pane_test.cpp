// The message text view, the "Object description" dialog and the
// inspection chart list over a document with a small chart.

#include <gtest/gtest.h>

#include "tests/common/test_paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPrinter>
#include <QContextMenuEvent>
#include <QTimer>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/held_updates.h"
#include "chart/model/topology.h"
#include "platform/ui/print_dialog.h"
#include "platform/ui/screen_metrics.h"
#include "workspace/resource.h"
#include "tests/workspace/chart_list_fixture.h"
#include "tests/platform/gdi/support/ring_changes.h"
#include "workspace/ctx_insp_doc.h"
#include "workspace/ctx_tree_view.h"
#include "workspace/resource.h"
#include "workspace/sheet_dialogs.h"
#include "workspace/widgets/chart_list_view.h"
#include "workspace/widgets/ctx_insp_dialogs.h"
#include "workspace/widgets/ctx_sheet_view.h"
#include "workspace/widgets/ctx_text_pane.h"
#include "workspace/widgets/sheet_dialogs_qt.h"

namespace workspace_test {
namespace {

// A chart with nodes 1, 2 and 3, edge 1 from node 1 to node 2 over a middle
// vertex, a line and an area over edge 2 (a closed ring at node 3), an area
// feature on the area and a line feature on the line.
class TextViewTest : public ChartListTest {
 protected:
  // Builds on the chart list fixture's document. Elements are created from the bottom up, nodes,
  // edges, then line and area, since each refers to the previous kind by index, counted from 1 in
  // order of creation.
  void SetUp() override {
    ChartListTest::SetUp();
    const GeodProjection projection = Geographic();
    m_chart = Load_OpenChart("text", &projection, 0, workspace_test::freesChartContentOnClose());
    ChTopology* topology = &m_chart->topology;
    ASSERT_EQ(ch_InitEmptyTopology(topology, 0, 0, 8, 8, 8, 8, kChHasCrossRefs | kChHasIdAttrs), 0);
    // The border is set by hand, one unit beyond round numbers at the far sides, so that all nodes
    // and vertices lie well inside it.
    topology->xmin = 10000;
    topology->xmax = 11001;
    topology->ymin = 59000;
    topology->ymax = 60001;
    std::int32_t index = 0;
    for (const _xy_ point : {_xy_{10100, 59100}, _xy_{10300, 59100}, _xy_{10500, 59500}})
      ASSERT_EQ(ch_CreateNode(topology, &index, point), 0);
    // One vertex between the end nodes, so along edge 1 position 0 is the start node, 1 this
    // vertex and 2 the end node.
    const _xy_ middle{10200, 59150};
    ASSERT_EQ(ch_CreateEdge(topology, &index, 1, 2, 1, &middle, nullptr), 0);
    const _xy_ around[] = {{10600, 59500}, {10600, 59600}};
    // Starts and ends at node 3, and with two vertices in between it encloses a triangle.
    ASSERT_EQ(ch_CreateEdge(topology, &index, 3, 3, 2, around, nullptr), 0);
    const ChElementRef lineEdges[] = {chMakeRef(1, 0)};
    ASSERT_EQ(ch_CreateLine(topology, &index, 1, lineEdges), 0);
    const ChElementRef ring = chMakeRef(2, 0) | 0x02;
    ASSERT_EQ(ch_CreateArea(topology, &index, 1, &ring), 0);
    m_table = ch_CreateFeatureTable();
    m_chart->featureTable = m_table;
    ASSERT_EQ(m_document.AddChart(m_chart, nullptr), 1);
    // The text view describes elements of the active chart, so the chart has to be added and made
    // active before messages arrive.
    m_document.SetActiveChart(m_chart);
    m_view.SetDocument(&m_document);
    m_view.resize(600, 300);
  }
  void TearDown() override {
    // The view is a member and outlives this function, so it lets go of the document before the
    // contexts are shut down.
    m_view.SetDocument(nullptr);
    m_document.ShutdownContexts();
    ChartListTest::TearDown();
  }
  // Adds a feature with a single piece of geometry and returns its row in the table. The second
  // argument of chMakeRef gives the kind, 4 for a line and 8 for an area, the same numbers
  // DescribeElement takes. EXPECT is used because ASSERT cannot stand in a function that returns a
  // value.
  std::int32_t Feature(ChElementRef geometry) {
    ChFeature* record = ch_CreateFeature(17, m_table, nullptr);
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, m_chart), 0);
    return ch_FeatureRow(m_table, record);
  }
  // Splits the view's text at its CR LF pairs. Text after the last pair, such as the notice of a
  // full view, is left out.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::string text = m_view.Text();
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos; text.erase(0, at + 2)) lines.push_back(text.substr(0, at));
    return lines;
  }

  _chart_* m_chart = nullptr;
  ChFeatureTable* m_table = nullptr;
  CtxTextPane m_view;
  QTemporaryDir m_folder;
};

TEST_F(TextViewTest, EveryKindIsDescribedAsTheLineStarts) {
  // Only the area gets a feature here. The line has none until further down, so the contour case
  // can be seen both ways.
  const std::int32_t areaFeature = Feature(chMakeRef(1, 8));
  CUniString featureName;
  featureName.FormatFeatureName(m_table, areaFeature, 0);
  const std::string feature = QString::fromStdU16String(std::u16string(featureName.Text())).toStdString();
  CUniString edgeName;
  FormatEdgeName(edgeName, 1, &m_chart->topology, 0);
  const std::string edge = QString::fromStdU16String(std::u16string(edgeName.Text())).toStdString();
  // For kind 8 the extra number is the contour: 1 is the external one and 3 the second internal
  // one. For kind 258 it is the position along the edge. Kind 64 takes the feature's row, and a
  // row that does not exist reads as deleted. An unknown kind is put between brackets with its
  // number.
  const struct {
    int kind, index, extra;
    std::string text;
  } cases[] = {
      {64, areaFeature, 0, feature},
      {64, 7, 0, "Deleted object "},
      {8, 1, 1, feature + " external contour"},
      {8, 1, 3, feature + " internal contour #2"},
      {4, 1, 0, "Contour"},  // no tree with a contours group and no feature on the line
      {258, 1, 0, edge + " start node"},
      {258, 1, 2, edge + " end node"},
      {258, 1, 1, edge + " vertex[1]"},
      {128, 1 << 16 | 1, 0, ""},  // the chart holds no update
      {-1, -1, 0, ""},
      {3, 5, 0, "[3???]"},
  };
  for (const auto& c : cases) EXPECT_EQ(m_view.DescribeElement(c.kind, c.index, c.extra), c.text) << c.kind;
  // A feature on the line names it.
  const std::int32_t lineFeature = Feature(chMakeRef(1, 4));
  CUniString lineName;
  lineName.FormatFeatureName(m_table, lineFeature, 0);
  // The same call gave "Contour" before the line had a feature.
  EXPECT_EQ(m_view.DescribeElement(4, 1, 0), QString::fromStdU16String(std::u16string(lineName.Text())).toStdString());
}

// The record's dictionary decides the form: edition 2 identifiers are ten
// characters, edition 3 ones agency, number and subdivision, whatever the bytes.
TEST_F(TextViewTest, AnUpdatedFeatureIsNamedInItsRecordsEdition) {
  // Packs up to ten characters into the identifier's fields of 2, 4, 2 and 2 bytes, low byte
  // first. Shorter names leave zero bytes at the end, which is what the second case needs.
  const auto tenCharacters = [](const char* name) {
    unsigned char b[10] = {};
    std::memcpy(b, name, std::strlen(name));
    return ChFeatureId{static_cast<std::uint16_t>(b[0] | b[1] << 8),
                       static_cast<std::uint32_t>(b[2] | b[3] << 8 | b[4] << 16) | static_cast<std::uint32_t>(b[5]) << 24,
                       static_cast<std::uint16_t>(b[6] | b[7] << 8), static_cast<std::uint16_t>(b[8] | b[9] << 8)};
  };
  // The eight characters of "LNDARE01" are set right-aligned in ten places, hence two blanks.
  // Edition 3 numbers are filled with zeros to ten and five digits. The backslash in "?\?-" keeps
  // the compiler from reading a trigraph.
  const struct {
    const char* name;
    std::uint16_t dictionary;
    ChFeatureId id;
    std::string wanted;
  } cases[] = {
      {"edition 2, ten characters", 2, tenCharacters("ABCDEFGHIJ"), "[ABCDEFGHIJ]"},
      {"edition 2, up to the first zero byte", 2, tenCharacters("LNDARE01"), "[  LNDARE01]"},
      {"edition 3, an agency without acronym", 3, {65000, 1234, 1, 0}, "[?\?-0000001234-00001]"},
      // "AB" is no agency: 0x4241; "CDEF" and "GH" read as numbers.
      {"edition 3, bytes that spell a name", 3, tenCharacters("ABCDEFGHIJ"), "[?\?-1178944579-18503]"},
  };
  // One update file with one record about a feature (kind 64). The loop changes just the
  // dictionary and the identifier, so the wording in front of the name stays the same.
  ChUpdateRecord record{};
  record.kind = 64;
  ChUpdateFile file{};
  file.number = 2;
  file.recordCount = 1;
  file.updateRecords = &record;
  // The table is pointed at locals of this test. Both members are cleared at the end, or the table
  // would keep addresses of objects that are gone when the chart is taken down.
  m_table->heldUpdates = &file;
  m_table->heldUpdateCount = 1;
  for (const auto& c : cases) {
    record.dictionaryId = c.dictionary;
    record.featureId = c.id;
    // The index packs two numbers, the file's place in the high half and the record's in the low
    // half, both from 1. The text shows the file's own number, 2, not its place.
    EXPECT_EQ(m_view.DescribeElement(128, 1 << 16 | 1, 0), "Update 2  paragraph 1  " + c.wanted) << c.name;
  }
  m_table->heldUpdates = nullptr;
  m_table->heldUpdateCount = 0;
}

TEST_F(TextViewTest, CodePrefixesAndPlainTextsAndTheModifiedFlag) {
  // The sign decides between warning and error, the size of the number the two letters: 200 gives
  // LG but 201 gives GG. The number is filled to four digits, and code 0 has no prefix.
  EXPECT_EQ(CtxTextPane::CodePrefix(-5001), " Warning TG5001: ");
  EXPECT_EQ(CtxTextPane::CodePrefix(200), " ERROR LG0200: ");
  EXPECT_EQ(CtxTextPane::CodePrefix(1004), " ERROR GG1004: ");
  EXPECT_EQ(CtxTextPane::CodePrefix(-201), " Warning GG0201: ");
  EXPECT_EQ(CtxTextPane::CodePrefix(0), "");
  const std::int32_t areaFeature = Feature(chMakeRef(1, 8));
  // Adding messages must leave the flag as it was; it is tried from both states, unmodified here
  // and modified below.
  m_document.SetModifiedFlag(false);
  m_view.AddMessage(1004, "x", 8, 1, 1);
  // The leading \1 asks for the text alone: no description of the element in front and no \1 in
  // the result. The line still keeps its reference to the element.
  m_view.AddMessage(0, "\1plain", 8, 1, 1);
  EXPECT_FALSE(m_document.IsModified());
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], m_view.DescribeElement(8, 1, 1) + " ERROR GG1004: x");
  EXPECT_NE(lines[0].find(" external contour"), std::string::npos);
  EXPECT_EQ(lines[1], "plain");
  EXPECT_EQ(m_view.References(), (std::vector<CtxLineReference>{{8, 1, 1, 0, 0}, {8, 1, 1, 0, 0}}));
  m_document.SetModifiedFlag(true);
  m_view.AddMessage(0, "more", -1, -1, 0);
  EXPECT_TRUE(m_document.IsModified());
  (void)areaFeature;
}

TEST_F(TextViewTest, AFullViewAddsTheNoticeOnceUntilCleared) {
  // Each line has 16 characters and a line end, so two lines stay below 40, the third passes it
  // and the fourth is refused.
  m_view.SetTextLimit(CtxTextPane::kNoticeReserve + 40);
  for (int i = 0; i < 10; ++i) m_view.AddMessage(0, "message number " + std::to_string(i), -1, -1, 0);
  EXPECT_TRUE(m_view.IsFull());
  const std::string text = m_view.Text();
  // The first and the last find meet at the same place, so the notice stands there once although
  // several messages were turned away.
  EXPECT_EQ(text.find(CtxTextPane::kFullNotice), text.rfind(CtxTextPane::kFullNotice));
  EXPECT_NE(text.find(CtxTextPane::kFullNotice), std::string::npos);
  // Each line kept its reference; the notice has none.
  EXPECT_EQ(m_view.References().size(), 3u);
  EXPECT_EQ(text.substr(text.size() - std::strlen(CtxTextPane::kFullNotice)), CtxTextPane::kFullNotice);
  m_view.Clear();
  EXPECT_FALSE(m_view.IsFull());
  EXPECT_TRUE(m_view.Text().empty());
  EXPECT_TRUE(m_view.References().empty());
  // Clear also lifts the full state, so messages are taken again under the same limit.
  m_view.AddMessage(0, "again", -1, -1, 0);
  EXPECT_EQ(Lines(), std::vector<std::string>{"again"});
}

TEST_F(TextViewTest, TheSelectedTextNamesAPositionOnlyWithItsColon) {
  // Puts one message into an empty view and selects its whole line without the line end.
  const auto select = [this](const QString& text) {
    m_view.Clear();
    m_view.AddMessage(0, text.toStdString(), -1, -1, 0);
    QTextCursor cursor(m_view.document()->findBlockByNumber(0));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    m_view.setTextCursor(cursor);
  };
  GeodGeoPoint point{};
  select("Edge 4 crosses itself -- 59.5N : 10.25E near the node");
  ASSERT_EQ(m_view.GetSelectedGeoPoint(point), 1);
  // The text gives degrees, the result is in radians.
  EXPECT_NEAR(point.lat, 59.5 * kRadiansPerDegree, 1e-9);
  EXPECT_NEAR(point.lon, 10.25 * kRadiansPerDegree, 1e-9);
  select("no colon 59.5N 10.25E");
  EXPECT_EQ(m_view.GetSelectedGeoPoint(point), 0);
  // Only the first 495 characters of a longer selection are read.
  select(QString(500, 'x') + " 59.5N : 10.25E");
  EXPECT_EQ(m_view.GetSelectedGeoPoint(point), 0);
  select(QString(400, 'x') + " 59.5N : 10.25E");
  // 400 characters and the 15 of the position end at 415, inside the 495 that are read.
  EXPECT_EQ(m_view.GetSelectedGeoPoint(point), 1);
}

TEST_F(TextViewTest, SavingWritesTheTextAndAZeroOrTellsWhy) {
  const std::string empty = (m_folder.path() + "/empty.txt").toStdString();
  ASSERT_TRUE(m_view.SaveToFile(empty));
  QFile file(QString::fromStdString(empty));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // An empty view still writes the closing zero, so the file has one byte.
  EXPECT_EQ(file.readAll(), QByteArray(1, '\0'));
  file.close();
  m_view.AddMessage(0, "first", -1, -1, 0);
  const std::string full = (m_folder.path() + "/full.txt").toStdString();
  ASSERT_TRUE(m_view.SaveToFile(full));
  QFile saved(QString::fromStdString(full));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // Five letters, CR LF and the closing zero make 8 bytes. The length is given because the zero
  // counts.
  EXPECT_EQ(saved.readAll(), QByteArray("first\r\n", 8));
  EXPECT_FALSE(m_view.SaveToFile((m_folder.path() + "/missing/folder/x.txt").toStdString()));
  ASSERT_EQ(m_boxes.size(), 1u);
  // A search from the end limited to position 0 tests that the box begins with this text. The next
  // check wants a reason after it.
  EXPECT_EQ(m_boxes[0].rfind("Error writing file: ", 0), 0u);
  EXPECT_GT(m_boxes[0].size(), std::strlen("Error writing file: "));
}

TEST_F(TextViewTest, ThePrintCommandsPrintTheTextAndAskFirstWithoutResults) {
  // The print dialog answers with a PDF file in the test folder.
  std::vector<platform::ui::PrintRequest> requests;
  int printed = 0;
  // Takes the counter by reference, so the first print goes to out0.pdf and the second to
  // out1.pdf.
  const auto pdf = [&] { return (m_folder.path() + QString("/out%1.pdf").arg(printed)).toStdString(); };
  const platform::ui::PrintPresenter previous = platform::ui::setPrintPresenter(
      [&](const platform::ui::PrintRequest& request, const platform::ui::PrintPainter& paint) {
        requests.push_back(request);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf()));
        // The text is painted inside the presenter's call, while the printer object still exists.
        paint(printer);
        ++printed;
        return true;
      });
  m_document.SetTitle("results");
  // Answers the question about missing results with Cancel. The command still counts as handled
  // and returns true, but no print request is made.
  m_answers = {platform::ui::kIdCancel};
  EXPECT_TRUE(m_view.OnCommand(kCmdFilePrint));
  EXPECT_EQ(m_boxes, std::vector<std::string>{"There are no test results at all"});
  EXPECT_TRUE(requests.empty()) << "Cancel stops printing";
  m_view.AddMessage(1, "a result", 1, 1, 0);
  EXPECT_TRUE(m_view.OnCommand(kCmdFilePrint));
  // The preview through the view's context menu, as the user reaches it.
  m_view.show();
  // Queued before the menu is opened, because the context menu runs its own event loop and
  // sendEvent does not return until the menu closes.
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* preview = menu->findChild<QAction*>(QString::number(kCmdFilePrintPreview));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->text(), "Print Pre&view");
    preview->trigger();
    menu->close();
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), m_view.viewport()->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(m_view.viewport(), &click);
  // The presenter refers to locals of this test and so is removed here. The last check also relies
  // on it being gone.
  platform::ui::setPrintPresenter(previous);
  EXPECT_EQ(m_boxes.size(), 1u) << "with results nothing is asked";
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].preview);
  EXPECT_TRUE(requests[1].preview);
  EXPECT_EQ(requests[0].title, "results");
  for (int file = 0; file < 2; ++file) {
    QFile output(m_folder.path() + QString("/out%1.pdf").arg(file));
    ASSERT_TRUE(output.open(QIODevice::ReadOnly)) << file;
    // The first four bytes of a PDF file, which show that something was really painted to each
    // printer.
    EXPECT_TRUE(output.read(4).startsWith("%PDF")) << file;
  }
  // Nobody to ask: nothing prints.
  EXPECT_FALSE(m_view.PrintText(false));
}

TEST_F(TextViewTest, TheLastLineStaysInViewWhenThePaneShrinks) {
  m_view.resize(300, 400);
  for (int i = 0; i < 40; ++i) m_view.AddMessage(0, "line " + std::to_string(i), -1, -1, 0);
  m_view.resize(300, 100);
  m_view.show();
  QApplication::processEvents();
  const QRect last = m_view.cursorRect(QTextCursor(m_view.document()->findBlockByNumber(39)));
  EXPECT_GE(last.top(), 0);
  EXPECT_LE(last.bottom(), m_view.viewport()->height());
}

// A batch holds its lines back from the shown text until the outermost
// batch ends, keeps every line's reference as it comes, shows what it held
// once the interval has passed (long work still shows progress), and a Clear
// inside it drops what it held.
TEST_F(TextViewTest, ABatchShowsItsLinesTogetherInOrder) {
  m_view.AddMessage(0, "before", -1, -1, 0);
  m_view.BeginBatch();
  m_view.AddMessage(0, "first", -1, -1, 0);
  m_view.BeginBatch();
  m_view.AddMessage(0, "second", -1, -1, 0);
  m_view.EndBatch();
  // toPlainText gives bare LF line ends, while Text, which Lines splits, gives CR LF.
  EXPECT_EQ(m_view.toPlainText(), "before\n") << "an inner batch's end shows nothing";
  // "first" and "second" are still held back, but their references are already there.
  EXPECT_EQ(m_view.References().size(), 3u);
  m_view.EndBatch();
  EXPECT_EQ(m_view.toPlainText(), "before\nfirst\nsecond\n");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"before", "first", "second"}));
  m_view.EndBatch();  // one end too many changes nothing
  m_view.AddMessage(0, "after", -1, -1, 0);
  EXPECT_EQ(m_view.toPlainText(), "before\nfirst\nsecond\nafter\n");

  m_view.BeginBatch();
  m_view.AddMessage(0, "held", -1, -1, 0);
  // Once the interval is over, the next message brings out what was held together with itself,
  // even though the batch is still open.
  QThread::msleep(CtxTextPane::kBatchShowIntervalMs + 20);
  m_view.AddMessage(0, "late", -1, -1, 0);
  EXPECT_TRUE(m_view.toPlainText().endsWith("after\nheld\nlate\n")) << m_view.toPlainText().toStdString();
  // Comes right after a showing, so it is held again and is dropped by the Clear.
  m_view.AddMessage(0, "dropped", -1, -1, 0);
  m_view.Clear();
  m_view.EndBatch();
  EXPECT_EQ(m_view.toPlainText(), "");
  EXPECT_TRUE(m_view.References().empty());
}

TEST_F(TextViewTest, ThreeMessagesShowThreeInkedLinesAndTheNoticeBelow) {
  // With their line ends the messages take 15, 16 and 15 characters. The third starts at 31, below
  // 45, and ends at 46, so the fourth is refused and the notice appears.
  m_view.SetTextLimit(CtxTextPane::kNoticeReserve + 45);
  m_view.show();
  for (const char* text : {"first message", "second message", "third message"}) m_view.AddMessage(0, text, -1, -1, 0);
  m_view.AddMessage(0, "dropped", -1, -1, 0);
  QApplication::processEvents();
  const QImage picture = m_view.viewport()->grab().toImage();
  picture.save(QString::fromStdString((kwtest::binaryDir() / "text_view.png").string()));
  int lines = 0;
  for (int block = 0; block < m_view.document()->blockCount(); ++block) {
    const QRect rect = m_view.cursorRect(QTextCursor(m_view.document()->findBlockByNumber(block)));
    int count = 0;
    // The lower right corner holds no text and gives the colour to compare with.
    const QRgb background = picture.pixel(picture.width() - 2, picture.height() - 2);
    for (int y = rect.top(); y <= rect.bottom() && y < picture.height(); ++y)
      for (int x = 0; x < picture.width() / 2; ++x)
        if (y >= 0 && picture.pixel(x, y) != background) ++count;
    // A few differing pixels are not taken for text. The empty block after the last line end does
    // not count as a line.
    if (count > 10) ++lines;
  }
  EXPECT_EQ(m_view.References().size(), 3u);
  EXPECT_EQ(lines, 4);  // three messages and the notice's line
  EXPECT_NE(m_view.document()->toPlainText().indexOf("*** Too many messages"), -1);
}

// --- The double click on the chart view ------------------------------------------

class TextViewOnChartTest : public TextViewTest {
 protected:
  // Adds a chart view to the base fixture, on the same document as the text view, so that a double
  // click on a message can act on the map. The window is laid out and painted but not put on
  // screen.
  void SetUp() override {
    TextViewTest::SetUp();
    m_sheet.setAttribute(Qt::WA_DontShowOnScreen);
    m_sheet.resize(400, 300);
    m_sheet.SetDocument(&m_document);
    m_sheet.show();
    m_document.ZoomToChart(m_chart);
    m_document.UpdateViews(1);
    QApplication::processEvents();
  }
  void TearDown() override {
    // The sheet lets go of the document before the base class shuts the contexts down.
    m_sheet.SetDocument(nullptr);
    TextViewTest::TearDown();
  }
  // One fixed pixel format lets two pictures be compared directly.
  QImage Grab() { return m_sheet.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  CtxSheetView m_sheet;
};

TEST_F(TextViewOnChartTest, ADoubleClickOnALineWithAPositionInvertsACircleThereAndASecondRemovesIt) {
  // An area's message (no ring): the view only centres on the position.
  m_view.AddMessage(1, "Area crosses -- 59.5N : 10.5E", 8, 1, 0);
  m_view.AddMessage(1, "no reference follows", -1, -1, 0);
  m_view.show();
  QApplication::processEvents();
  // A point in the middle of a line's height, in viewport coordinates, as a mouse click there
  // would give.
  const auto lineCentre = [this](int line) {
    return m_view.cursorRect(QTextCursor(m_view.document()->findBlockByNumber(line))).center();
  };
  // The last line (no reference) and the notice-free end give nothing.
  EXPECT_EQ(m_view.LineFromPoint(lineCentre(2).x(), lineCentre(2).y()), -1);
  // LineFromPoint also selects the line it finds, and the selected text is what the position is
  // read from.
  ASSERT_EQ(m_view.LineFromPoint(lineCentre(0).x(), lineCentre(0).y()), 0);
  EXPECT_TRUE(m_view.textCursor().selectedText().contains("59.5N"));
  // The position written in the first message, in radians.
  const GeodGeoPoint position{59.5 * kRadiansPerDegree, 10.5 * kRadiansPerDegree};
  // The first double click centres the view there and draws the circle.
  m_view.OnLineDoubleClick(0);
  QApplication::processEvents();
  const QImage circled = Grab();
  _xy_ centre{};
  // Found after the first double click, since that moves the view and with it the place of the
  // position on screen.
  ASSERT_EQ(m_document.GeoToView(position, centre), 1);
  // A second drawing over the same picture takes the circle away again.
  m_view.OnLineDoubleClick(0);
  QApplication::processEvents();
  const QImage removed = Grab();
  const auto [onRing, offRing] = kwtest::gdi::changesAroundRing(circled, removed, centre.x, centre.y, 6, 14);
  // Pixels that differ between the two pictures have to lie on the circle around the position and
  // nowhere else, so the second double click changed nothing but the circle.
  EXPECT_GT(onRing, 40);
  EXPECT_EQ(offRing, 0);
  m_view.OnLineDoubleClick(0);
  QApplication::processEvents();
  // A third double click gives exactly the first picture, so drawing and removing undo each other
  // without a trace.
  EXPECT_EQ(Grab(), circled);
  circled.save(QString::fromStdString((kwtest::binaryDir() / "text_view_circle.png").string()));
}

// --- The dialogs -----------------------------------------------------------------

TEST_F(TextViewTest, TheObjectDescriptionBoxesFollowTheirBits) {
  CtxObjDescrDlg dialog;
  // 0x9 is the bits 0x1 and 0x8, which belong to boxes 1211 and 1212. 0x4000 belongs to no box.
  dialog.SetFlags(0x9 | 0x4000);
  const struct {
    int id;
    bool checked;
  } boxes[] = {{1211, true}, {1213, false}, {1212, true}, {1214, false}, {1216, false}, {1215, false}};
  for (const auto& b : boxes) EXPECT_EQ(dialog.Box(b.id)->isChecked(), b.checked) << b.id;
  dialog.Box(1211)->click();
  dialog.Box(1212)->click();
  dialog.Box(1215)->click();
  // The first two clicks clear 0x1 and 0x8, and the third sets 0x800, the bit of box 1215.
  EXPECT_EQ(dialog.Flags(), 0x800u | 0x4000u);  // other bits carried through
  // Drawn: every box looks different when its bit differs, the buttons do not.
  dialog.show();
  // The two settings share no bit and together cover the six boxes, so each box changes from one
  // picture to the other.
  dialog.SetFlags(0x1 | 0x8);
  QApplication::processEvents();
  const QImage first = dialog.grab().toImage();
  dialog.SetFlags(0x2 | 0x80 | 0x200 | 0x800);
  QApplication::processEvents();
  const QImage second = dialog.grab().toImage();
  second.save(QString::fromStdString((kwtest::binaryDir() / "object_description.png").string()));
  // Turns a control's place into dialog coordinates, those of the picture, also when the control
  // sits inside another widget.
  const auto region = [&dialog](QWidget* widget) { return QRect(widget->mapTo(&dialog, QPoint(0, 0)), widget->size()); };
  for (const auto& b : boxes) {
    const QRect area = region(dialog.Box(b.id));
    EXPECT_NE(first.copy(area), second.copy(area)) << b.id;
  }
  const QRect ok = region(dialog.findChild<QPushButton*>("1"));
  EXPECT_EQ(first.copy(ok), second.copy(ok));
  // Without a tree view the command does nothing.
  EXPECT_FALSE(RunObjectDescription(m_document));
}

TEST_F(TextViewTest, TheInspectionChartListNamesActiveAndTransparentChartsAndKnowsPaletteDisplays) {
  _chart_* back = AddChart("back");
  ASSERT_EQ(m_document.MoveChartToBackground(back), 1);
  {
    CtxInspChartListDlg dialog(&m_document);
    dialog.OnInitDialog();
    auto* list = dialog.findChild<QTableWidget*>("1630");
    std::vector<std::string> words;
    // The status words stand in the last column but one.
    for (int row = 0; row < list->rowCount(); ++row) words.push_back(list->item(row, list->columnCount() - 2)->text().toStdString());
    EXPECT_EQ(words, (std::vector<std::string>{"Active; ", "Transparent; "}));
    EXPECT_NE(dialog.findChild<QPushButton*>("1636"), nullptr);
    std::vector<int> menu;
    // Zeros stand for the separators between groups of commands.
    for (const CtxMenuItem& item : dialog.ContextMenuItems()) menu.push_back(item.command);
    EXPECT_EQ(menu, (std::vector<int>{1631, 1632, 0, 1633, 1634, 0, 1636, 0, 1635}));
  }
  // Set before the next dialog is built. With 256 colours both the button 1636 and its menu entry,
  // along with one separator, are left out.
  auto previous = platform::ui::setScreenMetricsProvider([] {
    platform::ui::ScreenMetrics screen;
    screen.numColors = 256;
    return screen;
  });
  CtxInspChartListDlg palette(&m_document);
  palette.OnInitDialog();
  EXPECT_EQ(palette.findChild<QPushButton*>("1636"), nullptr);
  std::vector<int> menu;
  for (const CtxMenuItem& item : palette.ContextMenuItems()) menu.push_back(item.command);
  EXPECT_EQ(menu, (std::vector<int>{1631, 1632, 0, 1633, 1634, 0, 1635}));
  // "Remove" without a focused row removes nothing.
  palette.findChild<QTableWidget*>("1630")->setCurrentCell(-1, -1);
  EXPECT_EQ(palette.CloseChart(), 0);
  EXPECT_TRUE(m_document.HasChart(back));
  platform::ui::setScreenMetricsProvider(previous);
}

}  // namespace
}  // namespace workspace_test

namespace workspace_test {
namespace {

// The inspection document's "Set S57/3 feature descriptor" and "Show Chart
// List" open the real dialogs through the installed ones: the first only
// over a tree view, whose description flags take the boxes' bits after OK.
TEST_F(TextViewTest, TheInspectionDocumentOpensItsTwoDialogs) {
  CtxInspDoc inspection;
  QtSheetDialogs dialogs;
  // The installed object is a local, so the pointer is taken back at the end of the test.
  setSheetDialogs(&dialogs);
  std::vector<std::string> shown;
  // Queues a step for the next dialog. It has to be called before the command, because a modal
  // dialog runs its own event loop and the command does not return until it closes. If no dialog
  // is open when the timer fires, nothing is noted and the step is skipped.
  const auto whenModal = [&shown](std::function<void(QDialog&)> step) {
    QTimer::singleShot(0, [&shown, step = std::move(step)] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      shown.push_back(dialog->objectName().toStdString());
      step(*dialog);
    });
  };

  whenModal([](QDialog& dialog) { dialog.reject(); });
  EXPECT_TRUE(inspection.OnCommand(kCmdObjectDescription));
  // Lets the queued step run out now, so that it cannot act on the dialog opened below.
  QApplication::processEvents();
  EXPECT_TRUE(shown.empty()) << "no tree view: nothing to describe";

  CtxTreeView tree;
  tree.SetDocument(&inspection);
  const std::uint32_t before = tree.GetDescriptionMode();
  whenModal([](QDialog& dialog) {
    dialog.findChild<QCheckBox*>("1211")->click();
    dialog.accept();
  });
  EXPECT_TRUE(inspection.OnCommand(kCmdObjectDescription));
  EXPECT_EQ(shown, std::vector<std::string>{"1210"});
  // Box 1211 stands for bit 0x1. One click flips it whatever it was before, and the other bits
  // keep their state.
  EXPECT_EQ(tree.GetDescriptionMode(), before ^ 0x1u);

  bool visible = false;
  whenModal([&visible](QDialog& dialog) {
    visible = dialog.isVisible();
    dialog.reject();
  });
  EXPECT_TRUE(inspection.OnCommand(kCmdInspectionChartList));
  // The list also holds the first dialog's number, so each command opened exactly one dialog.
  EXPECT_EQ(shown, (std::vector<std::string>{"1210", "1629"}));
  EXPECT_TRUE(visible);
  tree.SetDocument(nullptr);
  setSheetDialogs(nullptr);
}

TEST_F(TextViewTest, ADoubleClickHasTheTreeLocateTheLinesElement) {
  CtxTreeView tree;
  // The tree and the text view share one document, through which a double click in one reaches the
  // other.
  tree.SetDocument(&m_document);
  tree.ShowChart(m_chart, ctx_tree::kShowInitial);
  // The three numbers after the text are kind, index and extra: node 2, edge 1, and position 1
  // along edge 1, which is its middle vertex.
  m_view.AddMessage(1, "node", 1, 2, 0);
  m_view.AddMessage(1, "edge", 2, 1, 0);
  m_view.AddMessage(1, "vertex", 258, 1, 1);
  const struct {
    int line;
    std::uint32_t data;
  } cases[] = {
      {0, ctx_tree::Data(ctx_tree::kNodes, 2)},
      {1, ctx_tree::Data(ctx_tree::kEdges, 1)},
  };
  for (const auto& c : cases) {
    m_view.OnLineDoubleClick(c.line);
    EXPECT_EQ(tree.ItemData(tree.GetSelectedItem()), c.data) << c.line;
  }
  // The vertex line selects the vertex below its edge.
  m_view.OnLineDoubleClick(2);
  // The selected item has a parent and is not the edge itself.
  EXPECT_EQ(tree.GetSelectedItem().parent().isValid(), true);
  EXPECT_NE(tree.ItemData(tree.GetSelectedItem()), ctx_tree::Data(ctx_tree::kEdges, 1));
  tree.SetDocument(nullptr);
}

}  // namespace
}  // namespace workspace_test
