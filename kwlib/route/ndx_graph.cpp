// The stored route graph ("Router.ndx" as the readers take it), little-endian:
//
//   field                      size
//   part tag 3                 2     when the caller reads one
//   text 1: u16 n (<= 128), n bytes     the title with its zero (a package's own, <= 32)
//   text 2: u16 n (<= 128), n bytes     the local title (<= 32)
//   text 3: u16 n (<= 256), n bytes     the copyright (<= 64)
//   map version                2     must be the map's
//   map sub-version            2
//   scale                      4     not checked
//   code page                  2     not checked
//   E                          4
//   T                          4
//   aux words                  4E
//   class words                8E
//   length words               4E    bits 8-31 the edge length
//   range words                8E
//   turn words                 4T + 20

#include "kwlib/route/ndx_graph.h"

#include "kwlib/route/detail/route_stream.h"
#include "kwlib/route/ndx_cache.h"

namespace {

using kwroute::detail::RouteIn;
using kwroute::detail::RouteOut;

// Holds the route graph as one little-endian block of words and answers questions about edges and
// turns by computing offsets into it. The block arrives either from a stream or ready made, and
// the counts are set only once it is accepted. Edges are numbered in a signed form for the cache
// and in a directed form for the range words, with conversions between them. Passability and road
// rank come from the attached cache. Walking the turns of a directed edge begins by setting a
// cursor, which the turn queries and the turn flag then use.
constexpr const char* kGraphSource = "jNdxDralt";

// Word offsets of the arrays inside the block.
std::uint64_t lengthWordsAt(std::uint64_t e) { return 3 * e; }
// Each edge takes one auxiliary, two class, one length and two range words in turn, so with 100
// edges the length words start at word 300, the range words at 400 and the turn words at 600.
std::uint64_t rangeWordsAt(std::uint64_t e) { return 4 * e; }
std::uint64_t turnWordsAt(std::uint64_t e) { return 6 * e; }

// The six words per edge give 24 bytes. The 64-bit sum lets the caller compare it with the 32-bit
// limit before narrowing.
std::uint64_t graphBlockBytes(std::uint64_t e, std::uint64_t t) { return 24 * e + 4 * t + 4 * kNdxGraphSpareTurns; }

// Checks the length before skipping, so an oversized text ends the load instead of shifting the
// fields behind it.
bool skipGraphText(RouteIn& in, std::uint16_t limit) {
  const std::uint16_t length = in.u16();
  return in.good() && length <= limit && in.skip(length);
}

}  // namespace

std::uint32_t NdxGraph_RoadRank(std::uint32_t roadType) {
  static constexpr std::uint8_t kRanks[21] = {0, 12, 11, 11, 9, 8, 5, 4, 3, 14, 12, 10, 7, 6, 2, 1, 15, 10, 13, 14, 12};
  // The road type is a 5-bit field, so values 21 to 31 can occur and get rank 0, as type 0 does;
  // type 5 gives rank 8.
  return roadType < 21 ? kRanks[roadType] : 0;
}

void jRgNdxDralt::clear() {
  m_block.release();
  m_edgeCount = m_turnCount = m_lengthLimit = 0;
  m_first = m_current = m_last = 0;
}

std::uint32_t jRgNdxDralt::word(std::uint64_t offsetWords) const {
  // Reads beyond the block, or with no block at all, give 0.
  if ((offsetWords + 1) * 4 > m_block.size()) return 0;
  return platform::bytes::loadU32le(m_block.data() + offsetWords * 4);
}

std::uint32_t jRgNdxDralt::rangeWord(std::uint32_t directed) const {
  // The sum of both directions is taken in 64 bits so that doubling the edge count cannot wrap.
  return directed < 2ull * m_edgeCount ? word(rangeWordsAt(m_edgeCount) + directed) : 0;
}

std::uint32_t jRgNdxDralt::turnWord(std::uint32_t index) const {
  return index < m_turnCount + kNdxGraphSpareTurns ? word(turnWordsAt(m_edgeCount) + index) : 0;
}

bool jRgNdxDralt::load(KwIo::CBinStream* stream, bool readPartTag, const RouteMapIdentity& expected) {
  // Clearing first means a failed load leaves an empty graph, not the previous one.
  clear();
  RouteIn in(stream);
  if (readPartTag && (in.u16() != kNdxGraphPartTag || !in.good())) return false;
  if (!skipGraphText(in, kNdxGraphTextLimit) || !skipGraphText(in, kNdxGraphTextLimit) ||
      !skipGraphText(in, kNdxGraphLongTextLimit))
    return false;
  const std::uint16_t version = in.u16();
  // These fields are read only to move past them.
  in.u16();
  in.u32();
  in.u16();
  const std::uint32_t edges = in.u32(), turns = in.u32();
  // An expected edge count of 0 means the caller does not know it, and then only the version is
  // compared.
  if (!in.good() || version != expected.version || (expected.edgeCount != 0 && edges != expected.edgeCount))
    return false;
  // The counts come from the member: the block must be there, whole.
  const std::uint64_t bytes = graphBlockBytes(edges, turns);
  if (bytes > 0xFFFFFFFFu || bytes > kwroute::detail::bytesLeftIn(stream)) return false;
  if (!m_block.allocate(static_cast<std::uint32_t>(bytes), kGraphSource, __LINE__) ||
      !in.bytes(m_block.data(), static_cast<std::uint32_t>(bytes)) || !in.good()) {
    clear();
    return false;
  }
  m_edgeCount = edges;
  m_turnCount = turns;
  // The limit is copied from the cache attached at this moment, and is 0 without one.
  m_lengthLimit = m_cache != nullptr ? m_cache->lengthLimit : 0;
  return true;
}

bool jRgNdxDralt::save(KwIo::CBinStream* stream, const RouteMapIdentity& identity,
                       const NdxGraphHeader& header) const {
  RouteOut out(stream);
  out.u16(kNdxGraphPartTag);
  const auto text = [&](const std::string& value, std::size_t limit) {
    if (value.empty()) {
      out.u16(0);
      return;
    }
    // The stored length includes the closing zero, so a title "Alps" is written as 5 and five
    // bytes, while an empty text is a bare 0 without a zero byte.
    const std::string kept = value.substr(0, limit);
    out.u16(static_cast<std::uint16_t>(kept.size() + 1));
    out.bytes(kept.c_str(), static_cast<std::uint32_t>(kept.size() + 1));
  };
  text(header.title, kNdxGraphTitleBytes);
  text(header.localTitle, kNdxGraphTitleBytes);
  text(header.copyright, kNdxGraphCopyrightBytes);
  out.u16(identity.version);
  out.u16(identity.subVersion);
  out.u32(header.scale);
  out.u16(header.codePage);
  out.u32(m_edgeCount);
  out.u32(m_turnCount);
  out.bytes(m_block.data(), m_block.size());
  return out.good();
}

bool jRgNdxDralt::adopt(std::uint32_t edges, std::uint32_t turns, JMemBuffer&& block) {
  // The size is checked before anything is cleared or moved, so after a refusal the graph and the
  // caller's block are both unchanged.
  if (block.size() != graphBlockBytes(edges, turns)) return false;
  clear();
  m_block = std::move(block);
  m_edgeCount = edges;
  m_turnCount = turns;
  m_lengthLimit = m_cache != nullptr ? m_cache->lengthLimit : 0;
  return true;
}

// Reversed edges follow the direct ones: with 100 edges, -5 becomes 105.
std::uint32_t jRgNdxDralt::toDirected(std::int32_t signedEdge) const {
  return signedEdge >= 0 ? static_cast<std::uint32_t>(signedEdge)
                         : static_cast<std::uint32_t>(std::int64_t(m_edgeCount) - signedEdge);
}

// The inverse mapping: with 100 edges, 105 becomes -5, and 100 becomes 0.
std::int32_t jRgNdxDralt::toSigned(std::uint32_t directed) const {
  return directed < m_edgeCount ? static_cast<std::int32_t>(directed)
                                : static_cast<std::int32_t>(std::int64_t(m_edgeCount) - directed);
}

std::uint32_t jRgNdxDralt::toEdge(std::uint32_t directed) const {
  return directed < m_edgeCount ? directed : directed - m_edgeCount;
}

std::uint32_t jRgNdxDralt::edgeLength(std::uint32_t edge) const {
  // The low byte is not part of the length: word 0x00012C07 gives 300.
  return edge < m_edgeCount ? word(lengthWordsAt(m_edgeCount) + edge) >> 8 : 0;
}

bool jRgNdxDralt::isPassable(std::uint32_t directed) const {
  // Without a cache no edge counts as passable.
  return m_cache != nullptr && m_cache->isPassable(toSigned(directed));
}

std::uint32_t jRgNdxDralt::roadRank(std::uint32_t edge) const {
  std::uint32_t attributes = 0;
  // Rank 0 also stands for a missing cache, an edge outside it or a missing extra record.
  if (m_cache == nullptr || !m_cache->resolvedWord(edge, &attributes)) return 0;
  return NdxGraph_RoadRank(attributes >> 24 & 31);
}

bool jRgNdxDralt::turnsBegin(std::uint32_t directed, bool withOwn, std::uint32_t skip) {
  const std::uint32_t range = rangeWord(directed);
  // The upper 24 bits give the first entry and the low byte the number of entries. Range 0x0A03
  // covers entries 10 to 12; without the own entry and with no skip the walk starts at 11. A first
  // entry of 0 means the edge has no turns.
  m_first = range >> 8;
  if (m_first == 0) {
    m_current = m_last = 0;
    return false;
  }
  m_current = m_first + (withOwn ? 0 : 1) + skip;
  m_last = m_first + (range & 0xFF) - 1;
  // A range reaching past the stored entries ends with them.
  const std::uint32_t lastStored = m_turnCount + kNdxGraphSpareTurns - 1;
  if (m_last > lastStored) m_last = lastStored;
  // A skip beyond the range, or a count of 0, leaves the start after the end, and the caller is
  // told there is nothing to visit.
  return m_current <= m_last;
}

bool jRgNdxDralt::turnsNext() {
  // The cursor stays on the last entry when the walk ends, so the current entry can still be read.
  if (m_current >= m_last) return false;
  ++m_current;
  return true;
}

std::uint32_t jRgNdxDralt::turnType() const {
  // Only the low byte of the entry selects the type; the flag in bit 31 has no influence.
  switch (currentEntry() & 0xFF) {
    case 2: return 1;
    case 6: return 2;
    case 255: return 3;
    default: return 0;
  }
}

void jRgNdxDralt::setTurnFlag(bool flag) {
  if (m_current >= m_turnCount + kNdxGraphSpareTurns) return;
  std::uint8_t* entry = m_block.data() + (turnWordsAt(m_edgeCount) + m_current) * 4;
  const std::uint32_t value = platform::bytes::loadU32le(entry);
  // Only bit 31 changes, directly in the block, so a later save writes the flag too.
  platform::bytes::storeU32le(entry, flag ? value | 0x80000000u : value & 0x7FFFFFFFu);
}
