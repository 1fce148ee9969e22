// The workbench's packaged map: the "Catalog" reader, the two containers,
// member lookup, extraction and member streams with their loose copies.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "chart/model/detail/element_rows.h"
#include "kwlib/workbench/kwlib.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/codepage.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/packed_fixture.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

using kwlib::workbench::QnmExtent;
using kwlib::workbench::QnmMap;
using kwlib::workbench::QnmValue;
using kwtest::CatalogText;
namespace wb = kwlib::workbench;
namespace catalog = kwlib::catalog;

constexpr std::int32_t kMinCoordinate = static_cast<std::int32_t>(0x80000000u);

// Degrees to map units, with 2^30 units for 90 degrees and the fraction cut off: 55.5 gives
// 662140791. The input must stay below 180, because 180 is 2^31 and does not fit; the limits are
// therefore written out as constants in the tests.
std::int32_t coordinate(double degrees) { return static_cast<std::int32_t>(degrees * (1073741824.0 / 90.0)); }

// Extent arguments run north, west, south, east, then centre latitude, centre longitude and scale.
// The code page is included because a catalogue with named layers is refused without one.
CatalogText headerAndExtent(bool lfOnly = false) {
  CatalogText text(lfOnly);
  text.key("#title:", "Town").key("#codepage:", "1251").extent(56, 37, 55, 38, 55.5, 37.5, 20000);
  return text;
}

class WorkbenchQnmMap : public ::testing::Test {
 protected:
  // Writes name.qnm holding the catalogue and members, and opens it.
  int open(const std::string& catalogue, std::vector<std::pair<std::string, std::string>> members = {},
           const std::string& name = "map.qnm") {
    path = (folder.path() / name).string();
    members.insert(members.begin(), {"Catalog", catalogue});
    // A package that could not be written gives -1, which keeps it apart from the 0 of a map that
    // refused to open.
    if (!kwtest::makeZip(path, members)) return -1;
    return map.Open(path.c_str(), &kind, &extent);
  }
  std::int32_t slot(std::uint32_t n) const { return catalog::valueAt(map.tables(), n); }
  // Goes through GetValue, unlike slot, which reads the value table directly. A slot that holds
  // something other than text also comes back as "<absent>".
  std::string textSlot(std::uint32_t n) const {
    QnmValue value;
    return map.GetValue(n, &value) && value.kind == wb::kValueText ? value.text : "<absent>";
  }
  // A failed read is recorded as a test failure but does not stop the test, so the caller still
  // gets a group, with whatever it holds by then.
  catalog::QnmCellGroup group(std::uint32_t i) const {
    catalog::QnmCellGroup g;
    EXPECT_TRUE(catalog::readGroup(map.tables().groups, i, &g));
    return g;
  }
  catalog::QnmLayer layer(std::uint32_t i) const {
    catalog::QnmLayer l;
    EXPECT_TRUE(catalog::readLayer(map.tables().layers, i, &l));
    return l;
  }
  // Turns a null result into a visible word, since building a string from a null pointer is not
  // allowed.
  std::string poolText(std::uint32_t offset) const {
    const char* t = catalog::textAt(map.tables(), offset);
    return t ? t : "<none>";
  }

  // Declared before map, so it is destroyed after it and the map is gone before the folder object
  // is.
  kwtest::TempFolder folder;
  std::string path;
  QnmMap map;
  // Starts at neither of the two container kinds, 0 for the zip package and 1 for the own
  // container, so a check of either shows that Open set it.
  int kind = -1;
  QnmExtent extent;
};

TEST_F(WorkbenchQnmMap, HeaderKeysAndDefaults) {
  CatalogText text;
  // The repeated title shows that the first value of a key is kept: slot 3 reads "Main Road" and
  // not "Second".
  text.key("#title:", "Main Road  |x").key("#title:", "Second").key("#loctitle:", "   ");
  text.key("#scale:", "25000").key("#uniqueid:", "-7").key("#globalMap:", "1").key("#generalMap:", "0");
  text.line("#font:Ari").line("#font:").line("#*poi.txt").line("#unknown:1");
  text.extent(56, 37, 55, 38, 0, 0, 0).cell("0100a1.qnm", 55.9, 37.1, 55.8, 37.2);
  ASSERT_EQ(open(text.text()), 1);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(textSlot(3), "Main Road");  // the bar ends the value, trailing blanks go
  EXPECT_EQ(textSlot(4), "<absent>");   // only blanks
  EXPECT_EQ(slot(2), -7);
  EXPECT_EQ(slot(84), 1);  // the first of the two keys wins
  EXPECT_EQ(slot(wb::kSlotScale), 25000);  // the line's 0 takes "#scale:"
  EXPECT_EQ(slot(wb::kSlotCentreLatitude), coordinate(55.5));  // midpoints
  EXPECT_EQ(slot(wb::kSlotCentreLongitude), coordinate(37.5));
  EXPECT_EQ(textSlot(44), "Router.ndx");
  EXPECT_EQ(textSlot(64), "map.tnm");
  EXPECT_EQ(slot(1), 0);
  EXPECT_EQ(slot(28), 0);
  EXPECT_EQ(slot(83), 0);
  // The "#font:" line with nothing after it counts as well.
  EXPECT_EQ(slot(wb::kSlotFontCount), 2);
  EXPECT_EQ(slot(wb::kSlotStarCount), 1);
  // Without any "#$" line the count is -1 and not 0.
  EXPECT_EQ(map.GetRegionMapCount(), -1);
  EXPECT_EQ(extent.west, coordinate(37));
  EXPECT_EQ(extent.north, coordinate(56));
  double longitude = 0, latitude = 0;
  std::int32_t scale = 0;
  // The scale is the return value as well as the third output, and longitude comes before latitude
  // in the arguments.
  EXPECT_EQ(map.GetCentre(&longitude, &latitude, &scale), 25000);
  EXPECT_NEAR(latitude, 55.5, 1e-6);
  EXPECT_NEAR(longitude, 37.5, 1e-6);
  QnmValue value;
  EXPECT_TRUE(map.GetValue(0, &value));  // the open archive
  EXPECT_EQ(value.kind, wb::kValueArchive);
  EXPECT_FALSE(map.GetValue(25, &value));  // never offered
  EXPECT_FALSE(map.GetValue(94, &value));
  EXPECT_FALSE(map.GetValue(95, &value));

  // Neither the extent line nor a "#scale:" key gives a scale here, so slot kSlotScale falls back
  // to 50000.
  QnmMap noScale;
  ASSERT_TRUE(kwtest::makeZip((folder.path() / "b.qnm").string(),
                              {{"Catalog", CatalogText().key("#title:", "B").extent(1, 1, 0, 2, 0.5, 1.5, 0).cell("c.qnm", 1, 1, 0, 2).text()}}));
  ASSERT_EQ(noScale.Open((folder.path() / "b.qnm").string().c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(catalog::valueAt(noScale.tables(), wb::kSlotScale), 50000);
  EXPECT_EQ(catalog::valueAt(noScale.tables(), wb::kSlotCentreLatitude), coordinate(0.5));  // given, kept
}

TEST_F(WorkbenchQnmMap, RegionMapListAndDegreesAtTheLimits) {
  CatalogText text;
  // The latitudes and longitudes reach or pass what 32 bits hold. 180 would be 2^31 and is held at
  // 0x7FFFFFFF, as is 200, while -180 is exactly the smallest value and -90 is -2^30.
  text.line("#$child1.qnm").line("#$child2.qnm").extent(180, -180, -90, 200, 1, 1, 5000);
  text.cell("c.qnm", 1, 1, 0, 2);
  ASSERT_EQ(open(text.text()), 1);
  EXPECT_EQ(slot(83), 1);
  EXPECT_EQ(map.GetRegionMapCount(), 2);
  EXPECT_EQ(slot(wb::kSlotNorth), 0x7FFFFFFF);
  EXPECT_EQ(slot(wb::kSlotWest), kMinCoordinate);
  EXPECT_EQ(slot(wb::kSlotEast), 0x7FFFFFFF);
  EXPECT_EQ(slot(wb::kSlotSouth), -1073741824);
}

TEST_F(WorkbenchQnmMap, CellsFormGroupsNamedByTheirCommonPrefix) {
  CatalogText text = headerAndExtent();
  // The first three cells share their scale values and the start of their names and form one
  // group. The fourth differs in both and gets its own, whose name stays whole because there is
  // nothing to shorten it against.
  text.cell("0100a1.qnm", 55.9, 37.1, 55.8, 37.2, {50000, 0, 3});
  text.cell("0100a2.qnm", 55.8, 0.0, 55.7, 37.3, {50000, 0, 3});  // on the prime meridian: kept
  text.cell("0100b3.qnm", 55.7, 37.3, 55.6, 37.4, {50000, 0, 3});
  text.cell("0200c1.qnm", 55.6, 37.4, 55.5, 37.5, {100000, 20000, 3, 1});
  ASSERT_EQ(open(text.text()), 1);
  ASSERT_EQ(map.tables().cells.count, 4u);
  ASSERT_EQ(map.tables().groups.count, 2u);
  const auto first = group(0), second = group(1);
  // The prefix is common to all three names: the first two alone would give "0100a", and
  // "0100b3.qnm" cuts it to "0100".
  EXPECT_EQ(poolText(first.name), "0100");
  EXPECT_EQ(first.cellCount, 3);
  EXPECT_EQ(first.firstScale, 50000);
  EXPECT_EQ(first.secondScale, -1);  // 0 means none
  // The box is the union of the cells' boxes, and the 0 comes from the second cell. A longitude of
  // 0 is a real position here, not a missing one.
  EXPECT_EQ(first.box.west, 0);
  EXPECT_EQ(first.box.north, coordinate(55.9));
  EXPECT_EQ(poolText(second.name), "0200c1.qnm");
  // Groups point into the cell table by index, so the second begins after the three cells of the
  // first.
  EXPECT_EQ(second.firstCell, 3);
  EXPECT_EQ(second.secondScale, 20000);
  const auto only = layer(0);
  EXPECT_EQ(only.groupCount, 2);
  EXPECT_EQ(only.visible, 1u);
  EXPECT_EQ(only.box.south, coordinate(55.5));

  // The cell record at the published offsets.
  const auto* cell = static_cast<const std::uint8_t*>(map.tables().cells.items) + 3 * 60;
  // Cell records are 60 bytes long, so the pointer stands at the fourth cell. Its first field is
  // an offset into the text pool, not the text.
  EXPECT_EQ(poolText(platform::bytes::loadU32le(cell)), "0200c1.qnm");
  EXPECT_EQ(platform::bytes::loadI32le(cell + 4), coordinate(37.4));
  EXPECT_EQ(platform::bytes::loadI32le(cell + 16), coordinate(55.6));
  EXPECT_EQ(platform::bytes::loadI32le(cell + 20), -1);
  EXPECT_EQ(platform::bytes::loadI32le(cell + 28), 39);
  EXPECT_EQ(platform::bytes::loadU32le(cell + 32), 1u);
  EXPECT_EQ(platform::bytes::loadI32le(cell + 40), 3);
  const auto* groupBytes = static_cast<const std::uint8_t*>(map.tables().groups.items) + 36;
  // Group records are 36 bytes long, which puts the second group at byte 36. The fields at 32 and
  // 34 are its first cell and its cell count, 3 and 1.
  EXPECT_EQ(platform::bytes::loadI32le(groupBytes), 100000);
  EXPECT_EQ(platform::bytes::loadI32le(groupBytes + 4), 20000);
  EXPECT_EQ(platform::bytes::loadU16le(groupBytes + 32), 3);
  EXPECT_EQ(platform::bytes::loadU16le(groupBytes + 34), 1);
}

// LF-only text reads like CR LF text: no number reader swallows a line end.
TEST_F(WorkbenchQnmMap, LineFeedTextReadsLikeCarriageReturnLineFeed) {
  for (bool lfOnly : {false, true}) {
    CatalogText text = headerAndExtent(lfOnly);
    // These cell lines end after three numbers. A number reader that ran over the line end would
    // take the start of the next line for the fourth, which is the flags.
    text.cell("a1.qnm", 55.9, 37.1, 55.8, 37.2, {1, 2, 3}).cell("a2.qnm", 55.8, 37.2, 55.7, 37.3, {1, 2, 3});
    text.line("#roadlines on").cell("a3.qnm", 55.7, 37.3, 55.6, 37.4, {1, 2, 3, 4});
    QnmMap fresh;
    path = (folder.path() / (lfOnly ? "lf.qnm" : "crlf.qnm")).string();
    ASSERT_TRUE(kwtest::makeZip(path, {{"Catalog", text.text()}}));
    ASSERT_EQ(fresh.Open(path.c_str(), nullptr, nullptr), 1) << lfOnly;
    ASSERT_EQ(fresh.tables().cells.count, 3u) << lfOnly;
    catalog::QnmCell cell;
    // Cell 1 stands right before the "#roadlines on" line, so its flags of 0 show that neither the
    // line end nor the option after it leaked in.
    ASSERT_TRUE(catalog::readCell(fresh.tables().cells, 1, &cell));
    EXPECT_EQ(cell.flags, 0u) << lfOnly;
    ASSERT_TRUE(catalog::readCell(fresh.tables().cells, 2, &cell));
    // The 4 is the cell's own fourth number and 0x10 is added by the option that was switched on
    // before it.
    EXPECT_EQ(cell.flags, 4u | 0x10u) << lfOnly;
  }
}

TEST_F(WorkbenchQnmMap, LayersAndTheirMarks) {
  CatalogText text = headerAndExtent();
  // Leaves an area height and an option set at the end of the first block, so that the cell in
  // "Roads" can show that neither carries over.
  text.cell("a.qnm", 55.9, 37.1, 55.8, 37.2).line("#areaheight:20").line("#addresses on");
  text.layer("Roads", "OFF POI").line("#areaheight:5").cell("r.qnm", 55.9, 37.1, 55.8, 37.2);
  text.layer("Hidden", "off").cell("h.qnm", 55.9, 37.1, 55.8, 37.2);
  // The name is "Город" in code page 1251. The layer has no cells, but the option line after it is
  // enough for the catalogue to be accepted.
  text.layer("\xC3\xEE\xF0\xEE\xE4", "poi").line("#citynames on");
  ASSERT_EQ(open(text.text()), 1);
  // Cells before the first layer line belong to a layer of their own, which comes as number 0
  // ahead of the three named ones.
  ASSERT_EQ(map.tables().layers.count, 4u);
  const auto roads = layer(1), hidden = layer(2), town = layer(3);
  EXPECT_EQ(poolText(roads.name), "Roads");
  EXPECT_EQ(roads.visible, 1u);  // "OFF" in capitals keeps the layer visible
  EXPECT_EQ(roads.poi, 1u);      // "POI" in any case marks a POI layer
  EXPECT_EQ(hidden.visible, 0u);
  EXPECT_EQ(hidden.poi, 0u);
  EXPECT_EQ(town.poi, 1u);
  EXPECT_EQ(town.groupCount, 0);
  EXPECT_EQ(std::u16string(catalog::wideAt(map.tables(), town.wideName)), u"Город");
  catalog::QnmCell cell;
  ASSERT_TRUE(catalog::readCell(map.tables().cells, 1, &cell));
  EXPECT_EQ(cell.areaHeight, 5);  // each block starts at 0
  EXPECT_EQ(cell.flags, 0u);      // and with the options off
  EXPECT_EQ(std::u16string(catalog::wideAt(map.tables(), 0)), u"Pellmark");
}

TEST_F(WorkbenchQnmMap, InfRouterCell) {
  CatalogText text = headerAndExtent();
  text.cell("a.qnm", 55.9, 37.1, 55.8, 37.2).cell("@*&InfRouter.qnm", 55.9, 37.1, 55.8, 37.2, {0, 0, 7});
  ASSERT_EQ(open(text.text()), 1);
  // The "@*&" mark in front of the name singles the cell out and is not part of the stored name.
  EXPECT_EQ(textSlot(42), "InfRouter.qnm");
  EXPECT_EQ(slot(43), 1);
  // The 7 is the third number on the marked cell's line.
  EXPECT_EQ(slot(23), 7);

  CatalogText agreeing;
  // The key and the marked cell have to name the same file, but letter case does not count. A
  // truly different name is among the refused catalogues below.
  agreeing.key("#infRouter:", "INFROUTER.QNM").extent(1, 1, 0, 2, 0, 0, 0).cell("@*&InfRouter.qnm", 1, 1, 0, 2);
  QnmMap second;
  ASSERT_TRUE(kwtest::makeZip((folder.path() / "agree.qnm").string(), {{"Catalog", agreeing.text()}}));
  EXPECT_EQ(second.Open((folder.path() / "agree.qnm").string().c_str(), nullptr, nullptr), 1);
}

TEST_F(WorkbenchQnmMap, RefusedCatalogues) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"no #", "1 1 1 0 2 0 0 0\r\nc.qnm 1 1 0 2\r\n"},
      {"header is the last content", CatalogText().key("#title:", "x").text()},
      {"no extent line", CatalogText().key("#title:", "x").line("c.qnm 1 1 0 2").text()},
      {"nothing after the extent line", CatalogText().key("#title:", "x").extent(1, 1, 0, 2, 0, 0, 0).text()},
      {"nothing after a layer line",
       CatalogText().key("#codepage:", "1251").extent(1, 1, 0, 2, 0, 0, 0).cell("c.qnm", 1, 1, 0, 2).layer("L").text()},
      {"named layer without code page",
       CatalogText().key("#title:", "x").extent(1, 1, 0, 2, 0, 0, 0).cell("c.qnm", 1, 1, 0, 2).layer("L").cell("d.qnm", 1, 1, 0, 2).text()},
      {"#layer without <",
       CatalogText().key("#codepage:", "1251").extent(1, 1, 0, 2, 0, 0, 0).cell("c.qnm", 1, 1, 0, 2).line("#layer L").text()},
      {"inf-router names disagree",
       CatalogText().key("#infRouter:", "Other.qnm").extent(1, 1, 0, 2, 0, 0, 0).cell("@*&InfRouter.qnm", 1, 1, 0, 2).text()},
  };
  for (const auto& c : cases) {
    // A new map for each round, so nothing read from an earlier catalogue can affect the result.
    QnmMap fresh;
    const std::string file = (folder.path() / "refused.qnm").string();
    ASSERT_TRUE(kwtest::makeZip(file, {{"Catalog", c.text}}));
    EXPECT_EQ(fresh.Open(file.c_str(), nullptr, nullptr), 0) << c.name;
  }
  QnmMap noCatalogue;
  const std::string file = (folder.path() / "empty.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(file, {{"other", "x"}}));
  EXPECT_EQ(noCatalogue.Open(file.c_str(), nullptr, nullptr), 0);
}

// A package that names a member twice is refused as the map tool and the
// checker refuse it: the workbench would read only the first.
TEST_F(WorkbenchQnmMap, AMemberNameGivenTwiceRefusesThePackage) {
  const std::string catalogue = headerAndExtent().cell("a.qnm", 55.9, 37.1, 55.8, 37.2).text();
  EXPECT_EQ(open(catalogue, {{"a.qnm", "cell"}, {"b.qnm", "cell"}}), 1);
  // "A.qnm" and "a.qnm" count as one name, since lookup ignores letter case. The package gets a
  // file name of its own, so the one opened just before is not overwritten.
  EXPECT_EQ(open(catalogue, {{"a.qnm", "cell"}, {"b.qnm", "cell"}, {"A.qnm", "cell"}}, "twice.qnm"), 0);
}

TEST_F(WorkbenchQnmMap, OpenGoesByTheExtension) {
  const std::string catalogue = headerAndExtent().cell("a.qnm", 55.9, 37.1, 55.8, 37.2).text();
  EXPECT_EQ(open(catalogue, {}, "MAP.QNM"), 1);
  EXPECT_EQ(kind, 0);
  QnmMap zip;
  const std::string zipPath = (folder.path() / "map.zip").string();
  // The content is the same as that of the package accepted above; the .zip extension alone makes
  // the difference.
  ASSERT_TRUE(kwtest::makeZip(zipPath, {{"Catalog", catalogue}}));
  EXPECT_EQ(zip.Open(zipPath.c_str(), nullptr, nullptr), 0);
}

// A small own container: one layer, one group, two cells (one stored, one
// packed member), the name index, pools and a value table.
kwtest::KwmapTables sampleKwmap(bool damagedPackedMember = false) {
  // The length is passed because the pool holds zero bytes. "a.qnm" starts at offset 1, "B.QNM" at
  // 7 and "Router.ndx" at 13; the cell records below use 1 and 7 as their names.
  kwtest::KwmapTables t = kwtest::smallKwmapTables(std::string("\0a.qnm\0B.QNM\0Router.ndx\0", 24), 95);
  const std::string stored = "stored member";
  const std::string packed =
      kwtest::PackedBuilder(4).packed(4, damagedPackedMember ? std::string("\x20\x00\x00\x00", 4) : kwtest::lzfFourA()).bytes();
  t.cells = std::string(120, '\0');  // sized first: memberBase depends on it
  // Member positions in the cell records count from the start of the file, so the base has to be
  // known before the records are built.
  const std::uint32_t base = t.memberBase();
  // The second member follows directly on the first, at base + 13, as "stored member" has 13
  // bytes. The flag of 1 marks it as packed.
  t.cells = kwtest::cellRecord(1, 10, 20, 30, 40, 0, base, static_cast<std::uint32_t>(stored.size())) +
            kwtest::cellRecord(7, 10, 20, 30, 40, 1, base + static_cast<std::uint32_t>(stored.size()),
                               static_cast<std::uint32_t>(packed.size()));
  t.members = stored + packed;
  return t;
}

TEST_F(WorkbenchQnmMap, OwnContainerOpensWithItsTablesAsStored) {
  path = (folder.path() / "map.KWMAP").string();
  // The temporary stream is closed at the end of the statement, so the whole file is on disk
  // before Open reads it.
  std::ofstream(path, std::ios::binary) << sampleKwmap().bytes();
  ASSERT_EQ(map.Open(path.c_str(), &kind, &extent), 1);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(map.openKind(), 1);
  EXPECT_EQ(extent.west, 10);
  EXPECT_EQ(extent.north, 40);
  EXPECT_EQ(textSlot(44), "Router.ndx");
  EXPECT_EQ(slot(wb::kSlotScale), -1);  // no defaults are applied
  std::uint32_t offset = 0, size = 0, flags = 0;
  EXPECT_TRUE(map.FindMember("A.QNM", &offset, &size, &flags));  // letter case ignored
  EXPECT_EQ(size, 13u);
  EXPECT_TRUE(map.FindMember("b.qnm", &offset, &size, &flags));
  EXPECT_EQ(flags, 1u);
  EXPECT_FALSE(map.FindMember("c.qnm", &offset, &size, &flags));

  const std::u16string target = platform::win::utf8ToUtf16((folder.path() / "b.bin").string());
  EXPECT_EQ(map.ExtractMember("B.qnm", target.c_str()), 1);
  // The extracted file holds the unpacked bytes, not the packed block.
  EXPECT_EQ(kwtest::readFile(folder.path() / "b.bin"), "aaaa");
  QnmValue value;
  EXPECT_FALSE(map.GetValue(0, &value));  // no archive
}

// A failed extraction leaves no partial file, and an older copy stays as it was.
TEST_F(WorkbenchQnmMap, FailedExtractionLeavesNothing) {
  path = (folder.path() / "map.kwmap").string();
  std::ofstream(path, std::ios::binary) << sampleKwmap(true).bytes();
  ASSERT_EQ(map.Open(path.c_str(), nullptr, nullptr), 1);
  const std::u16string fresh = platform::win::utf8ToUtf16((folder.path() / "fresh.bin").string());
  EXPECT_EQ(map.ExtractMember("b.qnm", fresh.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "fresh.bin"));
  folder.write("old.bin", "previous copy");
  const std::u16string old = platform::win::utf8ToUtf16((folder.path() / "old.bin").string());
  EXPECT_EQ(map.ExtractMember("b.qnm", old.c_str()), 0);
  EXPECT_EQ(kwtest::readFile(folder.path() / "old.bin"), "previous copy");
  // The two entries are the map and old.bin, so no temporary file of a failed extraction is left
  // either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 2);
  const std::u16string noExtension = platform::win::utf8ToUtf16((folder.path() / "address").string());
  EXPECT_EQ(map.ExtractMember("b.qnm", noExtension.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "address"));
  // The same target works for an undamaged member, so the failure before it came from the member's
  // data and not from the missing extension.
  EXPECT_EQ(map.ExtractMember("a.qnm", noExtension.c_str()), 1);
  EXPECT_EQ(kwtest::readFile(folder.path() / "address"), "stored member");
}

TEST_F(WorkbenchQnmMap, DamagedOwnContainersAreRefused) {
  const struct {
    const char* name;
    // A plain function pointer is enough, as the lambdas capture nothing. They change the tables
    // before bytes() puts the file together.
    void (*damage)(kwtest::KwmapTables&);
  } cases[] = {
      {"empty value table", [](kwtest::KwmapTables& t) { t.values.clear(); }},
      {"packed name pool", [](kwtest::KwmapTables& t) { t.headerFlags = 0x10; }},
      {"72-byte member table", [](kwtest::KwmapTables& t) { t.headerFlags = 0x04; }},
      {"cell name outside the pool", [](kwtest::KwmapTables& t) { platform::bytes::storeU32le(t.cells.data(), 999); }},
      {"name index past the cells", [](kwtest::KwmapTables& t) { t.nameIndex = kwtest::u32Bytes(0) + kwtest::u32Bytes(2); }},
      {"group past the cells", [](kwtest::KwmapTables& t) { platform::bytes::storeU16le(t.groups.data() + 34, 3); }},
      {"layer wide name outside the pool", [](kwtest::KwmapTables& t) { platform::bytes::storeU32le(t.layers.data() + 4, 99); }},
      {"text slot outside the pool", [](kwtest::KwmapTables& t) { platform::bytes::storeU32le(t.values.data() + 4 * 44, 500); }},
      {"text pool without terminator", [](kwtest::KwmapTables& t) { t.texts.back() = 'x'; }},
  };
  for (const auto& c : cases) {
    // Each case starts from undamaged tables, so a refusal can be put down to the one change made
    // to them.
    kwtest::KwmapTables tables = sampleKwmap();
    c.damage(tables);
    const std::string file = (folder.path() / "damaged.kwmap").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << tables.bytes();
    QnmMap fresh;
    EXPECT_EQ(fresh.Open(file.c_str(), nullptr, nullptr), 0) << c.name;
  }
  const std::string truncated = (folder.path() / "short.kwmap").string();
  std::ofstream(truncated, std::ios::binary) << sampleKwmap().bytes().substr(0, 200);
  QnmMap fresh;
  EXPECT_EQ(fresh.Open(truncated.c_str(), nullptr, nullptr), 0);
  // A refusal of the file's structure leaves its reason on the map, as the packed decoder does on
  // its stream.
  EXPECT_NE(fresh.LastFault().kind, kwlib::FaultKind::kNone);
}

// A search-style member whose header's u16 at 6, 8 and 10 say which copy is newer.
std::string searchMember(std::uint16_t stamp, std::size_t size, char fill) {
  std::string bytes(size, fill);
  // Six bytes are replaced by six, so the member keeps its size. That needs a size of at least 12;
  // a shorter string would grow.
  bytes.replace(6, 6, kwtest::u16Bytes(stamp) + std::string(4, '\0'));  // the u16 at 8 and 10 equal
  return bytes;
}

TEST_F(WorkbenchQnmMap, MemberStreamsAndLooseCopies) {
  CatalogText text;
  text.key("#roads:", "roads.sdt").key("#mapTowns:", "towns.tnm").key("#coverage:", "../escape.qnm");
  text.extent(1, 1, 0, 2, 0, 0, 0).cell("c.qnm", 1, 1, 0, 2);
  // Of the three names given by keys, only "roads.sdt" is in the archive, so the other two can
  // come only from outside it.
  ASSERT_EQ(open(text.text(), {{"roads.sdt", searchMember(5, 300, 'm')}}), 1);
  const std::string folderText = folder.text();
  const std::uint32_t roads = 56, towns = 64, coverage = 40;

  // Missing from the archive: the loose file beside the map.
  EXPECT_EQ(map.OpenMemberStream(folderText.c_str(), towns, true, true, false), nullptr);
  // The same call gave nothing a moment ago and now finds the file, so the folder is looked at on
  // each call.
  folder.write("towns.tnm", "loose towns");
  KwStream* stream = map.OpenMemberStream(folderText.c_str(), towns, true, true, false);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetSize(), 11u);
  KwStreamPtr_Delete(&stream);
  // A name that would leave the folder is never opened as a loose file.
  folder.write("escape.qnm", "outside");
  EXPECT_EQ(map.OpenMemberStream(folderText.c_str(), coverage, true, true, false), nullptr);

  // No loose copy yet: the member (a zip member cannot be positioned) is
  // extracted beside the map and the copy returned.
  stream = map.OpenMemberStream(folderText.c_str(), roads, true, true, false);
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->IsSeekable());
  KwStreamPtr_Delete(&stream);
  // The copy left in the folder is the member byte for byte, and later calls find it as the loose
  // file.
  EXPECT_EQ(kwtest::readFile(folder.path() / "roads.sdt"), searchMember(5, 300, 'm'));

  const struct {
    const char* name;
    std::string local;
    // The member has stamp 5, 300 bytes and the fill 'm', while local copies are filled with 'l',
    // so the text read tells which of the two was used. The "tiny" copy ends before the stamp at
    // byte 6.
    std::string expected;  // what the stream then reads
  } cases[] = {
      {"older copy is refreshed", searchMember(4, 300, 'l'), searchMember(5, 300, 'm')},
      {"newer copy is used", searchMember(6, 300, 'l'), searchMember(6, 300, 'l')},
      {"equal copy of equal size is used", searchMember(5, 300, 'l'), searchMember(5, 300, 'l')},
      {"equal copy of other size is refreshed", searchMember(5, 400, 'l'), searchMember(5, 300, 'm')},
      {"short copy is refreshed", "tiny", searchMember(5, 300, 'm')},
  };
  for (const auto& c : cases) {
    // Written anew in each round, because the round before may have replaced it with the member.
    folder.write("roads.sdt", c.local);
    stream = map.OpenMemberStream(folderText.c_str(), roads, true, true, false);
    ASSERT_NE(stream, nullptr) << c.name;
    std::string read(stream->GetSize(), '\0');
    // Goes back to the start first, so the comparison covers the whole file wherever the call left
    // the position.
    ASSERT_TRUE(stream->Rewind());
    EXPECT_EQ(stream->Read(read.data(), static_cast<std::uint32_t>(read.size())), static_cast<std::int32_t>(read.size()));
    EXPECT_EQ(read, c.expected) << c.name;
    KwStreamPtr_Delete(&stream);
  }
  // Without the compare flag and with the member usable as it is... a zip
  // member is not, so the loose copy is used.
  stream = map.OpenMemberStream(folderText.c_str(), roads, true, false, false);
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->IsSeekable());
  KwStreamPtr_Delete(&stream);
  // Without the local-on-error flag the member stream itself comes back.
  stream = map.OpenMemberStream(folderText.c_str(), roads, false, false, false);
  ASSERT_NE(stream, nullptr);
  // Not seekable means that this is the zip member itself, although a loose copy lies beside the
  // map.
  EXPECT_FALSE(stream->IsSeekable());
  KwStreamPtr_Delete(&stream);
  // An absent slot gives nothing.
  EXPECT_EQ(map.OpenMemberStream(folderText.c_str(), 46, true, true, false), nullptr);
}

}  // namespace
