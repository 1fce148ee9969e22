// Loading Polish map files: the entry's failures, charts and their names,
// levels, the messages of the passes and the summary.

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/import/polish/polish_file_fixture.h"

namespace {

using polish_test::header;

// Entries are found by object kind and hexadecimal type, so Type=0x2F01 meets poi_2F01 and
// Type=0x6 meets polyline_0006. The POI entry has two blocks: one point makes a row of class 18060
// and, through objcls, another of class 18000. The row counts in the tests below rest on that
// doubling.
const char* const kLoadScheme = R"(
poi_2F01 { P18060 { string OBJNAM "{{Label}}"; } second { string objcls "P18000"; string OBJNAM "{{Label}}"; } }
polyline_0006 { ROADS { string NAME "{{Label}}"; string STRNAM "{{StreetDesc}}"; } }
polygon_0050 { FOREST { string NAME "{{Label}}"; } }
)";

// With one data line and no extra the section is five lines long, and several tests count on this
// for the line numbers they expect. Extra text goes between Label= and the data and must bring its
// own newline; the data must not end in one, since the newline before [END] is added here.
std::string poiSection(const std::string& data, const std::string& extra = "", const char* type = "0x2F01") {
  return std::string("[POI]\nType=") + type + "\nLabel=Fuel\n" + extra + data + "\n[END]\n";
}

class PolishLoadTest : public polish_test::PolishFileTest {};

// The damaged lines of a file are records naming the file and the line,
// each rendered into the line that was printed.
TEST_F(PolishLoadTest, DamagedLinesAreRecordsOfTheirPlace) {
  const std::string file = "[IMG ID]\nName=Damaged\nLevels=2\nLevel0=24\nLevel1=22\nLevel10=12\n[END-IMG ID]\n" +
                           poiSection("Data0=(52.0,21.0)") + poiSection("Data0=garbage");
  // Damage does not fail the load: the good POI still gives one chart, even though one of the
  // messages has fatal severity.
  ASSERT_EQ(load(file, kLoadScheme), 1);
  const struct {
    ConvSeverity severity;
    std::uint64_t line;
    const char* text;
    const char* printed;
  } expected[] = {
      {ConvSeverity::kFatal, 6, "cannot read scale level: Level10=12", "***** [6] cannot read scale level: Level10=12"},
      {ConvSeverity::kError, 16, "cannot read/translate coordinates", "*** [16] cannot read/translate coordinates"},
  };
  std::vector<ConversionMessage> placed;
  for (const ConversionMessage& record : m_log.records)
    if (record.line) placed.push_back(record);
  // This has to be an ASSERT, because the loop below indexes expected by the position in placed
  // and would run past its end if there were more records.
  ASSERT_EQ(placed.size(), std::size(expected));
  for (std::size_t i = 0; i < placed.size(); ++i) {
    EXPECT_EQ(placed[i].severity, expected[i].severity) << i;
    EXPECT_EQ(placed[i].code, ConvCode::kDamagedInput) << i;
    EXPECT_EQ(placed[i].file, m_path) << i;
    EXPECT_EQ(placed[i].line, expected[i].line) << i;
    EXPECT_EQ(placed[i].text, expected[i].text) << i;
    EXPECT_TRUE(m_log.printed(expected[i].printed)) << expected[i].printed;
  }
}

// The reader reports to the job it is handed and to no other.
TEST_F(PolishLoadTest, TheReaderReportsOnlyToTheJobItIsGiven) {
  // Declared before the job whose print callback holds a reference to it, so that it outlives the
  // callback.
  std::vector<std::string> bystander;
  ConversionJob other;
  other.print = [&bystander](const char* line) {
    bystander.emplace_back(line);
    return 0;
  };
  ASSERT_EQ(load(header() + poiSection("Data0=garbage") + poiSection("Data0=(52.0,21.0)"), kLoadScheme), 1);
  // The streamed front() is evaluated only when the check fails, which is when the vector has an
  // element; on success the empty vector is not touched.
  EXPECT_TRUE(bystander.empty()) << bystander.front();
  EXPECT_TRUE(m_log.printedPrefix("*** [")) << "the damaged line";
  EXPECT_TRUE(m_log.printedPrefix("Level ")) << "the summary";
}

TEST_F(PolishLoadTest, NothingToLoad) {
  // Four ways to end up without an object: no sections, data at a level for which no bit count was
  // given, data at a level outside the header's, and no text at all. They share one result, 0
  // charts and one message.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"header only", header()},
      {"no levels", "[IMG ID]\nID=1\n[END-IMG ID]\n" + poiSection("Data0=(52.0,21.0)")},
      {"only an undeclared level", header() + poiSection("Data5=(52.0,21.0)")},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(load(c.text, kLoadScheme), 0) << c.name;
    EXPECT_TRUE(m_log.printed("*** MP: nothing to load")) << c.name;
  }
}

TEST_F(PolishLoadTest, MissingFileAndDictionary) {
  // This test calls LoadPolishMap itself instead of going through load(), so it empties the log by
  // hand.
  m_log.lines.clear();
  _chart_* charts[kPolishChartSlots] = {};
  const std::string missing = (m_folder / "absent.mp").string();
  // The owner of the compiled scheme is kept in a local because the call takes a pointer into it,
  // &scheme->root.
  const auto scheme = polish_test::compileScheme(kLoadScheme);
  EXPECT_EQ(LoadPolishMap(m_job, missing.c_str(), charts, &scheme->root, 0, 0), 0);
  EXPECT_TRUE(m_log.printed("***** cannot open file " + missing));
  // The dictionary block is put in front of a scheme and a file that load well elsewhere, so the
  // dictionary alone accounts for the 0. The message names 'city_plan' and not the name written in
  // the block.
  EXPECT_EQ(load(header() + poiSection("Data0=(52.0,21.0)"),
                 "dictionary { string name \"no_such_dictionary\"; int4 version 64999; }\n" + std::string(kLoadScheme)),
            0);
  EXPECT_TRUE(m_log.printed("***** cannot load dictionary 'city_plan'"));
  EXPECT_EQ(m_charts[0], nullptr);
}

TEST_F(PolishLoadTest, OneChartForAllLevels) {
  // The two POIs lie on levels 0 and 1, yet without the per-level flag they share one chart, named
  // by adding ".dcf" to the whole path: "w.mp" becomes "w.mp.dcf".
  ASSERT_EQ(load(header() + poiSection("Data0=(52.0,21.0)") + poiSection("Data1=(52.01,21.01)"), kLoadScheme, 0, "w.mp"), 1);
  EXPECT_EQ(std::string(m_charts[0]->name), m_path + ".dcf");
  EXPECT_EQ(m_charts[1], nullptr);
  // Two POIs with two entries each, and the descriptor.
  EXPECT_EQ(rowsOf(18060).size(), 2u);
  EXPECT_EQ(rowsOf(18000).size(), 2u);
  const auto descriptors = rowsOf(60870);
  ASSERT_EQ(descriptors.size(), 1u);
  EXPECT_EQ(text(descriptors[0], 60010), u"Test");
  EXPECT_EQ(number(descriptors[0], 61090), 77.0);
  EXPECT_EQ(number(descriptors[0], 61080), 20.0);
  EXPECT_EQ(number(descriptors[0], 61069), 3.0);
  // The count is of objects made, not of sections: the single POI on this level counts twice
  // because its entry has two blocks.
  EXPECT_TRUE(m_log.printed("Level 24: 2 objects"));
  EXPECT_TRUE(m_log.printed("Level 22: 2 objects"));
  EXPECT_FALSE(m_log.printedPrefix("*** "));
}

TEST_F(PolishLoadTest, OneChartPerLevel) {
  const std::string file = header() + poiSection("Data0=(52.0,21.0)") + poiSection("Data2=(52.01,21.01)") +
                          poiSection("Data4=(52.02,21.02)");  // level 4 has no bit count
  // Data stands on levels 0, 2 and 4, but level 4 has no bit count and gets no chart, which leaves
  // two.
  ASSERT_EQ(load(file, kLoadScheme, kPolishFlagChartPerLevel, "w.mp"), 2);
  // Cutting two characters removes "mp" and keeps the dot, so "w.mp" gives "w." and then
  // "w.A.dcf".
  const std::string stem = m_path.substr(0, m_path.size() - 2);
  EXPECT_EQ(std::string(m_charts[0]->name), stem + "A.dcf");
  ASSERT_NE(m_charts[1], nullptr);
  // Slots are filled without gaps while the letter follows the level: level 2 sits in slot 1 but
  // is named C.
  EXPECT_EQ(std::string(m_charts[1]->name), stem + "C.dcf");
  EXPECT_EQ(m_charts[2], nullptr);
  EXPECT_EQ(rowsOf(18060, 0).size(), 1u);
  EXPECT_EQ(rowsOf(18060, 1).size(), 1u);
  // The last argument picks the chart. Attribute 1703 holds the bit count of the level the row was
  // made for, here 20 for level 2.
  EXPECT_EQ(number(rowsOf(18060, 1)[0], 1703, 1), 20.0);
}

TEST_F(PolishLoadTest, BaseOnlyIgnoresOtherLevels) {
  const std::string file =
      header("Level3=18\n") + poiSection("Data0=(52.0,21.0)\nData3=(52.0,21.0)") + poiSection("Data3=(52.05,21.05)");
  // The base-only flag wins over the per-level flag. Level 3 has a bit count and data of its own,
  // but its points are skipped, so the second POI disappears and the first keeps its 24-bit row.
  ASSERT_EQ(load(file, kLoadScheme, kPolishFlagBaseOnly | kPolishFlagChartPerLevel), 1);
  EXPECT_EQ(rowsOf(18060).size(), 1u);
  EXPECT_EQ(number(rowsOf(18060)[0], 1703), 24.0);
}

TEST_F(PolishLoadTest, HeaderKeysAndTheirMessages) {
  const std::string file = "[IMG ID]\nName=Bad levels\nLevels=2\nLevel0=24\nlevel1=20\nLevel10=12\nLevel3 =14\n"
                           "LevelX=1\nRegionMap=Y\nGeneralMap=1\nPointView=(52.5, 21.5)\nLeftSideTraffic=y\n"
                           "Copyright=Us\nLite=1\n[END-IMG ID]\n" +
                          poiSection("Data0=(52.0,21.0)");
  ASSERT_EQ(load(file, kLoadScheme), 1);
  EXPECT_EQ(printed("***** ["), (std::vector<std::string>{"***** [6] cannot read scale level: Level10=12",
                                                         "***** [7] cannot read scale level: Level3 =14"}));
  EXPECT_TRUE(m_log.printed("* warning: 'RegionMap' already defined, 'GeneralMap' ignored"));
  const std::int32_t d = rowsOf(60870)[0];
  EXPECT_EQ(number(d, 61220), 1.0);
  // PointView= is split into latitude and longitude; the blank after its comma does no harm.
  EXPECT_EQ(number(d, 61160), 52.5);
  EXPECT_EQ(number(d, 61170), 21.5);
  EXPECT_EQ(number(d, 61100), 1.0);
  EXPECT_EQ(number(d, 61200), 1.0);
  EXPECT_EQ(text(d, 61070), u"Us");
  EXPECT_EQ(number(d, 61069), 0.0);
}

TEST_F(PolishLoadTest, LineMessagesOfTheSecondPass) {
  const std::string file = header() + "[Countries]\nData0=(52.0,21.0)\n[END-Countries]\n" +
                          poiSection("Data0=(52.0,21.0),(nothing\nData0=garbage") + poiSection("Data0=(52.0,21.0)");
  ASSERT_EQ(load(file, kLoadScheme), 1);
  EXPECT_EQ(printed("*** ["), (std::vector<std::string>{"*** [12] unexpected token 'Data'",
                                                       "*** [18] cannot read/translate coordinates"}));
  EXPECT_EQ(rowsOf(18060).size(), 2u);  // the first point of line 17 and the second POI
}

TEST_F(PolishLoadTest, UnknownTypesLevelsAndLoadingTime) {
  std::vector<std::int64_t> clock = {1000, 60000};
  m_job.clockMs = [&clock] {
    const std::int64_t now = clock.front();
    // The last value stays in the list, so the clock can be asked any number of times after the
    // first reading and front() never meets an empty vector.
    if (clock.size() > 1) clock.erase(clock.begin());
    return now;
  };
  const std::string file = header() + poiSection("Data0=(52.0,21.0)", "", "0x4400") + poiSection("Data0=(52.0,21.0)", "", "0x4400") +
                           "[POLYLINE]\nType=0x1C\nData0=(52.0,21.0),(52.0,21.01)\n[END]\n" + poiSection("Data0=(52.1,21.0)");
  ASSERT_EQ(load(file, kLoadScheme), 1);
  EXPECT_EQ(printed("* warning: unknown"),
            (std::vector<std::string>{"* warning: unknown POI 0x4400 at [11]", "* warning: unknown POLYLINE 0x1C at [21]"}));
  // Two default points and the two rows of the known POI make four; the unknown polyline adds
  // nothing to the count.
  EXPECT_TRUE(m_log.printed("Level 24: 4 objects"));
  // 60000 - 1000 = 59000 ms, shown as minutes and seconds. The hour part appears only in the
  // longer run below: 3725000 ms = 3600 + 2 * 60 + 5 seconds.
  EXPECT_TRUE(m_log.printed(m_path + " -- loading time 0'59\""));
  EXPECT_EQ(rowsOf(18000).size(), 3u);  // two default points and the second entry of 0x2F01

  // The first load used up the readings, so the clock is refilled before the second.
  clock = {0, 3725000};
  ASSERT_EQ(load(file, kLoadScheme, kPolishFlagPlaceholders), 1);
  EXPECT_TRUE(m_log.printed(m_path + " -- loading time 1h02'05\""));
  // The first load had printed two of these, so an empty list also shows that load() starts from a
  // fresh log.
  EXPECT_TRUE(printed("* warning: unknown").empty());
  EXPECT_EQ(rowsOf(501).size(), 1u);
}

TEST_F(PolishLoadTest, AnExceptionInTheSecondPassStillFinishes) {
  m_secondPassLine = [](std::int32_t line) {
    if (line == 16) throw std::runtime_error("test");
  };
  const std::string file = header() + poiSection("Data0=(52.0,21.0)") + poiSection("Data0=(52.1,21.1)");
  ASSERT_EQ(load(file, kLoadScheme), 1);
  EXPECT_TRUE(m_log.printed("***** [16] unhandled exception"));
  EXPECT_EQ(rowsOf(18060).size(), 1u);
  EXPECT_TRUE(m_log.printedPrefix(m_path + " -- loading time"));
}

TEST_F(PolishLoadTest, ProgressAndWaitCursor) {
  int cursor = 0;
  // Switching off weighs 100 against 1 for switching on, so a single call with false makes the sum
  // negative even if the cursor was switched on several times.
  m_job.waitCursor = [&cursor](bool on) { cursor += on ? 1 : -100; };
  // Starts as disabled so that the later check can tell a restored setting from one the load left
  // switched on.
  m_log.progressEnabled = 0;
  ASSERT_EQ(load(header() + poiSection("Data0=(52.0,21.0)"), kLoadScheme, kPolishFlagProgress), 1);
  EXPECT_EQ(m_log.progressEnabled, 0);  // restored
  ASSERT_FALSE(m_log.progressStarts.empty());
  EXPECT_EQ(m_log.progressStarts.front(), std::make_pair(std::string("Loading..."), 15));
  EXPECT_LT(cursor, 0);  // switched off at the end
}

}  // namespace

namespace {

class PolishScaleLevelTest : public polish_test::PolishFileTest {};

TEST_F(PolishScaleLevelTest, LevelOffsetsBecomeMinimumScales) {
  // The graphic library's scale table is the section keyed 3285556504.
  const std::string library = write("levels.shm", "+3285556504 { int4 level_2 4444; int4 level_3 3333; }\n");
  // The library's path is written into the scheme, because the loader learns of the library from
  // the scheme's graphlib entry and not from an argument.
  const std::string scheme = "string graphlib \"" + library + "\";\n" + R"(
poi_2F01 { P18060 { int2 level 3; } }
polyline_0006 { ROADS { int2 level 2; } }
)";
  const std::string file = header() + "[POI]\nType=0x2F01\nData0=(52.0,21.0)\n[END]\n" +
                           "[POLYLINE]\nType=0x6\nData0=(52.0,21.0),(52.0,21.01)\n[END]\n";
  ASSERT_EQ(load(file, scheme, kPolishFlagLevelScales), 1);
  const auto roads = rowsOf(60160), points = rowsOf(18060);
  ASSERT_EQ(roads.size(), 1u);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(number(roads[0], 1703), 24.0);
  EXPECT_EQ(number(roads[0], 133), 50000000.0);  // the smallest offset
  EXPECT_EQ(number(points[0], 1703), 24.0);
  // An entry with level 3 takes its scale from level_3 of the table. The road's level 2 gives
  // 50000000 above, not the 4444 stored under level_2.
  EXPECT_EQ(number(points[0], 133), 3333.0);

  // Without a library the switch is dropped with a warning; offsets stay out.
  ASSERT_EQ(load(file, "poi_2F01 { P18060 { int2 level 3; } }", kPolishFlagLevelScales), 1);
  EXPECT_TRUE(m_log.printed("*warning: cannot create intermediate scale levels - no graphic library"));
  EXPECT_EQ(number(rowsOf(18060)[0], 1703), 24.0);
  // The attribute must be absent, not zero: number() gives an optional, and a stored 0 would fail
  // here.
  EXPECT_FALSE(number(rowsOf(18060)[0], 133));
}

TEST_F(PolishScaleLevelTest, LevelValuesAsBitCountsWithDerivedLevels) {
  // With 0x100 a level value names the bit count of a later level: the
  // object is made up to that level. The last declared level and those after
  // it are derived, 2 bits less each, down to 12.
  const std::string scheme = "poi_2F01 { P18060 { int2 level 20; } }";
  const std::string file = "[IMG ID]\nLevels=5\nLevel0=24\nLevel1=22\nLevel2=20\nLevel3=18\nLevel4=99\n"
                           "[END-IMG ID]\n[POI]\nType=0x2F01\nData0=(52.0,21.0)\n[END]\n";
  ASSERT_EQ(load(file, scheme, kPolishFlagDeriveLevels), 1);
  std::vector<double> bits;
  for (const std::int32_t row : rowsOf(18060)) bits.push_back(*number(row, 1703));
  std::sort(bits.begin(), bits.end());
  // The level value 20 matches Level2, so the single point gets rows for 24, 22 and 20 bits and
  // none for 18.
  EXPECT_EQ(bits, (std::vector<double>{20, 22, 24}));
  // Level3 keeps its 18 bits, the declared 99 of Level4 is replaced by 16, and 14 and 12 follow,
  // so the smallest bit count in the descriptor is 12.
  EXPECT_EQ(number(rowsOf(60870)[0], 61080), 12.0);
  // Without the flag the same value 20 no longer selects a range of levels: one row is left, and
  // the descriptor's smallest bit count is the declared 18.
  ASSERT_EQ(load(file, scheme), 1);
  EXPECT_EQ(rowsOf(18060).size(), 1u);
  EXPECT_EQ(number(rowsOf(60870)[0], 61080), 18.0);
}

}  // namespace
