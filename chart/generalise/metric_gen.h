#pragma once
// The generalisation engine: runs one line algorithm (line_generalise.h) over
// chart edges with the options of a CMetricGenOptions record and writes each
// result back with ch_SetEdgeGeometry. Because the algorithms' work buffers
// are process-wide, only one engine may exist at a time; it lives for one
// run on the user-interface thread.

#include <cstdint>

#include "chart/generalise/gen_options.h"
#include "chart/model/chart_handle.h"
#include "chart/model/topology.h"
#include "support/geodesy/projection.h"

class CMetricGen {
 public:
  // An engine without a chart: every run does nothing and returns 0.
  CMetricGen();
  // An engine on a chart: its topology, projection record and features. The
  // work buffers are made for the chart's longest 2D edge; without them the
  // engine refuses every run (returns 0). A null chart is an engine without one.
  explicit CMetricGen(_chart_* chart);
  // The same over a topology and projection record alone (no features).
  CMetricGen(ChTopology* topology, const GeodProjection* projection);
  virtual ~CMetricGen();
  CMetricGen(const CMetricGen&) = delete;
  CMetricGen& operator=(const CMetricGen&) = delete;

  CMetricGenOptions& options() { return m_options; }

  // Generalises the edges given (kind 2, in the given order), the distinct
  // edges of the given lines (kind 4) or areas (kind 8), each once in
  // ascending order; any other kind does nothing. before and after get the
  // vertex counts summed over the edges worked on. Returns the number of
  // edges rewritten.
  virtual std::int32_t RunOnElements(std::uint32_t kind, std::int32_t count, const std::int32_t* elements,
                                     std::int32_t* before, std::int32_t* after);
  // The distinct edges behind the geometry of the given feature rows (an
  // edge, a line's edges, an area's ring edges), in ascending order.
  virtual std::int32_t RunOnFeatures(std::int32_t count, const std::int32_t* rows, std::int32_t* before,
                                     std::int32_t* after);
  // Every live 2D edge, highest index first.
  virtual std::int32_t RunOnChart(std::int32_t* before, std::int32_t* after);

  // Map millimetres in chart units: for geographic charts (code Sd) through
  // the scale and the sphere of radius 6366707.1 m into degrees per unit;
  // otherwise by the units per millimetre. 0 without a chart.
  double ToChartUnits(double millimetres) const;

 protected:
  // Rewrites one edge; true when it was rewritten. Adds its vertex counts.
  bool GeneraliseEdge(std::int32_t edge, std::int32_t& before, std::int32_t& after);
  bool canRun() const { return m_topology && m_topology->tables && m_buffersReady; }
  std::int32_t runOnEdgeList(const std::int32_t* edges, std::int32_t count, std::int32_t* before, std::int32_t* after);

  _chart_* m_chart = nullptr;
  ChTopology* m_topology = nullptr;
  const GeodProjection* m_projection = nullptr;
  CMetricGenOptions m_options;
  bool m_buffersReady = false;
};
