/*
 * Builds small test maps in two forms. CatalogText collects the lines of a catalogue, each with
 * the chosen line end, and returns itself so that calls can be chained. The record functions give
 * fixed-size little-endian records, which the caller joins into the table strings of a
 * KwmapTables; its bytes() puts a header with a directory before the tables and the members after
 * them. The tables must have their final sizes before memberBase() is asked for an offset.
 */
#include "tests/kwlib/kit/map_kit.h"

#include <cstdio>

namespace kwtest {
namespace {

std::string degrees(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5f", value);
  return text;
}

void putLe(std::string& out, std::uint64_t value, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

constexpr std::uint32_t kHeaderSize = 132;

}  // namespace

CatalogText& CatalogText::line(const std::string& text) {
  m_text += text + m_end;
  return *this;
}

CatalogText& CatalogText::extent(double north, double west, double south, double east, double centreLatitude,
                                 double centreLongitude, unsigned scale) {
  return line("1 " + degrees(north) + " " + degrees(west) + " " + degrees(south) + " " + degrees(east) + " " +
              degrees(centreLatitude) + " " + degrees(centreLongitude) + " " + std::to_string(scale));
}

CatalogText& CatalogText::cell(const std::string& name, double north, double west, double south, double east,
                               const std::vector<unsigned>& integers) {
  std::string text = name + " " + degrees(north) + " " + degrees(west) + " " + degrees(south) + " " + degrees(east);
  for (unsigned value : integers) text += " " + std::to_string(value);
  return line(text);
}

CatalogText& CatalogText::layer(const std::string& name, const std::string& rest) {
  return line("#layer<" + name + ">" + rest);
}

std::string u32Bytes(std::uint32_t value) {
  std::string out;
  putLe(out, value, 4);
  return out;
}

std::string u16Bytes(std::uint16_t value) {
  std::string out;
  putLe(out, value, 2);
  return out;
}

std::string i32Values(const std::vector<std::int32_t>& values) {
  std::string out;
  for (std::int32_t value : values) putLe(out, static_cast<std::uint32_t>(value), 4);
  return out;
}

std::string wideText(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) putLe(out, unit, 2);
  putLe(out, 0, 2);
  return out;
}

std::string layerRecord(std::uint32_t name, std::uint32_t wideName, std::int32_t west, std::int32_t south,
                        std::int32_t east, std::int32_t north, std::uint16_t firstGroup, std::uint16_t groupCount,
                        std::uint32_t visible, std::uint32_t poi) {
  return u32Bytes(name) + u32Bytes(wideName) + i32Values({west, south, east, north}) + u16Bytes(firstGroup) +
         u16Bytes(groupCount) + u32Bytes(visible) + u32Bytes(poi);
}

std::string groupRecord(std::int32_t firstScale, std::int32_t secondScale, std::int32_t priority, std::uint32_t name,
                        std::int32_t west, std::int32_t south, std::int32_t east, std::int32_t north,
                        std::uint16_t firstCell, std::uint16_t cellCount) {
  return i32Values({firstScale, secondScale, priority}) + u32Bytes(name) + i32Values({west, south, east, north}) +
         u16Bytes(firstCell) + u16Bytes(cellCount);
}

std::string cellRecord(std::uint32_t name, std::int32_t west, std::int32_t south, std::int32_t east,
                       std::int32_t north, std::uint32_t flags, std::uint32_t memberOffset, std::uint32_t memberSize) {
  // 4 + 28 + 4 + 8 + 16 = 60 bytes, the item size bytes() divides by; a field added here alone
  // would make the cell count wrong.
  return u32Bytes(name) + i32Values({west, south, east, north, -1, 0, 39}) + u32Bytes(flags) + i32Values({0, 0}) +
         u32Bytes(memberOffset) + u32Bytes(memberSize) + u32Bytes(0) + u32Bytes(0);
}

std::uint32_t KwmapTables::memberBase() const {
  // Counts the cell records too, so an offset taken while one is still to be added comes out 60
  // too small.
  return static_cast<std::uint32_t>(kHeaderSize + layers.size() + groups.size() + cells.size() + nameIndex.size() +
                                    texts.size() + wide.size() + values.size() + maps.size());
}

std::string KwmapTables::bytes() const {
  // This order sets both the directory and the body. The numbers are item sizes, so texts are
  // counted in bytes and wide in 16-bit units.
  const std::pair<const std::string*, std::uint32_t> tables[] = {{&layers, 36}, {&groups, 36}, {&cells, 60},
                                                                 {&nameIndex, 4}, {&texts, 1}, {&wide, 2},
                                                                 {&values, 4}, {&maps, 4}};
  // 4 + 2 + 14 + 4 bytes, which puts the directory at 24.
  std::string header = "PMWK" + u16Bytes(2) + std::string(14, '\0') + u32Bytes(kHeaderSize);
  std::string body;
  std::uint32_t offset = kHeaderSize;
  for (const auto& [table, itemSize] : tables) {
    // An empty table gets offset 0 but keeps its place in the directory. One layer of 36 bytes
    // gives the pair 132 and 1, and the groups then start at 168.
    header += u32Bytes(table->empty() ? 0 : offset) + u32Bytes(static_cast<std::uint32_t>(table->size() / itemSize));
    body += *table;
    offset += static_cast<std::uint32_t>(table->size());
  }
  header += u32Bytes(headerFlags);
  header.resize(kHeaderSize, '\0');
  return header + body + members;
}

// slots must be at least 45, as slot 44 is set below.
KwmapTables smallKwmapTables(const std::string& texts, std::size_t slots) {
  KwmapTables t;
  t.texts = texts;
  // The first string takes eight letters and a zero unit, so the second starts at unit 9, the wide
  // name the layer refers to.
  t.wide = wideText(u"Pellmark") + wideText(u"");
  t.layers = layerRecord(0, 9, 10, 20, 30, 40, 0, 1, 1, 0);
  t.groups = groupRecord(50000, -1, 0, 1, 10, 20, 30, 40, 0, 2);
  std::vector<std::int32_t> values(slots, -1);
  values[44] = 13;
  // Slots 8 to 11 hold south, west, north, east, while the records take west, south, east, north.
  values[8] = 20;
  values[9] = 10;
  values[10] = 40;
  values[11] = 30;
  t.values = i32Values(values);
  t.nameIndex = u32Bytes(0) + u32Bytes(1);
  return t;
}

}  // namespace kwtest
