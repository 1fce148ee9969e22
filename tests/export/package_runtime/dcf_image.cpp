/*
 * Serialises chart descriptions into the bytes of a DCF file, without checking them, so a test can
 * describe a damaged file as easily as a sound one. Small little-endian writers append to a
 * string, the table functions use them to turn one description each into a table, and dcfImage
 * collects six such tables. Offsets exist only once bytes() lays the tables out, so tables can be
 * swapped, added or altered until then. The record version must be the same in the header, "Objs"
 * and "Attr".
 */
#include "chart/model/detail/element_rows.h"
#include "tests/export/package_runtime/dcf_image.h"

#include <algorithm>
#include <bit>

namespace runtime_test {

// Appends the low n bytes, lowest first, and drops the rest: 0x6274 with n = 2 gives 74 62. n may
// be at most 8, the width of the value.
void putLe(std::string& out, std::uint64_t value, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putF64(std::string& out, double value) { putLe(out, std::bit_cast<std::uint64_t>(value), 8); }

// 63 is the last value to fit one byte (63 × 4 = 252); 64 gives 256, needs one further byte and is
// written as 01 01. Values from 2^30 up lose their top bits.
void putVarint(std::string& out, std::uint32_t value) {
  const std::uint64_t w = std::uint64_t(value) * 4;
  const int further = w <= 0xFF ? 0 : w <= 0xFFFF ? 1 : w <= 0xFFFFFF ? 2 : 3;
  putLe(out, w | static_cast<std::uint64_t>(further), further + 1);
}

void putAbsoluteRuns(std::string& out, const std::vector<DcfPoint>& points) {
  for (std::size_t i = 0; i < points.size(); i += 64) {
    const std::size_t n = std::min<std::size_t>(64, points.size() - i);
    // The run's head holds its length less one above two zero bits, so 64 points give 252 and
    // still fit the byte; 65 points make heads 252 and 0.
    putLe(out, (n - 1) << 2, 1);
    for (std::size_t k = i; k < i + n; ++k) {
      putLe(out, static_cast<std::uint32_t>(points[k].x), 4);
      putLe(out, static_cast<std::uint32_t>(points[k].y), 4);
    }
  }
}

std::string DcfImage::bytes() const {
  // 92 header bytes plus 26 directory entries of 16 bytes.
  constexpr std::size_t kDataStart = 508;
  std::string out;
  putLe(out, 0x6274, 2);
  putLe(out, 256, 2);
  putLe(out, 84, 4);
  std::string id = identifier;
  id.resize(32, '\0');
  out += id;
  putLe(out, version, 2);
  putLe(out, subversion, 2);
  // Pads from 44 bytes, so the fields after it start at 86 whatever precedes them.
  out.resize(86, '\0');
  std::size_t offset = kDataStart;
  // The first offset written is the end of the last table, which is the file's length.
  for (const DcfTable& t : tables) offset += t.bytes.size();
  putLe(out, offset, 4);
  putLe(out, 0, 2);
  offset = kDataStart;
  for (std::size_t i = 0; i < 26; ++i) {
    if (i < tables.size()) {
      std::string tag = tables[i].tag;
      tag.resize(4, '\0');
      out += tag;
      putLe(out, offset, 4);
      putLe(out, tables[i].bytes.size(), 4);
      putLe(out, 1, 4);
      offset += tables[i].bytes.size();
    } else {
      out.append(16, '\0');
    }
  }
  for (const DcfTable& t : tables) out += t.bytes;
  return out;
}

std::string hdrTable(const std::vector<std::string>& names) {
  std::string out(14, '\0');
  putLe(out, 0, 4);
  putLe(out, names.size(), 4);
  out.append(4, '\0');
  for (const std::string& name : names) out += name + std::string(1, '\0');
  return out;
}

DcfAttr byteAttr(std::uint16_t code, std::uint8_t type, std::uint8_t value) {
  return {code, type, std::string(1, static_cast<char>(value))};
}
DcfAttr u16Attr(std::uint16_t code, std::uint8_t type, std::uint16_t value) {
  DcfAttr a{code, type, {}};
  putLe(a.value, value, 2);
  return a;
}
DcfAttr u32Attr(std::uint16_t code, std::uint8_t type, std::uint32_t value) {
  DcfAttr a{code, type, {}};
  putLe(a.value, value, 4);
  return a;
}
DcfAttr numberAttr(std::uint16_t code, double value) {
  DcfAttr a{code, 3, {}};
  putF64(a.value, value);
  return a;
}
DcfAttr textAttr(std::uint16_t code, const std::string& text) { return {code, 8, text + std::string(1, '\0')}; }
// The length goes into one byte, so the string may have at most 255 bytes.
DcfAttr stringAttr(std::uint16_t code, const std::string& bytes) {
  return {code, 2, std::string(1, static_cast<char>(bytes.size())) + bytes};
}

std::string objbTable(const std::vector<DcfFeature>& features) {
  std::string out;
  for (const DcfFeature& f : features) {
    putLe(out, f.classCode, 2);
    putLe(out, f.dictionary, 1);
  }
  return out;
}

std::string attrTable(std::uint16_t version, const std::vector<DcfFeature>& features) {
  std::string out;
  for (const DcfFeature& f : features) {
    if (f.attributes.empty()) {
      // A feature without attributes is a bare zero length, with no count after it.
      putLe(out, 0, version == 2 ? 4 : 2);
      continue;
    }
    std::string values;
    for (const DcfAttr& a : f.attributes) {
      putLe(values, a.code, 2);
      putLe(values, a.type, 1);
      values += a.value;
    }
    if (version == 2) {
      // In version 2 the length includes itself and the count (4 + 2 bytes); in version 1 it
      // covers the values alone. One u32Attr has 7 value bytes, giving 13 and 7.
      putLe(out, values.size() + 6, 4);
      putLe(out, f.attributes.size(), 2);
    } else {
      putLe(out, values.size(), 2);
      putLe(out, f.attributes.size(), 1);
    }
    out += values;
  }
  return out;
}

std::string objsTable(std::uint16_t version, const std::vector<DcfObject>& objects) {
  std::string out;
  std::uint16_t row = 0;
  for (const DcfObject& o : objects) {
    if (version != 2) putLe(out, row++, 2);
    // An object that is not live still takes a full row, so the rows after it keep their numbers.
    putLe(out, o.live ? 0x40000000u : 0u, 4);
    if (version == 2) {
      putLe(out, 0, 1);
      putLe(out, 0, 4);
      putLe(out, 1, 2);
    } else {
      putLe(out, 0, 1);
      putLe(out, 0, 1);
      putLe(out, 1, 2);
    }
    putLe(out, o.element, 4);
    putLe(out, o.feature * 7, 4);
    if (version == 2) putLe(out, 0, 4);
  }
  return out;
}

namespace {

void putList(std::string& out, const DcfList& list, bool area) {
  putLe(out, list.flags, area ? 1 : 2);
  // An entry that is not live ends after its flags, which take one byte for an area and two for a
  // line.
  if (!(list.flags & 1)) return;
  putVarint(out, static_cast<std::uint32_t>(list.elements.size()));
  for (const DcfElement& e : list.elements) {
    putLe(out, e.flags, 1);
    putVarint(out, e.index);
  }
}

}  // namespace

std::string metrTable(const DcfTopology& t) {
  std::string out;
  putLe(out, 3, 2);
  putLe(out, 0, 2);
  const std::uint32_t counts[4] = {static_cast<std::uint32_t>(t.nodes.size()), static_cast<std::uint32_t>(t.edges.size()),
                                   static_cast<std::uint32_t>(t.lines.size()), static_cast<std::uint32_t>(t.areas.size())};
  for (std::uint32_t c : counts) {
    putLe(out, c, 4);
    putLe(out, c, 4);
  }
  putLe(out, 0, 4);
  putLe(out, 0, 4);
  for (std::int32_t e : t.extent) putLe(out, static_cast<std::uint32_t>(e), 4);
  putLe(out, 0, 4);
  // The first node is written bare and the others as runs; the guard also keeps nodes[0] and
  // begin() + 1 valid.
  if (!t.nodes.empty()) {
    out.append(t.nodes.size(), '\x01');
    putLe(out, static_cast<std::uint32_t>(t.nodes[0].x), 4);
    putLe(out, static_cast<std::uint32_t>(t.nodes[0].y), 4);
    putAbsoluteRuns(out, std::vector<DcfPoint>(t.nodes.begin() + 1, t.nodes.end()));
  }
  for (const DcfEdge& e : t.edges) {
    putLe(out, e.flags, 2);
    if (!(e.flags & 1)) continue;
    const auto n = static_cast<std::uint32_t>(e.vertices.size());
    // storedCount replaces only the written count; the vertices that follow still number n, which
    // lets a test make the two disagree.
    putVarint(out, e.storedCount != 0xFFFFFFFF ? e.storedCount : n);
    if (e.flags & 0x10) {
      putVarint(out, e.begin);
      putVarint(out, e.end);
    }
    if (e.flags & 0x20) {
      if (n == 0) continue;
      putLe(out, static_cast<std::uint32_t>(e.vertices[0].x), 4);
      putLe(out, static_cast<std::uint32_t>(e.vertices[0].y), 4);
      putAbsoluteRuns(out, std::vector<DcfPoint>(e.vertices.begin() + 1, e.vertices.end()));
      out += e.heightRecords;
    } else if (n > 2) {
      putAbsoluteRuns(out, std::vector<DcfPoint>(e.vertices.begin() + 1, e.vertices.end() - 1));
    }
  }
  for (const DcfList& l : t.lines) putList(out, l, false);
  for (const DcfList& a : t.areas) putList(out, a, true);
  return out;
}

std::string coreTable(const DcfProjection& p) {
  std::string out(464, '\0');
  std::string field;
  putLe(field, p.code, 4);
  out.replace(0, 4, field);
  // Each replacement is as long as what it replaces, so the table stays at 464 bytes and later
  // positions hold. A datum over 6 characters is cut.
  out.replace(4, std::min<std::size_t>(p.datum.size(), 6), p.datum.substr(0, 6));
  const std::pair<std::size_t, double> values[] = {
      {56, p.mainLat}, {352, p.scale}, {360, p.pixelSize}, {384, p.centreLat}, {392, p.centreLon}};
  for (const auto& [at, v] : values) {
    field.clear();
    putF64(field, v);
    out.replace(at, 8, field);
  }
  return out;
}

DcfImage dcfImage(const std::vector<std::string>& dictionaries, const std::vector<DcfFeature>& features,
                  const std::vector<DcfObject>& objects, const DcfTopology& topology, const DcfProjection& projection,
                  std::uint16_t version) {
  DcfImage image;
  image.version = version;
  image.subversion = version == 2 ? 0 : 3;
  // Tests pick tables by position (3 is "Attr", 4 "Metr", 5 "Core"), and a zip member, read
  // forwards only, needs this order.
  image.tables = {{"Hdr", hdrTable(dictionaries)},          {"Objb", objbTable(features)},
                  {"Objs", objsTable(version, objects)},    {"Attr", attrTable(version, features)},
                  {"Metr", metrTable(topology)},            {"Core", coreTable(projection)}};
  return image;
}

}  // namespace runtime_test
