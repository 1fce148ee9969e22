#pragma once
// Dataset handles: the 32-bit numbers scripts and Java programs hold for the
// charts of the document (a pointer does not fit). One process-wide table:
// 0 is never a handle, a number is never given twice, and a chart's number
// is dropped when the document lets the chart go.

#include <cstdint>

struct _chart_;

// The chart's handle, made on first use; 0 for a null chart.
std::uint32_t DatasetHandleOf(_chart_* chart);
// The chart a handle names, or null for 0, an unknown or a dropped number.
_chart_* ChartOfDatasetHandle(std::uint32_t handle);
// Drops the chart's number.
void ForgetDatasetHandle(_chart_* chart);
// Gives a chart that left the document and came back its old number again
// (a chart turned into a raster chart keeps its handle); false when the
// number was never given or names another chart now.
bool RestoreDatasetHandle(_chart_* chart, std::uint32_t handle);
