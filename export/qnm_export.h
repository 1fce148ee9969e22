#pragma once
// The export driver: one chart in the city dictionary becomes a packaged map
// (".qnm"). SaveQNM checks and analyses the chart, prepares it (buildings,
// height marks, hidden objects, scale levels), builds the table of the
// objects that go into the map, hands groups of them to the writers, writes
// the catalogue and finishes the package with its route index and search
// data.

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"
#include "export/export_steps.h"

struct ConversionJob;
struct DictNode;
struct GraphDict_t;

// 1 when the package was written without error, 0 otherwise. The export
// takes over the caller's reference to the chart: to give memory back it
// saves the chart in its working folder, closes it and goes on with a
// smaller copy it opens itself, maybe more than once. On return `chart` is
// the caller's reference to the chart the export ended with (null when a
// copy could not be opened), and the job's workChartCloses is 0 when that is
// still the chart it was given. excluded: count, then the excluded road
// classes; null when none. The export reports to the job and hands it to its
// steps.
int SaveQNM(ConversionJob& job, _chart_*& chart, GraphDict_t* graphicDictionary, const char* outputPath,
            const DictNode* rules, const char* language, int codePage, int cellSize, const std::int32_t* excluded,
            int gridInfRouter, std::uint32_t flags);

// The "TP" lines and the saving time read the job's clock; its wait cursor
// shows while long steps run.

