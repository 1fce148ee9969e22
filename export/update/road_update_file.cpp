#include "export/update/road_update_file.h"

#include <cstdio>
#include <new>
#include <span>

#include "platform/bytes/byte_io.h"

namespace export_update {

namespace {

using platform::bytes::ByteReader;

// The counts come from the file: a section is read only when its bytes are
// there, so a bad count fails as a short read and never allocates first.
bool readCount(ByteReader& in, std::uint32_t itemBytes, std::uint32_t* count) {
  *count = in.u32le();
  return in.ok() && std::uint64_t(*count) * itemBytes <= in.remaining();
}

bool readWords(ByteReader& in, std::vector<std::uint32_t>* out) {
  std::uint32_t count = 0;
  if (!readCount(in, 4, &count)) return false;
  out->resize(count);
  for (std::uint32_t& word : *out) word = in.u32le();
  return in.ok();
}

NoPassagePair subRouterPair(std::int32_t from, std::int32_t to, std::uint8_t flags) {
  auto edgeOf = [](std::int32_t edge) {
    const std::uint32_t magnitude = static_cast<std::uint32_t>(edge < 0 ? -std::int64_t(edge) : edge) & kPairEdgeMask;
    return magnitude | (edge < 0 ? kPairAgainst : 0u);
  };
  NoPassagePair pair{edgeOf(from), edgeOf(to)};
  if (flags & 1) {
    if (flags & 0x18) pair.from |= kPairOtherChart;
    if (flags & 0x06) pair.to |= kPairOtherChart;
  }
  return pair;
}

std::string formatted(const char* format, std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b, c);
  return line;
}

bool readRouterSections(ByteReader& in, RoadUpdateFile* u) {
  if (!readWords(in, &u->speeds)) return false;
  std::uint32_t values = 0;
  if (!readCount(in, 4, &values)) return false;
  std::uint32_t deletions = 0;
  if (values != 0 && u->format > 1) {
    deletions = in.u32le();
    if (!in.ok()) return false;
  }
  std::vector<NoPassagePair> pairs(values / 2);
  for (NoPassagePair& pair : pairs) {
    pair.from = in.u32le();
    pair.to = in.u32le();
  }
  if (values % 2 != 0) in.u32le();  // an unpaired value
  if (!in.ok() || deletions > pairs.size()) return false;
  u->deletions.assign(pairs.begin(), pairs.begin() + deletions);
  u->additions.assign(pairs.begin() + deletions, pairs.end());
  return readWords(in, &u->oneWays);
}

bool readLaterSections(ByteReader& in, RoadUpdateFile* u) {
  for (auto* section : {&u->markers, &u->roadTypes, &u->noTransit, &u->paidRoad, &u->subOneWays})
    if (!readWords(in, section)) return false;
  std::uint32_t count = 0;
  if (!readCount(in, 9, &count)) return false;
  std::vector<NoPassagePair> additions;
  for (std::uint32_t k = 0; k < count; ++k) {
    const auto from = static_cast<std::int32_t>(in.u32le());
    const auto to = static_cast<std::int32_t>(in.u32le());
    const std::uint8_t flags = in.u8();
    (flags & 3 ? additions : u->subDeletions).push_back(subRouterPair(from, to, flags));
  }
  u->subAdditions = std::move(additions);
  if (in.u8() != 0) {
    const std::uint32_t skipped = in.u32le();
    if (!in.ok() || skipped > in.remaining()) return false;
    in.skip(skipped);
  }
  if (!readWords(in, &u->badRoad) || !readCount(in, 8, &count)) return false;
  u->speedLimits.resize(count);
  for (SpeedLimitEntry& entry : u->speedLimits) {
    entry.edge = in.u24le();
    entry.forward = in.u8();
    entry.backward = in.u8();
    in.skip(3);
  }
  if (!readCount(in, 4, &count)) return false;
  u->restrictions.resize(count);
  for (RestrictionEntry& entry : u->restrictions) {
    entry.edge = in.u24le();
    entry.bits = in.u8();
  }
  return in.ok();
}

}  // namespace

UpdateReadResult ReadRoadUpdate(const std::vector<std::uint8_t>& bytes, RoadUpdateFile* update,
                                std::vector<std::string>* printed) {
  try {
    *update = RoadUpdateFile{};
    ByteReader in(std::as_bytes(std::span(bytes)));
    update->format = in.u32le();
    if (!in.ok()) return UpdateReadResult::kShort;
    printed->push_back(formatted("Update format: %d", update->format));
    if (update->format > 2) {
      update->chartVersion = in.u16le();
      if (!in.ok()) return UpdateReadResult::kShort;
      printed->push_back(formatted("Chart version: %d", update->chartVersion));
    }
    if (!readRouterSections(in, update)) return UpdateReadResult::kShort;
    if (in.remaining() == 0) return UpdateReadResult::kRead;
    update->date = in.u32le();
    if (!in.ok()) return UpdateReadResult::kShort;
    printed->push_back(formatted("Update date: %02d.%02d.%04d", update->date % 100, update->date / 100 % 100,
                                 update->date / 10000));
    if (in.remaining() == 0) return UpdateReadResult::kRead;
    return readLaterSections(in, update) ? UpdateReadResult::kRead : UpdateReadResult::kShort;
  } catch (const std::bad_alloc&) {
    *update = RoadUpdateFile{};
    return UpdateReadResult::kNoMemory;
  }
}

}  // namespace export_update
