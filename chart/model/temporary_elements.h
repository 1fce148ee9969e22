#pragma once
// Scratch elements in a chart's topology: elements made only to compute
// something (unions of outlines, for instance) and deleted again, without the
// chart counting a change, logging one or losing its extent. New records go
// to the end of their tables while the scope is open, so everything at or
// after the remembered ends is scratch.

#include <cstdint>

#include "chart/model/topology.h"

struct ChTemporaryScope {
  std::uint32_t modifications = 0;
  std::int32_t changeLogCount = 0;
  std::uint32_t* changeLog = nullptr;
  std::int32_t width = 0, height = 0, xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  bool appendOnly = false;
  // Record counts of nodes, edges, lines and areas when the scope opened.
  std::int32_t nodeEnd = 0, edgeEnd = 0, lineEnd = 0, areaEnd = 0;
};

// Remembers the state, stops change logging, opens the extent to the whole
// integer plane and switches append mode on. False without tables.
bool ch_BeginTemporaryElements(ChTopology* topology, ChTemporaryScope* scope);
// Deletes every live area, line, edge and node made since the scope opened
// (in that order) and restores the remembered state.
void ch_EndTemporaryElements(ChTopology* topology, const ChTemporaryScope& scope);
