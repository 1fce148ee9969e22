#include "chart/model/detail/chart_form_codec.h"

namespace chart::model::detail {

namespace {

constexpr std::int32_t kNegativeUnderHundred = 32767;  // hundreds mark of a z from -99 to -1

}  // namespace

std::size_t putVarCount(std::uint8_t* out, std::uint32_t v) {
  const std::uint32_t w = v << 2;
  const std::size_t k = w <= 0xFF ? 1 : w <= 0xFFFF ? 2 : w <= 0xFFFFFF ? 3 : 4;
  const std::uint32_t coded = w | static_cast<std::uint32_t>(k - 1);
  for (std::size_t i = 0; i < k; ++i) out[i] = static_cast<std::uint8_t>(coded >> (8 * i));
  return k;
}

std::uint32_t readVarCount(ByteReader& reader) {
  const std::uint8_t first = reader.u8();
  const std::size_t k = (first & 3u) + 1;
  std::uint32_t coded = first;
  const std::uint8_t* rest = k > 1 ? reader.bytes(k - 1) : nullptr;
  for (std::size_t i = 1; rest && i < k; ++i) coded |= static_cast<std::uint32_t>(rest[i - 1]) << (8 * i);
  return reader.ok() ? coded >> 2 : 0;
}

bool depthStorable(std::int32_t z) {
  const std::int32_t h = z / 100;
  return h >= -32768 && h < kNegativeUnderHundred;
}

std::size_t putDepth(std::uint8_t* out, std::int32_t z) {
  const std::int32_t h = z / 100;
  const std::int32_t r = z - 100 * h;
  const auto remainder = static_cast<std::uint8_t>((r < 0 ? -r : r) << 1);
  if (z < 0 && h == 0) {
    out[0] = remainder | 1u;
    out[1] = static_cast<std::uint8_t>(kNegativeUnderHundred & 0xFF);
    out[2] = static_cast<std::uint8_t>(kNegativeUnderHundred >> 8);
    return 3;
  }
  if (h >= 0 && h <= 255) {
    out[0] = remainder;
    out[1] = static_cast<std::uint8_t>(h);
    return 2;
  }
  const auto field = static_cast<std::uint16_t>(static_cast<std::int16_t>(h));
  out[0] = remainder | 1u;
  out[1] = static_cast<std::uint8_t>(field & 0xFF);
  out[2] = static_cast<std::uint8_t>(field >> 8);
  return 3;
}

std::int32_t readDepth(ByteReader& reader) {
  const std::uint8_t first = reader.u8();
  const std::int32_t r = first >> 1;
  if (!(first & 1u)) return 100 * static_cast<std::int32_t>(reader.u8()) + r;
  const auto field = static_cast<std::int16_t>(reader.u16le());
  if (field == kNegativeUnderHundred) return -r;
  if (field < 0) return 100 * field - r;
  return 100 * field + r;
}

}  // namespace chart::model::detail
