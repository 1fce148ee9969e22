// The progress switch behind the converters' enable-progress callback: it
// returns the previous state, and progress reported while it is off never
// reaches the host's display.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "appcore/progress_switch.h"
#include "convert/conv_callbacks.h"
#include "support/tool/host_callbacks.h"
#include "tests/app/app_fixture.h"

namespace app {
namespace {

// Three recording callbacks append text to one shared list, and the fixture puts them in the
// host's progress slots so that the test can compare the list with the converter calls it made.
// The list is a function-local static that outlives a single test, so SetUp must empty it.
std::vector<std::string>& shownProgress() {
  static std::vector<std::string> shown;
  return shown;
}
int showBegin(const char* caption, int total) {
  shownProgress().push_back(std::string("begin ") + caption + " " + std::to_string(total));
  return 0;
}
int showStep() {
  shownProgress().emplace_back("step");
  return 0;
}
int showEnd() {
  shownProgress().emplace_back("end");
  return 0;
}

class ConverterProgressTest : public app_test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    shownProgress().clear();
    // The cast drops the signature, so the compiler no longer checks that the function takes the
    // arguments its slot's caller passes.
    m_begin = Tool_SetCallback(TOOL_SLOT_PROGRESS_BEGIN, reinterpret_cast<ToolCallback>(showBegin));
    m_step = Tool_SetCallback(TOOL_SLOT_PROGRESS_STEP, reinterpret_cast<ToolCallback>(showStep));
    m_end = Tool_SetCallback(TOOL_SLOT_PROGRESS_END, reinterpret_cast<ToolCallback>(showEnd));
    // Starts from off whatever state was left behind, and keeps that state for TearDown to put
    // back.
    m_previous = SetProgressEnabled(0);
  }
  void TearDown() override {
    SetProgressEnabled(m_previous);
    Tool_SetCallback(TOOL_SLOT_PROGRESS_BEGIN, m_begin);
    Tool_SetCallback(TOOL_SLOT_PROGRESS_STEP, m_step);
    Tool_SetCallback(TOOL_SLOT_PROGRESS_END, m_end);
    AppTest::TearDown();
  }

  ToolCallback m_begin = nullptr, m_step = nullptr, m_end = nullptr;
  int m_previous = 0;
};

TEST_F(ConverterProgressTest, SwitchReturnsThePreviousStateAndGatesTheDisplay) {
  TorvaneDoc document;
  ConversionJob job = document.ConverterJob();
  EXPECT_EQ(GetProgressEnabled(), 0);

  ConvProgressStart(job, "Analyzing data ...", 3);
  ConvProgressStep(job);
  EXPECT_TRUE(shownProgress().empty()) << "progress off: nothing shown";

  // The flag is not stored as given: 0x40 switches progress on, but the state then reads back as
  // 1.
  EXPECT_EQ(ConvEnableProgress(job, 0x40), 0);
  EXPECT_EQ(GetProgressEnabled(), 1);
  ConvProgressStart(job, "Saving POI ...", 2);
  ConvProgressStep(job);
  EXPECT_EQ(ConvEnableProgress(job, 0), 1) << "the converter restores what it found";
  // Reported after the switch went off, so two step calls leave one "step" in the list, yet the
  // display already begun still gets its "end".
  ConvProgressStep(job);
  ConvProgressEnd(job);
  EXPECT_EQ(shownProgress(), (std::vector<std::string>{"begin Saving POI ... 2", "step", "end"}));
}

}  // namespace
}  // namespace app
