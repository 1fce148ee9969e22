/*
 * Reads attribute values out of a feature's attribute list, either one code per list search or
 * several codes in a single walk. The integer readers build on FeatureAttrData: they take the
 * stored bytes and the value type it reports, and widen them to 64 bits. The list test goes
 * through the visitor in the header, which relies on FeatureAttrListBytes to reject other value
 * types.
 */
#include "export/route_index/feature_attrs.h"

#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"
#include "platform/bytes/byte_io.h"

namespace export_route {

const std::uint8_t* FeatureAttrData(const ChFeature* record, std::int16_t code, std::uint8_t* type) {
  if (record == nullptr) return nullptr;
  const ChAttrList* list = ch_GetFeatureAttrList(record);
  return list != nullptr ? ch_FindAttrValue(list, code, type) : nullptr;
}

FeatureAttrValues::FeatureAttrValues(const ChFeature* record, std::span<const std::int16_t> codes) {
  if (codes.size() > kHeldCodes) m_more.resize(codes.size());
  // The span points into this object's own array or vector, so m_more has to reach its final size
  // first, and a copied object would look into the old one.
  m_found = m_more.empty() ? std::span<Found>(m_held.data(), codes.size()) : std::span<Found>(m_more);
  for (std::size_t k = 0; k < codes.size(); ++k) m_found[k].code = codes[k];
  const ChAttrList* list = record != nullptr ? ch_GetFeatureAttrList(record) : nullptr;
  if (list == nullptr) return;
  std::size_t left = m_found.size();
  chart::model::AttrCursor cursor(list);
  // The null test keeps the first value when a code occurs twice in the list, and the countdown
  // ends the walk once each requested code has its value.
  while (left > 0 && cursor.next())
    for (Found& found : m_found)
      if (found.code == cursor.code() && found.data == nullptr) {
        found.type = cursor.type();
        found.data = cursor.data();
        --left;
      }
}

const std::uint8_t* FeatureAttrValues::data(std::int16_t code, std::uint8_t* type) const {
  for (const Found& found : m_found)
    if (found.code == code) {
      if (found.data != nullptr && type != nullptr) *type = found.type;
      return found.data;
    }
  return nullptr;
}

bool FeatureAttrInt(const ChFeature* record, std::int16_t code, std::int64_t* value) {
  std::uint8_t type = 0;
  const std::uint8_t* data = FeatureAttrData(record, code, &type);
  if (data == nullptr) return false;
  using platform::bytes::loadLe;
  // The type decides width and sign: the bytes FF FF give -1 as type 5 but 65535 as type 14 or
  // 251. List types fall to the default and are refused.
  switch (type) {
    case 1:
    case 252: *value = data[0]; return true;
    case 4: *value = static_cast<std::int8_t>(data[0]); return true;
    case 5: *value = static_cast<std::int16_t>(loadLe(data, 2)); return true;
    case 6:
    case 7: *value = static_cast<std::int32_t>(loadLe(data, 4)); return true;
    case 14:
    case 251: *value = static_cast<std::int64_t>(loadLe(data, 2)); return true;
    case 250: *value = static_cast<std::int64_t>(loadLe(data, 4)); return true;
    default: return false;
  }
}

std::int64_t FeatureAttrIntOr(const ChFeature* record, std::int16_t code, std::int64_t fallback) {
  std::int64_t value = 0;
  return FeatureAttrInt(record, code, &value) ? value : fallback;
}

bool FeatureAttrListBytes(const ChFeature* record, std::int16_t code, const std::uint8_t** data, std::uint8_t* type) {
  *data = FeatureAttrData(record, code, type);
  // The type is read only after data was found, so its pointer must not be null.
  return *data != nullptr && (*type == 2 || *type == 22);
}

bool FeatureAttrListHas(const ChFeature* record, std::int16_t code, std::uint32_t value) {
  bool found = false;
  FeatureAttrListEach(record, code, [&](std::uint32_t item) { found = found || item == value; });
  return found;
}

}  // namespace export_route
