// Writing a kit ".qnm" as the map tool's own cell container and reading it
// back: the header, the sections, the special member records, the packing
// rules of each kind, dropped and fatal cells, and the checksum.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "kwlib/files/time_stamps.h"
#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/map/container_writer.h"
#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "platform/win/codepage.h"
#include "platform/bytes/byte_io.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

using kwlib::maptool::Crc32_Update;

namespace {

namespace mt = kwlib::maptool;
namespace catalog = kwlib::catalog;
using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

constexpr std::time_t kWrittenAt = 1700000000;  // a fixed clock

std::string u8(const cArray& array) {
  // An empty array gives an empty string without its items pointer being used.
  return array.count ? std::string(static_cast<const char*>(array.items), array.count) : std::string();
}

class MapToolContainerWriter : public ::testing::Test {
 protected:
  // The clock is set outside the fixture's own state, so TearDown has to take it out again or
  // later tests would run at this time too.
  void SetUp() override { kwlib::setClockForTesting([] { return kWrittenAt; }); }
  void TearDown() override { kwlib::setClockForTesting({}); }

  // "Kit.qnm": cells a.qnm and b.qnm, towns, a large roads search and a
  // coverage cell when asked.
  std::string kit(bool coverage = false, const std::string& verFormat = "0") {
    kwtest::CatalogText text;
    text.key("#verFormat:", verFormat).key("#title:", "Kit").key("#version:", "7").key("#subversion:", "3");
    text.key("#mapTowns:", "towns.tnm").key("#roads:", "roads.sdt");
    if (coverage) text.key("#coverage:", "Coverage.qnm");
    // Both cells cover the whole extent of the map. In the tests a.qnm is the cell that converts
    // and b.qnm the one that is refused.
    text.extent(56, 37, 55, 38, 55.5, 37.5, 50000).cell("a.qnm", 56, 37, 55, 38).cell("b.qnm", 56, 37, 55, 38);
    const std::string path = (folder.path() / "Kit.qnm").string();
    std::vector<std::pair<std::string, std::string>> members = {
        {"Catalog", text.text()},
        {"a.qnm", "cell a"},
        {"b.qnm", "cell b"},
        {"towns.tnm", std::string(1000, 't')},
        {"roads.sdt", kwtest::textBytes(500001)}};
    // The coverage cell is named in the catalogue and added as a member under the same condition,
    // so the two agree.
    if (coverage) members.push_back({"Coverage.qnm", "coverage"});
    EXPECT_TRUE(kwtest::makeZip(path, members));
    return path;
  }

  // Writes the map; converts every cell but b.qnm (and Coverage.qnm when
  // refused) by prefixing "BCM:".
  bool write(const std::string& qnm, mt::ContainerWriteOptions options, std::string* container,
             bool refuseCoverage = false) {
    mt::QnmMap map;
    int kind = 0;
    // A map that does not open ends here, leaving path and messages as they were.
    if (!map.Open(qnm.c_str(), nullptr, nullptr, &kind)) return false;
    // Set in the source map only, so that a test can see whether the value is carried into the
    // container.
    catalog::setValue(map.tables(), 91, 5);
    // Stands in for the real conversion. The prefix makes a converted cell recognisable, and
    // returning false is how a cell is refused.
    options.convertCell = [refuseCoverage](const char* name, const cArray& data, cArray* out, std::uint32_t* parameter) {
      if (std::string(name) == "b.qnm" || (refuseCoverage && std::string(name) == "Coverage.qnm")) return false;
      const std::string bytes = "BCM:" + u8(data);
      *parameter = 0x1234;
      return cArray_Assign(out, static_cast<std::uint32_t>(bytes.size()), bytes.data()) != nullptr;
    };
    cStdFile file;
    cStdFile_Init(&file);
    bool ok = mt::CreateContainerFile(folder.text().c_str(), &file, map, options.net, options.web);
    // The file's name is chosen by CreateContainerFile, so it is asked from the file, and before
    // the file is closed.
    path = cStdFile_GetPath(&file) ? cStdFile_GetPath(&file) : "";
    // The tests compare this path with one built with forward slashes.
    std::replace(path.begin(), path.end(), '\\', '/');
    // The order matters: the checksum covers the whole file, so it comes after everything else is
    // written. Each step runs only if the one before it succeeded.
    ok = ok && mt::WriteContainer(map, options, &file, &allCells, &messages) && mt::WriteContainerChecksum(&file);
    cStdFile_Close(&file);
    cStdFile_Free(&file);
    // Read back only after the file is closed.
    if (container) *container = kwtest::readFile(path);
    return ok;
  }

  // The member bytes as stored, and whether it is packed (and its method).
  std::string member(mt::QnmMap& map, const char* name, bool* packed = nullptr, std::uint16_t* method = nullptr) {
    mt::MemberLocation location;
    if (!map.FindMember(&location, name)) return "<missing>";
    cArray bytes;
    cArray_Init(&bytes, 1, 256);
    // Whether a member is packed is a flag of its own record, so it can differ from member to
    // member within one file.
    const bool isPacked = (location.flags & catalog::kCellPacked) != 0;
    if (packed) *packed = isPacked;
    if (method && isPacked) {
      // Reads the first 12 bytes as stored, without unpacking, because the method is a 16-bit
      // number at offset 8 of the packed data.
      map.reader()->ReadMemberToArray(false, name, location.offset, 12, &bytes, false, nullptr);
      *method = loadU16le(static_cast<const std::uint8_t*>(bytes.items) + 8);
    }
    // The flag is passed on so that a packed member is unpacked and a stored one copied. Callers
    // get the plain content in both cases.
    map.reader()->ReadMemberToArray(isPacked, name, location.offset, location.size, &bytes, false, nullptr);
    const std::string result = u8(bytes);
    cArray_Free(&bytes);
    return result;
  }

  kwtest::TempFolder folder;
  std::string path, messages;
  bool allCells = true;
};

TEST_F(MapToolContainerWriter, KwmapHeaderSectionsAndMembers) {
  std::string bytes;
  // The write succeeds although b.qnm is refused: losing an ordinary cell is only a warning.
  ASSERT_TRUE(write(kit(), {}, &bytes)) << messages;
  EXPECT_EQ(path, (folder.path() / "Kit.kwmap").string());
  ASSERT_GT(bytes.size(), 132u);
  const auto* h = reinterpret_cast<const std::uint8_t*>(bytes.data());
  EXPECT_EQ(bytes.substr(0, 4), "PMWK");
  EXPECT_EQ(loadU16le(h + 4), 2);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The parts are worked out in local time, as expected values below, so the test does not depend
  // on the machine's time zone.
  LocalTimeToParts(kWrittenAt, &year, &month, &day, &hour, &minute, &second);
  // The packed hours are cut to 16 bits to fit the header field.
  EXPECT_EQ(loadU16le(h + 6), static_cast<std::uint16_t>(kwlib::packHours(year, month, day, hour)));
  // Version 7 and subversion 3 come from the kit's catalogue text.
  EXPECT_EQ(loadU16le(h + 8), 7);
  EXPECT_EQ(loadU16le(h + 10), 3);
  EXPECT_EQ(loadU32le(h + 20), 132u);
  EXPECT_EQ(loadU32le(h + 96), 0xFFFFFFFFu);
  EXPECT_EQ(loadU32le(h + 100), 70u);
  EXPECT_EQ(loadU32le(h + 104), kwlib::packMinutes(year, month, day, hour, minute));
  // The last word of the 132-byte header is a float, so its bits are compared as one.
  EXPECT_EQ(std::bit_cast<float>(loadU32le(h + 128)), 1.0f);
  // Eight section positions, in words 24, 32 and so on to 80; the word after each belongs to the
  // same section and is not a position.
  for (std::uint32_t at = 24; at < 88; at += 8) EXPECT_EQ(loadU32le(h + at) % 4, 0u) << at;  // padded sections
  // The checksum over the file with its own word 0.
  std::string copy = bytes;
  // The checksum's own word, at 16, cannot be part of the sum, so it counts as zero.
  std::memset(copy.data() + 16, 0, 4);
  std::uint32_t sum = 0;
  Crc32_Update(static_cast<std::uint32_t>(copy.size()), &sum, copy.data());
  EXPECT_EQ(loadU32le(h + 16), sum);
  // The flag starts as true and is cleared by the refused b.qnm, though the write as a whole
  // succeeded.
  EXPECT_FALSE(allCells);
  EXPECT_NE(messages.find("\tWarning!. Cell 'b.qnm' is not loaded from qnm. Probably has too big objects.\n"),
            std::string::npos);

  mt::QnmMap back;
  int error = -1;
  ASSERT_TRUE(back.OpenContainer(nullptr, nullptr, path.c_str(), &error)) << error;
  // The source map had 5 in this field; the container does not carry it over.
  EXPECT_EQ(back.Field(91), -1);
  EXPECT_EQ(back.Field(1), 1);
  EXPECT_EQ(back.Field(78), year);
  // The two cells of the kit come first, followed by 23 records for special members.
  EXPECT_EQ(back.tables().cells.count, 2u + 23u);
  bool packed = false;
  // A converted cell changes its extension from .qnm to .bcm, so it has to be looked up under the
  // new name.
  EXPECT_EQ(member(back, "a.bcm", &packed), "BCM:cell a");
  EXPECT_TRUE(packed);  // LZF for cells of a .kwmap
  catalog::QnmCell cell;
  ASSERT_TRUE(catalog::readCell(back.tables().cells, 0, &cell));
  // The number the conversion callback returned beside the bytes is kept in the cell's record.
  EXPECT_EQ(cell.reserved52, 0x1234u);
  ASSERT_TRUE(catalog::readCell(back.tables().cells, 1, &cell));
  // A dropped cell keeps its record, so the numbers of the cells after it do not shift; an offset
  // of all ones and a size of 0 mark it as having no data.
  EXPECT_EQ(cell.memberOffset, 0xFFFFFFFFu);  // b.qnm dropped
  EXPECT_EQ(cell.memberSize, 0u);
  EXPECT_EQ(member(back, "towns.tnm", &packed), std::string(1000, 't'));
  EXPECT_FALSE(packed);  // other kinds are stored in a .kwmap
  // The special member of "#mapTowns:" (64) is placed by field 65.
  ASSERT_TRUE(catalog::readCell(back.tables().cells, static_cast<std::uint32_t>(back.Field(65)), &cell));
  // The record's kind is the number of the catalogue field that names the member, and the next
  // field, 65, holds the record's index.
  EXPECT_EQ(cell.kind, 64);
  EXPECT_EQ(std::string(catalog::textAt(back.tables(), cell.name)), "towns.tnm");
  ASSERT_TRUE(catalog::readCell(back.tables().cells, static_cast<std::uint32_t>(back.Field(41)), &cell));
  // The record for the coverage cell exists even when the map has none, and is then left without a
  // name.
  EXPECT_EQ(cell.name, catalog::kNoText);  // no coverage
}

TEST_F(MapToolContainerWriter, CompressionChoices) {
  const std::string qnm = kit();
  struct Case {
    bool net;
    const char* compress;
    std::uint16_t cellMethod, bigMethod;  // 0: stored
  };
  // The choice in compress, read in any letter case, sets the method for cells: 1 is LZF, 2 is
  // LZMA. Without a choice a .kwmap takes 1 and a .kwnet 2. The large roads member is stored in a
  // .kwmap whatever is chosen, and takes method 3 in a .kwnet unless the choice is "NO".
  const Case cases[] = {
      {false, "NO", 0, 0}, {false, "lzma", 2, 0}, {false, nullptr, 1, 0},
      {true, nullptr, 2, 3}, {true, "LZMA", 2, 3}, {true, "NO", 0, 0}, {true, "lzf", 1, 3},
  };
  for (const Case& c : cases) {
    mt::ContainerWriteOptions options;
    options.net = c.net;
    options.compress = c.compress;
    ASSERT_TRUE(write(qnm, options, nullptr)) << messages;
    // Made anew for each case, and gone before the next case writes a file under the same name.
    mt::QnmMap back;
    int error = -1;
    ASSERT_TRUE(back.OpenContainer(nullptr, nullptr, path.c_str(), &error));
    for (const auto& [name, expected, content] :
         {std::tuple{"a.bcm", c.cellMethod, std::string("BCM:cell a")},
          std::tuple{"roads.sdt", c.bigMethod, kwtest::textBytes(500001)}}) {
      bool packed = false;
      // Stays 0 for a stored member, because member() reads a method only from packed data.
      std::uint16_t method = 0;
      EXPECT_EQ(member(back, name, &packed, &method), content) << name << " " << (c.compress ? c.compress : "-");
      EXPECT_EQ(packed ? method : 0, expected) << name << " " << c.net << " " << (c.compress ? c.compress : "-");
    }
  }
}

TEST_F(MapToolContainerWriter, OnlineMapsPackTheNamePool) {
  mt::ContainerWriteOptions options;
  options.net = true;
  options.online = true;
  options.osmName = true;
  std::string bytes;
  ASSERT_TRUE(write(kit(), options, &bytes));
  EXPECT_EQ(path, (folder.path() / "Kit.kwnet").string());
  const auto* h = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // An online map is written as version 5, where the plain .kwmap above has version 2.
  EXPECT_EQ(loadU16le(h + 4), 5);
  // Both bits have to be set together; 0x10 is the one that marks the packed name pool.
  EXPECT_EQ(loadU32le(h + 88) & 0x90u, 0x90u);
  mt::QnmMap back;
  kwlib::catalog::Box extent;
  int kind = 0;
  ASSERT_TRUE(back.Open(path.c_str(), &extent, nullptr, &kind));
  // Word 108 gives the pool's unpacked size, which is the size the opened map holds.
  EXPECT_EQ(loadU32le(h + 108), back.tables().texts.count);
  EXPECT_EQ(member(back, "a.bcm"), "BCM:cell a");
}

TEST_F(MapToolContainerWriter, RefusedMapsAndFatalCells) {
  EXPECT_FALSE(write(kit(false, "1"), {}, nullptr));  // a newer format
  // This refusal leaves no message, unlike the refused coverage cell below.
  EXPECT_TRUE(messages.empty());
  // The same refusal that is a warning for b.qnm is an error for the coverage cell and fails the
  // whole write.
  EXPECT_FALSE(write(kit(true), {}, nullptr, true));
  EXPECT_NE(messages.find("\tError!. Cell 'Coverage.qnm' is not loaded from qnm.\n"), std::string::npos);
  messages.clear();
  // b.qnm is still refused in this run, so only the coverage cell decides between the two results.
  EXPECT_TRUE(write(kit(true), {}, nullptr));
  mt::QnmMap back;
  int error = -1;
  ASSERT_TRUE(back.OpenContainer(nullptr, nullptr, path.c_str(), &error));
  EXPECT_EQ(member(back, "Coverage.bcm"), "BCM:coverage");
}

// The catalogue of maps adds a written ".kwnet" and reads its members.
TEST_F(MapToolContainerWriter, TheCatalogueOfMapsAddsAWrittenKwnet) {
  mt::ContainerWriteOptions options;
  options.net = true;
  ASSERT_TRUE(write(kit(), options, nullptr));
  mt::KwMapCatalog catalogue;
  const std::int32_t index = catalogue.AddMap(path.c_str());
  ASSERT_GE(index, 0);
  // The member is asked for by the number of its catalogue field, not by name.
  KwStream* stream = catalogue.OpenMemberStream(index, 64, false, false, false);  // "#mapTowns:"
  ASSERT_NE(stream, nullptr);
  std::uint32_t size = 0;
  std::uint8_t* bytes = stream->ReadAll(&size, false);
  ASSERT_NE(bytes, nullptr);
  // The content matches what the kit put into the archive, so it has passed from the .qnm through
  // the container unchanged.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), std::string(1000, 't'));
  KwStreamPtr_Delete(&stream);
}

// The workbench's reader opens a written ".kwmap" and extracts its members.
TEST_F(MapToolContainerWriter, TheWorkbenchOpensAWrittenKwmap) {
  ASSERT_TRUE(write(kit(), {}, nullptr));
  kwlib::workbench::QnmMap wb;
  int kind = 0;
  kwlib::workbench::QnmExtent extent;
  ASSERT_EQ(wb.Open(path.c_str(), &kind, &extent), 1);
  EXPECT_EQ(kind, 1);
  std::uint32_t offset = 0, size = 0, flags = 0;
  // The stored name is "a.bcm", so the workbench's lookup ignores letter case as well.
  ASSERT_TRUE(wb.FindMember("A.BCM", &offset, &size, &flags));
  // Bit 0 says that the cell is packed, so the extraction below has to unpack it to give the plain
  // bytes.
  EXPECT_EQ(flags & 1, 1u);
  const std::u16string target = platform::win::utf8ToUtf16((folder.path() / "a.out").string());
  EXPECT_EQ(wb.ExtractMember("a.bcm", target.c_str()), 1);
  EXPECT_EQ(kwtest::readFile(folder.path() / "a.out"), "BCM:cell a");
  // The same target is used again: the 1000 bytes have to replace the earlier content, not follow
  // it.
  EXPECT_EQ(wb.ExtractMember("towns.tnm", target.c_str()), 1);
  EXPECT_EQ(kwtest::readFile(folder.path() / "a.out"), std::string(1000, 't'));
}

}  // namespace
