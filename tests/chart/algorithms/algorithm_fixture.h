/*
 * Short helpers build nodes, edges, lines and areas in a test chart, put features on them and read
 * the outcome back. Elements are made from the bottom up, since an edge needs the indexes of its
 * nodes, and a line or area needs references to parts that exist already. The helpers act on the
 * chart, feature table and dictionary of the base fixture and hand back the index or row of what
 * they made.
 */
#pragma once
// Test helper: a chart with features (tests/chart/feature_fixture.h) whose
// topology is built through the element operations, so that the
// cross-reference lists the algorithms read are kept.

#include <vector>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_links.h"
#include "tests/chart/feature_fixture.h"

namespace chart::test {

class AlgorithmFixture : public FeatureFixture {
 protected:
  using Points = std::vector<_xy_>;
  using Refs = std::vector<ChElementRef>;

  ChTopology* topo() { return &chart->topology; }
  ChElementTables& t() { return *chart->topology.tables; }

  std::int32_t makeNode(_xy_ p) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(topo(), &index, p), CH_OK);
    return index;
  }
  // The inner points exclude the two ends, whose positions come from the nodes. Without inner
  // points a null pointer is passed with the count 0.
  std::int32_t makeEdge(std::int32_t begin, std::int32_t end, const Points& inner = {}) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge(topo(), &index, begin, end, static_cast<std::int32_t>(inner.size()),
                            inner.empty() ? nullptr : inner.data(), nullptr),
              CH_OK);
    return index;
  }
  std::int32_t makeLine(const Refs& refs) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateLine(topo(), &index, static_cast<std::int32_t>(refs.size()), refs.data()), CH_OK);
    return index;
  }
  std::int32_t makeArea(const Refs& refs) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateArea(topo(), &index, static_cast<std::int32_t>(refs.size()), refs.data()), CH_OK);
    return index;
  }
  // A feature of the class (on the given dictionary, else the mini one) on an element.
  std::int32_t featureOn(std::uint16_t classCode, ChElementRef ref, DictHandle* dict = nullptr) {
    ChFeature* record = ch_CreateFeature(classCode, table, dict ? dict : dictionary);
    EXPECT_NE(record, nullptr);
    const std::int32_t row = ch_FeatureRow(table, record);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &ref, chart), 0);
    return row;
  }

  // Returns a copy, as lineRefs does, so the values stay usable when a later operation changes the
  // record.
  Points vertices(std::int32_t e) {
    const ChEdgeRecord& r = t().edges.records[e];
    return {r.vertices, r.vertices + r.vertexCount};
  }
  Refs lineRefs(std::int32_t l) {
    const ChLineRecord& r = t().lines.records[l];
    return {r.refs, r.refs + r.refCount};
  }
  bool live(std::uint32_t kind, std::int32_t index) { return chart::model::isLiveElement(topo(), kind, index); }
  bool featureLive(std::int32_t row) { return !ch_IsRowFree(table, row); }
};

}  // namespace chart::test
