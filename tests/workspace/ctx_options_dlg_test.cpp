// The "Options" sheet as the user meets it: its five pages, the controls
// found by their numbers, what Apply and OK write into the tool library's
// options (seen through a recording writer), the verbosity slider, the
// agency list and the record that keeps what was applied; and what the
// grabbed pages show.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>

#include <utility>
#include <vector>

#include "tests/common/widget_app.h"
#include "tests/formats/s57/s57_loading_fixture.h"
#include "workspace/widgets/ctx_options_dlg.h"

namespace {

using Writes = std::vector<std::pair<int, int>>;

class OptionsSheet : public formats_test::S57Loading {
 protected:
  static void SetUpTestSuite() {
    S57Loading::SetUpTestSuite();
    kwtest::ensureWidgetApplication("test_workspace_options");
  }
  std::unique_ptr<CtxOptionsDlg> open() {
    auto sheet = std::make_unique<CtxOptionsDlg>(record, nullptr, [this](int option, int value) {
      writes.emplace_back(option, value);
    });
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    sheet->resize(460, 360);
    sheet->show();
    QApplication::processEvents();
    return sheet;
  }
  template <typename T>
  static T* control(CtxOptionsDlg& sheet, int number) {
    T* found = sheet.findChild<T*>(QString::number(number));
    EXPECT_NE(found, nullptr) << number;
    return found;
  }
  static QImage grab(QWidget* widget) {
    QApplication::processEvents();
    return widget->grab().toImage();
  }

  CtxOptionsRecord record;
  Writes writes;
};

TEST_F(OptionsSheet, FivePagesInOrderAndAnImmediateOkWritesOnlyTheVerbosity) {
  auto sheet = open();
  QTabWidget* tabs = sheet->Tabs();
  ASSERT_EQ(tabs->count(), 5);
  const char* captions[] = {" General ", " S57 Loader ", " S57 Converter ", " S57 ed.3 Saver ", " Tests "};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tabs->tabText(i).toStdString(), captions[i]);
  // The record starts at zero: nothing checked, the first entries chosen.
  for (int number : {1142, 1152, 1153, 1154, 1161, 1162, 1163, 1164, 1171, 1172, 1173, 1185, 1186, 1187, 1188})
    EXPECT_FALSE(control<QCheckBox>(*sheet, number)->isChecked()) << number;
  EXPECT_EQ(control<QSlider>(*sheet, 1143)->value(), 0);
  EXPECT_EQ(control<QComboBox>(*sheet, 1141)->currentIndex(), 0);
  EXPECT_EQ(control<QComboBox>(*sheet, 1175)->currentIndex(), 0);
  EXPECT_TRUE(control<QRadioButton>(*sheet, 1181)->isChecked());
  EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
  control<QPushButton>(*sheet, 1)->click();
  EXPECT_EQ(writes, (Writes{{1, 0}}));
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(OptionsSheet, ApplyWritesTheShownPagesOptionsInTheirOrder) {
  auto sheet = open();
  for (int page : {2, 4}) sheet->Tabs()->setCurrentIndex(page);
  control<QCheckBox>(*sheet, 1162)->click();
  control<QRadioButton>(*sheet, 1182)->click();
  control<QCheckBox>(*sheet, 1185)->click();
  ASSERT_TRUE(sheet->ApplyButton()->isEnabled());
  sheet->ApplyButton()->click();
  EXPECT_EQ(writes, (Writes{{1, 0}, {2, 0}, {5, 1}, {14, 0}, {16, 0}, {9, 1}, {17, 1}, {15, 0}, {7, 0}}));
  EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
  EXPECT_FALSE(sheet->IsPageShown(1));
  EXPECT_FALSE(sheet->IsPageShown(3));
  EXPECT_EQ(record.useHeuristics, 1);
  EXPECT_EQ(record.applicationProfile, 1);
  EXPECT_EQ(record.fixProblems, 1);
  // The record keeps what was applied for the next opening.
  sheet.reset();
  auto again = open();
  EXPECT_TRUE(control<QCheckBox>(*again, 1162)->isChecked());
  EXPECT_TRUE(control<QRadioButton>(*again, 1182)->isChecked());
  EXPECT_TRUE(control<QCheckBox>(*again, 1185)->isChecked());
}

TEST_F(OptionsSheet, TheSaverPageListsTheAgenciesAndWritesTheChosenCode) {
  auto sheet = open();
  sheet->Tabs()->setCurrentIndex(3);
  QComboBox* agencies = control<QComboBox>(*sheet, 1174);
  ASSERT_GT(agencies->count(), 10);
  // The record starts at zero: the agency of code 0 is chosen. A producer
  // of no one country shows its name alone.
  EXPECT_EQ(agencies->currentText().toStdString(), "UKHO test and sample datasets");
  EXPECT_EQ(agencies->currentData().toInt(), 0);
  // Each agency of a state under its country: the last part of its name, or
  // for a further agency whose name has none, the country of the agencies
  // numbered under the same letter (C1, C2).
  const std::pair<int, const char*> listed[] = {
      {550, "USA: Office of Coast Survey, USA"},
      {1, "Argentina: Servicio de Hidrografia Naval, Argentina"},
      {10, "Australia: Hydrographic Service, Royal Australian Navy, Australia"},
      {72, "China: Hong Kong Hydrographic Service"},
      {1290, "Qatar: Ministry of Municipal Affairs and Agriculture, Qatar"},
      {1810, "International Hydrographic Organization"},
      {1970, "United Nations, Office for Ocean Affairs and Law of the Sea"},
      {7967, "Force Technology, Danish Maritime Institute"},
  };
  for (const auto& [code, text] : listed) {
    const int at = agencies->findData(code);
    ASSERT_GE(at, 0) << code;
    EXPECT_EQ(agencies->itemText(at).toStdString(), text);
  }
  const int us = agencies->findData(550);
  agencies->setCurrentIndex(us);
  control<QComboBox>(*sheet, 1175)->setCurrentIndex(4);
  ASSERT_TRUE(sheet->ApplyButton()->isEnabled());
  writes.clear();
  sheet->ApplyButton()->click();
  EXPECT_EQ(writes, (Writes{{1, 0}, {4, 0}, {20, 0}, {12, 0}, {3, 550}, {10, 4}}));
  EXPECT_EQ(record.agencyCode, 550);
}

TEST_F(OptionsSheet, TheSliderEnablesApplyWhenReleasedNotWhileDragged) {
  auto sheet = open();
  QSlider* slider = control<QSlider>(*sheet, 1143);
  slider->setSliderDown(true);
  slider->setValue(2);
  EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
  slider->setSliderDown(false);  // the thumb is let go
  EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
  sheet->ApplyButton()->click();
  EXPECT_EQ(writes, (Writes{{1, 2}}));
  EXPECT_EQ(record.verbosity, 2);
}

// The pages as drawn: each tab shows its caption's page, a check box flipped
// on it looks like a checked box of the same kind; the slider's first
// position is "No" and it shows the applied position at the next opening.
TEST_F(OptionsSheet, GrabbedPagesShowTheirBoxesAndTheSliderAsTheRecordSays) {
  auto sheet = open();
  const int flipped[] = {1142, 1152, 1161, 1171, 1185};
  for (int page = 0; page < 5; ++page) {
    sheet->Tabs()->setCurrentIndex(page);
    QWidget* shown = sheet->Tabs()->currentWidget();
    QCheckBox* box = control<QCheckBox>(*sheet, flipped[page]);
    ASSERT_TRUE(shown->isAncestorOf(box)) << page;
    const QRect tab = sheet->Tabs()->tabBar()->tabRect(page);
    const QImage bar = grab(sheet->Tabs()->tabBar());
    int ink = 0;
    for (int y = tab.top(); y <= tab.bottom(); ++y)
      for (int x = tab.left(); x <= tab.right(); ++x) ink += bar.pixelColor(x, y).lightness() < 100 ? 1 : 0;
    EXPECT_GT(ink, 15) << "the caption is drawn on tab " << page;

    // The box is drawn by its state: flipped it looks different, flipped
    // back it looks as before.
    const QImage clear = grab(box);
    box->click();
    const QImage checked = grab(box);
    EXPECT_NE(clear, checked) << page;
    box->click();
    EXPECT_EQ(grab(box), clear) << page;
    box->click();
    EXPECT_EQ(grab(box), checked) << page;
  }

  QSlider* slider = control<QSlider>(*sheet, 1143);
  sheet->Tabs()->setCurrentIndex(0);
  const QImage first = grab(slider);
  slider->setValue(0);
  EXPECT_EQ(grab(slider), first) << "the first opening shows \"No\"";
  slider->setValue(2);
  const QImage atHigh = grab(slider);
  EXPECT_NE(atHigh, first);
  control<QPushButton>(*sheet, 1)->click();
  sheet.reset();
  auto again = open();
  QSlider* reopened = control<QSlider>(*again, 1143);
  EXPECT_EQ(grab(reopened), atHigh) << "the next opening shows the applied position";
  reopened->setValue(0);
  EXPECT_EQ(grab(reopened), first);
}

}  // namespace
