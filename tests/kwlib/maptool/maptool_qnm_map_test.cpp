// The map tool's packaged map: the catalogue fields, layers and members of a
// ".qnm" archive, member streams with loose copies, and the catalogue of maps.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "chart/model/detail/feature_rows.h"
#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

namespace mt = kwlib::maptool;
namespace catalog = kwlib::catalog;
using kwtest::CatalogText;

// Turns degrees into the 32-bit form the map fields hold, where a full circle is 4294967296 units.
// The detour through a 64-bit and an unsigned 32-bit integer makes angles of 180 degrees and more
// wrap to negative values, which a direct cast of so large a double could not do in a defined way.
// So 90 gives 1073741824, and 270 gives 3221225472, which wraps to -1073741824.
std::int32_t angle(double degrees) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(degrees * (4294967296.0 / 360.0))));
}

// Builds an archive in a temporary folder, opens it and lets the tests read the results from the
// members below.
class MapToolQnmMap : public ::testing::Test {
 protected:
  // Puts the catalogue text in front of the given members under the name "Catalog", writes the
  // archive and opens it. A failed write is reported by the EXPECT, so it can be told from a map
  // that Open refuses, which shows in the returned value alone. The default name matters: some
  // fields are derived from "Town".
  bool open(const std::string& catalogue, std::vector<std::pair<std::string, std::string>> members = {},
            const std::string& name = "Town.qnm") {
    path = (folder.path() / name).string();
    members.insert(members.begin(), {"Catalog", catalogue});
    EXPECT_TRUE(kwtest::makeZip(path, members));
    return map.Open(path.c_str(), &extent, nullptr, &kind);
  }
  // Gives the marker "<absent>" both when the field has no record and when the record is of
  // another kind, so an expectation cannot mistake either for an empty text.
  std::string textField(std::uint32_t field) const {
    mt::CatalogRecord record;
    return map.GetRecord(field, &record) && record.kind == mt::kRecordText ? record.text : "<absent>";
  }
  // The same reading for wide records; a narrow text in the field counts as absent here.
  std::u16string wide(std::uint32_t field) const {
    mt::CatalogRecord record;
    return map.GetRecord(field, &record) && record.kind == mt::kRecordWide ? record.wide : u"<absent>";
  }

  // Declared before the map, so it is destroyed after it: the map goes first and the folder with
  // its archive last.
  kwtest::TempFolder folder;
  std::string path;
  mt::QnmMap map;
  catalog::Box extent;
  // Starts at a value the tests do not expect, so that the 0 checked after opening must come from
  // Open.
  int kind = -1;
};

// One catalogue covers the header keys, the fields filled in by default and the kinds of record
// that GetRecord hands out. The order of the keys is part of the test, because "#codepage:"
// applies from its own line on.
TEST_F(MapToolQnmMap, CatalogueFields) {
  CatalogText text;
  // The title carries two trailing blanks and a "|x" tail; the expected "Main Road" shows that
  // both are cut off. "#defTown:" has to stay ahead of "#codepage:" to be read in page 1251.
  text.key("#title:", "Main Road  |x").key("#loctitle:", "\xCC\xE8\xF0").key("#defTown:", "\xC3\xEE\xF0");
  text.key("#codepage:", "1252").key("#searchName:", "\xE9t\xE9");
  // The first two values go to fields of their own, and the third must displace neither.
  text.key("#createdBy:", "one").key("#createdBy:", "two").key("#createdBy:", "three");
  text.key("#ElevatData:", "5").key("#scaleTableType:", "2").line("#font:Ari");
  // The extent is 56 north, 37 west, 55 south and 38 east. The centre is left as 0 0, so it has to
  // be worked out from the edges, while the scale of 20000 is given and must be kept.
  text.line("1 56 37 55 38 0 0 20000").cell("c.qnm", 56, 37, 55, 38);
  ASSERT_TRUE(open(text.text()));
  EXPECT_EQ(kind, 0);
  // With 129 values the field numbers run from 0 to 128, which is why 129 is refused below.
  EXPECT_EQ(map.tables().values.count, 129u);
  EXPECT_EQ(textField(mt::kFieldTitle), "Main Road");
  EXPECT_EQ(textField(mt::kFieldCreatedBy), "one");
  EXPECT_EQ(textField(mt::kFieldSecondCreatedBy), "two");
  EXPECT_EQ(wide(mt::kFieldDefTown), u"Гор");   // before "#codepage:": 1251
  EXPECT_EQ(wide(mt::kFieldSearchName), u"été");  // after it: the given page
  EXPECT_EQ(wide(mt::kFieldWideLocTitle), u"Ìèð");  // the local title in page 1252
  EXPECT_EQ(textField(mt::kFieldLocTitle), "Main Road");  // replaced by the title unless 1251
  // No "#mapTowns:" key was written: the name is the archive's own with another extension,
  // "Town.qnm" giving "Town.tnm".
  EXPECT_EQ(textField(mt::kFieldMapTowns), "Town.tnm");
  // The raw value of a name field is a position in the text table, so it has to go through textAt
  // to become a string.
  EXPECT_STREQ(catalog::textAt(map.tables(), static_cast<std::uint32_t>(map.Field(mt::kFieldEntries))), "Town.ent");
  EXPECT_EQ(textField(mt::kFieldRouter), "Router.ndx");
  EXPECT_EQ(textField(127), "<absent>");  // a number in a text field is no name
  mt::CatalogRecord record;
  EXPECT_TRUE(map.GetRecord(126, &record));
  EXPECT_EQ(record.kind, mt::kRecordNumber);
  EXPECT_EQ(record.number, 2);
  EXPECT_TRUE(map.GetRecord(mt::kFieldFontCount, &record));
  EXPECT_EQ(record.number, 1);
  EXPECT_TRUE(map.GetRecord(0, &record));
  EXPECT_EQ(record.kind, mt::kRecordHandle);
  EXPECT_FALSE(map.GetRecord(58, &record));  // read, but reported absent
  EXPECT_FALSE(map.GetRecord(129, &record));
  EXPECT_FALSE(map.GetRecord(mt::kFieldUniqueId, &record));  // -1: absent

  // The middle of the edges: (56 + 55) / 2 is 55.5 and (37 + 38) / 2 is 37.5.
  EXPECT_EQ(map.Field(mt::kFieldCentreLatitude), angle(55.5));
  EXPECT_EQ(map.Field(mt::kFieldCentreLongitude), angle(37.5));
  EXPECT_EQ(map.Field(mt::kFieldScale), 20000);
  double latitude = 0, longitude = 0;
  std::int32_t scale = 0;
  map.GetCentre(&latitude, &longitude, &scale);
  // One unit of the stored angle is 360 / 4294967296, about 8.4e-8 degrees, so the way back to
  // degrees is exact only to that step; the tolerance lies well above it.
  EXPECT_NEAR(latitude, 55.5, 1e-6);
  EXPECT_EQ(scale, 20000);
  EXPECT_EQ(extent.north, angle(56));
  // Without "#regionMap:" and child lines the count is -1, which keeps an ordinary map apart from
  // a region map that has 0 children.
  EXPECT_EQ(map.GetChildMapCount(), -1);
  map.ClearReservedValues();
  EXPECT_EQ(map.GetField34(), 0);
}

// Follows the cell lines into the cell, group and layer tables. The numbers in braces are the two
// scale limits, the priority and, where given, the flags.
TEST_F(MapToolQnmMap, CellsLayersAndFlags) {
  CatalogText text;
  text.key("#codepage:", "1251").key("#regionMap:", "1").line("#$child.qnm");
  // The west edge of 190 degrees lies past the half circle and the scale is 0, so the checks below
  // see the wrapped angle and the default scale of 50000.
  text.extent(56, 190, 55, 38, 55.5, 37.5, 0);
  text.cell("a1.qnm", 56, 37, 55, 38, {0, 100000, 1, 2}).cell("a2.qnm", 56, 37, 55, 38, {0, 100000, 1});
  text.cell("b1.qnm", 56, 37, 55, 38, {0, 0, 1}).cell("a3.qnm", 56, 37, 55, 38, {0, 100000, 1});
  // The two switches apply to cells that follow them, so "s.qnm" gets their flags while the four
  // cells before it do not.
  text.line("#streetnames on").line("#citynames on").cell("s.qnm", 56, 37, 55, 38, {0, 200000, 2});
  text.layer("Roads", "off poi").line("#heightmarks on").cell("r.qnm", 56, 37, 55, 38, {0, 0, 3});
  ASSERT_TRUE(open(text.text()));
  EXPECT_EQ(map.Field(mt::kFieldWest), angle(-170));  // 190 degrees wrap
  EXPECT_EQ(map.Field(mt::kFieldScale), 50000);
  EXPECT_EQ(map.Field(mt::kFieldRegionWasSet), 1);
  EXPECT_EQ(map.Field(mt::kFieldChildCount), 1);
  EXPECT_EQ(map.GetChildMapCount(), 1);
  EXPECT_STREQ(map.GetChildMapName(0), "child.qnm");
  // Neighbouring cells with the same limits and priority share a group: a1 with a2, then b1, a3, s
  // and r. The triple of a3 equals that of a1, but b1 stands between them, so the groups are not
  // merged.
  ASSERT_EQ(map.tables().groups.count, 5u);  // a triple that comes back starts a new entry
  catalog::QnmCell cell;
  ASSERT_TRUE(catalog::readCell(map.tables().cells, 0, &cell));
  EXPECT_EQ(cell.flags, 2u | 0x80000u);  // maximum 100000: drawn in detail
  ASSERT_TRUE(catalog::readCell(map.tables().cells, 2, &cell));
  EXPECT_EQ(cell.flags, 0u);  // unlimited maximum: -1, no detail flag
  ASSERT_TRUE(catalog::readCell(map.tables().cells, 4, &cell));
  // These are the street and city name switches. The maximum of 200000 does not bring the 0x80000
  // bit that 100000 brought to the first cell.
  EXPECT_EQ(cell.flags, 0x40u | 0x80u);
  ASSERT_TRUE(catalog::readCell(map.tables().cells, 5, &cell));
  EXPECT_EQ(cell.flags, 0x100u);  // switches start off in each layer
  catalog::QnmCellGroup group;
  ASSERT_TRUE(catalog::readGroup(map.tables().groups, 1, &group));
  // Group 1 is that of "b1.qnm", whose maximum of 0 stands for no limit and is kept as -1.
  EXPECT_EQ(group.secondScale, -1);
  catalog::QnmLayer layer;
  // Layer 0 takes the cells ahead of the first layer line, so "Roads" is layer 1. Its word "off"
  // clears the visible mark and "poi" sets the other one.
  ASSERT_TRUE(catalog::readLayer(map.tables().layers, 1, &layer));
  EXPECT_EQ(layer.visible, 0u);
  EXPECT_EQ(layer.poi, 1u);
}

// Checks what Open accepts by the file name, and which catalogues it refuses although the archive
// itself is readable.
TEST_F(MapToolQnmMap, OnlyQnmArchivesOpen) {
  const std::string catalogue = CatalogText().key("#title:", "x").extent(1, 1, 0, 2, 0, 0, 0).cell("c.qnm", 1, 1, 0, 2).text();
  EXPECT_TRUE(open(catalogue, {}, "UPPER.QNM"));
  mt::QnmMap withoutFlags;
  const std::string noFlags = (folder.path() / "noflags.qnm").string();
  // The line ends after the priority 5, with a blank and a tab where the flags would stand. Flags
  // may be left out; the refused table below shows that the priority may not.
  const std::string flagsLeftOut =
      CatalogText().key("#title:", "x").extent(1, 1, 0, 2, 0, 0, 0).line("c.qnm 1 1 0 2 0 0 5 \t").text();
  ASSERT_TRUE(kwtest::makeZip(noFlags, {{"Catalog", flagsLeftOut}}));
  EXPECT_TRUE(withoutFlags.Open(noFlags.c_str(), nullptr, nullptr, nullptr)) << "a cell line without flags";
  mt::QnmMap other;
  const std::string kwmap = (folder.path() / "map.kwmap").string();
  folder.write("map.kwmap", "PMWK");
  EXPECT_FALSE(other.Open(kwmap.c_str(), nullptr, nullptr, nullptr));
  // Each entry departs from a catalogue that opens in one respect, and its name is printed when it
  // is accepted. The second layer, for instance, fails for want of "#codepage:", which the
  // catalogue in CellsLayersAndFlags has. The last line stops after the two scale limits, one
  // number short of the accepted line without flags.
  const struct {
    const char* name;
    std::string text;
  } refused[] = {
      {"header is the last content", CatalogText().key("#title:", "x").text()},
      {"layer without code page",
       CatalogText().extent(1, 1, 0, 2, 0, 0, 0).cell("c.qnm", 1, 1, 0, 2).layer("L").cell("d.qnm", 1, 1, 0, 2).text()},
      {"two inf-router names",
       CatalogText().key("#infRouter:", "A.qnm").extent(1, 1, 0, 2, 0, 0, 0).cell("@*&B.qnm", 1, 1, 0, 2).text()},
      // A catalogue cut inside a cell line: the map would lose the cells after it.
      {"cell line cut in its extent",
       CatalogText().key("#title:", "x").extent(1, 1, 0, 2, 0, 0, 0).cell("c.qnm", 1, 1, 0, 2).text() + "d.qnm 1.5"},
      {"cell line cut before its priority",
       CatalogText().key("#title:", "x").extent(1, 1, 0, 2, 0, 0, 0).cell("c.qnm", 1, 1, 0, 2).line("d.qnm 1 1 0 2 0 0").text()},
  };
  for (const auto& c : refused) {
    // A new map for each entry, so that no state of an earlier attempt can decide the result.
    mt::QnmMap fresh;
    const std::string file = (folder.path() / "refused.qnm").string();
    ASSERT_TRUE(kwtest::makeZip(file, {{"Catalog", c.text}}));
    EXPECT_FALSE(fresh.Open(file.c_str(), nullptr, nullptr, nullptr)) << c.name;
  }
}

// Makes member bytes with a stamp at offset 188 and four zero bytes at offset 8; the rest is the
// fill character, by which the tests tell the archive's copy ('m') from a loose one ('l'). The
// size must be at least 192, or the stamp would not lie inside the buffer.
std::string searchHeader(std::uint32_t stamp, std::size_t size, char fill) {
  std::string bytes(size, fill);
  bytes.replace(188, 4, kwtest::u32Bytes(stamp));
  bytes.replace(8, 4, std::string(4, '\0'));
  return bytes;
}

// Walks one member through its loose copy's life: extracted, reused, kept and refreshed. The steps
// build on each other, since each finds the file the one before left in the folder.
TEST_F(MapToolQnmMap, MemberStreamsAndLooseCopies) {
  CatalogText text;
  text.key("#roads:", "roads.sdt").key("#mapTowns:", "towns.tnm").key("#districts:", "..\\up.txt");
  text.extent(1, 1, 0, 2, 0, 0, 0).cell("c.qnm", 1, 1, 0, 2);
  ASSERT_TRUE(open(text.text(), {{"roads.sdt", searchHeader(3, 400, 'm')}, {"c.qnm", "cell"}}));
  const std::string dir = folder.text();

  // A seekable copy is needed: the zip member is extracted once, then reused.
  KwStream* stream = map.OpenMemberStream(dir.c_str(), 56, true, false, false, false);
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->IsSeekable());
  KwStreamPtr_Delete(&stream);
  EXPECT_EQ(kwtest::readFile(folder.path() / "roads.sdt"), searchHeader(3, 400, 'm'));
  // Same stamp and size, other fill: if the next call extracted the member again, the 'm' bytes
  // would be back.
  folder.write("roads.sdt", searchHeader(3, 400, 'l'));
  stream = map.OpenMemberStream(dir.c_str(), 56, true, false, false, false);
  ASSERT_NE(stream, nullptr);
  KwStreamPtr_Delete(&stream);
  EXPECT_EQ(kwtest::readFile(folder.path() / "roads.sdt"), searchHeader(3, 400, 'l'));  // not extracted again

  // With the check: newer loose copies are kept, older ones refreshed.
  folder.write("roads.sdt", searchHeader(4, 400, 'l'));
  stream = map.OpenMemberStream(dir.c_str(), 56, true, true, false, false);
  KwStreamPtr_Delete(&stream);
  EXPECT_EQ(kwtest::readFile(folder.path() / "roads.sdt"), searchHeader(4, 400, 'l'));
  // The loose stamp 2 is below the archive's 3, so this copy is overwritten, where the stamp 4
  // above was left alone.
  folder.write("roads.sdt", searchHeader(2, 400, 'l'));
  stream = map.OpenMemberStream(dir.c_str(), 56, true, true, false, false);
  KwStreamPtr_Delete(&stream);
  EXPECT_EQ(kwtest::readFile(folder.path() / "roads.sdt"), searchHeader(3, 400, 'm'));

  // Missing members come from their loose copy; unsafe names and absent fields give nothing.
  EXPECT_EQ(map.OpenMemberStream(dir.c_str(), 64, false, false, false, false), nullptr);
  // The archive has no "towns.tnm", so the same call that has just given nothing succeeds once
  // this file exists.
  folder.write("towns.tnm", "towns");
  stream = map.OpenMemberStream(dir.c_str(), 64, false, false, false, false);
  ASSERT_NE(stream, nullptr);
  KwStreamPtr_Delete(&stream);
  EXPECT_EQ(map.OpenMemberStream(dir.c_str(), 37, false, false, false, false), nullptr);
  EXPECT_EQ(map.OpenMemberStream(dir.c_str(), 66, false, false, false, false), nullptr);
  EXPECT_TRUE(map.DeleteMemberFile(dir.c_str(), 64));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "towns.tnm"));

  KwIo::CBinStream* binary = nullptr;
  mt::MemberLocation location;
  const char* name = nullptr;
  EXPECT_TRUE(map.FindMemberByKind(&location, 56, &name));
  EXPECT_STREQ(name, "roads.sdt");
  EXPECT_EQ(location.size, 400u);
  // The stream is handed over to the caller, hence the delete at the end.
  ASSERT_TRUE(map.OpenMemberBinStream(56, &binary));
  std::uint32_t size = 0;
  EXPECT_TRUE(binary->GetSize(&size));
  EXPECT_EQ(size, 400u);
  delete binary;
}

class MapCatalogTest : public ::testing::Test {
 protected:
  // Writes a small map whose header lines come from a list separated by semicolons. For
  // "#uniqueid:7;#version:1" the first separator is at 11, so the first line is characters 0 to 10
  // and the next starts at 12. There find gives npos, substr takes the rest and the loop ends. A
  // value must not contain a semicolon itself.
  std::string writeMap(const std::string& name, const std::string& keys) {
    CatalogText text;
    for (std::size_t at = 0; at < keys.size();) {
      const std::size_t end = keys.find(';', at);
      text.line(keys.substr(at, end - at));
      at = end == std::string::npos ? keys.size() : end + 1;
    }
    // An extent and one cell are the least a catalogue needs to open, so the tests list just the
    // keys they are about.
    text.extent(1, 1, 0, 2, 0, 0, 0).cell("c.qnm", 1, 1, 0, 2);
    const std::string file = (folder.path() / name).string();
    EXPECT_TRUE(kwtest::makeZip(file, {{"Catalog", text.text()}, {"c.qnm", "cell"}}));
    return file;
  }

  kwtest::TempFolder folder;
  mt::KwMapCatalog catalogue;
};

// Adds two maps in turn and checks that paths are compared without letter case and that a map's
// description outlasts its being open.
TEST_F(MapCatalogTest, PathsIdentitiesAndOpenMaps) {
  const std::string a = writeMap("A.qnm", "#uniqueid:1;#version:2;#loctitle:\xC3\xEE\xF0;#coverage:c.qnm");
  const std::string b = writeMap("B.qnm", "#uniqueid:2;#version:1;#coverage:c.qnm");
  const std::int32_t first = catalogue.AddMap(a.c_str());
  ASSERT_EQ(first, 0);
  std::string upper = a;
  // The last five characters are "A.qnm", so just the file name changes its case and the folder
  // stays as it was.
  upper.replace(upper.size() - 5, 5, "a.QNM");
  EXPECT_EQ(catalogue.AddMap(upper.c_str()), first);  // one entry whatever the letter case
  EXPECT_EQ(catalogue.Count(), 1);
  EXPECT_EQ(std::u16string(catalogue.GetMapTitle(first)), u"Гор");
  EXPECT_EQ(std::string(catalogue.GetMapFolder(first)), folder.text() + "/");
  KwStream* stream = catalogue.OpenMemberStream(first, 40, false, false, false);
  ASSERT_NE(stream, nullptr);
  // The stream carries the "#uniqueid:" value of the map it came from.
  EXPECT_EQ(stream->m_mapIdentity, 1);
  KwStreamPtr_Delete(&stream);

  ASSERT_EQ(catalogue.AddMap(b.c_str()), 1);
  EXPECT_EQ(catalogue.OpenMemberStream(first, 40, false, false, false), nullptr);  // A was closed
  // The entry keeps what was read from the catalogue, though the archive is no longer open.
  EXPECT_NE(catalogue.Entry(first)->flags & mt::kMapDescribed, 0u);
  EXPECT_EQ(catalogue.AddMap((folder.path() / "x.kwmap").string().c_str()), -1);
  EXPECT_EQ(catalogue.AddMap((folder.path() / "missing.qnm").string().c_str()), -1);
}

// Two files with one "#uniqueid:" count as the same map, and the version decides which stays.
TEST_F(MapCatalogTest, DuplicateIdentitiesKeepTheNewerEdition) {
  const std::string older = writeMap("old.qnm", "#uniqueid:7;#version:1");
  const std::string newer = writeMap("new.qnm", "#uniqueid:7;#version:2");
  ASSERT_EQ(catalogue.AddMap(newer.c_str()), 0);
  EXPECT_EQ(catalogue.AddMap(older.c_str()), -1);  // an older edition is refused
  EXPECT_EQ(catalogue.Count(), 1);

  // These maps have neither identity nor version, so nothing ranks one above the other.
  mt::KwMapCatalog anonymous;
  const std::string first = writeMap("one.qnm", "#title:one");
  const std::string second = writeMap("two.qnm", "#title:two");
  ASSERT_EQ(anonymous.AddMap(first.c_str()), 0);
  const std::int32_t kept = anonymous.AddMap(second.c_str());
  EXPECT_EQ(anonymous.Count(), 1);  // a full tie keeps the map added last
  // The test leaves the index of the surviving entry open; the path is what shows which map was
  // kept.
  ASSERT_GE(kept, 0);
  EXPECT_EQ(std::string(anonymous.GetMapPath(kept)), second);
}

// The three kinds of child count: 0 for a region map that lists no children, -1 for an ordinary
// map, and the number of "#$" lines otherwise, even without "#regionMap:". The identities differ
// so that no map pushes out another.
TEST_F(MapCatalogTest, RegionMaps) {
  const std::string bare = writeMap("bare.qnm", "#uniqueid:1;#regionMap:1");
  const std::string plain = writeMap("plain.qnm", "#uniqueid:2");
  const std::string region = writeMap("region.qnm", "#uniqueid:3;#$kid1.qnm;#$kid2.qnm");
  const std::int32_t b = catalogue.AddMap(bare.c_str());
  const std::int32_t p = catalogue.AddMap(plain.c_str());
  const std::int32_t r = catalogue.AddMap(region.c_str());
  ASSERT_GE(b, 0);
  ASSERT_GE(p, 0);
  ASSERT_GE(r, 0);
  EXPECT_NE(catalogue.Entry(b)->flags & mt::kMapRegionWithoutChildren, 0u);
  EXPECT_EQ(catalogue.Entry(b)->childCount, 0);
  EXPECT_EQ(catalogue.Entry(p)->childCount, -1);
  EXPECT_EQ(catalogue.Entry(r)->childCount, 2);
  EXPECT_EQ(std::u16string(catalogue.GetChildMapName(r, 1)), u"kid2.qnm");
  EXPECT_EQ(catalogue.GetChildMapCount(r), 2);
}

}  // namespace
