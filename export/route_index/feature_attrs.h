#pragma once
// Attribute values of chart features as numbers and byte lists, whatever
// numeric value type the dictionary gives the attribute: what the router,
// the route-index makers and the road update read.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "chart/model/feature_types.h"

namespace export_route {

// The stored value of a feature's attribute and its value type; null when
// the feature or the attribute is absent.
const std::uint8_t* FeatureAttrData(const ChFeature* record, std::int16_t code, std::uint8_t* type);
// The stored value of a text attribute as a C string; null when absent.
inline const char* FeatureAttrText(const ChFeature* record, std::int16_t code) {
  std::uint8_t type = 0;
  return reinterpret_cast<const char*>(FeatureAttrData(record, code, &type));
}

// The first values of a few codes in a feature's list, found in one walk:
// the same values FeatureAttrData gives one code at a time, for a reader
// that asks about many codes of which most are absent.
class FeatureAttrValues {
 public:
  FeatureAttrValues(const ChFeature* record, std::span<const std::int16_t> codes);
  FeatureAttrValues(const FeatureAttrValues&) = delete;
  FeatureAttrValues& operator=(const FeatureAttrValues&) = delete;
  // As FeatureAttrData for a code among those given; null otherwise.
  const std::uint8_t* data(std::int16_t code, std::uint8_t* type) const;

 private:
  struct Found {
    std::int16_t code = 0;
    std::uint8_t type = 0;
    const std::uint8_t* data = nullptr;
  };
  // A road's reads fit in place: the router copy makes one of these per
  // object on every thread, where a heap block each would queue the threads
  // on malloc's shared arena.
  static constexpr std::size_t kHeldCodes = 24;
  std::array<Found, kHeldCodes> m_held;
  std::vector<Found> m_more;  // when asked about more codes than held
  std::span<Found> m_found;
};

// The integer value of a feature's attribute (the numeric value types and
// the first value of an enumeration); false when absent or not numeric.
bool FeatureAttrInt(const ChFeature* record, std::int16_t code, std::int64_t* value);
std::int64_t FeatureAttrIntOr(const ChFeature* record, std::int16_t code, std::int64_t fallback);
// True when the attribute is a list (of bytes or of 16-bit values) holding
// the value.
bool FeatureAttrListHas(const ChFeature* record, std::int16_t code, std::uint32_t value);
// The stored data of a list attribute (type 2: u8 count and bytes; type 22:
// u16 count and u16 values); false when absent or of another type.
bool FeatureAttrListBytes(const ChFeature* record, std::int16_t code, const std::uint8_t** data, std::uint8_t* type);
// Calls visit with every value of a list attribute.
template <typename Visit>
void FeatureAttrListEach(const ChFeature* record, std::int16_t code, Visit visit) {
  const std::uint8_t* data = nullptr;
  std::uint8_t type = 0;
  if (!FeatureAttrListBytes(record, code, &data, &type)) return;
  if (type == 2) {
    for (std::uint32_t k = 0; k < data[0]; ++k) visit(std::uint32_t(data[1 + k]));
  } else {
    const std::uint32_t count = data[0] | data[1] << 8;
    for (std::uint32_t k = 0; k < count; ++k) visit(std::uint32_t(data[2 + 2 * k] | data[3 + 2 * k] << 8));
  }
}

}  // namespace export_route
