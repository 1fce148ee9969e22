// The POI step of the export: the category table, the three point-object
// containers read back through the search reader, and the POI lists with
// their header forms, line texts, details, sorting and failures.

#include "export/pois/poi_export.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "appcore/export_options.h"
#include "convert/attr_values.h"
#include "convert/conv_text.h"
#include "export/job/export_state.h"
#include "chart/model/feature_table.h"
#include "export/pois/poi_objects.h"
#include "convert/work_chart.h"
#include "kwlib/workbench/kwlib.h"
#include "platform/win/codepage.h"
#include "kwlib/workbench/search/search_reader.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_tree.h"
#include "support/tool/tool_heap.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/package_runtime/zip_member_fixture.h"
#include "tests/export/search_package_kit.h"

using kwlib::workbench::KwStreamMemory;

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kLevelAttr = 1703;
constexpr std::int32_t kCategoryAttr = 61068;
// The name given by point(). The tests' label objects of class 502 carry their text in 60010
// instead.
constexpr std::int32_t kNameAttr = 17501;

// The level the tests give their objects in attribute 1703.
int levelOf(const ChFeature* object, const DictHandle*) {
  // An object without the attribute gets level 0 and so never matches the POI level 2 set in
  // SetUp.
  const std::optional<double> level = ConvNumberAttr(object, kLevelAttr);
  return level ? static_cast<int>(*level) : 0;
}

// Gives each test an empty city plan, compiled rules and filled inputs. Tests add objects, run the
// step through save() or a single part of it, and read the written package back.
class PoiExport : public export_kit::ExportKit {
 protected:
  // Some tests call TearDown and SetUp again to start over with an empty chart. The fields of in
  // that are not assigned here keep their values across such a restart.
  void SetUp() override {
    ExportKit::SetUp();
    ResetExportState(m_job);
    folder = fs::temp_directory_path() / ("poi_export_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process number may have left behind.
    fs::remove_all(folder);
    fs::create_directories(folder / "Stadt.qnm.wrk");
    heap = Tool_HeapCreate(1 << 16, 0);
    // The table is built on the heap created just before it, so TearDown has to release the table
    // before it destroys the heap.
    table = std::make_unique<PoiCategoryTable>(heap);
    // Compiled as the document compiles the rules it hands the export.
    char message[DICT_ERROR_TEXT_SIZE] = "";
    const std::string rulesPath = (kwtest::testDataDir() / "export" / "poi_rules.shm").string();
    rules = Dict_CompileFile(rulesPath.c_str(), message);
    ASSERT_NE(rules, nullptr) << message;
    chart = workChart(export_kit::kCityPlanId, (folder / "stadt.dcf").string());
    // The inputs hold plain pointers to the chart, the table and the rules, all kept by the
    // fixture. A test that swaps one of them must keep its replacement alive for as long as the
    // step uses it.
    in.chart = chart;
    in.categories = table.get();
    in.rules = &rules->root;
    in.language = "EN";
    in.codePage = 1252;
    in.outputPath = (folder / "Stadt.qnm").string();
    in.workFolder = ExportWorkFolder(in.outputPath);
    // The level point() gives by default, so a test object takes part unless the test asks for
    // another level.
    in.poiLevel = 2;
    in.displayLevel = levelOf;
    in.searchName = "Stadt";
  }
  void TearDown() override {
    if (rules) Dict_FreeTree(rules);
    table.reset();
    Tool_HeapDestroy(heap);
    fs::remove_all(folder);
    ExportKit::TearDown();
  }

  // Each call makes a new builder over the same chart, so objects made through different builders
  // end up together.
  export_kit::ChartBuilder builder() { return export_kit::ChartBuilder(chart, cityPlan()); }

  // A point object at x, y (centimetres from the chart origin).
  std::int32_t point(std::uint16_t objectClass, std::int32_t x, std::int32_t y, const std::string& category,
                     const std::string& name = "", std::uint8_t level = 2) {
    export_kit::ChartBuilder b = builder();
    // Returns the row in the feature table, through which tests set further attributes. An empty
    // category or name leaves the attribute absent instead of storing an empty text.
    const std::int32_t row = b.pointFeature(objectClass, b.node(x, y));
    b.setInt(row, kLevelAttr, level);
    if (!category.empty()) b.setText(row, kCategoryAttr, category);
    if (!name.empty()) b.setText(row, kNameAttr, name);
    return row;
  }

  std::vector<std::string> categoryNames() const {
    // Keeps the order of the table, which the tests check along with the names.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < table->size(); ++i) names.emplace_back(table->name(i));
    return names;
  }

  std::string save() {
    // Runs the whole step and returns the catalogue lines it appended, one for each container or
    // list that was added.
    std::string lines;
    SavePoisAndLists(m_job, in, lines);
    return lines;
  }

  // A member of the package (the package holds no catalogue yet).
  std::string member(const std::string& name) const {
    // Reads the archive anew on each call. An absent member and an empty one both give an empty
    // string.
    for (const zipmembers::RawMember& m : zipmembers::readArchive(in.outputPath))
      if (m.name == name) return m.content;
    return {};
  }

  // The lines of a list member without the header, CR LF removed.
  std::vector<std::string> listLines(const std::string& name) const {
    std::vector<std::string> lines;
    const std::string text = member(name);
    std::size_t at = 0;
    // Index 0 holds the header line and the entries start at index 1. Without a further CR LF, end
    // is npos and substr simply takes the rest of the text.
    while (at < text.size()) {
      const std::size_t end = text.find("\r\n", at);
      lines.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
  }

  // The text of every line before its position.
  std::vector<std::string> listTexts(const std::string& name) const {
    std::vector<std::string> texts;
    std::vector<std::string> lines = listLines(name);
    // Starts at 1 to pass over the header. The text ends at the first '|', behind which the
    // coordinates stand.
    for (std::size_t i = 1; i < lines.size(); ++i) texts.push_back(lines[i].substr(0, lines[i].find('|')));
    return texts;
  }

  fs::path folder;
  ToolHeap* heap = nullptr;
  std::unique_ptr<PoiCategoryTable> table;
  DictTree* rules = nullptr;
  _chart_* chart = nullptr;
  PoiExportInputs in;
};

// Six objects leave two categories. "restaurant" is entered once for its two objects, the 100
// letters are cut to 95, and the other level, the unknown category and the empty one drop out. The
// result is in name order, although the chart has "restaurant" first.
TEST_F(PoiExport, CategoriesAtThePoiLevelWithADisplayName) {
  point(18005, 0, 0, "restaurant", "Adler");
  point(18005, 100, 0, "restaurant", "Krone");
  point(18060, 200, 0, "fuel", "Tank", 1);  // another level
  point(18006, 300, 0, "unknown", "Laden");  // no display name
  point(18006, 400, 0, std::string(100, 'c'), "Lang");
  point(18006, 500, 0, "", "Ohne");
  CollectPoiCategories(m_job, in);
  EXPECT_EQ(categoryNames(), (std::vector<std::string>{std::string(95, 'c'), "restaurant"}));
  EXPECT_TRUE(m_record.printedPrefix("TP Analysing POIs: "));

  // With this flag only the settlement category may remain. The empty result also shows that each
  // collection clears what the previous one put into the table.
  in.flags = export_options::kSettlementPoisOnly;
  CollectPoiCategories(m_job, in);
  EXPECT_TRUE(categoryNames().empty()) << "no settlement: no list at all";
  point(18108, 600, 0, "settlement", "Vaduz");
  CollectPoiCategories(m_job, in);
  EXPECT_EQ(categoryNames(), std::vector<std::string>{"settlement"});
}

// The step's progress, timing lines and written members go with the job it
// is given, not with another job (the kit's).
TEST_F(PoiExport, TheStepWorksWithTheJobItIsGiven) {
  // Runs the step with a second job and checks both sides: everything arrives at that job, and the
  // kit's job records nothing.
  point(18005, 0, 0, "restaurant", "Adler");
  std::vector<std::string> lines, captions;
  ConversionJob job = export_kit::RecordingJob(lines, captions);
  std::string catalogueLines;
  SavePoisAndLists(job, in, catalogueLines);
  EXPECT_EQ(categoryNames(), std::vector<std::string>{"restaurant"});
  EXPECT_NE(catalogueLines.find("#*restaurant.txt"), std::string::npos);
  EXPECT_EQ(captions, (std::vector<std::string>{"Analyzing POI ...", "Saving POI ..."}));
  EXPECT_FALSE(lines.empty());
  // rfind with position 0 tests for the prefix alone, so each line must begin with "TP ".
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("TP ", 0), 0u) << line;
  EXPECT_GT(job.zipReplaceCalls, 0u) << "the members were added under the given job";
  EXPECT_TRUE(m_record.lines.empty());
  EXPECT_TRUE(m_record.progressStarts.empty());
  EXPECT_EQ(m_job.zipReplaceCalls, 0u);
}

TEST_F(PoiExport, CategoryTableStopsFullAt1024) {
  // Rules naming 1030 categories, one object of each.
  std::string source = "styles {\n  +3017068071 {\n";
  // 1030 categories are offered to 1024 places. The last six, cat1024 to cat1029, must be dropped
  // without disturbing those already entered.
  for (int i = 0; i < 1030; ++i) {
    const std::string category = ConvFormat("cat%04d", i);
    // An entry is keyed by Dict_NameKey of its category and holds the display name, so the key
    // must be computed from the same text the object carries.
    source += ConvFormat("    +%u { string EN$1252 \"%s\"; }\n", Dict_NameKey(category.c_str()), category.c_str());
    point(18005, i, 0, category, "x");
  }
  source += "  }\n}\n";
  const fs::path many = folder / "many.shm";
  std::ofstream(many) << source;
  char message[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* manyRules = Dict_CompileFile(many.string().c_str(), message);
  ASSERT_NE(manyRules, nullptr) << message;
  in.rules = &manyRules->root;
  CollectPoiCategories(m_job, in);
  // The names are read after the rules are freed, so the table may not depend on the rules'
  // memory. in.rules points at the freed tree from here on, so nothing below may collect again;
  // TearDown frees the fixture's own rules.
  Dict_FreeTree(manyRules);
  ASSERT_EQ(table->size(), PoiCategoryTable::kEntries);
  EXPECT_STREQ(table->name(0), "cat0000");
  EXPECT_STREQ(table->name(1023), "cat1023");
}

TEST_F(PoiExport, ListHeaderForms) {
  struct Case {
    std::int32_t type;
    const char* header;
  };
  // Type 0 ends the header after the code page. Type 1001 fills two further fields before the
  // type, and type 7 leaves those two empty so that the type keeps its place.
  const Case cases[] = {
      {0, "1|Cafes|1252\n"},
      {1001, "1|Cafes|1252|ZizeDeza01:8|65|1001\n"},
      {7, "1|Cafes|1252|||7\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(PoiListHeader("Cafes", 1252, c.type), c.header) << c.type;
  // The name is cut at its first dot, not its last, so "Stadt.v2.qnm" becomes "Stadt.poi". Both
  // kinds of path separator are understood.
  EXPECT_EQ(PoiContainerFileName("/maps/Stadt.v2.qnm", ".poi"), "Stadt.poi");
  EXPECT_EQ(PoiContainerFileName("C:\\maps\\Stadt.qnm", ".tsn"), "Stadt.tsn");
}

// Mixes objects that belong in a container with ones that must stay out, then checks the catalogue
// lines, the towns and the search hits.
TEST_F(PoiExport, ContainersReadBackWithTheirTownsAndEntries) {
  export_kit::ChartBuilder b = builder();
  const std::int32_t lion = point(18004, 1000, 2000, "restaurant", "Red Lion");
  // The two texts together form the town, "Vaduz, Mitte" in the reader.
  b.setText(lion, 61063, "Vaduz");
  b.setText(lion, 61064, "Mitte");
  b.setText(lion, 60030, "Hauptstrasse");
  b.setShorts(lion, 20000, {3, 5});
  point(18005, 1500, 2500, "restaurant", "Post Inn");  // the map's search name as town
  point(18000, 1600, 2600, "restaurant");              // unnamed: listed, not in the container
  point(18108, 1700, 2700, "settlement", "Schaan");    // settlements are not general POIs
  const std::int32_t signal = point(18164, 1800, 2800, "", "");
  b.setU16(signal, 1705, 0xFFFF);  // -1: that entry is left out, the point stays
  point(18005, 1900, 2900, "restaurant", "Other Level", 1);
  // An area of a class the points use too, without level, category or name. Two edges, out and
  // back, close its outline.
  b.areaFeature(18005, b.area({b.line({b.edge(b.node(0, 0), b.node(50, 0)), b.edge(b.node(50, 0), b.node(0, 0))})}));

  const std::string lines = save();
  // Only the part before the first list line is compared. The general POIs come first, then the
  // traffic signs, and a container that was not written has no line.
  EXPECT_EQ(lines.substr(0, lines.find("#*")), "#mapPoi:Stadt.poi\n#traffSigns:Stadt.tsn\n");
  EXPECT_EQ(member("Stadt.scm"), "") << "no speed camera, no container";
  EXPECT_EQ(ExportErrorNumber(m_job), 0);
  for (const char* line : {"TP Saving POIs: ", "TP Saving traffic signs: ", "TP Saving radars: "})
    EXPECT_TRUE(m_record.printedPrefix(line)) << line;
  // The container is first written into the work folder and must be gone from there once it is in
  // the package.
  EXPECT_FALSE(fs::exists(fs::path(in.workFolder) / "Stadt.poi"));

  const std::string poi = member("Stadt.poi");
  ASSERT_FALSE(poi.empty());
  searchkit::LoadedSearch search(poi, 0, 1);
  ASSERT_TRUE(search.loaded);
  kwlib::workbench::SearchReader* reader = &search.reader;
  // Two towns remain: the lion's own and the search name, which Post Inn takes for want of a town.
  ASSERT_EQ(kwlib::workbench::SearchReader_TownCount(reader), 2u);
  EXPECT_EQ(std::u16string(kwlib::workbench::SearchReader_TownName(reader, 0)), u"Vaduz, Mitte");
  EXPECT_EQ(std::u16string(kwlib::workbench::SearchReader_TownName(reader, 1)), u"Stadt");
  struct Case {
    std::u16string text;
    std::vector<std::u16string> names;
  };
  // "inn" must find Post Inn by its second word. "sch" would match the settlement Schaan and
  // "other" the object of level 1, and neither may be in the container.
  const Case cases[] = {{u"red", {u"Red Lion"}}, {u"inn", {u"Post Inn"}}, {u"sch", {}}, {u"other", {}}};
  for (const Case& c : cases) {
    std::vector<std::u16string> names;
    std::u16string letters;
    kwlib::workbench::SearchHit hit;
    // A text the reader turns down leaves names empty, so the two cases without hits pass whether
    // SetText or Next reports that nothing matches.
    if (kwlib::workbench::SearchReader_SetText(reader, c.text.c_str(), &letters)) {
      while (kwlib::workbench::SearchReader_Next(reader, &hit)) {
        names.push_back(hit.name);
        if (hit.name == u"Red Lion") {
          // The lion lies 2000 cm, or 20 m, from the origin. 20 / 111200 is about 0.00018 degrees,
          // nine times the tolerance, so a latitude with the wrong sign would be noticed.
          EXPECT_NEAR(hit.latitude, 47.0 - 20.0 / 111200, 2e-5) << "chart y grows southwards";
          EXPECT_GT(hit.longitude, 9.5);
          // Only the low 12 bits are compared; they must give town 0, "Vaduz, Mitte".
          EXPECT_EQ(hit.town & 0xFFF, 0u);
        }
      }
    }
    EXPECT_EQ(names, c.names) << std::string(c.text.begin(), c.text.end());
  }
  EXPECT_FALSE(member("Stadt.tsn").empty()) << "the signal is kept without its -1 entry";
}

// Points in twice as many towns, two points a town: the containers keep each
// town once and find it again for the second point at about twice the work.
// Comparing each point's town with every town handed over before made it
// grow with the square of the towns.
TEST_F(PoiExport, TwiceTheTownsCostAboutTwiceTheTownWork) {
  std::uint64_t work[2] = {};
  for (const int towns : {200, 400}) {
    // Starts over with an empty chart for each size, so the second run doesn't contain the towns
    // of the first. TearDown comes first because the framework has already called SetUp.
    TearDown();
    SetUp();
    export_kit::ChartBuilder b = builder();
    // The rounds are the outer loop, so a town's second point comes only after all the other
    // towns. A shortcut that remembers just the latest town would not find it again.
    for (int round = 0; round < 2; ++round)
      for (int k = 0; k < towns; ++k) {
        const std::int32_t inn = point(18005, 10 * k, 10 * round, "restaurant", "Inn " + std::to_string(k));
        b.setText(inn, 61063, "Street " + std::to_string(k));
      }
    std::string lines;
    // The counter runs on across calls, so the work of one run is the difference between two
    // readings.
    const std::uint64_t before = PoiTownTextsCompared();
    SavePoiContainers(m_job, in, lines);
    work[towns == 200 ? 0 : 1] = PoiTownTextsCompared() - before;
    ASSERT_EQ(lines, "#mapPoi:Stadt.poi\n") << towns;

    const std::string poi = member("Stadt.poi");
    searchkit::LoadedSearch search(poi, 0, 1);
    ASSERT_TRUE(search.loaded) << towns;
    kwlib::workbench::SearchReader* reader = &search.reader;
    // There are twice as many points as towns, so this count shows that each town is kept once.
    EXPECT_EQ(kwlib::workbench::SearchReader_TownCount(reader), static_cast<std::uint32_t>(towns));
    EXPECT_EQ(std::u16string(kwlib::workbench::SearchReader_TownName(reader, 7)), u"Street 7");
  }
  EXPECT_GT(work[0], 0u);
  // Work in proportion to the towns doubles from 200 to 400, while work growing with their square
  // would be four times as much. The limit of two and a half times separates the two.
  EXPECT_LE(work[1], work[0] * 5 / 2) << work[0] << " then " << work[1];
}

TEST_F(PoiExport, WithoutPoisNoContainerButOtherCategorisedObjectsGetLists) {
  export_kit::ChartBuilder b = builder();
  // Class 502 is not a POI class, so no container line appears, but its category still gets a
  // list. The header shows the display name "Streets", and the file is named after the category
  // itself.
  const std::int32_t label = point(502, 100, 100, "street names");
  b.setText(label, 60010, "Marktgasse");
  const std::string lines = save();
  EXPECT_EQ(lines, "#*street names.txt\n");
  EXPECT_EQ(listLines("street names.txt").at(0), "1|Streets|1252");
  EXPECT_EQ(listTexts("street names.txt"), std::vector<std::string>{"Marktgasse"});
}

TEST_F(PoiExport, ListLineTexts) {
  export_kit::ChartBuilder b = builder();
  point(18004, 0, 0, "restaurant", "Cafe");
  point(18004, 0, 0, "restaurant", "Cafe Bar");  // same place: the longer stays
  point(18000, 100, 0, "restaurant");           // unnamed: the display name
  // Round brackets become square ones and the caret becomes a space, because '^' separates the
  // text from its details in a line. The space already before the caret stays, which gives the two
  // spaces in the expected text.
  point(18005, 200, 0, "restaurant", "Joe's (Diner) ^1");
  const std::int32_t full = point(18005, 300, 0, "restaurant", "Zum Hirschen");
  b.setText(full, 60030, "Hauptstrasse");
  b.setText(full, 60040, "12");
  b.setText(full, 61063, "Vaduz");
  b.setText(full, 17503, "extra");
  b.setText(full, 102, "Note");
  // 17503 and 17505 on their own give no details, so only the name remains. In the object above,
  // 17503 is listed because other details are present.
  const std::int32_t weak = point(18005, 400, 0, "restaurant", "Rose");
  b.setText(weak, 17503, "only 17503");
  b.setText(weak, 17505, "and 17505");
  // Not a POI class: the label and its note after a TAB.
  const std::int32_t area = b.areaFeature(
      1, b.area({b.line({b.edge(b.node(1000, 1000), b.node(2000, 1000)), b.edge(b.node(2000, 1000), b.node(1000, 2000)),
                         b.edge(b.node(1000, 2000), b.node(1000, 1000))})}));
  b.setInt(area, kLevelAttr, 2);
  b.setText(area, kCategoryAttr, "restaurant");
  b.setText(area, 60010, "Food Court");
  b.setText(area, 102, "open late");
  save();
  // The entries are sorted by the text shown, so the unnamed object stands under "Restaurants",
  // between Joe's and Rose. A POI's details follow "^ " with commas between them; the area's note
  // follows '^' directly.
  const std::vector<std::string> expected = {
      "Cafe Bar", "Food Court^open late", "Joe's [Diner]  1", "Restaurants",
      "Rose",     "Zum Hirschen^ Hauptstrasse, 12, Vaduz, extra, Note"};
  EXPECT_EQ(listTexts("restaurant.txt"), expected);
  const std::vector<std::string> lines = listLines("restaurant.txt");
  EXPECT_EQ(lines.at(0), "1|Restaurants|1252");
  // Cafe Bar lies at the chart origin, which is 47 degrees north and 9.5 east, written with six
  // decimals.
  EXPECT_NE(lines.at(1).find("|47.000000|9.500000"), std::string::npos) << lines.at(1);
}

// Values with line breaks and tabs, and lines longer than the quality
// checker takes (240 bytes to the end of the second coordinate): each object
// stays one line, cut at the limit by whole characters of the code page.
TEST_F(PoiExport, ListLinesAreSingleLinesWithinTheCheckersLimit) {
  // In UTF-8 the limit falls inside the run of two-byte letters.
  const std::u16string longNote = u"Open daily. " + std::u16string(150, u'\u0127') + u" " + std::u16string(300, u'x');
  for (const std::uint32_t codePage : {1252u, 65001u}) {
    SCOPED_TRACE(codePage);
    TearDown();
    SetUp();
    // Must follow SetUp, which sets the code page back to 1252.
    in.codePage = static_cast<int>(codePage);
    export_kit::ChartBuilder b = builder();
    const std::int32_t laundry = point(18032, 0, 0, "restaurant", "Wash\tand Go");
    // The run of line breaks becomes one space and the one at the end disappears, giving "Self
    // service Coins only". The tab in the name becomes a space as well.
    b.setText(laundry, 102, "Self service\r\n\r\nCoins only\n");
    const std::int32_t museum = point(18005, 100, 0, "restaurant", "Museum");
    b.setWideText(museum, 102, longNote);
    save();
    const std::string text = member("restaurant.txt");
    const std::vector<std::string> lines = listLines("restaurant.txt");
    ASSERT_EQ(lines.size(), 3u) << text;
    // listLines splits at CR LF only, so a lone line feed inside an entry would escape it.
    // Counting the line feeds, one for the header and two for the entries, finds such a break.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "one line break per line";
    EXPECT_EQ(lines[1].rfind("Museum^ Open daily. ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].substr(0, lines[2].find('|')), "Wash and Go^ Self service Coins only");
    for (std::size_t n = 1; n <= 2; ++n) {
      const std::string& line = lines[n];
      // The second '|' opens the second coordinate. The limit is measured to the '|' after it, or
      // to the end of the line when no further field follows.
      const std::size_t second = line.find('|', line.find('|') + 1);
      ASSERT_NE(second, std::string::npos) << line;
      const std::size_t end = line.find('|', second + 1);
      EXPECT_LE(end == std::string::npos ? line.size() : end, 240u) << line;
      EXPECT_NE(line.find("|47.000000|"), std::string::npos) << line;
      EXPECT_FALSE(platform::win::decode(line, codePage).replaced) << "no character cut in two: " << line;
    }
    // The text must reach at least 216 bytes, so cutting much earlier than necessary fails too.
    EXPECT_GE(lines[1].find('|'), 240u - 21u - 3u) << "cut at the limit, not shorter";
  }
}

// A text value in the export's code page cut to the bytes asked for (inside
// a character too: the lists cut by whole characters later); nothing when
// the object has none.
TEST_F(PoiExport, ObjectTextsInTheCodePageCutToTheirLength) {
  export_kit::ChartBuilder b = builder();
  const std::int32_t inn = point(18005, 0, 0, "restaurant", "Zum Hirschen");
  b.setWideText(inn, 102, u"Stra\u00DFe");
  const ChFeature* object = ch_FeatureAt(chart->featureTable, inn);
  struct Case {
    int codePage;
    std::int32_t code;
    std::size_t most;
    std::optional<std::string> expected;
  };
  // In UTF-8 the sharp s takes two bytes, C3 9F, so a limit of 5 leaves "Stra" and the first of
  // them. A limit of 0 gives an empty text, which differs from the nullopt for an absent
  // attribute. The literals are split before the "e" because it would otherwise be read as a
  // further hex digit.
  const Case cases[] = {
      {1252, kNameAttr, 1023, "Zum Hirschen"},  {1252, kNameAttr, 3, "Zum"},   {1252, kNameAttr, 0, ""},
      {1252, 102, 65535, "Stra\xDF" "e"},       {65001, 102, 1023, "Stra\xC3\x9F" "e"},
      {65001, 102, 5, "Stra\xC3"},              {1252, 60030, 1023, std::nullopt},
  };
  for (const Case& c : cases) {
    in.codePage = c.codePage;
    EXPECT_EQ(PoiObjectText(in, object, c.code, c.most), c.expected) << c.codePage << " " << c.code << " " << c.most;
  }
}

// Texts of the POI search are folded onto one line as the lists' are (the
// checker refuses a record with a control character), and a decomposed
// letter keeps its letter in a 1252 list.
TEST_F(PoiExport, SearchTextsAreSingleLinesAndDecomposedLettersKeepTheirLetter) {
  export_kit::ChartBuilder b = builder();
  const std::int32_t inn = point(18005, 0, 0, "restaurant", "Red\nLion");
  b.setText(inn, 102, "Open daily\r\n\r\nClosed\tin August\n");
  const std::int32_t septieme = point(18005, 100, 0, "restaurant");
  // An e followed by a combining grave accent. Code page 1252 has no combining accents, so the
  // pair has to be joined into the single letter E8 before it is converted.
  b.setWideText(septieme, kNameAttr, u"Le septie\u0300me");
  save();
  EXPECT_EQ(PoiObjectWide(in, ch_FeatureAt(chart->featureTable, inn), 102, 1000), u"Open daily Closed in August");
  EXPECT_EQ(PoiObjectWide(in, ch_FeatureAt(chart->featureTable, inn), kNameAttr, 1000), u"Red Lion");
  const std::vector<std::string> texts = listTexts("restaurant.txt");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Le septi\xE8me"), texts.end());

  const std::string poi = member("Stadt.poi");
  ASSERT_FALSE(poi.empty());
  searchkit::LoadedSearch search(poi, 0, 1);
  ASSERT_TRUE(search.loaded);
  kwlib::workbench::SearchReader* reader = &search.reader;
  std::u16string letters;
  kwlib::workbench::SearchHit hit;
  // The search finds the second word of the name, and the hit shows the line break replaced by a
  // space.
  ASSERT_TRUE(kwlib::workbench::SearchReader_SetText(reader, u"lion", &letters));
  ASSERT_TRUE(kwlib::workbench::SearchReader_Next(reader, &hit));
  EXPECT_EQ(hit.name, u"Red Lion");
}

// Objects of several categories, interleaved in the chart: each list holds
// its own objects only, and the lists go from the last category to the first.
TEST_F(PoiExport, EachListTakesTheObjectsOfItsCategory) {
  builder();
  point(18004, 0, 0, "restaurant", "Adler");
  point(18108, 100, 0, "settlement", "Vaduz");
  point(18004, 200, 0, "restaurant", "Krone");
  point(18108, 300, 0, "settlement", "Schaan");
  point(18004, 400, 0, "restaurant", "Linde");
  // The table is in name order, restaurant before settlement, and is worked through backwards, so
  // the settlement list is written first. Within a list the entries are sorted, so Schaan precedes
  // Vaduz although it was added later.
  EXPECT_EQ(save(), "#mapPoi:Stadt.poi\n#*settlement.txt\n#*restaurant.txt\n");
  EXPECT_EQ(listTexts("restaurant.txt"), (std::vector<std::string>{"Adler", "Krone", "Linde"}));
  EXPECT_EQ(listTexts("settlement.txt"), (std::vector<std::string>{"Schaan", "Vaduz"}));
}

TEST_F(PoiExport, SettlementLines) {
  export_kit::ChartBuilder b = builder();
  const std::int32_t vaduz = point(18108, 0, 0, "settlement", "Vaduz");
  // The comparison with the object's name ignores case, so "VADUZ" counts as a repetition of
  // "Vaduz" and 61062 supplies the detail.
  b.setText(vaduz, 61063, "VADUZ");  // its own name: left out
  b.setText(vaduz, 61062, "Oberland");
  b.setText(vaduz, 61064, "Liechtenstein");  // only when place and district are empty
  b.setByte(vaduz, 17532, 3);
  const std::int32_t schaan = point(18108, 100, 0, "settlement", "Schaan");
  // When 61065 is present, 61062 is not used.
  b.setText(schaan, 61065, "Region");
  b.setText(schaan, 61062, "ignored");
  b.setText(schaan, 300, "5");
  const std::int32_t balzers = point(18108, 200, 0, "settlement", "Balzers");
  // With no other place or district, 61064 is used here, whereas Vaduz above leaves it out.
  b.setText(balzers, 61064, "Liechtenstein");
  b.setText(balzers, 300, "12");
  const std::int32_t label = point(502, 300, 0, "settlement");  // not a POI: no line in settlements
  b.setText(label, 60010, "Ort");
  save();
  const std::vector<std::string> lines = listLines("settlement.txt");
  // The header and three settlements; the label of class 502 adds no line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].substr(0, lines[1].find('|')), "Balzers^ Liechtenstein");
  // Two bars mean the text and two coordinates with no type field. Schaan and Vaduz end in a
  // further field, taken from 300 and 17532.
  EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), '|'), 2) << "300 of 12 gives no type";
  EXPECT_EQ(lines[2].substr(0, lines[2].find('|')), "Schaan^ Region");
  EXPECT_EQ(lines[2].substr(lines[2].rfind('|')), "|5");
  EXPECT_EQ(lines[3].substr(0, lines[3].find('|')), "Vaduz^ Oberland");
  EXPECT_EQ(lines[3].substr(lines[3].rfind('|')), "|3");
}

// Two objects of one category share a node, and only P1 may be listed, not the label of class
// 1667. The garage, of that same class, stands alone and is listed, but without its note.
TEST_F(PoiExport, TextObjectOnANodeOfItsOwnCategoryIsLeftOut) {
  export_kit::ChartBuilder b = builder();
  const std::int32_t node = b.node(500, 500);
  const std::int32_t shop = b.pointFeature(502, node);
  b.setInt(shop, kLevelAttr, 2);
  b.setText(shop, kCategoryAttr, "parking");
  b.setText(shop, 60010, "P1");
  const std::int32_t label = b.pointFeature(1667, node);
  b.setInt(label, kLevelAttr, 2);
  b.setText(label, kCategoryAttr, "parking");
  b.setText(label, kNameAttr, "P1 label");
  const std::int32_t alone = point(1667, 900, 900, "parking", "Garage");
  b.setText(alone, 102, "not appended to text objects");
  save();
  EXPECT_EQ(listLines("parking.txt").at(0), "1|Parking|1252|||7");
  EXPECT_EQ(listTexts("parking.txt"), (std::vector<std::string>{"Garage", "P1"}));
}

TEST_F(PoiExport, FailuresAreNumberedAndTheStepGoesOn) {
  point(18005, 0, 0, "restaurant", "Adler");
  point(18060, 100, 0, "fuel", "Tank");
  // A folder in place of one list file, and no package to add to.
  fs::create_directories(fs::path(in.workFolder) / "fuel.txt" / "x");
  // Only the output path changes; in.workFolder keeps its earlier value. The container and the
  // restaurant list can thus still be written there, and fail only when they are to be added to
  // the package.
  in.outputPath = (folder / "missing" / "Stadt.qnm").string();
  const std::string lines = save();
  // A member that could not be added must not be named in the catalogue, so no line is returned at
  // all.
  EXPECT_EQ(lines, "");
  EXPECT_TRUE(m_record.printed("*** cannot add POI container " + in.workFolder + "/Stadt.poi"));
  EXPECT_TRUE(m_record.printed("*** cannot create POI file " + in.workFolder + "/fuel.txt"));
  EXPECT_TRUE(m_record.printed("*** cannot add POI file " + in.workFolder + "/restaurant.txt"));
  // The number kept is that of the latest failure, so this value depends on the order in which the
  // lists are written.
  EXPECT_EQ(ExportErrorNumber(m_job), 53) << "lists go from the last category to the first: fuel fails last";
}

}  // namespace
