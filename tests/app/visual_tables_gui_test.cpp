// Visual tables in the main window: the rules dialog driven by clicks while
// the map view shows the rule circles, the "Sorted rules" and "Create Object"
// dialogs, and a table applied to a chart drawing its primitives.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "app/frame_ids.h"
#include "app/torvane_view.h"
#include "app/visual_rule_dialogs.h"
#include "app/visual_tables.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "editor/dialogs/attr_edit.h"
#include "editor/dialogs/query_view.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "convert/work_chart.h"
#include "formats/dcf/dcf_file.h"
#include "platform/ui/file_dialog.h"
#include "presentation/draw/draw_codes.h"
#include "tests/app/harbour_dictionary.h"
#include "app/torvane_tree.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/test_paths.h"
#include "workspace/resource.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Exercises visual tables through the session's window, with widgets found by their numeric object
// names. Rules are edited in a RuleContainer, saved into a table chart and then applied to the
// active plan chart that SetUp provides. Modal dialogs block the call that opens them, so the step
// that operates a dialog is queued with whenDialogShows before that call. Drawing is checked by
// counting exact colours around a chart position, or by comparing a grab from before an action
// with one from after it.
constexpr QRgb kLineColour = 0xFF0000;  // the rules' line primitives, red
constexpr QRgb kTextColour = 0x0000FF;  // the applied label, blue

// One fixed format without alpha, so that pixel values of two grabs can be compared directly.
QImage grabbed(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The smallest rectangle holding every pixel that differs between the images.
QRect changedRect(const QImage& before, const QImage& after) {
  // Starts as a null rectangle, which united with another gives the other, so equal images return
  // an empty one. Differences at (3, 4) and (10, 6) give a rectangle 8 wide and 3 high. Images of
  // different size are compared over their common part.
  QRect changed;
  for (int y = 0; y < std::min(before.height(), after.height()); ++y)
    for (int x = 0; x < std::min(before.width(), after.width()); ++x)
      if (before.pixel(x, y) != after.pixel(x, y)) changed |= QRect(x, y, 1, 1);
  return changed;
}

void save(const QImage& image, const char* name) {
  // The result is ignored: the picture is for looking at, and a failed write does not fail the
  // test.
  image.save(QString::fromStdString((kwtest::binaryDir() / name).string()));
}

class VisualTablesWindow : public app_test::WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    // Message boxes are answered with OK from here on, so none of them waits for a user. A test
    // that needs another answer sets its own presenter.
    StartSession([](const ui::MessageBoxRequest&) { return ui::kIdOk; });
    plan = app_test::makeBuildableChart(m_folder.file("plan.dcf"), app_test::kCityPlan);
    ASSERT_EQ(document().AddChart(plan, nullptr), 1);
    document().SetActiveChart(plan);
    QApplication::processEvents();
  }
  void whenDialogShows(std::function<void(QDialog&)> step) {
    // The zero timer fires when events are next processed, which is inside the dialog's own loop
    // if the dialog is opened right after this call. Processing events in between would run the
    // step too early, with no modal widget to find. A step may queue another one for a dialog that
    // it opens itself.
    QTimer::singleShot(0, [step = std::move(step)] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      step(*dialog);
    });
  }
  // A table of three rules, each with a red line primitive on its circle.
  _chart_* threeRuleTable() {
    _chart_* table = document().CreateVisualTable();
    EXPECT_NE(table, nullptr);
    RuleContainer rules(&document(), table, nullptr);
    // A new table's container already holds one rule, so two more make three.
    rules.NewQuery();
    rules.NewQuery();
    for (int rule = 0; rule < 3; ++rule) {
      ChFeature* record = ch_CreateFeature(kVisLineClass, table->featureTable, ch_DictionaryById(1650));
      // Features are passed on by row: the text setters and AttachPrimitive take the row number,
      // not the record.
      const std::int32_t row = ch_FeatureRow(table->featureTable, record);
      SetFeatureText(table, row, kVisAttrColour, "#FF0000");
      EXPECT_EQ(rules.AttachPrimitive(rule, row, kChKindLine), 1);
    }
    // Writes the rules into the table before this container goes; a container made later on the
    // same table starts from what was saved.
    rules.SaveRules();
    return table;
  }
  // Goes from chart units through geographic coordinates to view pixels. The first call reports
  // success as 0, the second as 1. The result holds for the current view, so zooming comes before
  // it.
  _xy_ pixelOf(_chart_* chart, std::int32_t x, std::int32_t y) {
    GeodGeoPoint geo{};
    _xy_ view{};
    EXPECT_EQ(document().ChartToGeo({x, y}, geo, chart), 0);
    EXPECT_EQ(document().GeoToView(geo, view), 1);
    return view;
  }
  // Looks at a square of 2 * radius + 1 pixels a side, 25 pixels for radius 2, and skips positions
  // outside the image. The match is exact after dropping the alpha byte, so blended edge pixels do
  // not count.
  static int countColour(const QImage& image, _xy_ at, int radius, QRgb colour) {
    int count = 0;
    for (int y = at.y - radius; y <= at.y + radius; ++y)
      for (int x = at.x - radius; x <= at.x + radius; ++x)
        if (image.valid(x, y) && (image.pixel(x, y) & 0xFFFFFF) == colour) ++count;
    return count;
  }

  std::int32_t HarbourStopAndLabelTable();
  int PaperDictionaryOfPlan() const;

  _chart_* plan = nullptr;
};

TEST_F(VisualTablesWindow, TheRulesDialogEditsRulesWhileTheViewShowsTheirCircles) {
  _chart_* table = threeRuleTable();
  document().SetHighlightColour(0x00FF00);
  // Set by the queued step and checked at the end; without it the test would pass over the
  // dialog's checks if the dialog never opened.
  bool ran = false;
  whenDialogShows([&](QDialog& dialog) {
    ran = true;
    EXPECT_EQ(dialog.objectName(), "29517");
    auto* rules = dialog.findChild<QComboBox*>("29015");
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->count(), 3);

    // The circles of the three rules, drawn by their line primitives.
    document().UpdateViews(1);
    // The repaint requested by UpdateViews has to be carried out before the grab, or the image
    // could show the earlier state.
    QApplication::processEvents();
    const QImage view = grabbed(*m_session->MapView());
    save(view, "visual_rules_view.png");
    // The first rule, the dialog's current one, is highlighted: where the
    // highlight's inverting pen lies over its circle the red shows inverted.
    const auto lineAt = [&](int cell, _xy_ at) {
      // Red inverted is 0x00FFFF, which is accepted for the first circle alone; the other two must
      // show plain red.
      return countColour(view, at, 2, kLineColour) + (cell == 1 ? countColour(view, at, 2, ~kLineColour & 0xFFFFFF) : 0);
    };
    for (int cell = 1; cell <= 3; ++cell) {
      // The circles have radius 500 and centres 2500 apart. For cell 1 the centre is (2500, 2500),
      // and the points tested are (3000, 2500) and (2500, 2000). The centre itself must stay free
      // of red, as the primitive is an outline.
      const std::int32_t cx = 2500 * cell, cy = 2500;
      EXPECT_GT(lineAt(cell, pixelOf(table, cx + 500, cy)), 0) << "on circle " << cell;
      EXPECT_GT(lineAt(cell, pixelOf(table, cx, cy - 500)), 0) << "on circle " << cell;
      EXPECT_EQ(countColour(view, pixelOf(table, cx, cy), 3, kLineColour), 0) << "inside circle " << cell;
    }

    // New, Copy and Delete; the last rule cannot go.
    dialog.findChild<QPushButton*>("29013")->click();
    EXPECT_EQ(rules->count(), 4);
    EXPECT_EQ(rules->currentIndex(), 3);
    rules->setCurrentIndex(0);
    // Setting the index in code does not emit activated, which Qt keeps for a user's choice, so
    // the signal is emitted by hand to make the dialog switch rules.
    rules->activated(0);
    dialog.findChild<QPushButton*>("32894")->click();
    ASSERT_EQ(rules->count(), 5);
    EXPECT_EQ(rules->currentText(), "Copy of Rule #000");
    auto* primitives = dialog.findChild<QListWidget*>("29518");
    EXPECT_EQ(primitives->count(), 1) << "the copy has the source's primitive";
    auto* remove = dialog.findChild<QPushButton*>("29014");
    // Five rules and six clicks: four deletions leave one rule, and the last two clicks must
    // change nothing.
    for (int k = 0; k < 6; ++k) remove->click();
    EXPECT_EQ(rules->count(), 1) << "the last rule stays";
    dialog.findChild<QPushButton*>("29013")->click();
    dialog.findChild<QPushButton*>("29013")->click();
    ASSERT_EQ(rules->count(), 3);

    // "Sorted rules": the first rule moved down twice, then OK.
    whenDialogShows([&](QDialog& sort) {
      EXPECT_EQ(sort.objectName(), "161");
      auto* list = sort.findChild<QListWidget*>("1011");
      ASSERT_EQ(list->count(), 3);
      const QString first = list->item(0)->text();
      const QImage before = grabbed(sort);
      sort.findChild<QPushButton*>("1067")->click();
      const QImage after = grabbed(sort);
      save(before, "sorted_rules_before.png");
      save(after, "sorted_rules_after.png");
      // Taken around a single move, so the list's contents and selection are the whole expected
      // difference.
      const QRect changed = changedRect(before, after);
      EXPECT_FALSE(changed.isEmpty());
      EXPECT_TRUE(list->geometry().contains(changed)) << "only the list changed";
      // The first rule went from position 0 to 1 with the click above and reaches 2 here, the last
      // of three.
      sort.findChild<QPushButton*>("1067")->click();
      sort.findChild<QPushButton*>("1067")->click();  // already at the bottom: nothing
      EXPECT_EQ(list->item(2)->text(), first);
      // One up and one down cancel out, so the rule is last again when OK is clicked.
      sort.findChild<QPushButton*>("1066")->click();
      sort.findChild<QPushButton*>("1067")->click();
      sort.findChild<QPushButton*>("1")->click();
    });
    dialog.findChild<QPushButton*>("1011")->click();
    // Closing ends the modal loop, which lets EditVisualTable return below.
    dialog.findChild<QPushButton*>("2")->click();
  });
  ASSERT_EQ(document().EditVisualTable(table), 1);
  ASSERT_TRUE(ran);
  // The order written: 1, 2, 3 from the top, the first rule last.
  std::vector<std::pair<std::int32_t, std::string>> order;
  // The order number is the first of the pair, so sorting arranges the rules by it whatever rows
  // they occupy. The name is dereferenced without a test, so each rule needs one.
  for (std::int32_t row : RuleRows(table)) order.emplace_back(RuleOrder(table, row), *FeatureText(table, row, kVisAttrName));
  std::sort(order.begin(), order.end());
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].first, 1);
  EXPECT_EQ(order[1].first, 2);
  EXPECT_EQ(order[2].first, 3);
  EXPECT_EQ(order[2].second, "Rule #000");
  EXPECT_EQ(document().GetNextChart(nullptr), plan) << "the table left the view again";
  // Nothing follows the plan in the document's list, so the table is no longer among the shown
  // charts.
  EXPECT_EQ(document().GetNextChart(plan), nullptr);
}

TEST_F(VisualTablesWindow, ListsOfTheDialogsAreTheOnlyPartsAnActionChanges) {
  _chart_* table = threeRuleTable();
  RuleContainer rules(&document(), table, nullptr);
  // A second primitive on the first rule, to choose between.
  ChFeature* record = ch_CreateFeature(kVisSymbolClass, table->featureTable, ch_DictionaryById(1650));
  rules.AttachPrimitive(0, ch_FeatureRow(table->featureTable, record), kChKindNode);
  // Shown with show() and not run modally, so the test works on it directly and needs no queued
  // step.
  DraskVisualDlg dialog(document(), rules, &window());
  dialog.show();
  QApplication::processEvents();
  ASSERT_EQ(dialog.Primitives()->count(), 2);
  const QImage before = grabbed(dialog);
  dialog.Primitives()->setCurrentRow(1);
  QApplication::processEvents();
  const QImage after = grabbed(dialog);
  save(after, "visual_rules_dialog.png");
  const QRect changed = changedRect(before, after);
  EXPECT_FALSE(changed.isEmpty());
  // The list's geometry is relative to its parent widget, while the grab uses the dialog's
  // coordinates. Adding the parent's position converts one to the other, provided that the parent
  // sits directly in the dialog.
  EXPECT_TRUE(dialog.Primitives()->geometry().translated(dialog.Primitives()->parentWidget()->pos()).contains(changed))
      << "only the primitive list changed";
  dialog.reject();

  DraskNewVisualObjectDlg create(&window());
  create.show();
  QApplication::processEvents();
  auto* classes = create.findChild<QListWidget*>("1011");
  ASSERT_GE(classes->count(), 5);
  // The item's user data holds the class code, so the row is checked by code and not by its label.
  // Row 3 is used again for adding a text primitive.
  EXPECT_EQ(classes->item(3)->data(Qt::UserRole).toInt(), kVisTextClass);
  const QImage first = grabbed(create);
  classes->setCurrentRow(3);
  QApplication::processEvents();
  const QImage chosen = grabbed(create);
  save(chosen, "create_object_dialog.png");
  const QRect moved = changedRect(first, chosen);
  EXPECT_FALSE(moved.isEmpty());
  EXPECT_TRUE(classes->geometry().contains(moved));
  // OK is clicked before the choice is read, as a caller of the dialog would do it.
  create.findChild<QPushButton*>("1")->click();
  EXPECT_EQ(create.ChosenClass(), kVisTextClass);
}

TEST_F(VisualTablesWindow, APrimitiveIsAddedThroughItsClassAndItsAttributesButNotInAnEditMode) {
  _chart_* table = threeRuleTable();
  RuleContainer rules(&document(), table, nullptr);
  DraskVisualDlg dialog(document(), rules, &window());
  dialog.show();
  QApplication::processEvents();
  ASSERT_EQ(dialog.Primitives()->count(), 1);
  // Baseline for the additions below: the list and the table's features must grow and shrink
  // together.
  const std::int32_t features = ch_FeatureCount(table->featureTable);

  // In an edit mode Add does nothing (no dialog shows).
  document().SetEditMode(1);
  // No step is queued here, so a modal dialog opened by mistake would leave this click waiting.
  dialog.findChild<QPushButton*>("29519")->click();
  document().SetEditMode(0);
  EXPECT_EQ(dialog.Primitives()->count(), 1);

  // A text chosen in "Create Object", then an area in the attribute dialog.
  whenDialogShows([&](QDialog& create) {
    EXPECT_EQ(create.objectName(), "140");
    create.findChild<QListWidget*>("1011")->setCurrentRow(3);
    // Queued inside the first step, because the attribute dialog opens after OK in this one. The
    // timer then finds the attribute dialog as the active modal widget.
    whenDialogShows([&](QDialog& attributes) {
      EXPECT_EQ(attributes.objectName(), "29522");
      ASSERT_NE(attributes.findChild<QWidget*>("1301"), nullptr) << "the attribute sheet";
      attributes.findChild<QRadioButton*>("929")->setChecked(true);
      attributes.findChild<QPushButton*>("1")->click();
    });
    create.findChild<QPushButton*>("1")->click();
  });
  dialog.findChild<QPushButton*>("29519")->click();
  ASSERT_EQ(dialog.Primitives()->count(), 2);
  EXPECT_EQ(ch_FeatureCount(table->featureTable), features + 1);
  // Each entry of the primitive list carries the row of its feature, which leads from the selected
  // line back to the table.
  const std::int32_t added = dialog.Primitives()->currentItem()->data(Qt::UserRole).toInt();
  EXPECT_EQ(ch_GetFeatureCode(ch_FeatureAt(table->featureTable, added)), kVisTextClass);
  // Equal references mean that the new primitive uses the rule's existing area and no geometry of
  // its own.
  EXPECT_EQ(ch_FeatureAt(table->featureTable, added)->geomRef,
            ch_FeatureAt(table->featureTable, rules.RuleRow(0))->geomRef) << "the rule's area";

  // Cancelled in the attribute dialog: no feature is left behind.
  whenDialogShows([&](QDialog& create) {
    whenDialogShows([](QDialog& attributes) { attributes.findChild<QPushButton*>("2")->click(); });
    create.findChild<QPushButton*>("1")->click();
  });
  dialog.findChild<QPushButton*>("29519")->click();
  EXPECT_EQ(dialog.Primitives()->count(), 2);
  // The one extra feature is the text added before; the cancelled attempt must leave the count as
  // it was.
  EXPECT_EQ(ch_FeatureCount(table->featureTable), features + 1);

  // Delete takes the selected primitive away.
  dialog.findChild<QPushButton*>("29520")->click();
  EXPECT_EQ(dialog.Primitives()->count(), 1);
  // Deleting does more than detach the primitive from its rule: the row of its feature is released
  // as well.
  EXPECT_TRUE(ch_IsRowFree(table->featureTable, added));
  dialog.reject();
}

TEST_F(VisualTablesWindow, ARefusedQueryEditCancelsTheRuleAction) {
  _chart_* table = threeRuleTable();
  RuleContainer rules(&document(), table, nullptr);
  DraskVisualDlg dialog(document(), rules, &window());
  dialog.show();
  QApplication::processEvents();
  TVQuery* items = dialog.Items();
  dialog.findChild<QPushButton*>("17342")->click();
  ASSERT_EQ(items->RowCount(), 1) << "a first item, on the object class";
  ASSERT_EQ(items->CurrentColumn(), 1) << "its attribute cell is entered";
  QComboBox* attribute = items->AttributeCombo();
  // Finds the entry by attribute code, since its position in the box is not fixed; a missing code
  // gives -1.
  const int minimumScale = attribute->findData(133);
  ASSERT_GE(minimumScale, 0);
  attribute->setCurrentIndex(minimumScale);
  attribute->activated(minimumScale);
  // Moving to the value column opens the editor that fits the attribute just chosen, here the
  // plain text field.
  items->SetCurrentCell(0, 3);
  ASSERT_EQ(items->ActiveEditor(), items->ValueEdit());
  // Not a number, which this attribute needs. The text stays in the open editor and is not judged
  // until something asks the query to finish the edit.
  items->ValueEdit()->setText("many");
  // The question about the unreadable value: go on editing.
  ui::setMessageBoxPresenter([this](const ui::MessageBoxRequest& request) {
    asked.push_back(request.text);
    // Yes means going on with the edit, so whatever action raised the question has to be dropped.
    return ui::kIdYes;
  });
  auto* ruleBox = dialog.findChild<QComboBox*>("29015");
  dialog.findChild<QPushButton*>("29013")->click();
  EXPECT_EQ(ruleBox->count(), 3) << "New waited for the edit, which was refused";
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().rfind("Error value of ", 0), 0u) << asked.back();
  // The box is moved first, as a user's choice would do, and then the signal is sent. The refused
  // edit must bring both the box and the container back to rule 0.
  ruleBox->setCurrentIndex(2);
  ruleBox->activated(2);
  EXPECT_EQ(ruleBox->currentIndex(), 0) << "the rule box went back";
  EXPECT_EQ(rules.CurrentIndex(), 0);
  dialog.findChild<QPushButton*>("2")->click();
  EXPECT_TRUE(dialog.isVisible()) << "Close waits for the edit too";

  items->ValueEdit()->setText("5000");
  // With a readable value the same click finishes the edit first and then adds the rule, from 3 to
  // 4.
  dialog.findChild<QPushButton*>("29013")->click();
  EXPECT_EQ(ruleBox->count(), 4);
  // Read from the first rule, where the edit was made, although New has added another rule since.
  const editor::DraskQueryItem& taken = rules.Queries()[0]->items[0];
  EXPECT_EQ(taken.attribute, 133);
  EXPECT_EQ(taken.ValueText(), "5000");
  dialog.reject();
}

TEST_F(VisualTablesWindow, TheFileMenuCreatesATableIntoItsRulesDialogAndLoadsASavedOne) {
  // The enabled state of menu items is refreshed by this call, so it comes before each look at
  // isEnabled.
  window().UpdateCommandUi();
  EXPECT_FALSE(menuItem(kCmdApplyVisualTable)->isEnabled()) << "no table yet";
  bool shown = false;
  whenDialogShows([&](QDialog& dialog) {
    shown = dialog.objectName() == "29517";
    EXPECT_NE(document().GetNextChart(plan), nullptr) << "the table is shown while the dialog is open";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "no wait cursor over the dialog";
    EXPECT_LT(document().GetScale(), 5e6) << "framing the new table's first rule (the whole table: 1 : 72 000 000)";
    // One new rule beside the table's first, which makes the two expected after closing.
    dialog.findChild<QPushButton*>("29013")->click();
    dialog.findChild<QPushButton*>("2")->click();
  });
  // Returns after the dialog is closed, so the checks below see the saved table.
  menuItem(ids::kCmdCreateVisualTable)->trigger();
  ASSERT_TRUE(shown);
  ASSERT_EQ(document().VisualTables().size(), 1u);
  _chart_* table = document().VisualTables()[0];
  EXPECT_EQ(RuleRows(table).size(), 2u) << "the rules were saved when the dialog closed";
  EXPECT_EQ(document().GetNextChart(plan), nullptr) << "and the table left the view";
  window().UpdateCommandUi();
  EXPECT_TRUE(menuItem(kCmdApplyVisualTable)->isEnabled());

  const std::string path = m_folder.file("saved.vis.dcf");
  ASSERT_EQ(Load_SaveChartDcf(table, path.c_str()), 0);
  std::string askedFilter;
  // Stands in for the file dialog: it notes the filter and answers with the file just saved, so no
  // dialog opens.
  ui::setFileDialogPresenter([&](const ui::FileDialogRequest& request) {
    askedFilter = request.filter;
    return ui::FileDialogAnswer{ui::kFileDialogOk, {path}, 1};
  });
  menuItem(ids::kCmdLoadVisualTable)->trigger();
  // Removed at once, because the presenter refers to variables of this test.
  ui::setFileDialogPresenter({});
  EXPECT_EQ(askedFilter, "Visual Table  (*.vis.dcf)|*.vis.dcf||");
  ASSERT_EQ(document().VisualTables().size(), 2u);
  EXPECT_EQ(RuleRows(document().VisualTables()[1]).size(), 2u);
}

TEST_F(VisualTablesWindow, TheTargetDictionaryIsChosenInTheListDialogAmongSeveral) {
  DictHandle* harbour = app_test::harbourDictionary();
  ASSERT_NE(harbour, nullptr);
  // A second dictionary on the plan makes the create command ask for the target first. With a
  // single one, as in the test before, the rules dialog comes straight away.
  ch_AddChartDictionary(plan->featureTable, harbour);
  std::vector<std::string> items;
  whenDialogShows([&](QDialog& list) {
    auto* entries = list.findChild<QListWidget*>();
    ASSERT_NE(entries, nullptr);
    for (int k = 0; k < entries->count(); ++k) items.push_back(entries->item(k)->text().toStdString());
    entries->setCurrentRow(1);
    list.findChild<QPushButton*>("1")->click();
  });
  // The rules dialog is replaced by a function that just saves, so the one queued step meets the
  // list dialog and nothing else waits for input.
  document().SetRulesDialog([](RuleContainer& rules) { rules.SaveRules(); });
  menuItem(ids::kCmdCreateVisualTable)->trigger();
  EXPECT_EQ(items, (std::vector<std::string>{"City plan", "Harbour objects"}));
  ASSERT_EQ(document().VisualTables().size(), 1u);
  EXPECT_EQ(document().GetVisualTableDictionary(document().VisualTables()[0], nullptr), app_test::kHarbour)
      << "the second item chosen";
}

// The table is a chart of 1:10,000,000: while its rules are edited its
// primitives show at their own size, and the view's magnification returns.
TEST_F(VisualTablesWindow, TheRulesAreShownWithoutMagnificationWhichComesBackAfterwards) {
  _chart_* table = threeRuleTable();
  document().SetMagnify(true);
  // Starts as true so that the check below also fails if the rules function is never called.
  bool magnifiedWhileEdited = true;
  document().SetRulesDialog([&](RuleContainer& rules) {
    magnifiedWhileEdited = document().GetMagnify();
    rules.SaveRules();
  });
  ASSERT_EQ(document().EditVisualTable(table), 1);
  EXPECT_FALSE(magnifiedWhileEdited);
  EXPECT_TRUE(document().GetMagnify());
  document().SetMagnify(false);
}

// A point object with a text on the plan (its row), and a table whose rule
// labels it with that text.
std::int32_t VisualTablesWindow::HarbourStopAndLabelTable() {
  // The first node carries the object; the other two are opposite corners, so the fitted border
  // runs from 0 to 10000 and the object lies in the middle.
  std::int32_t node = 0;
  EXPECT_EQ(ch_CreateNode(&plan->topology, &node, _xy_{5000, 5000}), 0);
  ch_CreateNode(&plan->topology, &node, _xy_{0, 0});
  ch_CreateNode(&plan->topology, &node, _xy_{10000, 10000});
  ch_FitBorder(&plan->topology);
  ChFeature* stopRecord = ch_CreateFeature(502, plan->featureTable, ch_DictionaryById(app_test::kCityPlan));
  const std::int32_t stop = ch_FeatureRow(plan->featureTable, stopRecord);
  // Refers to node 1, the first one created. The variable node cannot be used, as the calls for
  // the corners have overwritten it.
  const ChElementRef at = chMakeRef(1, kChKindNode);
  ch_SetFeatureGeometry(stopRecord, 1, &at, plan);
  SetFeatureText(plan, stop, 102, "HARBOUR");
  _chart_* table = document().CreateVisualTable();
  RuleContainer rules(&document(), table, nullptr);
  editor::DraskQueryItem item(rules.Queries()[0]->DictionarySlot());
  item.SetAttribute(102);
  item.SetText(u"HARBOUR");
  // Replaces all the items of the rule, leaving this one condition: attribute 102 with the text
  // given to the object above.
  rules.Queries()[0]->items = {item};
  ChFeature* record = ch_CreateFeature(kVisTextClass, table->featureTable, ch_DictionaryById(1650));
  const std::int32_t text = ch_FeatureRow(table->featureTable, record);
  SetFeatureText(table, text, kVisAttrLabel, "%INFORM");
  SetFeatureText(table, text, kVisAttrFont, "DejaVu Sans");
  SetFeatureText(table, text, kVisAttrColour, "#0000FF");
  const double size = 14.0;
  // The value is passed by address, hence the named variable.
  SetFeatureValue(table, text, kVisAttrFontSize, &size);
  rules.AttachPrimitive(0, text, kChKindNode);
  // The query and the attached primitive live in the container until this call, so it has to come
  // last.
  rules.SaveRules();
  return stop;
}

// The position of the plan's paper-chart dictionary, -1 when it has none.
int VisualTablesWindow::PaperDictionaryOfPlan() const {
  // Searches from the end, so of several matches the highest position is returned. Before a table
  // is applied the plan has none and the answer is -1.
  for (int k = plan->featureTable->dictionaryCount - 1; k >= 0; --k)
    if (Dict_GetVersion(ch_ChartDictionary(plan->featureTable, k)) == 1650) return k;
  return -1;
}

TEST_F(VisualTablesWindow, AnAppliedTableDrawsItsLabelsAtTheObjects) {
  HarbourStopAndLabelTable();
  ASSERT_TRUE(document().ZoomToChart(plan));
  const auto draw = [&] {
    // Both grabs go through the same rebuild and repaint, which leaves the applied table as the
    // difference between them.
    document().DrawContexts(nullptr, DRAW_MESSAGE_REBUILD);
    document().UpdateViews(1);
    QApplication::processEvents();
    return grabbed(*m_session->MapView());
  };
  // Computed after zooming and used for both images, so the view must not move in between.
  const _xy_ place = pixelOf(plan, 5000, 5000);
  const QImage before = draw();
  EXPECT_EQ(countColour(before, place, 40, kTextColour), 0) << "no label before";
  window().UpdateCommandUi();
  menuItem(kCmdApplyVisualTable)->trigger();
  const QImage after = draw();
  save(after, "visual_table_applied.png");
  EXPECT_GT(countColour(after, place, 60, kTextColour), 10) << "the label's text pixels at the object";

  // The Active Chart Tree shows the group of the primitives the table brought.
  const int paper = PaperDictionaryOfPlan();
  ASSERT_GE(paper, 0);
  TorvaneTree& tree = *m_session->ActiveChartTree();
  ASSERT_EQ(tree.GetChart(), plan);
  // The group's data is the dictionary position plus one: position 1 is looked up as 2.
  EXPECT_TRUE(tree.FindItemByData(ctx_tree::Data(ctx_tree::kFeatureObjects, static_cast<std::uint32_t>(paper + 1))).isValid());
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST_F(VisualTablesWindow, ApplyVisualTableFromTheTreeGivesTheObjectItsPrimitives) {
  // Makes the table but does not apply it, so the plan has no paper-chart dictionary at this
  // point.
  const std::int32_t stop = HarbourStopAndLabelTable();
  ASSERT_LT(PaperDictionaryOfPlan(), 0) << "no primitives yet";
  TorvaneTree& tree = *m_session->ActiveChartTree();
  ASSERT_EQ(tree.GetChart(), plan);
  // Adds a leaf by hand with the object's row as its data and selects it, since the tree's menu
  // and commands act on the selected item.
  tree.SelectItem(tree.InsertLeafItem(u"stop", {}, ctx_tree::Data(ctx_tree::kFeature, stop), 0, -1));
  std::vector<int> commands;
  for (const CtxMenuItem& item : tree.ContextMenuItems()) commands.push_back(item.command);
  // The command must be offered for this object before it is run, as a user would find it in the
  // context menu.
  ASSERT_NE(std::find(commands.begin(), commands.end(), ids::kCmdApplyVisualTableToObject), commands.end())
      << "a table is held for the object's dictionary";
  EXPECT_TRUE(tree.OnCommand(ids::kCmdApplyVisualTableToObject));
  const int paper = PaperDictionaryOfPlan();
  ASSERT_GE(paper, 0) << "the label primitive came with its dictionary";
  int primitives = 0;
  // Goes through all features of the plan. The object itself belongs to the city plan dictionary
  // and is not counted, so exactly one, the label, remains.
  for (ChFeature* record = ch_NextFeature(plan->featureTable, nullptr); record;
       record = ch_NextFeature(plan->featureTable, record))
    primitives += ch_GetFeatureDictIndex(record) == paper ? 1 : 0;
  EXPECT_EQ(primitives, 1);
  EXPECT_TRUE(tree.FindItemByData(ctx_tree::Data(ctx_tree::kFeatureObjects, static_cast<std::uint32_t>(paper + 1))).isValid());
}

}  // namespace
}  // namespace app
