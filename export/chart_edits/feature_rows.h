#pragma once
// Bulk work on the feature table of a chart: the fast deletion of many
// objects and the 16-bit value list of attribute 20000.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"

#include "codes/city_plan_codes.h"
#include "support/tool/tool_heap.h"

struct ConversionJob;

inline constexpr std::int32_t kValueListAttr = city_plan::kAttrSubKinds;
inline constexpr int kValueListMost = 255;

// Deletes the rows (the last in the list first, one progress step of the job
// each) without the per-object notifications of ch_DeleteFeature: geometry
// detached and its element deleted when nothing else uses it, links removed
// on both sides, an attribute block of its own freed; the counts (from
// chart::model::countBlockUsers, or null to count each block when needed)
// and the table's "-B-" counts follow. The result of the last element
// deletion.
int DeleteFeatureRows(ConversionJob& job, std::int32_t count, _chart_* chart, const std::int32_t* rows,
                      std::uint32_t* useCounts);

// 20000 when the object has attribute 20000, else 0. out receives the count
// and the values; more than 255 values are cut to the first 255.
int GetAttr20000List(const ChFeature* object, const ChFeatureTable* table, std::uint16_t out[256]);
