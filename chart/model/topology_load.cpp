/*
 * Turns stored bytes into a usable topology: clears the context, creates its two heaps, then reads
 * the element tables and after them the identifiers and attributes.
 */
#include <cstring>

#include "chart/model/element_ids.h"
#include "chart/model/topology_form.h"

int ch_LoadTopology(ChTopology* topology, const std::uint8_t* block, std::size_t blockLength,
                    const std::uint8_t* attrBlock, std::size_t attrBlockLength) {
  if (!topology) return CH_BAD_TABLES;
  std::memset(topology, 0, sizeof(*topology));
  topology->scratchHeap = Tool_HeapCreate(0, 0);
  if (!topology->scratchHeap) return CH_NO_MEMORY;
  // The element heap is sized for the loaded tables: about six times the block.
  const std::size_t initialBytes = blockLength <= SIZE_MAX / 6 ? 6 * blockLength : SIZE_MAX;
  topology->elementHeap = Tool_HeapCreate(initialBytes, 0);
  if (!topology->elementHeap) {
    ch_FreeTopology(topology);
    return CH_NO_MEMORY;
  }
  // Version 3 is tried first; older versions are handed down the chain of readers.
  const int read = ch_ReadTopologyV3(block, blockLength, topology);
  if (read != CH_OK) {
    ch_FreeTopology(topology);
    return read;
  }
  // A refusal here is returned without releasing the topology, so its heaps and tables stay with
  // the caller.
  return ch_LoadElementAttrs(topology, attrBlock, attrBlockLength);
}
