#pragma once
// The router chart of an export: the roads, No Passage lines and service
// lines of one level of the working chart copied with their elements into a
// working chart in the cell dictionary, with the routing attributes and the
// street names the route planning and the address search read.

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"

struct ConversionJob;

// The street name of a road: 60030, else 60010, without leading and
// trailing blanks and label codes (with option 0x4000 a leading road-number
// code moves behind the name after a "/"), with its alternative names.
std::u16string RouterStreetName(const ChFeature* road, std::uint32_t codePage, std::uint32_t options);

// The router chart of the level, named by the path; null (after its message)
// when the dictionary or the chart cannot be had or the source has no road.
// A failed object copy is reported and the chart still returned.
_chart_* CopyRouterData(ConversionJob& job, _chart_* source, const char* routerPath, std::int32_t level,
                        std::uint32_t codePage, std::uint32_t options);
