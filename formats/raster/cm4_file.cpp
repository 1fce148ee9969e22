#include "formats/raster/cm4_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "formats/raster/picture_files.h"
#include "formats/raster/picture_messages.h"
#include "platform/bytes/byte_io.h"
#include "support/geodesy/mercator.h"

namespace {

// ".sts" layout (little-endian); the last field read ends at byte 489.
constexpr std::size_t kStsLatitudeA = 25;   // degrees, minutes, seconds (signed bytes), then 'S'/'s'
constexpr std::size_t kStsLatitudeB = 29;
constexpr std::size_t kStsLongitudeA = 33;  // then 'W'/'w'
constexpr std::size_t kStsLongitudeB = 37;
constexpr std::size_t kStsScale = 222;      // unsigned 24-bit
constexpr std::size_t kStsDpi = 428;        // unsigned 16-bit
constexpr std::size_t kStsWidth = 434;
constexpr std::size_t kStsHeight = 436;
constexpr std::size_t kStsExtents = 444;    // four unsigned 16-bit values
constexpr std::size_t kStsOffsets = 486;    // two unsigned 16-bit values
constexpr int kCm4Colours = 16;
constexpr double kCm4Radians = std::numbers::pi / 180.0;

struct StsFields {
  GeodGeoPoint cornerA;
  GeodGeoPoint cornerB;
  double scale = 0;
  std::uint16_t dpi = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  double firstExtent = 0;
  double secondExtent = 0;
};

// Degrees, minutes and seconds with a hemisphere letter, in radians.
double stsAngle(platform::bytes::ByteReader& reader, std::size_t at, char negative) {
  reader.seek(at);
  const double degrees = static_cast<std::int8_t>(reader.u8());
  const double minutes = static_cast<std::int8_t>(reader.u8());
  const double seconds = static_cast<std::int8_t>(reader.u8());
  const char letter = static_cast<char>(reader.u8());
  const double value = degrees + (minutes + seconds / 60) / 60;
  const bool flip = letter == negative || letter == negative + ('a' - 'A');
  return (flip ? -value : value) * kCm4Radians;
}

// The fields of a complete ".sts" file; message 1 and nothing otherwise.
std::optional<StsFields> decodeSts(std::span<const std::uint8_t> file) {
  if (file.size() < PIC_STS_BYTES) {
    Pic_ShowError(PIC_MSG_READ_ERROR);
    return std::nullopt;
  }
  platform::bytes::ByteReader reader{file};
  StsFields sts;
  sts.cornerA = {stsAngle(reader, kStsLatitudeA, 'S'), stsAngle(reader, kStsLongitudeA, 'W')};
  sts.cornerB = {stsAngle(reader, kStsLatitudeB, 'S'), stsAngle(reader, kStsLongitudeB, 'W')};
  reader.seek(kStsScale);
  sts.scale = reader.u24le();
  reader.seek(kStsDpi);
  sts.dpi = reader.u16le();
  reader.seek(kStsWidth);
  sts.width = reader.u16le();
  reader.seek(kStsHeight);
  sts.height = reader.u16le();
  reader.seek(kStsExtents);
  const std::uint16_t extent444 = reader.u16le();
  const std::uint16_t extent446 = reader.u16le();
  const std::uint16_t extent448 = reader.u16le();
  const std::uint16_t extent450 = reader.u16le();
  reader.seek(kStsOffsets);
  const std::uint16_t offset486 = reader.u16le();
  const std::uint16_t offset488 = reader.u16le();
  sts.firstExtent = std::min(extent446, extent450) - offset486;
  sts.secondExtent = std::min(extent444, extent448) - offset488;
  if (!reader.ok()) {
    Pic_ShowError(PIC_MSG_READ_ERROR);
    return std::nullopt;
  }
  return sts;
}

std::optional<StsFields> readSts(const char* path) {
  const auto file = Pic_ReadFile(Pic_WithExtension(path, ".sts"));
  if (!file) {
    Pic_ShowError(PIC_MSG_READ_ERROR);
    return std::nullopt;
  }
  return decodeSts(*file);
}

}  // namespace

std::int64_t Pic_TileExtent(std::int64_t index, std::int64_t size) {
  return std::min(PIC_CM4_TILE, size - PIC_CM4_TILE * index);
}

std::int64_t Pic_Cm4TileAddress(std::int64_t width, std::int64_t height, std::int64_t tileRow, std::int64_t tileColumn) {
  return tileRow * PIC_CM4_TILE * ((width + 1) / 2) + tileColumn * (PIC_CM4_TILE / 2) * Pic_TileExtent(tileRow, height);
}

RasterPicture* Pic_LoadCm4File(const char* path) {
  const auto sts = Pic_ReadFile(Pic_WithExtension(path, ".sts"));
  const auto palette = Pic_ReadFile(Pic_WithExtension(path, ".pl4"));
  const auto pixels = Pic_ReadFile(Pic_WithExtension(path, ".cm4"));
  if (!sts || !palette || !pixels) {
    Pic_ShowError(PIC_MSG_READ_ERROR);
    return nullptr;
  }
  return Pic_DecodeCm4(*sts, *palette, *pixels);
}

RasterPicture* Pic_DecodeCm4(std::span<const std::uint8_t> stsFile, std::span<const std::uint8_t> palette,
                             std::span<const std::uint8_t> pixels) {
  const auto sts = decodeSts(stsFile);
  if (!sts) return nullptr;
  const std::int64_t width = sts->width;
  const std::int64_t height = sts->height;
  // Every tile must lie inside the ".cm4" file: the last one ends at the
  // pixel count of the whole picture.
  const std::int64_t needed = height * ((width + 1) / 2);
  if (palette.size() < PIC_PL4_BYTES || static_cast<std::int64_t>(pixels.size()) < needed) {
    Pic_ShowError(PIC_MSG_READ_ERROR);
    return nullptr;
  }
  std::uint8_t table[4 * kCm4Colours];
  for (int i = 0; i < kCm4Colours; ++i) {  // red, green, blue, x become blue, green, red, x
    table[4 * i] = palette[static_cast<std::size_t>(4 * i + 2)];
    table[4 * i + 1] = palette[static_cast<std::size_t>(4 * i + 1)];
    table[4 * i + 2] = palette[static_cast<std::size_t>(4 * i)];
    table[4 * i + 3] = palette[static_cast<std::size_t>(4 * i + 3)];
  }
  RasterPicture* picture = Pic_CreatePicture(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 4, table,
                                             nullptr, 0);
  if (!picture) return nullptr;
  picture->sourceKind = PIC_SOURCE_CM4;
  const auto perMetre = static_cast<std::uint32_t>(std::lround(sts->dpi * 10000.0 / 254));
  Pic_SetHeaderField(picture, PIC_HEADER_X_PELS, perMetre);
  Pic_SetHeaderField(picture, PIC_HEADER_Y_PELS, perMetre);
  Pic_SetHeaderField(picture, PIC_HEADER_COLOURS_USED, kCm4Colours);
  Pic_SetHeaderField(picture, PIC_HEADER_COLOURS_IMPORTANT, kCm4Colours);
  const std::int64_t tileRows = (height + PIC_CM4_TILE - 1) / PIC_CM4_TILE;
  const std::int64_t tileColumns = (width + PIC_CM4_TILE - 1) / PIC_CM4_TILE;
  for (std::int64_t tileRow = 0; tileRow < tileRows; ++tileRow) {
    const std::int64_t rows = Pic_TileExtent(tileRow, height);
    for (std::int64_t tileColumn = 0; tileColumn < tileColumns; ++tileColumn) {
      const std::int64_t tileBytes = (Pic_TileExtent(tileColumn, width) + 1) / 2;
      const std::int64_t start = Pic_Cm4TileAddress(width, height, tileRow, tileColumn);
      for (std::int64_t k = 0; k < rows; ++k) {
        std::uint8_t* target = picture->pixels + (PIC_CM4_TILE * tileRow + k) * picture->stride + PIC_CM4_TILE / 2 * tileColumn;
        std::memcpy(target, pixels.data() + start + k * tileBytes, static_cast<std::size_t>(tileBytes));
      }
    }
  }
  return picture;
}

int Pic_GeoreferenceSts(const char* path, GeodProjection* record) {
  if (!path || !*path || !record) return 0;
  const auto sts = readSts(path);
  if (!sts) return 0;
  // The file's resolution is divided by 25, not 25.4, as charts of this kind expect.
  const double resolution = sts->dpi / 25.0;
  return Geod_InitRasterMercator(sts->cornerA, sts->cornerB, sts->firstExtent, sts->secondExtent, sts->scale,
                                 resolution, record) == 0 ? 1 : 0;
}
