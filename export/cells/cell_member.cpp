/*
 * Turns a saved DCF chart into a package member by loading it into a run-time chart and saving
 * that, and thins point lists in place.
 */
#include "export/cells/cell_member.h"

#include <cstdio>
#include <cstring>

#include "chart/geometry/predicates.h"
#include "export/package_runtime/run_chart.h"
#include "platform/win/files.h"

int WriteCellMember(const ConversionJob& job, const char* chartPath, const char* memberPath,
                    std::uint32_t writerFlags) {
  jChart chart;
  if (chart.Load(chartPath) != 0) return 1;
  const std::string path = memberPath ? platform::win::pathFromText(memberPath).string() : std::string();
  std::FILE* file = memberPath ? std::fopen(path.c_str(), "wb") : nullptr;
  if (!file) return 3;
  const int result = chart.Save(file, writerFlags, RouterGridDescriptor(job));
  // Buffered bytes may reach the disk only at the close, so a failed close turns a good save into
  // 3, while an earlier writer error keeps its code.
  if (std::fclose(file) != 0 && result == 0) return 3;
  return result;
}

std::int32_t ThinByDistance(ToolHeap* heap, std::int32_t count, _xy_* points, std::int32_t tolerance) {
  if (!points || count <= 2) return count;
  auto* kept = static_cast<_xy_*>(Tool_HeapAlloc(heap, static_cast<std::size_t>(count) * sizeof(_xy_)));
  if (!kept) return count;
  std::int32_t n = 0;
  kept[n++] = points[0];
  // With (0,0) kept, (10,0) next and tolerance 2, the point (5,1) is dropped and (5,3) stays.
  for (std::int32_t i = 1; i + 1 < count; ++i)
    if (ch_PointSegmentDistance(kept[n - 1], points[i + 1], points[i]) > tolerance) kept[n++] = points[i];
  kept[n++] = points[count - 1];
  if (n < count) std::memcpy(points, kept, static_cast<std::size_t>(n) * sizeof(_xy_));
  Tool_HeapFree(heap, kept);
  return n;
}
