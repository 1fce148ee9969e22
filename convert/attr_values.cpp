#include "convert/attr_values.h"

#include <cstring>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "convert/object_services.h"
#include "support/dictionary/dict_handle.h"

namespace {

void appendLE(std::vector<std::uint8_t>& bytes, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t readLE(const std::uint8_t* data, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(data[i]) << (8 * i);
  return value;
}

}  // namespace

int ConvNumberType(const DictHandle* dictionary, std::int32_t attributeCode) {
  return Dict_GetAttrType(Dict_AttrItemByCode(attributeCode, dictionary), dictionary) & 0xFF;
}

std::vector<std::uint8_t> ConvEncodeNumber(const DictHandle* dictionary, std::int32_t attributeCode, double value) {
  std::uint8_t bytes[kConvNumberBytes];
  const std::size_t count = ConvEncodeNumberOfType(ConvNumberType(dictionary, attributeCode), value, bytes);
  return std::vector<std::uint8_t>(bytes, bytes + count);
}

std::size_t ConvEncodeNumberOfType(int type, double value, std::uint8_t* out) {
  const auto put = [out](std::uint64_t bits, std::size_t width, std::size_t at = 0) {
    for (std::size_t i = 0; i < width; ++i) out[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return at + width;
  };
  const auto whole = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
  switch (type) {
    case 1: case 4: case 252: return put(whole, 1);
    case 5: case 14: case 251: return put(whole, 2);
    case 2: out[0] = 1; return put(whole, 1, 1);
    case 22: put(1, 2); return put(whole, 2, 2);
    case 3: case 11: {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &value, sizeof bits);
      return put(bits, 8);
    }
    case 21: {
      const auto single = static_cast<float>(value);
      std::uint32_t bits = 0;
      std::memcpy(&bits, &single, sizeof bits);
      return put(bits, 4);
    }
    default: return put(whole, 4);
  }
}

std::vector<std::uint8_t> ConvEncodeByteList(const std::vector<std::uint8_t>& values) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(values.size() + 1);
  bytes.push_back(static_cast<std::uint8_t>(values.size()));
  for (const std::uint8_t v : values) bytes.push_back(v);
  return bytes;
}

std::vector<std::uint8_t> ConvEncodeShortList(const std::vector<std::uint16_t>& values) {
  std::vector<std::uint8_t> bytes;
  appendLE(bytes, values.size(), 2);
  for (const std::uint16_t v : values) appendLE(bytes, v, 2);
  return bytes;
}

int ConvSetObjNumber(const DictHandle* dictionary, ChFeature* feature, std::int32_t attributeCode, double value,
                     ChFeatureTable* table, int options) {
  const std::vector<std::uint8_t> bytes = ConvEncodeNumber(dictionary, attributeCode, value);
  return ConvSetObjAttr(dictionary, feature, attributeCode, bytes.data(), table, options);
}

int ConvSetObjWide(const DictHandle* dictionary, ChFeature* feature, std::int32_t attributeCode,
                   std::u16string_view text, ChFeatureTable* table, int options) {
  const std::string stored = ConvWideToNational(text);
  return ConvSetObjAttr(dictionary, feature, attributeCode, stored.data(), table, options);
}

int ConvSetObjByteList(const DictHandle* dictionary, ChFeature* feature, std::int32_t attributeCode,
                       const std::vector<std::uint8_t>& values, ChFeatureTable* table, int options) {
  const std::vector<std::uint8_t> bytes = ConvEncodeByteList(values);
  return ConvSetObjAttr(dictionary, feature, attributeCode, bytes.data(), table, options);
}

int ConvSetObjShortList(const DictHandle* dictionary, ChFeature* feature, std::int32_t attributeCode,
                        const std::vector<std::uint16_t>& values, ChFeatureTable* table, int options) {
  const std::vector<std::uint8_t> bytes = ConvEncodeShortList(values);
  return ConvSetObjAttr(dictionary, feature, attributeCode, bytes.data(), table, options);
}

std::optional<double> ConvNumberAttr(const ChFeature* record, std::int32_t attributeCode) {
  if (!record) return std::nullopt;
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(record), static_cast<std::int16_t>(attributeCode), &type);
  if (!data) return std::nullopt;
  return ConvNumberValue(type, data);
}

void ConvNumberAttrs(const ChFeature* record, std::span<const std::int32_t> codes, std::optional<double>* numbers) {
  // Codes not yet met, one bit each; a longer request asks code by code.
  constexpr std::size_t kMostCodes = 64;
  if (codes.size() > kMostCodes) {
    for (std::size_t k = 0; k < codes.size(); ++k) numbers[k] = ConvNumberAttr(record, codes[k]);
    return;
  }
  for (std::size_t k = 0; k < codes.size(); ++k) numbers[k].reset();
  if (!record) return;
  std::uint64_t open = codes.size() == kMostCodes ? ~std::uint64_t{0} : (std::uint64_t{1} << codes.size()) - 1;
  // The low six bits of each code asked for: most values of a list are
  // passed over on one test.
  std::uint64_t asked = 0;
  for (const std::int32_t code : codes) asked |= std::uint64_t{1} << (static_cast<std::uint16_t>(code) & 63);
  chart::model::AttrCursor cursor(ch_GetFeatureAttrList(record));
  while (open != 0 && cursor.next()) {
    if ((asked >> (static_cast<std::uint16_t>(cursor.code()) & 63) & 1) == 0) continue;
    for (std::size_t k = 0; k < codes.size(); ++k) {
      // The first value of a code answers, number or not.
      if ((open >> k & 1) == 0 || static_cast<std::int16_t>(codes[k]) != cursor.code()) continue;
      numbers[k] = ConvNumberValue(cursor.type(), cursor.data());
      open &= ~(std::uint64_t{1} << k);
    }
  }
}

std::optional<double> ConvNumberValue(std::uint8_t type, const std::uint8_t* data) {
  switch (type) {
    case 1: case 4: case 252: return data[0];
    case 5: return static_cast<std::int16_t>(readLE(data, 2));
    case 14: case 251: return static_cast<double>(readLE(data, 2));
    case 6: case 7: case 9: return static_cast<std::int32_t>(readLE(data, 4));
    case 250: return static_cast<double>(readLE(data, 4));
    case 3: case 11: {
      const std::uint64_t bits = readLE(data, 8);
      double value = 0;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case 21: {
      const auto bits = static_cast<std::uint32_t>(readLE(data, 4));
      float value = 0;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    default: return std::nullopt;
  }
}

std::vector<std::uint16_t> ConvListAttr(const ChFeature* record, std::int32_t attributeCode) {
  std::vector<std::uint16_t> values;
  if (!record) return values;
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(record), static_cast<std::int16_t>(attributeCode), &type);
  if (!data) return values;
  if (type == kChAttrEnumList) {
    for (int i = 0; i < data[0]; ++i) values.push_back(data[1 + i]);
  } else if (type == kChAttrEnum16List) {
    const auto count = static_cast<int>(readLE(data, 2));
    for (int i = 0; i < count; ++i) values.push_back(static_cast<std::uint16_t>(readLE(data + 2 + 2 * i, 2)));
  }
  return values;
}
