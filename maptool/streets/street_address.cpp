// The "address" member: per street its house numbers, as points in radians
// and texts in the map's code page. A text holding "->" opens a range whose
// end the next house's number closes.
//
//   0   u16 880
//   2   u32 number of streets n
//   6   n entries: u32 street item, u32 offset of the house data counted
//       from the end of the entries, u32 length of the house data
//   ..  house data: f32 latitude, f32 longitude (radians), zero-terminated text

#include <algorithm>
#include <cstring>
#include <string>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/text/text.h"
#include "maptool/search/search_alphabet.h"
#include "maptool/streets/street_builder.h"
#include "platform/bytes/byte_io.h"

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

constexpr std::uint16_t kAddressMagic = 880;
constexpr std::uint64_t kAddressHead = 6;
constexpr std::uint64_t kAddressEntry = 12;
constexpr std::size_t kAlphabetTextLimit = 512;

float loadF32(const std::uint8_t* at) {
  const std::uint32_t bits = loadU32le(at);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::int32_t radiansToUnits(float radians) {
  const double units = double(radians) * kStreetRadiansToUnits;
  if (!(units > -2147483648.0 && units < 2147483648.0)) return 0;
  return static_cast<std::int32_t>(units);
}


}  // namespace

std::int32_t ReadAddressMember(StreetSearchBuilder* builder, const std::uint8_t* bytes, std::uint64_t size,
                                      std::uint32_t streetItems, std::vector<std::int32_t>* itemAddress) {
  itemAddress->assign(streetItems, -1);
  builder->addresses.clear();
  builder->sortHouses = true;
  if (bytes == nullptr) return kStreetNoAddress;
  if (size < kAddressHead || loadU16le(bytes) != kAddressMagic) return kStreetAddressMalformed;
  const std::uint32_t n = loadU32le(bytes + 2);
  const std::uint64_t entriesEnd = kAddressHead + kAddressEntry * n;
  if (n > streetItems || entriesEnd > size) return kStreetAddressMalformed;
  std::int32_t result = kStreetOk;
  builder->addresses.reserve(n);
  std::u16string upper;
  for (std::uint32_t e = 0; e < n; ++e) {
    const std::uint8_t* entryBytes = bytes + kAddressHead + kAddressEntry * e;
    AddressEntry entry;
    entry.streetItem = loadU32le(entryBytes);
    const std::uint64_t offset = loadU32le(entryBytes + 4), length = loadU32le(entryBytes + 8);
    if (entry.streetItem >= streetItems) {
      result = kStreetAddressBugs;
      builder->addresses.push_back(std::move(entry));
      continue;
    }
    (*itemAddress)[entry.streetItem] = static_cast<std::int32_t>(e);
    // Computed in 64 bits: offsets and lengths near 2^32 cannot wrap.
    const std::uint64_t first = entriesEnd + offset, end = first + length;
    if (end > size) {
      result = kStreetAddressBugs;
      builder->addresses.push_back(std::move(entry));
      continue;
    }
    entry.houses.reserve(std::min<std::uint64_t>(length / 10, 1u << 16));
    bool rangeOpen = false;
    std::int32_t rangeEnd = 0;
    for (std::uint64_t at = first; at + 8 < end;) {
      AddressHouse house;
      house.lat = radiansToUnits(loadF32(bytes + at));
      house.lon = radiansToUnits(loadF32(bytes + at + 4));
      std::uint64_t stop = at + 8;
      while (stop < end && bytes[stop] != 0) ++stop;
      house.text.assign(reinterpret_cast<const char*>(bytes + at + 8), stop - (at + 8));
      at = stop + 1;
      house.wide = SearchText_Wide(builder->codePage, house.text);
      if (house.wide.size() <= kAlphabetTextLimit) {
        Alphabet_AddText(&builder->alphabet, house.wide);
        upper = house.wide;
      } else {
        upper = house.wide.substr(0, kAlphabetTextLimit);
        Alphabet_AddText(&builder->alphabet, upper);
      }
      for (char16_t& c : upper) c = SearchText_UpperUnit(c);
      Alphabet_AddText(&builder->alphabet, upper);
      const std::size_t arrow = house.text.find("->");
      if (arrow != std::string::npos) {
        if (rangeOpen) result = kStreetAddressBugs;
        if (entry.houses.empty()) builder->sortHouses = false;
        rangeOpen = true;
        rangeEnd = str_ToInt(house.text.c_str() + arrow + 2);
      } else if (rangeOpen) {
        if (str_ToInt(house.text.c_str()) != rangeEnd) result = kStreetAddressBugs;
        rangeOpen = false;
      }
      entry.houses.push_back(std::move(house));
    }
    builder->addresses.push_back(std::move(entry));
  }
  return result;
}
