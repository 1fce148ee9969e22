#pragma once
// FinalizeOSM: a loaded 'city_plan' chart completed for address search and
// display with the administrative levels the user chose: settlement points,
// administrative names on roads (split at boundaries) and addresses,
// display levels by size, duplicate addresses and points of interest
// removed, addresses checked against their streets, street and address labels.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"

struct ConversionJob;

// Levels are OSM administrative levels 1-11, 0 for none. 0 on success.
// Progress and messages go to the job.
int FinalizeOSM(ConversionJob& job, _chart_* chart, const int townLevels[4], int regionLevel, int districtLevel,
                int territoryLevel);

// The steps, each on the chart alone, reporting to the job.
int MakeSettlementPoints(ConversionJob& job, _chart_* chart, int townLevel, int regionLevel, int districtLevel,
                         int territoryLevel);
int AssignAdminNames(ConversionJob& job, _chart_* chart, int attributeCode, int level);
void SetDisplayLevelsBySize(ConversionJob& job, _chart_* chart);
int RemoveDuplicatePoi(ConversionJob& job, _chart_* chart);
int MakeStreetLabels(ConversionJob& job, _chart_* chart);
int StyleAddressLabels(ConversionJob& job, _chart_* chart);

// Orders of national-text attributes: missing first, shorter first, then
// without regard to case and accents.
int CompareAttrText(ChFeatureTable* table, std::int32_t rowA, std::int32_t rowB, int code);
int CompareAddressOrder(ChFeatureTable* table, std::int32_t rowA, std::int32_t rowB);
int CompareStreetOrder(ChFeatureTable* table, std::int32_t rowA, std::int32_t rowB);
