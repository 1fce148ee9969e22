// Runs "CrtElevat" of the KWMapTool program on kit maps and reads the
// elevation file with this test's own reader of its layout.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes/byte_io.h"
#include "tests/kwlib/maptool/relief/relief_map_fixture.h"
#include "tests/maptool/program_runner.h"

namespace {

using maptooltest::Result;
using maptooltest::runMapTool;

// Holds the decoded header and the heights in file order. lineHeights is flat: its first
// lineSizes[0] values belong to the first line, the next lineSizes[1] to the second. readElevation
// appends to the vectors, so each read needs a fresh object.
struct ElevationFile {
  std::string magic;
  std::uint32_t version = 0, lineCount = 0, lineOffset = 0, pointCount = 0, pointOffset = 0;
  std::int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  float scale = 0;
  std::vector<float> pointHeights, lineHeights;
  std::vector<std::uint32_t> lineSizes;
};

// Copies the bits with memcpy because reading an integer through a float pointer would break the
// aliasing rules of C++.
float floatAt(const std::uint8_t* at) {
  const std::uint32_t bits = platform::bytes::loadU32le(at);
  float value = 0;
  std::memcpy(&value, &bits, 4);
  return value;
}

// Decodes the 44-byte header, then the points and lines at the offsets it gives. A false result
// can leave out partly filled, so the tests assert on it before they look at a field.
bool readElevation(const std::string& bytes, ElevationFile* out) {
  if (bytes.size() < 44) return false;
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  auto u32 = [&](std::size_t at) { return platform::bytes::loadU32le(b + at); };
  out->magic = bytes.substr(0, 4);
  out->version = u32(4);
  out->xmin = static_cast<std::int32_t>(u32(8));
  out->xmax = static_cast<std::int32_t>(u32(12));
  out->ymin = static_cast<std::int32_t>(u32(16));
  out->ymax = static_cast<std::int32_t>(u32(20));
  out->lineCount = u32(24);
  out->lineOffset = u32(28);
  out->pointCount = u32(32);
  out->pointOffset = u32(36);
  out->scale = floatAt(b + 40);
  // 12ull makes the product 64-bit, so a huge count cannot wrap round and pass. A point takes 12
  // bytes with its height in the last four: a point at 44 has its height at 52.
  if (out->pointOffset + 12ull * out->pointCount > bytes.size()) return false;
  for (std::uint32_t k = 0; k < out->pointCount; ++k) out->pointHeights.push_back(floatAt(b + out->pointOffset + 12 * k + 8));
  std::size_t at = out->lineOffset;
  // Each line is a 32-bit point count and then its 12-byte points, so a line's start is known only
  // after walking the lines before it.
  for (std::uint32_t l = 0; l < out->lineCount; ++l) {
    if (at + 4 > bytes.size()) return false;
    const std::uint32_t n = u32(at);
    at += 4;
    if (at + 12ull * n > bytes.size()) return false;
    out->lineSizes.push_back(n);
    for (std::uint32_t k = 0; k < n; ++k) out->lineHeights.push_back(floatAt(b + at + 12 * k + 8));
    at += 12 * n;
  }
  // The lines must end exactly where the file ends. Lines of 3 and 2 points take 4 + 36 and 4 + 24
  // bytes, so lineOffset must lie 68 bytes before the end.
  return at == bytes.size();
}

TEST(MapToolElevation, CrtElevatWritesTheElevationFile) {
  kwtest::TempFolder folder;
  const std::string map = relieffixture::writeReliefMap(folder, "m.qnm", true);
  Result result = runMapTool({"Type=CrtElevat", "InFile=" + map});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "Creation of elevation file from '" + map + "'. BN=70.\n");
  ElevationFile file;
  // Without OutFolder= the file lands beside the map, with the extension changed.
  ASSERT_TRUE(readElevation(kwtest::readFile(folder.path() / "m.elv"), &file));
  EXPECT_EQ(file.magic, "LEWK");
  EXPECT_EQ(file.version, 1u);
  EXPECT_LT(file.xmin, file.xmax);
  EXPECT_LT(file.ymin, file.ymax);
  EXPECT_EQ(file.pointOffset, 44u) << "the height points follow the header";
  EXPECT_EQ(file.pointHeights, std::vector<float>{150.0f});
  EXPECT_EQ(file.lineSizes, (std::vector<std::uint32_t>{3, 2}));
  EXPECT_EQ(file.lineHeights, (std::vector<float>{100, 100, 100, 200, 200}));
  EXPECT_EQ(file.scale, 1.0f);

  // Coeff3dElev=2 doubles every height; OutFolder= takes the file under the map's name.
  const auto out = folder.path() / "out";
  std::filesystem::create_directories(out);
  result = runMapTool({"Type=CrtElevat", "InFile=" + map, "OutFolder=" + out.string(), "Coeff3dElev=2"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  ElevationFile doubled;
  ASSERT_TRUE(readElevation(kwtest::readFile(out / "m.elv"), &doubled));
  EXPECT_EQ(doubled.pointHeights, std::vector<float>{300.0f});
  EXPECT_EQ(doubled.lineHeights, (std::vector<float>{200, 200, 200, 400, 400}));
  // The stored heights are already multiplied (150 * 2 = 300), and the factor is kept in the
  // header as well.
  EXPECT_EQ(doubled.scale, 2.0f);
}

TEST(MapToolElevation, FailuresPrintTheirLines) {
  kwtest::TempFolder folder;
  const std::string flat = relieffixture::writeReliefMap(folder, "flat.qnm", false);
  Result result = runMapTool({"Type=CrtElevat", "InFile=" + flat});
  EXPECT_EQ(result.exitCode, 1);
  // The heading is printed before the map is checked, so it precedes the error text here and for
  // the missing map below.
  EXPECT_EQ(result.output, "Creation of elevation file from '" + flat + "'. BN=70.\n\tError! In map '" + flat +
                               "' the refief data are not loaded.\n");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "flat.elv"));
  const std::string missing = (folder.path() / "none.qnm").string();
  result = runMapTool({"Type=CrtElevat", "InFile=" + missing});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "Creation of elevation file from '" + missing + "'. BN=70.\n\tError!. Map '" + missing +
                               "' is not loaded.\n");
  // With no input named there is no heading at all, just the keyword message.
  result = runMapTool({"Type=CrtElevat"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "No 'InFile=' keyword in command line\r\n");
}

}  // namespace
