// The 3D model file writer (layout in the header).

#include "maptool/models/dc3_writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/relief/height_analyzer.h"
#include "platform/bytes/byte_io.h"

using kwlib::maptool::cStdFile_SetExt;
using kwlib::maptool::kPackedOneBlock;
using kwlib::maptool::KwStreamMemory;
using kwlib::maptool::PackedStream_Write;

namespace models {
namespace {

using platform::bytes::storeU16le;
using platform::bytes::storeU32le;

constexpr std::uint16_t kModelFlags = 0x0340;
constexpr std::uint16_t kModelTerrainFlag = 0x0400;
// flushTile sets this in the size word of a tile's last model record, so a model's byte size has
// to stay below 2^31.
constexpr std::uint32_t kLastModelBit = 0x80000000u;
// Also the upper limit for a subset's size: addSubsetBlock refuses sizes from 0x8000 up, which
// keeps this bit free until EndModel sets it.
constexpr std::uint16_t kLastSubsetBit = 0x8000;
// Stored as texture offset when a subset has no texture or its number is not in the offset map.
constexpr std::uint32_t kNoOffset = 0xFFFFFFFFu;
constexpr std::uint16_t kPackedZlib = 3, kPackedLzma = 2;
constexpr std::uint8_t kTexturePackedBit = 0x80;
// A full circle is 2^32 units, so signed 32-bit coordinates span -180 to 180 degrees.
constexpr double kDegreesPerAngleUnit = 360.0 / 4294967296.0;

using Bytes = std::vector<std::uint8_t>;

// Thrown inside the writer and turned into a status by guardedDc3, so the public methods have to
// run their work through that function.
struct Dc3WriteError {
  ModelStatus status;
};

// Low byte first; bits above 16 are dropped silently, so callers check or clamp first. 0x12345
// would be stored as 45 23.
void put16(Bytes* out, std::uint32_t v) { out->insert(out->end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void put32(Bytes* out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Counts from the start of the buffer, so it aligns a record only if that record itself began on a
// multiple of 4.
void padTo4(Bytes* out, std::uint8_t fill) {
  while (out->size() % 4) out->push_back(fill);
}

// Saturates a tile-unit value to the file's signed 16 bits.
std::int16_t toI16(double v) {
  // The negated test also catches NaN, which a plain comparison would let through to the cast.
  // Values in range are truncated toward zero: -1.7 gives -1.
  if (!(v > -32768.0)) return -32768;
  if (v > 32767.0) return 32767;
  return static_cast<std::int16_t>(v);
}

// Zero counts as absent, just like the marker value, so a height of 0 never scales a model.
bool given(double v) { return v != 0 && v != kModelValueMissing; }

// One packed stream (one block) of the bytes.
bool packDc3Bytes(std::uint16_t method, const Bytes& bytes, Bytes* out) {
  cArray source, packed;
  cArray_Init(&source, 1, 4);
  cArray_Init(&packed, 1, 65536);
  // The source array only borrows the caller's buffer, which is why packed alone is freed below.
  cArray_AttachFixed(&source, const_cast<std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
  bool ok;
  {
    // The inner scope ends both streams before packed is read and freed. On failure the caller's
    // output stays as it was.
    KwStreamMemory input(&source), output(&packed);
    ok = PackedStream_Write(method, &input, &output, kPackedOneBlock);
  }
  const auto* data = static_cast<const std::uint8_t*>(packed.items);
  if (ok) out->assign(data, data + packed.count);
  cArray_Free(&packed);
  return ok;
}

}  // namespace

// The writer's own records (named, not anonymous: the writer's state holds them).
struct Dc3TileEntry {
  std::uint16_t column = 0, row = 0;
  // The box starts inverted so that the first model replaces every bound. A tile without models
  // keeps these values in the table.
  std::int16_t minX = 0x7FFF, minY = 0x7FFF, minHeight = 0x7FFF;
  std::int16_t maxX = -32768, maxY = -32768, maxHeight = -32768;
  std::uint16_t models = 0;
  // Unpacked sizes of the three parts. The block is one packed run of all three, so these are what
  // tells where each part begins.
  std::uint32_t partSizes[3] = {};
  std::uint32_t blockOffset = 0, blockSize = 0;
};

// How mesh units become tile units for the current model.
struct Dc3Placement {
  double westEdge = 0, southEdge = 0;
  double xPerMesh = 0, yPerMesh = 0, heightPerMesh = 0;
  float meshMin[3] = {};
};

// Holds the state behind the call order: Open, SetGrid, then BeginTile for each tile, with
// BeginModel, subsets and EndModel inside it, and finally Close. The current tile collects in
// three memory buffers: model and subset records, local textures, and footprints with outlines and
// texts. The buffers reach the file as one packed block when the next tile begins or the file
// closes.
struct Dc3Writer::Impl {
  cStdFile file;
  bool open = false;
  AngleBox box;
  bool gridSet = false;
  AngleBox gridBox;
  Dc3Grid grid;
  std::uint32_t tableOffset = 0;
  // Only append moves this. Rewriting reserved space through writeAt leaves it alone, so such a
  // rewrite must have exactly the reserved length.
  std::uint32_t end = 0;  // the file's length so far
  // Row by row: index = row * columns + column.
  std::vector<Dc3TileEntry> tiles;
  std::int64_t tile = -1;  // the current tile's index
  Bytes parts[3];
  // Texture number to the byte offset of its head, in parts[1] or in sharedPool. Local entries
  // last for one tile, shared ones for the file.
  std::map<std::uint32_t, std::uint32_t> localOffsets, sharedOffsets;
  Bytes sharedPool;
  std::uint32_t sharedCount = 0;
  bool inModel = false;
  // Offsets into parts[0] rather than pointers, because the buffer may move when it grows.
  std::size_t modelAt = 0, lastModelAt = 0, lastSubsetAt = 0;
  std::uint16_t subsets = 0;
  Dc3Placement place;

  Impl() { cStdFile_Init(&file); }
  ~Impl() { cStdFile_Free(&file); }

  void write(const void* bytes, std::size_t n) {
    if (n > 0 && !cStdFile_WriteAll(&file, bytes, static_cast<std::uint32_t>(n))) throw Dc3WriteError{E_INVALIDARG};
  }
  void writeAt(std::uint32_t offset, const Bytes& bytes) {
    if (!cStdFile_Seek(&file, offset)) throw Dc3WriteError{E_FAIL};
    write(bytes.data(), bytes.size());
  }
  // Appends at the end of the file; the offset it went to.
  std::uint32_t append(const Bytes& bytes) {
    const std::uint32_t at = end;
    writeAt(at, bytes);
    // Advanced only after the write succeeded, so after a failure the next append starts at the
    // same offset again.
    end += static_cast<std::uint32_t>(bytes.size());
    return at;
  }

  // Built twice: at Open with the shared table fields zero, and at Close, which patches them at
  // offsets 56, 64 and 68. The 86 bytes made here must equal kDc3HeaderBytes, since the grid
  // record is appended right behind them and later rewritten at that constant.
  Bytes header() const {
    Bytes h;
    h.insert(h.end(), {'K', 'W', 'D', '3', 2, 0, 0, 0, 0, 0, 0, 0});
    for (std::int32_t v : {box.west, box.south, box.east, box.north}) put32(&h, static_cast<std::uint32_t>(v));
    put32(&h, kDc3TileUnits);
    put32(&h, kDc3TileUnits);
    put16(&h, 0);
    h.push_back(2);
    // The fields so far take 39 bytes; the zeros put the next one at 56, where Close stores the
    // shared table's offset.
    h.resize(56, 0);
    put32(&h, 0);  // shared table offset, filled at the close
    put32(&h, 0);
    put32(&h, 0);
    put16(&h, 0);
    h.resize(84, 0);
    h.insert(h.end(), {1, 0});
    return h;
  }

  // Adds up to 40 bytes, which must match the kDc3GridBytes that Open reserved.
  Bytes gridRecord() const {
    Bytes g;
    put32(&g, 100);
    put32(&g, 100000);
    for (std::int32_t v : {gridBox.west, gridBox.south, gridBox.east, gridBox.north})
      put32(&g, static_cast<std::uint32_t>(v));
    put32(&g, grid.dx);
    put32(&g, grid.dy);
    put16(&g, grid.columns);
    put16(&g, grid.rows);
    put32(&g, tableOffset);
    return g;
  }

  // Each entry is 44 bytes and must match kDc3TileEntryBytes; a longer one would run into the
  // first tile block, which follows the reserved table.
  Bytes tileTable() const {
    Bytes t;
    for (const Dc3TileEntry& e : tiles) {
      put16(&t, e.column);
      put16(&t, e.row);
      for (std::int16_t v : {e.minX, e.minY, e.minHeight, e.maxX, e.maxY, e.maxHeight})
        put16(&t, static_cast<std::uint16_t>(v));
      put16(&t, e.models);
      put16(&t, 0);
      for (std::uint32_t size : e.partSizes) put32(&t, size);
      put32(&t, e.blockOffset);
      put32(&t, 0);
      put32(&t, e.blockSize);
    }
    return t;
  }

  void flushTile() {
    // The first BeginTile comes here with no tile yet.
    if (tile < 0) return;
    Dc3TileEntry& e = tiles[static_cast<std::size_t>(tile)];
    // Marks the last model only now, since EndModel can't know whether another follows. Without
    // models parts[0] may be empty, hence the check.
    if (e.models > 0) storeU32le(parts[0].data() + lastModelAt, platform::bytes::loadU32le(parts[0].data() + lastModelAt) | kLastModelBit);
    for (int k = 0; k < 3; ++k) e.partSizes[k] = static_cast<std::uint32_t>(parts[k].size());
    if (e.models > 0) {
      Bytes all, packed;
      // The order of the parts must match partSizes.
      for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
      if (!packDc3Bytes(kPackedZlib, all, &packed)) throw Dc3WriteError{E_FAIL};
      e.blockOffset = append(packed);
      e.blockSize = static_cast<std::uint32_t>(packed.size());
    }
    // Local offsets count from the start of this tile's part, so they must go together with the
    // buffers; the next tile has to add its textures again.
    for (Bytes& part : parts) part.clear();
    localOffsets.clear();
  }

  std::int16_t vertexX(float x) const { return toI16((x - place.meshMin[0]) * place.xPerMesh + place.westEdge); }
  // Mesh z is the ground axis that becomes tile y; mesh y is the height.
  std::int16_t vertexY(float z) const { return toI16((z - place.meshMin[2]) * place.yPerMesh + place.southEdge); }
  // The mesh minimum is not subtracted here, so mesh height 0 stays at 0, in line with the lowest
  // and highest values in the model record.
  std::int16_t vertexHeight(float y) const { return toI16(y * place.heightPerMesh); }

  void addSubsetBlock(const Dc3SubsetInput& s, std::uint32_t indexBase, std::uint32_t textureOffset);
  void addTexture(const Dc3TextureInput& t, Bytes* pool, std::map<std::uint32_t, std::uint32_t>* offsets);
};

void Dc3Writer::Impl::addSubsetBlock(const Dc3SubsetInput& s, std::uint32_t indexBase, std::uint32_t textureOffset) {
  // 64 bits keep a huge face count from wrapping past the limit. The limit allows 21845 faces
  // (65535 indices).
  const std::uint64_t indexCount = std::uint64_t(s.faceCount) * 3;
  if (indexCount > 0xFFFF || s.vertexCount > 0xFFFF || (indexCount > 0 && !s.indices) ||
      (s.vertexCount > 0 && (!s.positions || !s.normals)))
    throw Dc3WriteError{E_INVALIDARG};
  const bool textured = s.textureNumber != kDc3NoTexture;
  // The data is collected apart from parts[0], so that a refused index or size leaves the tile's
  // records untouched.
  Bytes data;
  for (std::uint64_t i = 0; i < indexCount; ++i) {
    // The base shifts indices that count from a later vertex: base 100 turns index 5 into 105.
    const std::uint32_t index = s.indices[i] + indexBase;
    if (index > 0xFFFF) throw Dc3WriteError{E_INVALIDARG};
    put16(&data, index);
  }
  // An odd number of faces leaves two bytes over, filled as 0xFFFF: one face is 6 bytes and
  // becomes 8.
  padTo4(&data, 0xFF);
  std::int16_t lo[3] = {0x7FFF, 0x7FFF, 0x7FFF}, hi[3] = {-32768, -32768, -32768};
  for (std::uint32_t v = 0; v < s.vertexCount; ++v) {
    const float* p = s.positions + 3 * v;
    const std::int16_t xyh[3] = {vertexX(p[0]), vertexY(p[2]), vertexHeight(p[1])};
    for (std::int16_t c : xyh) put16(&data, static_cast<std::uint16_t>(c));
    // The record's box lists x, height, y.
    const std::int16_t xhy[3] = {xyh[0], xyh[2], xyh[1]};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], xhy[k]);
      hi[k] = std::max(hi[k], xhy[k]);
    }
  }
  padTo4(&data, 0);
  for (std::uint32_t v = 0; v < s.vertexCount; ++v) {
    const float* n = s.normals + 3 * v;
    // Same axis order as the positions: x, z, y. One signed byte each, truncated: 0.5 becomes 63
    // and -1 becomes -127.
    for (float c : {n[0], n[2], n[1]}) data.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(
                                          std::clamp(static_cast<int>(c * 127), -127, 127))));
  }
  padTo4(&data, 0);
  if (textured)
    for (std::uint32_t v = 0; v < s.vertexCount; ++v)
      for (int k = 0; k < 2; ++k) {
        // 1.0 becomes 255, so 16 bits reach up to 257 repeats; negative coordinates become 0.
        // Without coordinates zeros are written, keeping the layout the same.
        const double value = s.texCoords ? double(s.texCoords[2 * v + k]) * 255 : 0;
        put16(&data, static_cast<std::uint32_t>(std::clamp(value, 0.0, 65535.0)));
      }
  const std::size_t size = kDc3SubsetRecordBytes + data.size();
  // The top bit of the size is reserved for the last-subset mark, so record and data together may
  // take 32767 bytes at most.
  if (size >= kLastSubsetBit) throw Dc3WriteError{E_INVALIDARG};
  Bytes& part = parts[0];
  lastSubsetAt = part.size();
  put16(&part, static_cast<std::uint32_t>(size));
  put16(&part, s.vertexCount);
  put16(&part, static_cast<std::uint32_t>(indexCount));
  put16(&part, s.textureNumber);
  // A textured subset whose number was not found arrives here with kNoOffset and is still written.
  put32(&part, textured ? textureOffset : kNoOffset);
  put32(&part, textured ? 0x00FFFFFFu : s.colour);
  part.push_back(s.specular);
  part.push_back(s.power);
  // Without vertices the box would still hold its inverted start values, so zeros are written.
  for (int k = 0; k < 3; ++k) put16(&part, static_cast<std::uint16_t>(s.vertexCount ? lo[k] : 0));
  for (int k = 0; k < 3; ++k) put16(&part, static_cast<std::uint16_t>(s.vertexCount ? hi[k] : 0));
  put16(&part, (textured && s.shared ? kDc3SubsetShared : 0) | s.flags);
  part.insert(part.end(), data.begin(), data.end());
  ++subsets;
  // Offset 24 is the subset count in the model record that BeginModel wrote; it is refreshed after
  // each subset.
  storeU16le(parts[0].data() + modelAt + 24, subsets);
}

void Dc3Writer::Impl::addTexture(const Dc3TextureInput& t, Bytes* pool, std::map<std::uint32_t, std::uint32_t>* offsets) {
  // Two bytes per pixel: a 256 x 256 image must have 131072 bytes.
  if (t.byteSize != std::uint32_t(t.width) * t.height * 2 || (t.byteSize > 0 && !t.image))
    throw Dc3WriteError{E_INVALIDARG};
  Bytes packed;
  // The packed size goes into a 16-bit field, so a larger result can't be stored.
  const bool fits = packDc3Bytes(kPackedZlib, Bytes(t.image, t.image + t.byteSize), &packed) && packed.size() <= 0xFFFF;
  const std::uint32_t at = static_cast<std::uint32_t>(pool->size());
  put16(pool, t.width);
  put16(pool, t.height);
  pool->push_back(static_cast<std::uint8_t>(t.format | (fits ? kTexturePackedBit : 0)));
  pool->push_back(0);
  put16(pool, fits ? static_cast<std::uint32_t>(packed.size()) : 0);
  put32(pool, t.byteSize);
  put32(pool, t.averageColour);
  if (!fits) return;  // the head stays without its image; the number finds no texture
  pool->insert(pool->end(), packed.begin(), packed.end());
  (*offsets)[t.number] = at;
}

Dc3Grid Dc3_GridOf(const AngleBox& box) {
  // Halving before adding keeps the sum of two large 32-bit latitudes from overflowing.
  const double midLatitude = (box.south / 2 + box.north / 2) * kDegreesPerAngleUnit * M_PI / 180.0;
  Dc3Grid grid;
  // 1200 metres of longitude in angle units. The cosine widens the step away from the equator: at
  // 60 degrees it takes twice as many units.
  const double dx = std::trunc(1200.0 / (std::cos(midLatitude) * kMetresPerAngleUnit));
  // Near a pole the cosine approaches 0 and the step may leave 32 bits; the fallback takes over
  // then. The step is never 0, which the divisions below and in BeginModel rely on.
  grid.dx = dx >= 1 && dx < 4294967296.0 ? static_cast<std::uint32_t>(dx) : 0xFFFFFFFFu;
  grid.dy = kDc3TileHeight;
  // The difference of two 32-bit values needs 64 bits; an inverted box counts as width 0.
  const std::int64_t width = std::max<std::int64_t>(0, std::int64_t(box.east) - box.west);
  const std::int64_t height = std::max<std::int64_t>(0, std::int64_t(box.north) - box.south);
  // Adding one covers the remainder and the far edge: width 2500 with step 1000 gives 3 columns,
  // and so does width 2000.
  grid.columns = static_cast<std::uint16_t>(std::min<std::int64_t>(0xFFFF, width / grid.dx + 1));
  grid.rows = static_cast<std::uint16_t>(std::min<std::int64_t>(0xFFFF, height / grid.dy + 1));
  return grid;
}

Dc3Writer::Dc3Writer() : m_impl(std::make_unique<Impl>()) {}

Dc3Writer::~Dc3Writer() {
  // The status is lost here, so a caller who needs to know whether the file is complete must call
  // Close itself.
  if (m_impl->open) Close();
}

namespace {

// Runs the body and turns its failure into a status. Nothing is rolled back: what the body changed
// before it threw stays changed. Other exception types pass through.
template <class Body>
ModelStatus guardedDc3(Body&& body) {
  try {
    body();
    return S_OK;
  } catch (const Dc3WriteError& error) {
    return error.status;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

ModelStatus Dc3Writer::Open(const std::string& path, const AngleBox& box) {
  if (m_impl->open) return E_UNEXPECTED;
  return guardedDc3([&] {
    Impl& w = *m_impl;
    cStdFile_InitPath(&w.file, path.c_str(), false);
    cStdFile_SetExt(&w.file, ".dc3");
    m_path = kwlib::stdFilePathText(&w.file);
    if (!cStdFile_OpenWrite(&w.file, nullptr, false)) throw Dc3WriteError{E_FAIL};
    // Set before the first write, so that after a failed write Close or the destructor still
    // closes the file.
    w.open = true;
    w.box = box;
    w.append(w.header());
    // Reserves the grid record's place; its content, including the table's offset, is written at
    // Close.
    w.append(Bytes(kDc3GridBytes, 0));
  });
}

ModelStatus Dc3Writer::SetGrid(const AngleBox& box, Dc3Grid* grid) {
  Impl& w = *m_impl;
  if (!w.open || w.gridSet) return E_UNEXPECTED;
  return guardedDc3([&] {
    w.gridBox = box;
    w.grid = Dc3_GridOf(box);
    w.tiles.resize(std::size_t(w.grid.columns) * w.grid.rows);
    for (std::size_t i = 0; i < w.tiles.size(); ++i) {
      w.tiles[i].column = static_cast<std::uint16_t>(i % w.grid.columns);
      w.tiles[i].row = static_cast<std::uint16_t>(i / w.grid.columns);
    }
    // The table's space is taken before any tile block, so its offset is fixed while the blocks,
    // of unknown size, line up behind it.
    w.tableOffset = w.end;
    w.append(Bytes(w.tiles.size() * kDc3TileEntryBytes, 0));
    // Set last: if reserving the table fails, BeginTile keeps refusing.
    w.gridSet = true;
    if (grid) *grid = w.grid;
  });
}

ModelStatus Dc3Writer::BeginTile(std::uint32_t column, std::uint32_t row) {
  Impl& w = *m_impl;
  if (!w.open || !w.gridSet || w.inModel || column >= w.grid.columns || row >= w.grid.rows) return E_UNEXPECTED;
  // Tiles must come row by row without gaps, empty ones too. With 4 columns, column 1 of row 2 is
  // index 9 and is accepted only while tile 8 is current.
  if (std::int64_t(column) + std::int64_t(row) * w.grid.columns != w.tile + 1) return E_UNEXPECTED;
  return guardedDc3([&] {
    // Writes the previous tile first; if that fails, the index does not advance.
    w.flushTile();
    ++w.tile;
  });
}

ModelStatus Dc3Writer::BeginModel(const Dc3ModelInput& m, double* terrainRange) {
  Impl& w = *m_impl;
  if (!w.open || w.tile < 0 || w.inModel) return E_UNEXPECTED;
  // Names stop one short of 0xFFFF because the stored length counts the closing zero.
  if (m.vertexCount > 0xFFFF || m.indexCount > 0xFFFF || m.name.size() >= 0xFFFF || m.path.size() >= 0xFFFF)
    return E_INVALIDARG;
  return guardedDc3([&] {
    const std::uint32_t column = static_cast<std::uint32_t>(w.tile % w.grid.columns);
    const std::uint32_t row = static_cast<std::uint32_t>(w.tile / w.grid.columns);
    const double originX = double(w.gridBox.west) + double(column) * w.grid.dx;
    const double originY = double(w.gridBox.south) + double(row) * w.grid.dy;
    // Tile units per angle unit, separate for each axis because the tile's steps differ.
    const double sx = double(kDc3TileUnits) / w.grid.dx, sy = double(kDc3TileUnits) / w.grid.dy;
    const double ex = m.meshMax[0] - m.meshMin[0], ey = m.meshMax[1] - m.meshMin[1], ez = m.meshMax[2] - m.meshMin[2];

    // The model's box: from the proportional height around the description's
    // centre, else the description's box.
    double west = m.box.west, south = m.box.south, east = m.box.east, north = m.box.north;
    // The height sets the ground size through the mesh's proportions: a mesh 10 wide, 20 high and
    // 5 deep at 40 metres becomes 20 by 10 metres. Width is also divided by the cosine, as
    // longitude units shrink with latitude.
    if (given(m.propHeight) && ey > 0) {
      const double cx = m.box.east / 2 + m.box.west / 2, cy = m.box.north / 2 + m.box.south / 2;
      const double k = m.propHeight / kMetresPerAngleUnit;
      const double width = std::trunc(k * (ex / ey) / std::cos(cy * kDegreesPerAngleUnit * M_PI / 180.0));
      const double depth = std::trunc(k * (ez / ey));
      west = cx - width / 2;
      east = west + width;
      south = cy - depth / 2;
      north = south + depth;
    }
    // A model may reach beyond its tile, so edges can be negative or above kDc3TileUnits; toI16
    // limits them only when they are stored.
    const double westEdge = std::trunc((west - originX) * sx), eastEdge = std::trunc((east - originX) * sx);
    const double southEdge = std::trunc((south - originY) * sy), northEdge = std::trunc((north - originY) * sy);

    // Heights follow the mesh's proportions along its longer side, unless a
    // metric height scales them.
    const bool alongX = eastEdge - westEdge >= northEdge - southEdge;
    // Worked case: a side of 1000 units over a mesh length of 20 gives 50 units per mesh unit, so
    // mesh heights 0 to 10 become 0 to 500.
    const double side = alongX ? eastEdge - westEdge : northEdge - southEdge, sideMesh = alongX ? ex : ez;
    double lowest = sideMesh > 0 ? side * m.meshMin[1] / sideMesh : 0;
    double highest = sideMesh > 0 ? side * m.meshMax[1] / sideMesh : 0;
    double heightPerMesh = ey > 0 ? (highest - lowest) / ey : 0;
    const double metric = given(m.propHeight) ? m.propHeight : given(m.height) ? m.height : 0;
    // Metres to angle units, then to tile units by the north-south scale, spread over the mesh
    // height. The proportional height wins over the plain one.
    if (metric != 0 && ey > 0) heightPerMesh = metric / kMetresPerAngleUnit * sy / ey;
    // Computed again from the final factor, so that the record's heights agree with what
    // vertexHeight gives the vertices.
    lowest = std::trunc(m.meshMin[1] * heightPerMesh);
    highest = std::trunc(m.meshMax[1] * heightPerMesh);

    // Kept for the AddSubset and AddSocle calls that follow; the next BeginModel replaces it.
    w.place.westEdge = westEdge;
    w.place.southEdge = southEdge;
    w.place.xPerMesh = ex > 0 ? (east - west) / ex * sx : 0;
    w.place.yPerMesh = ez > 0 ? (north - south) / ez * sy : 0;
    w.place.heightPerMesh = heightPerMesh;
    std::copy(m.meshMin, m.meshMin + 3, w.place.meshMin);

    // The outline on its own box: normalised points for part 3 and the
    // terrain under each of them.
    float ox0 = 0, oy0 = 0, ox1 = 0, oy1 = 0;
    if (!m.outline.empty()) {
      ox0 = ox1 = m.outline[0].x;
      oy0 = oy1 = m.outline[0].y;
      for (const OutlinePoint& p : m.outline) {
        ox0 = std::min(ox0, p.x), ox1 = std::max(ox1, p.x);
        oy0 = std::min(oy0, p.y), oy1 = std::max(oy1, p.y);
      }
    }
    // Inverted start values; with an empty outline they are stored as they are, and the terrain
    // flag stays clear.
    std::int32_t terrainLow = 0x7FFF, terrainHigh = -32768;
    Bytes& part3 = w.parts[2];
    // Where this model's entry starts in part 3; the model record refers to it by this offset.
    const auto entryAt = static_cast<std::uint32_t>(part3.size());
    put16(&part3, 2);
    put32(&part3, static_cast<std::uint32_t>(m.footprint.size()));
    for (const GeoPoint& p : m.footprint) {
      put32(&part3, static_cast<std::uint32_t>(p.x));
      put32(&part3, static_cast<std::uint32_t>(p.y));
    }
    put32(&part3, static_cast<std::uint32_t>(m.outline.size()));
    for (const OutlinePoint& p : m.outline) {
      // Position within the outline's own box: x 15 in a box from 10 to 30 gives 0.25, stored as
      // 16383. A box without extent gives 0.
      const double nx = ox1 > ox0 ? (double(p.x) - ox0) / (double(ox1) - ox0) : 0;
      const double ny = oy1 > oy0 ? (double(p.y) - oy0) / (double(oy1) - oy0) : 0;
      put16(&part3, static_cast<std::uint32_t>(std::clamp(std::trunc(nx * 65535), 0.0, 65535.0)));
      put16(&part3, static_cast<std::uint32_t>(std::clamp(std::trunc(ny * 65535), 0.0, 65535.0)));
      // The terrain is sampled in the description's box, even when a proportional height gave the
      // model another one.
      const auto gx = static_cast<std::int32_t>(m.box.west + (double(m.box.east) - m.box.west) * nx);
      const auto gy = static_cast<std::int32_t>(m.box.south + (double(m.box.north) - m.box.south) * ny);
      const float terrain = m.relief ? m.relief->heightAt(gx, gy) : 0.0f;
      // Stored in tenths: 12.34 becomes 123.
      const std::int32_t value = toI16(std::trunc(double(terrain) * 10));
      terrainLow = std::min(terrainLow, value);
      terrainHigh = std::max(terrainHigh, value);
    }
    for (const std::u16string* text : {&m.name, &m.path}) {
      put16(&part3, static_cast<std::uint32_t>(text->size() + 1));
      for (char16_t c : *text) put16(&part3, c);
      put16(&part3, 0);
    }

    Bytes& part1 = w.parts[0];
    w.modelAt = part1.size();
    put32(&part1, 0);  // size, set at the end of the model
    put16(&part1, static_cast<std::uint16_t>(terrainLow));
    put16(&part1, static_cast<std::uint16_t>(terrainHigh));
    put32(&part1, m.number);
    put16(&part1, m.vertexCount);
    put16(&part1, static_cast<std::uint32_t>(std::clamp(std::trunc(m.socle * 10), 0.0, 65535.0)));
    put16(&part1, m.indexCount);
    put16(&part1, 0);
    put32(&part1, entryAt);
    put16(&part1, 0);  // subsets, counted as they come
    put16(&part1, kModelFlags | (m.outline.empty() ? 0 : kModelTerrainFlag));
    // The order is x, height, y, so edges[1] is the lowest height and edges[2] the southern edge
    // used below.
    const std::int16_t edges[6] = {toI16(westEdge), toI16(lowest),    toI16(southEdge),
                                   toI16(eastEdge), toI16(highest), toI16(northEdge)};
    for (std::int16_t v : edges) put16(&part1, static_cast<std::uint16_t>(v));

    Dc3TileEntry& e = w.tiles[static_cast<std::size_t>(w.tile)];
    e.minX = std::min(e.minX, edges[0]);
    e.minY = std::min(e.minY, edges[2]);
    e.minHeight = std::min(e.minHeight, edges[1]);
    // Measured from the tile's far edge: positive when the model sticks out, negative when it ends
    // inside. The subtraction comes before the limit to 16 bits.
    e.maxX = std::max(e.maxX, toI16(eastEdge - kDc3TileUnits));
    e.maxY = std::max(e.maxY, toI16(northEdge - kDc3TileUnits));
    e.maxHeight = std::max(e.maxHeight, edges[4]);
    w.subsets = 0;
    w.inModel = true;
    if (terrainRange) *terrainRange = m.outline.empty() ? 0 : (terrainHigh - terrainLow) * 0.1;
  });
}

ModelStatus Dc3Writer::AddLocalTexture(const Dc3TextureInput& texture) {
  Impl& w = *m_impl;
  // Needs a current tile but no open model. A texture must be added before the subsets that use
  // it, since AddSubset looks up the offset at once.
  if (!w.open || w.tile < 0) return E_UNEXPECTED;
  return guardedDc3([&] { w.addTexture(texture, &w.parts[1], &w.localOffsets); });
}

ModelStatus Dc3Writer::AddSharedTexture(const Dc3TextureInput& texture) {
  Impl& w = *m_impl;
  if (!w.open) return E_UNEXPECTED;
  return guardedDc3([&] {
    w.addTexture(texture, &w.sharedPool, &w.sharedOffsets);
    // Also counts textures whose image did not fit, because their head is in the pool too.
    ++w.sharedCount;
  });
}

ModelStatus Dc3Writer::AddSubset(const Dc3SubsetInput& subset) {
  Impl& w = *m_impl;
  if (!w.open || !w.inModel) return E_UNEXPECTED;
  return guardedDc3([&] {
    std::uint32_t offset = kNoOffset;
    if (subset.textureNumber != kDc3NoTexture) {
      const auto& offsets = subset.shared ? w.sharedOffsets : w.localOffsets;
      if (const auto found = offsets.find(subset.textureNumber); found != offsets.end()) offset = found->second;
    }
    w.addSubsetBlock(subset, 0, offset);
  });
}

ModelStatus Dc3Writer::AddSocle(std::uint32_t faceCount, std::uint32_t vertexBase, const std::uint16_t* indices,
                                std::uint32_t vertexCount, const float* vertices, const float* normals,
                                std::uint32_t colour, std::uint8_t specular, std::uint8_t power) {
  Impl& w = *m_impl;
  if (!w.open || !w.inModel) return E_UNEXPECTED;
  return guardedDc3([&] {
    Dc3SubsetInput s;
    s.faceCount = faceCount;
    s.indices = indices;
    s.vertexCount = vertexCount;
    s.positions = vertices;
    s.normals = normals;
    s.flags = kDc3SubsetSocle;
    s.colour = colour;
    s.specular = specular;
    s.power = power;
    // Socle indices are shifted by vertexBase before they are stored and must still fit 16 bits.
    w.addSubsetBlock(s, vertexBase, kNoOffset);
  });
}

ModelStatus Dc3Writer::EndModel() {
  Impl& w = *m_impl;
  if (!w.open || !w.inModel) return E_UNEXPECTED;
  return guardedDc3([&] {
    Bytes& part1 = w.parts[0];
    // Every model ends on a multiple of 4, so the next record starts aligned. The padding counts
    // toward the size stored below.
    padTo4(&part1, 0);
    storeU32le(part1.data() + w.modelAt, static_cast<std::uint32_t>(part1.size() - w.modelAt));
    if (w.subsets > 0)
      storeU16le(part1.data() + w.lastSubsetAt,
                 static_cast<std::uint16_t>(platform::bytes::loadU16le(part1.data() + w.lastSubsetAt) | kLastSubsetBit));
    w.lastModelAt = w.modelAt;
    // Models count only once ended, and flushTile writes a block only for tiles with a count above
    // 0.
    ++w.tiles[static_cast<std::size_t>(w.tile)].models;
    w.inModel = false;
  });
}

ModelStatus Dc3Writer::Close() {
  Impl& w = *m_impl;
  if (!w.open) return E_UNEXPECTED;
  // Every tile must have been begun: a grid of 6 tiles needs index 5 to be current. Otherwise the
  // file is closed without its table and final header, and the result is E_FAIL.
  const bool complete = w.gridSet && !w.inModel && w.tile + 1 == std::int64_t(w.tiles.size());
  ModelStatus status = complete ? guardedDc3([&] {
    // Must precede the table, because flushing fills in the last tile's block offset and sizes.
    w.flushTile();
    w.writeAt(w.tableOffset, w.tileTable());
    Bytes packed;
    if (!packDc3Bytes(kPackedLzma, w.sharedPool, &packed)) throw Dc3WriteError{E_FAIL};
    const std::uint32_t sharedAt = w.append(packed);
    // The header on disk has zeros for the shared table until here, since its offset is known only
    // after all tile blocks are written.
    Bytes head = w.header();
    storeU32le(head.data() + 56, sharedAt);
    storeU32le(head.data() + 64, static_cast<std::uint32_t>(packed.size()));
    storeU16le(head.data() + 68, static_cast<std::uint16_t>(w.sharedCount));
    w.writeAt(0, head);
    w.writeAt(kDc3HeaderBytes, w.gridRecord());
  })
                                : E_FAIL;
  // The file is closed even after an error, and a failed close does not replace an earlier status.
  if (!cStdFile_Close(&w.file) && status == S_OK) status = E_INVALIDARG;
  w.open = false;
  return status;
}

}  // namespace models
