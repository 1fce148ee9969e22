/*
 * Turns a KitCell into the bytes of a cell file. bytes() first asks mask() for a number taken from
 * the container sizes, stores it under a key, and XORs it into the section counts and the header
 * doubles that follow. Edges and lines each carry a small block with the indices of their extreme
 * items; kitExtremeBlockSize() picks its width for both mask() and bytes(), which keeps the two in
 * step. Extension blocks come last, if there are extension heights or a grid.
 */
#include "tests/kwlib/kit/cell_kit.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "kwlib/packed/scramble.h"

namespace kwtest {
namespace {

void put(std::string& out, std::uint64_t value, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct Box {
  std::int32_t x0, y0, x1, y1;
};

// Indices of the smallest x, smallest y, largest x, largest y: the first
// item wins ties.
template <typename Lo, typename Hi>
std::vector<std::uint32_t> extremes(std::size_t n, Lo low, Hi high) {
  std::vector<std::uint32_t> index(4, 0);
  for (std::uint32_t i = 1; i < n; ++i) {
    if (low(i).x < low(index[0]).x) index[0] = i;
    if (low(i).y < low(index[1]).y) index[1] = i;
    if (high(i).x > high(index[2]).x) index[2] = i;
    if (high(i).y > high(index[3]).y) index[3] = i;
  }
  return index;
}

// Size 2 packs two indices into a byte, which works because it is used only up to 15 items: {3, 0,
// 1, 2} becomes 0x30 0x12. Larger sizes give each index a quarter of the block.
void putExtremes(std::string& out, const std::vector<std::uint32_t>& index, std::uint32_t size) {
  switch (size) {
    case 0: return;
    case 2:
      put(out, index[0] * 16 + index[1], 1);
      put(out, index[2] * 16 + index[3], 1);
      return;
    default:
      for (std::uint32_t i : index) put(out, i, size / 4);
  }
}

Box edgeBox(const KitEdge& edge) {
  Box box{0, 0, 0, 0};
  if (edge.vertices.empty()) return box;
  // Starts from the first vertex, since zeros would stretch the box to the origin for an edge
  // lying away from it.
  box = {edge.vertices[0].x, edge.vertices[0].y, edge.vertices[0].x, edge.vertices[0].y};
  for (const KitPoint& p : edge.vertices) {
    box.x0 = std::min(box.x0, p.x);
    box.y0 = std::min(box.y0, p.y);
    box.x1 = std::max(box.x1, p.x);
    box.y1 = std::max(box.y1, p.y);
  }
  return box;
}

}  // namespace

// The width follows the largest index, n - 1: 15 items still fit four-bit indices, 255 fit one
// byte each, 65535 fit two. No block is written up to two vertices for an edge or one word for a
// line.
std::uint32_t kitExtremeBlockSize(std::uint32_t n, bool edge) {
  if (n <= (edge ? 2u : 1u)) return 0;
  if (n <= 15) return 2;
  if (n < 256) return 4;
  if (n <= 65535) return 8;
  return 16;
}

// The weights are not the bytes that bytes() writes: an edge counts 7 here, yet its length field
// takes 3. Extension heights and the grid add nothing. An empty cell gives 8 + 8 + 21 = 37.
std::uint32_t KitCell::mask() const {
  std::uint64_t size = byteStrings.size() + 8 * numbers.size() + 2 * texts.size() + 8 * (nodes.size() + 1) +
                       8 * (references.size() + 1) + 7 * (edges.size() + lines.size() + areas.size() + 3) +
                       8 * features.size();
  for (const KitFeature& f : features) size += 7 * f.attributes.size();
  for (const KitEdge& e : edges)
    size += 8 * e.vertices.size() + 4 * e.mainHeights.size() + kitExtremeBlockSize(static_cast<std::uint32_t>(e.vertices.size()), true);
  for (const KitLine& l : lines)
    size += 4 * l.words.size() + kitExtremeBlockSize(static_cast<std::uint32_t>(l.words.size()), false);
  for (const auto& a : areas) size += 4 * a.size();
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFF));
}

std::string KitCell::bytes() const {
  const std::uint32_t m = mask();
  std::string out;
  put(out, 0x01006274, 4);
  put(out, m < 0xFFFFFF ? 0x01006274 : m, 4);
  out.append(32, '\x5A');  // filler, never read
  bool heightsBlock = false;
  for (const KitEdge& e : edges) heightsBlock = heightsBlock || !e.extensionHeights.empty();
  const bool extensions = heightsBlock || grid;
  put(out, version, 2);
  put(out, extensions ? 2 : 1, 2);
  for (std::uint32_t code : dictionary) put(out, code, 4);
  put(out, m ^ kwlib::kCellFileKey, 3);
  // A second XOR restores the count: with a mask of 37, a count of 5 is written as 32, and 32 ^ 37
  // is 5.
  const auto count = [&](std::uint64_t n) { put(out, (n ^ m) & 0xFFFFFF, 3); };
  const auto masked = [&](double v) {
    // The mask has at most 24 bits, so the top byte of each half is written as it is.
    const auto bits = std::bit_cast<std::uint64_t>(v);
    put(out, (bits & 0xFFFFFFFF) ^ m, 4);
    put(out, (bits >> 32) ^ m, 4);
  };
  count(numbers.size());
  for (double v : numbers) put(out, std::bit_cast<std::uint64_t>(v), 8);
  put(out, texts.size() ^ m, 4);
  for (char16_t u : texts) put(out, u, 2);
  count(byteStrings.size());
  out += byteStrings;
  put(out, 0x57343857u ^ m, 4);  // datum "W84W", masked
  put(out, 0, 2);
  masked(centreLatitude);
  masked(centreLongitude);
  masked(scale);
  put(out, projectionKind, 1);
  if (projectionKind == 1) {
    masked(mainLatitude);
    masked(pixelSize);
  }
  for (double w : window) masked(w);
  // One more than the nodes written, as they are numbered from 1; edges, lines, areas and
  // references do the same, features do not.
  count(nodes.size() + 1);
  for (const KitPoint& p : nodes) {
    put(out, static_cast<std::uint32_t>(p.x), 4);
    put(out, static_cast<std::uint32_t>(p.y), 4);
  }
  count(edges.size() + 1);
  for (const KitEdge& e : edges) {
    const auto n = static_cast<std::uint32_t>(e.vertices.size());
    // Bit 23 shares the field with the count, which must therefore stay below it: three vertices
    // with heights give 0x800003.
    put(out, n | (e.mainHeights.empty() ? 0 : 0x800000), 3);
    for (std::size_t k = 0; k < e.vertices.size(); ++k) {
      put(out, static_cast<std::uint32_t>(e.vertices[k].x), 4);
      put(out, static_cast<std::uint32_t>(e.vertices[k].y), 4);
      if (e.interleavedHeights && k < e.mainHeights.size()) put(out, static_cast<std::uint32_t>(e.mainHeights[k]), 4);
    }
    if (!e.interleavedHeights)
      for (std::int32_t h : e.mainHeights) put(out, static_cast<std::uint32_t>(h), 4);
    const auto at = [&](std::uint32_t i) { return e.vertices[i]; };
    putExtremes(out, extremes(n, at, at), kitExtremeBlockSize(n, true));
  }
  count(lines.size() + 1);
  for (const KitLine& l : lines) {
    const auto n = static_cast<std::uint32_t>(l.words.size());
    put(out, n | (l.flag ? 0x800000 : 0), 3);
    if (n == 0 && !l.flag) continue;
    for (std::uint32_t w : l.words) put(out, w, 4);
    std::vector<Box> boxes;
    // A word that names no edge (a damaged kit cell) gets an empty box.
    for (std::uint32_t w : l.words) {
      // The edge number is one-based and stands above the flag byte: 0x201 names edge 2, stored at
      // edges[1].
      const std::size_t edge = w >> 8;
      boxes.push_back(edge >= 1 && edge <= edges.size() ? edgeBox(edges[edge - 1]) : Box{0, 0, 0, 0});
    }
    const auto low = [&](std::uint32_t i) { return KitPoint{boxes[i].x0, boxes[i].y0}; };
    const auto high = [&](std::uint32_t i) { return KitPoint{boxes[i].x1, boxes[i].y1}; };
    putExtremes(out, extremes(n, low, high), kitExtremeBlockSize(n, false));
  }
  count(areas.size() + 1);
  for (const auto& a : areas) {
    put(out, a.size(), 3);
    for (std::uint32_t w : a) put(out, w, 4);
  }
  count(features.size());
  for (const KitFeature& f : features) {
    put(out, f.classCode, 2);
    // The slot takes the top two bits and the attribute count the lower 14: slot 1 with two
    // attributes gives 0x4002.
    put(out, f.attributes.size() | std::uint32_t(f.slot) << 14, 2);
    for (const KitAttribute& a : f.attributes) {
      put(out, a.code, 2);
      put(out, a.type, 1);
      put(out, a.value, 4);
    }
  }
  count(references.size() + 1);
  for (const KitReference& r : references) {
    put(out, static_cast<std::uint32_t>(r.featurePlusOne), 4);
    put(out, r.element, 4);
  }
  if (!extensions) return out;
  put(out, (heightsBlock ? 1 : 0) + (grid ? 1 : 0), 2);
  if (heightsBlock) {
    std::string payload;
    std::uint32_t withHeights = 0, total = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      if (edges[i].extensionHeights.empty()) continue;
      ++withHeights;
      total += static_cast<std::uint32_t>(edges[i].extensionHeights.size());
      put(payload, i + 1, 3);
      put(payload, edges[i].extensionHeights.size(), 2);
      for (std::int16_t h : edges[i].extensionHeights) put(payload, static_cast<std::uint16_t>(h), 2);
    }
    // The size covers the two totals and the payload, but not itself or the block number: one edge
    // with three heights gives 8 + 3 + 2 + 6 = 19.
    put(out, 8 + payload.size(), 4);
    put(out, 1, 4);
    put(out, withHeights, 4);
    put(out, total, 4);
    out += payload;
  }
  if (grid) {
    put(out, 24, 4);
    put(out, 2, 4);
    for (std::int32_t v : gridValues) put(out, static_cast<std::uint32_t>(v), 4);
  }
  return out;
}

}  // namespace kwtest
