// The import and export dialogs as a user fills them: stored choices shown,
// refusals and questions, OK storing and Cancel not.

#include "app/import_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "appcore/shell/settings_store.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/win/files.h"
#include "tests/common/test_paths.h"
#include "tests/common/widget_app.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// The bounding rectangle of the pixels where two grabs differ.
QRect DifferenceBounds(const QImage& a, const QImage& b) {
  QRect bounds;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) bounds = bounds.united(QRect(x, y, 1, 1));
  return bounds;
}

class ImportDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kwtest::ensureWidgetApplication("test_app_import_dialogs");
  }
  void SetUp() override {
    m_folder = fs::temp_directory_path() / ("import_dialogs_" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
    platform::win::setProgramFolderForTesting(m_folder);
    m_previousSettings = appcore::SetAppSettings(appcore::SettingsStore::openIniFile((m_folder / "s.ini").string()));
    platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& request) {
      boxes.push_back(request.text);
      return answer;
    });
  }
  void TearDown() override {
    platform::ui::setMessageBoxPresenter({});
    platform::ui::setFileDialogPresenter({});
    appcore::SetAppSettings(std::move(m_previousSettings));
    platform::win::setProgramFolderForTesting({});
    fs::remove_all(m_folder);
  }
  appcore::SettingsStore& settings() { return appcore::AppSettings(); }
  template <typename Widget>
  static Widget* control(QWidget& dialog, int id) {
    Widget* found = dialog.findChild<Widget*>(QString::number(id));
    EXPECT_NE(found, nullptr) << id;
    return found;
  }
  static void clickOk(QWidget& dialog) { QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton); }
  // Clicks the box's indicator, as a stretched box's middle may lie past its text.
  static void tick(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }
  static void retype(QLineEdit* edit, const char* text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  void saveGrab(const QImage& image, const char* name) {
    image.save(QString::fromStdString((kwtest::binaryDir() / name).string()));
  }

  fs::path m_folder;
  std::vector<std::string> boxes;
  int answer = platform::ui::kIdYes;

 private:
  std::unique_ptr<appcore::SettingsStore> m_previousSettings;
};

TEST_F(ImportDialogs, LoadOsmOpensWithTheStoredChoiceAndRefusesBadBordersInOrder) {
  settings().writeString("Settings", "LoadOSMParams", "* 20000 4096 0 0 0 0 0 0 0 0 60 10 50 20 ru|");
  DraskLoadOSMDlg dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.objectName(), "29555");
  EXPECT_TRUE(control<QCheckBox>(dialog, 29566)->isChecked());
  EXPECT_EQ(control<QComboBox>(dialog, 29539)->currentIndex(), 1) << "1 : 20 000";
  for (int id : {29556, 29557, 29575, 29558, 29577, 29559, 29560, 29532, 29531})
    EXPECT_EQ(control<QCheckBox>(dialog, id)->isChecked(), id == 29557) << id << ": only Roads";
  EXPECT_EQ(control<QComboBox>(dialog, 29536)->currentText(), "ru");

  QLineEdit* east = control<QLineEdit>(dialog, 29565);
  retype(east, "5E");
  clickOk(dialog);
  EXPECT_EQ(boxes, std::vector<std::string>{"West and east borders mismatch"});
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(east->hasFocus());

  retype(east, "20E");
  QComboBox* language = control<QComboBox>(dialog, 29536);
  language->lineEdit()->selectAll();
  QTest::keyClicks(language->lineEdit(), "eng");
  answer = platform::ui::kIdNo;
  clickOk(dialog);
  ASSERT_EQ(boxes.size(), 2U);
  EXPECT_EQ(boxes[1], "Preffered language prefix looks suspicious... Are you sure?");
  EXPECT_TRUE(dialog.isVisible()) << "No keeps the dialog open";
  EXPECT_TRUE(language->lineEdit()->hasFocus());

  answer = platform::ui::kIdYes;
  tick(control<QCheckBox>(dialog, 29556));
  clickOk(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Choice().objectFlags, 0x1200U);
  EXPECT_EQ(dialog.Choice().languagePrefix, "eng");
  EXPECT_EQ(settings().readString("Settings", "LoadOSMParams", ""), "* 20000 4608 0 0 0 0 0 0 0 0 60 10 50 20 eng|");
}

TEST_F(ImportDialogs, TheBordersAreDrawnDisabledWithoutInBordersAndCancelStoresNothing) {
  DraskLoadOSMDlg dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QCheckBox* inBorders = control<QCheckBox>(dialog, 29566);
  EXPECT_FALSE(inBorders->isChecked()) << "the default text has no star";
  for (int id : {29556, 29557, 29558, 29559, 29560}) EXPECT_TRUE(control<QCheckBox>(dialog, id)->isChecked()) << id;
  const QImage unticked = dialog.grab().toImage();
  tick(inBorders);
  ASSERT_TRUE(inBorders->isChecked());
  inBorders->clearFocus();
  dialog.setFocus();
  QApplication::processEvents();
  const QImage ticked = dialog.grab().toImage();
  saveGrab(unticked, "load_osm_unticked.png");
  saveGrab(ticked, "load_osm_ticked.png");

  QRect allowed = inBorders->geometry().translated(inBorders->parentWidget()->mapTo(&dialog, QPoint()));
  for (int id : {29562, 29563, 29564, 29565}) {
    QLineEdit* edit = control<QLineEdit>(dialog, id);
    EXPECT_TRUE(edit->isEnabled());
    allowed = allowed.united(QRect(edit->mapTo(&dialog, QPoint()), edit->size()));
  }
  const QRect changed = DifferenceBounds(unticked, ticked);
  EXPECT_FALSE(changed.isEmpty());
  EXPECT_TRUE(allowed.contains(changed)) << "changed only in the check box and the four border fields";

  QTest::mouseClick(control<QPushButton>(dialog, 2), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(settings().contains("Settings", "LoadOSMParams"));
}

TEST_F(ImportDialogs, LoadPolishKeepsAnUnlistedScaleAndTakesTheBrowsedRules) {
  settings().writeInt("Settings", "LoadPolishOptions", 0x800 | 0x4000 | 0x4);
  settings().writeInt("Settings", "LoadPolishScale", 50000);
  DraskLoadPolishDlg dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(control<QLineEdit>(dialog, 29525)->text().toStdString(), (m_folder / "PolishConverter.shm").string());
  EXPECT_FALSE(control<QCheckBox>(dialog, 29543)->isChecked()) << "Fill intermediate scale levels";
  EXPECT_TRUE(control<QCheckBox>(dialog, 29553)->isChecked());
  EXPECT_TRUE(control<QCheckBox>(dialog, 29530)->isChecked());
  EXPECT_EQ(control<QComboBox>(dialog, 29539)->currentIndex(), -1);

  std::vector<platform::ui::FileDialogRequest> asked;
  platform::ui::setFileDialogPresenter([&asked](const platform::ui::FileDialogRequest& request) {
    asked.push_back(request);
    return platform::ui::FileDialogAnswer{platform::ui::kFileDialogOk, {"/rules/own/mine.shm"}, 1};
  });
  QTest::mouseClick(control<QPushButton>(dialog, 29526), Qt::LeftButton);
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].filter, "Dictionary Scheme (*.shm)|*.shm|All Files  (*.*)|*.*||");
  EXPECT_EQ(asked[0].defaultExtension, "shm");
  EXPECT_EQ(control<QLineEdit>(dialog, 29525)->text(), "/rules/own/mine.shm");

  tick(control<QCheckBox>(dialog, 29543));
  clickOk(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Choice().scale, 50000);
  EXPECT_EQ(dialog.Choice().options, 0x800U | 0x4000U | 0x4U);
  EXPECT_EQ(settings().readInt("Settings", "LoadPolishScale", 0), 50000);
  EXPECT_EQ(settings().readString("Settings", "LoadPolishRules", ""), "/rules/own/mine.shm");

  DraskLoadPolishDlg again;
  QTest::mouseClick(control<QPushButton>(again, 29526), Qt::LeftButton);
  ASSERT_EQ(asked.size(), 2U);
  EXPECT_EQ(asked[1].folder, "/rules/own") << "the folder of the last choice, for the run";
}

TEST_F(ImportDialogs, FinalizeTakesACountrysLevelsAndKeepsItsNameOnlyWhileTheyStand) {
  fs::copy_file(kwtest::binaryDir() / "bin" / "OSMCountries.txt", m_folder / "OSMCountries.txt");
  settings().writeString("Settings", "FinalizeOSMParams", "0 8 0 0 0 0 0 2 Liechtenstein");
  DraskFinalizeOSMDlg dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QComboBox* countries = control<QComboBox>(dialog, 29574);
  EXPECT_TRUE(countries->isEnabled());
  EXPECT_EQ(countries->currentText(), "Liechtenstein") << "the stored country";
  ASSERT_GE(countries->count(), 2);
  EXPECT_EQ(countries->itemText(0), "Austria") << "names in file order";
  EXPECT_EQ(control<QComboBox>(dialog, 29570)->currentText(), "8");
  EXPECT_EQ(control<QComboBox>(dialog, 29567)->currentText(), "2");

  const int germany = countries->findText("Germany");
  ASSERT_GE(germany, 0);
  const QImage before = dialog.grab().toImage();
  countries->setCurrentIndex(germany);
  Q_EMIT countries->activated(germany);
  QApplication::processEvents();
  const QImage after = dialog.grab().toImage();
  saveGrab(after, "finalize_osm_germany.png");
  const int ids[7] = {29570, 29571, 29572, 29573, 29569, 29568, 29567};
  const char* shown[7] = {"8", "9", "10", "None", "4", "6", "2"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(control<QComboBox>(dialog, ids[i])->currentText(), shown[i]) << ids[i];
  const QRect changed = DifferenceBounds(before, after);
  EXPECT_TRUE(changed.intersects(QRect(control<QComboBox>(dialog, 29571)->mapTo(&dialog, QPoint()),
                                       control<QComboBox>(dialog, 29571)->size())));

  control<QComboBox>(dialog, 29568)->setCurrentIndex(7);
  clickOk(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Choice().levels, (AdminLevels{8, 9, 10, 0, 4, 7, 2}));
  EXPECT_EQ(settings().readString("Settings", "FinalizeOSMParams", ""), "0 8 9 10 0 4 7 2 ")
      << "a changed level drops the country's name";
}

TEST_F(ImportDialogs, FinalizeWithoutTheCountryFileHasAnEmptyDisabledList) {
  DraskFinalizeOSMDlg dialog;
  QComboBox* countries = control<QComboBox>(dialog, 29574);
  EXPECT_FALSE(countries->isEnabled());
  EXPECT_EQ(countries->count(), 0);
  for (int id : {29570, 29571, 29572, 29573, 29569, 29568, 29567}) {
    EXPECT_EQ(control<QComboBox>(dialog, id)->count(), 12) << id;
    EXPECT_EQ(control<QComboBox>(dialog, id)->currentText(), "None") << id;
  }
}

TEST_F(ImportDialogs, SaveToMobileFormatOffersTheDestinationAndReturnsTheSwitches) {
  Save2QNMChoice given;
  given.destination = "/maps/city.mp.dcf";
  given.codePage = 1252;
  given.uniqueId = 77;
  DraskSave2QNMDlg dialog(given);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(control<QLineEdit>(dialog, 29535)->text(), "/maps/city.qnm");
  EXPECT_EQ(control<QComboBox>(dialog, 29541)->currentText(), "Western Europe");
  EXPECT_EQ(control<QLineEdit>(dialog, 29551)->text(), "77");
  EXPECT_EQ(control<QComboBox>(dialog, 29536)->currentText(), "RU");
  EXPECT_TRUE(control<QCheckBox>(dialog, 29542)->isChecked());
  EXPECT_FALSE(control<QCheckBox>(dialog, 29554)->isChecked()) << "the stored default has 0x4000";
  QComboBox* classes = control<QComboBox>(dialog, 29549);
  ASSERT_GE(classes->count(), 2);
  EXPECT_EQ(classes->itemText(0), "-- none --");
  EXPECT_EQ(classes->itemText(1), "1 road class");
  EXPECT_EQ(classes->currentIndex(), 0);

  dialog.SetRoadClassChooser([](std::vector<std::int32_t>& chosen) {
    chosen = {5};
    return true;
  });
  QTest::mouseClick(classes, Qt::LeftButton);
  EXPECT_EQ(classes->currentText(), "1 road class");
  tick(control<QCheckBox>(dialog, 29547));
  QComboBox* language = control<QComboBox>(dialog, 29536);
  language->lineEdit()->selectAll();
  QTest::keyClicks(language->lineEdit(), "lv");
  clickOk(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Choice().excludedClasses, std::vector<std::int32_t>{5});
  EXPECT_EQ(dialog.Choice().flags, 0x10U | 0x4020U | 0x180U);
  EXPECT_EQ(dialog.Choice().language, "LV");
  EXPECT_EQ(dialog.Choice().codePage, 1252);
  EXPECT_EQ(dialog.Choice().uniqueId, 77U);
  EXPECT_EQ(settings().readString("Settings", "Save2QNMLang", ""), "LV");
  EXPECT_EQ(settings().readInt("Settings", "Save2QNMOptions", 0), 0x4010);
}

}  // namespace
}  // namespace app
