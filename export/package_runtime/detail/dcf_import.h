#pragma once
// The import of a DCF chart file into a jChart (state 1), reached through
// the common load entry once the table-store header names format version 1
// with sub-version 3 or version 2 with sub-version 0. It decodes only what
// the run-time needs, stores numbers as 32-bit floats, shares equal byte
// strings and then compacts the topology to what the features use.

#include "export/package_runtime/detail/run_chart_reader.h"

namespace runtime::detail {

void importDcfChart(jChart& chart, ChartLoadContext& context, const ChartFileHeader& header);

// Removes nodes, lines and areas that no feature uses, collapses one-edge
// lines and one-element areas onto their element, and renumbers the rest in
// order of first use. Edges stay. Throws std::bad_alloc when memory fails.
void compactImportedTopology(ChartStore& store);

}  // namespace runtime::detail
