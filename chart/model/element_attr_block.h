#pragma once
// Reading the stored identifier and attribute block into freshly made tables.

#include <cstddef>
#include <cstdint>

#include "chart/model/topology.h"

// Reads a stored block into the tables ch_LoadElementAttrs has just made.
// 0 when read; 3 when the block is not of a known form or does not belong to
// the topology.
int ch_ReadElementAttrs(const std::uint8_t* block, std::size_t blockLength, ChTopology* topology);
