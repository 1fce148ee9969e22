#pragma once
// Dc3Writer: the 3D model file (".dc3") of a map's buildings and landmarks,
// written in a fixed order of calls: Open, SetGrid, then for every tile of
// the grid in order BeginTile and its models (BeginModel, textures, subsets,
// the socle, EndModel), then Close. All numbers little-endian.
//
// File: header (86) | grid record (40) | tile table (columns x rows x 44,
// row by row) | one packed block (zlib) per non-empty tile | the shared
// texture pool as one packed block (LZMA).
//
// Header:
//   0   4  "KWD3"            4   1  2        5   7  0
//   12  16 i32 west, south, east, north of all models (angle units, 2^32 = 360 deg)
//   28  4  12000 (tile units per tile width)  32  4  12000 (per tile height)
//   36  2  0                 38  1  2        39  17 0
//   56  4  offset of the shared texture table 60  4  0
//   64  4  byte size of the shared texture table
//   68  2  number of shared textures          70  14 0
//   84  1  number of grid records (1)         85  1  0
// Grid record: u32 100, u32 100000, i32 west, south, east, north, u32 dx,
//   u32 dy, u16 columns, u16 rows, u32 offset of the tile table.
// Tile entry: u16 column, u16 row, i16 smallest x, y, height, i16 largest x
//   overhang, y overhang, height (0x7FFF / -32768 while empty), u16 models,
//   2 x 0, u32 sizes of parts 1, 2, 3, u32 block offset (0 when empty),
//   4 x 0, u32 block size.
// Tile block: parts 1 (models), 2 (local textures), 3 (footprints, names).
// Model record (40): u32 size (bit 31 on the tile's last model), i16 lowest
//   and highest terrain height (m x 10), u32 model number, u16 vertices,
//   u16 socle x 10, u16 indices, 2 x 0, u32 offset of the part-3 entry,
//   u16 subsets, u16 flags 0x0340 (| 0x0400 with terrain heights), i16 west
//   x, lowest height, south y, east x, highest height, north y.
// Subset block (32 + data): u16 size (bit 15 on the model's last subset),
//   u16 vertices, u16 indices, u16 texture number (0xFFFF none), u32 texture
//   record offset (0xFFFFFFFF none), u32 colour ARGB, u8 specular, u8 power
//   x 10, i16 min x, min height, min y, max x, max height, max y, u16 flags
//   (1 shared texture, 2 socle); then u16 indices padded with 0xFFFF, i16
//   x, y, height per vertex, i8 normals x, y, up per vertex (each padded to 4
//   bytes) and, when textured, u16 u x 255, v x 255 per vertex.
// Texture record (16 + image): u16 width, u16 height, u8 format (2 1-5-5-5,
//   3 5-6-5; bit 7 with packed data), 0, u16 packed size, u32 width x height
//   x 2, u32 average colour 0x00RRGGBB, then the zlib-packed image.
// Part-3 entry: u16 2, u32 n, n x (i32 x, i32 y), u32 m, m x (u16 x, u16 y
//   normalised to the outline's box), u16 name length with zero, UTF-16
//   name, u16 path length with zero, UTF-16 path.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "maptool/models/model_status.h"

class KwHeightAnalyzer;

namespace models {

inline constexpr std::uint32_t kDc3HeaderBytes = 86;
inline constexpr std::uint32_t kDc3GridBytes = 40;
inline constexpr std::uint32_t kDc3TileEntryBytes = 44;
inline constexpr std::uint32_t kDc3ModelRecordBytes = 40;
inline constexpr std::uint32_t kDc3SubsetRecordBytes = 32;
inline constexpr std::uint32_t kDc3TextureHeadBytes = 16;
inline constexpr std::int32_t kDc3TileUnits = 12000;
inline constexpr std::uint32_t kDc3TileHeight = 128849;  // about 1200 m
// Metres of one angle unit on a 40000 km circle.
inline constexpr double kMetresPerAngleUnit = 0.009313225746154785;
// A height, proportional height or socle that the description leaves out.
inline constexpr double kModelValueMissing = std::numeric_limits<double>::max();
inline constexpr std::uint16_t kDc3NoTexture = 0xFFFF;
inline constexpr std::uint16_t kDc3SubsetShared = 1;
inline constexpr std::uint16_t kDc3SubsetSocle = 2;

struct AngleBox {
  std::int32_t west = 0, south = 0, east = 0, north = 0;
};

struct GeoPoint {
  std::int32_t x = 0, y = 0;
};

struct OutlinePoint {
  float x = 0, y = 0;
};

struct Dc3Grid {
  std::uint16_t columns = 0, rows = 0;
  std::uint32_t dx = 0, dy = 0;
};

// Everything BeginModel places a model by.
struct Dc3ModelInput {
  std::uint32_t number = 0;
  std::uint32_t vertexCount = 0, indexCount = 0, localTextureCount = 0;
  AngleBox box;                            // the description's box
  float meshMin[3] = {}, meshMax[3] = {};  // the mesh's box; y is vertical
  std::u16string name, path;
  std::vector<GeoPoint> footprint;
  std::vector<OutlinePoint> outline;
  KwHeightAnalyzer* relief = nullptr;  // null: every terrain height is 0
  double height = kModelValueMissing, propHeight = kModelValueMissing, socle = 0;
};

// One subset of the mesh as AddSubset takes it: positions and normals three
// floats per vertex, texture coordinates two (or none).
struct Dc3SubsetInput {
  std::uint32_t faceCount = 0;
  const std::uint16_t* indices = nullptr;  // 3 per face, numbered over the whole mesh
  std::uint32_t vertexCount = 0;
  const float* positions = nullptr;
  const float* normals = nullptr;
  const float* texCoords = nullptr;
  std::uint16_t textureNumber = kDc3NoTexture;
  bool shared = false;
  std::uint16_t flags = 0;
  std::uint32_t colour = 0;
  std::uint8_t specular = 0, power = 0;
};

struct Dc3TextureInput {
  std::uint32_t number = 0;
  std::uint16_t width = 0, height = 0;
  std::uint8_t format = 0;
  std::uint32_t averageColour = 0;
  std::uint32_t byteSize = 0;          // width x height x 2
  const std::uint8_t* image = nullptr;  // 16-bit pixels, little-endian, row by row
};

class Dc3Writer {
 public:
  Dc3Writer();
  ~Dc3Writer();
  Dc3Writer(const Dc3Writer&) = delete;
  Dc3Writer& operator=(const Dc3Writer&) = delete;

  // Opens the path with the extension ".dc3" and writes the header and an
  // empty grid record.
  ModelStatus Open(const std::string& path, const AngleBox& box);
  ModelStatus SetGrid(const AngleBox& box, Dc3Grid* grid);
  ModelStatus BeginTile(std::uint32_t column, std::uint32_t row);
  // The terrain height range under the model's outline, in metres.
  ModelStatus BeginModel(const Dc3ModelInput& model, double* terrainRange);
  ModelStatus AddLocalTexture(const Dc3TextureInput& texture);
  ModelStatus AddSharedTexture(const Dc3TextureInput& texture);
  ModelStatus AddSubset(const Dc3SubsetInput& subset);
  // The socle walls: indices count from the socle's own vertices, which
  // follow the mesh's vertexBase vertices.
  ModelStatus AddSocle(std::uint32_t faceCount, std::uint32_t vertexBase, const std::uint16_t* indices,
                       std::uint32_t vertexCount, const float* vertices, const float* normals, std::uint32_t colour,
                       std::uint8_t specular, std::uint8_t power);
  ModelStatus EndModel();
  // Writes the last tile, the tile table, the shared textures and the final
  // header; fails unless every tile of the grid was begun.
  ModelStatus Close();

  const std::string& path() const { return m_path; }

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::string m_path;
};

// The grid over a box: tile width dx from the box's mid latitude, height
// 128849, at least one column and one row.
Dc3Grid Dc3_GridOf(const AngleBox& box);

}  // namespace models
