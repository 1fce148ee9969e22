#pragma once
// Tidying a working chart before it is written as package cells: coincident
// nodes, redundant vertices, degenerate rings and lines, zero-length edges,
// duplicate edges, lines and areas, and deleted records, chosen by option bits.

#include <cstdint>

#include "chart/model/chart_handle.h"

struct ConversionJob;

// Option bits of TidyChart.
inline constexpr std::uint32_t kTidyVertices = 0x01;        // redundant vertices
inline constexpr std::uint32_t kTidyVerticesPlain = 0x02;   // the same, without the collinear mode
inline constexpr std::uint32_t kTidyDegenerateRings = 0x04;  // rings of fewer than 3 outline points
inline constexpr std::uint32_t kTidyPointLines = 0x08;      // lines of one zero-size closed edge
inline constexpr std::uint32_t kTidyMergeEdgesTidy = 0x10;  // equal edges (engine option 0x10), duplicate lines
inline constexpr std::uint32_t kTidyOwnBlocks = 0x20;       // every feature its own attribute block
inline constexpr std::uint32_t kTidyMergeEdges = 0x40;      // equal edges, duplicate lines
inline constexpr std::uint32_t kTidyKeepOrder = 0x80;       // compaction mode 1

// Runs the clean-ups the bits choose, with the engine's change callbacks
// off; with progress one progress step before each phase that runs. The
// checks after merging duplicate lines may search on threads: the same
// chart with any number.
void TidyChart(ConversionJob& job, _chart_* chart, std::uint32_t bits, bool progress, unsigned threads = 1);
