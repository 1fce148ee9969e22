#include "chart/generalise/gen_option_dialogs.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr double kDialogPi = 3.14159265358979323846;

// A presenter that runs a test's steps on the model and answers as told.
struct Script {
  std::function<void(GenDialogModel&)> steps;
  int answer;
};

int runScript(GenDialogModel& model, void* context) {
  auto* script = static_cast<Script*>(context);
  if (script->steps) script->steps(model);
  return script->answer;
}

class OptionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { Gen_SharedOptions() = CMetricGenOptions{}; }
  void TearDown() override { Gen_SharedOptions() = CMetricGenOptions{}; }
};

TEST_F(OptionDialogTest, DefaultsOfTheOptions) {
  const CMetricGenOptions& options = Gen_SharedOptions();
  EXPECT_EQ(options.algorithm, 0);
  EXPECT_DOUBLE_EQ(options.tolerance, 100.0);
  EXPECT_DOUBLE_EQ(options.angle, kDialogPi / 10);
  EXPECT_EQ(options.window, 3);
  EXPECT_EQ(options.side, 0);
  EXPECT_EQ(options.repeat, 1);
  EXPECT_EQ(options.closed, 0);
  EXPECT_DOUBLE_EQ(options.tension, 0.5);
}

TEST_F(OptionDialogTest, GeneralizationDialogSetsTheSimplification) {
  Gen_SharedOptions().window = 7;
  Script script{[](GenDialogModel& m) {
                  EXPECT_EQ(m.dialog().title, std::string("Generalization options"));
                  EXPECT_TRUE(m.checked(kIdGenPerpendicular));
                  EXPECT_EQ(m.text(kIdGenDistanceEdit), "10000");
                  EXPECT_EQ(m.text(kIdGenAngleEdit), "180");
                  for (const int id : {kIdGenAngleEdit, kIdGenAngleSpin, kIdGenAngleLabel, kIdGenAngleUnit})
                    EXPECT_FALSE(m.enabled(id)) << id;
                  m.click(kIdGenAngleAlgorithm);
                  EXPECT_FALSE(m.checked(kIdGenPerpendicular));
                  for (const int id : {kIdGenAngleEdit, kIdGenAngleSpin, kIdGenAngleLabel, kIdGenAngleUnit})
                    EXPECT_TRUE(m.enabled(id)) << id;
                  m.setText(kIdGenDistanceEdit, "250");
                  m.setText(kIdGenAngleEdit, "900");
                },
                kIdOk};
  EXPECT_EQ(Gen_ShowOptionsDialog(runScript, &script), kIdOk);
  const CMetricGenOptions& options = Gen_SharedOptions();
  EXPECT_EQ(options.algorithm, 1);
  EXPECT_DOUBLE_EQ(options.tolerance, 2.5);
  EXPECT_DOUBLE_EQ(options.angle, kDialogPi / 2);
  EXPECT_EQ(options.window, 7);  // the smoothing options stay
}

TEST_F(OptionDialogTest, CancelKeepsTheOptions) {
  Script script{[](GenDialogModel& m) {
                  m.click(kIdGenAngleAlgorithm);
                  m.setText(kIdGenDistanceEdit, "1");
                },
                kIdCancel};
  EXPECT_EQ(Gen_ShowOptionsDialog(runScript, &script), kIdCancel);
  EXPECT_EQ(Gen_SharedOptions().algorithm, 0);
  EXPECT_DOUBLE_EQ(Gen_SharedOptions().tolerance, 100.0);
  EXPECT_EQ(Gen_ShowSmoothingDialog(nullptr, nullptr), kIdCancel);
  EXPECT_EQ(Gen_SharedOptions().algorithm, 0);
}

TEST_F(OptionDialogTest, SmoothingDialogSetsTheSmoothing) {
  Gen_SharedOptions().window = 9;
  Gen_SharedOptions().side = 5;
  Script script{[](GenDialogModel& m) {
                  EXPECT_TRUE(m.checked(kIdSmoothMcMaster));  // algorithm 0 opens as McMaster
                  EXPECT_EQ(m.listSelection(), 3);            // the fourth item, "9"
                  EXPECT_EQ(m.dialog().listItems[3], "9");
                  EXPECT_TRUE(m.checked(kIdSmoothMiddle));
                  EXPECT_EQ(m.text(kIdSmoothTensionEdit), "50");
                  EXPECT_FALSE(m.enabled(kIdSmoothTensionEdit));
                  m.click(kIdSmoothSpline);
                  for (const int id : {kIdSmoothTensionEdit, kIdSmoothTensionLabel, kIdSmoothTensionUnit,
                                       kIdSmoothTensionSpin})
                    EXPECT_TRUE(m.enabled(id)) << id;
                  for (const int id : {kIdSmoothRepeatEdit, kIdSmoothRepeatSpin, kIdSmoothMiddle, kIdSmoothRight,
                                       kIdSmoothLeft, kIdSmoothWindowList, kIdSmoothRepeatLabel, kIdSmoothWindowLabel})
                    EXPECT_FALSE(m.enabled(id)) << id;
                  m.setText(kIdSmoothTensionEdit, "75");
                  m.click(kIdSmoothMcMaster);
                  EXPECT_TRUE(m.checked(kIdSmoothMiddle));  // the side radios are a group of their own
                  m.click(kIdSmoothLeft);
                  EXPECT_FALSE(m.checked(kIdSmoothMiddle));
                  EXPECT_TRUE(m.checked(kIdSmoothMcMaster));
                  m.setText(kIdSmoothRepeatEdit, "4");
                  m.selectListItem(-1);
                },
                kIdOk};
  EXPECT_EQ(Gen_ShowSmoothingDialog(runScript, &script), kIdOk);
  const CMetricGenOptions& options = Gen_SharedOptions();
  EXPECT_EQ(options.algorithm, 2);
  EXPECT_EQ(options.side, 2);
  EXPECT_EQ(options.repeat, 4);
  EXPECT_DOUBLE_EQ(options.tension, 0.75);
  EXPECT_EQ(options.window, 3);  // no selection
  EXPECT_DOUBLE_EQ(options.tolerance, 100.0);
}

TEST_F(OptionDialogTest, TemplatesCarryTheirControls) {
  const GenDialogTemplate& smoothing = Gen_SmoothingDialogTemplate();
  EXPECT_EQ(smoothing.id, kIdSmoothOptDialog);
  EXPECT_EQ(smoothing.listItems.size(), 7u);
  bool spinFound = false;
  for (const GenControl& control : Gen_OptionsDialogTemplate().controls) {
    if (control.id != kIdGenDistanceSpin) continue;
    spinFound = true;
    EXPECT_EQ(control.low, 1);
    EXPECT_EQ(control.high, 65000);
  }
  EXPECT_TRUE(spinFound);
}

}  // namespace
