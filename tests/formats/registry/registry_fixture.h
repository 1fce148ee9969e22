#pragma once
// The tool and chart-opening libraries started for a test, and loader chains
// that log the messages they get.

#include <gtest/gtest.h>

#include <vector>

#include "formats/registry/load_library.h"
#include "support/tool/object_store.h"
#include "support/tool/tool_library.h"

namespace registry_test {

struct ChainLog {
  std::vector<int> messages;
  int result = 0;                       // answered to 1001
  const GeodProjection* install = nullptr;  // copied over the chart's record at 1001
};

inline int loggingLoader(void* context, void* userData, int message, int, int*) {
  auto* log = static_cast<ChainLog*>(userData);
  log->messages.push_back(message);
  if (message == kChMessageFirstOpen && log->install) *static_cast<_chart_*>(context)->projection = *log->install;
  return message == kChMessageFirstOpen ? log->result : 0;
}

inline ToolHandlerChain* loggingChain(ChainLog& log) {
  ToolHandlerChain* chain = Load_CreateHandlerChain(0);
  EXPECT_EQ(Tool_ChainAdd(chain, "logger", loggingLoader, &log, 40), 0);
  return chain;
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
  }
  void TearDown() override {
    Load_Exit();
    Tool_ReleaseLibrary();
  }

  // The registered chart of that name, or null.
  static _chart_* registered(const char* name) {
    ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, kChChartFolder, 0);
    if (!folder) return nullptr;
    ToolRegEntry* entry = Tool_RegLockEntry(folder, name, 0);
    auto* chart = entry ? static_cast<_chart_*>(Tool_RegGetData(entry, nullptr)) : nullptr;
    if (entry) Tool_RegUnlockEntry(entry, 0);
    Tool_RegUnlockFolder(folder, 0);
    return chart;
  }
};

}  // namespace registry_test
