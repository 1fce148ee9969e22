// A reader of ".dc3" files written from the file's layout, for the tests:
// header, grid, tile entries, the unpacked tile blocks with their models,
// subsets and part-3 entries, and the shared texture pool.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/relief/height_analyzer.h"
#include "maptool/models/dc3_writer.h"
#include "platform/bytes/byte_io.h"

namespace modeltest {

using kwlib::maptool::KwStreamMemory;
using kwlib::maptool::PackedStream_Read;

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

// Turns a finished file back into plain structs that tests can compare field by field. readDc3
// checks the fixed header values, finds the tile table and cuts each tile's unpacked block into
// three parts by the lengths in its entry. readModel then walks the models of the first part,
// calls readSubset for their meshes and follows an offset into the third part for footprint,
// outline and texts. Numbers are little-endian, and an offset counts from the start of the string
// it is used on. Mismatches are reported with EXPECT, so reading goes on after one.
inline std::int16_t i16At(const std::string& b, std::size_t at) {
  return static_cast<std::int16_t>(loadU16le(b.data() + at));
}
inline std::uint16_t u16At(const std::string& b, std::size_t at) { return loadU16le(b.data() + at); }
inline std::uint32_t u32At(const std::string& b, std::size_t at) { return loadU32le(b.data() + at); }

inline std::string unpack(const std::string& packed) {
  cArray source, out;
  cArray_Init(&source, 1, 4);
  cArray_Init(&out, 1, 4096);
  cArray_AttachFixed(&source, const_cast<char*>(packed.data()), static_cast<std::uint32_t>(packed.size()));
  std::string bytes;
  {
    // The streams sit in an inner block so that they are gone before the array under the sink is
    // freed.
    KwStreamMemory in(&source), sink(&out);
    EXPECT_TRUE(PackedStream_Read(&in, &sink));
    // The length is passed along because the unpacked data may contain zero bytes; the copy must
    // be made before `out` is freed.
    bytes.assign(static_cast<const char*>(out.items), out.count);
  }
  cArray_Free(&out);
  return bytes;
}

// Terrain rising evenly from south to north by `rise` metres over the box
// widened by the margin on every side.
inline bool buildSlope(KwHeightAnalyzer* relief, const models::AngleBox& box, std::int32_t margin, float rise) {
  // Both southern corners get height 0 and both northern ones `rise`, so the height depends on
  // latitude alone. The margin keeps the edges of the box itself inside the terrain.
  const std::int32_t w = box.west - margin, e = box.east + margin, s = box.south - margin, n = box.north + margin;
  return relief->addHeightPoint(w, s, 0) && relief->addHeightPoint(e, s, 0) && relief->addHeightPoint(w, n, rise) &&
         relief->addHeightPoint(e, n, rise) && relief->build();
}

struct Dc3Subset {
  // The top bit of `size` marks the model's last subset; the low 15 bits are the byte length
  // including the 32-byte record.
  std::uint16_t size = 0, vertices = 0, indices = 0, texture = 0, flags = 0;
  std::uint32_t textureOffset = 0, colour = 0;
  std::uint8_t specular = 0, power = 0;
  std::int16_t box[6] = {};  // min x, h, y, max x, h, y
  // Numbered over the whole model, not from 0 within the subset.
  std::vector<std::uint16_t> indexList;
  std::vector<std::int16_t> positions;  // x, y, h
  std::vector<std::int8_t> normals;
  std::vector<std::uint16_t> uv;
  std::string raw;  // the block's data after its record
};

struct Dc3Model {
  // Bit 31 of `size` marks the tile's last model. `part3` is a byte offset into the tile's third
  // part.
  std::uint32_t size = 0, number = 0, part3 = 0;
  // In tenths of a metre.
  std::int16_t terrainLow = 0, terrainHigh = 0;
  std::uint16_t vertices = 0, socle = 0, indices = 0, subsetCount = 0, flags = 0;
  std::int16_t edges[6] = {};  // west x, lowest h, south y, east x, highest h, north y
  std::vector<Dc3Subset> subsets;
  // Part 3.
  std::vector<std::pair<std::int32_t, std::int32_t>> footprint;
  // Scaled to the outline's own extent: 0 is its lowest coordinate and 65535 its highest.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> outline;
  std::u16string name, path;
};

struct Dc3Tile {
  std::string entry;  // 44 bytes
  // In order: models with their subsets, local textures, then footprints, outlines and texts.
  std::string parts[3];
  std::vector<Dc3Model> models;
};

struct Dc3File {
  std::string bytes;
  std::uint32_t dx = 0, dy = 0;
  std::uint16_t columns = 0, rows = 0;
  // Row by row, so the tile at column c and row r is at r * columns + c.
  std::vector<Dc3Tile> tiles;
  std::string sharedPool;
};

// The stored length counts 16-bit units including the closing zero, and `at` moves past the text
// so that calls can be chained. "Tower" is stored with length 6 and takes 2 + 12 = 14 bytes.
inline std::u16string textAt(const std::string& b, std::size_t* at) {
  const std::uint16_t length = u16At(b, *at);
  std::u16string text;
  for (std::uint16_t i = 0; i < length; ++i) text.push_back(u16At(b, *at + 2 + 2 * i));
  *at += 2 + 2 * std::size_t(length);
  if (!text.empty()) text.pop_back();  // the zero
  return text;
}

inline Dc3Subset readSubset(const std::string& p, std::size_t at, bool textured) {
  Dc3Subset s;
  s.size = u16At(p, at);
  s.vertices = u16At(p, at + 2);
  s.indices = u16At(p, at + 4);
  s.texture = u16At(p, at + 6);
  s.textureOffset = u32At(p, at + 8);
  s.colour = u32At(p, at + 12);
  s.specular = static_cast<std::uint8_t>(p[at + 16]);
  s.power = static_cast<std::uint8_t>(p[at + 17]);
  for (int k = 0; k < 6; ++k) s.box[k] = i16At(p, at + 18 + 2 * k);
  s.flags = u16At(p, at + 30);
  const std::size_t data = at + 32;
  // Padding stays in `raw`, which lets tests look at the filler too.
  s.raw = p.substr(data, (s.size & 0x7FFF) - 32u);
  std::size_t q = data;
  for (int i = 0; i < s.indices; ++i) s.indexList.push_back(u16At(p, q + 2 * i));
  // Each array is padded to a multiple of four bytes, and the next one is found only if the skip
  // is rounded up as well. Three indices take 6 bytes and skip 8; three vertices take 18 bytes of
  // positions and skip 20, then 9 bytes of normals and skip 12.
  q += (2 * std::size_t(s.indices) + 3) / 4 * 4;
  for (int i = 0; i < 3 * s.vertices; ++i) s.positions.push_back(i16At(p, q + 2 * i));
  q += (6 * std::size_t(s.vertices) + 3) / 4 * 4;
  for (int i = 0; i < 3 * s.vertices; ++i) s.normals.push_back(static_cast<std::int8_t>(p[q + i]));
  q += (3 * std::size_t(s.vertices) + 3) / 4 * 4;
  if (textured)
    for (int i = 0; i < 2 * s.vertices; ++i) s.uv.push_back(u16At(p, q + 2 * i));
  return s;
}

inline Dc3Model readModel(const Dc3Tile& tile, std::size_t at) {
  const std::string& p = tile.parts[0];
  Dc3Model m;
  m.size = u32At(p, at);
  m.terrainLow = i16At(p, at + 4);
  m.terrainHigh = i16At(p, at + 6);
  m.number = u32At(p, at + 8);
  m.vertices = u16At(p, at + 12);
  m.socle = u16At(p, at + 14);
  m.indices = u16At(p, at + 16);
  m.part3 = u32At(p, at + 20);
  m.subsetCount = u16At(p, at + 24);
  m.flags = u16At(p, at + 26);
  for (int k = 0; k < 6; ++k) m.edges[k] = i16At(p, at + 28 + 2 * k);
  std::size_t q = at + 40;
  for (int i = 0; i < m.subsetCount; ++i) {
    // Looked up ahead of the subset because only textured subsets carry texture coordinates;
    // 0xFFFF stands for no texture.
    const std::uint16_t texture = u16At(p, q + 6);
    m.subsets.push_back(readSubset(p, q, texture != 0xFFFF));
    // Without the mask the last subset's flag would add 32768 to the step.
    q += m.subsets.back().size & 0x7FFF;
  }
  const std::string& e = tile.parts[2];
  std::size_t r = m.part3;
  EXPECT_EQ(u16At(e, r), 2);
  const std::uint32_t n = u32At(e, r + 2);
  r += 6;
  for (std::uint32_t i = 0; i < n; ++i, r += 8)
    m.footprint.emplace_back(static_cast<std::int32_t>(u32At(e, r)), static_cast<std::int32_t>(u32At(e, r + 4)));
  const std::uint32_t count = u32At(e, r);
  r += 4;
  for (std::uint32_t i = 0; i < count; ++i, r += 4) m.outline.emplace_back(u16At(e, r), u16At(e, r + 2));
  // Name and path lie back to back, so the name has to be read first to bring `r` to the path.
  m.name = textAt(e, &r);
  m.path = textAt(e, &r);
  return m;
}

inline Dc3File readDc3(const std::string& bytes) {
  Dc3File f;
  f.bytes = bytes;
  EXPECT_GE(bytes.size(), 126u);
  // EXPECT does not stop the function, so a short file must leave here; the last header field read
  // below ends at byte 126.
  if (bytes.size() < 126) return f;
  EXPECT_EQ(bytes.substr(0, 4), "KWD3");
  EXPECT_EQ(bytes[4], 2);
  EXPECT_EQ(bytes[38], 2);
  EXPECT_EQ(u32At(bytes, 28), 12000u);
  EXPECT_EQ(u32At(bytes, 32), 12000u);
  EXPECT_EQ(bytes[84], 1);
  EXPECT_EQ(u32At(bytes, 86), 100u);
  EXPECT_EQ(u32At(bytes, 90), 100000u);
  f.dx = u32At(bytes, 110);
  f.dy = u32At(bytes, 114);
  f.columns = u16At(bytes, 118);
  f.rows = u16At(bytes, 120);
  const std::uint32_t table = u32At(bytes, 122);
  // Widened first, since two 16-bit counts would otherwise be multiplied as int and could
  // overflow.
  for (std::uint32_t i = 0; i < std::uint32_t(f.columns) * f.rows; ++i) {
    Dc3Tile tile;
    tile.entry = bytes.substr(table + 44 * i, 44);
    EXPECT_EQ(u16At(tile.entry, 0), i % f.columns);
    EXPECT_EQ(u16At(tile.entry, 2), i / f.columns);
    const std::uint32_t offset = u32At(tile.entry, 32), size = u32At(tile.entry, 40);
    // An offset of 0 marks a tile without models, which has no block to unpack.
    if (offset != 0) {
      const std::string all = unpack(bytes.substr(offset, size));
      std::size_t at = 0;
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t part = u32At(tile.entry, 20 + 4 * k);
        tile.parts[k] = all.substr(at, part);
        at += part;
      }
      // The three lengths must use up the block exactly.
      EXPECT_EQ(at, all.size());
      for (std::size_t q = 0; q < tile.parts[0].size();) {
        tile.models.push_back(readModel(tile, q));
        const std::uint32_t modelSize = tile.models.back().size & 0x7FFFFFFF;
        // A size of 0 would leave `q` in place and the loop would never end.
        if (modelSize == 0) break;
        q += modelSize;
      }
    }
    f.tiles.push_back(tile);
  }
  // Unpacked even when the header counts no shared textures.
  f.sharedPool = unpack(bytes.substr(u32At(bytes, 56), u32At(bytes, 64)));
  return f;
}

}  // namespace modeltest
