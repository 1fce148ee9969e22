#pragma once
// DCF chart files for the import tests, written from the published layout
// of the tables the run-time import reads (a table-store header with the
// chart-file identifier, a directory of 26 entries, then the tables in the
// order given), so each test can build exactly the case it needs.

#include <cstdint>
#include <string>
#include <vector>

namespace runtime_test {

void putLe(std::string& out, std::uint64_t value, int n);
void putF64(std::string& out, double value);
// A count: value × 4 with the number of further bytes in the low two bits.
void putVarint(std::string& out, std::uint32_t value);
// Points after `from` as runs of absolute points (up to 64 per run).
struct DcfPoint {
  std::int32_t x = 0, y = 0;
};
void putAbsoluteRuns(std::string& out, const std::vector<DcfPoint>& points);

struct DcfTable {
  std::string tag;
  std::string bytes;
};

struct DcfImage {
  std::string identifier = "ornvale_file";
  std::uint16_t version = 2;
  std::uint16_t subversion = 0;
  std::vector<DcfTable> tables;  // in file order; the directory lists them in this order too
  std::string bytes() const;
};

// "Hdr": the dictionary names as stored (national texts without terminator).
std::string hdrTable(const std::vector<std::string>& names);

struct DcfAttr {
  std::uint16_t code = 0;
  std::uint8_t type = 0;
  std::string value;  // the value bytes as the table holds them
};
DcfAttr byteAttr(std::uint16_t code, std::uint8_t type, std::uint8_t value);
DcfAttr u16Attr(std::uint16_t code, std::uint8_t type, std::uint16_t value);
DcfAttr u32Attr(std::uint16_t code, std::uint8_t type, std::uint32_t value);
DcfAttr numberAttr(std::uint16_t code, double value);
DcfAttr textAttr(std::uint16_t code, const std::string& text);
DcfAttr stringAttr(std::uint16_t code, const std::string& bytes);

struct DcfFeature {
  std::uint16_t classCode = 0;
  std::uint8_t dictionary = 0;
  std::vector<DcfAttr> attributes;
};
std::string objbTable(const std::vector<DcfFeature>& features);
std::string attrTable(std::uint16_t version, const std::vector<DcfFeature>& features);

struct DcfObject {
  bool live = true;
  std::uint32_t element = 0;  // index << 8 | kind
  std::uint32_t feature = 0;
};
std::string objsTable(std::uint16_t version, const std::vector<DcfObject>& objects);

struct DcfEdge {
  std::uint16_t flags = 0x11;  // live, connected
  std::uint32_t begin = 0, end = 0;
  std::vector<DcfPoint> vertices;  // inner points of a 2D edge are written, all of a 3D one
  std::string heightRecords;       // 3D edge: the height records as stored
  std::uint32_t storedCount = 0xFFFFFFFF;  // the count written, when not the vertex count
};
struct DcfElement {
  std::uint8_t flags = 0;
  std::uint32_t index = 0;
};
struct DcfList {
  std::uint16_t flags = 1;  // live
  std::vector<DcfElement> elements;
};
struct DcfTopology {
  std::vector<DcfPoint> nodes;  // nodes 1..
  std::vector<DcfEdge> edges;   // edges 1..
  std::vector<DcfList> lines;
  std::vector<DcfList> areas;
  std::int32_t extent[4] = {0, 0, 1000, 1000};
};
std::string metrTable(const DcfTopology& topology);

struct DcfProjection {
  std::uint32_t code = 21101;
  std::string datum = "W84";
  double mainLat = 0.8, scale = 25000, pixelSize = 10, centreLat = 0.82, centreLon = -2.1;
};
std::string coreTable(const DcfProjection& projection);

// A whole image of the six tables in the import's order.
DcfImage dcfImage(const std::vector<std::string>& dictionaries, const std::vector<DcfFeature>& features,
                  const std::vector<DcfObject>& objects, const DcfTopology& topology,
                  const DcfProjection& projection = {}, std::uint16_t version = 2);

}  // namespace runtime_test
