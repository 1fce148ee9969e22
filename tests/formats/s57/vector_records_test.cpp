/*
 * Checks the reader that turns the vector records of an S-57 cell into nodes and edges of a
 * topology. Cells come either from a chart file on disk or from records assembled in memory, and
 * each record with a VRID field goes to S57_VectorRecord, which works on a CellContext holding the
 * target topology, the dictionary and the counters. A MessageCapture set up before the read
 * collects the reported codes, and these are compared together with the counts, names and
 * attributes left in the topology. The last test calls the coordinate functions directly and needs
 * no topology.
 */
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "formats/s57/vector_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "chart/model/element_ids.h"
#include "formats/s57/coordinates.h"
#include "formats/s57/element_names.h"
#include "tests/common/test_paths.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57/s57_record_fields.h"
#include "tests/formats/s57/s57_dictionary.h"
#include "chart/model/element_attrs.h"

namespace {

using formats::s57::CellContext;
using formats_test::MessageCapture;
using iso8211_test::Bytes;
using iso8211_test::FilePtr;
using s57_fields::attributes;
using s57_fields::nodePointer;
using s57_fields::point;
using s57_fields::vrid;

// Holds a topology for the length of a test. The destructor frees it even when a failed ASSERT
// returns from the test early; the pointer from get() must not outlive the scope.
class TopologyScope {
 public:
  TopologyScope() { ch_InitEmptyTopology(&m_topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs); }
  ~TopologyScope() { ch_FreeTopology(&m_topology); }
  ChTopology* get() { return &m_topology; }

 private:
  ChTopology m_topology{};
};

// Walks a cell and hands every vector record to the reader.
void readVectorRecords(Iso8211File* file, CellContext& cell) {
  // One record object is refilled on each pass, so a caller that wants to keep a record has to
  // copy it before the next read.
  Iso8211Record record;
  while (Iso8211_ReadRecord(file, &record)) {
    if (Iso8211_FindField("VRID", &record)) formats::s57::S57_VectorRecord(cell, record);
  }
}

// Writes the records as a cell "CELL.000" and reads its vector records into
// the scope's topology with the dictionary given.
struct ReadCell {
  // Declared before the cell, so it is destroyed after it; the cell holds a plain pointer into
  // this scope.
  TopologyScope topology;
  CellContext cell;
  // Gives false only when the assembled bytes cannot be opened as a file; faults inside records
  // show up as messages and counts. Neither the topology nor the counts are reset here, so each
  // case makes a new ReadCell.
  bool read(const std::vector<iso8211_test::RecordFields>& records, const DictHandle* dictionary) {
    Bytes bytes = iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_CELL, records);
    FilePtr file = iso8211_test::openBytes(bytes, "CELL.000");
    if (!file) return false;
    cell.topology = topology.get();
    cell.fileName = "CELL.000";
    cell.dictionary = dictionary;
    readVectorRecords(file.get(), cell);
    return true;
  }
};

TEST(S57VectorRecords, TheNoaaCellsNodesAndEdgesAreMade) {
  const auto path = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  FilePtr file(Iso8211_OpenFile(path.string().c_str()));
  ASSERT_TRUE(file);
  TopologyScope topology;
  CellContext cell;
  cell.topology = topology.get();
  formats::s57::ElementNames names(topology.get());
  cell.names = &names;  // as the loader reads
  cell.fileName = "US5WA22M.000";
  cell.comf = 10000000;
  cell.dictionary = s57_test::s57Dictionary();
  ASSERT_TRUE(cell.dictionary);
  MessageCapture capture;
  readVectorRecords(file.get(), cell);
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(capture.all().empty()) << capture.texts().front();
  // Spatial attributes (QUAPOS, POSACC, ...) came along with the elements.
  int withAttributes = 0;
  // Index 0 means "no element", which is also what the find functions give for an unknown name.
  // The walk therefore starts at 1, and count includes the unused slot.
  for (std::int32_t node = 1; node < topology.get()->tables->nodes.count; ++node) {
    withAttributes += ch_GetElementAttrCount(topology.get(), kChKindNode, node) > 0;
  }
  for (std::int32_t edge = 1; edge < topology.get()->tables->edges.count; ++edge) {
    withAttributes += ch_GetElementAttrCount(topology.get(), kChKindEdge, edge) > 0;
  }
  EXPECT_GT(withAttributes, 0);
  EXPECT_EQ(cell.counts[formats::s57::kNoin], 951u);
  EXPECT_EQ(cell.counts[formats::s57::kNocn], 5531u);
  EXPECT_EQ(cell.counts[formats::s57::kNoed], 6837u);
  // Elements are found again by their record name.
  const std::uint8_t edge1[kChElementIdSize] = {130, 1, 0, 0, 0};
  // A name is the RCNM byte followed by the RCID in four bytes, lowest first, so {130, 1, 0, 0, 0}
  // is edge record 1.
  EXPECT_NE(ch_FindEdgeById(topology.get(), edge1), 0);
}

TEST(S57VectorRecords, FaultsAreReportedAtTheRecord) {
  using Records = std::vector<iso8211_test::RecordFields>;
  // These two nodes go in front of every case's record, so that edges have 120/1 and 120/2 to
  // point at and a repeated name has something to clash with.
  const Records nodes = {{{"VRID", vrid(120, 1)}, {"SG2D", point(10, 20) + "\x1e"}},
                         {{"VRID", vrid(120, 2)}, {"SG2D", point(30, 40) + "\x1e"}}};
  struct Case {
    const char* name;
    iso8211_test::RecordFields record;
    std::vector<int> codes;
    std::uint32_t edges;
  };
  // Each faulty record breaks one rule. "missing node" points at 120/5, which is not in the cell.
  // "odd coordinate count" adds four bytes to a point of two 4-byte numbers, leaving three numbers
  // that cannot form pairs; the same twelve bytes are a complete triple in the SG3D of "both
  // coordinate fields".
  const std::vector<Case> cases = {
      {"edge end node first", {{"VRID", vrid(130, 7)}, {"VRPT", nodePointer(120, 2, 2) + nodePointer(120, 1, 1) + "\x1e"},
                               {"SG2D", point(15, 25) + "\x1e"}}, {}, 1},
      {"edge without pointers", {{"VRID", vrid(130, 7)}, {"SG2D", point(15, 25) + "\x1e"}}, {71}, 0},
      {"node with pointers", {{"VRID", vrid(110, 9)}, {"VRPT", nodePointer(120, 1, 1) + "\x1e"}}, {63}, 0},
      {"both coordinate fields", {{"VRID", vrid(110, 9)}, {"SG2D", point(1, 2) + "\x1e"},
                                  {"SG3D", point(1, 2) + Bytes(4, '\0') + "\x1e"}}, {421}, 0},
      {"name used twice", {{"VRID", vrid(120, 1)}, {"SG2D", point(50, 60) + "\x1e"}}, {422}, 0},
      {"unknown record name", {{"VRID", vrid(140, 3)}}, {405}, 0},
      {"missing node", {{"VRID", vrid(130, 7)}, {"VRPT", nodePointer(120, 1, 1) + nodePointer(120, 5, 2) + "\x1e"}}, {56}, 0},
      {"odd coordinate count", {{"VRID", vrid(110, 9)}, {"SG2D", point(1, 2) + Bytes(4, '\0') + "\x1e"}}, {65}, 0},
      {"no geometry", {{"VRID", vrid(110, 9)}}, {64}, 0},
      {"foreign field", {{"VRID", vrid(110, 9)}, {"FSPT", "x\x1e"}, {"SG2D", point(1, 2) + "\x1e"}}, {92}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Records records = nodes;
    records.push_back(c.record);
    MessageCapture capture;
    ReadCell read;
    // A null dictionary is enough here because none of these records has an ATTV field.
    ASSERT_TRUE(read.read(records, nullptr));
    ChTopology* topology = read.topology.get();
    const CellContext& cell = read.cell;
    EXPECT_EQ(capture.codes(), c.codes);
    EXPECT_EQ(cell.counts[formats::s57::kNoed], c.edges);
    // A fault that was reported must not stay behind as a pending error for the next caller.
    EXPECT_EQ(S57Log_GetError(), 0);
    if (c.edges == 1) {
      const std::uint8_t name[kChElementIdSize] = {130, 7, 0, 0, 0};
      const std::int32_t edge = ch_FindEdgeById(topology, name);
      ASSERT_NE(edge, 0);
      const ChEdgeRecord& record = topology->tables->edges.records[edge];
      const std::uint8_t begin[kChElementIdSize] = {120, 1, 0, 0, 0};
      // The record gives 120/2 first and 120/1 second, yet 120/1 becomes the begin node: the last
      // argument of nodePointer decides, not the order. The nonzero flag on the name record keeps
      // the fact that the order was reversed.
      EXPECT_EQ(record.beginNode, ch_FindNodeById(topology, begin));
      EXPECT_EQ(ch_FindEdgeIdRecord(topology, name, 5)->flag, 8);
    }
  }
}

TEST(S57VectorAttributes, ValuesAreCheckedAndStored) {
  struct Case {
    const char* name;
    Bytes field;
    std::vector<int> codes;
    std::vector<std::string> extra;
  };
  // Codes 400, 401 and 402 are HORDAT, POSACC and QUAPOS, and 75 is a code from outside that
  // group. The last case repeats 402 because the number of entries alone is what matters: four are
  // already too many.
  const std::vector<Case> cases = {
      {"QUAPOS and POSACC", attributes({{402, "4"}, {401, "2.5"}}), {}, {}},
      {"QUAPOS 0", attributes({{402, "0"}}), {60}, {"   quapos:\"0\""}},
      {"HORDAT not a number", attributes({{400, "x"}}), {60}, {"   hordat:x"}},
      {"not a spatial attribute", attributes({{75, "1"}}), {86}, {"   bin.75"}},
      {"more entries than spatial attributes", attributes({{402, "1"}, {402, "2"}, {402, "3"}, {402, "4"}}), {87}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    iso8211_test::RecordFields record = {{"VRID", vrid(110, 1)}, {"ATTV", c.field}, {"SG2D", point(1, 2) + "\x1e"}};
    MessageCapture capture;
    ReadCell read;
    ASSERT_TRUE(read.read({record}, s57_test::s57Dictionary()));
    ChTopology* topology = read.topology.get();
    EXPECT_EQ(capture.codes(), c.codes);
    // Only the last captured line is compared, the detail that follows the coded message. The case
    // with code 87 lists none, so there only the code counts.
    if (!c.extra.empty()) {
      EXPECT_EQ(capture.texts().back(), c.extra.back());
    }
    if (c.codes.empty()) {
      std::uint8_t quapos = 0;
      double posacc = 0;
      // The record's node is the first one made and so has index 1. The output variable must have
      // the type of the attribute's value: one byte for QUAPOS, a double for POSACC.
      EXPECT_EQ(ch_GetElementAttr(topology, kChKindNode, 1, 402, &quapos), 0);
      EXPECT_EQ(quapos, 4);
      EXPECT_EQ(ch_GetElementAttr(topology, kChKindNode, 1, 401, &posacc), 0);
      EXPECT_EQ(posacc, 2.5);
    }
  }
}

TEST(S57Coordinates, DepthsAndCellLimits) {
  Iso8211Record record;
  // The lengths are passed because the literals contain zero bytes, where a plain C string would
  // end. Read lowest byte first, the two depths are 15 and -15.
  Bytes sg3d = point(100, 200) + Bytes("\x0f\x00\x00\x00", 4) + point(-5, -6) + Bytes("\xf1\xff\xff\xff", 4) + "\x1e";
  Iso8211_AddField(&record, "SG3D", static_cast<std::int64_t>(sg3d.size()), sg3d.data());
  std::vector<_xy_> points;
  std::vector<std::int32_t> depths;
  // The depth factor is 10 and the results are in hundredths: 15 / 10 = 1.5 gives 150.
  ASSERT_TRUE(formats::s57::S57_ReadCoords3D(record, 10, points, depths));
  EXPECT_EQ(points, (std::vector<_xy_>{{100, 200}, {-5, -6}}));
  EXPECT_EQ(depths, (std::vector<std::int32_t>{150, -150}));  // 1.5 and -1.5 units, rounded away from zero

  S57CatalogEntry entry;
  // The catalogue entry holds its limits in radians, while the vertices are whole numbers of
  // 1/comf degree, longitude first.
  entry.slat = 1.0 * std::numbers::pi / 180;
  entry.nlat = 2.0 * std::numbers::pi / 180;
  entry.wlon = 3.0 * std::numbers::pi / 180;
  entry.elon = 4.0 * std::numbers::pi / 180;
  CellContext cell;
  cell.entry = &entry;
  cell.comf = 100;
  MessageCapture capture;
  // With comf 100 the second vertex is 4.00 east and 2.00 north, exactly on two limits, and still
  // counts as inside.
  EXPECT_EQ(formats::s57::S57_CheckCellLimits(cell, {{350, 150}, {400, 200}}), 0);
  // The result is the number of the offending vertex counted from 1, or 0 when all fit: 401 / 100
  // = 4.01 lies beyond 4.
  EXPECT_EQ(formats::s57::S57_CheckCellLimits(cell, {{350, 150}, {401, 201}}), 2);
  EXPECT_EQ(S57Log_GetError(), 501);
  // The check leaves error 501 pending; reporting it brings out the detail line with the vertex
  // and the limits converted back to degrees.
  S57Log_Report("CELL.000", -1, 0, 0, -1, 0);
  EXPECT_EQ(capture.texts().back(),
            "   Vertex #2 Latitude: 2.01000000, CATD.SLAT: 1.00000000, CATD.NLAT: 2.00000000, "
            "Longitude: 4.01000000, CATD.WLON: 3.00000000, CATD.ELON: 4.00000000");
}

}  // namespace
