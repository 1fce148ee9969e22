#pragma once
// Test helper: road-attribute update files written field by field from the
// stored layout, with the sections a test fills; the file can stop after
// the router one-ways or after the date, as the format allows.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes/byte_io.h"

namespace updatefixture {

struct SubPair {
  std::int32_t from = 0, to = 0;
  std::uint8_t flags = 0;
};

struct SpeedLimit {
  std::uint32_t edge = 0;
  std::uint8_t forward = 0, backward = 0;
};

struct UpdateFileWriter {
  enum class End { kWhole, kAfterOneWays, kAfterDate };

  std::uint32_t format = 3;
  std::uint16_t chartVersion = 12;
  std::vector<std::uint32_t> speeds;
  std::vector<std::uint32_t> noPassageValues;  // two per pair
  std::uint32_t deletions = 0;
  std::vector<std::uint32_t> oneWays;
  std::uint32_t date = 20210305;
  std::vector<std::uint32_t> markers, roadTypes, noTransit, paidRoad, subOneWays;
  std::vector<SubPair> subPairs;
  std::vector<std::uint8_t> skipped;  // written after a nonzero marker when not empty
  std::vector<std::uint32_t> badRoad;
  std::vector<SpeedLimit> speedLimits;
  std::vector<std::uint32_t> restrictions;  // u24 edge, byte bits
  End end = End::kWhole;

  std::vector<std::uint8_t> bytes() const {
    platform::bytes::ByteWriter out;
    auto words = [&](const std::vector<std::uint32_t>& values) {
      out.u32le(static_cast<std::uint32_t>(values.size()));
      for (const std::uint32_t value : values) out.u32le(value);
    };
    out.u32le(format);
    if (format > 2) out.u16le(chartVersion);
    words(speeds);
    out.u32le(static_cast<std::uint32_t>(noPassageValues.size()));
    if (!noPassageValues.empty() && format > 1) out.u32le(deletions);
    for (const std::uint32_t value : noPassageValues) out.u32le(value);
    words(oneWays);
    if (end != End::kAfterOneWays) {
      out.u32le(date);
      if (end == End::kWhole) {
        for (const auto* section : {&markers, &roadTypes, &noTransit, &paidRoad, &subOneWays}) words(*section);
        out.u32le(static_cast<std::uint32_t>(subPairs.size()));
        for (const SubPair& pair : subPairs) {
          out.i32le(pair.from);
          out.i32le(pair.to);
          out.u8(pair.flags);
        }
        out.u8(skipped.empty() ? 0 : 1);
        if (!skipped.empty()) {
          out.u32le(static_cast<std::uint32_t>(skipped.size()));
          out.bytes(skipped.data(), skipped.size());
        }
        words(badRoad);
        out.u32le(static_cast<std::uint32_t>(speedLimits.size()));
        for (const SpeedLimit& limit : speedLimits) {
          out.u24le(limit.edge);
          out.u8(limit.forward);
          out.u8(limit.backward);
          out.zeros(3);
        }
        words(restrictions);
      }
    }
    std::vector<std::uint8_t> file;
    for (const std::byte b : out.data()) file.push_back(static_cast<std::uint8_t>(b));
    return file;
  }
};

}  // namespace updatefixture
