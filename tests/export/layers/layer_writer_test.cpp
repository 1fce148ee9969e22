// The layer writer: layer names, catalogue wrappings, POI layer headers,
// skipped layers and the swapped-out source chart; the coverage, background
// and districts members.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "export/layers/layer_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "convert/conv_text.h"
#include "export/job/export_state.h"
#include "export/layers/special_layers.h"
#include "formats/dcf/dcf_file.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "platform/bytes/byte_io.h"
#include "support/tool/tool_heap.h"
#include "tests/export/kit/city_generator.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/kit/package_cells.h"
#include "tests/export/package_runtime/runtime_test_files.h"

namespace {

namespace fs = std::filesystem;
using export_kit::ChartBuilder;

// Writes layers from a city-plan source chart into a package in a folder of the test's own. The
// kit closes `source` unless a test hands it over; SaveLayer can replace that pointer, so a test
// that swaps the chart must keep() the one it ends with. Successive saves add to `catalogue` until
// a test clears it.
class LayerWriter : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    ResetExportState(m_job);
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = runtime_test::scratchFolder() / ("layers_" + test);
    fs::remove_all(folder);
    fs::create_directories(folder);
    package = (folder / "map.qnm").string();
    source = workChart(export_kit::kCityPlanId, (folder / "source").string());
    b = std::make_unique<ChartBuilder>(source, cityPlan());
    heap = Tool_HeapCreate(0, 0);
  }
  void TearDown() override {
    b.reset();
    // A step still set to fail must not reach the clean-up that follows.
    m_job.failingExportStep = ExportFaultStep::kNone;
    categories.reset();  // its entries live on the heap
    Tool_HeapDestroy(heap);
    ExportKit::TearDown();
  }
  // A styled object that the copy keeps, by its class's geometry.
  std::int32_t styled(std::uint16_t objectClass, std::int32_t x) {
    std::int32_t row = 0;
    switch (objectClass) {
      case 60020:
      case 1667: {
        // These two point classes return early: they get a label in 1668 or 17501 and not the
        // style in 1655 that the other classes receive at the end.
        row = b->pointFeature(objectClass, b->node(x, 100));
        b->setText(row, objectClass == 1667 ? 17501 : 1668, "Label");
        return row;
      }
      case 60030:
      case 60450: {
        // One edge from the node back to itself closes a square of 500 units. The minus tells
        // area() that the ring is an edge and not a line.
        const std::int32_t n = b->node(x, 0);
        row = b->areaFeature(objectClass, b->area({-b->edge(n, n, {{x + 500, 0}, {x + 500, 500}, {x, 500}})}));
        break;
      }
      // Any other class becomes a line of a single edge, 500 units wide, so a class that needs a
      // point or an area has to be given a case above.
      default: row = b->lineFeature(objectClass, b->line({b->edge(b->node(x, 0), b->node(x + 500, 200))}));
    }
    b->setText(row, 1655, "#r808080 w2");
    return row;
  }
  int saveLayer(const std::vector<std::int32_t>& rows, std::int32_t classCode, int poiCategory = 0,
                std::uint32_t options = 0, std::int32_t minDefault = 0, std::int32_t maxDefault = 0) {
    // The 7 becomes the leading "07" of the layer's name. The layer number moves on with each
    // call, even when the layer is skipped or fails, so two calls in one test do not share a name.
    return SaveLayer(m_job, package.c_str(), source, heap, static_cast<std::int32_t>(rows.size()), rows.data(),
                     folder.string().c_str(), poiCategory, classCode, 7, minDefault, maxDefault, 4, 1 << 20, 0,
                     catalogue, options, categories.get(), layerNumber++, nullptr);
  }

  fs::path folder;
  std::string package, catalogue;
  _chart_* source = nullptr;
  std::unique_ptr<ChartBuilder> b;
  ToolHeap* heap = nullptr;
  // Null until a test makes a table, and SaveLayer is then given a null table. The table must be
  // made on `heap`.
  std::unique_ptr<PoiCategoryTable> categories;
  // Names show this as four hex digits, so a test's first layer is "001a" and the next "001b".
  int layerNumber = 0x1a;
};

TEST_F(LayerWriter, LayersAreNamedAndWrappedByTheirClass) {
  struct Case {
    std::int32_t classCode;
    std::uint16_t objectClass;
    const char* suffix;
    const char* opening;
    const char* closing;
  };
  // The first three codes differ from the class of their objects, which shows that the suffix and
  // wrapping follow the code. Objects of 60160 give "_N" with street names under 65532, but
  // "ROADS" with road lines under 60160.
  const Case cases[] = {
      {65532, 60160, "_N", "\n#streetnames on", "#streetnames off\n"},
      {65533, 60450, "_A", "", ""},
      {65534, 60090, "_L", "", ""},
      {60020, 60020, "ADDRPT", "\n#addresses on", "#addresses off\n"},
      {60160, 60160, "ROADS", "\n#roadlines on", "#roadlines off\n"},
      {1667, 1667, "PLCLAB", "\n#citynames on", "#citynames off\n"},
      {60030, 60030, "BLDARE", "\n#areaheight:20", "#areaheight:0\n"},
      {60450, 60450, "FOREST", "", ""},
  };
  std::int32_t x = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.suffix);
    catalogue.clear();
    // Taken before the save, because saveLayer() moves layerNumber on.
    const int number = layerNumber;
    // Each object starts 1000 units after the last and is 500 wide, so the cases do not overlap.
    ASSERT_EQ(saveLayer({styled(k.objectClass, x += 1000)}, k.classCode), 1);
    // The first case gives "07001a_N". LayerChartName has to arrive at the same name as the
    // catalogue line, with the folder in front and no extension.
    const std::string file = ConvFormat("07%04x%s", number, k.suffix);
    EXPECT_EQ(LayerChartName(folder.string().c_str(), 7, number, k.classCode, cityPlan()),
              (folder / file).string());
    // A backslash goes before each character that is not a letter, digit or underscore, so the
    // wrapping is matched literally inside the pattern.
    const std::regex expected(std::regex_replace(std::string(k.opening), std::regex("\\W"), "\\$&") + "\n" + file +
                              R"(\.qnm [-0-9. ]+ 0 0 4\n)" +
                              std::regex_replace(std::string(k.closing), std::regex("\\W"), "\\$&"));
    EXPECT_TRUE(std::regex_match(catalogue, expected)) << catalogue;
  }
  // The catalogue is cleared for each case and ends with the last layer alone. One cell is
  // therefore read, although eight layers were written to the same package.
  kwlib::workbench::QnmMap map;
  EXPECT_EQ(export_kit::PackageCellObjects(package, catalogue, folder, map).size(), 1u);
}

// Two exports may write layers at once: a layer reports to the job it is
// handed and leaves every other job as it was.
TEST_F(LayerWriter, ALayerReportsOnlyToTheJobItIsGiven) {
  std::vector<std::string> lines, captions;
  ConversionJob other = export_kit::RecordingJob(lines, captions);
  other.failingExportStep = ExportFaultStep::kCellTextBuffer;
  const std::int32_t road = styled(60160, 0);
  const std::int32_t rows[] = {road};
  const std::string name = LayerChartName(folder.string().c_str(), 7, layerNumber, 60160, cityPlan());
  // This direct call leaves layerNumber as it was, so the later save with m_job writes a layer of
  // the same name as the one that failed here.
  EXPECT_EQ(SaveLayer(other, package.c_str(), source, heap, 1, rows, folder.string().c_str(), 0, 60160, 7, 0, 0, 4,
                      1 << 20, 0, catalogue, 0, nullptr, layerNumber, nullptr),
            0);
  EXPECT_EQ(lines, std::vector<std::string>{"***** no memory for cell " + name});
  EXPECT_EQ(ExportErrorNumber(other), 13);
  EXPECT_TRUE(m_record.lines.empty());
  EXPECT_EQ(ExportErrorNumber(m_job), 0);
  // The fault was the other job's: this job's layer is written.
  EXPECT_EQ(saveLayer({road}, 60160), 1);
  EXPECT_TRUE(m_record.lines.empty());
  // The depth is back at 0 after the failed layer as well as after the written one, so leaving
  // early does not unbalance it.
  EXPECT_EQ(other.cellSplitDepth, 0);
  EXPECT_EQ(m_job.cellSplitDepth, 0);
}

// A layer passed over on purpose counts as a success and gives 1, while one whose objects all drop
// out in copying gives 0. Neither adds to the catalogue or creates the package.
TEST_F(LayerWriter, SkippedAndEmptyLayers) {
  const std::int32_t road = styled(60160, 0);
  // A minimum scale below the maximum: nothing written.
  EXPECT_EQ(saveLayer({road}, 60160, 0, 0, 50000, 100000), 1);
  // A POI group under several levels, and the skipped class.
  EXPECT_EQ(saveLayer({road}, 60160, 1, 0x400), 1);
  EXPECT_EQ(saveLayer({road}, 65535), 1);
  EXPECT_EQ(catalogue, "");
  // Objects that all lack a style make no cell chart.
  const std::int32_t bare = b->lineFeature(60160, b->line({b->edge(b->node(0, 900), b->node(700, 900))}));
  EXPECT_EQ(saveLayer({bare}, 60160), 0);
  EXPECT_EQ(catalogue, "");
  EXPECT_FALSE(fs::exists(package));
}

TEST_F(LayerWriter, GroupsOfOnePoiCategoryShareTheirHeader) {
  categories = std::make_unique<PoiCategoryTable>(heap);
  // The star does not reach the header but changes its ending: "*Cafes" gives "<Cafes>poi", while
  // "Banks" gives "<Banks>off poi".
  ASSERT_TRUE(categories->add("*Cafes"));
  ASSERT_TRUE(categories->add("Banks"));
  const int cafes = categories->position("*Cafes"), banks = categories->position("Banks");
  const auto poi = [&](std::uint16_t objectClass, std::int32_t x) {
    const std::int32_t row = b->pointFeature(objectClass, b->node(x, 0));
    // Without a style the object would be dropped in copying and the layer would give 0.
    b->setText(row, 1655, "#s33");
    return row;
  };
  ASSERT_EQ(saveLayer({poi(18004, 0)}, 18004, cafes), 1);
  ASSERT_EQ(saveLayer({poi(18004, 100)}, 18004, cafes), 1);
  ASSERT_EQ(saveLayer({poi(18035, 200)}, 18035, banks), 1);
  ASSERT_EQ(saveLayer({poi(18004, 300)}, 18004, cafes), 1);  // after another header: again
  // The first two cells stand under one header. The layer numbers run on from 001a to 001d across
  // the headers, so a new category does not restart them.
  const std::regex expected(
      R"(\n#layer<Cafes>poi\n\n07001aP18004\.qnm [-0-9. ]+ 0 0 4\n\n07001bP18004\.qnm [-0-9. ]+ 0 0 4\n)"
      R"(\n#layer<Banks>off poi\n\n07001cP18035\.qnm [-0-9. ]+ 0 0 4\n)"
      R"(\n#layer<Cafes>poi\n\n07001dP18004\.qnm [-0-9. ]+ 0 0 4\n)");
  EXPECT_TRUE(std::regex_match(catalogue, expected)) << catalogue;
}

TEST_F(LayerWriter, TheSourceChartIsSwappedOutAndBack) {
  const std::int32_t road = styled(60160, 0);
  // Copied now, because the chart that holds the name is closed during the swap.
  const std::string name = source->name;
  handOver(source);
  // With option 0x800 the source is closed and later reopened from this file, so the file must be
  // written before the layer is saved.
  ASSERT_EQ(Load_SaveChartDcf(source, (folder / "___~~~src.dcf").string().c_str()), 0);
  ASSERT_EQ(saveLayer({road}, 60160, 0, 0x800), 1);
  ASSERT_NE(source, nullptr);
  // `source` now points at the reopened chart, which the kit does not know until it is told. The
  // builder still holds the closed chart, so nothing more may be built with it in this test.
  keep(source);
  EXPECT_EQ(m_job.workChartCloses, 1);
  EXPECT_EQ(std::string(source->name), name);
  EXPECT_EQ(ch_FeatureCount(source->featureTable), 1);
  EXPECT_EQ(export_kit::CatalogueCellLines(catalogue).size(), 1u);
  // Without the parked file the source cannot come back.
  handOver(source);
  fs::remove(folder / "___~~~src.dcf");
  const int result = saveLayer({road}, 60160, 0, 0x800);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(source, nullptr);
  EXPECT_TRUE(m_record.printed("***** cannot restore " + (folder / "___~~~src.dcf").string()));
  // Losing the source sets no error number. A caller learns of it from the result 0, the null
  // pointer and the printed line.
  EXPECT_EQ(ExportErrorNumber(m_job), 0);
}

// Opens the charts that the coverage, background and districts steps leave in the folder, and
// looks at their objects.
class SpecialLayers : public LayerWriter {
 protected:
  // The objects of a kept DCF file.
  std::vector<const ChFeature*> objectsOf(_chart_* chart) {
    std::vector<const ChFeature*> objects;
    // Rows that are not live are skipped, and a null chart gives an empty list. The pointers
    // belong to the chart, so they must not be used after it is closed.
    for (std::int32_t row = 0; chart && row < chart->featureTable->rowCount; ++row)
      if (ch_FeatureAt(chart->featureTable, row)->flags & kChFeatureLive)
        objects.push_back(ch_FeatureAt(chart->featureTable, row));
    return objects;
  }
  static std::optional<std::u16string> wide(const ChFeature* f, int code) { return ConvObjAttrWide(f, code, 1252); }
};

TEST_F(SpecialLayers, CoverageFromTheExtentOrFromItsObject) {
  const export_kit::GeneratedCity city =
      export_kit::GenerateCity(source, cityPlan(), export_kit::CitySize::kSmall, 3);
  struct Case {
    std::int32_t coverage;
    bool warned;
    std::uint32_t options;
  };
  // The coverage number is a row plus one, so 0 and -1 name no object and the outline comes from
  // the extent, with a warning. Option 4 keeps the charts as DCF files, which the checks open, and
  // option 8 adds the background.
  for (const Case& k : {Case{0, true, 4}, Case{-1, true, 4}, Case{city.coverage + 1, false, 4 | 8}}) {
    SCOPED_TRACE(k.coverage);
    m_record.lines.clear();
    catalogue.clear();
    // Each case starts without a package, so members of the case before cannot be read as its own.
    fs::remove(package);
    SaveBackgroundAndCoverage(m_job, package.c_str(), folder.string().c_str(), heap, source, k.coverage, k.options,
                              catalogue);
    EXPECT_EQ(m_record.printed("* warning: cannot create actual coverage"), k.warned);
    _chart_* coverage = Load_OpenChartFile((folder / "Coverage.dcf").string().c_str());
    ASSERT_TRUE(coverage);
    const std::vector<const ChFeature*> objects = objectsOf(coverage);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(ch_GetFeatureCode(objects[0]), 1652);
    EXPECT_EQ(wide(objects[0], 1655), std::u16string(u"#r0 w10 p360:180 n16"));
    // The outline spans the map: the source's extent, which the coverage object reaches.
    EXPECT_EQ(coverage->topology.xmin, source->topology.xmin);
    EXPECT_EQ(coverage->topology.ymax, source->topology.ymax);
    Load_CloseChart(coverage);
    // The coverage is no catalogue cell; the background's cells are.
    const auto lines = export_kit::CatalogueCellLines(catalogue);
    EXPECT_EQ(lines.count("Coverage.qnm"), 0u);
    EXPECT_EQ(!lines.empty(), (k.options & 8) != 0);
    // Searching backwards from position 0 tests only the start of the name, so a cell with more
    // letters after "Bkg" passes too.
    for (const auto& [file, rest] : lines) EXPECT_EQ(file.rfind("Bkg", 0), 0u) << file;
  }
  // The background: one area of its colour over the coverage's outline.
  _chart_* background = Load_OpenChartFile((folder / "Bkg.dcf").string().c_str());
  if (background) {
    const std::vector<const ChFeature*> objects = objectsOf(background);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(wide(objects[0], 1656), std::u16string(u"#EDEAE2"));
    std::uint8_t type = 0;
    const std::uint8_t* pattern = ch_FindAttrValue(ch_GetFeatureAttrList(objects[0]), 17538, &type);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(platform::bytes::loadI32le(pattern), 21);
    Load_CloseChart(background);
  }
  // The catalogue is still that of the last case, the one with option 8, so there are background
  // cells to read.
  kwlib::workbench::QnmMap map;
  EXPECT_FALSE(export_kit::PackageCellObjects(package, catalogue, folder, map).empty());
}

TEST_F(SpecialLayers, DistrictsKeepTheirNamesAsStyles) {
  const export_kit::GeneratedCity city =
      export_kit::GenerateCity(source, cityPlan(), export_kit::CitySize::kSmall, 5);
  // A district without any of the copied attributes is not written.
  const std::int32_t n = b->node(0, 0);
  // The square's only attribute is an integer in 1653, which does not make it a district to copy.
  // Were it written, the count would be 5 instead of 4.
  const std::int32_t bare = b->areaFeature(60900, b->area({-b->edge(n, n, {{900, 0}, {900, 900}, {0, 900}})}));
  b->setInt(bare, 1653, 5);
  EXPECT_EQ(SaveDistricts(m_job, package.c_str(), source, heap, folder.string().c_str(), 4), 1);
  _chart_* districts = Load_OpenChartFile((folder / "Districts.dcf").string().c_str());
  ASSERT_TRUE(districts);
  std::set<std::u16string> names;
  for (const ChFeature* f : objectsOf(districts)) {
    EXPECT_EQ(ch_GetFeatureCode(f), 1653);
    EXPECT_EQ(wide(f, 300), std::u16string(u"district"));
    // The name arrives in attribute 1655, where other objects carry their style. A set hides
    // repeats, so the number of objects is compared separately.
    if (const auto style = wide(f, 1655)) names.insert(*style);
  }
  EXPECT_EQ(names, (std::set<std::u16string>{u"South-West", u"South-East", u"North-West", u"North-East"}));
  EXPECT_EQ(objectsOf(districts).size(), city.districts.size());
  Load_CloseChart(districts);
  kwlib::workbench::QnmMap map;
  // SaveDistricts takes no catalogue text to add to, so the test writes the cell line itself, with
  // a small box around the chart's origin.
  const std::string lines = "\nDistricts.qnm 47.00100 9.49900 46.99900 9.50100 0 0 0\n";
  EXPECT_EQ(export_kit::PackageCellObjects(package, lines, folder, map),
            (std::map<std::string, std::uint32_t>{{"Districts.qnm", 4}}));
}

TEST_F(SpecialLayers, FailuresAreReportedWithTheirNumbers) {
  export_kit::GenerateCity(source, cityPlan(), export_kit::CitySize::kSmall, 9);
  // The reset comes first, so the number read afterwards belongs to this run alone. The coverage
  // branch has no result to pass on and returns 0, so its callers look at the error number.
  const auto run = [&](ExportFaultStep step, bool districts) {
    ResetExportState(m_job);
    m_record.lines.clear();
    m_job.failingExportStep = step;
    if (districts) return SaveDistricts(m_job, package.c_str(), source, heap, folder.string().c_str(), 0);
    SaveBackgroundAndCoverage(m_job, package.c_str(), folder.string().c_str(), heap, source, 0, 8, catalogue);
    return 0;
  };
  EXPECT_EQ(run(ExportFaultStep::kCellTextBuffer, true), 0);
  EXPECT_EQ(ExportErrorNumber(m_job), 13);
  EXPECT_TRUE(m_record.printed("***** no memory for Districts"));
  EXPECT_EQ(run(ExportFaultStep::kCellElementMaps, true), 0);
  EXPECT_EQ(ExportErrorNumber(m_job), 14);
  run(ExportFaultStep::kCoverageConstruction, false);
  EXPECT_EQ(ExportErrorNumber(m_job), 32);
  EXPECT_TRUE(m_record.printed("*** cannot create coverage"));
  // Coverage number 0 would bring this warning if the construction went through, but here only the
  // error is printed.
  EXPECT_FALSE(m_record.printed("* warning: cannot create actual coverage"));
  // The job holds a single failing step, so setting this one lets the coverage through and the
  // fault strikes at the background.
  run(ExportFaultStep::kBackgroundConstruction, false);
  EXPECT_EQ(ExportErrorNumber(m_job), 34);
  EXPECT_TRUE(m_record.printed("*** cannot create background"));
  // A district whose area cannot be copied: the others are written.
  ResetExportState(m_job);
  const std::int32_t broken = b->feature(60900, 0);
  b->setText(broken, 60010, "Broken");
  // The text in 60010 makes the object a district worth copying, and the reference then points
  // past the last area, so that copying its geometry fails.
  ch_FeatureAt(source->featureTable, broken)->geomRef = chMakeRef(source->topology.tables->areas.count + 3, kChKindArea);
  // The result is 1 although the error number is set, so a partly written layer shows only in the
  // number and the printed line.
  EXPECT_EQ(SaveDistricts(m_job, package.c_str(), source, heap, folder.string().c_str(), 0), 1);
  EXPECT_EQ(ExportErrorNumber(m_job), 16);
  EXPECT_TRUE(m_record.printed("***** error copying Districts"));
  // The reference is cleared so that no later step, the closing of the chart included, follows it.
  ch_FeatureAt(source->featureTable, broken)->geomRef = 0;
  // The charts cannot be made, then no dictionary.
  const double mainLatitude = source->projection->initParam;
  // This is pi/2, a main latitude at the pole, where the cosine is 0 and Mercator has no usable
  // scale. No chart can be made from that projection, which gives 15 for the districts and 31 for
  // the coverage.
  source->projection->initParam = 1.5707963267948966;
  ResetExportState(m_job);
  EXPECT_EQ(SaveDistricts(m_job, package.c_str(), source, heap, folder.string().c_str(), 0), 0);
  EXPECT_EQ(ExportErrorNumber(m_job), 15);
  ResetExportState(m_job);
  SaveBackgroundAndCoverage(m_job, package.c_str(), folder.string().c_str(), heap, source, 0, 0, catalogue);
  EXPECT_EQ(ExportErrorNumber(m_job), 31);
  // Put back before the last case, which would otherwise meet the projection error as well as the
  // absent dictionary.
  source->projection->initParam = mainLatitude;
  ch_UnloadAllDictionaries(paperChart());
  // The case runs only if 1650 can no longer be found. It stands last because the steps before it
  // need that dictionary.
  if (!ch_DictionaryById(1650)) {
    EXPECT_EQ(SaveDistricts(m_job, package.c_str(), source, heap, folder.string().c_str(), 0), 0);
    EXPECT_EQ(ExportErrorNumber(m_job), 12);
    EXPECT_TRUE(m_record.printed("***** no dictionary for Districts"));
  }
}

}  // namespace
