// The default scheme "PolishConverter.shm" as the programs find it: it
// compiles, names 'city_plan', every entry is a valid template of the
// repository's dictionary, and a file of every road type the writer makes
// loads through it without a message.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "convert/conv_text.h"
#include "import/polish/polish_scheme.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_node_values.h"
#include "tests/import/polish/polish_file_fixture.h"

namespace {

// Checks the default scheme found among the data files, first by itself and then in use. The first
// test compiles it, turns the entries of its poi_, polyline_ and polygon_ types into templates,
// and compares the road templates with a table of class and form. The second loads a small
// generated map through the same scheme and expects no complaints in the log. The road types in
// the two tests match, so a type added to one belongs in the other.
class PolishConverterDataTest : public polish_test::WorkChartTest {};

TEST_F(PolishConverterDataTest, CompilesAndEveryEntryIsAValidTemplate) {
  const auto found = platform::win::findDataFile("PolishConverter.shm");
  ASSERT_TRUE(found);
  char message[DICT_ERROR_TEXT_SIZE] = {};
  polish_test::SchemeTree scheme(Dict_CompileFile(found->string().c_str(), message));
  ASSERT_TRUE(scheme) << message;
  EXPECT_STREQ(message, "");
  std::int32_t code = 0;
  EXPECT_EQ(SchemeDictionaryName(&scheme->root, code), "city_plan");
  EXPECT_EQ(code, 64003);

  int entries = 0;
  for (int i = 0; i < dictionary::countOf(&scheme->root); ++i) {
    const DictNode* type = dictionary::childAt(&scheme->root, i);
    // A node may have no name, and a std::string must not be built from a null pointer.
    const std::string name = type->name ? type->name : "";
    // rfind with position 0 matches at the start of the name only, which makes it a prefix test.
    if (name.rfind("poi_", 0) != 0 && name.rfind("polyline_", 0) != 0 && name.rfind("polygon_", 0) != 0) continue;
    for (int e = 0; e < SchemeEntryCount(&scheme->root, name.c_str()); ++e) {
      ObjTemplate t;
      EXPECT_NE(SchemeEntryTemplate(m_job, t, name.c_str(), &scheme->root, e, m_dictionary), nullptr) << name;
      ++entries;
    }
  }
  // Guards against an empty pass: if no type name matched, the loop would check nothing and still
  // succeed.
  EXPECT_GT(entries, 100);
  // The text after << is evaluated only on failure, so front() is not called on an empty log when
  // the check passes.
  EXPECT_FALSE(m_log.printedPrefix("*****")) << m_log.lines.front();

  // Every road type the writer produces is a road with the class and form
  // that the writer turns back into the type.
  const struct {
    // A value of -1 means that the template must not set the attribute. Class alone does not
    // identify a type: 0008, 0009 and 000C all have class 3 and differ by the forms 3, 21 and 1.
    const char* type;
    std::int32_t roadClass;
    std::int32_t form;
  } roads[] = {{"polyline_0000", -1, -1}, {"polyline_0001", 9, -1},  {"polyline_0002", 10, -1},
               {"polyline_0003", 17, -1}, {"polyline_0004", 1, -1},  {"polyline_0005", 2, -1},
               {"polyline_0006", 4, -1},  {"polyline_0007", 5, -1},  {"polyline_0008", 3, 3},
               {"polyline_0009", 3, 21},  {"polyline_000A", 12, -1}, {"polyline_000B", 11, -1},
               {"polyline_000C", 3, 1},   {"polyline_0016", 7, -1},  {"polyline_0043", 2, 6},
               {"polyline_0047", 15, -1}, {"polyline_0048", 6, -1},  {"polyline_0049", 18, -1}};
  for (const auto& road : roads) {
    ObjTemplate t;
    ASSERT_NE(SchemeEntryTemplate(m_job, t, road.type, &scheme->root, 0, m_dictionary), nullptr) << road.type;
    EXPECT_EQ(t.objectClass, 60160) << road.type;
    std::int32_t roadClass = -1, form = -1;
    for (const auto& [attr, value] : t.smallIntegers) {
      if (attr == 17508) roadClass = value;
      if (attr == 1697) form = value;
    }
    EXPECT_EQ(roadClass, road.roadClass) << road.type;
    EXPECT_EQ(form, road.form) << road.type;
  }
}

}  // namespace

namespace {

class PolishConverterLoadTest : public polish_test::PolishFileTest {};

TEST_F(PolishConverterLoadTest, EveryWrittenRoadTypeAndCommonObjectsLoadCleanly) {
  const auto found = platform::win::findDataFile("PolishConverter.shm");
  ASSERT_TRUE(found);
  std::ifstream in(*found);
  std::stringstream scheme;
  scheme << in.rdbuf();
  // The tables are chained by index: CityIdx=1 leads to Warszawa, its region 1 to Mazowieckie, and
  // that region's country 1 to Poland. The roads name only the city, yet must end up with the
  // country too.
  std::string file = polish_test::header("Copyright=Test data\n") + "[Countries]\nCountry1=Poland\n[END-Countries]\n" +
                     "[Regions]\nRegion1=Mazowieckie\nCountryIdx1=1\n[END-Regions]\n" +
                     "[Cities]\nCity1=Warszawa\nRegionIdx1=1\n[END-Cities]\n";
  const unsigned roadTypes[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9,
                                0xA, 0xB, 0xC, 0x16, 0x43, 0x47, 0x48, 0x49};
  // Each road runs north at its own longitude, 0.002 degrees from the last, so no two roads share
  // a point.
  double lon = 21.0;
  for (const unsigned type : roadTypes) {
    file += ConvFormat("[POLYLINE]\nType=0x%X\nLabel=Road %u\nCityIdx=1\nRouteParam=3,1,0,0,0,0,0,0,0,0,0,0\n"
                       "Data0=(52.0,%.4f),(52.001,%.4f)\n[END]\n",
                       type, type, lon, lon);
    lon += 0.002;
  }
  for (const char* poi : {"0x2A00", "0x2F01", "0x2C02", "0x6100", "0x0800"})
    file += std::string("[POI]\nType=") + poi + "\nLabel=Place\nHouseNumber=1\nStreetDesc=Main\nData0=(52.01,21.0)\n[END]\n";
  file += "[POLYGON]\nType=0x50\nLabel=Wood\nData0=(52.02,21.0),(52.02,21.01),(52.03,21.01)\n[END]\n";
  ASSERT_EQ(load(file, scheme.str(), kPolishFlagProgress), 1);
  // The space in this prefix keeps it from matching lines that start with five stars, hence the
  // separate check below.
  EXPECT_TRUE(printed("*** ").empty()) << printed("*** ").front();
  EXPECT_TRUE(printed("* warning: unknown").empty());
  EXPECT_TRUE(printed("*****").empty());
  const auto roads = rowsOf(60160);
  // One object per record: no road may be dropped or split.
  EXPECT_EQ(roads.size(), std::size(roadTypes));
  for (const std::int32_t row : roads) {
    EXPECT_EQ(text(row, 61063), u"Warszawa");
    EXPECT_EQ(text(row, 61064), u"Poland");
    EXPECT_TRUE(number(row, 60407));
  }
  EXPECT_EQ(rowsOf(60450).size(), 1u);
  EXPECT_EQ(rowsOf(18005).size(), 1u);
  EXPECT_FALSE(rowsOf(60020).empty());
}

}  // namespace
