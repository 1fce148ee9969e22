// The 3D model file writer, read back by the test's own reader of the layout.

#include "maptool/models/dc3_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kwlib/maptool/relief/height_analyzer.h"
#include "tests/kwlib/test_support.h"
#include "tests/maptool/models/dc3_reader.h"

namespace {

using namespace models;
using modeltest::Dc3File;
using modeltest::readDc3;
using modeltest::u16At;
using modeltest::u32At;

// Drives Dc3Writer through whole files in a temporary folder and compares what readDc3 gets back
// with the input. The calls nest: Open, SetGrid, BeginTile for each tile in turn, BeginModel, its
// textures and subsets, EndModel, and finally Close, after which the file can be read. smallBox,
// MeshSubset and modelIn supply one small model that the tests vary. Angles are 32-bit integers
// with 2^32 units to the full circle, about 11.93 million to a degree.
constexpr double kUnitsPerDegree = 4294967296.0 / 360.0;

// Rounds toward zero, so 37.6 degrees becomes 448585473. The input must stay below 180, which
// would already be 2^31.
std::int32_t angle(double degrees) { return static_cast<std::int32_t>(degrees * kUnitsPerDegree); }

// The width of a 1200 m tile in angle units at the box's middle latitude. Dividing by the cosine
// widens it away from the equator: 128849 units there become about 228943 at 55.75 degrees.
std::uint32_t expectedDx(const AngleBox& box) {
  // Each latitude is halved before adding, as two values near 90 degrees would sum to 2^31 and
  // overflow.
  const double mid = (box.south / 2 + box.north / 2) / kUnitsPerDegree * M_PI / 180.0;
  return static_cast<std::uint32_t>(1200.0 / (std::cos(mid) * 0.009313225746154785));
}

// A box of about 100 m at 55.75 N, 37.6 E.
AngleBox smallBox() { return {angle(37.6), angle(55.75), angle(37.6015), angle(55.7509)}; }

// A mesh subset: a triangle and a single far corner, y vertical.
struct MeshSubset {
  // The first corner lies at the mesh's minimum, the second reaches its greatest x, the third its
  // greatest height and z, so together they touch every side of the box.
  std::vector<float> positions = {0, 0, 0, 10, 0, 0, 0, 5, 20};
  // The third normal points along x, so a mix-up of axes shows.
  std::vector<float> normals = {0, 1, 0, 0, 1, 0, 1, 0, 0};
  std::vector<float> uv = {0, 0, 1, 0, 0.5f, 1};
  std::vector<std::uint16_t> indices = {0, 1, 2};
  // The result points into this object's vectors, so the object must live until AddSubset has
  // returned. The texture fields keep their defaults, which are written as untextured.
  Dc3SubsetInput input() const {
    Dc3SubsetInput s;
    s.faceCount = 1;
    s.indices = indices.data();
    s.vertexCount = 3;
    s.positions = positions.data();
    s.normals = normals.data();
    s.texCoords = uv.data();
    s.colour = 0xFF102030;
    s.specular = 40;
    s.power = 50;
    return s;
  }
};

Dc3ModelInput modelIn(const AngleBox& box) {
  Dc3ModelInput m;
  m.number = 7;
  // These counts go into the record as given; subsets added later do not change them.
  m.vertexCount = 3;
  m.indexCount = 3;
  m.box = box;
  // The mesh's extent is stretched over the angle box and the model's height, so 5 mesh units
  // stand for 30 m.
  m.meshMax[0] = 10, m.meshMax[1] = 5, m.meshMax[2] = 20;
  m.name = u"Tower";
  m.path = u"d/t.kwm/t.xml";
  m.footprint = {{box.west, box.south}, {box.east, box.north}};
  // A 10 x 10 square away from the origin, so scaling has to subtract the minimum: (-5, 2) becomes
  // (0, 0) and (5, 12) becomes (65535, 65535).
  m.outline = {{-5, 2}, {5, 2}, {5, 12}, {-5, 12}};
  m.height = 30;
  // Stored in whole tenths, rounded down: 12.
  m.socle = 1.25;
  return m;
}

TEST(Dc3Writer, ModelsAreWrittenIntoTheirTilesWithTheirFootprints) {
  kwtest::TempFolder folder;
  const AngleBox model = smallBox();
  // Two tiles side by side; the model in the first.
  AngleBox area = model;
  // One and a half tile widths need two columns. The latitudes stay the same, so the tile width
  // does too.
  area.east = model.west + static_cast<std::int32_t>(expectedDx(model) * 3 / 2);
  Dc3Writer writer;
  ASSERT_EQ(writer.Open((folder.path() / "o.out").string(), area), S_OK);
  // The writer replaces the extension it was given with its own.
  EXPECT_EQ(writer.path(), (folder.path() / "o.dc3").string());
  Dc3Grid grid;
  ASSERT_EQ(writer.SetGrid(area, &grid), S_OK);
  EXPECT_EQ(grid.dx, expectedDx(area));
  // The tile height does not depend on latitude: 1200 m / 0.0093132 m per unit.
  EXPECT_EQ(grid.dy, 128849u);
  ASSERT_EQ(grid.columns, 2);
  ASSERT_EQ(grid.rows, 1);
  ASSERT_EQ(writer.BeginTile(0, 0), S_OK);
  // Starts at a value no range can have, so the 0 below must come from the call.
  double range = -1;
  ASSERT_EQ(writer.BeginModel(modelIn(model), &range), S_OK);
  EXPECT_EQ(range, 0) << "no relief: every terrain height is 0";
  MeshSubset mesh;
  ASSERT_EQ(writer.AddSubset(mesh.input()), S_OK);
  // One vertex, indices numbered over the whole mesh.
  const std::vector<std::uint16_t> oneIndex = {3, 3, 3};
  const float corner[3] = {10, 5, 20}, up[3] = {0, 1, 0};
  Dc3SubsetInput single;
  single.faceCount = 1;
  single.indices = oneIndex.data();
  single.vertexCount = 1;
  single.positions = corner;
  single.normals = up;
  ASSERT_EQ(writer.AddSubset(single), S_OK);
  ASSERT_EQ(writer.EndModel(), S_OK);
  // An empty tile has to be begun as well, or Close fails.
  ASSERT_EQ(writer.BeginTile(1, 0), S_OK);
  ASSERT_EQ(writer.Close(), S_OK);

  const Dc3File f = readDc3(kwtest::readFile(folder.path() / "o.dc3"));
  // The area is stored twice in the header. The loop relies on AngleBox holding west, south, east
  // and north in a row.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(static_cast<std::int32_t>(u32At(f.bytes, 12 + 4 * k)), (&area.west)[k]) << k;
    EXPECT_EQ(static_cast<std::int32_t>(u32At(f.bytes, 94 + 4 * k)), (&area.west)[k]) << k;
  }
  ASSERT_EQ(f.tiles.size(), 2u);
  const std::string& empty = f.tiles[1].entry;
  EXPECT_EQ(u16At(empty, 16), 0) << "no models";
  for (int at : {20, 24, 28, 32, 40}) EXPECT_EQ(u32At(empty, at), 0u) << at;
  // With no model the tile's extent is an empty range, its low edge at 32767 and its high edge at
  // -32768.
  EXPECT_EQ(u16At(empty, 4), 0x7FFF);
  EXPECT_EQ(u16At(empty, 10), 0x8000);

  ASSERT_EQ(f.tiles[0].models.size(), 1u);
  const modeltest::Dc3Model& m = f.tiles[0].models[0];
  EXPECT_EQ(u16At(f.tiles[0].entry, 16), 1);
  EXPECT_EQ(m.size & 0x80000000u, 0x80000000u) << "the tile's last model";
  EXPECT_EQ((m.size & 0x7FFFFFFF) % 4, 0u);
  EXPECT_EQ(m.number, 7u);
  EXPECT_EQ(m.flags, 0x0740);
  EXPECT_EQ(m.socle, 12);
  EXPECT_EQ(m.terrainLow, 0);
  EXPECT_EQ(m.terrainHigh, 0);
  EXPECT_EQ(m.vertices, 3);
  EXPECT_EQ(m.indices, 3);
  ASSERT_EQ(m.subsets.size(), 2u);
  EXPECT_EQ(m.subsets[0].size & 0x8000, 0);
  EXPECT_EQ(m.subsets[1].size & 0x8000, 0x8000) << "the model's last subset";
  // Vertices inside the record's box; the mesh's corners on its edges.
  const modeltest::Dc3Subset& s = m.subsets[0];
  EXPECT_EQ(s.colour, 0xFF102030u);
  EXPECT_EQ(s.texture, 0xFFFF);
  EXPECT_EQ(s.textureOffset, 0xFFFFFFFFu);
  EXPECT_EQ(s.specular, 40);
  EXPECT_EQ(s.power, 50);
  EXPECT_TRUE(s.uv.empty()) << "untextured";
  // Positions run x, y, h but edges run x, h, y, hence the crossed indices.
  for (int v = 0; v < 3; ++v) {
    EXPECT_GE(s.positions[3 * v], m.edges[0]);
    EXPECT_LE(s.positions[3 * v], m.edges[3]);
    EXPECT_GE(s.positions[3 * v + 1], m.edges[2]);
    EXPECT_LE(s.positions[3 * v + 1], m.edges[5]);
    EXPECT_GE(s.positions[3 * v + 2], m.edges[1]);
    EXPECT_LE(s.positions[3 * v + 2], m.edges[4]);
  }
  EXPECT_EQ(s.positions[0], m.edges[0]);
  EXPECT_EQ(s.positions[1], m.edges[2]);
  // Scaling to whole units may be off by one.
  EXPECT_NEAR(s.positions[3], m.edges[3], 1);
  EXPECT_NEAR(s.positions[7], m.edges[5], 1);
  // 30 m over the mesh's 5 units of height.
  EXPECT_NEAR(m.edges[4], 30 / 0.009313225746154785 * 12000.0 / 128849, 1);
  // The mesh's height axis becomes the third component, and 1.0 becomes 127.
  EXPECT_EQ(s.normals, (std::vector<std::int8_t>{0, 0, 127, 0, 0, 127, 127, 0, 0})) << "x, y, up";
  // An odd index count and a single vertex are padded.
  const modeltest::Dc3Subset& one = m.subsets[1];
  // Three indices fill 6 of 8 bytes, one position 6 of 8 and one normal 3 of 4.
  EXPECT_EQ(one.raw.size(), 8u + 8 + 4);
  // The filler behind the third index.
  EXPECT_EQ(u16At(one.raw, 6), 0xFFFF);
  EXPECT_EQ(one.indexList, oneIndex);
  // The lone vertex shares its x of 10 with the first subset's second vertex.
  EXPECT_EQ(one.box[3], s.positions[3]) << "the subset's box";
  // Part 3.
  EXPECT_EQ(m.footprint.size(), 2u);
  EXPECT_EQ(m.footprint[1].first, model.east);
  using Point = std::pair<std::uint16_t, std::uint16_t>;
  EXPECT_EQ(m.outline, (std::vector<Point>{{0, 0}, {65535, 0}, {65535, 65535}, {0, 65535}}));
  EXPECT_EQ(m.name, u"Tower");
  EXPECT_EQ(m.path, u"d/t.kwm/t.xml");
  const std::string& entry = f.tiles[0].entry;
  EXPECT_EQ(static_cast<std::int16_t>(u16At(entry, 4)), m.edges[0]);
  EXPECT_EQ(static_cast<std::int16_t>(u16At(entry, 14)), m.edges[4]);
  // The entry keeps how far the models reach past the tile's east border. It is negative while
  // they stay inside, here about 938 - 12000.
  EXPECT_EQ(static_cast<std::int16_t>(u16At(entry, 10)), m.edges[3] - 12000);
  EXPECT_EQ(u16At(f.bytes, 68), 0) << "no shared textures";
}

TEST(Dc3Writer, CallsOutOfOrderAreRefused) {
  kwtest::TempFolder folder;
  const AngleBox box = smallBox();
  Dc3Writer writer;
  Dc3Grid grid;
  EXPECT_EQ(writer.SetGrid(box, &grid), E_UNEXPECTED) << "no file";
  EXPECT_EQ(writer.Close(), E_UNEXPECTED);
  ASSERT_EQ(writer.Open((folder.path() / "a").string(), box), S_OK);
  // A refused call leaves the writer as it was, so the steps below go on with file "a".
  EXPECT_EQ(writer.Open((folder.path() / "b").string(), box), E_UNEXPECTED);
  EXPECT_EQ(writer.BeginTile(0, 0), E_UNEXPECTED) << "no grid";
  AngleBox wide = box;
  // Exactly three tile heights give four rows, because a point on the last border already belongs
  // to the next row.
  wide.north = box.south + 3 * 128849;
  ASSERT_EQ(writer.SetGrid(wide, &grid), S_OK);
  EXPECT_EQ(grid.columns, 1);
  EXPECT_EQ(grid.rows, 4);
  EXPECT_EQ(writer.SetGrid(wide, &grid), E_UNEXPECTED);
  EXPECT_EQ(writer.BeginTile(0, 1), E_UNEXPECTED) << "the first tile is 0, 0";
  double range;
  EXPECT_EQ(writer.BeginModel(modelIn(box), &range), E_UNEXPECTED) << "no tile";
  ASSERT_EQ(writer.BeginTile(0, 0), S_OK);
  EXPECT_EQ(writer.BeginTile(0, 2), E_UNEXPECTED) << "a tile left out";
  EXPECT_EQ(writer.AddSubset(MeshSubset().input()), E_UNEXPECTED) << "no model";
  EXPECT_EQ(writer.EndModel(), E_UNEXPECTED);
  ASSERT_EQ(writer.BeginTile(0, 1), S_OK);
  // Only failure is asserted, not a particular code.
  EXPECT_NE(writer.Close(), S_OK) << "tiles 2 and 3 never begun";
}

TEST(Dc3Writer, TexturesAreStoredOnceAndFoundByTheirNumbers) {
  kwtest::TempFolder folder;
  const AngleBox box = smallBox();
  Dc3Writer writer;
  Dc3Grid grid;
  ASSERT_EQ(writer.Open((folder.path() / "t").string(), box), S_OK);
  ASSERT_EQ(writer.SetGrid(box, &grid), S_OK);
  ASSERT_EQ(writer.BeginTile(0, 0), S_OK);
  double range;
  ASSERT_EQ(writer.BeginModel(modelIn(box), &range), S_OK);
  const std::vector<std::uint8_t> plain(2 * 4 * 4, 0x11);
  // Random bytes hardly shrink, so these 131072 stay too large for the 16-bit field of the packed
  // size. The seed is fixed to give the same bytes on each run.
  std::vector<std::uint8_t> noise(2 * 256 * 256);
  std::mt19937 random(5);
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
  const Dc3TextureInput local{0, 4, 4, 3, 0x112233, 32, plain.data()};
  const Dc3TextureInput big{1, 256, 256, 2, 0x445566, static_cast<std::uint32_t>(noise.size()), noise.data()};
  // Shared and local textures are numbered separately, so both may use 0.
  const Dc3TextureInput shared{0, 4, 4, 2, 0x778899, 32, plain.data()};
  ASSERT_EQ(writer.AddLocalTexture(local), S_OK);
  ASSERT_EQ(writer.AddLocalTexture(big), S_OK);
  ASSERT_EQ(writer.AddSharedTexture(shared), S_OK);
  Dc3TextureInput wrong = local;
  wrong.byteSize = 30;
  EXPECT_EQ(writer.AddLocalTexture(wrong), E_INVALIDARG) << "not width x height x 2";
  MeshSubset mesh;
  for (auto [number, isShared] : {std::pair{0, false}, std::pair{1, false}, std::pair{0, true}}) {
    Dc3SubsetInput s = mesh.input();
    s.textureNumber = static_cast<std::uint16_t>(number);
    s.shared = isShared;
    ASSERT_EQ(writer.AddSubset(s), S_OK);
  }
  const std::vector<std::uint16_t> socleIndices = {0, 1, 2};
  const float socle[9] = {0, -2, 0, 10, -2, 0, 10, 0, 0}, normals[9] = {};
  // The indices passed in count from the socle's own first vertex; the writer shifts them.
  ASSERT_EQ(writer.AddSocle(1, 3, socleIndices.data(), 3, socle, normals, 0x00A0A0A0, 9, 8), S_OK);
  ASSERT_EQ(writer.EndModel(), S_OK);
  ASSERT_EQ(writer.Close(), S_OK);

  const Dc3File f = readDc3(kwtest::readFile(folder.path() / "t.dc3"));
  ASSERT_EQ(f.tiles.size(), 1u);
  ASSERT_EQ(f.tiles[0].models.size(), 1u);
  const modeltest::Dc3Model& m = f.tiles[0].models[0];
  ASSERT_EQ(m.subsets.size(), 4u);
  const std::string& part2 = f.tiles[0].parts[1];
  // The small local texture, packed, at offset 0.
  EXPECT_EQ(m.subsets[0].textureOffset, 0u);
  // A textured subset is written white instead of with the colour it was given.
  EXPECT_EQ(m.subsets[0].colour, 0x00FFFFFFu);
  EXPECT_EQ(m.subsets[0].flags, 0);
  // Coordinates are scaled by 255 and cut to whole numbers, so 0.5 becomes 127.
  EXPECT_EQ(m.subsets[0].uv, (std::vector<std::uint16_t>{0, 0, 255, 0, 127, 255}));
  EXPECT_EQ(u16At(part2, 0), 4);
  // The format 3 with the top bit set, which tells that packed pixels follow the 16-byte head.
  EXPECT_EQ(static_cast<std::uint8_t>(part2[4]), 0x83);
  EXPECT_EQ(u32At(part2, 8), 32u);
  EXPECT_EQ(u32At(part2, 12), 0x112233u);
  const std::uint16_t packedSize = u16At(part2, 6);
  const std::string unpacked = modeltest::unpack(part2.substr(16, packedSize));
  EXPECT_EQ(unpacked, std::string(plain.begin(), plain.end()));
  // Too large once packed: the head alone, and no offset for its number.
  const std::size_t bigAt = 16u + packedSize;
  EXPECT_EQ(static_cast<std::uint8_t>(part2[bigAt + 4]), 2);
  EXPECT_EQ(u16At(part2, bigAt + 6), 0);
  EXPECT_EQ(part2.size(), bigAt + 16);
  // Adding the texture and the subset both succeeded, so this offset is the only sign in the
  // subset that the pixels were left out.
  EXPECT_EQ(m.subsets[1].textureOffset, 0xFFFFFFFFu);
  // The shared texture in the pool.
  EXPECT_EQ(m.subsets[2].textureOffset, 0u);
  EXPECT_EQ(m.subsets[2].flags, 1);
  EXPECT_EQ(u16At(f.bytes, 68), 1);
  EXPECT_EQ(u32At(f.sharedPool, 12), 0x778899u);
  // The socle: untextured, flag 2, indices after the mesh's vertices.
  const modeltest::Dc3Subset& base = m.subsets[3];
  EXPECT_EQ(base.flags, 2);
  EXPECT_EQ(base.texture, 0xFFFF);
  EXPECT_EQ(base.textureOffset, 0xFFFFFFFFu);
  EXPECT_EQ(base.colour, 0x00A0A0A0u);
  // Shifted by the model's vertexCount of 3, not by the nine vertices of the three subsets before
  // it.
  EXPECT_EQ(base.indexList, (std::vector<std::uint16_t>{3, 4, 5}));
  EXPECT_LT(base.box[1], 0) << "below the ground";
}

TEST(Dc3Writer, ModelsReachingBeyondTheirTileWidenItsOverhang) {
  kwtest::TempFolder folder;
  AngleBox area = smallBox();
  const std::uint32_t dx = expectedDx(area);
  area.east = area.west + static_cast<std::int32_t>(dx + dx / 2);
  Dc3Writer writer;
  Dc3Grid grid;
  ASSERT_EQ(writer.Open((folder.path() / "w").string(), area), S_OK);
  ASSERT_EQ(writer.SetGrid(area, &grid), S_OK);
  ASSERT_EQ(grid.dx, dx);
  ASSERT_EQ(writer.BeginTile(0, 0), S_OK);
  AngleBox model = area;
  model.west = area.west + static_cast<std::int32_t>(dx / 2);
  // The model ends 310 units past the first tile's east border of 12000.
  model.east = area.west + static_cast<std::int32_t>(dx + dx * 310.0 / 12000);
  model.north = area.south + 1000;
  double range;
  ASSERT_EQ(writer.BeginModel(modelIn(model), &range), S_OK);
  ASSERT_EQ(writer.EndModel(), S_OK);
  ASSERT_EQ(writer.BeginTile(1, 0), S_OK);
  ASSERT_EQ(writer.Close(), S_OK);
  const Dc3File f = readDc3(kwtest::readFile(folder.path() / "w.dc3"));
  ASSERT_EQ(f.tiles.size(), 2u);
  // About 310 is expected, and the lower limit leaves room for rounding. No subset was added, so
  // the overhang comes from the model's box and not from vertices.
  EXPECT_GE(static_cast<std::int16_t>(u16At(f.tiles[0].entry, 10)), 300);
  EXPECT_EQ(f.tiles[0].models.at(0).subsets.size(), 0u) << "a model without a mesh";
}

TEST(Dc3Writer, TerrainUnderTheOutlineGivesTheRange) {
  kwtest::TempFolder folder;
  const AngleBox box = smallBox();
  // A slope rising 20 m from south to north over the model.
  KwHeightAnalyzer relief;
  ASSERT_TRUE(modeltest::buildSlope(&relief, box, 1000, 20));
  Dc3Writer writer;
  Dc3Grid grid;
  ASSERT_EQ(writer.Open((folder.path() / "r").string(), box), S_OK);
  ASSERT_EQ(writer.SetGrid(box, &grid), S_OK);
  ASSERT_EQ(writer.BeginTile(0, 0), S_OK);
  Dc3ModelInput in = modelIn(box);
  in.relief = &relief;
  double range = 0;
  ASSERT_EQ(writer.BeginModel(in, &range), S_OK);
  ASSERT_EQ(writer.EndModel(), S_OK);
  ASSERT_EQ(writer.Close(), S_OK);
  const Dc3File f = readDc3(kwtest::readFile(folder.path() / "r.dc3"));
  const modeltest::Dc3Model& m = f.tiles.at(0).models.at(0);
  EXPECT_GT(m.terrainHigh, m.terrainLow);
  // The returned range is worked out from the stored tenths, not from the finer heights before
  // rounding.
  EXPECT_DOUBLE_EQ(range, (m.terrainHigh - m.terrainLow) * 0.1);
  EXPECT_GT(range, 5);
  // The 20 m are spread over the widened box. The model's own part of the slope climbs about 20 *
  // 10737 / 12737 = 16.9 m.
  EXPECT_LT(range, 20);
}

}  // namespace
