// The country bench's peers get a Java heap that grows with the input, set
// on their command lines where each wrapper or the VM reads it; a timed
// child is stopped and counts as failed instead of hanging the bench.

#include "bench/country_vs_mkgmap/peer_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "bench/common/child_program.h"
#include "tests/kwlib/test_support.h"

namespace {

constexpr std::uintmax_t kMb = 1024 * 1024, kGb = 1024 * kMb;

TEST(CountryPeers, TheHeapGrowsWithTheInputUpToHalfTheMachine) {
  struct Case {
    const char* label;
    std::uintmax_t input, machine, heapMb;
  } cases[] = {
      {"a small input: about the wrapper's heap", 50 * kMb, 24 * kGb, 2100},
      {"a 16 x 16 layout: the wrapper's and twice the input", 3624 * kMb, 24 * kGb, 9248},
      {"capped at half the machine", 20 * kGb, 24 * kGb, 12 * 1024},
      {"a small machine caps below the wrapper's heap", 50 * kMb, 2 * kGb, 1024},
      {"an unknown machine: no cap", 20 * kGb, 0, 2000 + 40 * 1024},
  };
  for (const Case& c : cases) EXPECT_EQ(country_peers::heapMb(c.input, c.machine), c.heapMb) << c.label;
}

TEST(CountryPeers, EachPeerCarriesTheHeapWhereItIsRead) {
  const country_peers::Commands peers = country_peers::commands("in.osm", "tiles", "maps", 8, 9248);
  // The splitter's wrapper adds its own 2000 MB unless JAVA_OPTS names a heap.
  EXPECT_EQ(peers.splitter, (std::vector<std::string>{"env", "JAVA_OPTS=-Xmx9248m", "mkgmap-splitter",
                                                       "--output-dir=tiles", "--max-threads=8", "in.osm"}));
  // mkgmap's wrapper passes nothing on: the VM reads its own variable.
  EXPECT_EQ(peers.mkgmap, (std::vector<std::string>{"env", "JAVA_TOOL_OPTIONS=-Xmx9248m", "mkgmap", "--route", "--index",
                                                     "--max-jobs=8", "--output-dir=maps", "-c", "tiles/template.args"}));
}

TEST(CountryPeers, AChildOverItsTimeIsStoppedWithWhatItStartedAndFails) {
  // The shell's own child would write the mark a second later: stopped with
  // the shell, it never does.
  kwtest::TempFolder folder;
  const std::string mark = (folder.path() / "mark").string();
  bench::ChildOptions shortly;
  shortly.timeoutSeconds = 0.3;
  const bench::ChildRun stopped = bench::runChild({"sh", "-c", "(sleep 1; touch '" + mark + "') & sleep 30"}, shortly);
  EXPECT_TRUE(stopped.timedOut);
  EXPECT_EQ(stopped.status, -1);
  EXPECT_LT(stopped.seconds, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(std::filesystem::exists(mark));
  bench::ChildOptions ample;
  ample.timeoutSeconds = 30;
  const bench::ChildRun quick = bench::runChild({"sh", "-c", "exit 3"}, ample);
  EXPECT_FALSE(quick.timedOut);
  EXPECT_EQ(quick.status, 3);
}

}  // namespace
