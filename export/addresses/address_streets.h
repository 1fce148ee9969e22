#pragma once
// Street names of a router chart and of the source chart's addresses: the
// router's list of named streets, the street name an address point names,
// and the artificial streets the router gets for addresses whose street it
// lacks. Names are UTF-16; plain chart texts are read in the export's code
// page.

#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "codes/city_plan_codes.h"

struct ConversionJob;

inline constexpr std::uint16_t kAddressPointClass = city_plan::kClassAddressPoint;
inline constexpr std::size_t kStreetNameCapacity = 1024;

struct StreetEntry {
  std::int32_t row = 0;
  std::u16string name;
};

// Shorter names first; names of one length compare without regard to case
// after diacritics are folded.
int CompareStreetEntries(const StreetEntry& a, const StreetEntry& b);

// The named streets of the router (class 1652 with 148 = "#" and 102),
// cleaned of label codes and "/..." road numbers before " (", sorted and
// without neighbours that compare equal.
std::vector<StreetEntry> BuildStreetNameList(std::uint32_t codePage, ChFeatureTable* router);

// The entry of the sorted list whose name compares equal, or null.
const StreetEntry* FindStreetEntry(const std::vector<StreetEntry>& list, const std::u16string& name);

// The node of an address point (class 60020 on a node of the chart), 0 when
// the record is none.
std::int32_t AddressPointNode(_chart_* chart, const ChFeature* record);

// The name with the object's alternative names (61063, then the first of
// 61065, 61062 and 61064) appended in brackets, cut to capacity - 1.
void AppendAlternativeNames(std::u16string* name, std::uint32_t codePage, const ChFeature* object,
                            std::size_t capacity);

// The street an address object names; false when it has no house number
// (60040) or names no street.
bool GetAddressStreetName(std::u16string* name, std::uint32_t codePage, const ChFeature* object,
                          std::size_t capacity = kStreetNameCapacity);

// Gives the router a street line for every street name that addresses of the
// source name and the router lacks. 0; 1 out of memory; 8 when both charts
// are empty.
int AddAddressStreets(ConversionJob& job, _chart_* router, std::uint32_t codePage, _chart_* source);

// Leading blanks, and a leading label code (a tilde and a bracket up to the
// first "]"), removed.
void StripLeadingLabelCode(std::u16string* name);
