/*
 * Keeps a plain cell in compact arrays while the reader delivers its sections, then answers
 * lookups on them. load() resets the store, lets readCellFile drive the handler methods, and
 * completes the parameters in finish(). The projection step picks the shift and a first point
 * form, beginEdges may still change that form, and the later point code depends on it. Edges,
 * lines, areas and features are records that refer to shared arrays by start position, so those
 * arrays may only grow at the end during a load. Short and coded vertices are held relative to a
 * shifted origin that the lookups add back.
 */
#include "kwlib/cell/plain_cell_store.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "codes/paperchart_codes.h"
#include "kwlib/cell/difference_code.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::cell {
namespace {

using platform::bytes::loadI32le;
using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

constexpr std::uint32_t kShortLimit = 0xFFFE;
// Lines and areas share one word array, so this bounds the two together.
constexpr std::uint32_t kMaxElementWords = 1u << 20;
constexpr std::uint32_t kMaxAttributes = 255;
constexpr std::uint16_t kFirstHiddenClass = 1659;
constexpr std::uint16_t kLastHiddenClass = 1664;
// The element number starts at bit 8 of an element word, so a word below 256 has number 0 and
// refers to no element.
constexpr std::uint32_t kNoElement = 256;
constexpr std::uint32_t k24Bits = 0xFFFFFF;

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

}  // namespace

// An empty list yields the default box, since nothing widens it.
CellBox boxOfPoints(std::span<const CellPoint> points) {
  CellBox box;
  for (std::size_t i = 0; i < points.size(); ++i)
    widenCellBox(box, {points[i].x, points[i].y, points[i].x, points[i].y}, i == 0);
  return box;
}

// With first set the other box replaces the contents, so the starting values of box do not pull
// the result towards them.
void widenCellBox(CellBox& box, const CellBox& other, bool first) {
  if (first) {
    box = other;
    return;
  }
  box.x0 = std::min(box.x0, other.x0);
  box.y0 = std::min(box.y0, other.y0);
  box.x1 = std::max(box.x1, other.x1);
  box.y1 = std::max(box.y1, other.y1);
}

// Adds the box's width and height, relates the sum to the cell's size and scale, and returns the
// first class whose table entry is greater. With a 300 by 100 box, size 4000000 and scale 50000
// the figure is 400 / 4000000 * 50000 = 5. A figure equal to an entry moves on to the next one,
// and 7 is the answer when none is greater or when size is 0, which could not be divided by. The
// subtraction is done in double so that wide boxes do not overflow.
std::uint32_t sizeClassOf(const CellBox& box, const CellParams& params) {
  if (params.size == 0) return 7;
  const double size = ((double(box.x1) - box.x0) + (double(box.y1) - box.y0)) / params.size * params.scale;
  for (std::uint32_t j = 0; j < 8; ++j)
    if (kSizeClassTable[j] > size) return j;
  return 7;
}

// Looks at no more than the first two items, and at the second only when the first is a scale
// limit, so the limits must lead the list. The maximum is exclusive and the minimum inclusive: at
// threshold 50000 a maximum of 50000 fails and a minimum of 50000 passes. A list without items
// passes.
bool passesScaleFilter(std::span<const AttributeItem> items, std::uint32_t threshold) {
  constexpr std::uint16_t kMaximumScale = paper_chart::kAttrMaximumDisplayScale,
                          kMinimumScale = paper_chart::kAttrMinimumDisplayScale;
  const auto passes = [&](const AttributeItem& item) {
    const auto value = static_cast<std::uint32_t>(item.integer);
    if (item.code == kMaximumScale) return value < threshold;
    if (item.code == kMinimumScale) return value >= threshold;
    return true;
  };
  if (items.empty()) return true;
  if (!passes(items[0])) return false;
  const bool scaled = items[0].code == kMaximumScale || items[0].code == kMinimumScale;
  return !scaled || items.size() < 2 || passes(items[1]);
}

bool isHiddenClass(std::uint16_t classCode) { return classCode >= kFirstHiddenClass && classCode <= kLastHiddenClass; }

// The first point takes three bytes per coordinate, and the rest follow as difference codes.
// Points (100, 200) and (110, 100) become 64 00 00 C8 00 00, then 0A for +10 and BF 9C for -100,
// nine bytes in all. The form has no sign for whole values, so negative coordinates are stored as
// 0.
void encodeCodedPoints(const std::vector<CellPoint>& relative, std::vector<std::uint8_t>& out) {
  if (relative.empty()) return;
  for (std::int32_t v : {relative[0].x, relative[0].y}) {
    const std::uint32_t first = static_cast<std::uint32_t>(std::max(v, 0)) & k24Bits;
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(first >> (8 * i)));
  }
  // Differences are taken between clamped values because the decoder adds them to what it has
  // decoded, not to the original coordinates.
  CellPoint previous{std::max(relative[0].x, 0), std::max(relative[0].y, 0)};
  for (std::size_t i = 1; i < relative.size(); ++i) {
    const CellPoint p{std::max(relative[i].x, 0), std::max(relative[i].y, 0)};
    putDifferenceCode(out, p.x - previous.x, p.x);
    putDifferenceCode(out, p.y - previous.y, p.y);
    previous = p;
  }
}

// The bytes carry neither a count nor an end mark, so n must be the number of points encoded;
// bytes after the last point are ignored. On false, out may hold the points decoded so far.
bool decodeCodedPoints(std::span<const std::uint8_t> bytes, std::uint32_t n, std::vector<CellPoint>& out) {
  out.clear();
  if (n == 0) return true;
  if (bytes.size() < 6) return false;
  CellPoint p{static_cast<std::int32_t>(platform::bytes::loadLe(bytes.data(), 3)),
              static_cast<std::int32_t>(platform::bytes::loadLe(bytes.data() + 3, 3))};
  out.push_back(p);
  std::size_t at = 6;
  for (std::uint32_t i = 1; i < n; ++i) {
    // p carries the running coordinates from point to point, which is why a list can be decoded
    // only from its start.
    if (!takeDifferenceCode(bytes, at, p.x) || !takeDifferenceCode(bytes, at, p.y)) return false;
    out.push_back(p);
  }
  return true;
}

void PlainCellStore::clear() { *this = PlainCellStore(); }

// A failed load leaves whatever was stored up to that point, so the contents count only after
// true.
bool PlainCellStore::load(std::span<const std::uint8_t> data, const PlainCellRules& rules, StreamFault* fault) {
  clear();
  // Set after clear(), which would overwrite it, and dropped after finish(), the last step to
  // consult the rules; the store does not hold on to the caller's object.
  m_rules = &rules;
  const bool read = readCellFile(data, *this, fault) && finish();
  m_rules = nullptr;
  // A handler method can refuse a section without describing a fault, so a failure still marked
  // kNone is given a kind here.
  if (!read && fault && fault->kind == FaultKind::kNone) *fault = StreamFault{FaultKind::kBadValue, 0, {}};
  return read;
}

bool PlainCellStore::header(const CellHeader&) { return true; }

bool PlainCellStore::numbers(std::span<const std::uint8_t> doubles, std::uint32_t count) {
  m_numbers.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) m_numbers[i] = platform::bytes::loadF64le(doubles.data() + 8 * i);
  return true;
}

bool PlainCellStore::texts(std::span<const std::uint8_t> units, std::uint32_t count) {
  m_texts.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) m_texts[i] = loadU16le(units.data() + 2 * i);
  return true;
}

bool PlainCellStore::byteStrings(std::span<const std::uint8_t> bytes) {
  m_byteStrings.assign(bytes.begin(), bytes.end());
  return true;
}

// Runs before any points arrive, because the shift, origin and form set here decide how they are
// stored.
bool PlainCellStore::projection(const CellProjection& p) {
  if (m_rules->mercatorOnly && p.kind != 1) return false;
  m_params.firstAngle = degrees(p.centreLongitude);
  m_params.secondAngle = degrees(p.centreLatitude);
  m_params.scale = static_cast<std::int32_t>(p.scale);
  m_params.thirdAngle = degrees(p.mainLatitude);
  m_params.unitFactor = p.pixelSize;
  // Only whole dots per metre count: a pixel size of 3779.52 gives 3779000.
  m_params.size = static_cast<std::int32_t>(std::trunc(p.pixelSize)) * 1000;
  for (int i = 0; i < 4; ++i) m_params.extent[i] = static_cast<std::int32_t>(p.window[i]);
  // chooseShift works from the parameters filled in so far, and its result is read back from
  // m_params.shift.
  if (!m_rules->chooseShift(m_params, &m_allowShort)) return false;
  const std::int32_t shift = m_params.shift;
  // A shift of 31 would not fit the signed unit below.
  if (shift < 0 || shift > 30) return false;
  m_params.unit = 1 << shift;
  // Shift 4 gives unit 16 and mask -16, which clears the low four bits of a coordinate.
  m_params.mask = static_cast<std::int32_t>(0xFFFFFFFFu << shift);
  m_params.originX = m_params.extent[0] >> shift;
  m_params.originY = m_params.extent[1] >> shift;
  const auto range = [&](int low, int high) {
    // Widened to 64 bits because the distance between two i32 window sides can exceed an i32.
    return static_cast<std::uint32_t>((std::int64_t(m_params.extent[high]) - m_params.extent[low]) >> shift);
  };
  // Shifting both ends separately can give one more than shifting their distance: with shift 3, 7
  // to 8 has range 0 but offset 1. A limit of 0xFFFE leaves room for that, so offsets inside the
  // window still fit 16 bits.
  m_form = m_allowShort && range(0, 2) < kShortLimit && range(1, 3) < kShortLimit ? PointForm::kShort : PointForm::kPlain;
  return true;
}

// Short and coded forms get units of 1 << shift counted from the origin, the plain form gets full
// units with the low bits cleared. With shift 4 and originX 10, x = 1000 becomes 62 - 10 = 52, or
// 992 in the plain form; (52 + 10) << 4 is again 992.
CellPoint PlainCellStore::fromFile(std::int32_t x, std::int32_t y) const {
  const std::int32_t shift = m_params.shift;
  switch (m_form) {
    case PointForm::kShort:
    case PointForm::kCoded:
      return {(x >> shift) - m_params.originX, (y >> shift) - m_params.originY};
    case PointForm::kPlain:
      break;
  }
  return {x & m_params.mask, y & m_params.mask};
}

bool PlainCellStore::nodes(std::span<const std::uint8_t> points, std::uint32_t count) {
  m_nodeCount = count;
  // Entry 0 exists even for a count of 0, so that node numbers index the array directly.
  const std::uint32_t stored = count ? count : 1;
  if (m_form == PointForm::kShort) m_shortPoints.assign(2 * std::size_t(stored), 0);
  else m_points.assign(stored, CellPoint{});
  for (std::uint32_t n = 1; n < count; ++n) {
    // The file starts at node 1, hence n - 1.
    const std::int32_t x = loadI32le(points.data() + 8 * (n - 1)), y = loadI32le(points.data() + 8 * (n - 1) + 4);
    if (m_form == PointForm::kShort) {
      const CellPoint p = fromFile(x, y);
      m_shortPoints[2 * n] = static_cast<std::uint16_t>(p.x);
      m_shortPoints[2 * n + 1] = static_cast<std::uint16_t>(p.y);
    } else {
      m_points[n] = {x, y};  // nodes are kept as read
    }
  }
  return true;
}

bool PlainCellStore::beginEdges(std::uint32_t count, std::uint64_t vertices, std::uint32_t largest) {
  // The vertex total is first known here. Changing from plain to coded after the nodes were stored
  // is possible because both forms keep nodes unshifted in m_points; the short form keeps them
  // elsewhere and is left alone.
  if (m_form != PointForm::kShort && vertices >= kCodedFromVertices) m_form = PointForm::kCoded;
  m_edges.assign(count ? count : 1, EdgeRecord{});
  m_params.largestVertexCount = static_cast<std::uint16_t>(largest);
  if (m_form == PointForm::kShort) m_shortPoints.reserve(m_shortPoints.size() + 2 * vertices);
  else if (m_form == PointForm::kPlain) m_points.reserve(m_points.size() + vertices);
  return true;
}

bool PlainCellStore::edge(std::uint32_t i, std::span<const std::uint8_t> vertices, std::uint32_t n, bool heightsInMain,
                          const ExtremeIndices& extremes) {
  // With heights in the main part the workbench reads the vertices first and
  // passes over the heights that follow; the map tool reads 12-byte points.
  std::vector<CellPoint>& relative = m_edgeWork;
  relative.resize(n);
  const std::size_t stride = heightsInMain && m_rules->twelveBytePoints ? 12 : 8;
  for (std::uint32_t k = 0; k < n; ++k)
    relative[k] = fromFile(loadI32le(vertices.data() + stride * k), loadI32le(vertices.data() + stride * k + 4));
  EdgeRecord& record = m_edges[i];
  record.count = static_cast<std::uint16_t>(n);
  // The start is a point index in the short and plain forms but a byte offset in the coded form.
  std::size_t first = 0;
  switch (m_form) {
    case PointForm::kShort:
      // Two u16 entries make one point, and the nodes already occupy the front of the array.
      first = m_shortPoints.size() / 2;
      for (const CellPoint& p : relative) {
        m_shortPoints.push_back(static_cast<std::uint16_t>(p.x));
        m_shortPoints.push_back(static_cast<std::uint16_t>(p.y));
      }
      break;
    case PointForm::kPlain:
      first = m_points.size();
      m_points.insert(m_points.end(), relative.begin(), relative.end());
      break;
    case PointForm::kCoded:
      first = m_coded.size();
      encodeCodedPoints(relative, m_coded);
      break;
  }
  // The start shares its word with the heights flag and must fit in the remaining bits.
  if (first > kFirstPointBits) return false;
  record.word = static_cast<std::uint32_t>(first);
  if (n >= kStoredBoxMinimum && extremes.stored) {
    // This is the same work vector as relative, which may be overwritten now that the vertices are
    // stored.
    std::vector<CellPoint>& points = m_edgeWork;
    // Reading the edge back, rather than using relative, puts the box in the units that edgePoints
    // hands out. It needs the record's count and word, so both are set before this.
    if (!edgePoints(i, points)) return false;
    // kNoBox marks an edge without a stored box and cannot serve as an index.
    if (m_edgeBoxes.size() >= kNoBox) return false;
    record.box = static_cast<std::uint16_t>(m_edgeBoxes.size());
    m_edgeBoxes.push_back({points[extremes.index[0]].x, points[extremes.index[1]].y, points[extremes.index[2]].x,
                           points[extremes.index[3]].y});
  }
  return true;
}

bool PlainCellStore::beginLines(std::uint32_t count, std::uint64_t words) {
  if (words >= kMaxElementWords) return false;
  m_lines.assign(count ? count : 1, LineRecord{});
  m_elementWords.reserve(words);
  return true;
}

// Collects the boxes of the line's edges to form its own box at once, so the edges must already be
// loaded.
bool PlainCellStore::line(std::uint32_t i, std::span<const std::uint8_t> words, std::uint32_t n, bool,
                          const ExtremeIndices& extremes) {
  LineRecord& record = m_lines[i];
  record.first = static_cast<std::uint32_t>(m_elementWords.size());
  record.count = n;
  std::vector<CellBox> boxes(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t word = loadU32le(words.data() + 4 * k);
    if (!edge(word >> 8) || !edgeBox(word >> 8, &boxes[k])) return false;  // a line's elements are edges
    m_elementWords.push_back(word);
  }
  // The stored indices name the edges reaching furthest on each side, so four lookups replace a
  // pass over all boxes. Without them a single edge lends its box, and a longer line keeps the
  // record's default box.
  if (extremes.stored) {
    record.box = {boxes[extremes.index[0]].x0, boxes[extremes.index[1]].y0, boxes[extremes.index[2]].x1,
                  boxes[extremes.index[3]].y1};
  } else if (n == 1) {
    record.box = boxes[0];
  }
  return m_elementWords.size() < kMaxElementWords;
}

bool PlainCellStore::beginAreas(std::uint32_t count) {
  m_areas.assign(count ? count : 1, AreaRecord{});
  return true;
}

bool PlainCellStore::area(std::uint32_t i, std::span<const std::uint8_t> words, std::uint32_t n) {
  // Area words follow the line words in the same array.
  m_areas[i] = {static_cast<std::uint32_t>(m_elementWords.size()), n};
  for (std::uint32_t k = 0; k < n; ++k) m_elementWords.push_back(loadU32le(words.data() + 4 * k));
  return m_elementWords.size() < kMaxElementWords;
}

bool PlainCellStore::beginFeatures(std::uint32_t count) {
  m_featureOffsets.reserve(count);
  m_featureClasses.reserve(count);
  return true;
}

bool PlainCellStore::feature(std::uint32_t, std::uint16_t classCode, std::uint16_t countAndSlot,
                             std::span<const std::uint8_t> entries) {
  // The low 14 bits are the attribute count; the top two belong to the slot and are stored along
  // with it.
  if ((countAndSlot & 0x3FFF) > kMaxAttributes) return false;
  // Offsets are kept in file order so that references() can turn a feature number into a position
  // in m_features.
  m_featureOffsets.push_back(static_cast<std::uint32_t>(m_features.size()));
  m_featureClasses.push_back(classCode);
  // A record is four header bytes followed by the 7-byte entries as read, so two attributes take 4
  // + 14 = 18 bytes.
  m_features.push_back(static_cast<std::uint8_t>(classCode));
  m_features.push_back(static_cast<std::uint8_t>(classCode >> 8));
  m_features.push_back(static_cast<std::uint8_t>(countAndSlot));
  m_features.push_back(static_cast<std::uint8_t>(countAndSlot >> 8));
  m_features.insert(m_features.end(), entries.begin(), entries.end());
  return m_features.size() < 0x7FFFFFFF;
}

// Links objects to features and elements, so both the features and the areas must be in place.
// Object 0 stays a default record.
bool PlainCellStore::references(std::span<const std::uint8_t> records, std::uint32_t count) {
  m_objects.assign(count ? count : 1, ObjectRecord{});
  for (std::uint32_t o = 1; o < count; ++o) {
    const std::int32_t featurePlusOne = loadI32le(records.data() + 8 * (o - 1));
    const std::uint32_t element = loadU32le(records.data() + 8 * (o - 1) + 4);
    // A low nibble of 8 marks an area, whose number has to exist: 0x0308 asks for area 3. Words
    // below 256 have number 0 and pass.
    if ((element & 0x0F) == 8 && element >= kNoElement && (element >> 8) >= m_areas.size()) return false;
    ObjectRecord& object = m_objects[o];
    object.element = element;
    // Feature numbers are stored plus one, so 0 means none. An object of a hidden class keeps its
    // element, but its feature stays at the default.
    if (featurePlusOne > 0 && !isHiddenClass(m_featureClasses[static_cast<std::size_t>(featurePlusOne - 1)]))
      object.feature = m_featureOffsets[static_cast<std::size_t>(featurePlusOne - 1)];
  }
  return true;
}

bool PlainCellStore::heights(std::uint32_t e, std::span<const std::uint8_t> bytes, std::uint32_t n) {
  EdgeRecord& record = m_edges[e];
  if (record.word & kEdgeHeightsBit) return false;  // one height list per edge
  const std::size_t entry = m_heightEntries.size();
  if (entry > kFirstPointBits) return false;
  // The edge's point start moves into the height entry, since record.word is about to hold the
  // entry number instead; edgePoints follows formerWord back to it.
  m_heightEntries.push_back({record.word, static_cast<std::uint32_t>(m_heightValues.size())});
  for (std::uint32_t k = 0; k < n; ++k) {
    std::int16_t height = static_cast<std::int16_t>(loadU16le(bytes.data() + 2 * k));
    // Heights below zero count as 0, both in the list and in the cell's range.
    if (height < 0) height = 0;
    // The first height of the cell sets both ends, so the initial members do not influence the
    // range.
    if (!m_anyHeights) m_lowest = m_highest = height;
    m_lowest = std::min<std::int32_t>(m_lowest, height);
    m_highest = std::max<std::int32_t>(m_highest, height);
    m_anyHeights = true;
    m_heightValues.push_back(height);
  }
  record.word = kEdgeHeightsBit | static_cast<std::uint32_t>(entry);
  return true;
}

bool PlainCellStore::grid(const std::int32_t (&values)[6]) {
  std::copy(values, values + 6, m_grid);
  m_hasGrid = true;
  return true;
}

bool PlainCellStore::finish() {
  if (m_anyHeights) {
    // The range is widened to steps of 5: heights 12 to 23 give 10 and 25, and a highest of
    // exactly 25 gives 30. The division rounds down because negative heights were stored as 0.
    m_params.lowestHeight = static_cast<std::int16_t>(m_lowest / 5 * 5);
    m_params.highestHeight = static_cast<std::int16_t>(m_highest / 5 * 5 + 5);
  }
  // Both counts include the unused entry 0.
  m_params.objectCount = static_cast<std::int32_t>(m_objects.size());
  m_params.edgeCount = static_cast<std::int32_t>(m_edges.size());
  if (m_form == PointForm::kShort) {
    const std::int32_t shift = m_params.shift;
    if (m_rules->markShortCoordinates) m_params.shortCoordinates = 1;
    // Short cells hand out points in shifted units, so the parameters are brought to the same
    // units. With shift 2 an extent of 4000 becomes 1000, a size of 3779000 becomes 944750 and a
    // unit factor of 3779.5 becomes 944.875.
    for (std::int32_t& v : m_params.extent) v >>= shift;
    m_params.size >>= shift;
    m_params.unitFactor /= double(1u << shift);
  }
  return true;
}

bool PlainCellStore::node(std::uint32_t n, CellPoint* out) const {
  // Checked against the node count, not the array size, because edge vertices can follow the nodes
  // in the same array.
  if (n == 0 || n >= m_nodeCount) return false;
  if (m_form == PointForm::kShort) {
    *out = {m_shortPoints[2 * n] + m_params.originX, m_shortPoints[2 * n + 1] + m_params.originY};
  } else {
    *out = m_points[n];
  }
  return true;
}

// Returns the vertices in shifted units for the short form and in full units for the other two. On
// false, out has no defined contents.
bool PlainCellStore::edgePoints(std::uint32_t e, std::vector<CellPoint>& out) const {
  const EdgeRecord* record = edge(e);
  if (!record) return false;
  std::uint32_t word = record->word;
  // An edge with heights stores an entry number here; its real start is in that entry.
  if (word & kEdgeHeightsBit) {
    const std::size_t entry = word & kFirstPointBits;
    if (entry >= m_heightEntries.size()) return false;
    word = m_heightEntries[entry].formerWord;
  }
  const std::size_t first = word & kFirstPointBits;
  const std::uint32_t n = record->count;
  out.resize(n);
  switch (m_form) {
    case PointForm::kShort:
      if (2 * (first + n) > m_shortPoints.size()) return false;
      for (std::uint32_t k = 0; k < n; ++k)
        out[k] = {m_shortPoints[2 * (first + k)] + m_params.originX, m_shortPoints[2 * (first + k) + 1] + m_params.originY};
      return true;
    case PointForm::kPlain:
      if (first + n > m_points.size()) return false;
      std::copy_n(m_points.begin() + static_cast<std::ptrdiff_t>(first), n, out.begin());
      return true;
    case PointForm::kCoded:
      // The byte length of one edge is not recorded, so the decoder gets the rest of the array and
      // stops after n points.
      if (first > m_coded.size() ||
          !decodeCodedPoints(std::span(m_coded).subspan(first), n, out))
        return false;
      for (CellPoint& p : out) p = {(p.x + m_params.originX) << m_params.shift, (p.y + m_params.originY) << m_params.shift};
      return true;
  }
  return false;
}

bool PlainCellStore::edgeBox(std::uint32_t e, CellBox* box) const {
  const EdgeRecord* record = edge(e);
  if (!record) return false;
  // Edges without a stored box have it computed from all their vertices at every call.
  if (record->box != kNoBox) {
    if (record->box >= m_edgeBoxes.size()) return false;
    *box = m_edgeBoxes[record->box];
    return true;
  }
  std::vector<CellPoint> points;
  if (!edgePoints(e, points)) return false;
  *box = boxOfPoints(points);
  return true;
}

std::span<const std::uint32_t> PlainCellStore::lineWords(std::uint32_t l) const {
  // The returned span looks into m_elementWords and is valid until the store is loaded or cleared
  // again.
  if (l == 0 || l >= m_lines.size()) return {};
  return std::span(m_elementWords).subspan(m_lines[l].first, m_lines[l].count);
}

std::span<const std::uint32_t> PlainCellStore::areaWords(std::uint32_t a) const {
  if (a == 0 || a >= m_areas.size()) return {};
  return std::span(m_elementWords).subspan(m_areas[a].first, m_areas[a].count);
}

bool PlainCellStore::lineBox(std::uint32_t l, CellBox* box) const {
  if (l == 0 || l >= m_lines.size()) return false;
  *box = m_lines[l].box;
  return true;
}

bool PlainCellStore::feature(std::uint32_t offset, std::uint16_t* classCode, std::uint32_t* count,
                             std::span<const std::uint8_t>* entries) const {
  // 0xFFFFFFFF stands for no feature. The sums use 64 bits because 0xFFFFFFFE + 4 would wrap to 2
  // and pass the check.
  if (offset == 0xFFFFFFFFu || std::uint64_t(offset) + 4 > m_features.size()) return false;
  const std::uint8_t* at = m_features.data() + offset;
  *classCode = loadU16le(at);
  *count = loadU16le(at + 2) & 0x3FFF;
  if (std::uint64_t(offset) + 4 + std::uint64_t(*count) * kAttributeEntrySize > m_features.size()) return false;
  *entries = std::span(at + 4, std::size_t(*count) * kAttributeEntrySize);
  return true;
}

// Null means the edge has no heights. The pointer carries no length, and the values are the stored
// ones with negatives already raised to 0.
const std::int16_t* PlainCellStore::edgeHeights(std::uint32_t e) const {
  const EdgeRecord* record = edge(e);
  if (!record || !(record->word & kEdgeHeightsBit)) return nullptr;
  const std::size_t entry = record->word & kFirstPointBits;
  return entry < m_heightEntries.size() ? m_heightValues.data() + m_heightEntries[entry].first : nullptr;
}

// Turns the packed entries into typed items; each entry is a u16 code, a type byte and a 32-bit
// value. Item texts point into m_texts or textWork, so they last only as long as the store and
// textWork stay unchanged.
bool PlainCellStore::decodeAttributes(std::uint32_t featureOffset, std::uint16_t* classCode, std::uint32_t* count,
                                      std::vector<AttributeItem>* items, std::vector<char16_t>& textWork) const {
  std::uint16_t code = 0;
  std::uint32_t n = 0;
  std::span<const std::uint8_t> entries;
  if (!feature(featureOffset, &code, &n, &entries) || n > kMaxCellAttributes) return false;
  if (classCode) *classCode = code;
  if (count) *count = n;
  // Without an item list only the class and count are wanted, and the attribute values go
  // unchecked.
  if (!items) return true;
  const auto pool = byteStrings();
  std::size_t units = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint8_t type = entries[7 * k + 2];
    const std::uint32_t offset = loadU32le(&entries[7 * k + 3]);
    // This first pass adds up the room the counted strings need. Reserving it beforehand keeps
    // textWork from moving while earlier items already point into it.
    if ((type == 2 || type == 102) && offset < pool.size()) units += 1 + pool[offset];
  }
  textWork.clear();
  textWork.reserve(units);
  items->assign(n, AttributeItem{});
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint8_t* entry = &entries[7 * k];
    AttributeItem& item = (*items)[k];
    item.code = loadU16le(entry);
    const std::uint8_t type = entry[2];
    const std::uint32_t value = loadU32le(entry + 3);
    switch (type) {
      case 1: case 252: item.kind = kAttributeInteger; item.integer = entry[3]; break;
      // The same byte 0xFF is -1 here and 255 under types 1 and 252; types 5 and 251 differ
      // likewise for 16 bits, where 0xFFFE is -2 or 65534.
      case 4: item.kind = kAttributeInteger; item.integer = static_cast<std::int8_t>(entry[3]); break;
      case 5: item.kind = kAttributeInteger; item.integer = static_cast<std::int16_t>(value & 0xFFFF); break;
      case 251: item.kind = kAttributeInteger; item.integer = static_cast<std::int32_t>(value & 0xFFFF); break;
      case 6: case 7: case 9: case 250: item.kind = kAttributeInteger; item.integer = static_cast<std::int32_t>(value); break;
      case 21: item.kind = kAttributeWord; item.word = value; break;
      case 3:
        item.kind = kAttributeNumber;
        // A number index beyond the pool reads as 0.0 and does not fail the feature, unlike the
        // text types.
        item.number = value < m_numbers.size() ? m_numbers[value] : 0.0;
        break;
      case 8:
        // item.text carries no length, so a terminating zero must exist somewhere from the start
        // position on.
        if (value >= m_texts.size() || std::find(m_texts.begin() + value, m_texts.end(), u'\0') == m_texts.end())
          return false;
        item.kind = kAttributeText;
        item.text = m_texts.data() + value;
        break;
      case 2:
      case 102: {
        if (value >= pool.size() || std::size_t(value) + 1 + pool[value] > pool.size()) return false;
        const std::uint8_t length = pool[value];
        const std::size_t at = textWork.size();
        // The length comes first and each byte is widened to one unit, so a 3-byte string takes
        // four.
        textWork.push_back(length);
        for (std::uint8_t b = 0; b < length; ++b) textWork.push_back(pool[value + 1 + b]);
        item.kind = kAttributeCounted;
        item.text = textWork.data() + at;
        break;
      }
      default:
        item.kind = kAttributeNone;  // a type this cell does not read
    }
  }
  return true;
}

// Counts reserved capacity, not used size. The element sizes are written out as numbers, so a
// changed record type needs its figure here looked at too.
std::uint64_t PlainCellStore::memorySize() const {
  return m_numbers.capacity() * 8 + m_texts.capacity() * 2 + m_byteStrings.capacity() +
         m_shortPoints.capacity() * 2 + m_points.capacity() * 8 + m_coded.capacity() + m_edges.capacity() * 8 +
         m_edgeBoxes.capacity() * (m_form == PointForm::kShort ? 8 : 16) + m_elementWords.capacity() * 4 +
         m_lines.capacity() * 20 + m_areas.capacity() * 4 + m_features.capacity() + m_objects.capacity() * 8 +
         m_heightEntries.capacity() * 8 + m_heightValues.capacity() * 2;
}

}  // namespace kwlib::cell
