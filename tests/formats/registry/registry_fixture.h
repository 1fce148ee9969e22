#pragma once
// The tool and chart-opening libraries started for a test, and loader chains
// that log the messages they get.

#include <gtest/gtest.h>

#include <vector>

#include "formats/registry/load_library.h"
#include "support/tool/object_store.h"
#include "support/tool/tool_library.h"
#include "tests/support/tool/registry_lookup.h"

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
    void* chart = nullptr;
    kwtest::findRegistered(kChChartFolder, name, &chart);
    return static_cast<_chart_*>(chart);
  }
};

}  // namespace registry_test
