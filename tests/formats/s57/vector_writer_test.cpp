/*
 * Checks the functions that write the nodes, edges and sounding sets of a topology as S-57 vector
 * records. One test reads a real cell, keeps a copy of each vector record, writes the matching
 * element again and compares the fields byte by byte. The other builds a tiny topology by hand and
 * checks the names made up for elements that have no usable name of their own. A VectorWriter
 * takes its topology and coordinate form from public members, which are set before a record is
 * written.
 */
#include "chart/model/detail/element_rows.h"
#include "formats/s57/vector_writer.h"

#include <gtest/gtest.h>

#include <map>

#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "formats/s57/vector_records.h"
#include "support/geodesy/geographic_grid.h"
#include "tests/common/test_paths.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57/s57_dictionary.h"

namespace {

using formats::s57::VectorKind;
using iso8211_test::Bytes;

// A missing field gives an empty string, so a field absent from both records compares as equal,
// and one present in only one of them as different.
Bytes fieldOf(const Iso8211Record& record, const char* tag) {
  const Iso8211DirEntry* entry = Iso8211_FindField(tag, &record);
  if (!entry) return {};
  return Bytes(reinterpret_cast<const char*>(record.fieldBytes(*entry)), static_cast<std::size_t>(entry->length));
}

// The NOAA cell's vector records are read into a topology and written again:
// names, pointers, coordinates and attributes come out as the cell has them.
TEST(S57VectorWriter, TheNoaaVectorRecordsAreWrittenAsRead) {
  const auto path = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  iso8211_test::FilePtr file(Iso8211_OpenFile(path.string().c_str()));
  ASSERT_TRUE(file);
  ChTopology topology{};
  ASSERT_EQ(ch_InitEmptyTopology(&topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), 0);
  formats::s57::CellContext cell;
  cell.topology = &topology;
  cell.comf = 10000000;
  cell.dictionary = s57_test::s57Dictionary();
  formats_test::MessageCapture capture;
  std::vector<Iso8211Record> originals;
  Iso8211Record record;
  while (Iso8211_ReadRecord(file.get(), &record)) {
    if (!Iso8211_FindField("VRID", &record)) continue;
    formats::s57::S57_VectorRecord(cell, record);
    // Stored as a copy, since the next read refills the same record object.
    originals.push_back(record);
  }
  ASSERT_TRUE(capture.all().empty());

  GeodProjection projection{};
  // The factor 10000000 is the same in the read, the projection and the coordinate form. With
  // differing factors the stored whole numbers would have to be rescaled and SG2D could not match
  // byte for byte.
  Geod_InitNoProjection(0.0, 0.0, 10000000.0, 1.0, 10000000.0, 1.0, 15000.0, 1.0, "W84", &projection);
  formats::s57::VectorWriter writer;
  writer.topology = &topology;
  writer.dictionary = cell.dictionary;
  writer.coordinates = formats::s57::makeCoordinateForm(projection, 10000000);
  ASSERT_TRUE(writer.coordinates.direct);

  // Differences are counted per tag instead of asserted per record, so a failure shows how many
  // records are affected.
  std::map<std::string, int> differences;
  int endFirstEdges = 0;
  for (const Iso8211Record& original : originals) {
    const Bytes vrid = fieldOf(original, "VRID");
    std::uint8_t name[kChElementIdSize] = {};
    // The first five bytes of VRID, RCNM and RCID, are the name under which the reader stored the
    // element; the bytes after them are not part of it.
    std::copy(vrid.begin(), vrid.begin() + 5, name);
    Iso8211Record written;
    Iso8211_AddField(&written, "0001", 3, "\x01\x00\x1e");
    if (name[0] == kChRecordEdge) {
      const std::int32_t edge = ch_FindEdgeById(&topology, name);
      ASSERT_NE(edge, 0);
      ASSERT_TRUE(formats::s57::S57_WriteEdgeRecord(writer, written, edge));
      // A nonzero flag marks an edge whose record named its end node first. The writer puts the
      // begin node first, so exactly these edges must differ in VRPT.
      if (ch_FindEdgeIdRecord(&topology, name, 5)->flag != 0) ++endFirstEdges;
    } else if (Iso8211_FindField("SG3D", &original)) {
      // Sounding sets are kept among the edges of the topology, so they are looked up as edges
      // although their RCNM is not that of an edge.
      const std::int32_t set = ch_FindEdgeById(&topology, name);
      ASSERT_NE(set, 0);
      ASSERT_TRUE(formats::s57::S57_WriteSoundingRecord(writer, written, set));
    } else {
      const std::int32_t node = ch_FindNodeById(&topology, name);
      ASSERT_NE(node, 0);
      ASSERT_TRUE(formats::s57::S57_WriteNodeRecord(writer, written, node));
    }
    for (const char* tag : {"VRID", "VRPT", "SG2D", "SG3D", "ATTV"}) {
      if (fieldOf(written, tag) != fieldOf(original, tag)) ++differences[tag];
    }
  }
  // A tag that never differed is not in the map yet; operator[] then adds it with the value 0.
  EXPECT_EQ(differences["VRID"], 0);
  EXPECT_EQ(differences["SG2D"], 0);
  EXPECT_EQ(differences["SG3D"], 0);
  EXPECT_EQ(differences["ATTV"], 0);
  // Pointers are written begin node first.
  EXPECT_EQ(differences["VRPT"], endFirstEdges);
  ch_FreeTopology(&topology);
}

TEST(S57VectorWriter, ElementsWithoutFittingNamesGetNamesFromTheirIndex) {
  ChTopology topology{};
  ASSERT_EQ(ch_InitEmptyTopology(&topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), 0);
  std::int32_t a = 0, b = 0, c = 0, edge = 0;
  ASSERT_EQ(ch_CreateNode(&topology, &a, _xy_{1, 1}), 0);
  ASSERT_EQ(ch_CreateNode(&topology, &b, _xy_{5, 5}), 0);
  ASSERT_EQ(ch_CreateNode(&topology, &c, _xy_{9, 9}), 0);
  // The edge has no points between its ends. It makes a and b connected nodes, while c stays
  // isolated, and this decides between RCNM 120 and 110 below.
  ASSERT_EQ(ch_CreateEdge(&topology, &edge, a, b, 0, nullptr, nullptr), 0);
  // RCNM 120 belongs to a node, so this name does not fit an edge and must not be written for it.
  const std::uint8_t edgeNamedAsNode[kChElementIdSize] = {120, 7};
  ch_SetElementId(&topology, kChKindEdge, edge, edgeNamedAsNode);
  struct Case {
    VectorKind kind;
    std::int32_t index;
    bool pointer;
    std::uint8_t rcnm;
    std::uint32_t rcid;
  };
  // A made-up RCID has a record code in its top byte and the index below it: 0x78 is 120, 0x82 is
  // 130 and 0x6E is 110. Node c is written with RCNM 110 but pointed at with 120, and keeps the
  // same RCID in both. The edge and the sounding set share one index, yet their top bytes keep the
  // names apart.
  const Case cases[] = {
      {VectorKind::kNode, c, false, 110, 0x78000000u | static_cast<std::uint32_t>(c)},
      {VectorKind::kNode, a, false, 120, 0x78000000u | static_cast<std::uint32_t>(a)},
      {VectorKind::kNode, c, true, 120, 0x78000000u | static_cast<std::uint32_t>(c)},
      {VectorKind::kEdge, edge, false, 130, 0x82000000u | static_cast<std::uint32_t>(edge)},
      {VectorKind::kSoundingSet, edge, false, 110, 0x6E000000u | static_cast<std::uint32_t>(edge)},
  };
  for (const Case& k : cases) {
    const formats::s57::RecordName name = formats::s57::vectorRecordName(&topology, k.kind, k.index, k.pointer);
    EXPECT_EQ(name.rcnm, k.rcnm);
    EXPECT_EQ(name.rcid, k.rcid);
    EXPECT_EQ(name.rver, 0);
  }
  // An edge of two points has no SG2D.
  formats::s57::VectorWriter writer;
  writer.topology = &topology;
  GeodProjection projection{};
  Geod_InitNoProjection(0.0, 0.0, 100.0, 1.0, 100.0, 1.0, 1000.0, 1.0, "W84", &projection);
  writer.coordinates = formats::s57::makeCoordinateForm(projection, 100);
  Iso8211Record record;
  ASSERT_TRUE(formats::s57::S57_WriteEdgeRecord(writer, record, edge));
  EXPECT_EQ(Iso8211_FindField("SG2D", &record), nullptr);
  EXPECT_NE(Iso8211_FindField("VRPT", &record), nullptr);
  ch_FreeTopology(&topology);
}

}  // namespace
