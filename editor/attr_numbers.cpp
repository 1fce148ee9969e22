/*
 * Turns a double into the stored bytes of a dictionary type and reads such bytes back as a double.
 * Each direction is one switch on the type code; types it does not name take the integer path,
 * whose width comes from Dict_TypeSize. No state is kept between calls.
 */
#include "editor/attr_numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chart/model/attr_list.h"
#include "support/dictionary/dict_values.h"

namespace editor {

namespace {

std::string numberText(double value) {
  // The bound keeps the cast to long long in range, so 12.0 gives "12". Fractions and larger
  // numbers get the six significant digits of "%g": 2.5 gives "2.5" and 1e15 gives "1e+15".
  if (value == std::trunc(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

std::vector<std::uint8_t> EncodeAttrNumber(double value, int type) {
  std::vector<std::uint8_t> bytes;
  switch (type) {
    case kChAttrText: {
      const std::string text = numberText(value);
      bytes.assign(text.begin(), text.end());
      bytes.push_back(0);
      break;
    }
    case kChAttrWideText: {
      for (const char c : numberText(value)) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), 0});
      bytes.insert(bytes.end(), {0, 0});
      break;
    }
    case kChAttrReal:
    case kChAttrRealOneDecimal: {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &value, sizeof bits);
      for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
      break;
    }
    default: {
      // lround takes halves away from zero, and a negative number becomes two's complement: -2 in
      // a two-byte type is stored as FE FF.
      const auto whole = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value)));
      const std::size_t size = Dict_TypeSize(type);
      for (std::size_t i = 0; i < size && i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(whole >> (8 * i)));
      break;
    }
  }
  return bytes;
}

double DecodeAttrNumber(const std::uint8_t* data, int type) {
  if (!data) return 0;
  switch (type) {
    case kChAttrText: return std::atof(reinterpret_cast<const char*>(data));
    case kChAttrReal:
    case kChAttrRealOneDecimal: {
      std::uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(data[i]) << (8 * i);
      double value = 0;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    default: {
      const std::size_t size = Dict_TypeSize(type);
      if (size == 0 || size > 4) return data[0];
      std::uint32_t whole = 0;
      for (std::size_t i = 0; i < size; ++i) whole |= static_cast<std::uint32_t>(data[i]) << (8 * i);
      // Types 5 and 6 are the signed 16- and 32-bit integers; the others
      // (bytes, enumerations, unsigned numbers, dates) are unsigned.
      if (type != 5 && type != 6) return whole;
      // FE FF as type 5 reads as 65534; its top bit is set, so 65536 is taken off and -2 remains.
      // The sum is 64-bit because four-byte values need 2^32 subtracted.
      const std::uint32_t sign = 1u << (8 * size - 1);
      const std::int64_t widened = (whole & sign) ? static_cast<std::int64_t>(whole) - (std::int64_t{1} << (8 * size))
                                                  : static_cast<std::int64_t>(whole);
      return static_cast<double>(widened);
    }
  }
}

}  // namespace editor
