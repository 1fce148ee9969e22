// The stored yard graph (".nxy"), little-endian:
//
//   offset      size  field
//   0           4     magic "RGYA" (0x41594752)
//   4           1     0
//   5           12    identity: u32, u16, u16, u32 (of the sub-router chart)
//   17          4     n, edge slots
//   21          4     K, entries
//   25          2     D, length divisor (1 when the longest edge fits 16 bits)
//   27          2n    u16 edge lengths divided by D
//   27+2n       8n    2n words
//   27+10n      4K    entries
//   ...         1     C, class values used (at most 8)
//   ...         8     class values; unused bytes are 10
//   ...         1     0
//   ...         4     CRC-32 (zlib's) of the 10n + 4K data bytes

#include "kwlib/route/yard_graph.h"

#include <zlib.h>

#include <algorithm>

#include "kwlib/route/detail/route_report.h"
#include "kwlib/route/detail/route_stream.h"
#include "platform/bytes/byte_io.h"

namespace {

constexpr const char* kYardSource = "jNdxYard";
constexpr std::uint32_t kYardBytesPerEdge = 2 + 8 + 4 * kYardEntrySlotsPerEdge;
// Ordinary entries name n + e in 21 bits.
constexpr std::uint32_t kYardMaxEdgeSlots = 0x100000;
constexpr std::uint32_t kYardEntryIndexLimit = 1u << 22;
constexpr std::uint32_t kYardNoLength = 0xFFFFFFFF;

}  // namespace

std::uint32_t jRgYardGraph::length(std::uint32_t edge) const {
  return edge < m_edgeSlots ? platform::bytes::loadU16le(m_block.data() + std::size_t(edge) * 2) : 0;
}

std::uint32_t jRgYardGraph::word(std::uint32_t index) const {
  return index < 2ull * m_edgeSlots
             ? platform::bytes::loadU32le(m_block.data() + std::size_t(m_edgeSlots) * 2 + std::size_t(index) * 4)
             : 0;
}

std::uint32_t jRgYardGraph::entry(std::uint32_t index) const {
  return index < m_entryCount
             ? platform::bytes::loadU32le(m_block.data() + std::size_t(m_edgeSlots) * 10 + std::size_t(index) * 4)
             : 0;
}

std::unique_ptr<jRgYardGraph> jRgYardGraph::Create(jRgYardGraphMakerTraits& traits, const RouteMapIdentity& identity,
                                                   KwAlarm* alarm) {
  auto graph = std::make_unique<jRgYardGraph>();
  graph->m_identity = identity;
  if (!graph->fill(traits, alarm)) return nullptr;
  return graph;
}

bool jRgYardGraph::fill(jRgYardGraphMakerTraits& traits, KwAlarm* alarm) {
  const std::uint32_t n = traits.edgeCount();
  if (n <= 1) return false;
  if (n > kYardMaxEdgeSlots) {
    kwroute::detail::report(alarm, false, "too many yard edges %u", n);
    return false;
  }
  if (!m_block.allocate(n * kYardBytesPerEdge, kYardSource, __LINE__)) return false;
  m_edgeSlots = n;

  std::uint32_t longest = 0;
  for (std::uint32_t i = 1; i < n; ++i) longest = std::max(longest, traits.edgeLength(i));
  if (longest == 0 || longest == kYardNoLength) return false;
  std::uint32_t divisor = 1;
  if (longest > 0xFFFF) divisor = static_cast<std::uint32_t>((std::uint64_t(longest) + 0xFFFE) / 0xFFFF);
  if (divisor > 0xFFFF) {
    kwroute::detail::report(alarm, false, "too long yard edge %u", longest);
    return false;
  }
  m_divisor = static_cast<std::uint16_t>(divisor);
  for (std::uint32_t i = 1; i < n; ++i)
    platform::bytes::storeU16le(lengthsAt() + std::size_t(i) * 2,
                                static_cast<std::uint16_t>(traits.edgeLength(i) / divisor));

  const std::uint32_t room = n * kYardEntrySlotsPerEdge;
  std::uint32_t next = 0;
  std::uint32_t entries[kYardEntriesPerWord] = {};
  for (std::uint32_t j = 1; j < 2 * n; ++j) {
    if (j == n) continue;
    const std::int32_t signedEdge = static_cast<std::int32_t>(std::int64_t(j) - n);
    const std::uint32_t answer = traits.directionWord(signedEdge, entries) & kYardWordKeptBits;
    const std::uint32_t count = YardWord_Count(answer);
    // Both limits are reached only by charts far denser than roads: refuse
    // the graph rather than write an index that names other entries.
    if (next + count > room || next + count > kYardEntryIndexLimit) {
      kwroute::detail::report(alarm, false, "too many yard entries at edge #%d", static_cast<int>(signedEdge));
      return false;
    }
    platform::bytes::storeU32le(wordsAt() + std::size_t(j) * 4, answer | next << 2);
    for (std::uint32_t k = 0; k < count; ++k)
      platform::bytes::storeU32le(entriesAt() + std::size_t(next + k) * 4, entries[k]);
    next += count;
  }
  m_entryCount = next;

  const std::vector<std::uint8_t> classes = traits.classValues();
  if (classes.size() > kYardMaxClasses) return false;
  m_classCount = static_cast<std::uint8_t>(classes.size());
  std::fill(std::begin(m_classes), std::end(m_classes), kYardUnusedClass);
  std::copy(classes.begin(), classes.end(), m_classes);

  const std::uint32_t dataSize = n * 10 + m_entryCount * 4;
  m_crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), m_block.data(), dataSize));
  return true;
}

bool jRgYardGraph::Write(KwIo::CBinStream* stream) const {
  kwroute::detail::RouteOut out(stream);
  out.u32(kYardGraphMagic);
  out.u8(0);
  RouteMapIdentity_Write(stream, m_identity);
  out.u32(m_edgeSlots);
  out.u32(m_entryCount);
  out.u16(m_divisor);
  out.bytes(m_block.data(), m_edgeSlots * 10 + m_entryCount * 4);
  out.u8(m_classCount);
  out.bytes(m_classes, kYardMaxClasses);
  out.u8(0);
  out.u32(m_crc);
  stream->Flush();
  return out.good();
}
