/*
 * Reads a packed chart out of its byte arrays and runs the loads that fill them. A lookup goes
 * from a fixed-size record to a count and a pool offset, and from there to the variable-length
 * block in the pool. The count accessors double as bounds checks for the lookups built on them, so
 * an index out of range gives zeros or an empty value, not a read past the table. Each load
 * empties the chart, lets a reader fill the shared ChartStore and answers with a code. Pointers
 * and spans handed out refer to that store, so a later Free or load ends their use.
 */
#include "export/package_runtime/run_chart.h"

#include <algorithm>
#include <new>

#include "export/package_runtime/detail/chart_store.h"
#include "export/package_runtime/detail/extreme_index.h"
#include "export/package_runtime/detail/run_chart_reader.h"

using namespace runtime::detail;

namespace runtime::detail {

void ChartStore::release() {
  // Views first: in state 3 they point into the block.
  for (ChartBytes* array : {&pool, &byteStrings, &numbers, &texts, &nodes, &edges, &lines, &areas, &features,
                            &references})
    array->release();
  oneBlock.release();
  projection.reset();
  state = ChartState::kEmpty;
  // DictionaryCode reads these without looking at the state, so codes left here would show through
  // on an emptied chart.
  std::fill(std::begin(dictionary), std::end(dictionary), 0u);
}

// An element word holds the kind flags in its low byte and the index in the upper 24 bits: 0x502
// is edge 5, in range once the edge table has at least 6 records. Words below 256 have index 0,
// the placeholder, and pass whatever their flags. A non-zero index with none of the four kind bits
// fails.
bool elementInRange(const ChartStore& s, std::uint32_t element) {
  if (element < 256) return true;
  const std::uint32_t index = element >> 8;
  if (element & kElemEdge) return index < recordCount(s.edges, kEdgeRecordSize);
  if (element & kElemLine) return index < recordCount(s.lines, kLineRecordSize);
  if (element & kElemArea) return index < recordCount(s.areas, kAreaRecordSize);
  if (element & kElemNode) return index < recordCount(s.nodes, kNodeRecordSize);
  return false;
}

}  // namespace runtime::detail

// The store is made once and kept for the chart's whole life. Free empties it but does not delete
// it, which is why the accessors use m_store without a null check.
jChart::jChart() : m_store(std::make_unique<ChartStore>()) {}

// Defined here because the header only forward-declares ChartStore, and the unique_ptr needs the
// complete type to delete it.
jChart::~jChart() { Free(); }

void jChart::Free() { m_store->release(); }

ChartState jChart::State() const { return m_store->state; }

std::uint32_t jChart::DictionaryCode(int slot) const {
  return slot >= 0 && slot < 4 ? m_store->dictionary[slot] : 0;
}

const jGeoMercator* jChart::Projection() const { return m_store->projection.get(); }

std::uint32_t jChart::NodeCount() const { return recordCount(m_store->nodes, kNodeRecordSize); }
std::uint32_t jChart::EdgeCount() const { return recordCount(m_store->edges, kEdgeRecordSize); }
std::uint32_t jChart::LineCount() const { return recordCount(m_store->lines, kLineRecordSize); }
std::uint32_t jChart::AreaCount() const { return recordCount(m_store->areas, kAreaRecordSize); }
std::uint32_t jChart::FeatureCount() const { return recordCount(m_store->features, kFeatureRecordSize); }
std::uint32_t jChart::ReferenceCount() const { return recordCount(m_store->references, kReferenceRecordSize); }
std::uint32_t jChart::NumberCount() const { return recordCount(m_store->numbers, 8); }
std::uint32_t jChart::TextUnits() const { return recordCount(m_store->texts, 2); }
std::uint32_t jChart::ByteStringBytes() const { return static_cast<std::uint32_t>(m_store->byteStrings.size()); }

ChartPoint jChart::Node(std::uint32_t node) const {
  return node < NodeCount() ? nodeAt(*m_store, node) : ChartPoint{};
}

std::uint32_t jChart::EdgeVertexCount(std::uint32_t edge) const {
  return edge < EdgeCount() ? edgeWord(*m_store, edge) & kChartCountBits : 0;
}

bool jChart::EdgeHasHeights(std::uint32_t edge) const {
  return edge < EdgeCount() && (edgeWord(*m_store, edge) & kChartFlagBit) != 0;
}

ChartPoint jChart::EdgeVertex(std::uint32_t edge, std::uint32_t vertex) const {
  if (vertex >= EdgeVertexCount(edge)) return {};
  // The 8ull widens the product to 64 bits before it is added to the offset.
  const std::uint8_t* p = m_store->pool.data() + edgeOffset(*m_store, edge) + 8ull * vertex;
  return {loadI32le(p), loadI32le(p + 4)};
}

std::int32_t jChart::EdgeHeight(std::uint32_t edge, std::uint32_t vertex) const {
  const std::uint32_t n = EdgeVertexCount(edge);
  if (vertex >= n || !EdgeHasHeights(edge)) return 0;
  // Heights start after all the vertices, not beside each one: with 3 vertices, the height of
  // vertex 1 lies 3 * 8 + 4 = 28 bytes into the edge's block.
  return loadI32le(m_store->pool.data() + edgeOffset(*m_store, edge) + 8ull * n + 4ull * vertex);
}

void jChart::EdgeExtremes(std::uint32_t edge, std::uint32_t out[4]) const {
  const std::uint32_t n = EdgeVertexCount(edge);
  // A vertex takes 8 bytes, or 12 with its height, so the extreme-index block of a 3-vertex edge
  // with heights begins 36 bytes in.
  const std::uint64_t vertexBytes = (EdgeHasHeights(edge) ? 12ull : 8ull) * n;
  if (n == 0) {
    getExtremeBlock(nullptr, 0, true, out);
    return;
  }
  getExtremeBlock(m_store->pool.data() + edgeOffset(*m_store, edge) + vertexBytes, n, true, out);
}

// One or two vertices are compared directly; a single vertex is both a and b and gives a box of no
// size. Longer edges take each side from the vertex that the matching extreme index names, so the
// box is only as right as those indices. An index past the last vertex would put 0 in that side.
ChartBox jChart::EdgeBox(std::uint32_t edge) const {
  const std::uint32_t n = EdgeVertexCount(edge);
  if (n == 0) return {};
  if (n <= 2) {
    const ChartPoint a = EdgeVertex(edge, 0), b = EdgeVertex(edge, n - 1);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  std::uint32_t e[4];
  EdgeExtremes(edge, e);
  return {EdgeVertex(edge, e[0]).x, EdgeVertex(edge, e[1]).y, EdgeVertex(edge, e[2]).x, EdgeVertex(edge, e[3]).y};
}

std::uint32_t jChart::LineElementCount(std::uint32_t line) const {
  return line < LineCount() ? listWord(m_store->lines, line) & kChartCountBits : 0;
}

bool jChart::LineFlag(std::uint32_t line) const {
  return line < LineCount() && (listWord(m_store->lines, line) & kChartFlagBit) != 0;
}

std::uint32_t jChart::LineElement(std::uint32_t line, std::uint32_t k) const {
  if (k >= LineElementCount(line)) return 0;
  return loadU32le(m_store->pool.data() + listOffset(m_store->lines, line) + 4ull * k);
}

void jChart::LineExtremes(std::uint32_t line, std::uint32_t out[4]) const {
  const std::uint32_t n = LineElementCount(line);
  if (n == 0) {
    getExtremeBlock(nullptr, 0, false, out);
    return;
  }
  getExtremeBlock(m_store->pool.data() + listOffset(m_store->lines, line) + 4ull * n, n, false, out);
}

// The extreme indices are positions in the line's element list, not edge numbers. Each is turned
// into an element word, whose shift by 8 drops the flag byte and leaves the edge number, and one
// side of that edge's box is used. The elements are taken to be edges without a test of their kind
// bits.
ChartBox jChart::LineBox(std::uint32_t line) const {
  const std::uint32_t n = LineElementCount(line);
  if (n == 0) return {};
  if (n == 1) return EdgeBox(LineElement(line, 0) >> 8);
  std::uint32_t e[4];
  LineExtremes(line, e);
  return {EdgeBox(LineElement(line, e[0]) >> 8).x0, EdgeBox(LineElement(line, e[1]) >> 8).y0,
          EdgeBox(LineElement(line, e[2]) >> 8).x1, EdgeBox(LineElement(line, e[3]) >> 8).y1};
}

std::uint32_t jChart::AreaElementCount(std::uint32_t area) const {
  return area < AreaCount() ? listWord(m_store->areas, area) & kChartCountBits : 0;
}

std::uint32_t jChart::AreaElement(std::uint32_t area, std::uint32_t k) const {
  if (k >= AreaElementCount(area)) return 0;
  return loadU32le(m_store->pool.data() + listOffset(m_store->areas, area) + 4ull * k);
}

std::uint16_t jChart::FeatureClass(std::uint32_t feature) const {
  return feature < FeatureCount() ? featureClass(*m_store, feature) : 0;
}

std::uint32_t jChart::FeatureAttrCount(std::uint32_t feature) const {
  return feature < FeatureCount() ? featureCountSlot(*m_store, feature) & kFeatureAttrCountBits : 0;
}

// The slot shares its 16 bits with the attribute count: 0xC002 means slot 3 and 2 attributes. The
// result is 0 to 3, the range DictionaryCode accepts; 0 is also the answer for a feature out of
// range.
int jChart::FeatureSlot(std::uint32_t feature) const {
  return feature < FeatureCount() ? featureCountSlot(*m_store, feature) >> 14 : 0;
}

ChartAttr jChart::FeatureAttr(std::uint32_t feature, std::uint32_t n) const {
  if (n >= FeatureAttrCount(feature)) return {};
  return attrAt(m_store->pool.data() + featureOffset(*m_store, feature) + kAttrEntrySize * n);
}

// A linear scan in stored order. Pass a null out to test only for presence; out is left untouched
// when the code is not found.
bool jChart::FindAttr(std::uint32_t feature, std::uint16_t code, ChartAttr* out) const {
  const std::uint32_t count = FeatureAttrCount(feature);
  for (std::uint32_t n = 0; n < count; ++n) {
    const ChartAttr attr = FeatureAttr(feature, n);
    if (attr.code == code) {
      if (out) *out = attr;
      return true;
    }
  }
  return false;
}

// The type decides how many of the four value bytes count and whether they are signed: a value of
// 0xFF reads as 255 for type 1 but as -1 for type 4. For other types, including the 0 of an empty
// ChartAttr, *value is not written.
bool jChart::AttrInteger(const ChartAttr& attr, std::int64_t* value) {
  switch (attr.type) {
    case 1:
    case 252:
      *value = attr.value & 0xFF;
      return true;
    case 4:
      *value = static_cast<std::int8_t>(attr.value & 0xFF);
      return true;
    case 5:
      *value = static_cast<std::int16_t>(attr.value & 0xFFFF);
      return true;
    case 14:
    case 251:
      *value = attr.value & 0xFFFF;
      return true;
    case 6:
    case 7:
    case 9:
    case 250:
      *value = static_cast<std::int32_t>(attr.value);
      return true;
    default:
      return false;
  }
}

ChartReference jChart::Reference(std::uint32_t reference) const {
  return reference < ReferenceCount() ? referenceAt(*m_store, reference) : ChartReference{};
}

double jChart::Number(std::uint32_t index) const {
  return index < NumberCount() ? platform::bytes::loadF64le(m_store->numbers.data() + 8ull * index) : 0.0;
}

std::u16string jChart::TextAt(std::uint32_t offset) const {
  std::u16string text;
  // The pool's end also stops the text, so a missing terminator cannot carry the read outside the
  // pool.
  for (std::uint32_t i = offset; i < TextUnits(); ++i) {
    const char16_t unit = loadU16le(m_store->texts.data() + 2ull * i);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

std::span<const std::uint8_t> jChart::ByteStringAt(std::uint32_t offset) const {
  const std::size_t size = m_store->byteStrings.size();
  if (offset >= size) return {};
  const std::uint8_t* p = m_store->byteStrings.data() + offset;
  // The length byte is capped by what is left after it: in a 10-byte pool, an entry at offset 7
  // that claims 5 bytes yields 2. The subtraction cannot wrap because offset is below size here.
  const std::size_t length = std::min<std::size_t>(p[0], size - offset - 1);
  return {p + 1, length};
}

// The pool's share is summed from the record counts and not taken from pool.size(). Edges, lines
// and areas start at 1 to skip the placeholder, while features have none and start at 0. A change
// to the layout of a pool block has to be repeated in these sums.
std::uint64_t jChart::DataSize() const {
  const ChartStore& s = *m_store;
  std::uint64_t size = s.byteStrings.size() + s.numbers.size() + s.texts.size() + s.nodes.size() +
                       s.references.size() + s.edges.size() + s.lines.size() + s.areas.size() + s.features.size();
  for (std::uint32_t f = 0; f < FeatureCount(); ++f) size += kAttrEntrySize * FeatureAttrCount(f);
  for (std::uint32_t e = 1; e < EdgeCount(); ++e) {
    const std::uint32_t n = EdgeVertexCount(e);
    size += (EdgeHasHeights(e) ? 12ull : 8ull) * n + extremeSize(n, true);
  }
  for (std::uint32_t l = 1; l < LineCount(); ++l) {
    const std::uint32_t n = LineElementCount(l);
    size += 4ull * n + extremeSize(n, false);
  }
  for (std::uint32_t a = 1; a < AreaCount(); ++a) size += 4ull * AreaElementCount(a);
  return size;
}

namespace {

// The entry point of every load: a closed source loads nothing, and a
// failed read ends the load with its code.
template <class Reader>
int guardedLoad(jChart& chart, ChartLoadContext& context, Reader read) {
  // Emptying comes before the checks, so even a source that cannot be opened costs the chart its
  // earlier contents.
  chart.Free();
  if (!context.HasTextBuffer()) return kChartLoadNoMemory;
  if (!context.IsOpen()) return kChartLoadCannotOpen;
  // The readers report failure by throwing; the two kinds caught here become codes, and other
  // exceptions pass on to the caller.
  try {
    read(chart, context);
    return kChartLoadOk;
  } catch (const ChartLoadFailure& failure) {
    return failure.code;
  } catch (const std::bad_alloc&) {
    return kChartLoadNoMemory;
  }
}

}  // namespace

int jChart::Load(const char* path) {
  FileLoadContext context(path);
  return guardedLoad(*this, context, loadChartEntry);
}

int jChart::LoadMember(void* zip, const char* member) {
  ZipLoadContext context(zip, member);
  const int loaded = guardedLoad(*this, context, loadChartEntry);
  // A member that fails its CRC-32 is damaged however well its bytes parse.
  if (loaded == kChartLoadOk && !context.FinishIntact()) {
    // The read has already filled the chart by now, so it is emptied again to keep the damaged
    // data from staying behind a failure code.
    Free();
    return kChartLoadReadFailure;
  }
  return loaded;
}

// Differs from Load only in the reader it passes; the emptying, the checks and the codes are the
// same.
int jChart::LoadForEdit(const char* path) {
  FileLoadContext context(path);
  return guardedLoad(*this, context, loadEditableChart);
}
