// The NOAA cell with its four updates applied, written as a cell and read
// again: every feature comes back with its class, identifier, attribute
// values and the vertices of its geometry, and GDAL reads the written cell
// with the classes of the source with its updates.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/load_verdict.h"
#include "chart/model/topology.h"
#include "formats/opener/chart_saver.h"
#include "formats/opener/update_loading.h"
#include "formats/s57/cell_loader.h"
#include "formats/s57export/cell_writer.h"
#include "tests/common/program_run.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/option_scope.h"
#include "tests/formats/s57/damaged_cells.h"
#include "tests/formats/s57/noaa_fixture.h"
#include "tests/formats/s57/s57_loading_fixture.h"
#include "tests/formats/s57export/ogr_summary.h"

namespace {

using formats_test::S57Loading;

using kwtest::commandOutput;
using s57export_test::layerCounts;

// The stored bytes of each attribute of a feature, by code.
std::map<int, std::string> attributesByCode(const ChFeature* feature) {
  std::map<int, std::string> out;
  const std::uint8_t* cursor = ch_FirstRecordAttrValue(feature);
  for (int i = 0; i < ch_GetFeatureAttrCount(feature) && cursor; ++i) {
    std::int16_t code = 0;
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint8_t type = 0;
    cursor = ch_ReadAttrValue(cursor, &code, &data, &length, &type);
    out[static_cast<std::uint16_t>(code)] = data ? std::string(reinterpret_cast<const char*>(data), length) : "";
  }
  return out;
}

std::int32_t lineVertices(const ChElementTables& tables, std::int32_t line) {
  const ChLineRecord& record = tables.lines.records[line];
  std::int32_t count = 0;
  for (std::int32_t r = 0; r < record.refCount; ++r) count += tables.edges.records[chRefIndex(record.refs[r])].vertexCount;
  return count;
}

// The vertices of a feature's geometry: its node, its point set, or the
// edges of its line or of its area's rings.
std::int32_t geometryVertices(const _chart_* chart, ChFeature* feature) {
  const ChElementRef* ref = ch_GetFeatureGeomRef(feature);
  if (!ref || ch_GetFeatureGeomKind(feature) == 0) return 0;
  const ChElementTables& tables = *chart->topology.tables;
  const std::uint32_t kind = chRefBits(*ref);
  const std::int32_t index = chRefIndex(*ref);
  if (kind & kChKindNode) return 1;
  if (kind & kChKindEdge) return tables.edges.records[index].vertexCount;
  if (kind & kChKindLine) return lineVertices(tables, index);
  std::int32_t count = 0;
  const ChAreaRecord& area = tables.areas.records[index];
  for (std::int32_t r = 0; r < area.refCount; ++r) {
    const ChElementRef ring = area.refs[r];
    count += chRefBits(ring) & kChKindEdge ? tables.edges.records[chRefIndex(ring)].vertexCount
                                           : lineVertices(tables, chRefIndex(ring));
  }
  return count;
}

TEST_F(S57Loading, TheUpdatedCellWritesAndReadsBackWhole) {
  iso8211_test::TempFolder source;
  noaa_test::copyCell(source);
  _chart_* chart = emptyChart(source.file("US5WA22M.000"));
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(source.file("US5WA22M.000").c_str(), &chart, &capture), 0);
  ASSERT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 0);

  iso8211_test::TempFolder target;
  const std::string written = target.file("US5WA22M.000");
  ASSERT_EQ(S57_ExportChart(chart, written.c_str(), 0), 0);
  _chart_* again = emptyChart(written);
  capture.clear();
  ASSERT_EQ(S57_LoadCellFile(written.c_str(), &again, &capture), 0);

  ChFeatureTable* first = chart->featureTable;
  ChFeatureTable* second = again->featureTable;
  EXPECT_EQ(ch_FeatureCount(second), ch_FeatureCount(first));
  int compared = 0;
  for (ChFeature* f = ch_NextFeature(first, nullptr); f; f = ch_NextFeature(first, f)) {
    const ChFeatureId* id = ch_GetFeatureId(first, ch_FeatureRow(first, f));
    ASSERT_TRUE(id);
    ChFeature* g = ch_FindFeatureById(second, id);
    ASSERT_TRUE(g) << id->number << "/" << id->subdivision;
    SCOPED_TRACE(std::to_string(id->number) + "/" + std::to_string(id->subdivision));
    EXPECT_EQ(ch_GetFeatureCode(g), ch_GetFeatureCode(f));
    EXPECT_EQ(attributesByCode(g), attributesByCode(f));
    EXPECT_EQ(geometryVertices(again, g), geometryVertices(chart, f));
    ++compared;
  }
  EXPECT_GT(compared, 4000);
  closeLoaded(again);
  closeLoaded(chart);

  if (std::system("ogrinfo --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  std::map<std::string, int> counts =
      layerCounts(commandOutput("OGR_S57_OPTIONS=LNAM_REFS=ON ogrinfo -ro -so -al '" + written + "' 2>/dev/null"));
  counts.erase("DSID");
  EXPECT_EQ(counts, noaa_test::classCounts("applied_counts.txt"));
  // The description keeps the product edition it was read with.
  const std::string dsid = commandOutput("ogrinfo -ro -al '" + written + "' DSID 2>/dev/null");
  EXPECT_NE(dsid.find("DSID_PRED (String) = 2.0"), std::string::npos) << dsid;
}

// The NOAA cell and its first update with the features' identifiers of two
// agencies that are neither the cell name's (US, 550) nor each other's: the
// cell's own agency (DSID) becomes 1810, and each FOID and each feature
// pointer's LNAM takes 1810 or 7196 by its FIDN.
constexpr std::uint16_t kCellAgency = 1810;
constexpr int kOptionWriteCatalogue = 4;
std::uint16_t agencyOf(std::uint32_t fidn) { return fidn % 2 ? kCellAgency : 7196; }

void putAgency(std::string& bytes, std::size_t at, std::uint16_t agency) {
  bytes[at] = static_cast<char>(agency & 0xFF);
  bytes[at + 1] = static_cast<char>(agency >> 8);
}

std::uint32_t u32At(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// DSID: RCNM, RCID, EXPP, INTU, the texts DSNM, EDTN, UPDN, UADT, ISDT,
// STED, PRSP, the texts PSDN and PRED, PROF, then AGEN.
std::size_t dsidAgencyAt(const std::string& bytes, const noaa_test::FileRecord& record) {
  std::size_t at = record.at(*record.field("DSID"), 7);
  for (int text = 0; text < 3; ++text) at = bytes.find('\x1f', at) + 1;
  at += 8 + 8 + 4 + 1;
  for (int text = 0; text < 2; ++text) at = bytes.find('\x1f', at) + 1;
  return at + 1;
}

std::string withOtherAgencies(std::string bytes) {
  for (const noaa_test::FileRecord& record : noaa_test::dataRecords(bytes)) {
    if (record.field("DSID")) putAgency(bytes, dsidAgencyAt(bytes, record), kCellAgency);
    if (const auto* foid = record.field("FOID")) {
      const std::size_t at = record.at(*foid, 0);
      putAgency(bytes, at, agencyOf(u32At(bytes, at + 2)));
    }
    if (const auto* ffpt = record.field("FFPT")) {
      // Pointers of LNAM (8 bytes), RIND and a comment text.
      const std::size_t end = record.at(*ffpt, ffpt->length - 1);
      for (std::size_t at = record.at(*ffpt, 0); at < end; at = bytes.find('\x1f', at + 9) + 1) {
        putAgency(bytes, at, agencyOf(u32At(bytes, at + 2)));
      }
    }
  }
  return bytes;
}

std::string fileBytes(const std::string& name) {
  std::ifstream in(kwtest::testDataDir() / "s57" / "US5WA22M" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string idText(const ChFeatureId* id) {
  if (!id) return "none";
  return std::to_string(id->agency) + "-" + std::to_string(id->number) + "-" + std::to_string(id->subdivision);
}

// Every feature's identifier, with its class and the identifiers its links point to.
std::map<std::string, std::string> identities(ChFeatureTable* table) {
  std::map<std::string, std::string> out;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    const ChFeatureId* id = ch_GetFeatureId(table, ch_FeatureRow(table, f));
    std::string described = std::to_string(ch_GetFeatureCode(f));
    std::set<std::string> linked;
    if (const std::uint32_t* links = ch_GetFeatureLinks(f, table)) {
      for (std::uint32_t i = 0; i < f->linkCount; ++i) {
        const std::int32_t other = static_cast<std::int32_t>(links[i] >> 8);
        linked.insert(std::to_string(links[i] & 0xFF) + ":" + idText(ch_GetFeatureId(table, other)));
      }
    }
    for (const std::string& link : linked) described += " " + link;
    out[idText(id)] = described;
  }
  return out;
}

// Updates find features by their identifiers: a save keeps each feature's
// FOID (agency, number, subdivision), the pointers' LNAMs and the cell's
// own agency as read, whatever agency the file name stands for, so that an
// update written for the original applies to the saved cell as it does to
// the original.
TEST_F(S57Loading, FeatureIdentitiesOfOtherAgenciesSurviveASaveAndTheUpdatesStillApply) {
  iso8211_test::TempFolder original;
  iso8211_test::TempFolder saved;
  const std::string update = withOtherAgencies(fileBytes("US5WA22M.001"));
  std::ofstream(original.file("US5WA22M.000"), std::ios::binary) << withOtherAgencies(fileBytes("US5WA22M.000"));
  _chart_* chart = emptyChart(original.file("US5WA22M.000"));
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(original.file("US5WA22M.000").c_str(), &chart, &capture), 0);
  ASSERT_NE(ch_LoadVerdict(chart), kChLoadIncomplete);
  const std::map<std::string, std::string> read = identities(chart->featureTable);
  for (const char* agency : {"1810-", "7196-"}) {
    EXPECT_GT(std::count_if(read.begin(), read.end(), [agency](const auto& f) { return f.first.rfind(agency, 0) == 0; }), 1000);
  }

  {
    // The cell alone, as the original came: its updates are found beside it.
    const formats_test::OptionScope noCatalogue(kOptionWriteCatalogue, 0);
    ASSERT_EQ(Load_SaveChart(chart, saved.file("US5WA22M.000").c_str()), 0);
  }
  _chart_* again = emptyChart(saved.file("US5WA22M.000"));
  ASSERT_EQ(S57_LoadCellFile(saved.file("US5WA22M.000").c_str(), &again, &capture), 0);
  EXPECT_EQ(again->featureTable->datasetParams->agen, kCellAgency);
  EXPECT_EQ(identities(again->featureTable), read);
  closeLoaded(again);

  // The original's update, beside both cells.
  std::ofstream(original.file("US5WA22M.001"), std::ios::binary) << update;
  std::ofstream(saved.file("US5WA22M.001"), std::ios::binary) << update;
  ASSERT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 0);
  again = emptyChart(saved.file("US5WA22M.000"));
  capture.clear();
  ASSERT_EQ(S57_LoadCellFile(saved.file("US5WA22M.000").c_str(), &again, &capture), 0);
  ASSERT_EQ(Load_ApplyUpdateFiles(again, nullptr), 0);
  EXPECT_EQ(again->topology.tables->lastUpdate, 1);
  EXPECT_NE(ch_LoadVerdict(again), kChLoadIncomplete);
  const std::vector<int> codes = capture.codes();
  for (const int mismatch : {400, 412, 451}) EXPECT_EQ(std::count(codes.begin(), codes.end(), mismatch), 0) << mismatch;
  EXPECT_EQ(identities(again->featureTable), identities(chart->featureTable));
  closeLoaded(again);
  closeLoaded(chart);
}

void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// The NOAA cell written with a tenth of its coordinate factor, as every cell
// of a standard display test set is: COMF 1000000 (the 17th byte of DSPM)
// and each coordinate a tenth, rounded; the depths stay.
std::string atCoarserFactor(std::string bytes) {
  for (const noaa_test::FileRecord& record : noaa_test::dataRecords(bytes)) {
    if (const auto* dspm = record.field("DSPM")) putU32(bytes, record.at(*dspm, 16), 1000000);
    for (const char* tag : {"SG2D", "SG3D"}) {
      const auto* field = record.field(tag);
      if (!field) continue;
      const std::size_t stride = std::string(tag) == "SG3D" ? 3 : 2;
      for (std::size_t i = 0; i < (field->length - 1) / 4; ++i) {
        if (i % stride == 2) continue;
        const std::size_t at = record.at(*field, i * 4);
        const double value = static_cast<std::int32_t>(u32At(bytes, at));
        putU32(bytes, at, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value / 10))));
      }
    }
  }
  return bytes;
}

using Points = std::vector<std::int64_t>;

void addEdgePoints(const ChElementTables& tables, std::int32_t edge, Points& out) {
  const ChEdgeRecord& record = tables.edges.records[edge];
  for (std::int32_t v = 0; v < record.vertexCount; ++v) {
    out.push_back(record.vertices[v].x);
    out.push_back(record.vertices[v].y);
  }
  if (record.flags & kChEdge3D) {
    for (std::int32_t v = 0; v < record.vertexCount; ++v) out.push_back(chEdgeDepths(record)[v]);
  }
}

void addLinePoints(const ChElementTables& tables, std::int32_t line, Points& out) {
  const ChLineRecord& record = tables.lines.records[line];
  for (std::int32_t r = 0; r < record.refCount; ++r) addEdgePoints(tables, chRefIndex(record.refs[r]), out);
}

// Each feature's geometry as chart coordinates (and depths), by identifier.
std::map<std::string, Points> pointsById(const _chart_* chart) {
  std::map<std::string, Points> out;
  ChFeatureTable* table = chart->featureTable;
  const ChElementTables& tables = *chart->topology.tables;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    Points& points = out[idText(ch_GetFeatureId(table, ch_FeatureRow(table, f)))];
    const ChElementRef* ref = ch_GetFeatureGeomRef(f);
    if (!ref || ch_GetFeatureGeomKind(f) == 0) continue;
    const std::uint32_t kind = chRefBits(*ref);
    const std::int32_t index = chRefIndex(*ref);
    if (kind & kChKindNode) {
      points = {tables.nodes.records[index].x, tables.nodes.records[index].y};
    } else if (kind & kChKindEdge) {
      addEdgePoints(tables, index, points);
    } else if (kind & kChKindLine) {
      addLinePoints(tables, index, points);
    } else {
      const ChAreaRecord& area = tables.areas.records[index];
      for (std::int32_t r = 0; r < area.refCount; ++r) {
        if (chRefBits(area.refs[r]) & kChKindEdge) addEdgePoints(tables, chRefIndex(area.refs[r]), points);
        else addLinePoints(tables, chRefIndex(area.refs[r]), points);
      }
    }
  }
  return out;
}

// A finding that changes no data is no damage: a cell whose coordinate
// factor is not the ENC's but is read exactly (COMF 1000000) loads complete
// with warnings, is saved over itself, and reads back with every feature's
// coordinates and its factor unchanged.
TEST_F(S57Loading, ACellOfAnotherCoordinateFactorIsCompleteWithWarningsAndSavesOverItself) {
  iso8211_test::TempFolder folder;
  const std::string path = folder.file("US5WA22M.000");
  std::ofstream(path, std::ios::binary) << atCoarserFactor(fileBytes("US5WA22M.000"));
  _chart_* chart = emptyChart(path);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(path.c_str(), &chart, &capture), 0);
  EXPECT_EQ(ch_LoadVerdict(chart), kChLoadWithWarnings);
  const std::vector<std::string> texts = capture.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "   COMF 1000000: an ENC has 10000000"), texts.end());
  const std::map<std::string, Points> read = pointsById(chart);
  EXPECT_GT(read.size(), 4000u);

  ASSERT_EQ(Load_SaveChart(chart, path.c_str()), 0);
  _chart_* again = emptyChart(path);
  ASSERT_EQ(S57_LoadCellFile(path.c_str(), &again, &capture), 0);
  EXPECT_EQ(again->featureTable->datasetParams->comf, 1000000u);
  EXPECT_EQ(pointsById(again), read);
  closeLoaded(again);
  closeLoaded(chart);
}

}  // namespace
