#pragma once
// jRgNdxCache: the resident, per-edge part of a map's route index. For every
// edge slot (slot 0 unused) a 3-byte direction record and a 32-bit attribute
// word, the edge's restriction bit and access kinds, and a few map-wide
// values. Stored as the ".nch" member; built from a maker (the export asks its
// router chart, the map tool renumbers a source cache), read, written, and
// asked whether a directed edge is passable.
//
// Direction byte (0 direct, 1 reversed): bit 0 drivable, bits 1-7 the grade
// (0 none). Edge-flag byte (2): 0x10 paid road, 0x20 no transit, 0x40 bad
// road. Attribute word: bits 0-18 object number, 19-23 marker, 24-28 road
// type, bit 31 indirect (bits 0-30 then index an extra record whose first u32
// is the word). Access kinds (bits 0-4 of an access byte): cars, motorcycles,
// trucks, bicycles, pedestrians; a set bit bars the kind.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kwlib/stream/bin_stream.h"
#include "kwlib/memory/jmem_buffer.h"
#include "kwlib/route/route_bits.h"
#include "kwlib/route/route_identity.h"

inline constexpr std::uint32_t kNdxCacheMagic = 0x4141434E;  // "NCAA"
inline constexpr std::uint16_t kNdxCacheOuterFormat = 4;
inline constexpr std::uint32_t kNdxCacheFormatVersion = 8;
inline constexpr std::uint32_t kNdxCacheMaxCount = 0xFFFFFF;
inline constexpr std::uint32_t kNdxCacheMaxLengthLimit = 0x0FFFFFFF;
inline constexpr double kNdxCacheMinScale = 0.0001;
inline constexpr double kNdxCacheMaxScale = 10000;
inline constexpr double kNdxCacheDefaultScale = 0.1;
inline constexpr std::uint32_t kNdxCacheIndirect = 0x80000000u;
inline constexpr std::uint32_t kNdxCacheObjectBits = 0x7FFFF;
inline constexpr std::uint8_t kNdxCacheNoKind = 255;
inline constexpr int kNdxCacheSummaryFlags = 5;
inline constexpr int kNdxCacheAccessKinds = 5;

// The source of a new cache: per-edge answers for edges 1 .. E-1.
class jRgNdxCacheMakerBase {
 public:
  virtual ~jRgNdxCacheMakerBase() = default;
  virtual std::uint32_t edgeCount() = 0;
  virtual std::uint32_t lengthThreshold() = 0;
  virtual double unitScale() = 0;
  // Direct byte, reversed byte, edge-flag byte.
  virtual void directionRecord(std::uint32_t edge, std::uint8_t* record) = 0;
  virtual std::uint32_t attributeWord(std::uint32_t edge) = 0;
  // The edge's restriction bit is set when the test is false.
  virtual bool edgeTest(std::uint32_t edge) = 0;
  virtual std::uint8_t accessByte(std::uint32_t edge) = 0;
};

// Extra records for attribute words. The base makes none and fails; the
// no-extra maker succeeds with none (neither program stores extra items).
// Given an edge count, the no-extra maker first takes its per-edge item
// room (one 7-byte slot per edge, as a maker that gathered items would) and
// fails when that allocation fails; the map tool passes none.
class jRgNdxCacheExtraMakerBase {
 public:
  virtual ~jRgNdxCacheExtraMakerBase() = default;
  // The attribute words are the cache's stored array (u32 little-endian).
  virtual bool make(JMemBuffer* attributeWords, std::uint32_t edgeCount, std::uint32_t* extraCount,
                    std::uint32_t* extraSize, JMemBuffer* records, JMemBuffer* blob);
};
class jRgNdxCacheExtraMakerNoExtra : public jRgNdxCacheExtraMakerBase {
 public:
  explicit jRgNdxCacheExtraMakerNoExtra(std::uint32_t edgeCount = 0) : m_edgeCount(edgeCount) {}
  bool make(JMemBuffer* attributeWords, std::uint32_t edgeCount, std::uint32_t* extraCount,
            std::uint32_t* extraSize, JMemBuffer* records, JMemBuffer* blob) override;

 private:
  std::uint32_t m_edgeCount;
};

struct jRgNdxCache {
  std::uint32_t formatVersion = kNdxCacheFormatVersion;
  std::uint32_t edgeCount = 0;
  std::uint32_t lengthLimit = 0;
  std::uint32_t extraCount = 0;
  std::uint32_t extraSize = 0;
  double unitScale = kNdxCacheDefaultScale;
  JMemBuffer dirRecords;    // E x 3 bytes
  JMemBuffer attrWords;     // E x u32
  JMemBuffer extraRecords;  // extraCount x 7 bytes
  JMemBuffer extraBlob;     // extraSize bytes
  RouteBitSet restrictBits;
  std::uint32_t accessMask = 0;
  RouteBitMatrix accessMatrix;  // a row per kind present in the mask
  std::uint8_t selectedKind = kNdxCacheNoKind;
  RouteBitSet closedEdges;
  RouteBitSet overrideEdges;
  std::vector<std::uint32_t> overrides;  // edge in bits 0-23, access byte in 24-31, sorted by edge
  std::uint8_t summaryFlags[kNdxCacheSummaryFlags] = {1, 1, 1, 1, 1};

  // A new cache from the makers, or null.
  static std::unique_ptr<jRgNdxCache> build(jRgNdxCacheMakerBase& maker, jRgNdxCacheExtraMakerBase& extraMaker);
  // A stored cache read from the stream, or null (another map, outer format,
  // counts or scale out of range, damage or short data).
  static std::unique_ptr<jRgNdxCache> load(KwIo::CBinStream* stream, const RouteMapIdentity& expected);
  // Writes the stored form (format version 8); true when the stream is good.
  static bool save(const jRgNdxCache& cache, const RouteMapIdentity& identity, KwIo::CBinStream* stream);

  const std::uint8_t* directionRecord(std::uint32_t edge) const { return dirRecords.data() + std::size_t(edge) * 3; }
  std::uint32_t storedWord(std::uint32_t edge) const;
  // The attribute word, through its extra record when indirect; false when
  // the edge is outside or the record is missing.
  bool resolvedWord(std::uint32_t edge, std::uint32_t* word) const;
  // Signed edge: positive the direct direction, otherwise the reversed one.
  bool isPassable(std::int32_t signedEdge) const;
  // The grade (class number) of a signed edge: its direction byte (the
  // direct one when positive, else the reversed one) shifted right by one;
  // 0 outside the cache.
  std::uint32_t Speed(std::int32_t signedEdge) const;
  std::uint8_t accessByte(std::uint32_t edge) const;
  void computeSummaryFlags();
  void release();

 private:
  bool overrideOf(std::uint32_t edge, std::uint8_t* access) const;
  bool readStored(KwIo::CBinStream* stream, const RouteMapIdentity& expected);
  bool fill(jRgNdxCacheMakerBase& maker, jRgNdxCacheExtraMakerBase& extraMaker);
};

// A maker that copies a source cache and renumbers the objects its edges
// refer to (the conversion of a map).
class jRgNdxCacheMakerFeConv : public jRgNdxCacheMakerBase {
 public:
  class c_fe_conv {
   public:
    virtual ~c_fe_conv() = default;
    virtual std::uint32_t convert(std::uint32_t objectNumber) = 0;
  };

  jRgNdxCacheMakerFeConv(const jRgNdxCache& source, c_fe_conv& converter) : m_source(source), m_converter(converter) {}

  std::uint32_t edgeCount() override { return m_source.edgeCount; }
  std::uint32_t lengthThreshold() override { return m_source.lengthLimit; }
  double unitScale() override { return m_source.unitScale; }
  void directionRecord(std::uint32_t edge, std::uint8_t* record) override;
  std::uint32_t attributeWord(std::uint32_t edge) override;
  bool edgeTest(std::uint32_t edge) override { return !m_source.restrictBits.test(edge); }
  std::uint8_t accessByte(std::uint32_t edge) override { return m_source.accessByte(edge); }

 private:
  const jRgNdxCache& m_source;
  c_fe_conv& m_converter;
};

// The conversion's renumbering: new object numbers indexed by old; a number
// beyond the table converts to 0xFFFFFFFF.
class jRgNdxObjectTable : public jRgNdxCacheMakerFeConv::c_fe_conv {
 public:
  explicit jRgNdxObjectTable(std::vector<std::uint32_t> table) : m_table(std::move(table)) {}
  std::uint32_t convert(std::uint32_t objectNumber) override {
    return objectNumber < m_table.size() ? m_table[objectNumber] : 0xFFFFFFFFu;
  }

 private:
  std::vector<std::uint32_t> m_table;
};
