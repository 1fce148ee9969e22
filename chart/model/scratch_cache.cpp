/*
 * Lends work buffers from a topology's scratch slots, where the sign of a slot's state tells a
 * free block from a lent one. ch_TempAlloc turns it negative and ch_TempFree turns it back, so a
 * buffer must return through the topology that lent it. Read views start with empty slots on their
 * own heap but share the source's tables, which must outlive them.
 */
#include "chart/model/scratch_cache.h"

#include <cstdint>

namespace {

constexpr std::size_t kGranule = 1024;

// A plain element-heap block outside the cache.
void* plainBlock(ChTopology* topology, std::size_t size) { return Tool_HeapAlloc(topology->elementHeap, size); }

}  // namespace

void* ch_TempAlloc(ChTopology* topology, std::size_t size) {
  if (!topology || !topology->elementHeap) return nullptr;
  int best = -1;
  std::int64_t bestSurplus = 0;
  int tooSmall = -1;
  int empty = -1;
  for (int i = 0; i < kChScratchSlots; ++i) {
    const std::int32_t state = topology->scratch[i].state;
    if (state == 0) {
      empty = i;
    } else if (state > 0) {
      const std::int64_t surplus = static_cast<std::int64_t>(state) - static_cast<std::int64_t>(size);
      if (surplus >= 0) {
        if (best < 0 || surplus < bestSurplus) {
          best = i;
          bestSurplus = surplus;
        }
      } else {
        tooSmall = i;
      }
    }
  }
  if (best >= 0) {
    topology->scratch[best].state = -topology->scratch[best].state;
    return topology->scratch[best].block;
  }
  // A granule is added even to exact multiples: 3000 bytes become 3072, and 1024 become 2048.
  const std::size_t rounded = size / kGranule * kGranule + kGranule;
  // A block too large for a slot's signed size is not cached.
  if (rounded > static_cast<std::size_t>(INT32_MAX)) return plainBlock(topology, size);
  // Replacing a free block that is too small comes before filling an empty slot, which keeps the
  // number of cached blocks down.
  int slot = tooSmall >= 0 ? tooSmall : empty;
  if (slot < 0) return plainBlock(topology, size);
  ChScratchSlot& entry = topology->scratch[slot];
  if (entry.block) Tool_HeapFree(topology->elementHeap, entry.block);
  entry.block = Tool_HeapAlloc(topology->elementHeap, rounded);
  if (!entry.block) {
    entry.state = 0;
    return nullptr;
  }
  entry.state = -static_cast<std::int32_t>(rounded);
  return entry.block;
}

void ch_TempFree(ChTopology* topology, void* block) {
  if (!topology || !block) return;
  for (int i = kChScratchSlots - 1; i >= 0; --i) {
    ChScratchSlot& entry = topology->scratch[i];
    if (entry.state != 0 && entry.block == block) {
      // The size survives the loan as the magnitude: -3072 becomes 3072 again.
      if (entry.state < 0) entry.state = -entry.state;
      return;
    }
  }
  Tool_HeapFree(topology->elementHeap, block);
}

ChTopologyReadView::ChTopologyReadView(const ChTopology& topology) : m_view(topology) {
  // The struct copy brought the source's block pointers along; without this reset the view could
  // lend or free them.
  for (ChScratchSlot& slot : m_view.scratch) slot = ChScratchSlot{};
  m_view.elementHeap = Tool_HeapCreate(0, 0);
  m_view.scratchHeap = m_view.elementHeap;
  m_view.tracking = nullptr;
}

ChTopologyReadView::~ChTopologyReadView() {
  if (m_view.elementHeap) Tool_HeapDestroy(m_view.elementHeap);
}
