#pragma once
// jRgNdxDataXi: the loadable turn data of a map's route index (".nxi"). A
// length per edge, a word per directed edge with its turn range and two flags,
// and a word per turn with target, type, flag and weight. Made from a maker
// (the route graph and the cache of the map), saved, and loaded back.
//
// Directed index here: x = E + e for signed edge e (0 and E unused).
// Directed word: bits 0-3 turn count (at most 15), bit 4 U-turn flag, bit 5
// closed, bits 10-31 index of the first turn word. Turn word: bits 0-20 x of
// the target, bits 21-22 turn type, bit 23 flag, bits 24-31 weight.

#include <cstdint>
#include <vector>

#include "kwlib/stream/bin_stream.h"
#include "kwlib/memory/jmem_buffer.h"
#include "kwlib/route/route_identity.h"

struct jRgNdxCache;
class jRgNdxBase;

inline constexpr std::uint16_t kNdxTurnDataPartTag = 0x7FFF;
inline constexpr std::uint32_t kNdxTurnDataMagic = 0x4958444E;  // "NDXI"
inline constexpr std::uint8_t kNdxTurnDataVersion = 2;
inline constexpr std::uint32_t kNdxTurnDataMaxEdges = 0xFFFFF;
inline constexpr std::uint32_t kNdxTurnDataMaxTurns = 0xFFFFFF;
inline constexpr std::uint32_t kNdxTurnsPerEdge = 15;
// A directed word holds its first turn index in 22 bits.
inline constexpr std::uint32_t kNdxTurnIndexLimit = 1u << 22;
inline constexpr std::uint8_t kNdxUnscaledLengths = 255;

struct jRgNdxTurnItem {
  std::int32_t target = 0;  // signed edge
  std::uint8_t flag = 0;
  std::uint8_t type = 0;
};

class jRgNdxDataXiMaker {
 public:
  virtual ~jRgNdxDataXiMaker() = default;
  virtual std::uint32_t edgeCount() = 0;
  virtual std::uint32_t edgeLength(std::uint32_t edge) = 0;
  // Replaces the items by the turns of the signed edge; returns their number.
  virtual std::uint32_t turns(std::int32_t signedEdge, std::vector<jRgNdxTurnItem>* items) = 0;
  // The number turns() gives for the signed edge (items is scratch space). A
  // maker whose items cost more than their number answers it alone.
  virtual std::uint32_t turnCount(std::int32_t signedEdge, std::vector<jRgNdxTurnItem>* items) {
    return turns(signedEdge, items);
  }
  virtual bool closed(std::int32_t signedEdge) = 0;
  virtual std::uint32_t uTurnFlag(std::int32_t signedEdge) = 0;
  // Readies the maker to be asked from several threads at once and returns
  // how many it allows (1: one at a time). The data are the same whatever
  // the number: each thread asks about edges of its own and writes only
  // their places.
  virtual unsigned prepareThreads() { return 1; }
};

// Answers from a route graph and the cache of the same map.
class jRgNdxDataXiMakerCommon : public jRgNdxDataXiMaker {
 public:
  jRgNdxDataXiMakerCommon(jRgNdxBase& graph, const jRgNdxCache& cache) : m_graph(graph), m_cache(cache) {}
  std::uint32_t edgeCount() override;
  std::uint32_t edgeLength(std::uint32_t edge) override;
  std::uint32_t turns(std::int32_t signedEdge, std::vector<jRgNdxTurnItem>* items) override;
  bool closed(std::int32_t signedEdge) override;
  std::uint32_t uTurnFlag(std::int32_t signedEdge) override;

 private:
  jRgNdxBase& m_graph;
  const jRgNdxCache& m_cache;
};

// Receives the make messages (errors, and warnings with the flag set).
class jRgNdxReportSink {
 public:
  virtual ~jRgNdxReportSink() = default;
  virtual void report(const char* text, bool warning) = 0;
};
// The export's name for the same sink: level 0 errors, level 1 warnings.
using KwAlarm = jRgNdxReportSink;

class jRgNdxDataXi {
 public:
  explicit jRgNdxDataXi(const jRgNdxCache* cache) : m_cache(cache) {}

  // Builds the data; the sink may be null. A failure leaves the data empty.
  // The two builds differ only in how an over-long edge is reported: the
  // map tool's make names the last edge ("too KW_LONG edge %u"), the
  // export's Build the first of the longest ("too long edge %u").
  bool make(jRgNdxDataXiMaker& maker, jRgNdxReportSink* sink);
  bool Build(jRgNdxDataXiMaker& maker, KwAlarm* alarm);
  bool save(const RouteMapIdentity& identity, KwIo::CBinStream* stream) const;
  bool load(KwIo::CBinStream* stream, bool readPartTag, const RouteMapIdentity& expected);
  void clear();

  std::uint32_t edgeCount() const { return m_edgeCount; }
  std::uint32_t turnCount() const { return m_turnCount; }
  std::uint8_t lengthScale() const { return m_lengthScale; }
  std::uint32_t length(std::uint32_t edge) const;
  std::uint32_t dirWord(std::uint32_t x) const;
  std::uint32_t turnWord(std::uint32_t t) const;

 private:
  enum class LongEdgeReport { kLastEdge, kFirstLongest };

  std::uint32_t gradeOf(std::int32_t signedEdge) const;
  bool makeWith(jRgNdxDataXiMaker& maker, jRgNdxReportSink* sink, LongEdgeReport longEdge);
  std::uint8_t* lengthsAt() { return m_block.data(); }
  std::uint8_t* dirWordsAt() { return m_block.data() + std::size_t(m_edgeCount) * 3; }
  std::uint8_t* turnWordsAt() { return m_block.data() + std::size_t(m_edgeCount) * 11; }
  bool allocateData(std::uint32_t edges, std::uint32_t turns);
  bool fill(jRgNdxDataXiMaker& maker, jRgNdxReportSink* sink, LongEdgeReport longEdge);
  bool writeTurns(jRgNdxDataXiMaker& maker, std::uint32_t fromX, std::uint32_t toX, std::uint32_t* next,
                  jRgNdxReportSink* sink);
  bool writeTurnsOnThreads(jRgNdxDataXiMaker& maker, unsigned threads, const std::vector<std::uint32_t>& counts);
  bool readStored(KwIo::CBinStream* stream, bool readPartTag, const RouteMapIdentity& expected);

  const jRgNdxCache* m_cache;
  std::uint32_t m_edgeCount = 0;
  std::uint32_t m_turnCount = 0;
  std::uint32_t m_dataSize = 0;
  std::uint8_t m_lengthScale = kNdxUnscaledLengths;
  JMemBuffer m_block;
};
