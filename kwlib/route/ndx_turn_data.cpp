// The stored turn data (".nxi"), little-endian:
//
//   field                 size
//   part tag 0x7FFF       2     when the caller reads one
//   magic "NDXI"          4     0x4958444E
//   version 2             1
//   identity              12    u32, u16, u16, u32
//   E (<= 0xFFFFF)        4
//   T (<= 0xFFFFFF)       4
//   length scale          1     255: lengths as they are; never 0
//   lengths               3E    24-bit
//   directed words        8E    2E x u32
//   turn words            4T

#include "kwlib/route/ndx_turn_data.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "kwlib/memory/jmem.h"
#include "kwlib/route/detail/route_report.h"
#include "kwlib/route/detail/route_stream.h"
#include "kwlib/route/ndx_cache.h"
#include "kwlib/route/ndx_graph.h"
#include "platform/win/parallel_jobs.h"

namespace {

using platform::bytes::loadU32le;
using kwroute::detail::RouteIn;
using kwroute::detail::RouteOut;
using platform::bytes::storeU32le;

constexpr const char* kTurnDataSource = "jNdxXI";
constexpr std::uint32_t kTurnItemLimit = 127;
constexpr std::uint32_t kLongestEdge = 0x0FFFFF00;
constexpr std::uint32_t kUnscaledLengthLimit = 0x100000;
constexpr std::uint32_t kLengthScaleNumerator = 0x0FEFFF01;
constexpr std::uint32_t kBaseWeight = 64;

std::uint32_t magnitudeOf(std::int32_t signedEdge) {
  return static_cast<std::uint32_t>(signedEdge < 0 ? -std::int64_t(signedEdge) : signedEdge);
}

std::uint32_t load24(const std::uint8_t* p) { return p[0] | p[1] << 8 | std::uint32_t(p[2]) << 16; }

// Edges (or directed words) a thread asks the maker about in one go.
constexpr std::uint32_t kEdgesPerJob = 4096;

// job(from, to) for the ranges of kEdgesPerJob that cover [first, end), on
// up to threads threads.
template <typename Job>
void inRanges(std::uint32_t first, std::uint32_t end, unsigned threads, const Job& job) {
  if (end <= first) return;
  const std::size_t ranges = (std::size_t(end - first) + kEdgesPerJob - 1) / kEdgesPerJob;
  ParallelJobs_Run(ranges, threads, [&](std::size_t r) {
    const std::uint32_t from = first + static_cast<std::uint32_t>(r) * kEdgesPerJob;
    job(from, std::min(end, from + kEdgesPerJob));
  });
}

}  // namespace

// --- The maker over a graph and a cache ----------------------------------------------

std::uint32_t jRgNdxDataXiMakerCommon::edgeCount() { return m_graph.edgeCount(); }

std::uint32_t jRgNdxDataXiMakerCommon::edgeLength(std::uint32_t edge) { return m_graph.edgeLength(edge); }

std::uint32_t jRgNdxDataXiMakerCommon::turns(std::int32_t signedEdge, std::vector<jRgNdxTurnItem>* items) {
  items->clear();
  for (bool more = m_graph.turnsBegin(m_graph.toDirected(signedEdge), false, 0);
       more && items->size() < kTurnItemLimit; more = m_graph.turnsNext()) {
    items->push_back({m_graph.toSigned(m_graph.turnTarget()), static_cast<std::uint8_t>(m_graph.turnFlag()),
                      static_cast<std::uint8_t>(m_graph.turnType())});
  }
  return static_cast<std::uint32_t>(items->size());
}

bool jRgNdxDataXiMakerCommon::closed(std::int32_t signedEdge) {
  const std::uint32_t edge = magnitudeOf(signedEdge);
  if (edge >= m_cache.edgeCount) return true;
  return (m_cache.directionRecord(edge)[signedEdge > 0 ? 0 : 1] & 1) == 0;
}

std::uint32_t jRgNdxDataXiMakerCommon::uTurnFlag(std::int32_t signedEdge) {
  for (bool more = m_graph.turnsBegin(m_graph.toDirected(signedEdge), true, 0); more; more = m_graph.turnsNext())
    if (std::int64_t(m_graph.toSigned(m_graph.turnTarget())) == -std::int64_t(signedEdge)) return m_graph.turnFlag();
  return 1;
}

// --- The turn data ------------------------------------------------------------------------

void jRgNdxDataXi::clear() {
  m_block.release();
  m_edgeCount = m_turnCount = m_dataSize = 0;
  m_lengthScale = kNdxUnscaledLengths;
}

std::uint32_t jRgNdxDataXi::length(std::uint32_t edge) const {
  return edge < m_edgeCount ? load24(m_block.data() + std::size_t(edge) * 3) : 0;
}

std::uint32_t jRgNdxDataXi::dirWord(std::uint32_t x) const {
  return x < 2ull * m_edgeCount ? loadU32le(m_block.data() + std::size_t(m_edgeCount) * 3 + std::size_t(x) * 4) : 0;
}

std::uint32_t jRgNdxDataXi::turnWord(std::uint32_t t) const {
  return t < m_turnCount ? loadU32le(m_block.data() + std::size_t(m_edgeCount) * 11 + std::size_t(t) * 4) : 0;
}

std::uint32_t jRgNdxDataXi::gradeOf(std::int32_t signedEdge) const {
  return m_cache != nullptr ? m_cache->Speed(signedEdge) : 0;
}

bool jRgNdxDataXi::allocateData(std::uint32_t edges, std::uint32_t turns) {
  const std::uint64_t size = std::uint64_t(edges) * 11 + std::uint64_t(turns) * 4;
  if (size == 0 || size > 0x7FFFFFFF) return false;
  // One byte more for an odd edge count keeps the directed words even-aligned.
  if (!m_block.allocate(static_cast<std::uint32_t>(size + (edges & 1)), kTurnDataSource, __LINE__)) return false;
  m_edgeCount = edges;
  m_turnCount = turns;
  m_dataSize = static_cast<std::uint32_t>(size);
  return true;
}

bool jRgNdxDataXi::make(jRgNdxDataXiMaker& maker, jRgNdxReportSink* sink) {
  return makeWith(maker, sink, LongEdgeReport::kLastEdge);
}

bool jRgNdxDataXi::Build(jRgNdxDataXiMaker& maker, KwAlarm* alarm) {
  return makeWith(maker, alarm, LongEdgeReport::kFirstLongest);
}

bool jRgNdxDataXi::makeWith(jRgNdxDataXiMaker& maker, jRgNdxReportSink* sink, LongEdgeReport longEdge) {
  clear();
  if (fill(maker, sink, longEdge)) return true;
  clear();
  return false;
}

bool jRgNdxDataXi::fill(jRgNdxDataXiMaker& maker, jRgNdxReportSink* sink, LongEdgeReport longEdge) {
  const std::uint32_t edges = maker.edgeCount();
  if (edges < 1 || edges > kNdxTurnDataMaxEdges) {
    kwroute::detail::report(sink, false, "too many edges %u", edges);
    return false;
  }
  const unsigned threads = std::max(1u, maker.prepareThreads());
  // Turn counts by directed index, then each edge's length: the makers'
  // answers come on the threads, the messages in edge order afterwards.
  std::vector<std::uint32_t> counts, lengths;
  try {
    counts.assign(2 * std::size_t(edges), 0);
    lengths.assign(edges, 0);
  } catch (const std::bad_alloc&) {
    kwroute::detail::report(sink, false, "memory allocation error");
    return false;
  }
  inRanges(1, edges, threads, [&](std::uint32_t from, std::uint32_t to) {
    std::vector<jRgNdxTurnItem> scratch;
    for (std::uint32_t i = from; i < to; ++i) {
      counts[edges + i] = maker.turnCount(std::int32_t(i), &scratch);
      counts[edges - i] = maker.turnCount(-std::int32_t(i), &scratch);
    }
  });
  std::uint64_t turns = 0;
  for (std::uint32_t i = 1; i < edges; ++i) {
    for (const bool reversed : {false, true}) {
      std::uint32_t& count = counts[reversed ? edges - i : edges + i];
      if (count > kNdxTurnsPerEdge) {
        kwroute::detail::report(sink, true,
                                reversed ? "too many turns (%u > 15) for edge #%d (reversed)"
                                         : "too many turns (%u > 15) for edge #%d (direct)",
                                count, static_cast<int>(i));
        count = kNdxTurnsPerEdge;
      }
      turns += count;
    }
  }
  // The directed words keep the index of their first turn in 22 bits.
  if (turns >= kNdxTurnIndexLimit) {
    kwroute::detail::report(sink, false, "too many turns %u",
                            static_cast<std::uint32_t>(std::min<std::uint64_t>(turns, UINT32_MAX)));
    return false;
  }
  if (!allocateData(edges, static_cast<std::uint32_t>(turns))) {
    kwroute::detail::report(sink, false, "memory allocation error");
    return false;
  }
  // Measuring an edge is the costly part of its length: each is measured once.
  inRanges(1, edges, threads, [&](std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t i = from; i < to; ++i) lengths[i] = maker.edgeLength(i);
  });
  std::uint32_t longest = 0, longestEdge = 0;
  for (std::uint32_t i = 1; i < edges; ++i) {
    if (lengths[i] > longest) {
      longest = lengths[i];
      longestEdge = i;
    }
  }
  // Past 0x0FEFFF01 the scale would be 0 and scaling would divide by it:
  // such an edge is too long as well.
  if (longest >= kLongestEdge || longest > kLengthScaleNumerator) {
    if (longEdge == LongEdgeReport::kLastEdge)
      kwroute::detail::report(sink, false, "too KW_LONG edge %u", edges - 1);
    else
      kwroute::detail::report(sink, false, "too long edge %u", longestEdge);
    return false;
  }
  if (longest >= kUnscaledLengthLimit) m_lengthScale = static_cast<std::uint8_t>(kLengthScaleNumerator / longest);
  const std::uint32_t scale = m_lengthScale;
  for (std::uint32_t i = 1; i < edges; ++i) {
    std::uint32_t length = lengths[i];
    if (scale != kNdxUnscaledLengths) length = ((length + 127 / scale) * scale) / 255;
    std::uint8_t* at = lengthsAt() + std::size_t(i) * 3;
    at[0] = static_cast<std::uint8_t>(length);
    at[1] = static_cast<std::uint8_t>(length >> 8);
    at[2] = static_cast<std::uint8_t>(length >> 16);
  }
  if (threads < 2 || !writeTurnsOnThreads(maker, threads, counts)) {
    // Words a failed run on threads wrote where the serial run writes none
    // go back to the zeros they were allocated with.
    if (threads >= 2) std::fill(dirWordsAt(), m_block.data() + m_dataSize, std::uint8_t{0});
    std::uint32_t next = 0;
    if (!writeTurns(maker, 0, 2 * edges, &next, sink)) return false;
  }
  // Turn weights from the grades of the edge and of its targets.
  const std::uint32_t limit = m_cache != nullptr ? m_cache->lengthLimit : 0;
  for (std::uint32_t x = 0; x < 2 * edges; ++x) {
    const std::int32_t e = static_cast<std::int32_t>(std::int64_t(x) - edges);
    if (e == 0 || magnitudeOf(e) >= edges) continue;
    const std::uint32_t word = dirWord(x), count = word & 15, first = word >> 10;
    const std::uint32_t own = gradeOf(e);
    std::uint64_t length = this->length(magnitudeOf(e));
    if (scale != kNdxUnscaledLengths) length = length * 255 / scale;
    std::uint32_t low = own, high = own;
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::int32_t target = static_cast<std::int32_t>(std::int64_t(turnWord(first + k) & 0x1FFFFF) - edges);
      low = std::min(low, gradeOf(target));
      high = std::max(high, gradeOf(target));
    }
    std::uint64_t base = kBaseWeight;
    if (own > low) base = low * kBaseWeight / own;
    if (length < limit) base = length * base / limit;
    for (std::uint32_t k = 0; k < count; ++k) {
      std::uint8_t* at = turnWordsAt() + std::size_t(first + k) * 4;
      const std::uint32_t turn = loadU32le(at);
      std::uint64_t weight = (turn >> 21 & 3) != 0 ? kBaseWeight : base;
      if (own != 0 && own < high) weight = std::min<std::uint64_t>(255, weight * high / own);
      storeU32le(at, (turn & 0x00FFFFFF) | static_cast<std::uint32_t>(weight) << 24);
    }
  }
  return true;
}

// The directed words of [fromX, toX) and their turn words from *next on.
bool jRgNdxDataXi::writeTurns(jRgNdxDataXiMaker& maker, std::uint32_t fromX, std::uint32_t toX, std::uint32_t* next,
                              jRgNdxReportSink* sink) {
  const std::uint32_t edges = m_edgeCount;
  std::vector<jRgNdxTurnItem> items;
  for (std::uint32_t x = fromX; x < toX; ++x) {
    const std::int32_t e = static_cast<std::int32_t>(std::int64_t(x) - edges);
    if (e == 0 || magnitudeOf(e) >= edges) continue;
    maker.turns(e, &items);
    std::sort(items.begin(), items.end(), [edges](const jRgNdxTurnItem& a, const jRgNdxTurnItem& b) {
      return std::uint32_t(a.target + std::int64_t(edges)) < std::uint32_t(b.target + std::int64_t(edges));
    });
    const std::uint32_t kept = std::min<std::uint32_t>(static_cast<std::uint32_t>(items.size()), kNdxTurnsPerEdge);
    storeU32le(dirWordsAt() + std::size_t(x) * 4,
               *next << 10 | kept | (maker.uTurnFlag(e) & 1) << 4 | (maker.closed(e) ? 1u : 0u) << 5);
    for (std::uint32_t k = 0; k < kept; ++k) {
      const jRgNdxTurnItem& item = items[k];
      if (*next >= m_turnCount) {
        kwroute::detail::report(sink, false, "internal error");
        return false;
      }
      if (item.type > 3) {
        kwroute::detail::report(sink, false, "invalid turn type %u for edge &u", static_cast<unsigned>(item.type));
        return false;
      }
      storeU32le(turnWordsAt() + std::size_t(*next) * 4, (std::uint32_t(item.target + std::int64_t(edges)) & 0x1FFFFF) |
                                                            std::uint32_t(item.type) << 21 |
                                                            std::uint32_t(item.flag & 1) << 23);
      ++*next;
    }
  }
  return true;
}

// Each range of directed words starts at the turn its counts place it at.
// False when a range fails or does not end where the next starts (a maker
// whose turns differ from its counts): the serial run then says why.
bool jRgNdxDataXi::writeTurnsOnThreads(jRgNdxDataXiMaker& maker, unsigned threads,
                                       const std::vector<std::uint32_t>& counts) {
  const std::uint32_t total = 2 * m_edgeCount;
  std::vector<std::uint32_t> starts{0};
  for (std::uint32_t from = 0; from < total; from += kEdgesPerJob) {
    const std::uint32_t to = std::min(total, from + kEdgesPerJob);
    std::uint64_t end = starts.back();
    for (std::uint32_t x = from; x < to; ++x) end += counts[x];
    if (end > m_turnCount) return false;
    starts.push_back(static_cast<std::uint32_t>(end));
  }
  std::vector<char> written(starts.size() - 1, 0);
  inRanges(0, total, threads, [&](std::uint32_t from, std::uint32_t to) {
    const std::size_t range = from / kEdgesPerJob;
    std::uint32_t next = starts[range];
    written[range] = writeTurns(maker, from, to, &next, nullptr) && next == starts[range + 1];
  });
  return std::all_of(written.begin(), written.end(), [](char ok) { return ok != 0; });
}

bool jRgNdxDataXi::save(const RouteMapIdentity& identity, KwIo::CBinStream* stream) const {
  RouteOut out(stream);
  out.u16(kNdxTurnDataPartTag);
  out.u32(kNdxTurnDataMagic);
  out.u8(kNdxTurnDataVersion);
  RouteMapIdentity_Write(stream, identity);
  out.u32(m_edgeCount);
  out.u32(m_turnCount);
  out.u8(m_lengthScale);
  out.bytes(m_block.data(), m_dataSize);
  stream->Flush();
  return out.good();
}

bool jRgNdxDataXi::load(KwIo::CBinStream* stream, bool readPartTag, const RouteMapIdentity& expected) {
  clear();
  if (readStored(stream, readPartTag, expected)) return true;
  clear();
  return false;
}

bool jRgNdxDataXi::readStored(KwIo::CBinStream* stream, bool readPartTag, const RouteMapIdentity& expected) {
  RouteIn in(stream);
  if (readPartTag && (in.u16() != kNdxTurnDataPartTag || !in.good())) return false;
  if (in.u32() != kNdxTurnDataMagic || in.u8() != kNdxTurnDataVersion || !in.good()) return false;
  RouteMapIdentity identity;
  RouteMapIdentity_Read(stream, &identity);
  if (!in.good() || !RouteMapIdentity_Matches(identity, expected)) return false;
  const std::uint32_t edges = in.u32(), turns = in.u32();
  const std::uint8_t scale = in.u8();
  if (!in.good() || edges > kNdxTurnDataMaxEdges || turns > kNdxTurnDataMaxTurns || scale == 0) return false;
  const std::uint64_t size = std::uint64_t(edges) * 11 + std::uint64_t(turns) * 4;
  // The counts come from the member: what they announce must be there before
  // the block is allocated; a short member is logged as a short read.
  if (size > kwroute::detail::bytesLeftIn(stream)) {
    jMem_LogLine("jRgNdxDataXi::load::read (%d)", static_cast<int>(std::min<std::uint64_t>(size, INT32_MAX)));
    return false;
  }
  if (!allocateData(edges, turns)) return false;
  m_lengthScale = scale;
  if (!in.bytes(m_block.data(), m_dataSize)) {
    jMem_LogLine("jRgNdxDataXi::load::read (%d)", static_cast<int>(m_dataSize));
    return false;
  }
  return true;
}
