// The batch edit of queried objects: the value arithmetic, and the dialog on
// real widgets over a queried set (rows shown, Set/Add/Subtract, questions,
// one undo step, what the check boxes show).

#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cmath>
#include <cstring>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "editor/batch_values.h"
#include "editor/dialogs/filtered_dialog.h"
#include "editor/dialogs/obj_attributes.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

using editor::BatchMode;
using Bytes = std::vector<std::uint8_t>;

Bytes real(double value) {
  Bytes out(8);
  std::memcpy(out.data(), &value, 8);
  return out;
}
// Copies the bytes, because a stored value is a byte pointer that need not be aligned for a
// double.
double realOf(const std::uint8_t* stored) {
  double value = 0;
  std::memcpy(&value, stored, 8);
  return value;
}

// A range is given as has-minimum, has-maximum, minimum, maximum. With both limits the value moves
// by multiples of their distance: 365 - 360 = 5 and -10 + 360 = 350. The large number has to land
// on its remainder, 285, in one step. A range without positive width has no distance to move by,
// so the value is returned unchanged.
TEST(BatchValues, NumbersWrapIntoTheirRangeInOneStep) {
  const editor::ValueRange bearing{true, true, 0, 360};
  struct Case {
    double value;
    editor::ValueRange range;
    double expected;
    const char* what;
  };
  const Case cases[] = {
      {365, bearing, 5, "just above max"},
      {-10, bearing, 350, "below min"},
      {1e12 + 5, bearing, std::fmod(1e12 + 5, 360.0), "far above: no long loop"},
      {500, {true, true, 10, 10}, 500, "max equal to min: left alone (the loop would not end)"},
      {500, {true, true, 20, 10}, 500, "max below min: left alone"},
      {400, {false, true, 0, 360}, 40, "only a max: lowered by max"},
      {200, bearing, 200, "inside"},
  };
  for (const Case& c : cases) EXPECT_NEAR(editor::WrapIntoRange(c.value, c.range), c.expected, 1e-6) << c.what;
}

TEST(BatchValues, AddAndSubtractNumbersAndLists) {
  const editor::ValueRange bearing{true, true, 0, 360};
  // The arguments are the type, the mode, the object's value and then the row's value. 355 + 10 =
  // 365 passes the maximum and wraps to 5.
  auto added = editor::CombineBatchValue(3, BatchMode::Add, real(355).data(), real(10).data(), bearing);
  ASSERT_TRUE(added);
  EXPECT_DOUBLE_EQ(realOf(added->data()), 5);
  // Add leaves an object without the attribute alone; Subtract counts it as 0.
  EXPECT_FALSE(editor::CombineBatchValue(3, BatchMode::Add, nullptr, real(10).data(), {}));
  // No object value counts as 0, and the empty range leaves 0 - 10 = -10 as it is.
  auto subtracted = editor::CombineBatchValue(3, BatchMode::Subtract, nullptr, real(10).data(), {});
  ASSERT_TRUE(subtracted);
  EXPECT_DOUBLE_EQ(realOf(subtracted->data()), -10);
  // A signed byte computes in its width.
  const Bytes byte{120}, ten{10};
  auto wrapped = editor::CombineBatchValue(4, BatchMode::Add, byte.data(), ten.data(), {});
  ASSERT_TRUE(wrapped);
  // 120 + 10 = 130 does not fit a signed byte and becomes 130 - 256 = -126.
  EXPECT_EQ(static_cast<std::int8_t>((*wrapped)[0]), -126);

  const Bytes list{3, 1, 3, 5}, three{1, 3}, fourOne{2, 4, 1};
  // Subtracting takes out the entries that the row lists and lowers the count: 1, 3, 5 without 3
  // leaves 1, 5. An object without the attribute ends up with an empty list, not without a value.
  EXPECT_EQ(editor::CombineBatchValue(2, BatchMode::Subtract, list.data(), three.data(), {}), (Bytes{2, 1, 5}));
  EXPECT_EQ(editor::CombineBatchValue(2, BatchMode::Subtract, nullptr, three.data(), {}), (Bytes{0}));
  // Add: the row's values first, then the object's others from its last.
  EXPECT_EQ(editor::CombineBatchValue(2, BatchMode::Add, list.data(), fourOne.data(), {}), (Bytes{4, 4, 1, 5, 3}));
  // Count and entries have two bytes here. The entry 7, 1 is 263, so both of its bytes have to
  // survive when 9 is removed.
  const Bytes wide{2, 0, 7, 1, 9, 0}, wideNine{1, 0, 9, 0};
  EXPECT_EQ(editor::CombineBatchValue(22, BatchMode::Subtract, wide.data(), wideNine.data(), {}), (Bytes{1, 0, 7, 1}));
  const char text[] = "abc";
  // Texts cannot be added. The empty result tells the caller to leave the object alone.
  EXPECT_FALSE(editor::CombineBatchValue(8, BatchMode::Add, reinterpret_cast<const std::uint8_t*>(text),
                                         reinterpret_cast<const std::uint8_t*>(text), {}));
}

// One class, code 71, with one attribute for each behaviour: two texts that only Set can change, a
// bearing limited to 0 to 360 so that sums wrap, and a list. The tests use the codes 41 to 44
// directly.
constexpr const char* kBuoySource = R"(
string title "batch_objects";
idcode ListOfAllObjects { BUOY };
idcode ListOfAllAttributes { COLOUR NAME BEARNG MARKS };
BUOY { uint2 dx90code 71; string title "Buoy"; byte geometry { 1 }; idcode group_A { COLOUR NAME BEARNG MARKS }; }
COLOUR { uint2 dx90code 41; byte type 8; string title "Colour"; }
NAME { uint2 dx90code 42; byte type 8; string title "Name"; }
BEARNG { uint2 dx90code 43; byte type 3; string title "Bearing"; real8 min 0; real8 max 360; }
MARKS { uint2 dx90code 44; byte type 2; string title "Marks"; string values { "a" "b" "c" "d" "e" }; }
)";

// Lets a test pretend that the editor tree is open and counts how often the batch edit collapses
// it, without building a real tree.
class BatchDoc : public UndoListDoc {
 public:
  bool tree = false;
  int collapses = 0;

 protected:
  bool HasEditorTree() const override { return tree; }
  void CollapseEditorTree() override { ++collapses; }
};

class BatchEditTest : public EditorTest {
 protected:
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<BatchDoc>(); }
  void SetUp() override {
    EditorTest::SetUp();
    buoys = addDictionary(kBuoySource);
    ASSERT_NE(buoys, nullptr);
    // The chart has to know the dictionary before buoy() creates objects of class 71 from it.
    ch_AddChartDictionary(chart->featureTable, buoys);
  }
  // A null argument leaves that attribute off the object. The result is the row number, which
  // attr() and the second set() turn back into a record at each call.
  std::int32_t buoy(const char* colour, const char* name) {
    ChFeature* record = ch_CreateFeature(71, chart->featureTable, buoys);
    EXPECT_NE(record, nullptr);
    if (colour) set(record, 41, colour, std::strlen(colour) + 1);
    if (name) set(record, 42, name, std::strlen(name) + 1);
    return ch_FeatureRow(chart->featureTable, record);
  }
  // The size is not used. As with the rows, the end of a value follows from its type, so data has
  // to carry its own count or closing zero.
  void set(ChFeature* record, int code, const void* data, std::size_t) {
    ASSERT_EQ(ch_EditSetAttr(record, static_cast<std::int16_t>(code), data, buoys, chart->featureTable, 2), 0);
  }
  void set(std::int32_t row, int code, const Bytes& data) { set(ch_FeatureAt(chart->featureTable, row), code, data.data(), data.size()); }
  // Gives null when the object does not have the attribute; the tests use this to tell a removed
  // attribute from an empty one.
  const std::uint8_t* attr(std::int32_t row, int code) {
    return ch_GetFeatureAttr(ch_FeatureAt(chart->featureTable, row), static_cast<std::int16_t>(code), buoys, nullptr,
                             nullptr);
  }
  // The sheet keeps codes and rows in the same order, so the position of the code is the row
  // index. The code must be one the sheet shows, since for another the result is one past the last
  // row.
  int rowOf(EdiFilteredDlg& dialog, int code) {
    const auto& codes = dialog.Sheet()->AttributeCodes();
    return static_cast<int>(std::find(codes.begin(), codes.end(), code) - codes.begin());
  }
  editor::AttrRow& row(EdiFilteredDlg& dialog, int code) {
    return dialog.Sheet()->Rows()[static_cast<std::size_t>(rowOf(dialog, code))];
  }
  template <typename T>
  static T* control(QWidget* dialog, int id) {
    // Controls are found by their id written as the object name, and the widget type has to match
    // as well.
    T* found = dialog->findChild<T*>(QString::number(id));
    EXPECT_NE(found, nullptr) << id;
    return found;
  }
  // Three buoys that share the colour, differ in the name and have neither bearing nor marks. They
  // form query set 0, the set each dialog here is opened on.
  std::vector<std::int32_t> threeBuoys() {
    std::vector<std::int32_t> rows{buoy("red", "North"), buoy("red", "South"), buoy("red", "East")};
    doc->AddRemoveQueried(0, rows);
    return rows;
  }

  DictHandle* buoys = nullptr;
};

// The dialog compares the attribute over the whole set. Colour is "red" on all three and is
// offered checked; the names differ, so that row is empty and unchecked, and applying at once
// would not overwrite them.
TEST_F(BatchEditTest, CommonValuesAreCheckedAndDifferingOnesEmptyAndUnchecked) {
  threeBuoys();
  EdiFilteredDlg dialog(doc.get(), 0);
  ASSERT_TRUE(dialog.Initialise());
  dialog.show();
  EXPECT_EQ(dialog.objectName(), "503");
  EXPECT_EQ(row(dialog, 41).checked, 1);
  EXPECT_EQ(row(dialog, 41).text, "red");
  EXPECT_EQ(row(dialog, 42).checked, 0);
  EXPECT_EQ(row(dialog, 42).text, "");
  // 504 is the Set mode, which a new dialog starts in; 505 is Add and 506 is Subtract.
  EXPECT_TRUE(control<QRadioButton>(&dialog, 504)->isChecked());

  // What is drawn: the checked colour row and the unchecked name row differ in their check cell.
  TVObjAttributes* sheet = dialog.Sheet();
  // Compares the drawn pixels of column 2, the check cell, so a row whose flag is right but whose
  // box is painted wrongly is noticed as well.
  const QImage shot = sheet->viewport()->grab().toImage();
  auto cell = [&](int r) { return shot.copy(sheet->CellRect(r, 2)); };
  EXPECT_NE(cell(rowOf(dialog, 41)), cell(rowOf(dialog, 42)));
  // An attribute no object has stays checked (applying it changes nothing).
  EXPECT_EQ(row(dialog, 43).checked, 1);
  EXPECT_EQ(cell(rowOf(dialog, 41)), cell(rowOf(dialog, 43)));
}

TEST_F(BatchEditTest, ACheckedRowWithoutValueInSetRemovesTheAttributeInOneUndoStep) {
  const std::vector<std::int32_t> rows = threeBuoys();
  EdiFilteredDlg dialog(doc.get(), 0);
  ASSERT_TRUE(dialog.Initialise());
  dialog.show();
  // Rows with common values start out checked. Clearing every mark leaves colour as the one row
  // that can be applied.
  for (auto& r : dialog.Sheet()->Rows()) r.checked = 0;
  // The row is emptied and then checked by hand: in Set mode a checked row without a value means
  // removing the attribute.
  row(dialog, 41).SetValue(nullptr);
  row(dialog, 41).checked = 1;
  const std::size_t undoBefore = doc->UndoCount();
  // The reply to the question that the click brings up. It has to be in place before the click,
  // because the question is asked during it.
  answers = {platform::ui::kIdYes};
  QTest::mouseClick(control<QPushButton>(&dialog, 12321), Qt::LeftButton);
  ASSERT_EQ(questions, std::vector<std::string>{"You are going to implement changes to 3 object(s). Are you sure?"});
  for (const std::int32_t r : rows) {
    EXPECT_EQ(attr(r, 41), nullptr);
    EXPECT_NE(attr(r, 42), nullptr);
  }
  // Three objects are changed but the undo count grows by one, so a single Undo brings all three
  // colours back.
  EXPECT_EQ(doc->UndoCount(), undoBefore + 1);
  ASSERT_EQ(doc->Undo(), 1);
  for (const std::int32_t r : rows) EXPECT_NE(attr(r, 41), nullptr);
}

TEST_F(BatchEditTest, AddWrapsTheBearingAndSubtractThinsLists) {
  // Buoy a gets bearing 355 and the marks 1, 3, 5, buoy b gets bearing 100 and no marks. The pair
  // covers wrapping and plain addition, and later a list that shrinks and one that is missing.
  const std::int32_t a = buoy("red", "A"), b = buoy("red", "B");
  set(a, 43, real(355));
  set(b, 43, real(100));
  set(a, 44, Bytes{3, 1, 3, 5});
  doc->AddRemoveQueried(0, {a, b});
  EdiFilteredDlg dialog(doc.get(), 0);
  ASSERT_TRUE(dialog.Initialise());
  dialog.show();
  QTest::mouseClick(control<QRadioButton>(&dialog, 505), Qt::LeftButton);
  EXPECT_EQ(dialog.Mode(), BatchMode::Add);
  EXPECT_EQ(row(dialog, 41).readOnly, 1);  // texts cannot be added
  // The colour is common to both objects, so its row stays checked although Add has made it
  // read-only. Applying has to go by readOnly as well, or the text would be touched.
  EXPECT_EQ(row(dialog, 41).checked, 1);
  // 355 and 100 differ, so the row starts unchecked and is checked by hand below.
  EXPECT_EQ(row(dialog, 43).checked, 0);
  const Bytes ten = real(10);
  row(dialog, 43).SetValue(ten.data());
  row(dialog, 43).checked = 1;
  answers = {platform::ui::kIdYes};
  ASSERT_TRUE(dialog.Apply());
  // 355 + 10 = 365 passes the maximum of 360 and wraps to 5, while 100 + 10 stays inside the
  // range.
  EXPECT_DOUBLE_EQ(realOf(attr(a, 43)), 5);
  EXPECT_DOUBLE_EQ(realOf(attr(b, 43)), 110);
  EXPECT_STREQ(reinterpret_cast<const char*>(attr(a, 41)), "red");  // the read-only row was not applied

  QTest::mouseClick(control<QRadioButton>(&dialog, 506), Qt::LeftButton);
  const Bytes three{1, 3};
  // The row still holds the 10 added before. Left checked, it would now be subtracted from both
  // bearings.
  row(dialog, 43).checked = 0;
  row(dialog, 44).SetValue(three.data());
  row(dialog, 44).checked = 1;
  answers = {platform::ui::kIdYes};
  ASSERT_TRUE(dialog.Apply());
  const std::uint8_t* marks = attr(a, 44);
  ASSERT_NE(marks, nullptr);
  // One count byte and two entries, so three bytes are compared: 1, 3, 5 without 3.
  EXPECT_EQ(Bytes(marks, marks + 3), (Bytes{2, 1, 5}));
  const std::uint8_t* empty = attr(b, 44);
  ASSERT_NE(empty, nullptr);
  // Buoy b had no marks. Subtract gives it the attribute with a count of 0, so attr() no longer
  // returns null.
  EXPECT_EQ(empty[0], 0);
}

TEST_F(BatchEditTest, QuestionsAndRefusals) {
  const std::vector<std::int32_t> rows = threeBuoys();
  EdiFilteredDlg dialog(doc.get(), 0);
  ASSERT_TRUE(dialog.Initialise());
  // Nothing checked: nothing to do.
  QTest::mouseClick(control<QPushButton>(&dialog, 508), Qt::LeftButton);
  // Button 508 has taken away all the marks. Apply then ends with a notice, which lands in
  // questions too, and needs no reply from the test.
  EXPECT_FALSE(dialog.Apply());
  ASSERT_EQ(questions, std::vector<std::string>{"No specified values - nothing to do!"});
  // No: the chart stays.
  const std::string green = "green";
  row(dialog, 41).SetValue(green.c_str());
  row(dialog, 41).checked = 1;
  answers = {platform::ui::kIdNo};
  // Answering No makes Apply return false before anything in the chart is changed.
  EXPECT_FALSE(dialog.Apply());
  EXPECT_STREQ(reinterpret_cast<const char*>(attr(rows[0], 41)), "red");
  // A set not in use: every object of the chart, after the warning.
  doc->ClearQuerySet(0);
  // Created after the set was cleared and never put into one, so its change to green shows that
  // the edit reached the whole chart.
  const std::int32_t other = buoy("blue", "West");
  answers = {platform::ui::kIdYes};
  EXPECT_TRUE(dialog.Apply());
  // Earlier questions are still in the list, so only the last one is looked at.
  EXPECT_EQ(questions.back(), "Query is not set! You are going to implement changes to all PC objects. Are you sure?");
  EXPECT_STREQ(reinterpret_cast<const char*>(attr(other, 41)), "green");
  EXPECT_STREQ(reinterpret_cast<const char*>(attr(rows[1], 41)), "green");
}

TEST_F(BatchEditTest, ManyObjectsWithATreeWarnThatItCollapses) {
  // The cast is valid because makeDocument() of this fixture creates a BatchDoc.
  auto* batch = static_cast<BatchDoc*>(doc.get());
  batch->tree = true;
  std::vector<std::int32_t> rows;
  // The set is large on purpose: the warning belongs to many objects together with an open tree.
  for (int i = 0; i < 300; ++i) rows.push_back(buoy("red", "N"));
  doc->AddRemoveQueried(0, rows);
  EdiFilteredDlg dialog(doc.get(), 0);
  ASSERT_TRUE(dialog.Initialise());
  for (auto& r : dialog.Sheet()->Rows()) r.checked = 0;
  const std::string blue = "blue";
  row(dialog, 41).SetValue(blue.c_str());
  row(dialog, 41).checked = 1;
  answers = {platform::ui::kIdYes};
  ASSERT_TRUE(dialog.Apply());
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "You are going to implement changes to 300 object(s). Are you sure?\n\n(Warning: whole tree "
                          "will be collapsed)");
  // The tree is collapsed once for the whole edit, not once per object.
  EXPECT_EQ(batch->collapses, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(attr(rows[299], 41)), "blue");
}

// No objects have been created, so there is no class whose attributes could be shown. Initialise
// fails, and exec returns Rejected at once instead of waiting for a user.
TEST_F(BatchEditTest, ASetWithoutKnownClassesOpensNoDialog) {
  EdiFilteredDlg dialog(doc.get(), 0);
  EXPECT_FALSE(dialog.Initialise());
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

}  // namespace
}  // namespace editor_test
