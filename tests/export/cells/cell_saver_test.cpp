// The cell saver: a layer chart becomes package cells (DCF files turned into
// members, catalogue lines, the cell-list chart), cut by size; one cell's
// preparation (scale range, 3D edges, thin extents); and every failure with
// its message and error number.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "export/cells/cell_saver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chart/algorithms/compaction.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "export/cells/cell_zones.h"
#include "export/job/export_state.h"
#include "export/package_runtime/zip_members.h"
#include "formats/registry/chart_border.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "platform/bytes/byte_io.h"
#include "support/tool/tool_heap.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/kit/package_cells.h"
#include "tests/export/package_runtime/runtime_test_files.h"
#include "tests/kwlib/kit/map_kit.h"

namespace {

namespace fs = std::filesystem;
namespace wb = kwlib::workbench;
using export_kit::ChartBuilder;

constexpr std::uint16_t kPoint = 1651, kLine = 1652, kArea = 1653;

std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class CellSaver : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    ResetExportState(m_job);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->name());
    std::replace(name.begin(), name.end(), '/', '_');
    folder = runtime_test::scratchFolder() / ("saver_" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    package = (folder / "map.qnm").string();
    heap = Tool_HeapCreate(0, 0);
  }
  void TearDown() override {
    m_job.failingExportStep = ExportFaultStep::kNone;
    Tool_HeapDestroy(heap);
    ExportKit::TearDown();
  }

  _chart_* layer(const std::string& name) { return workChart(export_kit::kPaperChartId, (folder / name).string()); }

  // Writes the layer, which the saver closes.
  void saveLayer(_chart_* chart, std::uint32_t limit, int splitType, std::uint32_t options = 0,
                 _chart_* cellList = nullptr, std::int32_t minDefault = 0, std::int32_t maxDefault = 0) {
    handOver(chart);
    ASSERT_EQ(SaveLayerCells(m_job, package.c_str(), limit, heap, chart, minDefault, maxDefault, 7, splitType,
                             catalogue, options, false, cellList),
              1);
  }

  // Columns of k named points each at the x positions, 0 ≤ y < 100 (the
  // size estimate counts their names): balanced halves.
  void columns(ChartBuilder& b, const std::vector<std::int32_t>& xs, int k) {
    for (std::int32_t x : xs)
      for (int i = 0; i < k; ++i) b.setText(b.pointFeature(kPoint, b.node(x, i * 100 / k)), 102, "Spring");
  }

  // The layer's bounds set as its writer sets them; its size estimate.
  std::uint32_t sizeOf(_chart_* chart) {
    ConvUpdateChartBounds(chart);
    ch_ShrinkChart(chart);
    return EstimateChartSize(chart);
  }

  // The objects of every member of the package, read back by the workbench.
  std::map<std::string, std::uint32_t> memberObjects(wb::QnmMap& map) {
    return export_kit::PackageCellObjects(package, catalogue, folder, map);
  }

  fs::path folder;
  std::string package;
  std::string catalogue;
  ToolHeap* heap = nullptr;
};

bool intAttr(_chart_* chart, std::int32_t row, std::int16_t code, std::int32_t* value) {
  const ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  const std::uint8_t* data = ch_GetFeatureAttr(
      record, code, ch_ChartDictionary(chart->featureTable, ch_GetFeatureDictIndex(record)), nullptr, nullptr);
  if (!data) return false;
  *value = platform::bytes::loadI32le(data);
  return true;
}

std::string textAttr(_chart_* chart, std::int32_t row, std::int32_t code) {
  char text[256] = "";
  const char* found =
      GetObjAttrText(chart->featureTable, ch_FeatureAt(chart->featureTable, row), code, text, sizeof text);
  return found ? text : "";
}

std::vector<std::int32_t> liveRows(_chart_* chart, std::uint16_t objectClass) {
  std::vector<std::int32_t> rows;
  for (std::int32_t row = 0; row < chart->featureTable->rowCount; ++row) {
    const ChFeature* f = ch_FeatureAt(chart->featureTable, row);
    if ((f->flags & kChFeatureLive) && ch_GetFeatureCode(f) == objectClass) rows.push_back(row);
  }
  return rows;
}

TEST_F(CellSaver, AnEmptyLayerWritesNothingButANewline) {
  for (std::uint32_t limit : {100000u, kWholeChartLimit}) {
    catalogue = "#before";
    saveLayer(layer("0100ff_E" + std::to_string(limit)), limit, 0);
    EXPECT_EQ(catalogue, "#before\n") << limit;
  }
  EXPECT_EQ(filesIn(folder), std::set<std::string>{});
  EXPECT_EQ(ExportErrorNumber(m_job), 0);
}

TEST_F(CellSaver, ALayerWithinTheLimitIsOneCellNamedLikeIt) {
  _chart_* chart = layer("0300a3_A");
  ChartBuilder b(chart, paperChart());
  b.setText(b.pointFeature(kPoint, b.node(100, 100)), 102, "Well");
  b.lineFeature(kLine, b.line({b.edge(b.node(0, 0), b.node(1000, 400), {{500, 300}})}));
  _chart_* cellList = workChart(export_kit::kPaperChartId, (folder / "cells").string());
  saveLayer(chart, 1 << 20, 0, 0, cellList);

  ASSERT_EQ(export_kit::CatalogueCellLines(catalogue).size(), 1u) << catalogue;
  const std::regex line(R"(\n0300a3_A\.qnm (4[67]\.\d{5}) (9\.\d{5}) (4[67]\.\d{5}) (9\.\d{5}) 0 0 7\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(catalogue, m, line)) << catalogue;
  EXPECT_GT(std::stod(m[1]), std::stod(m[3]));  // north above south
  EXPECT_GT(std::stod(m[4]), std::stod(m[2]));  // east of west
  // The member is in the package; no DCF or member file stays.
  EXPECT_EQ(filesIn(folder), std::set<std::string>{"map.qnm"});
  wb::QnmMap map;
  EXPECT_EQ(memberObjects(map), (std::map<std::string, std::uint32_t>{{"0300a3_A.qnm", 2}}));

  // The cell list holds the cell's rectangle with its file name, hidden.
  const std::vector<std::int32_t> rows = liveRows(cellList, kArea);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(textAttr(cellList, rows[0], 102), "0300a3_A");
  std::int32_t hidden = 0;
  const ChFeature* record = ch_FeatureAt(cellList->featureTable, rows[0]);
  const std::uint8_t* flag = ch_GetFeatureAttr(record, 1675, ch_ChartDictionary(cellList->featureTable, 0), nullptr,
                                               nullptr);
  ASSERT_TRUE(flag);
  hidden = *flag;
  EXPECT_EQ(hidden, 1);
  const ChElementTables& t = *cellList->topology.tables;
  const ChAreaRecord& area = t.areas.records[chRefIndex(record->geomRef)];
  ASSERT_EQ(area.refCount, 1);
  const ChEdgeRecord& ring = t.edges.records[chRefIndex(area.refs[0])];
  ASSERT_EQ(ring.vertexCount, 5);
  EXPECT_EQ(ring.vertices[0], (_xy_{0, 0}));
  EXPECT_EQ(ring.vertices[2], (_xy_{1000, 400}));
}

TEST_F(CellSaver, TheWholeChartLimitWritesOneUntidiedCellWithoutACellListEntry) {
  _chart_* chart = layer("Coverage");
  ChartBuilder b(chart, paperChart());
  const std::int32_t a = b.node(0, 0), m = b.node(500, 0), z = b.node(1000, 10);
  b.lineFeature(kLine, b.line({b.edge(a, m), b.edge(m, z)}));
  _chart_* cellList = workChart(export_kit::kPaperChartId, (folder / "cells").string());
  saveLayer(chart, kWholeChartLimit, 2, 0, cellList);
  ASSERT_EQ(export_kit::CatalogueCellLines(catalogue).count("Coverage.qnm"), 1u) << catalogue;
  EXPECT_TRUE(liveRows(cellList, kArea).empty());
  wb::QnmMap map;
  const auto objects = memberObjects(map);
  ASSERT_EQ(objects.count("Coverage.qnm"), 1u);
  wb::KwDataCell* cell = nullptr;
  ASSERT_GE(map.CellCache().GetCell("Coverage.qnm", &cell), 0);
  // Untidied: the two edges at the degree-2 node stay two.
  EXPECT_EQ(dynamic_cast<wb::CDataCell*>(cell)->store().edgeCount(), 3u);
}

// How a layer above the limit is cut: by the size of its halves.
TEST_F(CellSaver, CutsFollowTheSizeOfTheHalves) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> columnXs;  // 40 points each
    bool longLineRight;                  // a 3000-vertex line in the right half
    int limitEighths;                    // the limit in eighths of the chart's size
    std::map<std::string, std::uint32_t> cells;
  };
  const Case cases[] = {
      // 1.5 times the limit, the first half far below a tenth of it: written whole.
      {"uneven", {10}, true, 5, {{"0100ff_L.qnm", 41}}},
      {"halves", {100, 900}, false, 6, {{"0100ff_L010.qnm", 40}, {"0100ff_L011.qnm", 40}}},
      {"quarters",
       {100, 300, 600, 900},
       false,
       3,
       {{"0100ff_L020.qnm", 40}, {"0100ff_L021.qnm", 40}, {"0100ff_L022.qnm", 40}, {"0100ff_L023.qnm", 40}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    catalogue.clear();
    fs::remove(package);
    _chart_* chart = layer("0100ff_L");
    ChartBuilder b(chart, paperChart());
    columns(b, k.columnXs, 40);
    if (k.longLineRight) {
      std::vector<_xy_> inner;
      for (int i = 1; i < 2999; ++i) inner.push_back({600 + i % 2, 1 + i % 97});
      b.lineFeature(kLine, b.line({b.edge(b.node(600, 0), b.node(1000, 99), inner)}));
    }
    const std::uint32_t limit = sizeOf(chart) * k.limitEighths / 8;
    saveLayer(chart, limit, 0);
    std::map<std::string, std::uint32_t> expectedLines;
    for (const auto& [file, count] : k.cells) expectedLines[file] = 0;
    const auto lines = export_kit::CatalogueCellLines(catalogue);
    ASSERT_EQ(lines.size(), k.cells.size()) << catalogue;
    for (const auto& [file, rest] : lines) {
      EXPECT_EQ(k.cells.count(file), 1u) << file;
      EXPECT_TRUE(rest.ends_with(" 0 0 7")) << rest;
    }
    wb::QnmMap map;
    EXPECT_EQ(memberObjects(map), k.cells);
    EXPECT_EQ(CellSplitDepth(m_job), 0);
  }
}

// An extent wider than the objects puts every object into the first half:
// that half is written as one cell with split type 1 as with 0.
TEST_F(CellSaver, AHalfHoldingEveryObjectIsWrittenAsOneCell) {
  for (int splitType : {0, 1}) {
    SCOPED_TRACE(splitType);
    catalogue.clear();
    fs::remove(package);
    _chart_* chart = layer("0900a0_W");
    ChartBuilder b(chart, paperChart());
    columns(b, {100, 300}, 20);
    const std::uint32_t limit = sizeOf(chart) / 2;
    chart->topology.xmin = 0, chart->topology.xmax = 2000;  // cx = 1000
    saveLayer(chart, limit, splitType);
    wb::QnmMap map;
    EXPECT_EQ(memberObjects(map), (std::map<std::string, std::uint32_t>{{"0900a0_W010.qnm", 40}}));
  }
}

TEST_F(CellSaver, OptionFourKeepsEveryDcfAndTheWholeLayer) {
  for (std::uint32_t options : {0u, 4u}) {
    SCOPED_TRACE(options);
    fs::remove_all(folder);
    fs::create_directories(folder);
    _chart_* chart = layer("0200a0_P");
    ChartBuilder b(chart, paperChart());
    columns(b, {100, 900}, 20);
    saveLayer(chart, sizeOf(chart) * 3 / 4, 0, options);
    std::set<std::string> expected = {"map.qnm"};
    if (options & 4) expected.insert({"__0200a0_P.dcf", "0200a0_P010.dcf", "0200a0_P011.dcf"});
    EXPECT_EQ(filesIn(folder), expected);
    EXPECT_EQ(export_kit::CatalogueCellLines(catalogue).size(), 2u);
  }
}

// A layer halved down to its cells gives a cell and a catalogue line per
// zone; cells that cannot be written and members that cannot be created each
// give their message and the error number, and the members that fail no line.
TEST_F(CellSaver, HalvedLayersGiveTheirCellsOrTheirFailures) {
  enum Failing { kNothing, kCells, kMembers };
  struct Written {
    std::string catalogue;
    std::vector<std::string> lines;
    int errorNumber = 0;
    std::size_t dcfFiles = 0;
  };
  // Eight columns and a limit in sixteenths of the layer's size; members that
  // cannot be created (a folder stands in their place).
  struct Shape {
    std::uint32_t sixteenths;
    std::size_t cells;
    std::vector<std::string> blocked;
  };
  const Shape shapes[] = {
      // Above one column, below two: eight cells, three levels deep.
      {3, 8, {"0100ff_L031.qnm", "0100ff_L035.qnm"}},
      // Above four columns: two halves, the first weighed against the whole.
      {10, 2, {"0100ff_L011.qnm"}},
  };
  const auto write = [&](int splitType, Failing failing, const Shape& shape) {
    ResetExportState(m_job);
    m_record.lines.clear();
    catalogue.clear();
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (failing == kMembers)
      for (const std::string& member : shape.blocked) fs::create_directories(folder / member);
    _chart_* chart =
        workChart(export_kit::kPaperChartId, (folder / (failing == kCells ? "missing/" : "") / "0100ff_L").string());
    ChartBuilder b(chart, paperChart());
    columns(b, {50, 150, 250, 350, 650, 750, 850, 950}, 20);
    const std::uint32_t limit = sizeOf(chart) * shape.sixteenths / 16;
    saveLayer(chart, limit, splitType, 4);
    EXPECT_EQ(CellSplitDepth(m_job), 0);
    Written written{catalogue, m_record.lines, ExportErrorNumber(m_job), 0};
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".dcf") ++written.dcfFiles;
    return written;
  };
  const auto failures = [](const Written& written) {
    return std::count_if(written.lines.begin(), written.lines.end(),
                         [](const std::string& line) { return line.starts_with("***** cannot save"); });
  };
  for (const Shape& shape : shapes) {
    for (int splitType : {0, 1}) {
      for (Failing failing : {kNothing, kCells, kMembers}) {
        SCOPED_TRACE(::testing::Message() << shape.cells << " cells, split type " << splitType << ", failing "
                                          << failing);
        const Written written = write(splitType, failing, shape);
        switch (failing) {
          case kNothing:
            EXPECT_EQ(export_kit::CatalogueCellLines(written.catalogue).size(), shape.cells);
            EXPECT_EQ(written.dcfFiles, shape.cells + 1);  // the cells and the whole layer
            break;
          case kCells:
            EXPECT_EQ(written.errorNumber, 8);
            EXPECT_EQ(failures(written), static_cast<std::ptrdiff_t>(shape.cells));
            break;
          case kMembers:
            EXPECT_EQ(written.errorNumber, 24);
            EXPECT_EQ(failures(written), static_cast<std::ptrdiff_t>(shape.blocked.size()));
            EXPECT_EQ(export_kit::CatalogueCellLines(written.catalogue).size(), shape.cells - shape.blocked.size());
            break;
        }
      }
    }
  }
}

// With spare threads the second half of each halving is cut and written
// beside the first; what comes out is what one thread writes: the same cells
// with the same bytes, catalogue lines, messages in the same order and the
// error number. Failing cells show the order of the messages.
TEST_F(CellSaver, HalvesWrittenBesideEachOtherComeOutAsOnOneThread) {
  struct Written {
    std::string catalogue;
    std::vector<std::string> lines;
    int errorNumber = 0;
    std::map<std::string, std::string> dcfFiles;
  };
  const auto write = [&](int splitType, bool failing, unsigned threads) {
    ResetExportState(m_job);
    m_job.exportThreads = threads;
    m_record.lines.clear();
    catalogue.clear();
    fs::remove_all(folder);
    fs::create_directories(folder);
    _chart_* chart =
        workChart(export_kit::kPaperChartId, (folder / (failing ? "missing/" : "") / "0100ff_L").string());
    ChartBuilder b(chart, paperChart());
    columns(b, {50, 150, 250, 350, 650, 750, 850, 950}, 20);
    b.lineFeature(kLine, b.line({b.edge(b.node(0, 5), b.node(1000, 95), {{400, 60}, {700, 20}})}));
    saveLayer(chart, sizeOf(chart) * 3 / 16, splitType, 4);
    Written written{catalogue, m_record.lines, ExportErrorNumber(m_job), {}};
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".dcf") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      written.dcfFiles[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(CellSplitDepth(m_job), 0);
    return written;
  };
  for (int splitType : {0, 1, 2}) {
    for (bool failing : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "split type " << splitType << (failing ? ", failing cells" : ""));
      const Written serial = write(splitType, failing, 1), beside = write(splitType, failing, 4);
      EXPECT_GE(export_kit::CatalogueCellLines(serial.catalogue).size() + serial.lines.size(), 4u);
      EXPECT_EQ(beside.catalogue, serial.catalogue);
      EXPECT_EQ(beside.lines, serial.lines);
      EXPECT_EQ(beside.errorNumber, serial.errorNumber);
      EXPECT_EQ(beside.dcfFiles, serial.dcfFiles);
    }
  }
}

// A halved layer says once that the first half of its outermost halving is
// written, when that half's cells are and none of the second's, with one
// thread as with several; nested halvings and a layer within the limit say
// nothing.
TEST_F(CellSaver, TheFirstHalfOfTheOutermostHalvingIsToldOnceWritten) {
  struct Case {
    const char* name;
    unsigned threads;
    int limitSixteenths;  // eight even columns: 3 gives eight cells, halved three times
    int told;
    std::size_t cellsWhenTold, cells;
  };
  const Case cases[] = {
      {"within the limit", 2, 17, 0, 0, 1},
      {"halved, one thread", 1, 3, 1, 4, 8},
      {"halved, spare threads", 4, 3, 1, 4, 8},
  };
  const auto cellFiles = [&] {
    std::size_t cells = 0;
    for (const std::string& name : filesIn(folder)) cells += name.ends_with(".dcf") ? 1 : 0;
    return cells;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetExportState(m_job);
    m_job.exportThreads = c.threads;
    catalogue.clear();
    fs::remove(package);
    _chart_* chart = layer("0100ff_L");
    ChartBuilder b(chart, paperChart());
    columns(b, {50, 150, 250, 350, 650, 750, 850, 950}, 20);
    int told = 0;
    std::size_t cellsWhenTold = 0;
    m_job.firstHalfWritten = [&] {
      ++told;
      cellsWhenTold = cellFiles();
    };
    saveLayer(chart, sizeOf(chart) * c.limitSixteenths / 16, 0);
    m_job.firstHalfWritten = nullptr;
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(cellsWhenTold, c.cellsWhenTold);
    EXPECT_EQ(export_kit::CatalogueCellLines(catalogue).size(), c.cells) << catalogue;
  }
}

// The cell's own scale range: the values every object shares leave the
// objects and go to the cell line.
TEST_F(CellSaver, TheCellCarriesTheScaleRangeItsObjectsShare) {
  struct Object {
    std::int32_t minScale, maxScale;  // 0: absent
  };
  struct Case {
    const char* name;
    std::vector<Object> objects;
    std::int32_t minDefault, maxDefault;
    const char* scaleText;  // "": none
    int minLeft, maxLeft;   // objects that keep 133 and 132
  };
  const Case cases[] = {
      {"shared minimum", {{50000, 0}, {50000, 0}}, 100000, 1000, "1000 50000", 0, 0},
      {"one object without", {{50000, 0}, {0, 0}}, 100000, 1000, "1000 100000", 1, 0},
      {"shared maximum too", {{50000, 2000}, {50000, 2000}}, 100000, 1000, "2000 50000", 0, 0},
      {"no layer range", {{50000, 2000}, {50000, 2000}}, 0, 0, "", 2, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    _chart_* chart = layer(std::string("scale_") + k.name);
    ChartBuilder b(chart, paperChart());
    std::int32_t x = 100;
    for (const Object& o : k.objects) {
      const std::int32_t row = b.pointFeature(kPoint, b.node(x += 100, 50));
      if (o.minScale) b.setInt(row, 133, o.minScale);
      if (o.maxScale) b.setInt(row, 132, o.maxScale);
    }
    CellEntries entries;
    ASSERT_EQ(SaveCellChart(m_job, nullptr, chart, -1, k.minDefault, k.maxDefault, &entries), 1);
    ASSERT_EQ(entries.size(), 1u);
    const std::size_t second = entries[0].find('|', entries[0].find('|') + 1);
    EXPECT_EQ(second == std::string::npos ? "" : entries[0].substr(second + 1), k.scaleText);
    int minLeft = 0, maxLeft = 0;
    std::int32_t value = 0;
    for (std::int32_t row : liveRows(chart, kPoint)) {
      minLeft += intAttr(chart, row, 133, &value);
      maxLeft += intAttr(chart, row, 132, &value);
    }
    EXPECT_EQ(minLeft, k.minLeft);
    EXPECT_EQ(maxLeft, k.maxLeft);
  }
  // Through the layer: the cell line carries the cell's scale text.
  _chart_* chart = layer("0400b1_S");
  ChartBuilder b(chart, paperChart());
  b.setInt(b.pointFeature(kPoint, b.node(100, 100)), 133, 50000);
  saveLayer(chart, 1 << 20, 0, 0, nullptr, 100000, 1000);
  const auto lines = export_kit::CatalogueCellLines(catalogue);
  ASSERT_EQ(lines.count("0400b1_S.qnm"), 1u);
  EXPECT_TRUE(lines.at("0400b1_S.qnm").ends_with(" 1000 50000 7")) << catalogue;
}

// A cell one unit thin is widened by ±10 across and ±2 up, and a border
// flatter than 0.00001° is opened to 0.00002° in the entry.
TEST_F(CellSaver, AThinCellIsWidened) {
  struct Case {
    const char* name;
    std::vector<_xy_> points;  // one point: a node; more: a line
    _xy_ low, high;            // the extent afterwards (high inclusive)
    bool flatX;
  };
  const Case cases[] = {
      {"node", {{300, 200}}, {290, 198}, {310, 202}, true},
      {"level line", {{0, 200}, {1000, 200}}, {0, 198}, {1000, 202}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    _chart_* chart = layer(std::string("thin_") + k.name);
    ChartBuilder b(chart, paperChart());
    if (k.points.size() == 1) {
      b.pointFeature(kPoint, b.node(k.points[0].x, k.points[0].y));
    } else {
      b.lineFeature(kLine, b.line({b.edge(b.node(k.points[0].x, k.points[0].y), b.node(k.points[1].x, k.points[1].y))}));
    }
    CellEntries entries;
    ASSERT_EQ(SaveCellChart(m_job, nullptr, chart, 2, 0, 0, &entries), 1);
    const ChTopology& t = chart->topology;
    EXPECT_EQ((_xy_{t.xmin, t.ymin}), k.low);
    EXPECT_EQ((_xy_{t.xmax - 1, t.ymax - 1}), k.high);
    EXPECT_EQ(t.tables->nodes.live, static_cast<std::int32_t>(k.points.size()));  // the helper nodes are gone
    double border[4];
    ASSERT_EQ(Load_GetChartGeoBorder(chart, border), 0);
    for (double& v : border) v = v * 180 / std::numbers::pi;
    ASSERT_LT(border[0] - border[2], 0.00001);
    const double west = k.flatX ? border[1] - 0.00001 : border[1], east = k.flatX ? border[3] + 0.00001 : border[3];
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], ConvFormat("%s|%.5f %.5f %.5f %.5f", chart->name, border[0] + 0.00001, west,
                                     border[2] - 0.00001, east));
    EXPECT_TRUE(fs::exists(std::string(chart->name) + ".dcf"));
  }
}

class Cell3DEdges : public CellSaver {
 protected:
  // A line object over two ordinary edges and a 3D edge, with a name and a
  // minimum scale; its row.
  std::int32_t mixedLine(_chart_* chart) {
    ChartBuilder b(chart, paperChart());
    const std::int32_t a = b.node(0, 0), m = b.node(100, 50), c = b.node(200, 0), d = b.node(300, 0);
    std::int32_t bridge = 0;
    const std::int32_t z[2] = {5, 7};
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &bridge, c, d, 0, nullptr, z), CH_OK);
    const std::int32_t row = b.lineFeature(kLine, b.line({b.edge(a, m), b.edge(m, c), bridge}));
    b.setText(row, 102, "Old bridge road");
    b.setInt(row, 133, 25000);
    return row;
  }
  bool all3D(_chart_* chart, std::int32_t row, bool wanted) {
    const ChElementTables& t = *chart->topology.tables;
    const ChLineRecord& line = t.lines.records[chRefIndex(ch_FeatureAt(chart->featureTable, row)->geomRef)];
    for (std::int32_t r = 0; r < line.refCount; ++r)
      if (((t.edges.records[chRefIndex(line.refs[r])].flags & kChEdge3D) != 0) != wanted) return false;
    return line.refCount > 0;
  }
};

TEST_F(Cell3DEdges, AMixedLineBecomesTwoObjectsWithEqualAttributes) {
  struct Case {
    const char* name;
    std::size_t objects;
  };
  // A building cell keeps its lines as they are.
  for (const Case& k : {Case{"0500c2_R", 2}, Case{"0500c2BUILDS0", 1}}) {
    SCOPED_TRACE(k.name);
    _chart_* chart = layer(k.name);
    mixedLine(chart);
    CellEntries entries;
    ASSERT_EQ(SaveCellChart(m_job, nullptr, chart, 2, 0, 0, &entries), 1);
    EXPECT_EQ(entries.size(), 1u);
    const std::vector<std::int32_t> rows = liveRows(chart, kLine);
    ASSERT_EQ(rows.size(), k.objects);
    if (k.objects != 2) continue;
    EXPECT_TRUE(all3D(chart, rows[0], false));
    EXPECT_TRUE(all3D(chart, rows[1], true));
    for (std::int32_t row : rows) {
      std::int32_t scale = 0;
      EXPECT_EQ(textAttr(chart, row, 102), "Old bridge road");
      EXPECT_TRUE(intAttr(chart, row, 133, &scale));
      EXPECT_EQ(scale, 25000);
    }
    EXPECT_EQ(ExportErrorNumber(m_job), 0);
  }
}

TEST_F(Cell3DEdges, FailedSeparationsAreReportedAndTheCellIsStillWritten) {
  struct Case {
    const char* name;
    bool lineFails;  // else the object copy fails
    int errorNumber;
    const char* message;
    std::size_t lineObjects;
    bool keptLineMixed;
  };
  const Case cases[] = {
      {"0600d0_C", true, 6, "*** cannot separate 3D edges in %s (contour %d)", 1, true},
      {"0600d0_O", false, 7, "*** cannot separate 3D edges in %s (object %d)", 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ResetExportState(m_job);
    m_record.lines.clear();
    _chart_* chart = layer(k.name);
    const std::int32_t row = mixedLine(chart);
    const std::int32_t line = chRefIndex(ch_FeatureAt(chart->featureTable, row)->geomRef);
    m_job.failingExportStep = k.lineFails ? ExportFaultStep::kSeparatedLine : ExportFaultStep::kSeparatedObjectCopy;
    CellEntries entries;
    ASSERT_EQ(SaveCellChart(m_job, nullptr, chart, 2, 0, 0, &entries), 1);
    EXPECT_EQ(ExportErrorNumber(m_job), k.errorNumber);
    EXPECT_TRUE(m_record.printed(ConvFormat(k.message, chart->name, k.lineFails ? line : row)))
        << (m_record.lines.empty() ? "" : m_record.lines[0]);
    EXPECT_EQ(entries.size(), 1u);
    const std::vector<std::int32_t> rows = liveRows(chart, kLine);
    ASSERT_EQ(rows.size(), k.lineObjects);
    // The object keeps the mixed line, or only its ordinary edges.
    const bool mixed = !all3D(chart, rows[0], false) && !all3D(chart, rows[0], true);
    EXPECT_EQ(mixed, k.keptLineMixed);
  }
}

TEST_F(CellSaver, FailuresOfTheFilesAreReportedWithTheirNumbers) {
  // The DCF file cannot be written: no entry.
  {
    _chart_* chart = workChart(export_kit::kPaperChartId, (folder / "missing" / "0700e0_D").string());
    ChartBuilder b(chart, paperChart());
    b.pointFeature(kPoint, b.node(10, 10));
    CellEntries entries;
    EXPECT_EQ(SaveCellChart(m_job, nullptr, chart, 2, 0, 0, &entries), 1);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(ExportErrorNumber(m_job), 8);
    // The system's reason follows: the folder is not there.
    EXPECT_TRUE(m_record.printed(ConvFormat("***** cannot save %s.dcf: No such file or directory", chart->name)));
  }
  // The member cannot be created: no cell line, and the DCF goes.
  {
    ResetExportState(m_job);
    fs::create_directories(folder / "0700e1_M.qnm");
    _chart_* chart = layer("0700e1_M");
    ChartBuilder b(chart, paperChart());
    b.pointFeature(kPoint, b.node(10, 10));
    catalogue.clear();
    saveLayer(chart, 1 << 20, 0);
    EXPECT_EQ(catalogue, "\n");
    EXPECT_EQ(ExportErrorNumber(m_job), 24);
    EXPECT_TRUE(m_record.printed("***** cannot save " + (folder / "0700e1_M.qnm").string()));
    EXPECT_FALSE(fs::exists(folder / "0700e1_M.dcf"));
    fs::remove_all(folder / "0700e1_M.qnm");
  }
  // The package cannot take the members: they stay on disk, the lines are written.
  {
    ResetExportState(m_job);
    package = (folder / "nowhere" / "map.qnm").string();
    _chart_* chart = layer("0700e2_Z");
    ChartBuilder b(chart, paperChart());
    b.pointFeature(kPoint, b.node(10, 10));
    catalogue.clear();
    saveLayer(chart, 1 << 20, 0);
    EXPECT_EQ(export_kit::CatalogueCellLines(catalogue).size(), 1u);
    EXPECT_EQ(ExportErrorNumber(m_job), 25);
    EXPECT_TRUE(m_record.printed("***** cannot add 0700e2_Z to " + package));
    EXPECT_TRUE(fs::exists(folder / "0700e2_Z.qnm"));
  }
  // A parked chart that cannot be restored.
  {
    ResetExportState(m_job);
    const std::string parked = (folder / "gone.~.dcf").string();
    EXPECT_EQ(ReopenChartFile(m_job, parked.c_str()), nullptr);
    EXPECT_EQ(ExportErrorNumber(m_job), 10);
    EXPECT_TRUE(m_record.printed("***** cannot restore " + parked));
  }
}

TEST_F(CellSaver, FailuresOfTheSplitAreReportedWithTheirNumbers) {
  // The zone polygons cannot be made: the chart is closed unwritten.
  {
    _chart_* chart = layer("0800f0_Z");
    ChartBuilder b(chart, paperChart());
    columns(b, {100, 900}, 20);
    const std::string name = chart->name;
    const std::uint32_t limit = sizeOf(chart) / 2;
    m_job.failingExportStep = ExportFaultStep::kZoneAreas;
    saveLayer(chart, limit, 2);
    EXPECT_EQ(catalogue, "\n");
    EXPECT_EQ(ExportErrorNumber(m_job), 9);
    EXPECT_TRUE(m_record.printed("***** cannot create splitted zones in " + name));
    EXPECT_EQ(CellSplitDepth(m_job), 0);
  }
  // The first half cannot be filled: the second is still written.
  {
    ResetExportState(m_job);
    catalogue.clear();
    _chart_* chart = layer("0800f1_H");
    ChartBuilder b(chart, paperChart());
    columns(b, {100, 900}, 20);
    const std::string name = chart->name;
    const std::uint32_t limit = sizeOf(chart) * 3 / 4;
    m_job.failingExportStep = ExportFaultStep::kZoneExtraction;
    saveLayer(chart, limit, 0);
    EXPECT_EQ(ExportErrorNumber(m_job), 11);
    EXPECT_TRUE(m_record.printed("***** cannot fill zone 1 in " + name));
    const auto lines = export_kit::CatalogueCellLines(catalogue);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.count("0800f1_H011.qnm"), 1u) << catalogue;
  }
}

}  // namespace
