#pragma once
// Loading an S-57 edition 3 data set into an open chart: its catalogue, the
// data-set description, the chart's coordinates (geographic, in units of
// 1/COMF degree), the dictionary, the cell's records and the links between
// features. Every finding goes to the S-57 message log, and the loader
// prints its progress lines there.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "formats/iso8211/iso8211.h"

class DictHandle;

// source: the path of a cell or catalogue (stream kind 1), or a name when the
// cell is a memory block (stream kind 3). The chart's topology must be
// initialised empty. 0 loaded; 1 not usable (the chart keeps what was made).
// DX90 data sets (library option 11 set to 2) are not read by this loader.
int S57_LoadCell(const char* source, _chart_** chart, void* messageList, int streamKind, Iso8211Block* block);
int S57_LoadCellFile(const char* source, _chart_** chart, void* messageList);

// Chart point ↔ geographic point (radians) through the chart's projection
// functions; the integer form rounds half away from zero. 0, or 1 when the
// chart has no projection functions or the point does not convert.
int S57_ChartToGeo(const _chart_* chart, _xy_ point, double* lat, double* lon);
int S57_GeoToChart(const _chart_* chart, _xy_* point, double lat, double lon);

// The loaded dictionary for a data set's PRSP, STED, PRED and PROF, or null.
DictHandle* S57_ChooseDictionary(const char* prsp, const char* sted, const char* pred, int prof);
