// "Spatial layers" and "Add new object" on real widgets: keys and clicks on
// the controls found by their numbers, and what the dialogs answer.

#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "chart/model/chart_dictionaries.h"
#include "editor/dialogs/add_object_dialog.h"
#include "editor/dialogs/metric_layers_dialog.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

// Drives two small dialogs as a user would and checks their answers. Controls are fetched by
// object name, the decimal form of their number, then clicked or keyed, and the result is read
// back from the dialog and from the list or combo texts. The layers dialog keeps its state in one
// bit word, whose toggle rule is first tested alone as a table. The object dialog also keeps its
// last choice in static storage that outlives a dialog, so its fixture resets that before each
// test.
template <typename T>
T* control(QWidget* dialog, int id) {
  T* found = dialog->findChild<T*>(QString::number(id));
  // A fatal assertion needs a function returning void, so a missing control is only recorded here
  // and null still reaches the caller.
  EXPECT_NE(found, nullptr) << id;
  return found;
}

QStringList lines(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

TEST(MetricLayersWord, EachLineTogglesItsLayerAndEdgesAndSoundingsShareBitTwo) {
  struct Case {
    std::uint32_t word;
    int line;
    std::uint32_t after;
    const char* what;
  };
  const Case cases[] = {
      {0x00, 0, 0x01, "nodes on"},
      {0x33, 0, 0x32, "nodes off"},
      {0x00, 1, 0x12, "edges on"},
      {0x13, 1, 0x01, "edges off alone"},
      {0x33, 1, 0x23, "edges off, soundings keep 0x2"},
      {0x00, 2, 0x22, "soundings on"},
      {0x33, 2, 0x13, "soundings off, edges keep 0x2"},
      {0x22, 2, 0x00, "soundings off alone"},
      {0x10, 1, 0x12, "edges without 0x2 count as off"},
      {0x00, 3, 0x04, "lines"},
      {0x0C, 4, 0x04, "areas off"},
  };
  for (const Case& c : cases) EXPECT_EQ(MetricLayersDialog::Toggled(c.word, c.line), c.after) << c.what;
}

class SmallDialogsTest : public EditorTest {};

TEST_F(SmallDialogsTest, SpatialLayersListsThreeLinesWithoutFullTopology) {
  MetricLayersDialog dialog(0x01, false);
  dialog.show();
  QListWidget* list = control<QListWidget>(&dialog, kMetricLayersListId);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(dialog.objectName(), "951");
  EXPECT_EQ(dialog.windowTitle(), "Spatial layers");
  EXPECT_EQ(lines(list), (QStringList{"+  Nodes", "-  Edges", "-  Soundings"}));
  QTest::mouseClick(control<QPushButton>(&dialog, kMetricLayersSelectAllId), Qt::LeftButton);
  // 0x01 for nodes, 0x12 for edges and 0x22 for soundings combine to 0x33; the line and area bits
  // stay clear because those lines are not offered here.
  EXPECT_EQ(dialog.Word(), 0x33u);
  EXPECT_EQ(lines(list), (QStringList{"+  Nodes", "+  Edges", "+  Soundings"}));
  QTest::mouseClick(control<QPushButton>(&dialog, kMetricLayersUnselectAllId), Qt::LeftButton);
  EXPECT_EQ(dialog.Word(), 0u);
  EXPECT_EQ(lines(list), (QStringList{"-  Nodes", "-  Edges", "-  Soundings"}));
}

TEST_F(SmallDialogsTest, SpatialLayersLinesToggleByMouseAndKeyboard) {
  MetricLayersDialog dialog(0x33, true);
  dialog.show();
  QListWidget* list = control<QListWidget>(&dialog, kMetricLayersListId);
  ASSERT_EQ(list->count(), 5);
  QTest::mouseClick(control<QPushButton>(&dialog, kMetricLayersSelectAllId), Qt::LeftButton);
  // With all five lines offered, "select all" adds 0x04 and 0x08 to the starting 0x33.
  EXPECT_EQ(dialog.Word(), 0x3Fu);
  // A click on "Edges" turns them off; soundings keep bit 0x2.
  const QRect edges = list->visualItemRect(list->item(1));
  // The click goes to the viewport because item views take mouse input there and visualItemRect()
  // gives viewport coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, edges.center());
  // 0x3F less the edge bit 0x10.
  EXPECT_EQ(dialog.Word(), 0x2Fu);
  EXPECT_EQ(list->item(1)->text(), "-  Edges");
  // A second click on the selected line toggles it back.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, edges.center());
  EXPECT_EQ(dialog.Word(), 0x3Fu);
  // Moving down selects "Soundings", which turns them off.
  list->setFocus();
  // The earlier clicks left row 1 current, so one step down lands on row 2, and the selection
  // change alone toggles it: 0x3F less 0x20 is 0x1F.
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(dialog.Word(), 0x1Fu);
  EXPECT_EQ(list->currentRow(), 2);

  // What is drawn: the selected line's band is in the highlight colour, the others are not.
  const QImage shot = list->viewport()->grab().toImage();
  const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
  // Samples one pixel line through the middle of the row. More than half must match, not all,
  // because the text covers part of the band.
  auto highlighted = [&](int row) {
    const QRect r = list->visualItemRect(list->item(row));
    int count = 0;
    for (int x = r.left(); x <= r.right(); ++x)
      if (QColor(shot.pixel(x, r.center().y())) == highlight) ++count;
    return count > r.width() / 2;
  };
  EXPECT_FALSE(highlighted(1));
  EXPECT_TRUE(highlighted(2));
  EXPECT_FALSE(highlighted(3));

  QTest::mouseClick(control<QPushButton>(&dialog, 1), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

class AddObjectTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // Both values are shared by all dialogs in the process; without the reset, a choice made in
    // one test would preselect lines in the next.
    DraskAddObjectDlg::RememberedDictionary() = -1;
    DraskAddObjectDlg::RememberedClass() = 0;
  }
  // Registers a dictionary in which only version and title vary. The classes always carry codes 81
  // to 83, so a test can look up the expected class by code.
  static DictHandle* dictionary(int version, const char* title) {
    const std::string source = "int4 version " + std::to_string(version) + ";\nstring title \"" + title +
                               "\";\nidcode ListOfAllObjects { ALPHA BETA GAMMA };\nidcode ListOfAllAttributes { NOTE };\n"
                               "ALPHA { uint2 dx90code 81; string title \"Alpha\"; idcode group_A { NOTE }; }\n"
                               "BETA { uint2 dx90code 82; string title \"Beta\"; idcode group_A { NOTE }; }\n"
                               "GAMMA { uint2 dx90code 83; string title \"Gamma\"; idcode group_A { NOTE }; }\n"
                               "NOTE { uint2 dx90code 41; byte type 8; }\n";
    return addDictionary(source.c_str());
  }
  static QStringList items(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
  }
};

TEST_F(AddObjectTest, OldAndSecondEditionDictionariesAreLeftOut) {
  ASSERT_NE(dictionary(1, "version_one"), nullptr);
  ASSERT_NE(dictionary(12, "version_twelve"), nullptr);
  ASSERT_NE(dictionary(2, "version_two"), nullptr);
  ASSERT_NE(dictionary(7713, "version_7713"), nullptr);
  DraskAddObjectDlg dialog(0);
  const QStringList offered = items(control<QComboBox>(&dialog, kAddObjectDictionaryListId));
  // Titles are searched for instead of comparing the whole list, so other registered dictionaries
  // do not disturb the check.
  EXPECT_TRUE(offered.contains("version_7713"));
  for (const char* left : {"version_one", "version_twelve", "version_two"}) EXPECT_FALSE(offered.contains(left)) << left;
}

TEST_F(AddObjectTest, TheChoiceIsMadeByKeyboardAndPreselectedNextTime) {
  DictHandle* own = dictionary(7721, "own_objects");
  ASSERT_NE(own, nullptr);
  // Kept outside the block so that the first dialog is destroyed before the second one is compared
  // with its choice.
  int line = -1;
  {
    DraskAddObjectDlg dialog(7721);  // the active chart's version picks the line
    dialog.show();
    QComboBox* dictionaries = control<QComboBox>(&dialog, kAddObjectDictionaryListId);
    QComboBox* classes = control<QComboBox>(&dialog, kAddObjectClassListId);
    line = dictionaries->currentIndex();
    ASSERT_GE(line, 0);
    EXPECT_EQ(dictionaries->currentText(), "own_objects");
    EXPECT_EQ(items(classes), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(classes->currentIndex(), 0);
    classes->setFocus();
    QTest::keyClick(classes, Qt::Key_Down);
    QTest::keyClick(classes, Qt::Key_Down);
    EXPECT_EQ(classes->currentText(), "Gamma");
    QTest::mouseClick(control<QPushButton>(&dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ChosenDictionary(), own);
    // Two steps down from index 0 reach Gamma, whose code is 83.
    EXPECT_EQ(dialog.ChosenClassItem(), Dict_ObjectItemByCode(83, own));
  }
  // No dictionary made here has version 0, so the preselection has to come from the remembered
  // choice.
  DraskAddObjectDlg again(0);
  EXPECT_EQ(control<QComboBox>(&again, kAddObjectDictionaryListId)->currentIndex(), line);
  EXPECT_EQ(control<QComboBox>(&again, kAddObjectClassListId)->currentText(), "Gamma");
  // Another dictionary starts at its first class.
  QComboBox* dictionaries = control<QComboBox>(&again, kAddObjectDictionaryListId);
  if (dictionaries->count() > 1) {
    // Picks an index that differs from the current one, since setting the same index would signal
    // no change.
    dictionaries->setCurrentIndex(line == 0 ? 1 : 0);
    EXPECT_EQ(control<QComboBox>(&again, kAddObjectClassListId)->currentIndex(), 0);
    // The new dictionary is remembered as soon as it is selected, without the dialog being
    // accepted.
    EXPECT_EQ(DraskAddObjectDlg::RememberedDictionary(), line == 0 ? 1 : 0);
  }
}

}  // namespace
}  // namespace editor_test
