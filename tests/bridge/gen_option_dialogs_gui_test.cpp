// The generalisation's option dialogs as a user meets them: opened by their
// built-ins over the process-wide options, a radio click that switches the
// fields the model says, typed values kept after OK and dropped after Cancel,
// and no dialog at all in an unattended run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>

#include "bridge/application_proc.h"
#include "chart/generalise/gen_option_dialogs.h"
#include "platform/ui/message_box.h"
#include "tests/common/test_paths.h"
#include "tests/common/widget_app.h"
#include "tests/script/core/test_proc.h"

namespace gen_option_dialogs_gui_test {

using script_test::outcomeOf;

void ensureApplication() {
  kwtest::ensureWidgetApplication("test");
}

template <class Widget = QWidget>
Widget* control(QWidget* dialog, int id) {
  return dialog->findChild<Widget*>(QString::number(id));
}

// Runs the user's part once the modal dialog named by its number is up.
void whenDialogOpens(int dialogId, std::function<void(QWidget*)> user) {
  QTimer::singleShot(0, [dialogId, user] {
    QWidget* dialog = nullptr;
    for (int wait = 0; wait < 500 && !dialog; ++wait) {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal && modal->objectName() == QString::number(dialogId)) dialog = modal;
      else QTest::qWait(10);
    }
    ASSERT_NE(dialog, nullptr) << "dialog " << dialogId << " did not open";
    user(dialog);
  });
}

void typeInto(QWidget* dialog, int id, const char* text) {
  auto* edit = control<QLineEdit>(dialog, id);
  ASSERT_NE(edit, nullptr) << id;
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

// The rectangle of a control in the dialog's coordinates.
QRect rectOf(QWidget* dialog, int id) {
  QWidget* widget = control(dialog, id);
  return widget ? QRect(widget->mapTo(dialog, QPoint(0, 0)), widget->size()) : QRect();
}

int differingPixels(const QImage& before, const QImage& after, const QRect& inside, const QRect& outsideOf) {
  int count = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) {
      const QPoint p(x, y);
      if (!inside.isNull() && !inside.contains(p)) continue;
      if (!outsideOf.isNull() && outsideOf.contains(p)) continue;
      if (before.pixel(p) != after.pixel(p)) ++count;
    }
  return count;
}

void saveForLooking(const QImage& image, const std::string& name) {
  const auto folder = kwtest::grabFolder("gen_option_dialogs");
  image.save(QString::fromStdString((folder / (name + ".png")).string()));
}

struct DialogCase {
  const char* builtin;
  int dialog;
  int radio;             // the algorithm radio the user clicks
  int switchedOn;        // an edit that the click enables
  int switchedOff;       // a control that the click disables (0: none)
  std::vector<int> changedControls;  // the controls whose look the click may change
  std::function<void(QWidget*)> typeValues;
  std::function<void(const CMetricGenOptions&)> expectOptions;
};

class GenOptionDialogs : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ensureApplication();
    Gen_SharedOptions() = CMetricGenOptions{};
    m_previous = platform::ui::setMessageBoxPresenter([](const platform::ui::MessageBoxRequest&) { return 1; });
  }
  void TearDown() override {
    platform::ui::setMessageBoxPresenter(m_previous);
    Gen_SharedOptions() = CMetricGenOptions{};
  }
  static std::vector<DialogCase> cases() {
    return {
        {"GeneralizeOptDlg*0", kIdGenOptDialog, kIdGenAngleAlgorithm, kIdGenAngleEdit, 0,
         {kIdGenPerpendicular, kIdGenAngleAlgorithm, kIdGenAngleLabel, kIdGenAngleEdit, kIdGenAngleSpin,
          kIdGenAngleUnit},
         [](QWidget* dialog) {
           typeInto(dialog, kIdGenDistanceEdit, "250");
           typeInto(dialog, kIdGenAngleEdit, "900");
         },
         [](const CMetricGenOptions& options) {
           EXPECT_EQ(options.algorithm, 1);
           EXPECT_DOUBLE_EQ(options.tolerance, 2.5);
           EXPECT_NEAR(options.angle, std::numbers::pi / 2, 1e-12);
         }},
        {"SmoothOptDlg*0", kIdSmoothOptDialog, kIdSmoothSpline, kIdSmoothTensionEdit, kIdSmoothRepeatEdit,
         {kIdSmoothMcMaster, kIdSmoothSpline, kIdSmoothWindowLabel, kIdSmoothWindowList, kIdSmoothRepeatLabel,
          kIdSmoothRepeatEdit, kIdSmoothRepeatSpin, kIdSmoothMiddle, kIdSmoothRight, kIdSmoothLeft,
          kIdSmoothTensionLabel, kIdSmoothTensionEdit, kIdSmoothTensionSpin, kIdSmoothTensionUnit},
         [](QWidget* dialog) { typeInto(dialog, kIdSmoothTensionEdit, "40"); },
         [](const CMetricGenOptions& options) {
           EXPECT_EQ(options.algorithm, 3);
           EXPECT_DOUBLE_EQ(options.tension, 0.4);
         }},
    };
  }
  const DialogCase& current() {
    static const std::vector<DialogCase> all = cases();
    return all[static_cast<std::size_t>(GetParam())];
  }

  script_test::Recording<ApplicationProc> proc;

 private:
  platform::ui::MessageBoxPresenter m_previous;
};

TEST_P(GenOptionDialogs, ARadioClickSwitchesFieldsAndOkKeepsTheTypedValues) {
  const DialogCase& c = current();
  whenDialogOpens(c.dialog, [&c](QWidget* dialog) {
    EXPECT_FALSE(control(dialog, c.switchedOn)->isEnabled());
    // The focus frame stays where the click puts it.
    control(dialog, c.radio)->setFocus();
    const QImage before = dialog->grab().toImage();
    QTest::mouseClick(control<QRadioButton>(dialog, c.radio), Qt::LeftButton);
    EXPECT_TRUE(control(dialog, c.switchedOn)->isEnabled());
    if (c.switchedOff) {
      EXPECT_FALSE(control(dialog, c.switchedOff)->isEnabled());
    }
    const QImage after = dialog->grab().toImage();
    saveForLooking(before, std::to_string(c.dialog) + "-before");
    saveForLooking(after, std::to_string(c.dialog) + "-after");
    ASSERT_EQ(before.size(), after.size());
    // The enabled field looks different; nothing outside the switched controls moved.
    EXPECT_GT(differingPixels(before, after, rectOf(dialog, c.switchedOn), {}), 0);
    QRect changed;
    for (int id : c.changedControls) changed |= rectOf(dialog, id);
    EXPECT_EQ(differingPixels(before, after, {}, changed.adjusted(-2, -2, 2, 2)), 0);
    c.typeValues(dialog);
    QTest::mouseClick(control(dialog, kIdOk), Qt::LeftButton);
  });
  EXPECT_EQ(outcomeOf(proc, c.builtin), "int 1");
  c.expectOptions(Gen_SharedOptions());
}

TEST_P(GenOptionDialogs, CancelKeepsTheOptions) {
  const DialogCase& c = current();
  Gen_SharedOptions().tolerance = 7;
  whenDialogOpens(c.dialog, [&c](QWidget* dialog) {
    QTest::mouseClick(control<QRadioButton>(dialog, c.radio), Qt::LeftButton);
    c.typeValues(dialog);
    QTest::mouseClick(control(dialog, kIdCancel), Qt::LeftButton);
  });
  EXPECT_EQ(outcomeOf(proc, c.builtin), "int 0");
  EXPECT_EQ(Gen_SharedOptions().algorithm, CMetricGenOptions{}.algorithm);
  EXPECT_EQ(Gen_SharedOptions().tolerance, 7);
}

TEST_P(GenOptionDialogs, AnUnattendedRunShowsNothing) {
  platform::ui::setMessageBoxPresenter({});
  EXPECT_EQ(outcomeOf(proc, current().builtin), "int 0");
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothDialogs, GenOptionDialogs, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("Generalization") : std::string("Smoothing");
                         });

}  // namespace gen_option_dialogs_gui_test
