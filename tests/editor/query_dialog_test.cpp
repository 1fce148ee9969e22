// The query dialog on real widgets: the item sheet's cells, editors and
// commits, subqueries, the query names and flags, query files through the
// dialog, and what the sheet draws.

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>

#include "chart/model/feature_table.h"
#include "editor/dialogs/attr_edit.h"
#include "editor/dialogs/filter_dialog.h"
#include "editor/dialogs/query_view.h"
#include "editor/editor_settings.h"
#include "editor/object_label.h"
#include "platform/ui/file_dialog.h"
#include "tests/editor/query_fixture.h"

namespace editor_test {
namespace {

using editor::DraskQuery;
using editor::DraskQueryItem;
namespace ui = platform::ui;

// The classes own different attributes on purpose: Light has only Height and Name, so Colour and
// Depth must vanish once a class item names Light. The order in ListOfAllObjects matters too,
// since it makes Light value 2 of the class list. The source declares no object class attribute,
// yet the tests find "[ Object Class ]" in the dictionary that MakeQueryDictionary builds from it.
constexpr const char* kHarbourSource = R"(
int4 version 4242;
string title "harbour_query";
idcode ListOfAllObjects { BUOY LIGHT };
idcode ListOfAllAttributes { COLOUR DEPTH NAME MARKS HEIGHT FEATNO SPATIAL };
BUOY { uint2 dx90code 71; string title "Buoy"; byte geometry { 1 }; idcode group_A { COLOUR DEPTH NAME MARKS }; }
LIGHT { uint2 dx90code 72; string title "Light"; byte geometry { 1 }; idcode group_A { HEIGHT NAME }; }
COLOUR { uint2 dx90code 41; byte type 1; string title "Colour"; string values { "red" "green" "white" }; }
DEPTH { uint2 dx90code 43; byte type 3; string title "Depth"; }
NAME { uint2 dx90code 42; byte type 8; string title "Name"; }
MARKS { uint2 dx90code 44; byte type 2; string title "Marks"; string values { "a" "b" "c" }; }
HEIGHT { uint2 dx90code 45; byte type 3; string title "Height"; }
FEATNO { uint2 dx90code 1683; byte type 6; string title "[ Feature number ]"; }
SPATIAL { uint2 dx90code 1684; byte type 6; string title "[ Spatial ]"; }
)";
// These must equal the dx90code numbers in the source above, because items, combo data and
// assertions all refer to attributes by code.
constexpr int kColour = 41, kName = 42, kDepth = 43, kMarks = 44, kHeight = 45;
// Sheet columns from left to right; the drawing test checks their captions as "Gr.", "Attribute",
// "Eq." and "Value".
constexpr int kConnector = 0, kAttribute = 1, kOperator = 2, kValue = 3;

// The list chooser answered by the test.
class ListAnswer : public editor::AttrChooserPort {
 public:
  // Plain value numbers without a leading count. The sheet adds the count when it stores them, so
  // {1, 3} ends up in the item as the bytes 2, 1, 3.
  std::vector<std::uint16_t> chosen;
  bool ok = true;
  // Counted so that a test can tell entering a list cell, which must not open the chooser, from
  // pressing Enter on it.
  int calls = 0;
  int SimpleList(const std::string&, const QPoint&, int) override { return 0; }
  int Enumeration(const std::string&, const QPoint&, int) override { return 0; }
  bool ListEditor(const editor::AttrRow&, const QPoint&, int, std::vector<std::uint16_t>& out) override {
    ++calls;
    out = chosen;
    return ok;
  }
  int Colour(GraphDict_t*, const std::string&, const QPoint&, int) override { return -1; }
  int GraphicPrimitive(int, GraphDict_t*, const std::string&, const QPoint&, int) override { return 0; }
  void TextPopup(int, const QPoint&, int) override {}
};

// Binds a container to a query dictionary built from the harbour source and lets each test open
// DraskFilterDlg over it. The tests drive the sheet as a user would, by entering cells, setting
// editors and clicking buttons found by object name, and then compare the cell texts with the
// items in the container. Edits reach the container directly, so current() shows their result
// while the dialog is still open.
class QueryDialogTest : public QueryTest {
 protected:
  void SetUp() override {
    // The base must run first: it creates the folder that the harbour query dictionary is made in,
    // and the harness that addDictionary needs.
    QueryTest::SetUp();
    harbour = addDictionary(kHarbourSource);
    ASSERT_NE(harbour, nullptr);
    harbourQueries = editor::MakeQueryDictionary(harbour, folder.string());
    ASSERT_NE(harbourQueries, nullptr);
    container.SetDictionary(harbourQueries);
  }
  void TearDown() override {
    // Both containers let go of the dictionary before it is closed. The container member is
    // destroyed only after TearDown, and the document's first container is bound by the save and
    // load test.
    container.SetDictionary(nullptr);
    doc->QueryContainerAt(0).SetDictionary(nullptr);
    Dict_Close(harbourQueries);
    QueryTest::TearDown();
  }
  DraskQuery& current() {
    // Makes a query on first use, so a test may add items before any dialog exists. Once a dialog
    // has opened on an empty container, its query is found here instead.
    if (container.Queries().empty()) container.SetCurrentIndex(container.NewQuery());
    return *container.Current();
  }
  // An item on an attribute of the harbour dictionary.
  DraskQueryItem& addItem(int attribute) {
    DraskQuery& query = current();
    // Inserting at the position equal to the size appends, so back() is the new item. Use the
    // returned reference before adding another item, as growing the list may move its elements.
    query.InsertItem(static_cast<int>(query.items.size()), -1);
    query.items.back().SetAttribute(attribute);
    return query.items.back();
  }
  // Enters the attribute cell of a row and picks an attribute as a user does.
  void pickAttribute(TVQuery& sheet, int row, int code) {
    ASSERT_TRUE(sheet.SetCurrentCell(row, kAttribute));
    QComboBox* combo = sheet.AttributeCombo();
    // The combo carries the attribute code as item data, so the lookup does not depend on titles
    // or sorting. An attribute that the row does not offer fails here.
    const int index = combo->findData(code);
    ASSERT_GE(index, 0) << code;
    combo->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is
    // raised by hand to make the sheet react.
    combo->activated(index);
  }
  void typeValue(TVQuery& sheet, int row, const QString& text) {
    ASSERT_TRUE(sheet.SetCurrentCell(row, kValue));
    // Holds only for rows whose value is typed; enumeration cells open a combo, and list and
    // subquery cells open no editor. The text stays in the edit until CommitEdit or a move to
    // another cell commits it.
    ASSERT_EQ(sheet.ActiveEditor(), sheet.ValueEdit());
    sheet.ValueEdit()->setText(text);
  }
  QStringList offered(TVQuery& sheet, int row) {
    // Entering the cell comes first because the combo's content belongs to the row being edited.
    // EXPECT is used since ASSERT cannot return from a function with a result.
    EXPECT_TRUE(sheet.SetCurrentCell(row, kAttribute));
    QStringList titles;
    for (int i = 0; i < sheet.AttributeCombo()->count(); ++i) titles << sheet.AttributeCombo()->itemText(i);
    return titles;
  }
  void whenDialogShows(std::function<void(QDialog&)> step) {
    // Call this before the action that opens the dialog. A modal dialog blocks its caller, and the
    // timer fires inside the dialog's own event loop. The step is moved into the lambda because it
    // runs after this function has returned.
    QTimer::singleShot(0, [step = std::move(step)] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      step(*dialog);
    });
  }

  DictHandle* harbour = nullptr;
  DictHandle* harbourQueries = nullptr;
  editor::QueryContainer container;
};

TEST_F(QueryDialogTest, AddInANewQueryGivesAnObjectClassRowWhoseConnectorCannotBeEntered) {
  DraskFilterDlg dialog(&container, doc.get());
  ASSERT_EQ(container.Queries().size(), 1u) << "a container without queries gets one";
  TVQuery* sheet = dialog.Sheet();
  EXPECT_EQ(sheet->RowCount(), 0);
  // With no rows there is nothing to copy or delete, so Insert (17343) and Delete (17344) are off
  // and only Add (17342) works.
  EXPECT_FALSE(dialog.findChild<QPushButton*>("17343")->isEnabled());
  EXPECT_FALSE(dialog.findChild<QPushButton*>("17344")->isEnabled());

  dialog.findChild<QPushButton*>("17342")->click();
  ASSERT_EQ(sheet->RowCount(), 1);
  EXPECT_EQ(sheet->CellText(0, kConnector), "");
  EXPECT_EQ(sheet->CellText(0, kAttribute), "[ Object Class ]");
  EXPECT_EQ(sheet->CellText(0, kOperator), "=");
  EXPECT_EQ(sheet->CellText(0, kValue), "...");
  EXPECT_EQ(sheet->CurrentColumn(), kAttribute);
  EXPECT_EQ(current().modified, 1u);
  EXPECT_TRUE(dialog.findChild<QPushButton*>("17344")->isEnabled());

  // The first item has no earlier item to be joined to, so its connector shows empty and cannot be
  // entered. The refused move leaves the current cell where it was.
  EXPECT_FALSE(sheet->SetCurrentCell(0, kConnector));
  EXPECT_EQ(sheet->CurrentColumn(), kAttribute);

  // A second row copies the current one; its connector can be entered.
  dialog.findChild<QPushButton*>("17342")->click();
  ASSERT_EQ(sheet->RowCount(), 2);
  EXPECT_EQ(sheet->CellText(1, kConnector), "AND");
  EXPECT_TRUE(sheet->SetCurrentCell(1, kConnector));
  EXPECT_EQ(sheet->ActiveEditor(), sheet->ConnectorCombo());
  // Index 1 of the connector combo is OR. The item changes only with the commit that follows.
  sheet->ConnectorCombo()->setCurrentIndex(1);
  ASSERT_TRUE(sheet->CommitEdit());
  EXPECT_EQ(current().items[1].connector, editor::kConnectOr);

  // Insert puts a copy of the current item before it.
  pickAttribute(*sheet, 1, kDepth);
  // The current column is moved to the operator so that the checks below can show that Insert
  // keeps it.
  ASSERT_TRUE(sheet->SetCurrentCell(1, kOperator));
  dialog.findChild<QPushButton*>("17343")->click();
  ASSERT_EQ(current().items.size(), 3u);
  // Row 1 was Depth, so after the insert rows 1 and 2 are both Depth and the sheet stands on row
  // 1, the copy.
  EXPECT_EQ(current().items[1].attribute, kDepth);
  EXPECT_EQ(current().items[2].attribute, kDepth);
  EXPECT_EQ(sheet->CurrentRow(), 1);
  EXPECT_EQ(sheet->CurrentColumn(), kOperator);
  dialog.findChild<QPushButton*>("17344")->click();
  ASSERT_EQ(current().items.size(), 2u);

  // Delete the first: the old second row is first now, entered at its attribute.
  ASSERT_TRUE(sheet->SetCurrentCell(0, kValue));
  dialog.findChild<QPushButton*>("17344")->click();
  EXPECT_EQ(sheet->RowCount(), 1);
  EXPECT_EQ(current().items.size(), 1u);
}

TEST_F(QueryDialogTest, AnItemOnAnAttributeItsDictionaryLacksOpensNoEditor) {
  // An unbound container takes the paper-chart dictionary as it is: it has
  // no object class attribute for the first item.
  editor::QueryContainer unbound;
  unbound.SetCurrentIndex(unbound.NewQuery());
  DraskFilterDlg dialog(&unbound, doc.get());
  TVQuery* sheet = dialog.Sheet();
  dialog.findChild<QPushButton*>("17342")->click();
  // The results are ignored on purpose: whether a cell can be entered is not the point, only that
  // neither entering it nor pressing Return opens an editor.
  for (int column = 1; column < 4; ++column) sheet->SetCurrentCell(0, column);
  QTest::keyClick(sheet, Qt::Key_Return);
  EXPECT_EQ(sheet->ActiveEditor(), nullptr);
  // Button "1" accepts the dialog. With no editor open there is no value to check, so no question
  // may appear on the way out.
  dialog.findChild<QPushButton*>("1")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(questions.empty());
  unbound.SetDictionary(nullptr);
}

TEST_F(QueryDialogTest, AnotherAttributeResetsOperatorValueAndConnector) {
  addItem(kDepth);
  DraskQueryItem& second = addItem(kDepth);
  // The operator, connector and value all differ from the defaults "=", "AND" and "...", so each
  // reset can be seen after the attribute changes.
  second.op = editor::kOpGreaterEqual;
  second.connector = editor::kConnectOr;
  const double ten = 10;
  second.SetValue(doubleBytes(ten));
  DraskFilterDlg dialog(&container, doc.get());
  TVQuery* sheet = dialog.Sheet();
  EXPECT_EQ(sheet->CellText(1, kValue), "10.000000");
  EXPECT_EQ(sheet->CellText(1, kOperator), ">=");

  pickAttribute(*sheet, 1, kHeight);
  const DraskQueryItem& item = current().items[1];
  EXPECT_EQ(item.attribute, kHeight);
  EXPECT_EQ(sheet->CellText(1, kAttribute), "Height");
  EXPECT_EQ(sheet->CellText(1, kOperator), "=");
  EXPECT_EQ(sheet->CellText(1, kValue), "...");
  EXPECT_EQ(sheet->CellText(1, kConnector), "AND");

  // Picking the same attribute again changes nothing.
  current().modified = 0;
  pickAttribute(*sheet, 1, kHeight);
  EXPECT_EQ(current().modified, 0u);
}

TEST_F(QueryDialogTest, AnUnreadableNumberAsksWhetherToGoOnEditing) {
  DraskQueryItem& depth = addItem(kDepth);
  // This is the value that must survive the failed edit: it shows again as "5.000000" after the
  // answer No.
  depth.SetValue(doubleBytes(5));
  DraskFilterDlg dialog(&container, doc.get());
  TVQuery* sheet = dialog.Sheet();
  const std::string question = "Error value of Depth...\r\n\r\nContinue edit Depth?";

  typeValue(*sheet, 0, "deep");
  answers = {ui::kIdYes};
  // Leaving the cell commits the edit first. "deep" is not a number, so the question appears, and
  // Yes makes the move fail with the edit still open.
  EXPECT_FALSE(sheet->SetCurrentCell(0, kAttribute)) << "Yes keeps the editor open";
  EXPECT_EQ(questions, std::vector<std::string>{question});
  EXPECT_EQ(sheet->CurrentColumn(), kValue);
  EXPECT_EQ(sheet->ActiveEditor(), sheet->ValueEdit());

  // The edit still holds "deep", so the second attempt to leave asks again. No drops the typed
  // text and lets the move go through.
  answers = {ui::kIdNo};
  EXPECT_TRUE(sheet->SetCurrentCell(0, kAttribute)) << "No leaves the value as it was";
  EXPECT_EQ(sheet->CellText(0, kValue), "5.000000");

  typeValue(*sheet, 0, "12.5");
  EXPECT_TRUE(sheet->CommitEdit());
  EXPECT_EQ(sheet->CellText(0, kValue), "12.500000");
  // The sheet shows an empty value as "...", so the same text must read back as empty and not as a
  // bad number.
  typeValue(*sheet, 0, "...");
  EXPECT_TRUE(sheet->CommitEdit());
  EXPECT_TRUE(current().items[0].IsEmpty()) << "\"...\" is no value";
  // Both questions came from "deep", one for each attempt to leave; "12.5" and "..." were accepted
  // without asking.
  EXPECT_EQ(questions.size(), 2u);
}

TEST_F(QueryDialogTest, TheValueEditTakesSixtyTwoCharactersClosedAndTwoHundredFiftySixOpen) {
  addItem(kName);
  DraskFilterDlg dialog(&container, doc.get());
  TVQuery* sheet = dialog.Sheet();
  EXPECT_EQ(sheet->ValueEdit()->maxLength(), 62);
  // QLineEdit cuts text set by setText to its maximum length. Opening the cell raises the limit
  // from 62 to 256, so 256 of the 300 characters remain and are stored.
  typeValue(*sheet, 0, QString(300, 'x'));
  EXPECT_EQ(sheet->ValueEdit()->maxLength(), 256);
  ASSERT_TRUE(sheet->CommitEdit());
  EXPECT_EQ(current().items[0].GetText().size(), 256u);

  typeValue(*sheet, 0, QStringLiteral("Nordmole"));
  ASSERT_TRUE(sheet->CommitEdit());
  EXPECT_EQ(current().items[0].GetText(), u"Nordmole");
  EXPECT_EQ(sheet->CellText(0, kValue), "Nordmole");
  EXPECT_EQ(sheet->OperatorCombo(current().items[0])->count(), 8) << "texts have like and not like";
}

TEST_F(QueryDialogTest, AnObjectClassItemLimitsTheAttributesOffered) {
  addItem(editor::kQueryObjectClass);
  addItem(kDepth);
  DraskFilterDlg dialog(&container, doc.get());
  TVQuery* sheet = dialog.Sheet();
  // The class item has no value yet, so it limits nothing and the attributes of both classes are
  // offered.
  const QStringList all = offered(*sheet, 1);
  EXPECT_TRUE(all.contains("< Subquery >"));
  EXPECT_TRUE(all.contains("Height"));
  EXPECT_TRUE(all.contains("Colour"));

  // The class item names Light (value 2 of the class list).
  current().items[0].SetValue(listBytes({2}));
  // Leaves the attribute cell so that offered() enters it anew and the combo is filled under the
  // new class value.
  sheet->SetCurrentCell(1, kValue);
  const QStringList lights = offered(*sheet, 1);
  EXPECT_TRUE(lights.contains("Height"));
  EXPECT_TRUE(lights.contains("Name"));
  EXPECT_FALSE(lights.contains("Colour")) << "a buoy's attribute";
  EXPECT_FALSE(lights.contains("Depth"));
  // The bracketed attributes belong to no group_A list in the source, and choosing a class must
  // not hide them.
  EXPECT_TRUE(lights.contains("[ Object Class ]"));
  EXPECT_TRUE(lights.contains("[ Type of Geometry ]"));
}

TEST_F(QueryDialogTest, EnumerationAndListValuesAreChosenNotTyped) {
  addItem(kColour);
  addItem(kMarks);
  // Declared before the dialog, so it is still alive when the dialog that points to it is
  // destroyed.
  ListAnswer lists;
  DraskFilterDlg dialog(&container, doc.get());
  dialog.SetChoosers(&lists);
  TVQuery* sheet = dialog.Sheet();

  ASSERT_TRUE(sheet->SetCurrentCell(0, kValue));
  QComboBox* values = sheet->ValueCombo();
  ASSERT_EQ(sheet->ActiveEditor(), values);
  // The entry "..." for no value comes before the three colours, so a combo index equals the
  // value's number: index 2 is "2: green".
  ASSERT_EQ(values->count(), 4);
  EXPECT_EQ(values->itemText(0), "...");
  EXPECT_EQ(values->itemText(2), "2: green");
  values->setCurrentIndex(2);
  ASSERT_TRUE(sheet->CommitEdit());
  // An enumeration is stored as its bare number in one byte, without the count that a list has.
  EXPECT_EQ(current().items[0].value, (std::vector<std::uint8_t>{2}));
  // The number prefix is shown only in the combo; the cell shows the title alone.
  EXPECT_EQ(sheet->CellText(0, kValue), "green");

  // A list opens its chooser by Enter on the value cell, not by entering it.
  ASSERT_TRUE(sheet->SetCurrentCell(1, kValue));
  EXPECT_EQ(sheet->ActiveEditor(), nullptr);
  EXPECT_EQ(lists.calls, 0);
  // Lists offer two operators, against eight for texts and three for the spatial attribute.
  EXPECT_EQ(sheet->OperatorCombo(current().items[1])->count(), 2);
  current().modified = 0;
  lists.chosen = {1, 3};
  QTest::keyClick(sheet, Qt::Key_Return);
  EXPECT_EQ(lists.calls, 1);
  // The stored bytes are 2, 1, 3: the count and then the chosen numbers. The cell shows their
  // titles, "a" for 1 and "c" for 3.
  EXPECT_EQ(current().items[1].value, listBytes({1, 3}));
  EXPECT_EQ(current().modified, 1u);
  EXPECT_EQ(sheet->CellText(1, kValue), "a, c");
  // The same choice again is no change.
  current().modified = 0;
  QTest::keyClick(sheet, Qt::Key_Return);
  EXPECT_EQ(current().modified, 0u);
  // An empty choice empties the value.
  lists.chosen = {};
  QTest::keyClick(sheet, Qt::Key_Return);
  // An empty choice leaves no bytes at all, not a lone count of 0, so the item counts as having no
  // value.
  EXPECT_TRUE(current().items[1].value.empty());
}

TEST_F(QueryDialogTest, ASubqueryRowShowsItsPredicatesAndOpensTheSubqueryDialog) {
  addItem(kDepth);
  DraskFilterDlg dialog(&container, doc.get());
  TVQuery* sheet = dialog.Sheet();
  pickAttribute(*sheet, 0, editor::kQuerySubquery);
  EXPECT_EQ(sheet->CellText(0, kAttribute), "< Subquery >");
  EXPECT_EQ(sheet->CellText(0, kValue), "0 predicates");
  // A subquery has no operator of its own, so the cell is blank. The drawing test relies on such a
  // cell to check that blanks stay unpainted.
  EXPECT_EQ(sheet->CellText(0, kOperator), "");
  ASSERT_TRUE(sheet->SetCurrentCell(0, kValue));
  EXPECT_EQ(sheet->ActiveEditor(), nullptr);

  bool shown = false;
  // Set up before the Return key below, which opens the dialog and does not come back until it
  // closes.
  whenDialogShows([&](QDialog& subquery) {
    shown = subquery.objectName() == "29008" && subquery.windowTitle() == "Subquery";
    // A subquery has no name to choose, so the combo with the query names is missing from this
    // dialog.
    EXPECT_EQ(subquery.findChild<QComboBox*>("29015"), nullptr);
    subquery.findChild<QPushButton*>("17342")->click();
    subquery.findChild<QPushButton*>("17342")->click();
    // Button "2" cancels. The two rows added just before must remain all the same, as edits are
    // made directly in the subquery.
    subquery.findChild<QPushButton*>("2")->click();
  });
  current().modified = 0;
  QTest::keyClick(sheet, Qt::Key_Return);
  EXPECT_TRUE(shown);
  const DraskQueryItem& item = current().items[0];
  ASSERT_NE(item.subquery, nullptr);
  EXPECT_EQ(item.subquery->items.size(), 2u);
  // The change is recorded on the outer query, whose flag becomes 1, while the subquery's own flag
  // stays 0.
  EXPECT_EQ(item.subquery->modified, 0u);
  EXPECT_EQ(sheet->CellText(0, kValue), "2 predicates");
  EXPECT_EQ(current().modified, 1u);
}

TEST_F(QueryDialogTest, FeatureReferencesShowTheirLabelOrIllegalObject) {
  const std::int32_t live = feature(1661);
  // Created before the deletion, so the live feature and the deleted one have different rows.
  const std::int32_t gone = feature(1661);
  ASSERT_EQ(ch_DeleteFeature(chart, gone), 0);
  DraskQuery& query = current();
  query.InsertItem(0, -1);
  query.items[0].SetAttribute(editor::kQueryFeatureNumber);
  // Feature references are stored as the row plus one; row 6 would be held as 7.
  query.items[0].SetInt32Value(live + 1);
  query.InsertItem(1, -1);
  query.items[1].SetAttribute(editor::kQuerySpatial);
  query.items[1].SetInt32Value(gone + 1);
  DraskFilterDlg dialog(&container, doc.get());
  TVQuery* sheet = dialog.Sheet();
  std::u16string label;
  // Built with the same label flags from the settings, so the comparison follows whatever labels
  // are configured.
  editor::FormatObjectLabel(label, chart, live, editor::Settings().objectLabelFlags);
  EXPECT_EQ(sheet->CellText(0, kValue), QString::fromStdU16String(label));
  // The feature is gone, so there is no label to show and the stored number appears instead, still
  // one above the row.
  EXPECT_EQ(sheet->CellText(1, kValue), QString::number(gone + 1) + " - illegal object");
  EXPECT_EQ(sheet->CellText(1, kOperator), "inside");
  EXPECT_EQ(sheet->OperatorCombo(query.items[1])->count(), 3);

  // The label stands for its value: leaving the cell unchanged keeps it.
  ASSERT_TRUE(sheet->SetCurrentCell(0, kValue));
  EXPECT_EQ(sheet->ValueEdit()->text(), QString::fromStdU16String(label));
  // The label is not a number and would fail if it were parsed. Text that has not changed is not
  // read back, so no question comes up.
  EXPECT_TRUE(sheet->SetCurrentCell(0, kOperator));
  EXPECT_TRUE(questions.empty());
  // A number in brackets is read as the row number.
  typeValue(*sheet, 1, QString(" [%1] anything").arg(live + 1));
  ASSERT_TRUE(sheet->CommitEdit());
  std::int32_t stored = 0;
  std::memcpy(&stored, query.items[1].value.data(), 4);
  EXPECT_EQ(stored, live + 1);
}

TEST_F(QueryDialogTest, NamesAndFlagsChangeTheQueriesAtOnceAndCancelKeepsThem) {
  DraskFilterDlg dialog(&container, doc.get());
  dialog.show();
  auto* names = dialog.findChild<QComboBox*>("29015");
  auto* deleteQuery = dialog.findChild<QPushButton*>("29014");
  EXPECT_FALSE(deleteQuery->isEnabled()) << "one query cannot be deleted";
  EXPECT_EQ(names->currentText(), "NewQuery001");

  // Selecting everything first makes the typed text replace "NewQuery001" instead of adding to it.
  names->lineEdit()->selectAll();
  QTest::keyClicks(names->lineEdit(), "Deep");
  EXPECT_EQ(current().name, "Deep") << "renamed as the user types";

  dialog.findChild<QPushButton*>("29013")->click();
  ASSERT_EQ(container.Queries().size(), 2u);
  // The new query is appended to the container and becomes current, while the combo sorts by name.
  // A position in the combo therefore need not be an index in the container.
  EXPECT_EQ(container.CurrentIndex(), 1);
  EXPECT_TRUE(deleteQuery->isEnabled());
  EXPECT_EQ(names->count(), 2);
  EXPECT_EQ(names->itemText(0), "Deep") << "sorted";

  dialog.findChild<QRadioButton*>("29010")->click();
  dialog.findChild<QCheckBox*>("29009")->click();
  // Button 29010 sets intersect and 29011 sets combine, each clearing the other. Button 29012,
  // checked further down, stands for neither.
  EXPECT_EQ(current().intersect, 1u);
  EXPECT_EQ(current().combine, 0u);
  EXPECT_EQ(current().inversed, 1u);
  dialog.findChild<QRadioButton*>("29011")->click();
  EXPECT_EQ(current().intersect, 0u);
  EXPECT_EQ(current().combine, 1u);

  // Choosing the other query in the list shows it with its flags.
  names->setCurrentIndex(0);
  // Only the emitted signal counts as a user's choice and switches the current query, as in
  // pickAttribute.
  names->activated(0);
  EXPECT_EQ(container.CurrentIndex(), 0);
  EXPECT_TRUE(dialog.findChild<QRadioButton*>("29012")->isChecked());
  EXPECT_FALSE(dialog.findChild<QCheckBox*>("29009")->isChecked());

  deleteQuery->click();
  EXPECT_EQ(container.Queries().size(), 1u);
  // One query is left again, so deleting is switched off and the container cannot be emptied from
  // here.
  EXPECT_FALSE(deleteQuery->isEnabled());

  dialog.findChild<QPushButton*>("17342")->click();
  // Escape rejects the dialog, but the row added just before is already in the container and
  // nothing takes it back.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(current().items.size(), 1u) << "Cancel keeps the edits";
}

TEST_F(QueryDialogTest, TheGroupCaptionNamesTheDictionaryWithAmpersandsDoubled) {
  DictHandle* ampersand = addDictionary(R"(
int4 version 4343;
string title "Au & Co";
idcode ListOfAllObjects { BUOY };
idcode ListOfAllAttributes { DEPTH };
BUOY { uint2 dx90code 71; string title "Buoy"; idcode group_A { DEPTH }; }
DEPTH { uint2 dx90code 43; byte type 3; string title "Depth"; }
)");
  ASSERT_NE(ampersand, nullptr);
  DictHandle* queries = editor::MakeQueryDictionary(ampersand, folder.string());
  ASSERT_NE(queries, nullptr);
  editor::QueryContainer other;
  other.SetDictionary(queries);
  {
    // The inner block destroys the dialog before its container is unbound and the dictionary
    // closed.
    DraskFilterDlg dialog(&other, doc.get());
    const QString title = Dict_GetTitle(queries);
    ASSERT_TRUE(title.contains("&"));
    QString doubled = title;
    // Qt reads a single ampersand in a group box title as the mark of a shortcut key; a doubled
    // one is drawn as a plain "&".
    doubled.replace("&", "&&");
    EXPECT_EQ(dialog.findChild<QGroupBox*>("29018")->title(), "Current Query for <" + doubled + ">");
  }
  other.SetDictionary(nullptr);
  Dict_Close(queries);
}

TEST_F(QueryDialogTest, SaveAndLoadQueryGoThroughTheFileDialog) {
  editor::QueryContainer& own = doc->QueryContainerAt(0);
  own.SetDictionary(harbourQueries);
  own.SetCurrentIndex(own.NewQuery());
  // The blank is there to be replaced: the suggested file is "deep_water.query", while the name
  // inside the file keeps its blank.
  own.Current()->name = "deep water";
  own.Current()->InsertItem(0, -1);
  own.Current()->items[0].SetAttribute(kDepth);
  own.Current()->items[0].SetValue(doubleBytes(10));
  own.Current()->items[0].op = editor::kOpGreaterEqual;

  std::vector<ui::FileDialogRequest> requests;
  std::string answer;
  // Stands in for the real file dialog: it records each request and replies with the path in
  // answer. While answer is empty the reply keeps its default result, which acts as Cancel. The
  // lambda refers to local variables, so the previous presenter is put back at the end.
  const auto previous = ui::setFileDialogPresenter([&](const ui::FileDialogRequest& request) {
    requests.push_back(request);
    ui::FileDialogAnswer reply;
    if (!answer.empty()) {
      reply.result = ui::kFileDialogOk;
      reply.paths = {answer};
    }
    return reply;
  });
  // The recent folder is where both dialogs start: it prefixes the suggested file name when saving
  // and is the request's folder when loading.
  doc->RecentQueryFolder() = folder.string();
  DraskFilterDlg dialog(&own, doc.get());
  const std::string saved = (folder / "saved.query").string();
  // Differs from the suggested name, so finding the file here shows that the chosen path is used
  // and not the suggestion.
  answer = saved;
  dialog.findChild<QPushButton*>("29016")->click();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].open);
  EXPECT_EQ(requests[0].fileName, folder.string() + "/deep_water.query");
  std::ifstream file(saved, std::ios::binary);
  char magic[4] = {};
  file.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), "Q001");

  // Loaded back: the older query of that name gives way to the loaded one.
  own.Current()->items.clear();
  dialog.findChild<QPushButton*>("29017")->click();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[1].open);
  EXPECT_EQ(requests[1].folder, folder.string());
  // The loaded query has the same name as the one in the container, so it replaces that query and
  // the count stays at 1.
  ASSERT_EQ(own.Queries().size(), 1u);
  EXPECT_EQ(own.Current()->name, "deep water");
  EXPECT_EQ(dialog.Sheet()->RowCount(), 1);
  EXPECT_EQ(dialog.Sheet()->CellText(0, kValue), "10.000000");
  EXPECT_EQ(dialog.Sheet()->CellText(0, kOperator), ">=");

  // Cancelled dialogs change nothing.
  answer.clear();
  dialog.findChild<QPushButton*>("29017")->click();
  EXPECT_EQ(own.Queries().size(), 1u);
  ui::setFileDialogPresenter(previous);
}

TEST_F(QueryDialogTest, TheSheetDrawsItsHeadersAndEveryNonEmptyCell) {
  addItem(kDepth).SetValue(doubleBytes(10));
  // Gives the sheet a blank cell, as a subquery row shows no operator; the loop below needs one to
  // prove that empty cells stay unpainted.
  DraskQueryItem& nested = addItem(editor::kQuerySubquery);
  nested.connector = editor::kConnectOr;
  addItem(kName);
  DraskFilterDlg dialog(&container, doc.get());
  dialog.show();
  TVQuery* sheet = dialog.Sheet();
  // An open editor would lie over its cell in the grabbed image, so it is closed and pending paint
  // events are handled first.
  sheet->DeactivateEditor();
  QApplication::processEvents();
  EXPECT_EQ(TVQuery::HeaderText(0), "Gr.");
  EXPECT_EQ(TVQuery::HeaderText(1), "Attribute");
  EXPECT_EQ(TVQuery::HeaderText(2), "Eq.");
  EXPECT_EQ(TVQuery::HeaderText(3), "Value");
  EXPECT_EQ(sheet->CellText(1, kAttribute), "< Subquery >");
  EXPECT_EQ(sheet->CellText(1, kConnector), "OR");

  const QImage cells = sheet->viewport()->grab().toImage();
  // Counts the pixels that differ from the paper colour. The area is first narrowed by 3 pixels at
  // the sides and 2 at top and bottom, so lines along the cell's border are not taken for text.
  auto ink = [&](const QImage& image, QRect area, QRgb paper) {
    int count = 0;
    area = area.adjusted(3, 2, -3, -2);
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) count += image.pixel(x, y) != paper ? 1 : 0;
    return count;
  };
  for (int row = 0; row < 3; ++row) {
    for (int column = 1; column < 4; ++column) {
      const QRect cell = sheet->CellRect(row, column);
      const bool text = !sheet->CellText(row, column).isEmpty();
      // Sampled in each cell near its corner, so a cell with another background, such as a
      // highlighted one, is still measured against its own colour.
      const QRgb background = cells.pixel(cell.left() + 2, cell.top() + 2);
      // Works both ways: a cell with text must show ink, and one without text must show none.
      EXPECT_EQ(ink(cells, cell, background) > 0, text)
          << row << ":" << column << " \"" << sheet->CellText(row, column).toStdString() << "\"";
    }
  }
  const QImage headers = sheet->ColumnHeader()->grab().toImage();
  const QRgb face = headers.pixel(3, 3);
  int left = 0;
  for (int column = 0; column < 4; ++column) {
    // Header cells are laid end to end, so each one starts at the sum of the widths before it.
    const QRect cell(left, 0, sheet->ColumnWidth(column), sheet->ColumnHeaderHeight());
    EXPECT_GT(ink(headers, cell.adjusted(2, 2, -2, -2), face), 10) << TVQuery::HeaderText(column).toStdString();
    left += sheet->ColumnWidth(column);
  }
  headers.save(QString::fromStdString((folder / "query_headers.png").string()));
}

}  // namespace
}  // namespace editor_test
