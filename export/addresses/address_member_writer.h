#pragma once
// Writing the member "address" of a package (layout: kwlib/search/
// address_member.h): the house numbers of the source chart's address points
// grouped by the router's street they name, keyed by that street's road row
// + 1, with their positions in radians and ranges placed before their end
// house.

#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "kwlib/search/address_member.h"

struct ConversionJob;

inline constexpr std::size_t kHouseNumberChars = 64;
inline constexpr std::size_t kMissingStreetExamples = 15;

// Results of SaveAddresses.
inline constexpr int kAddressesSaved = 0;
inline constexpr int kAddressesNoMemory = 1;
inline constexpr int kAddressesNoStreets = 3;  // no street names, or the file not written
inline constexpr int kAddressesNone = 8;       // no addresses, no roads, or no address on a street

// Puts each range (A->B, A=>B) right before the house numbered B: the first
// such house after it or before it moves behind it, unless the next house is
// that house already.
void PlaceHouseRanges(std::vector<AddressMemberHouse>* houses);

// The address features are rows of the source chart (address points of
// class 60020 are taken, others passed over); the road chart is the router.
// Progress and the warning about addresses without streets go to the job.
int SaveAddresses(ConversionJob& job, _chart_* source, std::vector<std::int32_t> addressRows, std::uint32_t codePage,
                  const std::string& outputPath, _chart_* roadChart);
