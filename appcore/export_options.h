#pragma once
// The option word of one export, handed from the driver to every writer.
// The front ends set it: the "Save to mobile format" dialog adds 0x43 to its
// check boxes, the batch command line starts from 0x5013, the script
// built-in adds 3.

#include <cstdint>

namespace export_options {

// Router data: a No Passage line of exactly two references to one edge is skipped.
inline constexpr std::uint32_t kSkipNoPassageOnOneEdge = 0x1;
// Router data: a No Passage line of more than two edges is skipped.
inline constexpr std::uint32_t kSkipLongNoPassage = 0x2;
// The cell-list chart is made; the working folder, DCF copies of the cells
// and the swap copies are kept.
inline constexpr std::uint32_t kKeepDcf = 0x4;
// Write the background cells under the coverage (in no front end's option
// word; callers set it themselves).
inline constexpr std::uint32_t kBackground = 0x8;
// Cells are written with the run-time writer's flag 1: heights with the
// sign bit set are written as 0.
inline constexpr std::uint32_t kIgnoreNegativeRoadLevel = 0x10;
// Only the POI list of the category "settlement" is written.
inline constexpr std::uint32_t kSettlementPoisOnly = 0x20;
// Progress display on.
inline constexpr std::uint32_t kShowProgress = 0x40;
// The excluded roads form a secondary router.
inline constexpr std::uint32_t kSecondaryRouter = 0x80;
// The excluded roads are taken out of the router.
inline constexpr std::uint32_t kExcludeRoadClasses = 0x100;
// No separation of scale levels and no layers; a big router only warns.
inline constexpr std::uint32_t kOverviewOnly = 0x200;
// Multi-level export: scale levels separated, layers grouped by priority band.
inline constexpr std::uint32_t kMultiLevel = 0x400;
// Big intermediate charts are saved to the working folder and reloaded.
inline constexpr std::uint32_t kSwap = 0x800;
// A ".kwmap" target; no effect in the export steps.
inline constexpr std::uint32_t kKwMapTarget = 0x1000;
// Road-number labels and road-graph preparation of the router.
inline constexpr std::uint32_t kRoadGraph = 0x4000;

// What every front end adds, and where the batch command line starts.
inline constexpr std::uint32_t kDialogBase = 0x43;
inline constexpr std::uint32_t kBatchBase = 0x5013;
inline constexpr std::uint32_t kScriptBase = 0x3;

}  // namespace export_options
