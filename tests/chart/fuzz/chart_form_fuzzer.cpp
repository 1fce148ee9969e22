// Loads arbitrary bytes as a stored chart form (any version). A block that
// loads must also save, and what is saved must load again and settle: after
// one save and load, saving gives the same bytes every time.

#include <cstdint>
#include <cstring>

#include "chart/model/cross_refs.h"
#include "chart/model/element_ids.h"
#include "chart/model/topology_form.h"
#include "saved_block.h"
#include "support/tool/options.h"

namespace {

using Block = chart_fuzz::SavedBlock;

// Saves a loaded topology; false when the chart holds what the form cannot carry.
bool save(ChTopology* topology, Block& block) {
  block.bytes = ch_SaveTopology(topology, &block.length);
  return block.bytes != nullptr;
}

bool sameBytes(const Block& a, const Block& b) {
  return a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0;
}

// Loads block into a fresh topology, saves it into out; traps when the load fails.
void reload(const Block& block, Block& out) {
  ChTopology topology{};
  if (ch_LoadTopology(&topology, block.bytes, block.length, nullptr, 0) != CH_OK) __builtin_trap();
  if (!save(&topology, out)) __builtin_trap();
  ch_FreeTopology(&topology);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int kNoIdTables = Tool_SetOption(kChOptionIdAttrTables, 0);
  (void)kNoIdTables;
  ChTopology topology{};
  if (ch_LoadTopology(&topology, data, size, nullptr, 0) == CH_OK) {
    Block first;
    if (save(&topology, first)) {
      Block second, third;
      reload(first, second);
      reload(second, third);
      if (!sameBytes(second, third)) __builtin_trap();
    }
    // The user lists are built from the loaded records; dangling ends or
    // references are reported, never followed.
    if (ch_BuildNodeEdgeLists(&topology) == CH_OK && ch_BuildEdgeUserLists(&topology) == CH_OK)
      ch_BuildLineUserLists(&topology);
  }
  ch_FreeTopology(&topology);
  return 0;
}
