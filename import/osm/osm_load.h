#pragma once
// LoadOSM: an OpenStreetMap XML file becomes a new chart of the 'city_plan'
// dictionary in five passes (structure and counts; node and way tables and
// the counting run of the tag mapping; junctions; gaps and counts; geometry
// and objects), then a finishing step. The file is parsed once; the later
// passes read what the first kept of it.

#include <cstdint>

#include "chart/model/chart_handle.h"

struct ConversionJob;

// The default options of the Load OSM dialog: borders, POI, others, roads
// and buildings.
inline constexpr std::uint32_t kOsmDefaultOptions = 15872;

// How the load shares its work and how far its 24-bit fields reach. The
// programs leave it as made; tests and benchmarks tune it. The load writes
// parsedParts.
struct OsmLoadTuning {
  // The threads its passes share work on (0: the builder's number).
  unsigned threads = 0;
  // The least size of the part of the file its first pass gives one thread
  // (0: its own); tests cut small files into many parts.
  std::uint64_t partBytes = 0;
  // The largest value of a 24-bit field; tests narrow it.
  std::uint32_t max24 = 0xFFFFFF;
  // How many parts the first pass parsed the file in (1: one parse of the
  // whole file; 0: the load stopped before).
  std::uint32_t parsedParts = 0;
};

// 1 and the chart in *chart when one was made (a chart made before a later
// pass failed is returned too, after the error line); 0 otherwise (*chart
// untouched when the load stopped before the file was opened, else null).
// scale: compilation scale; language: suffix of the preferred name and
// street keys, or null; bounds: north, west, south, east in degrees, or
// null for the whole world; options: kOsmOpt... bits; reserved: kept, unused.
// Messages and progress go to the job; tuning (null: the defaults) is read
// and its parsedParts written.
int LoadOSM(ConversionJob& job, const char* path, _chart_** chart, double scale, const char* language,
            const double* bounds, std::uint32_t options, int reserved, OsmLoadTuning* tuning = nullptr);
