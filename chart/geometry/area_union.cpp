/*
 * Applies the two-area operations to whole lists, carrying the areas made by one step into the
 * next. The union merges copies held in slots, while the subtraction starts from A itself and
 * replaces a list of pieces once per subtracted area. Both delete intermediate areas as they are
 * replaced and write their results in reverse order. The caller's areas are protected in different
 * ways: by copying in the union, by an input check before each deletion in the subtraction.
 */
#include <algorithm>

#include "chart/geometry/area_overlay.h"
#include "chart/geometry/overlay_support.h"
#include "chart/model/element_tables.h"
#include "chart/model/topology_edit.h"
#include "support/tool/host_callbacks.h"

namespace gd = chart::geometry::detail;
namespace md = chart::model::detail;

namespace {

void deleteWithLineRings(ChTopology* topology, std::int32_t area) {
  ch_DeleteElement(topology, kChKindArea, area, kChCascadeLines);
}

}  // namespace

std::int32_t ch_UnionAreas(ChTopology* topology, std::int32_t count, const std::int32_t* areas, std::int32_t* out) {
  if (!topology || !topology->tables || !areas || !out || count <= 0) return 0;
  // More inputs than results fit is refused before anything is made.
  if (count > kChOverlayMaxAreas) return 0;
  // The slots are reserved for all copies up front. The pieces list has full result size because
  // ch_MergeTwoAreas is given no capacity to check against.
  gd::GrowableIndexList slots(topology);
  gd::GrowableIndexList pieces(topology);
  if (!slots.reserve(count) || !pieces.reserve(kChOverlayMaxAreas)) return 0;
  // The inputs stay untouched: the union works on copies with lines of their own.
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t copy = ch_DuplicateArea(topology, areas[i], kChCopyRings);
    if (copy == 0) {
      for (std::int32_t j = slots.size() - 1; j >= 0; --j) deleteWithLineRings(topology, slots[j]);
      return 0;
    }
    slots.push(copy);
  }
  for (std::int32_t p = 0; p < count; ++p) {
    for (std::int32_t i = p + 1; i < count && slots[p] != 0; ++i) {
      // A slot set to 0 is passed over here and when writing the output, so positions stay fixed
      // while the loops run.
      if (slots[i] == 0) continue;
      const std::int32_t n = ch_MergeTwoAreas(topology, slots[p], slots[i], pieces.data());
      // A union that falls into several pieces joins nothing: the pieces are deleted and both
      // slots keep their areas.
      if (n > 1) {
        for (std::int32_t k = n - 1; k >= 0; --k) deleteWithLineRings(topology, pieces[k]);
        continue;
      }
      if (n != 1) continue;
      const std::int32_t merged = pieces[0];
      if (merged == slots[p]) {
        deleteWithLineRings(topology, slots[i]);
      } else if (merged == slots[i]) {
        deleteWithLineRings(topology, slots[p]);
        slots[p] = 0;
      } else {
        // The merged area is new, so both sources go and slot p carries on with the result. From
        // slots {11, 12, 13}, merging 11 and 12 into 14 gives {14, 0, 13}, and 14 is tried with 13
        // next. If those stay apart, the output is 13, 14.
        deleteWithLineRings(topology, slots[i]);
        deleteWithLineRings(topology, slots[p]);
        slots[p] = merged;
      }
      slots[i] = 0;
    }
  }
  std::int32_t written = 0;
  for (std::int32_t p = count - 1; p >= 0; --p) {
    if (slots[p] != 0) out[written++] = slots[p];
  }
  return written;
}

std::int32_t ch_SubtractAreas(ChTopology* topology, std::int32_t a, std::int32_t count, const std::int32_t* areas,
                              std::int32_t* out, const char* caption) {
  if (!topology || !topology->tables || !out || (count > 0 && !areas)) return -1;
  ChExtent boxA{};
  if (!gd::outerRingBox(topology, a, &boxA)) return 0;
  gd::GrowableIndexList candidates(topology), current(topology), next(topology);
  gd::GrowableIndexList results(topology);
  if (!results.reserve(kChOverlayMaxAreas)) return -1;
  // Every piece lies within A, so an area whose extent misses A's cannot touch any piece and is
  // left out of the rounds and the progress count.
  for (std::int32_t i = 0; i < count; ++i) {
    ChExtent box{};
    if (gd::outerRingBox(topology, areas[i], &box) && gd::extentsOverlap(box, boxA)) candidates.push(areas[i]);
  }
  current.push(a);
  if (!candidates.ok() || !current.ok()) return -1;
  // Inputs are never deleted, whatever piece they turn up as.
  auto isInput = [&](std::int32_t area) { return area == a || std::find(areas, areas + count, area) != areas + count; };
  if (caption) Tool_ProgressBegin(caption, candidates.size());
  bool failed = false;
  for (std::int32_t c = candidates.size() - 1; c >= 0 && !failed; --c) {
    if (caption) Tool_ProgressStep();
    const std::int32_t subtracted = candidates[c];
    ChExtent box{};
    gd::outerRingBox(topology, subtracted, &box);
    next.clear();
    for (std::int32_t i = 0; i < current.size(); ++i) {
      const std::int32_t piece = current[i];
      ChExtent pieceBox{};
      // The -1 stands for extents that do not meet. It shares the branch below with a subtraction
      // that returns the piece itself: either way the piece passes on unchanged.
      const std::int32_t n = gd::outerRingBox(topology, piece, &pieceBox) && gd::extentsOverlap(pieceBox, box)
                                 ? ch_SubtractArea(topology, piece, subtracted, results.data(), nullptr)
                                 : -1;
      if (n < 0 || (n == 1 && results[0] == piece)) {
        next.push(piece);
        continue;
      }
      // With n of 0 the piece leaves the list without a successor. If A is 5 and the first round
      // gives {20, 21}, area 5 stays; if the next splits 20 into 22 and 23, area 20 is deleted and
      // the list becomes {22, 23, 21}.
      for (std::int32_t k = 0; k < n; ++k) next.push(results[k]);
      if (!isInput(piece)) deleteWithLineRings(topology, piece);
    }
    current.swap(next);
    // Tested after the swap, so the cleanup below walks the newest list. Reaching the limit itself
    // already counts as failure.
    failed = !current.ok() || current.size() >= kChOverlayMaxAreas;
  }
  // Ends the progress display before the failure branch, so a begun display is closed on either
  // outcome.
  if (caption) Tool_ProgressEnd();
  if (failed) {
    // No result: the pieces made so far go again.
    for (std::int32_t i = 0; i < current.size(); ++i) {
      if (!isInput(current[i])) deleteWithLineRings(topology, current[i]);
    }
    return -1;
  }
  std::int32_t written = 0;
  for (std::int32_t i = current.size() - 1; i >= 0; --i) out[written++] = current[i];
  return written;
}
