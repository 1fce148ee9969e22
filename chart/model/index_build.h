#pragma once
// Building a chart's cross-reference lists in one call (after loading,
// duplicating or converting it) and small lookups of elements.

#include <cstdint>

#include "chart/model/chart_types.h"
#include "chart/model/topology.h"

// The element-user lists of nodes, edges and lines, then the feature-user
// lists; on success presence flag 1 is set. 0; 1 no memory; 5 an element or
// feature that names an element that is not live (the lists are then left
// partly built and the flag clear). With threads above 1 the new tables'
// pages are first written on up to that many threads; the lists are the same.
int ch_BuildIndexes(_chart_* chart, unsigned threads = 1);
// Builds the lists (ch_BuildIndexes) of a chart that has none, for a reader
// that asks for users of a chart whose lists were released; 0 when they are
// there or were built.
int ch_EnsureIndexes(_chart_* chart);
// The feature-user lists of every element from the features' geometry. 0, 1 or 5.
int ch_BuildFeatureUsers(_chart_* chart);
// The lists a chart keeps through its edits hold the users a build would
// give, in the order the edits and compaction left them. This puts every
// list of a live element in the order ch_BuildIndexes gives (an edge's lines
// before its areas, each by index; every other list by index or row), lets
// go the lists of dead ones, resets the problem points and raises the
// modification counter as a build does, without building a list anew. What
// ch_BuildIndexes answers; a chart without lists, or whose records name an
// element that is not live, is built by it.
int ch_OrderIndexesAsBuilt(_chart_* chart);

// The lists of source, already in build order (ch_OrderIndexesAsBuilt or
// ch_BuildIndexes, and not edited since), copied into its duplicate, which
// has the same slots and rows and no lists yet: the lists ch_BuildIndexes
// would make there, with the problem points reset and the counter raised as
// it does, without walking every record. What ch_BuildIndexes answers; when
// the source has no lists or other slots or rows, the lists are built. With
// leftOut, the elements it names get no lists, and a source whose lists
// cannot be taken is refused (CH_BAD_TABLES): built lists would name no
// left-out user.
namespace chart::model {
struct LeftOut;
}
int ch_CopyIndexes(_chart_* chart, const _chart_* source, const chart::model::LeftOut* leftOut = nullptr);

// The first live node at point that has element users; failing that the last
// live node there without users; 0 when none.
std::int32_t ch_FindUsedNodeAt(const ChTopology* topology, _xy_ point);
// The first live node at point that has element users, else 0.
std::int32_t ch_FindUsedNodeAtStrict(const ChTopology* topology, _xy_ point);
// Sort order of two points given by pointer: by x, then y.
int ch_ComparePoints(const void* a, const void* b);
// Copies every attribute of a source node or edge to a target element of the
// same kind; attributes that cannot be read or set are skipped.
void ch_CopyElementAttrs(const ChTopology* source, std::uint32_t kind, std::int32_t index, ChTopology* target,
                         std::int32_t targetIndex);

namespace chart::model {

// While it lives, the charts this thread loads build their lists
// (ch_BuildIndexes) with up to `threads` threads writing the new tables
// ahead: for a caller that knows the machine's other cores are idle while it
// loads, where the loader cannot know it.
class IndexBuildThreadsScope {
 public:
  explicit IndexBuildThreadsScope(unsigned threads);
  ~IndexBuildThreadsScope();
  IndexBuildThreadsScope(const IndexBuildThreadsScope&) = delete;
  IndexBuildThreadsScope& operator=(const IndexBuildThreadsScope&) = delete;

 private:
  unsigned m_previous;
};

// The threads a chart loaded on this thread now builds its lists with: 1
// outside an IndexBuildThreadsScope.
unsigned indexBuildThreads();

}  // namespace chart::model
