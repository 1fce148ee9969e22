#pragma once
// The Polish map writer: the routing network of a 'city_plan' chart as
// Polish map text (header, country, region and city tables, turn
// restrictions, and one [POLYLINE] per edge of every road of the most
// detailed level), for routing tools that read the format.

#include <functional>
#include <string>

#include "chart/model/chart_handle.h"

struct ConversionJob;

// Chart point to latitude and longitude in degrees; false when it fails.
using PolishChartToGeo = std::function<bool(_xy_ point, double& lat, double& lon)>;
// Shows a message box's text (the host's message box; a test records it).
using PolishMessageBox = std::function<void(const std::string& text)>;

// The conversion through the chart's own projection.
PolishChartToGeo PolishChartProjection(const _chart_* chart);

// 1 when the whole file was written, 0 otherwise (with a message box). The
// file is written under a temporary name beside the target and renamed into
// place at the end, so a failure leaves an earlier file as it was. version is
// the program's version text (spaces removed, commas made points in the
// file). Warnings and progress go to the job.
int WritePolishMap(ConversionJob& job, _chart_* chart, const char* path, const PolishChartToGeo& toGeo,
                   const PolishMessageBox& messageBox, const std::string& version);
