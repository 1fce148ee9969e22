// The building writer: building and building-part cells, the parts' heights,
// base heights and colours, the links between buildings and their parts,
// and the cells the size limit makes.

#include "chart/model/detail/feature_rows.h"
#include "export/buildings/building_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chart/geometry/ring_view.h"
#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "export/job/export_state.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "platform/bytes/byte_io.h"
#include "tests/export/kit/city_generator.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/kit/package_cells.h"
#include "tests/export/package_runtime/runtime_test_files.h"
#include "tests/export/package_runtime/zip_member_fixture.h"

namespace {

namespace fs = std::filesystem;
using export_kit::ChartBuilder;

// Tests draw into the source chart through b. building() and part() note what was drawn, and
// save() hands those notes to the writer. Results are then read from three places: the source
// chart, which saving changes; the cell files in folder; and the catalogue lines.
class BuildingCells : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    ResetExportState(m_job);
    // The test's name is part of the folder's, so tests do not meet each other's cells; clearing
    // it first removes what an earlier run left, which would otherwise spoil the checks that a
    // file is absent.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = runtime_test::scratchFolder() / ("buildings_" + test);
    fs::remove_all(folder);
    fs::create_directories(folder);
    package = (folder / "map.qnm").string();
    source = workChart(export_kit::kCityPlanId, (folder / "source").string());
    b = std::make_unique<ChartBuilder>(source, cityPlan());
  }
  void TearDown() override {
    // The builder was given the source chart, so it goes before the kit tears down its own things.
    b.reset();
    ExportKit::TearDown();
  }

  // The outline is one closed edge that starts and ends at the same node, which is why only the
  // other three corners are passed as points.
  std::int32_t square(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    const std::int32_t n = b->node(x0, y0);
    return b->area({-b->edge(n, n, {{x1, y0}, {x1, y1}, {x0, y1}})});
  }
  // Buildings are 1000 wide and start at x, so callers step x by 2000 to keep them apart. The
  // source text ties a building to its own part: part() called with the same text belongs to it.
  // Rows are noted in the order of the calls, and that order is the list order the writer sees.
  std::int32_t building(std::int32_t x, const std::string& source, const std::string& name = "") {
    const std::int32_t row = b->areaFeature(60060, square(x, 0, x + 1000, 1000));
    b->setText(row, 129, source);
    b->setText(row, 1655, "#rd9d0c9");
    if (!name.empty()) b->setText(row, 102, name);
    buildings.push_back(row);
    return row;
  }
  // Takes the x of the building it should lie in and shrinks the square on all sides: x 0 with
  // inset 100 covers 100 to 900. A larger inset puts a part inside another part. Attribute 1675 is
  // the hidden mark that saving takes off again.
  std::int32_t part(std::int32_t x, const std::string& source, std::int32_t inset = 100) {
    const std::int32_t row = b->areaFeature(60063, square(x + inset, inset, x + 1000 - inset, 1000 - inset));
    b->setText(row, 129, source);
    b->setByte(row, 1675, 1);
    ++parts;
    return row;
  }
  // The default limit is large enough for a test's few buildings to share cell 0; a small one
  // forces several cells. Tests that read cell DCFs back keep the default options. The catalogue
  // is passed by reference and added to, so a second save in one test has to clear it first.
  int save(std::uint32_t limit = 1 << 20, std::uint32_t options = 4) {
    return SaveBuildingCells(m_job, static_cast<std::int32_t>(buildings.size()), buildings.data(), nullptr, source,
                             package.c_str(), folder.string().c_str(), 5, 0, 0, 3, limit, catalogue, options, 0x12,
                             nullptr, false, parts);
  }
  // Reads a number from the source chart after saving. An absent attribute gives nullopt, which
  // the tests tell apart from a stored 0. The stored type is not looked at, so use it only for
  // codes that hold a double.
  std::optional<double> real(std::int32_t row, int code) {
    std::uint8_t type = 0;
    const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(ch_FeatureAt(source->featureTable, row)),
                                                static_cast<std::int16_t>(code), &type);
    if (!data) return std::nullopt;
    return platform::bytes::loadF64le(data);
  }
  // The counterpart of real() for 32-bit values; it takes the feature itself, so it serves the
  // source chart and an opened cell alike.
  static std::optional<std::int32_t> integer(const ChFeature* f, int code) {
    std::uint8_t type = 0;
    const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(f), static_cast<std::int16_t>(code), &type);
    if (!data) return std::nullopt;
    return platform::bytes::loadI32le(data);
  }
  // The objects of a kept cell DCF: row → (17549 or 17548, 102 present).
  struct CellObject {
    std::int32_t row;
    std::optional<std::int32_t> number, link;
    std::optional<std::u16string> name;
  };
  // Opens a cell left in the folder and lists its live objects. A cell that does not open fails
  // the test and gives an empty list, so callers still check the size.
  std::vector<CellObject> cellObjects(const std::string& file) {
    std::vector<CellObject> objects;
    _chart_* cell = Load_OpenChartFile((folder / file).string().c_str());
    EXPECT_TRUE(cell) << file;
    if (!cell) return objects;
    for (std::int32_t row = 0; row < cell->featureTable->rowCount; ++row) {
      const ChFeature* f = ch_FeatureAt(cell->featureTable, row);
      // Rows that are not live are skipped but still counted in row, because a building's number
      // is its row plus one.
      if (!(f->flags & kChFeatureLive)) continue;
      objects.push_back({row, integer(f, 17549), integer(f, 17548), ConvObjAttrWide(f, 102, 1252)});
    }
    Load_CloseChart(cell);
    return objects;
  }

  fs::path folder;
  std::string package, catalogue;
  _chart_* source = nullptr;
  std::unique_ptr<ChartBuilder> b;
  // In list order, which decides between overlapping buildings.
  std::vector<std::int32_t> buildings;
  // Passed to the writer as the number of parts; at 0 the buildings keep their names.
  std::int32_t parts = 0;
};

TEST_F(BuildingCells, PartsGetTheirHeightsAndBaseHeights) {
  struct Case {
    const char* name;
    std::optional<double> height, roof, base;
    std::optional<std::uint16_t> levels, baseLevels;
    std::optional<double> heightAfter, baseAfter;
  };
  // A level counts as 3: four levels give height 12, two base levels give base 6. A given height
  // wins over levels, so 9 stays 9. A part with no height and no levels gets one level, 3. With a
  // plain base of 5 that level is put on top, 5 + 3 = 8, whereas base levels leave the height at
  // 3.
  const Case cases[] = {
      {"levels only", std::nullopt, std::nullopt, std::nullopt, 4, std::nullopt, 12.0, std::nullopt},
      {"base below", 9.0, std::nullopt, std::nullopt, 3, 2, 9.0, 6.0},
      {"base levels without height", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 2, 3.0, 6.0},
      {"positive base", std::nullopt, std::nullopt, 5.0, std::nullopt, std::nullopt, 8.0, 5.0},
  };
  std::vector<std::int32_t> rows;
  std::int32_t x = 0;
  for (const Case& k : cases) {
    building(x, "way=" + std::to_string(x));
    const std::int32_t row = part(x, "way=" + std::to_string(x));  // the building's own part
    if (k.height) b->setDouble(row, 17540, *k.height);
    if (k.base) b->setDouble(row, 17541, *k.base);
    if (k.levels) b->setU16(row, 17516, *k.levels);
    if (k.baseLevels) b->setU16(row, 17542, *k.baseLevels);
    rows.push_back(row);
    x += 2000;
  }
  ASSERT_EQ(save(), 1);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(real(rows[k], 17540), cases[k].heightAfter) << cases[k].name;
    EXPECT_EQ(real(rows[k], 17541), cases[k].baseAfter) << cases[k].name;
    std::uint8_t type = 0;
    // The attribute has to be gone altogether; one still present with the value 0 would fail here.
    EXPECT_EQ(ch_FindAttrValue(ch_GetFeatureAttrList(ch_FeatureAt(source->featureTable, rows[k])), 1675, &type),
              nullptr)
        << "the hidden mark goes";
  }
}

// A part's height less its roof is the base a part above it stands on.
TEST_F(BuildingCells, APartAboveStandsOnTheHeightBelowItsRoof) {
  building(0, "way=1");
  const std::int32_t lower = part(0, "way=1");
  b->setDouble(lower, 17540, 12);
  b->setDouble(lower, 17543, 2);
  // Inset 300 places this part at 300 to 700, within the lower one's 100 to 900. Its source text
  // matches no building, so it counts as a further part of the building around it.
  const std::int32_t upper = part(0, "way=2", 300);
  b->setDouble(upper, 17540, 20);
  ASSERT_EQ(save(), 1);
  // 12 less the roof of 2. The lower part's own height stays 12, since the roof is only taken off
  // for what stands on it.
  EXPECT_EQ(real(upper, 17541), 10.0);
  EXPECT_EQ(real(lower, 17540), 12.0);
}

TEST_F(BuildingCells, BuildingsAndTheirPartsAreLinkedByNumbers) {
  const std::int32_t first = building(0, "way=1", "12 Main");  // a name beginning with digits
  const std::int32_t firstPart = part(0, "way=1");
  building(2000, "way=2");
  const std::int32_t secondPart = part(2000, "way=2");
  building(4000, "way=3", "Lonely");  // no part
  ASSERT_EQ(save(), 1);
  EXPECT_EQ(catalogue.rfind("\n#areaheight:20\n05", 0), 0u) << catalogue;
  EXPECT_TRUE(catalogue.ends_with(" 0 0 3\n#areaheight:0\n")) << catalogue;
  // One building cell and its part cell, marked with "@", stand between the line that sets the
  // area height to 20 and the one that sets it back to 0.
  const std::regex lines(R"(\n#areaheight:20\n050012BUILDS0\.qnm [-0-9. ]+ 0 0 3\n@050012BUILDS0\.qnm [-0-9. ]+ 0 0 3\n#areaheight:0\n)");
  EXPECT_TRUE(std::regex_match(catalogue, lines)) << catalogue;

  std::map<std::int32_t, std::int32_t> numberOfBuilding;  // cell number by the building's cell row
  for (const CellObject& o : cellObjects("050012BUILDS0.dcf")) {
    EXPECT_FALSE(o.name) << "names give way to numbers";
    ASSERT_TRUE(o.number);
    // Counting from one keeps 0 free; ReadPartNumbers stops at a 0.
    EXPECT_EQ(*o.number, o.row + 1);
    numberOfBuilding[o.row] = *o.number;
  }
  // The building without a part gets its number as well, since numbering goes by cell and not by
  // building.
  EXPECT_EQ(numberOfBuilding.size(), 3u);
  const std::vector<CellObject> partObjects = cellObjects("@050012BUILDS0.dcf");
  ASSERT_EQ(partObjects.size(), 2u);
  std::set<std::int32_t> linked;
  for (const CellObject& o : partObjects) {
    ASSERT_TRUE(o.link);
    linked.insert(*o.link);
  }
  // Each part names its own building's number, read from the source chart as well.
  const auto sourceLink = [&](std::int32_t row) { return integer(ch_FeatureAt(source->featureTable, row), 17548); };
  ASSERT_TRUE(sourceLink(firstPart));
  ASSERT_TRUE(sourceLink(secondPart));
  // Without this, two parts linked to the same building would still pass the comparison of sets
  // below.
  EXPECT_NE(*sourceLink(firstPart), *sourceLink(secondPart));
  EXPECT_EQ(linked, (std::set<std::int32_t>{*sourceLink(firstPart), *sourceLink(secondPart)}));
  // The name that began with digits still holds its text after the part numbers.
  const std::optional<std::u16string> name = ConvObjAttrWide(ch_FeatureAt(source->featureTable, first), 102, 1252);
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->ends_with(u"|12 Main"));
  // The list in a building's name holds the source rows of its parts, each plus one. The digits of
  // "12 Main" must not be read as a further part, and the end mark "|" sees to that.
  EXPECT_EQ(ReadPartNumbers(*name), (std::vector<std::int32_t>{firstPart + 1}));
}

TEST_F(BuildingCells, WithoutPartsBuildingsKeepTheirNames) {
  building(0, "way=1", "Town hall");
  building(2000, "way=2", "Library");
  // No part was drawn, so the writer is told of 0 parts. Names then stay in the cell, no numbers
  // are given, and no "@" cell is written.
  ASSERT_EQ(save(), 1);
  std::set<std::u16string> names;
  for (const CellObject& o : cellObjects("050012BUILDS0.dcf")) {
    ASSERT_TRUE(o.name);
    EXPECT_FALSE(o.number);
    names.insert(*o.name);
  }
  EXPECT_EQ(names, (std::set<std::u16string>{u"Town hall", u"Library"}));
  EXPECT_FALSE(fs::exists(folder / "@050012BUILDS0.dcf"));
}

TEST_F(BuildingCells, ABuildingWhosePartsAreAllOthersGetsAPartOverItsOutline) {
  const std::int32_t row = building(0, "way=1");
  b->setDouble(row, 17540, 15);
  b->setText(row, 17518, "#102030");
  // No building has the source "way=77", so the building has a part inside it but none of its own.
  const std::int32_t tower = part(0, "way=77", 300);
  b->setDouble(tower, 17540, 40);
  const std::int32_t rowsBefore = source->featureTable->rowCount;
  ASSERT_EQ(save(), 1);
  std::vector<std::int32_t> made;
  for (std::int32_t r = 0; r < source->featureTable->rowCount; ++r) {
    const ChFeature* f = ch_FeatureAt(source->featureTable, r);
    // Finds what saving added: every live part in the source chart other than the tower.
    if ((f->flags & kChFeatureLive) && ch_GetFeatureCode(f) == 60063 && r != tower) made.push_back(r);
  }
  ASSERT_EQ(made.size(), 1u);
  EXPECT_GE(made[0], 0);
  (void)rowsBefore;
  const ChFeature* part = ch_FeatureAt(source->featureTable, made[0]);
  // The made part refers to the building's own area; the outline is not copied.
  EXPECT_EQ(part->geomRef, ch_FeatureAt(source->featureTable, row)->geomRef);
  EXPECT_EQ(real(made[0], 17540), 15.0);
  EXPECT_EQ(ConvObjAttrWide(part, 17518, 1252), std::u16string(u"#102030"));
  // The tower stands on the made part, which reaches the building's height.
  EXPECT_EQ(real(tower, 17541), 15.0);
  // The tower was drawn without a colour and takes the building's.
  EXPECT_EQ(ConvObjAttrWide(ch_FeatureAt(source->featureTable, tower), 17518, 1252), std::u16string(u"#102030"));
  // The tower and the made part.
  EXPECT_EQ(cellObjects("@050012BUILDS0.dcf").size(), 2u);
}

// Where buildings overlap, a part goes to the last listed building whose
// area holds it, as the list order has always decided.
TEST_F(BuildingCells, APartInOverlappingBuildingsGoesToTheLastListed) {
  const std::int32_t earlier = building(0, "way=1");
  const std::int32_t later = building(200, "way=2");
  // The earlier building covers x 0 to 1000 and the later one 200 to 1200; this part covers 500 to
  // 900 and so lies wholly within both.
  const std::int32_t shared = part(200, "way=2", 300);  // inside both
  ASSERT_EQ(save(), 1);
  // A building that got no part may have no name at all, which counts as an empty list here.
  const auto numbers = [&](std::int32_t row) {
    const auto name = ConvObjAttrWide(ch_FeatureAt(source->featureTable, row), 102, 1252);
    return name ? ReadPartNumbers(*name) : std::vector<std::int32_t>{};
  };
  EXPECT_EQ(numbers(later), (std::vector<std::int32_t>{shared + 1}));
  EXPECT_TRUE(numbers(earlier).empty());
}

// Each part is placed in its building through a grid of the buildings'
// extents: twice the city, about twice the point locations. Asking every
// building for every part made it grow with the square of the map.
TEST_F(BuildingCells, TwiceTheCityLocatesItsPartsWithAboutTwiceTheWork) {
  // The counters run on through the whole process, so only the difference between two readings
  // tells the work of one save.
  const auto done = [] {
    return chart::geometry::detail::areasLocated() + chart::geometry::detail::ringSegmentsWalked();
  };
  std::uint64_t work[2] = {};
  std::size_t partsMade[2] = {};
  const int blocksPerSide[2] = {10, 14};  // 100 and 196 blocks
  for (int k = 0; k < 2; ++k) {
    _chart_* city = workChart(export_kit::kCityPlanId, (folder / ("city" + std::to_string(k))).string());
    ASSERT_TRUE(city);
    const export_kit::GeneratedCity made =
        export_kit::GenerateCity(city, cityPlan(), static_cast<export_kit::CitySize>(blocksPerSide[k]), 7);
    // Each city has its own folder and package, so the second save does not add to what the first
    // one wrote.
    const fs::path cells = folder / std::to_string(k);
    fs::create_directories(cells);
    std::string lines;
    const std::uint64_t before = done();
    ASSERT_EQ(SaveBuildingCells(m_job, static_cast<std::int32_t>(made.buildings.size()), made.buildings.data(),
                                nullptr, city, (cells / "map.qnm").string().c_str(), cells.string().c_str(), 5, 0, 0,
                                3, 1 << 20, lines, 4, 0x12, nullptr, false,
                                static_cast<std::int32_t>(made.parts.size())),
              1);
    work[k] = done() - before;
    partsMade[k] = made.parts.size();
  }
  // Guards the comparison below: if the generator made cities of nearly equal size, even quadratic
  // work would stay under the bound.
  ASSERT_GT(partsMade[1], partsMade[0] * 3 / 2) << "the larger city holds about twice the parts";
  EXPECT_GT(work[0], 0u);
  // 196 blocks against 100 is a factor of 1.96. Linear work therefore stays under the allowed 2.5,
  // while work growing with the square would come to about 3.8.
  EXPECT_LE(work[1], work[0] * 5 / 2) << work[0] << " then " << work[1];
}

TEST_F(BuildingCells, BuildingsAboveTheLimitFillSeveralCells) {
  const export_kit::GeneratedCity city = export_kit::GenerateCity(source, cityPlan(), export_kit::CitySize::kMedium, 7);
  // Generated buildings do not pass through building(), so they get here the text that it would
  // have set.
  for (std::int32_t row : city.buildings) b->setText(row, 1655, "#rd9d0c9");
  buildings = city.buildings;
  parts = static_cast<std::int32_t>(city.parts.size());
  ASSERT_EQ(save(3000, 0), 1);
  std::set<std::string> cells, partCells;
  const std::regex cellLine(R"((@?)050012BUILDS(\d+)\.qnm [-0-9. ]+ 0 0 3)");
  std::istringstream in(catalogue);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    // Group 1 is "@" for a part cell and empty for a building cell; group 2 is the cell's number.
    // Sorting by number lets the two kinds be matched below. Lines that are not cells, such as the
    // area height, are passed over.
    if (std::regex_match(line, m, cellLine)) (m[1].length() ? partCells : cells).insert(m[2]);
  }
  EXPECT_GT(cells.size(), 3u);
  EXPECT_FALSE(partCells.empty());
  // The reverse is not asked for: a building cell may stand without a part cell.
  for (const std::string& c : partCells) EXPECT_EQ(cells.count(c), 1u) << "a part cell beside its building cell " << c;
  // Every member opens as the workbench reads it; the building cells hold every building once.
  kwlib::workbench::QnmMap map;
  const auto objects = export_kit::PackageCellObjects(package, catalogue, folder, map);
  EXPECT_EQ(objects.size(), cells.size() + partCells.size());
  std::uint32_t buildingObjects = 0, partObjects = 0;
  for (const auto& [file, count] : objects) (file[0] == '@' ? partObjects : buildingObjects) += count;
  // Equality catches a building lost at a cell boundary as well as one written twice.
  EXPECT_EQ(buildingObjects, city.buildings.size());
  // Not equality, because the writer makes further parts for buildings that have none of their
  // own.
  EXPECT_GE(partObjects, city.parts.size());
  // The members are in the package and no file stays behind.
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_TRUE(entry.path() == package || entry.path().extension() != ".qnm") << entry.path();
  EXPECT_TRUE(fs::exists(package));
}

TEST_F(BuildingCells, SeveralCellsAreWrittenTheSameOnOneThreadAndOnFour) {
  const export_kit::GeneratedCity city = export_kit::GenerateCity(source, cityPlan(), export_kit::CitySize::kMedium, 7);
  for (std::int32_t row : city.buildings) b->setText(row, 1655, "#rd9d0c9");
  buildings = city.buildings;
  struct Run {
    std::vector<std::string> lines, captions;
    std::string catalogue;
    std::vector<zipmembers::RawMember> members;
    int steps = 0;
  } runs[3];
  // Filled by the first run with a member's name, as cell names are known only once the writer has
  // divided the city.
  std::string blocked;
  // A first run names the cells; then a member that cannot be written, its
  // failure told at its place, on one thread and on four.
  for (int k = 0; k < 3; ++k) {
    Run& run = runs[k];
    ConversionJob job = export_kit::RecordingJob(run.lines, run.captions);
    // Counts the progress steps, so that a step lost or doubled between threads shows up.
    job.progressStep = [&run] { return ++run.steps; };
    job.exportThreads = k == 2 ? 4 : 1;
    const fs::path cells = folder / std::to_string(k);
    fs::create_directories(cells);
    // A folder under the member's name makes writing that member fail. It must be in place before
    // the save starts.
    if (k > 0) fs::create_directories(cells / blocked);
    const std::string into = (cells / "map.qnm").string();
    // The writer still returns 1 when a member fails; the failure shows in the job's error number
    // and its printed lines.
    ASSERT_EQ(SaveBuildingCells(job, static_cast<std::int32_t>(buildings.size()), buildings.data(), nullptr, source,
                                into.c_str(), cells.string().c_str(), 5, 0, 0, 3, 3000, run.catalogue, 0, 0x12,
                                nullptr, true, 0),
              1);
    run.members = zipmembers::readArchive(into);
    // The runs write to folders 0, 1 and 2, so paths in the printed lines would always differ.
    // With the folder cut out, only the slash and the file name are left.
    for (std::string& line : run.lines)
      if (const std::size_t at = line.find(cells.string()); at != std::string::npos) line.erase(at, cells.string().size());
    if (k == 0) {
      // With more than three members the middle one has others before and after it, so a failure
      // told out of its place would change the order of the lines.
      ASSERT_GT(run.members.size(), 3u);
      blocked = run.members[run.members.size() / 2].name;
    } else {
      EXPECT_EQ(ExportErrorNumber(job), 64);
    }
  }
  // The first run stays out of the comparison: nothing was blocked in it, so its lines and members
  // differ.
  const Run &one = runs[1], &four = runs[2];
  EXPECT_TRUE(std::find(one.lines.begin(), one.lines.end(), "***** cannot save /" + blocked) != one.lines.end());
  EXPECT_EQ(four.catalogue, one.catalogue);
  EXPECT_EQ(four.lines, one.lines);
  EXPECT_EQ(four.captions, one.captions);
  EXPECT_EQ(four.steps, one.steps);
  ASSERT_EQ(four.members.size(), one.members.size());
  for (std::size_t m = 0; m < one.members.size(); ++m) {
    EXPECT_EQ(four.members[m].name, one.members[m].name);
    // Compared inside EXPECT_TRUE so that a difference names the member and does not print its
    // bytes.
    EXPECT_TRUE(four.members[m].content == one.members[m].content) << one.members[m].name;
  }
}

TEST_F(BuildingCells, FailuresOfTheMembersAreReportedWithTheirNumbers) {
  building(0, "way=1");
  fs::create_directories(folder / "050012BUILDS0.qnm");  // the member cannot be written
  ASSERT_EQ(save(1 << 20, 0), 1);
  EXPECT_EQ(ExportErrorNumber(m_job), 64);
  EXPECT_TRUE(m_record.printed("***** cannot save " + (folder / "050012BUILDS0.qnm").string()));
  // The cell that failed gets no line, so the catalogue names no member that is missing from the
  // package. The two area height lines are written all the same.
  EXPECT_EQ(catalogue, "\n#areaheight:20\n#areaheight:0\n");
  fs::remove_all(folder / "050012BUILDS0.qnm");

  ResetExportState(m_job);
  // Saving adds to the text, and the lines of the first half would still be in it.
  catalogue.clear();
  package = (folder / "missing" / "map.qnm").string();
  ASSERT_EQ(save(1 << 20, 0), 1);
  EXPECT_EQ(ExportErrorNumber(m_job), 65);
  EXPECT_TRUE(m_record.printed("***** cannot add BUILDS to " + package));
  // The cell itself was written and only adding it to the package failed, so the file stays in the
  // folder.
  EXPECT_TRUE(fs::exists(folder / "050012BUILDS0.qnm"));
}

// A list begins with ";", puts ";" between its numbers and ends with "|". Text without the leading
// ";" or without the end mark is a plain name and gives nothing, so ";3 Street" and ";3;4" hold no
// numbers. A 0 ends the reading: ";0;4|x" never reaches the 4.
TEST(PartNumbers, StopAtTheEndMarkAndAtZero) {
  const struct {
    const char16_t* text;
    std::vector<std::int32_t> numbers;
  } cases[] = {
      {u";5|12 Main", {5}},
      {u";5;7|", {5, 7}},
      {u"12 Main", {}},
      {u";0;4|x", {}},
      {u";|x", {}},
      {u";3 Street", {}},
      {u";3;4", {}},
  };
  for (const auto& k : cases) EXPECT_EQ(ReadPartNumbers(k.text), k.numbers);
  // The last argument asks for the end mark, needed when the text is still a plain name. Later
  // numbers go in front of the list, which has its mark already: ";5|12 Main" becomes ";9;5|12
  // Main".
  EXPECT_EQ(PrependPartNumber(u"12 Main", 5, true), u";5|12 Main");
  EXPECT_EQ(PrependPartNumber(u";5|12 Main", 9, false), u";9;5|12 Main");
}

}  // namespace
