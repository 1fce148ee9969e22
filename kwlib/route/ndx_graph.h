#pragma once
// The route graph of a map's route index ("Router.ndx"): for every directed
// edge the turns that lead from it to other directed edges, with a turn code
// each, and a length per edge. jRgNdxBase is the interface the turn-data
// maker asks; jRgNdxDralt reads and writes the stored form.
//
// Numbering: E edge slots (slot 0 unused); a signed edge e is edge |e| driven
// along (e > 0) or against (e < 0) its direction; its directed index is e for
// e >= 0 and E - e otherwise (so edge i reversed is E + i).
//
// Turn entry: bits 0-7 turn code, bits 8-30 directed index of the target,
// bit 31 turn flag. Range word of a directed index: bits 0-7 entry count n,
// bits 8-31 first entry s (0: no entries); the turn list is the range without
// its first entry.

#include <cstdint>
#include <string>

#include "kwlib/stream/bin_stream.h"
#include "kwlib/memory/jmem_buffer.h"
#include "kwlib/route/route_identity.h"

struct jRgNdxCache;

class jRgNdxBase {
 public:
  virtual ~jRgNdxBase() = default;
  virtual std::uint32_t toDirected(std::int32_t signedEdge) const = 0;
  virtual std::int32_t toSigned(std::uint32_t directed) const = 0;
  virtual std::uint32_t toEdge(std::uint32_t directed) const = 0;
  virtual std::uint32_t edgeCount() const = 0;
  virtual std::uint32_t turnCount() const = 0;
  virtual std::uint32_t edgeLength(std::uint32_t edge) const = 0;
  virtual bool isPassable(std::uint32_t directed) const = 0;
  virtual std::uint32_t roadRank(std::uint32_t edge) const = 0;
  // Starts an iteration over the entries of a directed index (withOwn: the
  // first entry too; skip: entries left out after the start). False when empty.
  virtual bool turnsBegin(std::uint32_t directed, bool withOwn, std::uint32_t skip) = 0;
  virtual bool turnsNext() = 0;
  virtual std::uint32_t turnIndex() const = 0;
  virtual std::uint32_t turnTarget() const = 0;
  // Turn code 2 -> 1, 6 -> 2, 255 -> 3, any other -> 0.
  virtual std::uint32_t turnType() const = 0;
  virtual bool turnFlag() const = 0;
  virtual void setTurnFlag(bool flag) = 0;
};

inline constexpr std::uint16_t kNdxGraphPartTag = 3;
// The catalogue fields a package's own "Router.ndx" carries in its header;
// the map tool writes them empty. Texts are cut to 31, 31 and 63 bytes and
// stored with their terminating zero.
struct NdxGraphHeader {
  std::string title, localTitle, copyright;
  std::uint32_t scale = 0;
  std::uint16_t codePage = 0;
};
inline constexpr std::size_t kNdxGraphTitleBytes = 31;
inline constexpr std::size_t kNdxGraphCopyrightBytes = 63;
inline constexpr std::uint16_t kNdxGraphTextLimit = 128;
inline constexpr std::uint16_t kNdxGraphLongTextLimit = 256;
inline constexpr std::uint32_t kNdxGraphSpareTurns = 5;

class jRgNdxDralt : public jRgNdxBase {
 public:
  jRgNdxDralt() = default;
  // The cache of the same map; set before loading.
  explicit jRgNdxDralt(const jRgNdxCache* cache) : m_cache(cache) {}

  // Reads the stored graph (the part tag first when asked); the version must
  // be the expected identity's, and so must E when the identity knows it.
  bool load(KwIo::CBinStream* stream, bool readPartTag, const RouteMapIdentity& expected);
  // Tag 3, the three texts (empty unless given), the identity's version and
  // sub-version, the header's scale and code page, E, T and the arrays.
  bool save(KwIo::CBinStream* stream, const RouteMapIdentity& identity, const NdxGraphHeader& header = {}) const;
  // Takes over a graph built elsewhere: a block of 24E + 4T + 20 bytes laid
  // out as the stored arrays.
  bool adopt(std::uint32_t edges, std::uint32_t turns, JMemBuffer&& block);
  void setCache(const jRgNdxCache* cache) { m_cache = cache; }

  std::uint32_t toDirected(std::int32_t signedEdge) const override;
  std::int32_t toSigned(std::uint32_t directed) const override;
  std::uint32_t toEdge(std::uint32_t directed) const override;
  std::uint32_t edgeCount() const override { return m_edgeCount; }
  std::uint32_t turnCount() const override { return m_turnCount; }
  std::uint32_t edgeLength(std::uint32_t edge) const override;
  bool isPassable(std::uint32_t directed) const override;
  std::uint32_t roadRank(std::uint32_t edge) const override;
  bool turnsBegin(std::uint32_t directed, bool withOwn, std::uint32_t skip) override;
  bool turnsNext() override;
  std::uint32_t turnIndex() const override { return m_current; }
  std::uint32_t turnTarget() const override { return currentEntry() >> 8 & 0x7FFFFF; }
  std::uint32_t turnType() const override;
  bool turnFlag() const override { return (currentEntry() >> 31) != 0; }
  void setTurnFlag(bool flag) override;

  std::uint32_t lengthLimit() const { return m_lengthLimit; }
  // The stored arrays: aux (E), class (2E), length (E), range (2E) and turn
  // words (T + 5), u32 each, in this order.
  std::uint32_t rangeWord(std::uint32_t directed) const;
  std::uint32_t turnWord(std::uint32_t index) const;
  void clear();

 private:
  std::uint32_t word(std::uint64_t offsetWords) const;
  std::uint32_t currentEntry() const { return turnWord(m_current); }

  const jRgNdxCache* m_cache = nullptr;
  std::uint32_t m_edgeCount = 0;
  std::uint32_t m_turnCount = 0;
  std::uint32_t m_lengthLimit = 0;
  std::uint32_t m_first = 0, m_current = 0, m_last = 0;
  JMemBuffer m_block;
};

// The rank of a road type for route planning (0 for 0 and types above 20).
std::uint32_t NdxGraph_RoadRank(std::uint32_t roadType);
