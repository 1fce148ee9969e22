// A container written by the map tool's container writer, checked by
// "KWMapTool Type=KwMapTest" as a user runs it.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/maptool/map/container_writer.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "tests/common/program_run.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

namespace mt = kwlib::maptool;

// Packs a tiny map, turns it into a container through the writer's own functions, then runs the
// checksum test of the real program on the result. The intact file must pass; copies with one
// altered byte, shortened copies and files of another kind must fail with the message that fits
// them. The program's text and exit code are both checked, since a script would see only the
// latter.
TEST(MapToolProgramContainer, WrittenContainersPassTheChecksumTestUntilAByteChanges) {
  kwtest::TempFolder folder;
  kwtest::CatalogText text;
  text.key("#verFormat:", "0").key("#title:", "Kit").key("#mapTowns:", "towns.tnm");
  text.extent(56, 37, 55, 38, 55.5, 37.5, 50000).cell("a.qnm", 56, 37, 55, 38);
  const std::string qnm = (folder.path() / "Kit.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(qnm, {{"Catalog", text.text()}, {"a.qnm", "cell"}, {"towns.tnm", "towns"}}));
  mt::QnmMap map;
  int kind = 0;
  ASSERT_TRUE(map.Open(qnm.c_str(), nullptr, nullptr, &kind));
  mt::ContainerWriteOptions options;
  options.net = true;
  // Cells are copied unchanged, so the placeholder text "cell" will do as content; a failed copy
  // is reported as a failed conversion.
  options.convertCell = [](const char*, const cArray& data, cArray* out, std::uint32_t*) {
    return cArray_Assign(out, data.count, data.items) != nullptr;
  };
  cStdFile file;
  cStdFile_Init(&file);
  bool allCells = false;
  std::string messages;
  // With null as the first argument the container is created beside Kit.qnm as Kit.kwnet, where it
  // is read back below.
  ASSERT_TRUE(mt::CreateContainerFile(nullptr, &file, map, true, false));
  ASSERT_TRUE(mt::WriteContainer(map, options, &file, &allCells, &messages)) << messages;
  // Comes after all content is written and before the file is closed, because the checksum has to
  // cover the finished bytes.
  ASSERT_TRUE(mt::WriteContainerChecksum(&file));
  cStdFile_Close(&file);
  cStdFile_Free(&file);
  EXPECT_TRUE(allCells);

  const auto written = folder.path() / "Kit.kwnet";
  const std::string bytes = kwtest::readFile(written);
  // Keeps the fixed offsets up to 150 inside the file and makes its half longer than the 100-byte
  // cut used further down.
  ASSERT_GT(bytes.size(), 200u);
  const auto check = [](const std::filesystem::path& path) {
    return kwtest::runProgram("KWMapTool", {"Type=KwMapTest", "InFile=" + path.string()});
  };
  const auto sound = check(written);
  EXPECT_NE(sound.output.find("has correct crc."), std::string::npos) << sound.output;
  EXPECT_EQ(sound.exitCode, 0);
  // A changed byte is a fault the exit code tells; one in the magic makes
  // the file no container at all.
  for (std::size_t at : {std::size_t(0), std::size_t(6), std::size_t(88), std::size_t(150), bytes.size() - 1}) {
    SCOPED_TRACE(at);
    std::string damaged = bytes;
    // Flipping one bit always yields a different value, whatever the byte was; 0x41 becomes 0x61,
    // for example. Each round starts from the intact bytes, so exactly one byte differs.
    damaged[at] ^= 0x20;
    const auto result = check(folder.write("damaged.kwnet", damaged));
    const char* said = at == 0 ? "is not a map container." : "has incorrect crc.";
    EXPECT_NE(result.output.find(said), std::string::npos) << result.output;
    EXPECT_EQ(result.exitCode, 1);
  }

  // Files that are not whole containers: no checksum is tested, no date made up.
  struct NotContainer {
    const char* name;
    std::string bytes;
    bool hasHeader;
  };
  const NotContainer others[] = {
      {"cut in the header", bytes.substr(0, 100), false},
      {"cut after the header", bytes.substr(0, bytes.size() / 2), true},
      {"a packaged map", kwtest::readFile(qnm), false},
      {"empty", "", false},
  };
  for (const NotContainer& other : others) {
    SCOPED_TRACE(other.name);
    const auto result = check(folder.write("other.kwnet", other.bytes));
    // Half a file still has its full header, so it is recognised and fails on the checksum; the
    // others are turned away before that.
    const char* said = other.hasHeader ? "has incorrect crc." : "is not a map container.";
    EXPECT_NE(result.output.find(said), std::string::npos) << result.output;
    if (!other.hasHeader) {
      EXPECT_EQ(result.output.find("converted"), std::string::npos) << result.output;
    }
    EXPECT_EQ(result.exitCode, 1);
  }
}

}  // namespace
