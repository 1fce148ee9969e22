// The found-object list and the found list dialog over a document with a
// test chart: features on one node, linked and attributed.

#include <gtest/gtest.h>

#include "tests/common/test_paths.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <cmath>
#include <cstring>

#include "appcore/shell/settings_store.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"
#include "tests/workspace/chart_list_fixture.h"
#include "workspace/found_list_settings.h"
#include "workspace/widgets/ctx_found_list.h"
#include "workspace/widgets/ctx_found_list_dlg.h"
#include "workspace/widgets/ctx_sheet_view.h"
#include "workspace/widgets/unicode_list.h"

namespace workspace_test {
namespace {

// Builds a small chart in memory, searches it at one node and checks the tree, the attribute rows
// and the dialog that show what was found. FoundListTest makes the chart from FoundDictionary and
// two nodes; tests add features through Feature, SetText and SetList, then call Search or Open, so
// features must exist before the search that should find them. Selecting a tree item fills the
// attribute rows, while commands to the host are posted and arrive only when events are processed.
// The application settings and the found list settings are shared by the process, so the fixture
// swaps them on entry and puts them back or resets them at the end.
constexpr std::int16_t kColour = 75;
// These codes must equal the dx90code numbers in FoundDictionary's text (75 COLOUR, 116 OBJNAM, 18
// CATCOV), since attributes are stored and read back by code.
constexpr std::int16_t kName = 116;
constexpr std::int16_t kCategory = 18;

// Compiles the catalogue text to a tree and opens the tree as a handle, which the fixture closes
// in TearDown. A compile error fails the test with the compiler's message and gives null, which
// SetUp then asserts on. The order of the strings in a values block matters: a stored 1 means the
// first, so 3 in COLOUR reads "red".
DictHandle* FoundDictionary() {
  const std::string text = R"(int4 version 3; string title "Found catalogue";
      idcode ListOfAllObjects { BOYLAT LNDMRK M_CSCL M_COVR };
      idcode ListOfAllAttributes { COLOUR OBJNAM CATCOV };
      BOYLAT { uint2 dx90code 17; string title "Buoy, lateral"; idcode group_A { COLOUR OBJNAM }; }
      LNDMRK { uint2 dx90code 74; string title "Landmark"; idcode group_A { OBJNAM COLOUR }; }
      M_CSCL { uint2 dx90code 301; string title "Compilation scale"; }
      M_COVR { uint2 dx90code 302; string title "Coverage"; idcode group_A { CATCOV }; }
      COLOUR { uint2 dx90code 75; string title "Colour"; byte type 2; string values { "white" "black" "red" "green" }; }
      OBJNAM { uint2 dx90code 116; string title "Object name"; byte type 8; }
      CATCOV { uint2 dx90code 18; string title "Category of coverage"; byte type 1; string values { "coverage available" "no coverage available" }; }
  )";
  char error[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* tree = Dict_CompileText(text.c_str(), error);
  EXPECT_NE(tree, nullptr) << error;
  if (!tree) return nullptr;
  std::snprintf(tree->title, sizeof tree->title, "%s", "Found catalogue");
  int code = 0;
  return Dict_OpenTree(tree, &code);
}

// Reads what the list displays, one string per row from the top, so a continuation row with no
// name comes back as an empty string and keeps its place in the comparison.
std::vector<std::string> Column(CUnicodeListCtrl& list, int column) {
  std::vector<std::string> texts;
  for (int row = 0; row < list.GetItemCount(); ++row)
    texts.push_back(list.CellText(list.model()->index(row, column)).toStdString());
  return texts;
}

// Gives each test a document with one chart whose nodes 1 and 2 lie apart, so a search at node 1
// can be shown to leave out what is on node 2.
class FoundListTest : public ChartListTest {
 protected:
  void SetUp() override {
    ChartListTest::SetUp();
    // The previous store comes back from the call and is held in m_settings until TearDown, so
    // tests write only to an ini file in the temporary folder.
    m_settings = appcore::SetAppSettings(appcore::SettingsStore::openIniFile((m_folder.path() + "/found.ini").toStdString()));
    // These settings outlive a single test, so they are reset here and again in TearDown;
    // otherwise a column width or flag from one test would change the next.
    FoundListSettingsInUse() = {};
    m_dictionary = FoundDictionary();
    ASSERT_NE(m_dictionary, nullptr);
    const GeodProjection projection = Geographic();
    // The path's last part is what the tree shows as the chart item's text, "found.dcf".
    m_chart = Load_OpenChart("C:\\charts\\found.dcf", &projection, 0, workspace_test::freesChartContentOnClose());
    ASSERT_NE(m_chart, nullptr);
    ChTopology* topology = &m_chart->topology;
    ASSERT_EQ(ch_InitEmptyTopology(topology, 0, 0, 4, 4, 4, 4, kChHasCrossRefs | kChHasIdAttrs), 0);
    // Coordinates here are thousandths of a degree: x 10000 to 11001 is about 10 to 11 degrees of
    // longitude, y 59000 to 60001 about 59 to 60 of latitude. Both nodes must lie inside these
    // limits.
    topology->xmin = 10000;
    topology->xmax = 11001;
    topology->ymin = 59000;
    topology->ymax = 60001;
    std::int32_t index = 0;
    // The first node made is node 1, the one NodePoint describes and Feature uses by default; the
    // second is node 2. Swapping the two calls would move the default features away from the
    // search point.
    ASSERT_EQ(ch_CreateNode(topology, &index, _xy_{10500, 59500}), 0);
    ASSERT_EQ(ch_CreateNode(topology, &index, _xy_{10900, 59900}), 0);
    m_table = ch_CreateFeatureTable();
    // The chart gets its table, and the table its dictionary, before the document takes the chart.
    m_chart->featureTable = m_table;
    ch_AddChartDictionary(m_table, m_dictionary);
    ASSERT_EQ(m_document.AddChart(m_chart, nullptr), 1);
    m_document.ZoomToChart(m_chart);
  }
  void TearDown() override {
    // The document lets go of its charts while the dictionary their features were made with is
    // still open; only then is the handle closed.
    m_document.ShutdownContexts();
    Dict_Close(m_dictionary);
    FoundListSettingsInUse() = {};
    appcore::SetAppSettings(std::move(m_settings));
    ChartListTest::TearDown();
  }
  // A feature of the class on node 1 (or the given node).
  std::int32_t Feature(std::uint16_t code, std::int32_t node = 1) {
    // The class code need not be in the dictionary: a test makes a feature of class 999 this way.
    ChFeature* record = ch_CreateFeature(code, m_table, m_dictionary);
    EXPECT_NE(record, nullptr);
    const ChElementRef geometry = chMakeRef(node, 1);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, m_chart), 0);
    // Tests keep the row, not the record. Rows count from 0 in order of creation, so the first
    // feature of a test is row 0.
    return ch_FeatureRow(m_table, record);
  }
  // Replaces the attribute's value with the text; an empty string is stored as a value too, and is
  // later shown as "<empty>".
  void SetText(std::int32_t row, std::int16_t code, const std::string& text) {
    ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(m_table, row), code, text.c_str(), m_dictionary, m_table, kChSetReplace), 0);
  }
  // Stores a list in its raw form, a count byte followed by the values: {1, 3, 4} is passed as 3,
  // 1, 3, 4. The count is one byte, so a list may hold at most 255 values.
  void SetList(std::int32_t row, std::int16_t code, std::vector<std::uint8_t> values) {
    values.insert(values.begin(), static_cast<std::uint8_t>(values.size()));
    ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(m_table, row), code, values.data(), m_dictionary, m_table, kChSetReplace), 0);
  }
  // Node 1 in radians, latitude first: the chart's (10500, 59500) is 10.5 degrees of longitude and
  // 59.5 of latitude. It must follow any change to the node made in SetUp.
  GeodGeoPoint NodePoint() const { return {59.5 * kRadiansPerDegree, 10.5 * kRadiansPerDegree}; }

  // A found list made as a pane over the document at the node.
  std::unique_ptr<CtxFoundList> Search() {
    auto list = std::make_unique<CtxFoundList>();
    list->CreatePane(nullptr);
    list->resize(500, 300);
    list->SetSearch(&m_document, NodePoint());
    return list;
  }
  std::vector<std::u16string> Texts(CtxFoundList& list, const QModelIndex& parent) {
    std::vector<std::u16string> texts;
    auto& model = *list.GetTreeView()->Model();
    for (int row = 0; row < model.rowCount(parent); ++row) texts.push_back(model.ItemText(model.index(row, 0, parent)));
    return texts;
  }

  // Holds found.ini and is removed with the fixture, after TearDown has put the earlier settings
  // store back.
  QTemporaryDir m_folder;
  // The store that was in use before the test, owned here until TearDown hands it back.
  std::unique_ptr<appcore::SettingsStore> m_settings;
  // Owned by the fixture, which closes it after the document's contexts are shut down.
  DictHandle* m_dictionary = nullptr;
  // TearDown does not close the chart itself; it is handed to the document in SetUp.
  _chart_* m_chart = nullptr;
  // The same table as the chart's featureTable, kept for short access and not released separately.
  ChFeatureTable* m_table = nullptr;
};

TEST_F(FoundListTest, TheTreeNestsTheFeaturesAtThePointByTheirLinks) {
  const std::int32_t master = Feature(74);
  const std::int32_t slave = Feature(17);
  Feature(17, 2);  // elsewhere: not found
  ASSERT_EQ(ch_AddFeatureLink(master, slave, kChLinkSlave, m_table), 0);
  auto list = Search();
  auto& model = *list->GetTreeView()->Model();
  ASSERT_EQ(model.rowCount(), 1);
  const QModelIndex chartItem = model.index(0, 0);
  EXPECT_EQ(model.ItemText(chartItem), u"found.dcf");
  ASSERT_EQ(model.rowCount(chartItem), 1);  // the slave lies below its master
  const QModelIndex masterItem = model.index(0, 0, chartItem);
  ASSERT_EQ(model.rowCount(masterItem), 1);
  // The item's word holds the row plus one above the low byte, so row 0 gives 256 and not zero.
  // GetSelection takes the one off again: it returns 0 for the master in row 0 and 256 for the
  // slave in row 1.
  EXPECT_EQ(masterItem.data(platform::ui::UniTreeModel::DataWordRole).toUInt(),
            static_cast<std::uint32_t>(master + 1) << 8);
  _chart_* chart = nullptr;
  std::uint32_t reference = 0;
  // The result 1 means that an object is selected; a chart item gives 0 but still fills in the
  // chart.
  EXPECT_EQ(list->GetSelection(&chart, &reference, model.index(0, 0, masterItem)), 1);
  EXPECT_EQ(chart, m_chart);
  EXPECT_EQ(reference, static_cast<std::uint32_t>(slave) << 8);
  // A feature of row 0 is found again by its selection.
  EXPECT_EQ(list->GetSelection(&chart, &reference, masterItem), 1);
  EXPECT_EQ(reference, static_cast<std::uint32_t>(master) << 8);
  EXPECT_EQ(master, 0);
  // The chart item alone gives its chart; a chart the document lost gives null.
  EXPECT_EQ(list->GetSelection(&chart, &reference, chartItem), 0);
  EXPECT_EQ(chart, m_chart);
  // The tree is not rebuilt after this, so its items still name the removed chart. GetSelection
  // must notice that and overwrite the chart pointer, which still holds m_chart from the call
  // before.
  ASSERT_EQ(m_document.RemoveChart(m_chart), 1);
  EXPECT_EQ(list->GetSelection(&chart, &reference, masterItem), 0);
  EXPECT_EQ(chart, nullptr);
}

// Pins both sides of the limit: 120 objects give 120 rows, while 121 give 100 objects and one item
// for the rest, 101 rows in all.
TEST_F(FoundListTest, OneHundredTwentyObjectsShowAllMoreShowOneHundredAndTheRest) {
  for (int i = 0; i < 120; ++i) Feature(17);
  auto list = Search();
  auto& model = *list->GetTreeView()->Model();
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 120);
  Feature(17);
  // The tree changes only with a new search, and the chart's index is fetched again afterwards
  // because the rebuilt tree has new items.
  list->SetSearch(&m_document, NodePoint());
  const QModelIndex chartItem = model.index(0, 0);
  ASSERT_EQ(model.rowCount(chartItem), 101);
  // Rows 0 to 99 are objects, so row 100 is the item that stands for the rest.
  const QModelIndex rest = model.index(100, 0, chartItem);
  EXPECT_EQ(model.ItemText(rest), u"... the rest of 121 objects are not shown");
  // The rest item has no data and selects its chart.
  _chart_* chart = nullptr;
  // The reference may be null when the caller wants only the chart.
  EXPECT_EQ(list->GetSelection(&chart, nullptr, rest), 0);
  EXPECT_EQ(chart, m_chart);
}

TEST_F(FoundListTest, AttributeRowsSplitTextsAndListsAndAddTheNodePosition) {
  const std::int32_t buoy = Feature(17);
  SetList(buoy, kColour, {1, 3, 4});
  std::string words;
  for (int i = 0; i < 20; ++i) words += "word ";
  words.pop_back();  // 99 characters
  SetText(buoy, kName, words);
  // Set before the search; it adds the Latitude and Longitude rows ahead of the feature's own
  // attributes.
  m_document.SetFoundNodeCoordinates(1);
  auto list = Search();
  auto& model = *list->GetTreeView()->Model();
  // Selects the first object under the first chart, which is what fills the attribute rows.
  list->GetTreeView()->setCurrentIndex(model.index(0, 0, model.index(0, 0)));
  CUnicodeListCtrl& rows = list->GetAttributeList()->GetListCtrl();
  // Eight rows: two for the position, three for the colours and three for the split name. Only the
  // first row of an attribute carries its title.
  EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"Latitude", "Longitude", "Colour", "", "", "Object name", "", ""}));
  const std::vector<std::string> values = Column(rows, 1);
  EXPECT_EQ(std::vector<std::string>(values.begin() + 2, values.begin() + 5),
            (std::vector<std::string>{"white", "red", "green"}));
  // Lines break at the space before the one that passes 48 characters; the
  // stored value keeps its text.
  EXPECT_EQ(values[5], "word word word word word word word word word");
  EXPECT_EQ(values[6], "word word word word word word word word word");
  EXPECT_EQ(values[7], "word word");
  std::uint8_t type = 0;
  // Reads the stored attribute directly, to show that splitting is done for display only.
  EXPECT_STREQ(reinterpret_cast<const char*>(ch_GetFeatureAttr(ch_FeatureAt(m_table, buoy), kName, m_dictionary, &type, nullptr)),
               words.c_str());
  EXPECT_NE(values[0].find("59"), std::string::npos);
  // No cell ever holds an address: the texts live in the rows' data, kept by the frame.
  for (const std::string& value : values) EXPECT_EQ(value.rfind("0x", 0), std::string::npos) << value;
  EXPECT_FALSE(list->AttributeTexts().empty());

  // One value of a list is one row; an empty text shows "<empty>".
  SetList(buoy, kColour, {2});
  SetText(buoy, kName, "");
  // The selection has not changed, so the rows must be asked to read the feature again.
  list->UpdateAttributeList();
  // The two position cells are compared with themselves, as their format is not the point here;
  // the comparison still fixes the row count at four.
  EXPECT_EQ(Column(rows, 1), (std::vector<std::string>{Column(rows, 1)[0], Column(rows, 1)[1], "black", "<empty>"}));
}

TEST_F(FoundListTest, SplitTextsKeepBarsAndLineFeedsAndLongTextsWhole) {
  EXPECT_EQ(SplitAttributeText(u"a|b\nc", 48), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  // A text with a bar is split only there, however long.
  const std::u16string longWithBar = std::u16string(60, u'x') + u" y|z";
  // The limit is 10 and the first part is 62 characters long with a space in it, yet only the bar
  // divides the text, giving two parts.
  EXPECT_EQ(SplitAttributeText(longWithBar, 10).size(), 2u);
  EXPECT_EQ(SplitAttributeText(u"short text", 48), (std::vector<std::u16string>{u"short text"}));
  // An empty text gives no lines at all, so the "<empty>" shown in the rows does not come from
  // this function.
  EXPECT_TRUE(SplitAttributeText(u"", 48).empty());
  // 40000 characters without a space stay one line, never cut short.
  const std::vector<std::u16string> huge = SplitAttributeText(std::u16string(40000, u'q'), 48);
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_EQ(huge[0].size(), 40000u);
}

TEST_F(FoundListTest, AClassTheDictionaryLacksListsStoredValuesAndUnknownCodes) {
  const std::int32_t odd = Feature(999);
  ChFeature* record = ch_FeatureAt(m_table, odd);
  // Raw list form: one value, which is 2, hence "black" below.
  const std::uint8_t colour[] = {1, 2};
  ASSERT_EQ(ch_EditSetAttr(record, kColour, colour, m_dictionary, m_table, kChSetReplace), 0);
  // A value the feature's dictionary does not know, stored through another that does.
  char error[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* tree = Dict_CompileText(R"(int4 version 7; string title "Other";
      idcode ListOfAllObjects { }; idcode ListOfAllAttributes { EXTRA };
      EXTRA { uint2 dx90code 4321; string title "Extra"; byte type 8; })", error);
  ASSERT_NE(tree, nullptr) << error;
  int code = 0;
  DictHandle* other = Dict_OpenTree(tree, &code);
  ASSERT_EQ(ch_EditSetAttr(record, 4321, "seven", other, m_table, kChSetReplace), 0);
  // Closed before the search, so the list has only the chart's own dictionary to name the value
  // with, and that one has no code 4321.
  Dict_Close(other);
  auto list = Search();
  auto& model = *list->GetTreeView()->Model();
  list->GetTreeView()->setCurrentIndex(model.index(0, 0, model.index(0, 0)));
  CUnicodeListCtrl& rows = list->GetAttributeList()->GetListCtrl();
  // COLOUR gets its title although class 999 is unknown, because attributes are looked up by their
  // own code; a code without an entry is shown as a number.
  EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"Colour", "?<code 4321>"}));
  EXPECT_EQ(Column(rows, 1)[0], "black");
}

TEST_F(FoundListTest, AChartWithoutItsDataSetRecordShowsNoRowsAndAStaleObjectNone) {
  const std::int32_t buoy = Feature(17);
  SetText(buoy, kName, "Red one");
  auto list = Search();
  CUnicodeListCtrl& rows = list->GetAttributeList()->GetListCtrl();
  EXPECT_EQ(rows.GetItemCount(), 0);  // the chart item is selected first
  auto& model = *list->GetTreeView()->Model();
  list->GetTreeView()->setCurrentIndex(model.index(0, 0, model.index(0, 0)));
  // Only the name: this test leaves the node position rows off.
  EXPECT_EQ(rows.GetItemCount(), 1);
  // The tree item stays selected while its feature goes, so the update has to cope with a
  // reference that no longer leads to a record.
  ASSERT_EQ(ch_DeleteFeature(m_chart, buoy), 0);
  list->UpdateAttributeList();
  EXPECT_EQ(rows.GetItemCount(), 0);
}

TEST_F(FoundListTest, APointNoChartHoldsGivesAnEmptyTree) {
  Feature(17);
  auto list = std::make_unique<CtxFoundList>();
  list->CreatePane(nullptr);
  std::vector<int> commands;
  // Set before the search, so that the selection the search makes has somewhere to report to.
  list->SetCommandSink([&commands](int command) { commands.push_back(command); });
  list->SetSearch(&m_document, NodePoint());
  QApplication::processEvents();
  EXPECT_EQ(commands, std::vector<int>{CtxFoundList::kCmdSelectionChanged});  // queued, then delivered once
  list->ClearAll();
  EXPECT_EQ(list->GetTreeView()->Model()->rowCount(), 0);
}

TEST_F(FoundListTest, MouseButtonsInTheTreeReachTheHostAsTheirCommands) {
  Feature(17);
  QWidget host;
  auto list = std::make_unique<CtxFoundList>();
  // The list is declared after the host and so is destroyed first, while the host still exists.
  list->CreatePane(&host);
  host.resize(500, 300);
  list->resize(500, 300);
  host.show();
  list->SetSearch(&m_document, NodePoint());
  // Delivers the search's own selection command before the sink is set, so what is collected below
  // comes from the mouse.
  QApplication::processEvents();
  std::vector<int> commands;
  list->SetCommandSink([&commands](int command) { commands.push_back(command); });
  QWidget* viewport = list->GetTreeView()->viewport();
  // The item's rectangle is in viewport coordinates, which is why the events go to the viewport
  // and not to the tree widget.
  const QPoint at = list->GetTreeView()->visualRect(list->GetTreeView()->Model()->index(0, 0)).center();
  QTest::mousePress(viewport, Qt::LeftButton, {}, at);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
  QTest::mousePress(viewport, Qt::RightButton, {}, at);
  QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
  EXPECT_TRUE(commands.empty());  // posted: they arrive after the handling
  QApplication::processEvents();
  // Checks only that these commands arrived; their order and further commands are left open.
  for (int command : {16003, 16005, 16001, 16004, 16006})
    EXPECT_NE(std::find(commands.begin(), commands.end(), command), commands.end()) << command;
}

// --- The dialog --------------------------------------------------------------------

class FoundListDialogTest : public FoundListTest {
 protected:
  // Opens the dialog at node 1 without running it modally, so the test calls OnInitDialog itself.
  // Processing events afterwards delivers the posted selection command, and the chart's highlight
  // is in place when this returns.
  std::unique_ptr<CtxFoundListDlg> Open() {
    auto dialog = std::make_unique<CtxFoundListDlg>(&m_document, NodePoint().lat, NodePoint().lon);
    EXPECT_TRUE(dialog->Created());
    dialog->OnInitDialog();
    dialog->show();
    QApplication::processEvents();
    return dialog;
  }
};

TEST_F(FoundListDialogTest, ButtonsFrameAndSettings) {
  Feature(17);
  auto dialog = Open();
  EXPECT_EQ(dialog->objectName(), "1637");
  EXPECT_EQ(dialog->windowTitle(), "Found List");
  const struct {
    int id;
    const char* caption;
    QRect rect;
  } buttons[] = {
      {1631, "Overview", QRect(7, 7, 24, 24)}, {1632, "Tree", QRect(34, 7, 24, 24)},
      {1609, "Zoom In", QRect(7, 34, 24, 24)}, {1610, "Zoom Out", QRect(34, 34, 24, 24)},
      {1619, "Up", QRect(7, 62, 24, 24)},      {1620, "Right", QRect(34, 62, 24, 24)},
      {1618, "Left", QRect(7, 89, 24, 24)},    {1621, "Down", QRect(34, 89, 24, 24)},
  };
  for (const auto& b : buttons) {
    // The dialog's controls are found by their number, which is their object name.
    auto* button = dialog->findChild<QToolButton*>(QString::number(b.id));
    ASSERT_NE(button, nullptr) << b.id;
    EXPECT_EQ(button->text().toStdString(), b.caption);
    EXPECT_EQ(button->geometry(), b.rect) << b.id;
    EXPECT_EQ(button->isCheckable(), b.id == 1631);
  }
  const QRect frame = dialog->FoundList()->geometry();
  // The list starts at 65 and leaves a margin of 7 on the right, so its width is the dialog's less
  // 72; 7 above and 7 below take 14 off the height.
  EXPECT_EQ(frame, QRect(65, 7, dialog->width() - 72, dialog->height() - 14));
  const int frameWidth = dialog->frameGeometry().width() - dialog->width();
  // The smallest width of 250 includes the window frame, whereas minimumWidth leaves it out.
  EXPECT_EQ(dialog->minimumWidth() + frameWidth, 250);
  // Defaults placed the dialog; closing keeps the splitter and the widths (never below 10).
  dialog->FoundList()->GetAttributeList()->GetListCtrl().setColumnWidth(0, 3);
  // Closing copies the column widths into the settings in use, where the 3 set above is raised to
  // 10.
  dialog->reject();
  EXPECT_EQ(FoundListSettingsInUse().attrNamWid, 10);
  SaveFoundListSettings(nullptr);
  // The default of -1 would show up if the entry had not been written.
  EXPECT_EQ(appcore::AppSettings().readInt("Settings\\FoundList", "AttrNamWid", -1), 10);
  // Puts a width that is too small straight into the store, to show that loading applies the lower
  // limit of 10 as saving does.
  appcore::AppSettings().writeInt("Settings\\FoundList", "AttrValWid", 2);
  LoadFoundListSettings(nullptr);
  EXPECT_EQ(FoundListSettingsInUse().attrValWid, 10);
}

TEST_F(FoundListDialogTest, SelectingHighlightsObjectsAndACoverageForAChart) {
  const std::int32_t buoy = Feature(17);
  // A coverage without a category, in a lower row than the one expected, so taking simply the
  // first coverage would fail the test.
  Feature(302, 2);
  const std::int32_t coverage = Feature(302, 2);
  // A single-value attribute is stored as a bare byte with no count before it; 1 is the first
  // string, "coverage available".
  const std::uint8_t available = 1;
  ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(m_table, coverage), kCategory, &available, m_dictionary, m_table, kChSetReplace), 0);
  auto dialog = Open();
  // The chart is selected first: its coverage with coverage available is highlighted.
  ASSERT_EQ(m_document.GetSelectionCount(), 1);
  EXPECT_EQ(m_document.GetSelection(0).type, 0x40);
  EXPECT_EQ(m_document.GetSelection(0).index, coverage);
  auto& model = *dialog->FoundList()->GetTreeView()->Model();
  dialog->FoundList()->GetTreeView()->setCurrentIndex(model.index(0, 0, model.index(0, 0)));
  // The dialog changes the document's selection when the posted command arrives, not within
  // setCurrentIndex.
  QApplication::processEvents();
  ASSERT_EQ(m_document.GetSelectionCount(), 1);
  EXPECT_EQ(m_document.GetSelection(0).index, buoy);
  // Selecting it again changes nothing.
  dialog->OnSelectionChanged();
  EXPECT_EQ(m_document.GetSelectionCount(), 1);

  // Overview twice returns to the saved scale and origin.
  const double scale = m_document.GetScale();
  dialog->findChild<QToolButton*>("1631")->click();
  EXPECT_TRUE(dialog->IsOverview());
  dialog->findChild<QToolButton*>("1631")->click();
  EXPECT_FALSE(dialog->IsOverview());
  // The tolerance is relative to the scale, as the way to the overview and back is computed in
  // floating point.
  EXPECT_NEAR(m_document.GetScale(), scale, scale * 1e-9);
  // Enter ends the dialog with the highlight kept; Cancel would clear it.
  QTest::keyClick(dialog.get(), Qt::Key_Return);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(m_document.GetSelectionCount(), 1);
  auto again = Open();
  again->reject();
  EXPECT_EQ(m_document.GetSelectionCount(), 0);

  // Cancel while "Overview" is down keeps the view the overview gave.
  auto third = Open();
  auto& rows = *third->FoundList()->GetTreeView()->Model();
  third->FoundList()->GetTreeView()->setCurrentIndex(rows.index(0, 0, rows.index(0, 0)));
  third->findChild<QToolButton*>("1631")->click();
  ASSERT_TRUE(third->IsOverview());
  const double overviewScale = m_document.GetScale();
  GeodGeoPoint overviewOrigin{}, afterCancel{};
  // The geographic position of the view's corner stands for its origin, so a shift of the view
  // shows up even at an equal scale.
  m_document.ViewToGeo(_xy_{0, 0}, overviewOrigin);
  third->reject();
  // The button comes up although the view stays as it is: cancelling ends the overview state
  // without going back to the saved scale.
  EXPECT_FALSE(third->findChild<QToolButton*>("1631")->isChecked());
  EXPECT_DOUBLE_EQ(m_document.GetScale(), overviewScale);
  m_document.ViewToGeo(_xy_{0, 0}, afterCancel);
  EXPECT_NEAR(afterCancel.lat, overviewOrigin.lat, 1e-12);
  EXPECT_NEAR(afterCancel.lon, overviewOrigin.lon, 1e-12);
}

TEST_F(FoundListDialogTest, SelectingAnObjectChangesTheChartViewOnlyAlongItsGeometry) {
  const std::int32_t buoy = Feature(17);
  Feature(17, 2);  // elsewhere, never highlighted
  CtxSheetView view;
  // The view is laid out and can be grabbed without a window appearing on the screen.
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.resize(400, 300);
  view.SetDocument(&m_document);
  view.show();
  // SetUp zoomed before this view was attached, so the zoom is repeated with the view in place.
  m_document.ZoomToChart(m_chart);
  m_document.UpdateViews(1);
  QApplication::processEvents();
  auto dialog = Open();
  // Opening the dialog may already have selected something for the chart; the picture taken before
  // must hold no highlight.
  m_document.ClearSelection(1);
  QApplication::processEvents();
  // Both pictures are brought to one pixel format so that their values can be compared directly.
  const QImage before = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  auto& model = *dialog->FoundList()->GetTreeView()->Model();
  dialog->FoundList()->GetTreeView()->setCurrentIndex(model.index(0, 0, model.index(0, 0)));
  QApplication::processEvents();
  ASSERT_EQ(m_document.GetSelectionCount(), 1);
  EXPECT_EQ(m_document.GetSelection(0).index, buoy);
  const QImage after = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  _xy_ node{};
  // Projecting chart coordinates needs the chart's transform in force; the push must be matched by
  // the pop below.
  m_document.PushChartTransform(m_chart);
  ASSERT_EQ(m_document.ProjectPointInt(_xy_{10500, 59500}, node), 1);
  m_document.PopChartTransform();
  // Sorts the changed pixels by distance from the buoy's node: within 20 pixels they count as its
  // highlight, beyond that as an unwanted change, such as one at the buoy on node 2.
  int near = 0, far = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x)
      if (before.pixel(x, y) != after.pixel(x, y)) (std::hypot(x - node.x, y - node.y) <= 20 ? near : far)++;
  EXPECT_GT(near, 0);
  EXPECT_EQ(far, 0);
  dialog->reject();
  view.SetDocument(nullptr);
}

TEST_F(FoundListDialogTest, TheDialogShowsButtonsTreeAndAttributeRows) {
  const std::int32_t master = Feature(74);
  const std::int32_t slave = Feature(17);
  ASSERT_EQ(ch_AddFeatureLink(master, slave, kChLinkSlave, m_table), 0);
  SetText(slave, kName, "Outer buoy");
  SetList(slave, kColour, {3});
  auto dialog = Open();
  auto* tree = dialog->FoundList()->GetTreeView();
  auto& model = *tree->Model();
  // Goes down three levels, chart, master, slave, since the link puts the buoy below the landmark.
  tree->setCurrentIndex(model.index(0, 0, model.index(0, 0, model.index(0, 0))));
  QApplication::processEvents();
  const QImage picture = dialog->grab().toImage();
  picture.save(QString::fromStdString((kwtest::binaryDir() / "found_list_dialog.png").string()));
  // Counts the pixels that differ from the one in the rectangle's bottom right corner, so that
  // corner must show plain background. A blank area gives 0; the limits below are low because they
  // only tell drawn from empty.
  const auto ink = [&picture](const QRect& rect) {
    const QRgb background = picture.pixel(rect.right(), rect.bottom());
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x)
        if (picture.pixel(x, y) != background) ++count;
    return count;
  };
  for (QToolButton* button : dialog->findChildren<QToolButton*>()) EXPECT_GT(ink(button->geometry()), 5);
  // Three tree rows (chart, master, slave), each indented further.
  int lastLeft = -1;
  for (const QModelIndex& item : {model.index(0, 0), model.index(0, 0, model.index(0, 0)), tree->currentIndex()}) {
    // Item rectangles are relative to the viewport and the picture covers the whole dialog, so
    // they are moved before the pixels are counted.
    const QRect rect = tree->visualRect(item).translated(tree->viewport()->mapTo(dialog.get(), QPoint(0, 0)));
    EXPECT_GT(ink(rect), 10);
    EXPECT_GT(rect.left(), lastLeft);
    lastLeft = rect.left();
  }
  // Both attribute columns carry text in both rows.
  CUnicodeListCtrl& rows = dialog->FoundList()->GetAttributeList()->GetListCtrl();
  ASSERT_EQ(rows.GetItemCount(), 2);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column) {
      const QRect cell = rows.visualRect(rows.model()->index(row, column)).translated(rows.viewport()->mapTo(dialog.get(), QPoint(0, 0)));
      // The cell is made one pixel smaller at the right and bottom, which also moves the
      // background sample inside the cell's edge.
      EXPECT_GT(ink(cell.adjusted(0, 0, -1, -1)), 5) << row << "," << column;
    }
}

}  // namespace
}  // namespace workspace_test
