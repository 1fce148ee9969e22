// The status bar's texts and the progress of long work, without a window:
// a recording display and a clock the test moves.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/status_progress.h"
#include "app/status_texts.h"
#include "appcore/progress_switch.h"
#include "support/tool/host_callbacks.h"

namespace app {
namespace {

// Checks the texts the status bar shows for numbers, progress, memory and the cursor position. The
// progress tests put a recording display and a clock driven by a field in place of the real ones,
// then compare the recorded calls in order. The progress run, display, clock and switch live
// outside the fixture, so SetUp brings them to a known state and TearDown puts them back. The
// cursor tests feed CursorPositionText from a fake source instead of a map view.
TEST(FormatGroupedNumber, GroupsOfThreeDigitsSeparatedByDots) {
  const struct {
    std::int64_t value;
    const char* text;
  } cases[] = {{0, "0"},         {999, "999"},           {1000, "1.000"},           {5000, "5.000"},
               {1002003, "1.002.003"}, {1234567, "1.234.567"}, {1000000, "1.000.000"}, {-1234, "-1.234"},
               {2147483647, "2.147.483.647"}};
  for (const auto& c : cases) EXPECT_EQ(FormatGroupedNumber(c.value), c.text) << c.value;
}

// What the status bar was told, in order.
class RecordingDisplay : public StatusDisplay {
 public:
  void SetPaneText(int pane, const std::string& text) override { calls.push_back(std::to_string(pane) + ":" + text); }
  void RefreshMemoryPane() override { calls.push_back("memory"); }
  void KeepAliveWithoutInput() override { calls.push_back("keep-alive"); }
  void ProgressEnded() override { calls.push_back("ended"); }
  std::vector<std::string> calls;
};

class StatusProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts long after the last display of the one before.
    static std::int64_t start = 0;
    start += 10000000;
    now = start;
    m_previousDisplay = SetStatusDisplay(&display);
    // The clock reads the fixture's field through this, so TearDown must put the old clock back
    // before the fixture is gone.
    m_previousClock = SetStatusClock([this] { return now; });
    // Ends a run that may be left from before. What this writes to the new display is cleared on
    // the next line.
    StatusProgressEnd();
    display.calls.clear();
    // Off by default here. The direct StatusProgress calls work all the same; only the Tool_ hooks
    // heed the switch.
    m_previousSwitch = SetProgressEnabled(0);
  }
  void TearDown() override {
    // Comes first, while the fixture's display is still set, so that closing a run is not written
    // to the display being restored.
    StatusProgressEnd();
    SetStatusDisplay(m_previousDisplay);
    SetStatusClock(m_previousClock);
    SetProgressEnabled(m_previousSwitch);
    Tool_SetHostCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  RecordingDisplay display;
  std::int64_t now = 0;

 private:
  StatusDisplay* m_previousDisplay = nullptr;
  MillisecondClock m_previousClock;
  int m_previousSwitch = 0;
};

TEST_F(StatusProgressTest, BeginShowsNoughtOfTheTotalAndSetsShowAtMostEveryHundredTicks) {
  StatusProgressBegin("Loading", 1500);
  EXPECT_EQ(display.calls, (std::vector<std::string>{"4:Loading  0 of 1.500", "memory"}));
  display.calls.clear();

  // A display needs more than 100 ticks since the last one, so 101 is the smallest step that
  // shows.
  now += 101;
  StatusProgressSet(10);
  EXPECT_EQ(display.calls, (std::vector<std::string>{"4:Loading  10 of 1.500", "memory", "keep-alive"}));
  display.calls.clear();

  // Within 100 ticks only the position is kept.
  now += 100;
  // Exactly 100 ticks is still too soon. Set keeps 20 and Step makes it 21, both without a call.
  StatusProgressSet(20);
  StatusProgressStep();
  EXPECT_TRUE(display.calls.empty());
  EXPECT_EQ(StatusProgressPosition(), 21);

  // Now 101 ticks after the last display, so this step shows the position, counting the changes
  // that were not shown: 22.
  now += 1;
  StatusProgressStep();
  EXPECT_EQ(display.calls.front(), "4:Loading  22 of 1.500");
  display.calls.clear();

  StatusProgressEnd();
  EXPECT_EQ(display.calls, (std::vector<std::string>{"4:", "ended"}));
  EXPECT_EQ(StatusProgressTotal(), 0);
}

TEST_F(StatusProgressTest, LargePositionsAndACaptionlessRun) {
  // A null caption acts as an empty one. The two blanks that separate caption and numbers remain.
  StatusProgressBegin(nullptr, 2000000);
  now += 500;
  StatusProgressSet(1000000);
  EXPECT_EQ(display.calls.at(0), "4:  0 of 2.000.000");
  // Begin made two calls, the text and the memory pane, so the text from Set is at index 2.
  EXPECT_EQ(display.calls.at(2), "4:  1.000.000 of 2.000.000");
}

TEST_F(StatusProgressTest, BeginWithNoughtEndsTheRunAndNothingActsWithoutOne) {
  StatusProgressBegin("Saving", 10);
  display.calls.clear();
  // A total of 0 acts like StatusProgressEnd: the pane is emptied and the end reported. After
  // that, Set, Step and End return 0 and write nothing.
  StatusProgressBegin("Saving", 0);
  EXPECT_EQ(display.calls, (std::vector<std::string>{"4:", "ended"}));
  display.calls.clear();

  now += 1000;
  EXPECT_EQ(StatusProgressSet(5), 0);
  EXPECT_EQ(StatusProgressStep(), 0);
  EXPECT_EQ(StatusProgressEnd(), 0);
  EXPECT_TRUE(display.calls.empty());
}

TEST_F(StatusProgressTest, ASecondBeginReplacesCaptionAndTotal) {
  StatusProgressBegin("First", 10);
  StatusProgressBegin("Second", 20);
  now += 200;
  StatusProgressSet(3);
  EXPECT_EQ(display.calls.back(), "keep-alive");
  // A shown Set makes three calls, with the text first. Counting from the back keeps this
  // independent of what the two Begins wrote.
  EXPECT_EQ(display.calls.at(display.calls.size() - 3), "4:Second  3 of 20");
}

TEST_F(StatusProgressTest, HooksReachTheStatusBarOnlyWhileProgressIsSwitchedOn) {
  InstallStatusHooks(nullptr);
  Tool_ProgressBegin("Hidden", 10);
  now += 500;
  Tool_ProgressSet(4);
  Tool_ProgressStep();
  Tool_ProgressEnd();
  EXPECT_TRUE(display.calls.empty());
  // The switch stops the run from starting at all, not just from being shown.
  EXPECT_EQ(StatusProgressTotal(), 0);

  // The hooks look at the switch on each run, so they need not be installed again.
  SetProgressEnabled(1);
  Tool_ProgressBegin("Shown", 10);
  now += 500;
  Tool_ProgressSet(4);
  Tool_ProgressEnd();
  EXPECT_EQ(display.calls.front(), "4:Shown  0 of 10");
  EXPECT_EQ(display.calls.at(2), "4:Shown  4 of 10");
  EXPECT_EQ(display.calls.back(), "ended");
}

TEST_F(StatusProgressTest, WithoutADisplayTheRunIsKeptButNothingIsWritten) {
  SetStatusDisplay(nullptr);
  // Begin reports success without a display, and the position is still tracked.
  EXPECT_EQ(StatusProgressBegin("Nowhere", 3), 1);
  now += 500;
  StatusProgressSet(2);
  EXPECT_EQ(StatusProgressPosition(), 2);
  StatusProgressEnd();
  SetStatusDisplay(&display);
  EXPECT_TRUE(display.calls.empty());
}

TEST(MemoryText, UsedAndTotalMegabytesCutAndTheUsedPercent) {
  constexpr std::uint64_t mb = 1 << 20;
  // The arguments are total and free bytes. With 3M in total and 1M plus one byte free, just under
  // 2M is used, which is cut to 1M, and 66.7 percent is cut to 66. More free than total counts as
  // nothing used, and a total of 0 gives no text.
  EXPECT_EQ(MemoryText(2048 * mb, 1024 * mb), "1024M of 2048M (50%)");
  EXPECT_EQ(MemoryText(3 * mb, 1 * mb + 1), "1M of 3M (66%)");
  EXPECT_EQ(MemoryText(100 * mb, 200 * mb), "0M of 100M (0%)");
  EXPECT_EQ(MemoryText(0, 0), "");
  const std::string machine = MachineMemoryText();
  // The real figures differ from machine to machine, so only the form is checked.
  EXPECT_NE(machine.find("M of "), std::string::npos) << machine;
}

// A map view's answers for the point under the cursor.
class FakeCursorSource : public CursorPositionSource {
 public:
  bool HasActiveChart() const override { return activeChart; }
  std::optional<std::pair<std::int32_t, std::int32_t>> ChartPoint() override {
    ++chartAsked;
    return chartPoint;
  }
  std::optional<std::pair<double, double>> GeoPoint() override { return geoPoint; }

  bool activeChart = false;
  // Counts the questions, so a test can prove the chart conversion was not even tried.
  int chartAsked = 0;
  std::optional<std::pair<std::int32_t, std::int32_t>> chartPoint;
  std::optional<std::pair<double, double>> geoPoint;
};

// Geographic points are given in radians, latitude first.
constexpr double kDegree = std::numbers::pi / 180;
constexpr int kDegreesMinutes = 0x8;

TEST(CursorPositionText, ChartCoordinatesWithTheFlagAndAnActiveChart) {
  FakeCursorSource source;
  source.activeChart = true;
  source.chartPoint = std::make_pair(1200, -35);
  source.geoPoint = std::make_pair(10 * kDegree, 20 * kDegree);
  // Both points are available here, and the chart coordinates win.
  EXPECT_EQ(CursorPositionText(source, kShowChartCoordinates | kDegreesMinutes, 2), " 1200 : -35 ");

  source.chartPoint.reset();
  EXPECT_EQ(CursorPositionText(source, kShowChartCoordinates | kDegreesMinutes, 2), "")
      << "a failed conversion leaves the pane empty, with no geographic text instead";
}

TEST(CursorPositionText, LatitudeAndLongitudeOtherwise) {
  FakeCursorSource source;
  // 370.25 degrees less one turn is 10.25, shown as 10 degrees 15.0 minutes; the precision of 1
  // gives the one decimal.
  source.geoPoint = std::make_pair(54.5 * kDegree, 370.25 * kDegree);
  const std::string text = CursorPositionText(source, kDegreesMinutes, 1);
  EXPECT_NE(text.find("54\u00B030.0'N"), std::string::npos) << text;
  EXPECT_NE(text.find(" :"), std::string::npos) << text;
  EXPECT_NE(text.find("10\u00B015.0'E"), std::string::npos) << "brought into -180..180: " << text;

  // The chart flag without an active chart: geographic, in degrees, minutes and seconds.
  source.chartPoint = std::make_pair(1, 2);
  const std::string seconds = CursorPositionText(source, kShowChartCoordinates, 0);
  EXPECT_EQ(source.chartAsked, 0);
  EXPECT_NE(seconds.find("54\u00B030'00\"N"), std::string::npos) << seconds;

  source.geoPoint.reset();
  EXPECT_EQ(CursorPositionText(source, kDegreesMinutes, 1), "");
}

TEST(CursorPositionText, LongitudesWrapByWholeTurns) {
  const struct {
    double in;
    double out;
  } cases[] = {{0, 0}, {190, -170}, {-190, 170}, {540, 180}, {-725, -5}, {180, 180}, {-180, -180}};
  // Whole turns are taken off or added until the value fits: -725 + 720 = -5. Both ends stay as
  // they are, so 180 does not become -180. The tolerance allows for rounding in radians.
  for (const auto& c : cases) EXPECT_NEAR(WrapLongitude(c.in * kDegree), c.out * kDegree, 1e-12) << c.in;
}

}  // namespace
}  // namespace app
