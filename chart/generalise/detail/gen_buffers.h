#pragma once
// The process-wide work buffers of the line algorithms (one run at a time).

#include <cstdint>

#include "chart/generalise/line_generalise.h"

namespace chart::generalise::detail {

// A point of the line being simplified, with its kept mark.
struct WorkPoint {
  double x;
  double y;
  bool kept;
};

// A span of the perpendicular-distance simplification: start and end index.
struct Span {
  std::int32_t start;
  std::int32_t end;
};

// Work points for count points (grown when a line is longer than prepared); null when memory fails.
WorkPoint* workPoints(std::int32_t count);
// The span table with room for index n (grown as needed); null when memory fails.
Span* spanTable(std::int32_t n);
// The output buffer with room for count points; null (capacity 0) when memory fails.
GenPoint* outputBuffer(std::int32_t count);

}  // namespace chart::generalise::detail
