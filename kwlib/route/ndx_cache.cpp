// The stored route index cache (".nch"), little-endian:
//
//   field                                   size
//   magic "NCAA" (0x4141434E)               4
//   outer format 4                          2
//   identity                                12   u32, u16, u16, u32
//   edge count E (1 .. 0xFFFFFF)            4
//   extra record count X (.. 0xFFFFFF)      4
//   extra blob size B (.. 0xFFFFFF)         4
//   length limit (1 .. 0x0FFFFFFF)          4
//   format version                          4    8 when written here
//   direction records                       3E
//   attribute words                         4E
//   extra records                           7X
//   extra blob                              B
//   -- format version 5 and later --
//   unit scale (double, 0.0001 .. 10000)    8    read as 0.1 in version 5
//   access mask                             4
//   restriction bits: u32 n, ceil(n/8) bytes
//   access matrix (mask not 0): u32 rows, u32 bits, rows x ceil(bits/8) bytes
//   -- format version 8 and later --
//   summary flags: tagged record of tags 1 .. 5, one byte each (17 bytes)

#include "kwlib/route/ndx_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kwlib/route/detail/route_stream.h"
#include "kwlib/route/tagged_record.h"

namespace {

using kwroute::detail::RouteIn;
using kwroute::detail::RouteOut;

// Builds, loads, saves and queries a per-edge route cache kept as parallel arrays indexed by edge
// number. A new cache pulls its answers from a maker and an extra maker, while a stored one comes
// through the stream reader, and both paths start from a fresh object that is dropped on failure.
// Queries combine the direction records with override, closed-edge and access-kind data. The
// summary flags are derived last, because they need both the direction records and the attribute
// words. The converting maker at the end feeds an existing cache back into the build with
// renumbered objects.
constexpr const char* kCacheSource = "jNdxCache";
constexpr const char* kCacheExtraSource = "jNdxCacheExtra";
constexpr std::uint32_t kExtraRecordBytes = 7;

// Both comparisons are false for a NaN, so a damaged stored double is rejected along with values
// outside the range.
bool scaleInRange(double scale) { return scale >= kNdxCacheMinScale && scale <= kNdxCacheMaxScale; }

// Rounds an allocation size up to an even number, so 9 bytes become 10 and 10 stay 10. Only the
// room grows: reads and writes still use the exact count, and the stored form has no padding.
std::uint32_t evenBytes(std::uint64_t bytes) { return static_cast<std::uint32_t>((bytes + 1) & ~std::uint64_t(1)); }

// The row of an access kind: the kinds present in the mask, numbered upwards.
int rowOfKind(std::uint32_t mask, int kind) {
  // Mask 0x16 holds kinds 1, 2 and 4, which get rows 0, 1 and 2, while kind 0 gives -1. The row is
  // the number of present kinds below this one, so building and querying must use the same mask.
  if ((mask >> kind & 1) == 0) return -1;
  return std::popcount(mask & ((1u << kind) - 1));
}

}  // namespace

// Clears every output before reporting failure, so a cache built with this maker is refused. The
// derived maker calls it just for the clearing.
bool jRgNdxCacheExtraMakerBase::make(JMemBuffer*, std::uint32_t, std::uint32_t* extraCount,
                                     std::uint32_t* extraSize, JMemBuffer* records, JMemBuffer* blob) {
  *extraCount = *extraSize = 0;
  records->release();
  blob->release();
  return false;
}

bool jRgNdxCacheExtraMakerNoExtra::make(JMemBuffer* attributeWords, std::uint32_t edgeCount,
                                        std::uint32_t* extraCount, std::uint32_t* extraSize, JMemBuffer* records,
                                        JMemBuffer* blob) {
  // The false result is ignored on purpose; the call leaves zero counts and empty buffers, which
  // is the whole answer of this maker.
  jRgNdxCacheExtraMakerBase::make(attributeWords, edgeCount, extraCount, extraSize, records, blob);
  if (m_edgeCount == 0) return true;
  // The product is taken in 64 bits so that it cannot wrap before the limit test; 306,783,378
  // edges is the largest count that passes. The count is the one given to the constructor, not the
  // parameter.
  const std::uint64_t roomBytes = std::uint64_t(m_edgeCount) * kExtraRecordBytes;
  if (roomBytes > 0x7FFFFFFF) return false;
  JMemBuffer itemRoom;
  // The room is local and nothing is put in it; only whether the allocation succeeded reaches the
  // caller.
  return itemRoom.allocate(static_cast<std::uint32_t>(roomBytes), kCacheExtraSource, __LINE__);
}

// There is no range check here, so the caller must make sure that the edge is below the edge
// count.
std::uint32_t jRgNdxCache::storedWord(std::uint32_t edge) const {
  return platform::bytes::loadU32le(attrWords.data() + std::size_t(edge) * 4);
}

// A stored word 0x80000002 leads to extra record 2, whose word starts at byte 14. Only one step is
// followed, and the output is left unchanged when the result is false.
bool jRgNdxCache::resolvedWord(std::uint32_t edge, std::uint32_t* word) const {
  if (edge >= edgeCount) return false;
  std::uint32_t stored = storedWord(edge);
  if (stored & kNdxCacheIndirect) {
    const std::uint32_t index = stored & ~kNdxCacheIndirect;
    if (index >= extraCount) return false;
    stored = platform::bytes::loadU32le(extraRecords.data() + std::size_t(index) * kExtraRecordBytes);
  }
  *word = stored;
  return true;
}

// The bit set answers quickly for edges without an override; only marked edges pay for the binary
// search, which relies on the list being sorted by its low 24 bits. Entry 0x05000010 means edge 16
// with access byte 5.
bool jRgNdxCache::overrideOf(std::uint32_t edge, std::uint8_t* access) const {
  if (!overrideEdges.test(edge)) return false;
  const auto found = std::lower_bound(overrides.begin(), overrides.end(), edge,
                                      [](std::uint32_t entry, std::uint32_t key) { return (entry & 0xFFFFFF) < key; });
  // The search yields the first entry not below the edge, which may belong to a later edge, so
  // equality is still tested.
  if (found == overrides.end() || (*found & 0xFFFFFF) != edge) return false;
  *access = static_cast<std::uint8_t>(*found >> 24);
  return true;
}

bool jRgNdxCache::isPassable(std::int32_t signedEdge) const {
  // Widening before the negation keeps the smallest 32-bit value from overflowing.
  const std::int64_t magnitude = signedEdge < 0 ? -std::int64_t(signedEdge) : signedEdge;
  if (magnitude >= edgeCount) return false;
  const auto edge = static_cast<std::uint32_t>(magnitude);
  std::uint8_t access = 0;
  // An override replaces the closed-edge bit altogether: an overridden edge is not looked up
  // there, even when no kind is selected. The test below 8 keeps the "no kind" value 255 out of
  // the shift.
  if (overrideOf(edge, &access)) {
    if (selectedKind < 8 && (access >> selectedKind & 1)) return false;
  } else if (closedEdges.test(edge)) {
    return false;
  }
  const std::uint8_t direction = directionRecord(edge)[signedEdge > 0 ? 0 : 1];
  // Both parts must be present: byte 0x07 is drivable with grade 3 and passes, while 0x06 lacks
  // the drivable bit and 0x01 has no grade. Edge 0 falls to the reversed byte.
  return (direction & 1) != 0 && (direction >> 1) != 0;
}

// The drivable bit is shifted out without being tested, so byte 0x06 still gives grade 3 although
// that direction is not passable.
std::uint32_t jRgNdxCache::Speed(std::int32_t signedEdge) const {
  const std::int64_t magnitude = signedEdge < 0 ? -std::int64_t(signedEdge) : signedEdge;
  if (magnitude >= edgeCount) return 0;
  return directionRecord(static_cast<std::uint32_t>(magnitude))[signedEdge > 0 ? 0 : 1] >> 1;
}

std::uint8_t jRgNdxCache::accessByte(std::uint32_t edge) const {
  // Without stored access kinds the answer is 0 before overrides are looked at, so an override
  // counts here only when a matrix exists.
  if (accessMask == 0 || accessMatrix.empty()) return 0;
  std::uint8_t access = 0;
  if (overrideOf(edge, &access)) return access;
  // Turns the matrix column of this edge back into a byte; kinds without a row leave their bit
  // clear.
  for (int kind = 0; kind < kNdxCacheAccessKinds; ++kind) {
    const int row = rowOfKind(accessMask, kind);
    if (row >= 0 && accessMatrix.test(static_cast<std::uint32_t>(row), edge)) access |= static_cast<std::uint8_t>(1 << kind);
  }
  return access;
}

// Each flag is true when at least one edge slot has its property; the scan
// runs from the last slot down and stops once all five are true.
void jRgNdxCache::computeSummaryFlags() {
  bool found[kNdxCacheSummaryFlags] = {};
  for (std::int64_t i = std::int64_t(edgeCount) - 1; i >= 0; --i) {
    const auto edge = static_cast<std::uint32_t>(i);
    const std::uint8_t flags = directionRecord(edge)[2];
    std::uint32_t word = 0;
    // When the word cannot be resolved it stays 0, which would read as road type 0, so the tests
    // on marker and road type also require this result. The edge-flag tests work without it.
    const bool hasWord = resolvedWord(edge, &word);
    // Word 0x0C100000 gives marker 2 and road type 12, which raises the second and third flags.
    const std::uint32_t marker = word >> 19 & 31, roadType = word >> 24 & 31;
    found[0] = found[0] || (flags & 0x10);
    // Road type 12 counts by itself, types 9 and 19 do not count even with the bad-road bit, and
    // other types need that bit.
    found[1] = found[1] || (hasWord && (roadType == 12 || (roadType != 9 && roadType != 19 && (flags & 0x40))));
    found[2] = found[2] || (hasWord && marker == 2);
    found[3] = found[3] || (flags & 0x20) || (hasWord && (marker == 16 || marker == 22));
    found[4] = found[4] || (hasWord && roadType == 5);
    if (std::all_of(found, found + kNdxCacheSummaryFlags, [](bool f) { return f; })) break;
  }
  for (int k = 0; k < kNdxCacheSummaryFlags; ++k) summaryFlags[k] = found[k] ? 1 : 0;
}

void jRgNdxCache::release() {
  dirRecords.release();
  attrWords.release();
  extraRecords.release();
  extraBlob.release();
  restrictBits.release();
  accessMatrix.release();
  closedEdges.release();
  overrideEdges.release();
  overrides.clear();
  edgeCount = extraCount = extraSize = 0;
  accessMask = 0;
}

// The order matters: the extra maker receives the finished attribute words, and the access matrix
// can be sized only when the mask is complete.
bool jRgNdxCache::fill(jRgNdxCacheMakerBase& maker, jRgNdxCacheExtraMakerBase& extraMaker) {
  formatVersion = kNdxCacheFormatVersion;
  edgeCount = maker.edgeCount();
  lengthLimit = maker.lengthThreshold();
  unitScale = maker.unitScale();
  if (!scaleInRange(unitScale)) return false;
  const std::uint64_t e = edgeCount;
  // Allocation sizes are 32-bit, so the larger of the two arrays must fit before either size is
  // narrowed.
  if (e * 4 > 0xFFFFFFFFu) return false;
  if (!dirRecords.allocate(static_cast<std::uint32_t>(e * 3), kCacheSource, __LINE__) ||
      !attrWords.allocate(static_cast<std::uint32_t>(e * 4), kCacheSource, __LINE__))
    return false;
  for (std::uint32_t i = 1; i < edgeCount; ++i) {
    maker.directionRecord(i, dirRecords.data() + std::size_t(i) * 3);
    // Bit 31 is cleared because a maker hands over plain words; left set, the word would be taken
    // for an index into the extra records.
    platform::bytes::storeU32le(attrWords.data() + std::size_t(i) * 4, maker.attributeWord(i) & ~kNdxCacheIndirect);
  }
  if (!extraMaker.make(&attrWords, edgeCount, &extraCount, &extraSize, &extraRecords, &extraBlob)) return false;
  if (!restrictBits.resize(edgeCount) || restrictBits.bitCount() != edgeCount) return false;
  for (std::uint32_t i = 1; i < edgeCount; ++i)
    if (!maker.edgeTest(i)) restrictBits.set(i);
  accessMask = 0;
  // Each edge is asked for its access byte here and again when the matrix is filled, so a maker
  // must answer the same both times.
  for (std::uint32_t i = 1; i < edgeCount; ++i) accessMask |= maker.accessByte(i);
  // Bits above the five known kinds get no rows, so a mask made only of them counts as no access
  // data.
  if ((accessMask & ((1u << kNdxCacheAccessKinds) - 1)) == 0) accessMask = 0;
  if (accessMask != 0) {
    const auto rows = static_cast<std::uint32_t>(std::popcount(accessMask & ((1u << kNdxCacheAccessKinds) - 1)));
    if (!accessMatrix.resize(rows, edgeCount)) return false;
    for (std::uint32_t i = 1; i < edgeCount; ++i) {
      const std::uint8_t access = maker.accessByte(i);
      for (int kind = 0; access != 0 && kind < kNdxCacheAccessKinds; ++kind)
        if (access >> kind & 1) accessMatrix.set(static_cast<std::uint32_t>(rowOfKind(accessMask, kind)), i);
    }
  }
  computeSummaryFlags();
  return true;
}

std::unique_ptr<jRgNdxCache> jRgNdxCache::build(jRgNdxCacheMakerBase& maker, jRgNdxCacheExtraMakerBase& extraMaker) {
  auto cache = std::make_unique<jRgNdxCache>();
  if (!cache->fill(maker, extraMaker)) return nullptr;
  return cache;
}

bool jRgNdxCache::readStored(KwIo::CBinStream* stream, const RouteMapIdentity& expected) {
  RouteIn in(stream);
  // The magic and version are checked before anything is allocated or stored in the cache.
  if (in.u32() != kNdxCacheMagic || in.u16() != kNdxCacheOuterFormat || !in.good()) return false;
  RouteMapIdentity identity;
  RouteMapIdentity_Read(stream, &identity);
  if (!in.good() || !RouteMapIdentity_Matches(identity, expected)) return false;
  edgeCount = in.u32();
  extraCount = in.u32();
  extraSize = in.u32();
  lengthLimit = in.u32();
  formatVersion = in.u32();
  if (!in.good() || edgeCount < 1 || edgeCount > kNdxCacheMaxCount || extraCount > kNdxCacheMaxCount ||
      extraSize > kNdxCacheMaxCount || lengthLimit < 1 || lengthLimit > kNdxCacheMaxLengthLimit)
    return false;
  // The counts come from the member: the arrays must be there before they are allocated.
  const std::uint64_t arrays = std::uint64_t(edgeCount) * 7 + std::uint64_t(extraCount) * kExtraRecordBytes + extraSize;
  // Each edge needs 3 + 4 bytes, so 1000 edges, 10 extra records and a 50-byte blob require 7120
  // bytes still in the stream.
  if (arrays > kwroute::detail::bytesLeftIn(stream)) return false;
  if (!dirRecords.allocate(evenBytes(std::uint64_t(edgeCount) * 3), kCacheSource, __LINE__) ||
      !attrWords.allocate(evenBytes(std::uint64_t(edgeCount) * 4), kCacheSource, __LINE__) ||
      !extraRecords.allocate(evenBytes(std::uint64_t(extraCount) * kExtraRecordBytes), kCacheExtraSource, __LINE__) ||
      !extraBlob.allocate(evenBytes(extraSize), kCacheExtraSource, __LINE__))
    return false;
  // Results of the single reads are not tested because a failure sticks in the stream and is
  // caught once after the last array.
  in.bytes(dirRecords.data(), edgeCount * 3);
  in.bytes(attrWords.data(), edgeCount * 4);
  in.bytes(extraRecords.data(), extraCount * kExtraRecordBytes);
  in.bytes(extraBlob.data(), extraSize);
  if (!in.good()) return false;
  // Older forms end here, leaving the default scale, an empty access mask and summary flags that
  // are all 1.
  if (formatVersion < 5) return true;
  unitScale = in.f64();
  accessMask = in.u32();
  // The range test comes before the version 5 replacement, so a bad scale rejects the cache even
  // where its value would be dropped.
  if (!in.good() || !scaleInRange(unitScale)) return false;
  if (formatVersion == 5) unitScale = kNdxCacheDefaultScale;
  const std::uint32_t bits = in.u32();
  const std::uint32_t bitBytes = RouteBits_Bytes(bits);
  if (!in.good() || bitBytes > kwroute::detail::bytesLeftIn(stream)) return false;
  // When the set does not take the stored size, its bytes are still consumed, otherwise the fields
  // after it would be read from the wrong place.
  if (restrictBits.resize(bits) && restrictBits.bitCount() == bits) in.bytes(restrictBits.bytes(), bitBytes);
  else in.skip(bitBytes);
  selectedKind = kNdxCacheNoKind;
  if (accessMask != 0) {
    const std::uint32_t rows = in.u32(), columns = in.u32();
    // The product is formed in 64 bits: 3 rows of 100 bits take 3 x 13 = 39 bytes.
    const std::uint64_t matrixBytes = std::uint64_t(rows) * RouteBits_Bytes(columns);
    if (!in.good() || matrixBytes > kwroute::detail::bytesLeftIn(stream)) return false;
    if (accessMatrix.resize(rows, columns) && accessMatrix.rows() == rows && accessMatrix.bitCount() == columns)
      in.bytes(accessMatrix.bytes(), static_cast<std::uint32_t>(matrixBytes));
    else
      in.skip(static_cast<std::uint32_t>(matrixBytes));
    closedEdges.release();
  }
  if (!in.good()) return false;
  if (formatVersion >= 8) return TaggedRecord_ReadBytes(stream, summaryFlags, kNdxCacheSummaryFlags) && in.good();
  // Versions 5 to 7 store no summary flags, so they are worked out from the arrays just read.
  computeSummaryFlags();
  return true;
}

std::unique_ptr<jRgNdxCache> jRgNdxCache::load(KwIo::CBinStream* stream, const RouteMapIdentity& expected) {
  auto cache = std::make_unique<jRgNdxCache>();
  if (!cache->readStored(stream, expected)) return nullptr;
  return cache;
}

bool jRgNdxCache::save(const jRgNdxCache& cache, const RouteMapIdentity& identity, KwIo::CBinStream* stream) {
  RouteOut out(stream);
  out.u32(kNdxCacheMagic);
  out.u16(kNdxCacheOuterFormat);
  RouteMapIdentity_Write(stream, identity);
  out.u32(cache.edgeCount);
  out.u32(cache.extraCount);
  out.u32(cache.extraSize);
  out.u32(cache.lengthLimit);
  // Writes the current version rather than the one the cache was loaded with, so the newer fields
  // must follow whatever its source was.
  out.u32(kNdxCacheFormatVersion);
  out.bytes(cache.dirRecords.data(), cache.edgeCount * 3);
  out.bytes(cache.attrWords.data(), cache.edgeCount * 4);
  out.bytes(cache.extraRecords.data(), cache.extraCount * kExtraRecordBytes);
  out.bytes(cache.extraBlob.data(), cache.extraSize);
  out.f64(cache.unitScale);
  out.u32(cache.accessMask);
  out.u32(cache.restrictBits.bitCount());
  out.bytes(cache.restrictBits.bytes(), RouteBits_Bytes(cache.restrictBits.bitCount()));
  // The matrix is written under the same condition the reader uses; a mismatch would shift the
  // summary flags.
  if (cache.accessMask != 0) {
    out.u32(cache.accessMatrix.rows());
    out.u32(cache.accessMatrix.bitCount());
    out.bytes(cache.accessMatrix.bytes(), cache.accessMatrix.byteCount());
  }
  TaggedRecordWriter flags(stream);
  for (int k = 0; k < kNdxCacheSummaryFlags; ++k) flags.field(static_cast<std::uint8_t>(k + 1), &cache.summaryFlags[k], 1);
  // The tagged record is closed before the flush and before its state is asked for.
  flags.close();
  stream->Flush();
  return flags.ok() && out.good();
}

void jRgNdxCacheMakerFeConv::directionRecord(std::uint32_t edge, std::uint8_t* record) {
  if (edge >= m_source.edgeCount) {
    // An edge outside the source gets a record that is neither drivable nor graded.
    record[0] = record[1] = record[2] = 0;
    return;
  }
  const std::uint8_t* source = m_source.directionRecord(edge);
  record[0] = source[0];
  record[1] = source[1];
  record[2] = source[2];
}

std::uint32_t jRgNdxCacheMakerFeConv::attributeWord(std::uint32_t edge) {
  std::uint32_t word = 0;
  if (!m_source.resolvedWord(edge, &word)) return 0;
  // Only the object number changes: 0x05080003 with object 3 renumbered to 7 becomes 0x05080007.
  // Masking the converted value keeps an unknown number, 0xFFFFFFFF, from spilling into marker and
  // road type. Indirect source words arrive already resolved.
  return (word & ~kNdxCacheObjectBits) | (m_converter.convert(word & kNdxCacheObjectBits) & kNdxCacheObjectBits);
}
