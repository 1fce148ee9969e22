#pragma once
// Packed attribute lists built byte by byte for the readers' tests: values of
// any stored type in any order, with the list header written at the end.

#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/feature_types.h"
#include "platform/bytes/byte_io.h"

namespace output::test {

class AttrListBuilder {
 public:
  AttrListBuilder& raw(std::int16_t code, std::uint8_t type, const std::vector<std::uint8_t>& data) {
    m_values.i16le(code);
    m_values.u8(type);
    m_values.bytes(data.data(), data.size());
    ++m_count;
    return *this;
  }
  AttrListBuilder& real(std::int16_t code, double value) {
    platform::bytes::ByteWriter w;
    w.f64le(value);
    return raw(code, 3, bytesOf(w));
  }
  AttrListBuilder& byte(std::int16_t code, std::uint8_t value) { return raw(code, 4, {value}); }
  AttrListBuilder& int32(std::int16_t code, std::int32_t value) {
    platform::bytes::ByteWriter w;
    w.i32le(value);
    return raw(code, 6, bytesOf(w));
  }
  AttrListBuilder& text(std::int16_t code, const std::string& value) {
    std::vector<std::uint8_t> data(value.begin(), value.end());
    data.push_back(0);
    return raw(code, 8, data);
  }
  // A national text in its UTF-16 form: 27, 2, the units and a zero unit.
  AttrListBuilder& wideText(std::int16_t code, const std::u16string& value) {
    platform::bytes::ByteWriter w;
    w.u8(27);
    w.u8(2);
    for (char16_t unit : value) w.u16le(unit);
    w.u16le(0);
    return raw(code, 8, bytesOf(w));
  }
  AttrListBuilder& byteList(std::int16_t code, const std::vector<std::uint8_t>& values) {
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(values.size())};
    data.insert(data.end(), values.begin(), values.end());
    return raw(code, 2, data);
  }

  // The list bytes: u32 total size, u16 count, the values.
  std::vector<std::uint8_t> bytes() const {
    platform::bytes::ByteWriter w;
    w.u32le(static_cast<std::uint32_t>(6 + m_values.data().size()));
    w.u16le(m_count);
    w.bytes(m_values.data().data(), m_values.data().size());
    return bytesOf(w);
  }

 private:
  static std::vector<std::uint8_t> bytesOf(const platform::bytes::ByteWriter& w) {
    const auto& d = w.data();
    return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(d.data()),
                                     reinterpret_cast<const std::uint8_t*>(d.data()) + d.size());
  }

  platform::bytes::ByteWriter m_values;
  std::uint16_t m_count = 0;
};

inline const ChAttrList* asList(const std::vector<std::uint8_t>& bytes) {
  return reinterpret_cast<const ChAttrList*>(bytes.data());
}

}  // namespace output::test
