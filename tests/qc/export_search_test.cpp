// The POI section on a POI search written by the packaged-map export's own
// writer (version 10, scrambled records, 32 x 32 tiles).

#include <gtest/gtest.h>

#include "export/pois/poi_index_builder.h"
#include "tests/qc/qc_fixture.h"

namespace {

// Builds a small POI search with the export's builder, stores its bytes as the kit map's "Kit.poi"
// and checks what the checker reads back. The helper fills one attribute, with a number in word or
// text in wide. The builder is initialised, started and given its town before the points, then
// written to a file and destroyed before the check runs.
PoiAttr exportAttribute(std::uint16_t code, std::uint32_t type, std::uint32_t word, std::u16string wide = {}) {
  PoiAttr attr;
  attr.code = code;
  attr.type = type;
  attr.word = word;
  attr.wide = std::move(wide);
  return attr;
}

TEST(QcExportedSearch, PoiSearchOfTheExport) {
  kwtest::TempFolder folder;
  PoiIndexBuilder builder;
  PoiIndexBuilder_Init(&builder);
  PoiIndexBuilder_Start(&builder, "GeneralPOI");
  ASSERT_EQ(PoiIndexBuilder_AddTown(&builder, u"Vaduz"), 0);
  const struct {
    double lat, lon;
    std::uint32_t code;
    std::u16string name;
  } points[] = {{47.14, 9.52, 100, u"Town hall"}, {47.16, 9.58, 200, u"Museum"}, {47.2, 9.6, 999, u"Old bridge"},
                {47.05, 9.49, 300, u"Bakery"}};
  for (const auto& p : points)
    ASSERT_EQ(PoiIndexBuilder_AddPoi(&builder, p.lat, p.lon, 0, p.code,
                                     {exportAttribute(17501, 4, 0, p.name), exportAttribute(5, 1, 42)}, 0),
              1);
  const auto file = folder.path() / "export.poi";
  ASSERT_EQ(PoiIndexBuilder_Write(&builder, file), 1);
  PoiIndexBuilder_Destroy(&builder);

  const auto result = qctest::check(qctest::KitMap().member("Kit.poi", kwtest::readFile(file)).write(folder.path() / "map"));
  // The codes go in as 100, 200, 999, 300 and must come out ascending, padded to five digits.
  EXPECT_EQ(qctest::section(result.report, "Poi file testing"),
            "\t\tScanned 0 regions, 4 pois.\r\n\r\n"
            "\t\tMap contains 4 POI codes.\r\n"
            "\t\t00100, 00200, 00300, 00999, \r\n");
  // An unknown code does not hide its point: the entry is listed first and the error follows
  // directly.
  EXPECT_NE(result.poiList.find("\t\tPOI:999. Old bridge Attr:5. '42' Lat=47.200000 Lon=9.600000\r\n"
                                "\t\tError! Unknown POI object code 999.\r\n"),
            std::string::npos)
      << result.poiList;
  // Two of the four names have two words, so listing a point once per word would give six entries.
  EXPECT_EQ(qctest::occurrences(result.poiList, "\t\tPOI:"), 4u) << "names of two words are listed once";
}

}  // namespace
