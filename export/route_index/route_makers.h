#pragma once
// The export's makers of the route-index files: they answer the builders'
// per-edge questions (kwlib/route) from a router chart, so the builders
// never read a chart. The router saving makes one set per export on its
// stack, with the table of the road of every edge (road_lookup.h), and
// drops them once the files are written.

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "kwlib/route/ndx_cache.h"
#include "kwlib/route/ndx_turn_data.h"
#include "kwlib/route/yard_graph.h"

struct ConversionJob;

class RgNdxCacheMakerBase : public jRgNdxCacheMakerBase {
 public:
  RgNdxCacheMakerBase(_chart_* router, std::span<const std::uint32_t> edgeTable);

  std::uint32_t edgeCount() override;
  // Chart units of 0.1 degree of latitude at the chart's centre, x 5/1852.
  std::uint32_t lengthThreshold() override;
  // Scale denominator / (1000 x chart units per millimetre).
  double unitScale() override;
  void directionRecord(std::uint32_t edge, std::uint8_t* record) override;
  std::uint32_t attributeWord(std::uint32_t edge) override;
  bool edgeTest(std::uint32_t edge) override;
  std::uint8_t accessByte(std::uint32_t edge) override;

 private:
  // What the cache's words take from a road feature. A road runs over
  // several edges and each edge is asked four questions, while the router
  // does not change: found once per road.
  struct RoadFacts {
    bool known = false;
    std::uint8_t grade = 0;       // class number & 0x7F, shifted left once
    std::uint8_t flags = 0;       // the third direction byte
    std::uint8_t access = 0;      // the access byte
    std::uint32_t wayForm = 0;    // & 31
    std::uint32_t roadType = 0;   // & 31
  };
  const RoadFacts& factsOf(const ChFeature* road, std::int32_t row);

  _chart_* m_router;
  std::span<const std::uint32_t> m_edgeTable;
  std::vector<RoadFacts> m_roads;  // by feature row
};

class RgNdxDataXiMaker : public jRgNdxDataXiMaker {
 public:
  // threads: how many may ask at once once prepared (the builder's
  // measuring and turns; the index is the same with any number).
  RgNdxDataXiMaker(_chart_* router, std::span<const std::uint32_t> edgeTable, unsigned threads = 1);

  std::uint32_t edgeCount() override;
  std::uint32_t edgeLength(std::uint32_t edge) override;
  std::uint32_t turns(std::int32_t signedEdge, std::vector<jRgNdxTurnItem>* items) override;
  std::uint32_t turnCount(std::int32_t signedEdge, std::vector<jRgNdxTurnItem>* items) override;
  bool closed(std::int32_t signedEdge) override;
  std::uint32_t uTurnFlag(std::int32_t) override { return 1; }
  // Finds every edge's facts ahead, so that asking changes nothing; a
  // second call finds them prepared.
  unsigned prepareThreads() override;

 private:
  // Calls turn(other, target, facts) for each other edge at the node the
  // signed edge arrives at that carries a road, at most 255; returns how many.
  template <class Turn>
  std::uint32_t forEachTurn(std::int32_t signedEdge, Turn&& turn);

  // What the turns need of an edge's features: the first road among them
  // and whether any is a no-passage line. Each edge is asked about from every
  // other edge at its nodes, in both passes of the index, while the router
  // does not change: found once.
  struct EdgeFacts {
    bool known = false;
    bool noPassage = false;
    std::int32_t roadRow = -1;
  };
  const EdgeFacts& factsOf(std::int32_t edge);
  void findFacts(std::int32_t edge, EdgeFacts* facts);
  // The heading of the signed edge's first segment from the point the turn
  // arrives at: every edge arriving at its node turns onto it, so a
  // prepared maker keeps it per signed edge.
  double leavingHeading(_xy_ from, std::int32_t target) const;
  bool leavesFrom(std::int32_t target, _xy_* start) const;

  _chart_* m_router;
  std::span<const std::uint32_t> m_edgeTable;
  double m_mainCos;
  unsigned m_threads;
  std::vector<EdgeFacts> m_edgeFacts;
  std::vector<double> m_leaving;  // by edge count + signed edge, when prepared
};

// Called once for every sub-router junction that the main router lacks:
// the export marks the package bad with the error number it is given.
using SubRouterErrorFn = std::function<void(int errorNumber)>;
inline constexpr int kSubRouterJunctionError = 61;

class RgYardGraphMakerTraits : public jRgYardGraphMakerTraits {
 public:
  RgYardGraphMakerTraits(ConversionJob& job, _chart_* subRouter, const ChTopology* mainRouter,
                         SubRouterErrorFn onError = {});

  std::uint32_t edgeCount() override;
  std::uint32_t edgeLength(std::uint32_t edge) override;
  std::uint32_t directionWord(std::int32_t signedEdge, std::uint32_t* entries) override;
  std::vector<std::uint8_t> classValues() override { return m_classes; }

 private:
  struct MainVertex {
    std::int32_t edge = 0;
    std::int32_t vertex = -1;
  };

  bool isJunction(const ChFeature* road, std::int32_t signedEdge) const;
  void collectClasses();
  void findJunctionPoints();
  std::uint32_t junctionEntries(_xy_ point, std::uint32_t* entries) const;
  std::uint32_t ordinaryEntries(std::int32_t signedEdge, std::int32_t node, std::uint32_t* entries);
  std::uint32_t classAndClosing(std::int32_t signedEdge);
  void reportMissingJunction(std::int32_t signedEdge, _xy_ point);

  ConversionJob& m_job;
  _chart_* m_subRouter;
  const ChTopology* m_mainRouter;
  SubRouterErrorFn m_onError;
  double m_mainCos;
  std::vector<std::uint8_t> m_classes;  // sorted, at most 8
  std::unordered_map<std::uint64_t, MainVertex> m_junctions;
};

// Prints the builders' messages as export lines: "* warning: " for warnings,
// "*** " for errors, to the job.
class KwAlarmInst : public KwAlarm {
 public:
  explicit KwAlarmInst(ConversionJob& job) : m_job(job) {}
  void report(const char* text, bool warning) override;

 private:
  ConversionJob& m_job;
};
