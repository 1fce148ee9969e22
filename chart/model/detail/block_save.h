#pragma once
// The two-pass save of the stored blocks: a measuring pass adds up the
// pieces, then the block is taken once at its final length and filled.

#include <cstddef>
#include <cstdint>

#include "chart/model/topology_form.h"

namespace chart::model::detail {

using BlockWrite = int (*)(ChTopology* topology, ChBlockWriter writer, void* context);

// The block write produces, on the process heap, or null when a pass fails or
// memory runs out. *length receives its length (0 on failure).
std::uint8_t* saveBlock(ChTopology* topology, BlockWrite write, std::size_t* length);

}  // namespace chart::model::detail
