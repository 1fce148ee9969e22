#pragma once
// Whether an area of a chart is fit to be drawn and edited as it stands,
// judged from the ring findings its last check left.

#include <cstdint>

#include "chart/model/topology.h"

namespace appcore {

// After ch_CheckArea: every ring reference is closed; a checked one also
// neither crosses, touches nor lies wrongly nested among the others, and
// its edge or line does not overlap itself. False for a bad index.
bool IsAreaSound(const ChTopology* topology, std::int32_t area);

}  // namespace appcore
