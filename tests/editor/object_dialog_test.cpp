// The object dialog on real widgets: new and existing objects written back
// through Apply and OK, the geometry radio buttons, the unchecked rows kept
// between dialogs, and what the dialog shows.

#include <QDate>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <cstring>

#include "appcore/chart_attachments.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "editor/dialogs/link_dialog.h"
#include "editor/dialogs/obj_attributes.h"
#include "editor/dialogs/object_dialog.h"
#include "platform/win/files.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_compiler.h"
#include "support/tool/options.h"
#include "tests/common/test_paths.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

// The two classes differ where the tests need it: POINTY allows geometry 1 and 8, SHORE 8 alone,
// so a SHORE dialog has no point to choose. They share NOTE and DEPTH, which lets an unchecked row
// be followed from one class to the other. The tests read NOTE back as text, and DEPTH and STAMP
// as four-byte integers. Code 17999 is the attribute the dialog fills with today's date, so a
// change to any code here must be repeated in the tests.
constexpr const char* kObjectsSource = R"(
string title "dialog_objects";
idcode ListOfAllObjects { POINTY SHORE };
idcode ListOfAllAttributes { NOTE DEPTH STAMP };
POINTY { uint2 dx90code 91; string title "Pointy"; byte geometry { 1 8 }; idcode group_A { NOTE DEPTH STAMP }; }
SHORE { uint2 dx90code 92; string title "Shore"; byte geometry { 8 }; idcode group_A { NOTE DEPTH }; }
NOTE { uint2 dx90code 41; byte type 8; string title "Note"; }
DEPTH { uint2 dx90code 42; byte type 6; string title "Depth"; }
STAMP { uint2 dx90code 17999; byte type 6; string title "Stamp"; }
)";

// Stands in for the document, so that a request to edit on the chart is noted down and no edit
// mode starts.
class DialogDoc : public UndoListDoc {
 public:
  // Each entry is "kind index wanted" with single spaces; kind 64, row 3 and wanted geometry 4
  // give "64 3 4".
  std::vector<std::string> edits;  // EditObjectOnChart calls

 public:
  void EditObjectOnChart(std::uint32_t kind, std::int32_t index, int wanted) override {
    edits.push_back(std::to_string(kind) + " " + std::to_string(index) + " " + std::to_string(wanted));
  }
};

class ObjectDialogTest : public EditorTest {
 protected:
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<DialogDoc>(); }
  // The base class must run first, because doc and chart are used right after it. The dictionary
  // has to be in the feature table before features of its classes are made.
  void SetUp() override {
    EditorTest::SetUp();
    // The cast holds because makeDocument above builds a DialogDoc; the two must change together.
    dialogDoc = static_cast<DialogDoc*>(doc.get());
    // Each suite starts the libraries afresh: the dictionary is compiled for every test.
    objects = addDictionary(kObjectsSource);
    ASSERT_NE(objects, nullptr);
    ch_AddChartDictionary(chart->featureTable, objects);  // as Create Object does first
    ASSERT_EQ(ch_BuildIndexes(chart), 0);
    // The unchecked attributes and the last position are static and outlive every dialog. Without
    // this reset a DEPTH row unchecked in one test would start unchecked in the next, and the
    // position check after OK would compare with an old place.
    EdiObjectDlg::UncheckedAttributes().clear();
    EdiObjectDlg::LastPosition() = QPoint(-32000, -32000);
  }
  // The result is cut to 16 bits without a check, so pass only class codes the dictionary holds,
  // here 91 and 92.
  std::uint16_t item(int code) { return static_cast<std::uint16_t>(Dict_ObjectItemByCode(code, objects)); }
  // Returns the row and not the record, so callers look the record up again when they need it. The
  // class code need not be in the dictionary: one test passes 95 on purpose.
  std::int32_t feature(int code, ChElementRef geometry = 0) {
    ChFeature* record = ch_CreateFeature(static_cast<std::uint16_t>(code), chart->featureTable, objects);
    EXPECT_NE(record, nullptr);
    // A zero reference stands for no geometry; node references are never zero because the kind
    // sits in their low byte.
    if (geometry) {
      EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    }
    return ch_FeatureRow(chart->featureTable, record);
  }
  std::int32_t node(std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(&chart->topology, &index, {x, y}), CH_OK);
    return index;
  }
  // Looks the record up afresh on each call, so the answer reflects the table after an Apply or
  // OK. Null means that the attribute is absent from the feature.
  const std::uint8_t* attr(std::int32_t row, int code) {
    return ch_GetFeatureAttr(ch_FeatureAt(chart->featureTable, row), static_cast<std::int16_t>(code), objects, nullptr,
                             nullptr);
  }
  // Sheet rows follow the order of AttributeCodes, so the position in that list is the row. A code
  // that is not listed yields the list's size, one past the last row, so ask only for attributes
  // of the dialog's class.
  int rowOf(EdiObjectDlg& dialog, int code) {
    const auto& codes = dialog.Sheet()->AttributeCodes();
    return static_cast<int>(std::find(codes.begin(), codes.end(), code) - codes.begin());
  }
  // The dialogs give each control its decimal id as object name, so id 925 is found as "925" with
  // the requested widget type. EXPECT is used since ASSERT needs a function that returns void.
  template <typename T>
  static T* control(QWidget* dialog, int id) {
    T* found = dialog->findChild<T*>(QString::number(id));
    EXPECT_NE(found, nullptr) << id;
    return found;
  }
  // The geometry kind is a group of bits in the flags; any bit set in the mask means that the
  // feature has geometry.
  bool hasGeometry(std::int32_t row) {
    return ch_FeatureAt(chart->featureTable, row)->flags & kChFeatureGeomKindMask;
  }

  // The same object as doc, seen as its real type; doc keeps the ownership.
  DialogDoc* dialogDoc = nullptr;
  DictHandle* objects = nullptr;
};

TEST_F(ObjectDialogTest, TheFirstApplyCreatesTheFeatureAndStampsToday) {
  // Option 30 is on only while the dialog is built and initialised. It is off again before Apply,
  // so the date that gets stored must come from the row filled at the start.
  Tool_SetOption(30, 1);
  EdiObjectDlg dialog(doc.get(), objects, item(91), nullptr);
  ASSERT_TRUE(dialog.Initialise());
  Tool_SetOption(30, 0);
  EXPECT_EQ(dialog.windowTitle(), "Pointy: new");
  const QDate today = QDate::currentDate();
  // The date is one decimal number with the year moved up four digits and the month two: day 9 of
  // month 4 adds 400 + 9 = 409 to the year's part.
  const std::int32_t stamp = today.year() * 10000 + today.month() * 100 + today.day();
  // The filled-in date already counts as a change, although nobody has typed anything.
  EXPECT_EQ(dialog.Sheet()->Rows()[static_cast<std::size_t>(rowOf(dialog, 17999))].modified, 1);
  const std::int32_t rowsBefore = chart->featureTable->rowCount;
  ASSERT_TRUE(dialog.ApplyChanges(true));
  // No row exists until the first Apply, so a valid row number shows that the feature was made.
  // The attribute lookups below need it.
  ASSERT_GE(dialog.FeatureRow(), 0);
  // Holds when the count is the same or larger: from 5 rows, 5 is accepted and 4 is not.
  EXPECT_GT(chart->featureTable->rowCount, rowsBefore - 1);
  const std::uint8_t* stored = attr(dialog.FeatureRow(), 17999);
  ASSERT_NE(stored, nullptr);
  std::int32_t value = 0;
  // The value is a byte pointer into the attribute data, so it is copied out and not read through
  // a cast pointer, which could be misaligned.
  std::memcpy(&value, stored, 4);
  EXPECT_EQ(value, stamp);
  EXPECT_EQ(attr(dialog.FeatureRow(), 41), nullptr);  // absent values are not written
  EXPECT_FALSE(dialog.windowTitle().endsWith(": new"));
  EXPECT_TRUE(dialog.windowTitle().contains("Pointy")) << dialog.windowTitle().toStdString();
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(ObjectDialogTest, ApplyWithoutChangesLeavesNoUndoSnapshot) {
  const std::int32_t row = feature(91, chMakeRef(node(100, 100), kChKindNode));
  EdiObjectDlg dialog(doc.get(), row, nullptr);
  ASSERT_TRUE(dialog.Initialise());
  // Counted after Initialise, so the comparison covers Apply alone.
  const std::size_t before = doc->UndoCount();
  ASSERT_TRUE(dialog.ApplyChanges(true));
  EXPECT_EQ(doc->UndoCount(), before);
  // An Apply with nothing to write must also leave the node attached.
  EXPECT_TRUE(hasGeometry(row));
}

TEST_F(ObjectDialogTest, OkOnANewAreaOnlyObjectAsksAndNoLeavesItWithoutGeometry) {
  EdiObjectDlg dialog(doc.get(), objects, item(92), nullptr);
  ASSERT_TRUE(dialog.Initialise());
  dialog.show();
  // Button 925 is the point choice and 929 the area choice. SHORE allows 8 alone, so the area is
  // preselected.
  EXPECT_FALSE(control<QRadioButton>(&dialog, 925)->isEnabled());
  EXPECT_TRUE(control<QRadioButton>(&dialog, 929)->isChecked());
  // The answers are used up in order: the first OK gets Cancel, the second gets No.
  answers = {platform::ui::kIdCancel, platform::ui::kIdNo};
  QTest::mouseClick(control<QPushButton>(&dialog, 1), Qt::LeftButton);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Create new Area geometry for this object?");
  EXPECT_TRUE(dialog.isVisible());  // Cancel keeps the dialog open
  QTest::mouseClick(control<QPushButton>(&dialog, 1), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // No refuses only the new area. The object itself is still created, so the row is live and
  // carries no geometry.
  ASSERT_GE(dialog.FeatureRow(), 0);
  EXPECT_FALSE(ch_IsRowFree(chart->featureTable, dialog.FeatureRow()));
  EXPECT_FALSE(hasGeometry(dialog.FeatureRow()));
}

TEST_F(ObjectDialogTest, ANodeObjectShowsPointAndChoosingAreaRemovesTheNodeOnOk) {
  const std::int32_t row = feature(91, chMakeRef(node(100, 100), kChKindNode));
  EdiObjectDlg dialog(doc.get(), row, nullptr);
  ASSERT_TRUE(dialog.Initialise());
  dialog.show();
  EXPECT_TRUE(control<QRadioButton>(&dialog, 925)->isChecked());
  // Button 933 edits the geometry on the chart. It is enabled while the chosen kind is the one the
  // object has, and goes grey below when area is chosen for an object on a node.
  EXPECT_TRUE(control<QPushButton>(&dialog, 933)->isEnabled());
  EXPECT_TRUE(control<QGroupBox>(&dialog, 936)->title().startsWith("Geometry: "));
  QTest::mouseClick(control<QRadioButton>(&dialog, 929), Qt::LeftButton);
  // Kinds use the numbers of the dictionary's geometry list: 1 is a point, 4 a contour and 8 an
  // area.
  EXPECT_EQ(dialog.SelectedKind(), 8);
  EXPECT_FALSE(control<QPushButton>(&dialog, 933)->isEnabled());
  answers = {platform::ui::kIdNo};
  QTest::mouseClick(control<QPushButton>(&dialog, 1), Qt::LeftButton);
  // Choosing another kind gives up the old geometry on OK, even when the offer to create the new
  // one is declined.
  EXPECT_FALSE(hasGeometry(row));
  EXPECT_EQ(questions, std::vector<std::string>{"Create new Area geometry for this object?"});
}

TEST_F(ObjectDialogTest, TheGeometryLabelNamesANodeInTheDocumentsNameStyle) {
  const std::int32_t n = node(100, 100);
  const std::int32_t row = feature(91, chMakeRef(n, kChKindNode));
  struct Case {
    int style;
    QString title;
  };
  // Style 0 shows the node's index padded to five digits, so node 3 reads "Geometry: Node
  // [00003]".
  const Case cases[] = {
      {0, QString("Geometry: Node [%1]").arg(n, 5, 10, QChar('0'))},
      {0x40, QString("Geometry: Node [0-0000000000]")},  // the edition 3 record name (RCNM, RCID) of a new node
  };
  for (const Case& c : cases) {
    // The style is set before the dialog is built, and each case gets a dialog of its own, so no
    // title is left from the case before.
    doc->SetNameStyle(c.style);
    EdiObjectDlg dialog(doc.get(), row, nullptr);
    ASSERT_TRUE(dialog.Initialise());
    EXPECT_EQ(control<QGroupBox>(&dialog, 936)->title(), c.title) << c.style;
  }
}

TEST_F(ObjectDialogTest, ASingleTwoDimensionalEdgeIsAContourAndKeptOnApply) {
  std::int32_t edge = 0;
  // The two node calls are arguments of one call, so C++ leaves their order open. The test does
  // not depend on which end gets the lower index.
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &edge, node(100, 100), node(900, 100), 0, nullptr, nullptr), CH_OK);
  ChFeature* record = ch_CreateFeature(1652, chart->featureTable, nullptr);  // a paper-chart line object
  const ChElementRef geometry = chMakeRef(edge, kChKindEdge);
  ASSERT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
  const std::int32_t row = ch_FeatureRow(chart->featureTable, record);
  EdiObjectDlg dialog(doc.get(), row, nullptr);
  ASSERT_TRUE(dialog.Initialise());
  // A feature on a single edge is reported as contour, kind 4, although its reference names an
  // edge and not a line.
  EXPECT_EQ(dialog.SelectedKind(), 4);
  EXPECT_TRUE(control<QPushButton>(&dialog, 933)->isEnabled());
  ASSERT_TRUE(dialog.ApplyChanges(true));
  EXPECT_TRUE(hasGeometry(row));
  QTest::mouseClick(control<QPushButton>(&dialog, 933), Qt::LeftButton);
  // The button passes on kind 64 for a feature, the row, and the selected kind 4 as the wanted
  // geometry.
  EXPECT_EQ(dialogDoc->edits, std::vector<std::string>{"64 " + std::to_string(row) + " 4"});
}

TEST_F(ObjectDialogTest, UncheckedAttributesStayUncheckedInTheNextDialog) {
  const std::int32_t row = feature(91);
  {
    EdiObjectDlg dialog(doc.get(), row, nullptr);
    ASSERT_TRUE(dialog.Initialise());
    dialog.show();
    const int depth = rowOf(dialog, 42);
    // Column 2 holds the check mark, and a click at its centre turns it from 1 to 0. Column 0 is
    // the value cell used in a later test.
    QTest::mouseClick(dialog.Sheet()->viewport(), Qt::LeftButton, {}, dialog.Sheet()->CellRect(depth, 2).center());
    ASSERT_EQ(dialog.Sheet()->Rows()[static_cast<std::size_t>(depth)].checked, 0);
    // Leaving through Cancel shows that the unchecked state is kept even when the object's values
    // are not written. The block then destroys this dialog before the next one is built.
    QTest::mouseClick(control<QPushButton>(&dialog, 2), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  EdiObjectDlg next(doc.get(), objects, item(92), nullptr);
  ASSERT_TRUE(next.Initialise());
  // The second dialog is for SHORE, so the state must be kept by attribute code and not by row or
  // class. NOTE, never unchecked, serves as the counter-check below.
  EXPECT_EQ(next.Sheet()->Rows()[static_cast<std::size_t>(rowOf(next, 42))].checked, 0);
  EXPECT_EQ(next.Sheet()->Rows()[static_cast<std::size_t>(rowOf(next, 41))].checked, 1);
}

TEST_F(ObjectDialogTest, AClassWithoutStylesDisablesTheStyleCombo) {
  EdiObjectDlg dialog(doc.get(), objects, item(91), nullptr);
  ASSERT_TRUE(dialog.Initialise());
  QComboBox* styles = control<QComboBox>(&dialog, 1043);
  // With no style to offer, the combo holds this text in place of the "--- Set Style ---" entry
  // that heads a real list.
  EXPECT_EQ(styles->currentText(), "No Styles");
  EXPECT_FALSE(styles->isEnabled());
}

TEST_F(ObjectDialogTest, AnUnknownClassOpensNoDialog) {
  const std::int32_t row = feature(95);  // not in the dictionary
  EdiObjectDlg dialog(doc.get(), row, nullptr);
  EXPECT_FALSE(dialog.Initialise());
  // A modal exec would wait for input that never comes, so returning at once is part of what is
  // tested.
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST_F(ObjectDialogTest, AValueTypedIntoTheSheetIsWrittenByOkAndShownInItsCell) {
  const std::int32_t row = feature(91, chMakeRef(node(100, 100), kChKindNode));
  EdiObjectDlg dialog(doc.get(), row, nullptr);
  ASSERT_TRUE(dialog.Initialise());
  dialog.show();
  TVObjAttributes* sheet = dialog.Sheet();
  const int depth = rowOf(dialog, 42);
  QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, sheet->CellRect(depth, 0).center());
  // The click on the value cell must have opened the row's editor, as the keys are sent straight
  // to that widget.
  ASSERT_NE(sheet->RowEditor(depth), nullptr);
  QTest::keyClicks(sheet->RowEditor(depth), "37");
  // Typing changes the editor alone; the commit moves the text into the row, from where OK writes
  // it.
  ASSERT_TRUE(sheet->CommitCurrentRow());
  // Moves the current cell to NOTE, so that the picture shows the depth cell as the sheet draws it
  // and not under its editor.
  sheet->SetCurrentCell(rowOf(dialog, 41), 0);

  // What is drawn: the depth cell holds text, the empty note cell does not.
  const QImage shot = sheet->viewport()->grab().toImage();
  // Counts the pixels that differ from a background sample taken at the right end of the cell,
  // halfway down. The two-pixel inset keeps grid lines out. The sample is valid only while the
  // text is too short to reach that end, as "37" is. QRect's right and bottom are inclusive, hence
  // the <= in the loops.
  auto inked = [&](int r) {
    const QRect cell = sheet->CellRect(r, 0).adjusted(2, 2, -2, -2);
    const QRgb background = shot.pixel(cell.right(), cell.center().y());
    int count = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) count += shot.pixel(x, y) != background ? 1 : 0;
    return count;
  };
  EXPECT_GT(inked(depth), 5);
  // The empty cell measured is that of STAMP, since NOTE is the current cell by now.
  EXPECT_EQ(inked(rowOf(dialog, 17999)), 0);

  QTest::mouseClick(control<QPushButton>(&dialog, 1), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const std::uint8_t* stored = attr(row, 42);
  ASSERT_NE(stored, nullptr);
  std::int32_t value = 0;
  std::memcpy(&value, stored, 4);
  EXPECT_EQ(value, 37);
  EXPECT_TRUE(hasGeometry(row));
  // SetUp put the marker value there, so any other point shows that closing with OK recorded the
  // position.
  EXPECT_NE(EdiObjectDlg::LastPosition(), QPoint(-32000, -32000));
}

TEST_F(ObjectDialogTest, AChosenStyleSetsTheCheckedRowsAndEmptyMakesOneAbsent) {
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileText(R"(
styles {
  POINTY {
    red { string title "Red buoy"; string NOTE "red"; int4 DEPTH 5; }
    clear { string title "Clear"; string NOTE; }
  }
}
)", message);
  ASSERT_NE(tree, nullptr) << message;
  GraphDict_t* library = GraphDict_Build(tree, GRAPHDICT_POINT_SCALE, message);
  ASSERT_NE(library, nullptr) << message;
  // The chart only refers to the library; this test closes it, after taking it off the chart
  // again.
  SetChartOutputObject(chart, library);
  {
    EdiObjectDlg dialog(doc.get(), objects, item(91), nullptr);
    ASSERT_TRUE(dialog.Initialise());
    QComboBox* styles = control<QComboBox>(&dialog, 1043);
    ASSERT_TRUE(styles->isEnabled());
    // Two styles and the heading entry make three.
    ASSERT_EQ(styles->count(), 3);
    EXPECT_EQ(styles->itemText(0), "--- Set Style ---");
    EXPECT_EQ(styles->itemText(1), "Clear");  // from the last entry to the first
    EXPECT_EQ(styles->itemText(2), "Red buoy");
    auto& rows = dialog.Sheet()->Rows();
    // rows refers to the sheet's own rows, so this unchecks DEPTH as a click would. The style
    // "red" carries DEPTH 5, yet the row's text stays empty.
    rows[static_cast<std::size_t>(rowOf(dialog, 42))].checked = 0;  // DEPTH is left alone
    // Changing the index from code must be enough to apply a style; no user action on the combo
    // follows.
    styles->setCurrentIndex(2);
    EXPECT_EQ(rows[static_cast<std::size_t>(rowOf(dialog, 41))].text, "red");
    EXPECT_EQ(rows[static_cast<std::size_t>(rowOf(dialog, 41))].modified, 1);
    EXPECT_EQ(rows[static_cast<std::size_t>(rowOf(dialog, 42))].text, "");
    // The style "clear" names NOTE without a value, which takes away the "red" set just before.
    styles->setCurrentIndex(1);
    std::vector<std::uint8_t> value;
    EXPECT_FALSE(rows[static_cast<std::size_t>(rowOf(dialog, 41))].GetValue(value)) << "<empty> makes it absent";
  }
  // The dialog is gone by the end of the block above. The chart must let go of the library before
  // it is closed, or it would hold a dangling pointer.
  SetChartOutputObject(chart, nullptr);
  GraphDict_Close(library);
}

TEST_F(ObjectDialogTest, CopyAndPasteCarryValuesBetweenObjectsThroughTheExchangeFile) {
  // The exchange file lies beside the program: here in a folder of the test's own.
  const kwtest::ScratchFolder program("object_dialog_exchange");
  // Both dialogs must see the same folder, so the redirection stays until paste and OK are done.
  platform::win::setProgramFolderForTesting(program.path());
  const std::int32_t source = feature(91);
  ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(chart->featureTable, source), 41, "pasted", objects, chart->featureTable, 2), 0);
  const std::int32_t target = feature(91);
  {
    EdiObjectDlg dialog(doc.get(), source, nullptr);
    ASSERT_TRUE(dialog.Initialise());
    dialog.show();
    QTest::mouseClick(control<QPushButton>(&dialog, 1041), Qt::LeftButton);
    // The first dialog is closed before the second is built, so the value can travel only through
    // the exchange file.
    dialog.OnCancel();
  }
  EdiObjectDlg dialog(doc.get(), target, nullptr);
  ASSERT_TRUE(dialog.Initialise());
  dialog.show();
  // Paste fills the sheet, and the OK that follows writes the value to the target.
  QTest::mouseClick(control<QPushButton>(&dialog, 1042), Qt::LeftButton);
  QTest::mouseClick(control<QPushButton>(&dialog, 1), Qt::LeftButton);
  // Put back before the assertion below, which would leave the test on failure.
  platform::win::setProgramFolderForTesting(kwtest::binaryDir() / "bin");
  const std::uint8_t* stored = attr(target, 41);
  ASSERT_NE(stored, nullptr);
  // The national text may be stored plain or in its wide form (27, 2, UTF-16 units).
  std::string text;
  if (stored[0] == 27 && stored[1] == 2) {
    // Keeps the low byte of each little-endian unit and stops at a unit of two zero bytes: 0x70
    // 0x00 becomes "p". That is enough for ASCII text such as the one used here.
    for (const std::uint8_t* unit = stored + 2; unit[0] || unit[1]; unit += 2) text.push_back(static_cast<char>(unit[0]));
  } else {
    text = reinterpret_cast<const char*>(stored);
  }
  EXPECT_EQ(text, "pasted");
}

// ---- The link dialog --------------------------------------------------------------------------

class LinkDialogTest : public ObjectDialogTest {
 protected:
  // Two objects of one class and one of another, all without links, so each test sets up just the
  // links it needs.
  void SetUp() override {
    ObjectDialogTest::SetUp();
    a = feature(91);
    b = feature(91);
    c = feature(92);
  }
  // Objects are the children of the tree's top-level groups and carry their row plus one, so row 0
  // is stored as 1 and an item without data, which reads as 0, never matches. Null means that the
  // object is not offered.
  QTreeWidgetItem* treeItemOf(EdiLinkDlg& dialog, std::int32_t row) {
    QTreeWidget* tree = dialog.Tree();
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
      for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i)
        if (tree->topLevelItem(g)->child(i)->data(0, Qt::UserRole).toInt() == row + 1)
          return tree->topLevelItem(g)->child(i);
    return nullptr;
  }
  std::int32_t a = -1, b = -1, c = -1;
};

TEST_F(LinkDialogTest, ARoleChangeIsOneRemovalAndOneAdditionInOneUndoStep) {
  // Role numbers are seen from the first object: 1 is peer, 2 means that the other is its slave, 4
  // that the other is its master.
  ASSERT_EQ(ch_AddFeatureLink(a, b, 2, chart->featureTable), 0);
  EdiLinkDlg dialog(doc.get(), a);
  dialog.show();
  TVLink* list = dialog.List();
  ASSERT_EQ(list->RowCount(), 1);
  list->setFocus();
  // Column 1 is the role column; making its cell current puts the role combo there as the active
  // editor.
  ASSERT_TRUE(list->SetCurrentCell(0, 1));
  QComboBox* roles = list->RoleCombo();
  ASSERT_EQ(list->ActiveEditor(), roles);
  EXPECT_EQ(roles->currentText(), " as slave");
  // The roles are listed as peer, slave, master, so one step up from slave gives peer.
  QTest::keyClick(roles, Qt::Key_Up);
  EXPECT_EQ(roles->currentText(), " as peer");
  const std::size_t undoBefore = doc->UndoCount();
  QTest::mouseClick(control<QPushButton>(&dialog, 12321), Qt::LeftButton);
  EXPECT_EQ(ch_GetLinkRole(a, b, 0, chart->featureTable), 1);
  EXPECT_EQ(ch_GetLinkRole(b, a, 0, chart->featureTable), 1);
  // Still one link: the old one was removed and not joined by a second.
  EXPECT_EQ(ch_FeatureAt(chart->featureTable, a)->linkCount, 1u);
  // The removal and the addition share one snapshot, so the single Undo below brings the slave
  // role back.
  EXPECT_EQ(doc->UndoCount(), undoBefore + 1);
  ASSERT_EQ(doc->Undo(), 1);
  EXPECT_EQ(ch_GetLinkRole(a, b, 0, chart->featureTable), 2);
}

TEST_F(LinkDialogTest, RemovingAMasterLinkEditsTheMasterAndUndoRestoresBoth) {
  ASSERT_EQ(ch_AddFeatureLink(b, a, 2, chart->featureTable), 0);  // b is a's master
  ASSERT_EQ(ch_GetLinkRole(a, b, 0, chart->featureTable), 4);
  EdiLinkDlg dialog(doc.get(), a);
  dialog.show();
  // The first link is current as soon as the dialog opens, so Remove works without a selection.
  EXPECT_TRUE(control<QPushButton>(&dialog, 912)->isEnabled());
  QTest::mouseClick(control<QPushButton>(&dialog, 912), Qt::LeftButton);
  // The list is empty now, although the chart keeps the link until OK.
  EXPECT_FALSE(control<QPushButton>(&dialog, 912)->isEnabled());
  QTest::mouseClick(control<QPushButton>(&dialog, 1), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The link was made from b, yet removing it in a's dialog must clear both directions.
  EXPECT_EQ(ch_GetLinkRole(a, b, 0, chart->featureTable), 0);
  EXPECT_EQ(ch_GetLinkRole(b, a, 0, chart->featureTable), 0);
  ASSERT_EQ(doc->Undo(), 1);
  EXPECT_EQ(ch_GetLinkRole(a, b, 0, chart->featureTable), 4);
  EXPECT_EQ(ch_GetLinkRole(b, a, 0, chart->featureTable), 2);
}

TEST_F(LinkDialogTest, AddStaysDisabledForAListedObjectAndAddsAsSlave) {
  ASSERT_EQ(ch_AddFeatureLink(a, b, 1, chart->featureTable), 0);
  EdiLinkDlg dialog(doc.get(), a);
  dialog.show();
  QPushButton* add = control<QPushButton>(&dialog, 910);
  EXPECT_FALSE(add->isEnabled());
  EXPECT_EQ(treeItemOf(dialog, a), nullptr);  // the edited object is not offered
  dialog.Tree()->setCurrentItem(treeItemOf(dialog, b));
  EXPECT_FALSE(add->isEnabled());
  dialog.Tree()->setCurrentItem(treeItemOf(dialog, c));
  EXPECT_TRUE(add->isEnabled());
  QTest::mouseClick(add, Qt::LeftButton);
  // The object just added counts as listed, so the same tree selection can no longer be added.
  EXPECT_FALSE(add->isEnabled());
  ASSERT_EQ(dialog.List()->Links().size(), 2u);
  // A link is packed as row in the upper bits and role in the low byte: row 2 as slave gives 2 *
  // 256 + 2 = 514.
  EXPECT_EQ(dialog.List()->Links()[1], static_cast<std::uint32_t>(c) << 8 | 2);
  dialog.Tree()->setCurrentItem(treeItemOf(dialog, b));
  EXPECT_FALSE(add->isEnabled());

  // What is drawn: both rows show text in both columns; the arrow marks the
  // current (new) row's header only.
  const QImage shot = dialog.List()->viewport()->grab().toImage();
  auto ink = [&](const QRect& r, QRgb colour, bool equal) {
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) count += (shot.pixel(x, y) == colour) == equal ? 1 : 0;
    return count;
  };
  // The background is sampled two pixels inside the top right corner of a role cell, where the
  // text does not reach.
  const QRgb window = shot.pixel(dialog.List()->CellRect(0, 1).right() - 2, dialog.List()->CellRect(0, 1).top() + 2);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column)
      EXPECT_GT(ink(dialog.List()->CellRect(row, column).adjusted(2, 2, -2, -2), window, false), 5) << row << column;
}

TEST_F(LinkDialogTest, AnEngineFailureKeepsTheDialogOpenAfterOk) {
  EdiLinkDlg dialog(doc.get(), a);
  dialog.show();
  dialog.Tree()->setCurrentItem(treeItemOf(dialog, c));
  QTest::mouseClick(control<QPushButton>(&dialog, 910), Qt::LeftButton);
  // As master, the link is written on the other object, which is gone before OK.
  ASSERT_TRUE(dialog.List()->SetCurrentCell(0, 1));
  // A new link starts as slave, so one step down makes it master.
  QTest::keyClick(dialog.List()->RoleCombo(), Qt::Key_Down);
  EXPECT_EQ(dialog.List()->RoleCombo()->currentText(), " as master");
  ASSERT_EQ(ch_DeleteFeature(chart, c), 0);
  QTest::mouseClick(control<QPushButton>(&dialog, 1), Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(questions.size(), 1u);  // the engine's message
  // The failed link must leave nothing behind on the edited object either.
  EXPECT_EQ(ch_FeatureAt(chart->featureTable, a)->linkCount, 0u);
}

}  // namespace
}  // namespace editor_test
