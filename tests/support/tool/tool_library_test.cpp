#include "support/tool/tool_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/message_box.h"
#include "support/tool/library_state.h"
#include "support/tool/object_store.h"
#include "support/tool/version_check.h"

namespace {

// Whether the store is running, seen from outside: a start is refused with
// 4006 only while it runs (the probe undoes its own start).
bool storeRunning() {
  if (Tool_RegStart() == 4006) return true;
  Tool_RegStop();
  return false;
}

TEST(ToolLibrary, NestedInitKeepsTheStoreUntilTheLastRelease) {
  EXPECT_EQ(Tool_LibraryVersion(), 1);
  ASSERT_EQ(Tool_InitLibrary(), 1);
  EXPECT_EQ(Tool_InitLibrary(), 1);
  EXPECT_TRUE(storeRunning());
  Tool_ReleaseLibrary();
  EXPECT_TRUE(storeRunning());
  EXPECT_EQ(Tool_RegAdd(nullptr, "kept", 1, nullptr, 0), 0);
  Tool_ReleaseLibrary();
  EXPECT_FALSE(storeRunning());

  // A fresh start-up gets an empty store.
  ASSERT_EQ(Tool_InitLibrary(), 1);
  EXPECT_EQ(Tool_RegLockEntry(nullptr, "kept", 0), nullptr);
  Tool_ReleaseLibrary();
}

TEST(ToolLibrary, FailedStartUpAnswersZeroUntilFullyReleased) {
  ASSERT_EQ(Tool_RegStart(), 0);  // makes the library's own start of the store fail
  EXPECT_EQ(Tool_InitLibrary(), 0);
  EXPECT_EQ(Tool_InitLibrary(), 0);
  Tool_ReleaseLibrary();
  EXPECT_TRUE(storeRunning());
  Tool_ReleaseLibrary();  // the last release shuts down, whatever the start-up gave
  EXPECT_FALSE(storeRunning());
  EXPECT_EQ(Tool_InitLibrary(), 1);
  Tool_ReleaseLibrary();
}

// A library built on the support libraries, as the chart engine is: its init
// checks their versions on every call, before it looks at its counter.
struct DependentLibrary {
  LibraryState state;
  int startUps = 0;
  int init() {
    return libraryInit(
        state,
        [] {
          return libraryVersionsMatch({{"Tool", Tool_LibraryVersion, 1},
                                       {"Geod", [] { return geodVersion; }, 1},
                                       {"Dict", [] { return 1; }, 1}});
        },
        [this] {
          ++startUps;
          return true;
        });
  }
  static inline int geodVersion = 1;
};

class VersionCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& request) {
      m_boxes.push_back(request);
      return platform::ui::kIdOk;
    });
  }
  void TearDown() override {
    platform::ui::setMessageBoxPresenter(m_previous);
    DependentLibrary::geodVersion = 1;
  }
  std::vector<platform::ui::MessageBoxRequest> m_boxes;
  platform::ui::MessageBoxPresenter m_previous;
};

TEST_F(VersionCheck, RunsOnEveryInitAndNamesTheFirstWrongLibrary) {
  DependentLibrary core;
  EXPECT_EQ(core.init(), 1);
  EXPECT_TRUE(m_boxes.empty());

  DependentLibrary::geodVersion = 2;
  EXPECT_EQ(core.init(), 0);  // nested, yet checked
  EXPECT_EQ(core.state.useCount, 2);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, "Incorrect Geod.lib");
  EXPECT_EQ(m_boxes[0].style, platform::ui::kOk);
  EXPECT_EQ(core.startUps, 1);

  EXPECT_FALSE(libraryVersionsMatch({{"Tool", [] { return 7; }, 1}, {"Geod", [] { return 7; }, 1}}));
  EXPECT_EQ(m_boxes.back().text, "Incorrect Tool.lib");
}

}  // namespace
