#pragma once
// Cleaning up a chart that import and editing left with degenerate and
// duplicate elements and deleted records: the element cleanup behind
// "Compact Chart", "Make Planar Graph" and "chCompact*2", and the memory
// estimate the command shows before it starts. No widgets.

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"

class ApplicationProc;

namespace app {

// Bits of the cleanup mask.
inline constexpr std::uint32_t kCompactVertices = 0x01;        // collinear vertices dropped exactly
inline constexpr std::uint32_t kCompactVerticesOutline = 0x02; // ... by the outline method
inline constexpr std::uint32_t kCompactDegenerateContours = 0x04;
inline constexpr std::uint32_t kCompactZeroLengthLines = 0x08;
inline constexpr std::uint32_t kCompactTidyEdges = 0x10;       // passed to the equal-edge merge
inline constexpr std::uint32_t kCompactAreaRefs = 0x20;        // area reference records rebuilt

// The mask a compaction mode selects by its last decimal digit: 0 → 0x30,
// 1 → 0x31, 2 → 0x1F, 3 → 0x0F, any other digit as it is.
std::uint32_t CompactionMask(int mode);
// The indicator total of a compaction with progress: 12 when the mode's last
// digit is 1, 14 when it is 2, else 10.
int CompactionStepCount(int mode);
// Whether the mode's tens digit asks to skip the final area reference rebuild.
bool CompactionSkipsAreaRefs(int mode);

// The cleanup: coincident nodes merged; vertices, degenerate contours and
// lines of one zero-length edge as the mask says; zero-length edges always
// leave their contours; equal edges, contours and areas merged; unused
// elements purged; the tables closed up. The engine's change callbacks are
// off meanwhile. progress (may be null) is stepped before each phase. 0; 1
// when the point buffer cannot be had (the chart is then unchanged);
// kCompactionStopped when the user asked the shown work to stop (at a
// phase's end: the phases done so far stay, for the caller to put back).
inline constexpr int kCompactionStopped = 2;
int CompactChartTopology(_chart_* chart, std::uint32_t mask, ApplicationProc* progress);

// Bytes the chart's topology and feature table take, summed in 64 bits.
std::int64_t EstimateChartMemory(const _chart_* chart);
// The question before Compact Chart: the estimate in kilobytes, divided
// rounding toward zero, plus one.
std::string CompactChartQuestion(std::int64_t estimate);

// The collinear-vertex cleanup without a menu entry: the outline method over
// all live connected 2D edges with a buffer for the longest edge. The number
// of edges rewritten.
std::int32_t RemoveCollinearVerticesOfChart(_chart_* chart);

}  // namespace app
