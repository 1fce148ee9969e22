// The model parser on ".x" meshes and PNG textures written by the test.

#include "maptool/models/model_parser.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "kwlib/maptool/kwlib.h"
#include "tests/kwlib/test_support.h"
#include "tests/maptool/models/model_files.h"

using kwlib::maptool::Crc32_Calc;

namespace {

using namespace models;
using modeltest::asymmetricMesh;
using modeltest::solidPixels;
using modeltest::writePng;
using Triangle = std::array<std::array<float, 3>, 3>;

// The triangles of a subset as positions, each turned to start at its
// smallest corner so that only the winding counts.
std::vector<Triangle> trianglesOf(const ModelSubset& s) {
  std::vector<Triangle> out;
  for (std::uint32_t f = 0; f < s.faceCount; ++f) {
    Triangle t;
    for (int k = 0; k < 3; ++k) {
      // Indices count over the whole mesh while `positions` holds this subset alone, so the first
      // vertex number is taken off.
      const std::uint32_t v = s.indices[3 * f + k] - s.firstVertex;
      t[k] = {s.positions[3 * v], s.positions[3 * v + 1], s.positions[3 * v + 2]};
    }
    // Turning keeps the cyclic order: (b, c, a) and (a, b, c) become equal, but the mirrored (a,
    // c, b) stays different.
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    out.push_back(t);
  }
  // Sorted so that the order of the faces does not matter either.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ModelParser, MeshesKeepTheFilesFrameWindingAndMaterial) {
  kwtest::TempFolder folder;
  folder.write("m/m.x", asymmetricMesh(""));
  CParseModel parser;
  // The other tests call LoadMesh without Init, so loading a mesh does not depend on it.
  ASSERT_EQ(parser.Init(), S_OK);
  MeshCounts counts;
  std::string errors;
  // The path goes in without its ".x"; the parser adds it.
  ASSERT_EQ(parser.LoadMesh((folder.path() / "m/m").string(), &errors, &counts), 0);
  EXPECT_EQ(counts.vertexCount, 4u);
  EXPECT_EQ(counts.indexCount, 6u);
  EXPECT_EQ(counts.subsetCount, 1u);
  EXPECT_EQ(counts.localTextureCount, 0u);
  // The mesh spans 2 x 1 x 3 from the origin, and the frame moves it by (10, 20, 30).
  const float min[3] = {10, 20, 30}, max[3] = {12, 21, 33};
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(counts.min[k], min[k]) << k;
    EXPECT_FLOAT_EQ(counts.max[k], max[k]) << k;
  }
  ModelSubset s;
  ASSERT_EQ(parser.GetSubset(0, &s), S_OK);
  EXPECT_EQ(s.faceCount, 2u);
  // Listed in the sorted order trianglesOf returns: (10, 21, 30) as second corner comes before
  // (12, 20, 30).
  const std::vector<Triangle> expected = {
      Triangle{{{10, 20, 30}, {10, 21, 30}, {10, 20, 33}}},
      Triangle{{{10, 20, 30}, {12, 20, 30}, {10, 21, 30}}},
  };
  EXPECT_EQ(trianglesOf(s), expected) << "positions and winding as stored";
  for (std::uint32_t v = 0; v < s.vertexCount; ++v) EXPECT_FLOAT_EQ(s.normals[3 * v + 1], 1.0f);
  EXPECT_EQ(s.textureIndex, -1);
  // Channels are scaled by 255 and cut: 0.5 gives 127 or 0x7F, 0.25 gives 63 or 0x3F. Alpha is the
  // top byte.
  EXPECT_EQ(s.colour, 0xFFFF7F3Fu) << "diffuse (1, 0.5, 0.25, 1) without ambient";
  EXPECT_EQ(s.specular, 127);
  // The file's power of 10.0 is kept in tenths.
  EXPECT_EQ(s.power, 100);
  EXPECT_EQ(parser.GetSubset(1, &s), E_INVALIDARG);
  const ModelTexture* texture = nullptr;
  EXPECT_EQ(parser.GetLocalTexture(0, &texture), E_INVALIDARG);
  EXPECT_EQ(errors, "");
}

TEST(ModelParser, EveryMaterialIsOneSubsetOverTheWholeMesh) {
  kwtest::TempFolder folder;
  folder.write("m.x", asymmetricMesh("", true));
  CParseModel parser;
  MeshCounts counts;
  // The error text is optional; null is accepted.
  ASSERT_EQ(parser.LoadMesh((folder.path() / "m").string(), nullptr, &counts), 0);
  ASSERT_EQ(counts.subsetCount, 2u);
  ModelSubset first, second;
  ASSERT_EQ(parser.GetSubset(0, &first), S_OK);
  const std::uint32_t firstCount = first.vertexCount;
  ASSERT_EQ(parser.GetSubset(1, &second), S_OK);
  EXPECT_EQ(first.faceCount + second.faceCount, 2u);
  // Vertex numbers run on from one subset to the next, without a gap.
  EXPECT_EQ(second.firstVertex, firstCount);
  for (std::uint32_t i = 0; i < 3 * second.faceCount; ++i) {
    EXPECT_GE(second.indices[i], second.firstVertex);
    EXPECT_LT(second.indices[i], second.firstVertex + second.vertexCount);
  }
  // The second material is pure blue and opaque.
  EXPECT_EQ(second.colour, 0xFF0000FFu);
}

TEST(ModelParser, MissingAndBrokenMeshes) {
  kwtest::TempFolder folder;
  CParseModel parser;
  MeshCounts counts;
  // A missing file gives 1 and a broken one a negative value, so callers can treat a model without
  // a mesh differently from a damaged one.
  EXPECT_EQ(parser.LoadMesh((folder.path() / "none").string(), nullptr, &counts), 1);
  EXPECT_EQ(counts.vertexCount, 0u);
  folder.write("bad.x", "xof 0303txt 0032\nMesh { 4; broken");
  EXPECT_LT(parser.LoadMesh((folder.path() / "bad").string(), nullptr, &counts), 0);
  // An existing file without content counts as broken, not as missing.
  folder.write("empty.x", "");
  EXPECT_LT(parser.LoadMesh((folder.path() / "empty").string(), nullptr, &counts), 0);
}

TEST(ModelTextures, OpaquePicturesAre565AndOthers1555) {
  kwtest::TempFolder folder;
  const std::string dir = folder.path().string();
  // Red and green side by side: every channel's mean is half or nothing.
  std::vector<std::uint8_t> pixels = solidPixels(1, 255, 0, 0);
  const std::vector<std::uint8_t> green = solidPixels(1, 0, 255, 0);
  pixels.insert(pixels.end(), green.begin(), green.end());
  ASSERT_TRUE(writePng(dir + "/opaque.png", 2, 1, pixels));
  ModelTexture t;
  ASSERT_TRUE(LoadModelTexture(dir + "/opaque.png", &t));
  EXPECT_EQ(t.format, kTextureFormat565);
  EXPECT_EQ(t.width, 2u);
  EXPECT_EQ(t.height, 1u);
  // Low byte first: red is 31 << 11 = 0xF800 and green 63 << 5 = 0x07E0.
  EXPECT_EQ(t.image, (std::vector<std::uint8_t>{0x00, 0xF8, 0xE0, 0x07}));
  // The mean of 255 and 0 is 127.5, cut to 0x7F.
  EXPECT_EQ(t.averageColour, 0x7F7F00u);
  // The checksum covers the converted pixels, two of two bytes each, and not the PNG file.
  EXPECT_EQ(t.checksum, Crc32_Calc(4, nullptr, t.image.data()));

  // 127 is just under half, so the alpha bit becomes 0, and one such pixel is enough to change the
  // format of the whole picture.
  pixels[3] = 127;  // the red pixel turns clear
  ASSERT_TRUE(writePng(dir + "/clear.png", 2, 1, pixels));
  ASSERT_TRUE(LoadModelTexture(dir + "/clear.png", &t));
  EXPECT_EQ(t.format, kTextureFormat1555);
  // Red is 31 << 10 = 0x7C00 with bit 15 clear; green is 31 << 5 = 0x03E0 with bit 15 set, 0x83E0.
  EXPECT_EQ(t.image, (std::vector<std::uint8_t>{0x00, 0x7C, 0xE0, 0x83})) << "alpha bit on the green pixel only";
  // The clear pixel still counts fully in the mean.
  EXPECT_EQ(t.averageColour, 0x7F7F00u);

  // A picture without an alpha channel counts as opaque.
  ASSERT_TRUE(writePng(dir + "/rgb.png", 2, 1, std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60}, PNG_FORMAT_RGB));
  EXPECT_TRUE(LoadModelTexture(dir + "/rgb.png", &t));
  EXPECT_EQ(t.format, kTextureFormat565);
}

TEST(ModelTextures, OnlyTrueColourPngFilesLoad) {
  kwtest::TempFolder folder;
  const std::string dir = folder.path().string();
  ASSERT_TRUE(writePng(dir + "/palette.png", 2, 1, {0, 1}, PNG_FORMAT_RGBA_COLORMAP,
                       std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
  ASSERT_TRUE(writePng(dir + "/grey.png", 2, 1, {0, 255}, PNG_FORMAT_GRAY));
  folder.write("picture.bmp", std::string("BM").append(60, '\0'));
  folder.write("photo.jpg", std::string("\xFF\xD8\xFF\xE0").append(60, '\0'));
  // The PNG signature alone, with no chunk after it, so the type looks right but reading must
  // fail.
  const std::vector<std::uint8_t> whole = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  folder.write("cut.png", std::string(whole.begin(), whole.end()));
  for (const char* name : {"palette.png", "grey.png", "picture.bmp", "photo.jpg", "cut.png", "missing.png"}) {
    ModelTexture t;
    EXPECT_FALSE(LoadModelTexture(dir + "/" + name, &t)) << name;
  }
}

TEST(ModelTextures, SharedTexturesLoadOnceAndConflictsAreReported) {
  kwtest::TempFolder folder;
  const std::string dir = folder.path().string();
  // Three models name the same "#" texture, each with a copy in its own folder; the fourth names a
  // JPEG without the "#".
  for (const char* model : {"a", "b", "c", "d"}) {
    folder.write(std::string(model) + "/m.x", asymmetricMesh(*model == 'd' ? "plain.jpg" : "#wall.png"));
  }
  ASSERT_TRUE(writePng(dir + "/a/#wall.png", 1, 1, solidPixels(1, 200, 100, 50)));
  ASSERT_TRUE(writePng(dir + "/b/#wall.png", 1, 1, solidPixels(1, 200, 100, 50)));
  // Only red differs, 10 against 200, which is enough to change the converted pixels.
  ASSERT_TRUE(writePng(dir + "/c/#wall.png", 1, 1, solidPixels(1, 10, 100, 50)));
  folder.write("d/plain.jpg", "\xFF\xD8\xFF\xE0");
  CParseModel parser;
  MeshCounts counts;
  std::string errors;
  ModelSubset s;

  ASSERT_EQ(parser.LoadMesh(dir + "/a/m", &errors, &counts), 0);
  // Holds just the shared textures the latest load added, so a caller can write each one once.
  EXPECT_EQ(parser.NewSharedTextures(), std::vector<std::uint32_t>{0});
  ASSERT_EQ(parser.GetSubset(0, &s), S_OK);
  EXPECT_TRUE(s.shared);
  EXPECT_EQ(s.textureIndex, 0);
  // Taken as a value now, to compare after the conflicting copy has been loaded.
  const std::uint32_t checksum = parser.SharedTexture(0).checksum;

  ASSERT_EQ(parser.LoadMesh(dir + "/b/m", &errors, &counts), 0);
  EXPECT_TRUE(parser.NewSharedTextures().empty());
  EXPECT_EQ(errors, "") << "an identical copy";

  ASSERT_EQ(parser.LoadMesh(dir + "/c/m", &errors, &counts), 0);
  // The copy in use is named first, the differing one second. The text is compared exactly, line
  // ends included.
  EXPECT_EQ(errors, "'" + dir + "/a/#wall.png' textura differs from\r\n'" + dir + "/c/#wall.png'\r\n\r\n");
  EXPECT_EQ(parser.SharedTextureCount(), 1u);
  EXPECT_EQ(parser.SharedTexture(0).checksum, checksum) << "the first copy stays in use";
  // Model c is given the texture from model a's folder, although its own file differs.
  ASSERT_EQ(parser.GetSubset(0, &s), S_OK);
  EXPECT_EQ(s.textureIndex, 0);

  // A texture that cannot be loaded does not make the mesh fail.
  ASSERT_EQ(parser.LoadMesh(dir + "/d/m", &errors, &counts), 0);
  ASSERT_EQ(parser.GetSubset(0, &s), S_OK);
  EXPECT_EQ(s.textureIndex, -1) << "a JPEG texture is not loaded";
  EXPECT_EQ(s.colour, 0xFFFF7F3Fu) << "the material keeps its colour";
  EXPECT_EQ(counts.localTextureCount, 0u);
}

TEST(ModelTextures, LocalTexturesAreSharedBetweenTheMaterialsOfOneModel) {
  kwtest::TempFolder folder;
  const std::string dir = folder.path().string();
  folder.write("m.x", asymmetricMesh("brick.png"));
  ASSERT_TRUE(writePng(dir + "/brick.png", 1, 1, solidPixels(1, 1, 2, 3)));
  CParseModel parser;
  MeshCounts counts;
  ASSERT_EQ(parser.LoadMesh(dir + "/m", nullptr, &counts), 0);
  EXPECT_EQ(counts.localTextureCount, 1u);
  ModelSubset s;
  ASSERT_EQ(parser.GetSubset(0, &s), S_OK);
  // The name has no leading "#", so the texture belongs to this model alone.
  EXPECT_FALSE(s.shared);
  EXPECT_EQ(s.textureIndex, 0);
  const ModelTexture* texture = nullptr;
  ASSERT_EQ(parser.GetLocalTexture(0, &texture), S_OK);
  // The file name in the mesh is looked up in the folder of the ".x" file.
  EXPECT_EQ(texture->path, dir + "/brick.png");
  // Texture coordinates come with their vertices.
  std::string seen;
  bool found = false;
  // The parser may reorder vertices, so the one to check is found by position: x = 2 in the file
  // plus the frame's 10 is 12, and its coordinates are (1, 0).
  for (std::uint32_t v = 0; v < s.vertexCount; ++v) {
    // Gathers each vertex with its coordinates for the failure message.
    seen += std::to_string(s.positions[3 * v]) + ":" + std::to_string(s.texCoords[2 * v]) + "," +
            std::to_string(s.texCoords[2 * v + 1]) + " ";
    if (s.positions[3 * v] == 12) found = s.texCoords[2 * v] == 1.0f && s.texCoords[2 * v + 1] == 0.0f;
  }
  EXPECT_TRUE(found) << seen;
}

}  // namespace
