/*
 * Turns pictures into GeoTIFF bytes and back through libtiff and libgeotiff, whose functions are
 * reached through the table from Pic_GeoTiffLibrary. Saving sets the tags, adds the georeference
 * when there is a record, writes the rows and then the directory, all in memory before the path is
 * touched. Loading chooses between a direct scanline copy and libtiff's RGBA reader, fills in the
 * resolution fields and then measures whether the pixels are square in the projection. If they are
 * not, a resampled copy takes the place of the decoded picture. The caller owns the picture that
 * comes back.
 */
#include "formats/raster/geotiff_file.h"

#include <geotiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/raster/geotiff_georeference.h"
#include "formats/raster/geotiff_library.h"
#include "formats/raster/picture_files.h"
#include "formats/raster/picture_messages.h"
#include "formats/raster/tiff_stream.h"
#include "support/geodesy/projection_ops.h"

namespace {

constexpr double kInchMetres = 0.0254;
// An absolute difference in plane units per pixel, not a ratio of the two sides.
constexpr double kSquareTolerance = 0.0001;
constexpr int kTrueColour = 24;

std::uint8_t* pictureRowAt(const RasterPicture& picture, std::int32_t row) {
  // Both factors are widened before the product, which could pass the 32-bit range for a large
  // picture.
  return picture.pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(picture.stride);
}

// Dots per inch of the saved file: the record's dots per millimetre, else
// the picture's own pixels per metre (none: no tag).
float savedDotsPerInch(const RasterPicture& picture, const GeodProjection* record) {
  // Rounded to whole dots, so that a metric value comes back to the usual figure: 11.811 dots per
  // millimetre × 25.4 = 299.9994, saved as 300.
  if (record) return static_cast<float>(std::lround(record->unitsPerMm * 25.4));
  // 3780 pixels per metre × 0.0254 = 96.012, saved as 96. A field of 0 gives 0, and the caller
  // then leaves the resolution tags out.
  return static_cast<float>(std::lround(Pic_HeaderField(&picture, PIC_HEADER_X_PELS) * kInchMetres));
}

// The order matters: the tags that describe the layout come first, then the colour map and the
// georeference, then the rows, and the directory last. A false return leaves a half-built stream
// that the caller has to drop.
bool writeImage(TIFF* tiff, const RasterPicture& picture, const GeodProjection* record) {
  const GeoTiffLibrary& lib = Pic_GeoTiffLibrary();
  const int bits = Pic_BitCount(&picture);
  const bool palette = bits <= 8;
  lib.TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(picture.width));
  lib.TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(picture.height));
  lib.TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(palette ? bits : 8));
  lib.TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(palette ? 1 : 3));
  lib.TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  lib.TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
  lib.TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  // libtiff works the default strip height out from the scanline size, so width, depth and samples
  // must already be set.
  lib.TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, lib.TIFFDefaultStripSize(tiff, 0));
  const float dpi = savedDotsPerInch(picture, record);
  if (dpi > 0) {
    lib.TIFFSetField(tiff, TIFFTAG_XRESOLUTION, dpi);
    lib.TIFFSetField(tiff, TIFFTAG_YRESOLUTION, dpi);
    lib.TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  if (palette) {
    const auto entries = static_cast<std::size_t>(Pic_ColourCount(bits));
    std::vector<std::uint16_t> red(entries), green(entries), blue(entries);
    const std::uint8_t* table = Pic_ColourTable(&picture);
    for (std::size_t i = 0; table && i < entries; ++i) {
      // TIFF colour maps hold 16 bits a channel. The factor 257 spreads a byte over the whole
      // range, 255 becoming 65535, and readColours gets the same byte back from the upper half.
      // The picture's table holds four bytes an entry, blue first.
      blue[i] = static_cast<std::uint16_t>(table[4 * i] * 257);
      green[i] = static_cast<std::uint16_t>(table[4 * i + 1] * 257);
      red[i] = static_cast<std::uint16_t>(table[4 * i + 2] * 257);
    }
    lib.TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  // This has to come before TIFFWriteDirectory, which puts the tags set here into the file.
  if (record && !Pic_EncodeGeoTiff(tiff, picture.width, picture.height, *record)) return false;
  // Rows go out through a copy, so the channels can be reordered without touching the caller's
  // picture.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.stride));
  for (std::int32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* source = pictureRowAt(picture, picture.height - 1 - y);  // bottom-up rows
    if (palette) {
      std::memcpy(row.data(), source, row.size());
    } else {
      for (std::int32_t x = 0; x < picture.width; ++x) {  // blue, green, red to red, green, blue
        row[3 * static_cast<std::size_t>(x)] = source[3 * x + 2];
        row[3 * static_cast<std::size_t>(x) + 1] = source[3 * x + 1];
        row[3 * static_cast<std::size_t>(x) + 2] = source[3 * x];
      }
    }
    if (lib.TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) != 1) return false;
  }
  return lib.TIFFWriteDirectory(tiff) == 1;
}

// The colour table of a one-sample picture: its colour map, or a grey ramp.
void readColours(TIFF* tiff, std::uint16_t photometric, int bits, RasterPicture& picture) {
  // Writes every entry of the table, so the picture's table needs no earlier contents. A palette
  // file without a colour map gets the grey ramp.
  const auto entries = static_cast<std::size_t>(Pic_ColourCount(bits));
  std::uint8_t* table = Pic_ColourTable(&picture);
  std::uint16_t* red = nullptr;
  std::uint16_t* green = nullptr;
  std::uint16_t* blue = nullptr;
  // The three pointers lead to tables that libtiff owns; they are valid while the file is open and
  // are not freed here. They stay null when nothing is mapped, so they are read under that test
  // alone.
  const bool mapped = photometric == PHOTOMETRIC_PALETTE && Pic_GeoTiffLibrary().TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) == 1;
  for (std::size_t i = 0; i < entries; ++i) {
    // The ramp runs from 0 to 255 over the depth's entries: of 16 entries, number 5 gets 5 × 255 /
    // 15 = 85.
    std::uint8_t grey = static_cast<std::uint8_t>(i * 255 / (entries - 1));
    // In this kind 0 means white, so the ramp is turned round and the stored pixel values can stay
    // as they are.
    if (photometric == PHOTOMETRIC_MINISWHITE) grey = static_cast<std::uint8_t>(255 - grey);
    table[4 * i] = mapped ? static_cast<std::uint8_t>(blue[i] >> 8) : grey;
    table[4 * i + 1] = mapped ? static_cast<std::uint8_t>(green[i] >> 8) : grey;
    table[4 * i + 2] = mapped ? static_cast<std::uint8_t>(red[i] >> 8) : grey;
    table[4 * i + 3] = 0;
  }
}

// Scanlines of a stripped, contiguous file straight into the rows.
bool readScanlines(TIFF* tiff, RasterPicture& picture, bool swapRedBlue) {
  const tmsize_t scanline = Pic_GeoTiffLibrary().TIFFScanlineSize(tiff);
  // libtiff writes a whole scanline into the buffer below, which is one stride long, so a longer
  // scanline has to be refused before the first read.
  if (scanline <= 0 || scanline > picture.stride) return false;
  // The bytes between the end of the scanline and the stride stay zero and go into the picture as
  // its row padding.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.stride), 0);
  for (std::int32_t y = 0; y < picture.height; ++y) {
    if (Pic_GeoTiffLibrary().TIFFReadScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) != 1) return false;
    std::uint8_t* out = pictureRowAt(picture, y);
    std::memcpy(out, row.data(), row.size());
    // TIFF stores red first and the picture blue first. The swap assumes three bytes a pixel, so
    // it may be asked for with 24-bit pictures alone.
    for (std::int32_t x = 0; swapRedBlue && x < picture.width; ++x) std::swap(out[3 * x], out[3 * x + 2]);
  }
  return true;
}

// Any other kind through libtiff's RGBA reader, as 24 bits.
bool readRgba(TIFF* tiff, RasterPicture& picture) {
  // The raster takes four bytes a pixel on top of the picture itself: 10,000 by 10,000 pixels need
  // another 400,000,000 bytes.
  std::vector<std::uint32_t> raster;
  try {
    raster.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The top-left orientation makes raster row 0 the top row, as the picture holds it. The final 0
  // tells libtiff to carry on after a decoding error, so a damaged file may still give a partial
  // picture.
  if (Pic_GeoTiffLibrary().TIFFReadRGBAImageOriented(tiff, static_cast<std::uint32_t>(picture.width), static_cast<std::uint32_t>(picture.height),
                                raster.data(), ORIENTATION_TOPLEFT, 0) != 1) {
    return false;
  }
  for (std::int32_t y = 0; y < picture.height; ++y) {
    std::uint8_t* out = pictureRowAt(picture, y);
    const std::uint32_t* in = raster.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
    for (std::int32_t x = 0; x < picture.width; ++x) {
      // The macros pick the channels out of the packed value; alpha is dropped.
      out[3 * x] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
      out[3 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
      out[3 * x + 2] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
    }
  }
  return true;
}

// Uncompressed strips or tiles carry every pixel, so their picture cannot be
// larger than the file: a header claiming more is refused before any room is
// made for it.
bool uncompressedPixelsFit(TIFF* tiff, std::uint32_t width, std::uint32_t height, std::uint16_t bits,
                           std::uint16_t samples, std::size_t fileSize) {
  std::uint16_t compression = COMPRESSION_NONE;
  Pic_GeoTiffLibrary().TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  // The size of compressed data says nothing about the size of the picture, so no limit can be
  // drawn from it.
  if (compression != COMPRESSION_NONE) return true;
  const std::uint64_t rowBits = static_cast<std::uint64_t>(width) * bits * samples;
  // Rounding down leans towards accepting: a row of 10 one-bit pixels counts as 1 byte although it
  // fills 2 in the file.
  return rowBits / 8 * height <= fileSize;
}

// Gives a new picture, or null with nothing left allocated. The tags are read and checked before
// room is made, and the picture is freed again if its pixels cannot be read.
RasterPicture* readImage(TIFF* tiff, std::size_t fileSize) {
  const GeoTiffLibrary& lib = Pic_GeoTiffLibrary();
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits = 1;
  std::uint16_t samples = 1;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  // A picture holds its sides as signed 32-bit numbers, hence the upper limit as well as the test
  // for zero.
  if (lib.TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 || lib.TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1 ||
      width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
    return nullptr;
  }
  lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  if (!uncompressedPixelsFit(tiff, width, height, bits, samples, fileSize)) return nullptr;
  if (lib.TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) photometric = PHOTOMETRIC_MINISBLACK;
  // The direct copy needs whole rows with the samples side by side. Tiled or planar files go to
  // the RGBA reader, as do depths such as 16-bit grey, and all of these end up with 24 bits.
  const bool scanlines = !lib.TIFFIsTiled(tiff) && planar == PLANARCONFIG_CONTIG;
  const bool indexed = scanlines && samples == 1 && (bits == 1 || bits == 4 || bits == 8) &&
                       (photometric == PHOTOMETRIC_PALETTE || photometric == PHOTOMETRIC_MINISBLACK ||
                        photometric == PHOTOMETRIC_MINISWHITE);
  const bool rgb = scanlines && samples == 3 && bits == 8 && photometric == PHOTOMETRIC_RGB;
  RasterPicture* picture = Pic_CreatePicture(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                             indexed ? bits : kTrueColour, nullptr, nullptr, 0);
  if (!picture) return nullptr;
  // The RGBA reader fills three bytes a pixel and leaves the row padding alone, so the padding is
  // cleared here.
  std::memset(picture->pixels, 0, static_cast<std::size_t>(picture->stride) * static_cast<std::size_t>(picture->height));
  if (indexed) readColours(tiff, photometric, bits, *picture);
  const bool read = indexed || rgb ? readScanlines(tiff, *picture, rgb) : readRgba(tiff, *picture);
  if (!read) {
    Pic_FreePicture(picture);
    return nullptr;
  }
  float x = 0.0f;
  float y = 0.0f;
  std::uint16_t unit = RESUNIT_INCH;
  lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  // Resolution is stored per metre: 300 dots per inch / 0.0254 gives 11811. Without an absolute
  // unit the factor is 0, and the fields then say that the resolution is unknown.
  const double perMetre = unit == RESUNIT_INCH ? 1 / kInchMetres : unit == RESUNIT_CENTIMETER ? 100.0 : 0.0;
  if (lib.TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) == 1) Pic_SetHeaderField(picture, PIC_HEADER_X_PELS, static_cast<std::uint32_t>(std::lround(x * perMetre)));
  if (lib.TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) == 1) Pic_SetHeaderField(picture, PIC_HEADER_Y_PELS, static_cast<std::uint32_t>(std::lround(y * perMetre)));
  return picture;
}

// The size at which a projected file's pixels are square in the chart
// plane; the image size when they are, or when that cannot be told.
void displaySize(TIFF* tiff, std::int32_t* width, std::int32_t* height) {
  GTIF* geotiff = Pic_NewGeoKeys(tiff);
  if (!geotiff) return;
  GeodProjection record;
  PicGeoTiffCorners corners;
  // Measuring mode gives 1 when the file has its own record or a projection could be built from
  // its keys. Any other result leaves the image size as it is.
  if (Pic_HasGeoTiePoints(tiff) && Pic_ReadGeoTiffGeoreference(&record, tiff, geotiff, true, &corners) == 1 &&
      corners.effectiveWidth > 0 && corners.effectiveHeight > 0) {
    GeodXY first;
    GeodXY second;
    if (Geod_GeoToPlane(corners.northWest, &first, record) == 0 && Geod_GeoToPlane(corners.southEast, &second, record) == 0) {
      const double across = std::fabs(second.x - first.x);
      const double down = std::fabs(second.y - first.y);
      // The effective sizes count the intervals between the outer corners, which for point rasters
      // are one fewer than the pixels.
      const double xPerPixel = across / static_cast<double>(corners.effectiveWidth);
      const double yPerPixel = down / static_cast<double>(corners.effectiveHeight);
      if (std::fabs(xPerPixel - yPerPixel) > kSquareTolerance && xPerPixel > 0 && yPerPixel > 0) {
        // The axis with the finer pixels shrinks to the step of the coarser one, so neither side
        // grows. An image of 1000 by 1000 pixels over 1000 by 2000 plane units has steps 1 and 2:
        // the width becomes 1000 / 2 = 500 and the height stays.
        if (xPerPixel < yPerPixel) *width = std::min<std::int32_t>(*width, static_cast<std::int32_t>(std::lround(across / yPerPixel)));
        else *height = std::min<std::int32_t>(*height, static_cast<std::int32_t>(std::lround(down / xPerPixel)));
      }
    }
  }
  Pic_GeoTiffLibrary().GTIFFree(geotiff);
}

}  // namespace

int Pic_SaveGeoTiff(const char* path, const RasterPicture* picture, const GeodProjection* record) {
  if (!path || !picture) return 0;
  const int bits = Pic_BitCount(picture);
  // Depths that writeImage has no layout for, such as 16 or 32 bits, are turned away before a
  // stream is opened.
  if (bits != 1 && bits != 4 && bits != 8 && bits != kTrueColour) return 0;
  PicTiff tiff;
  if (!tiff.get() || !writeImage(tiff.get(), *picture, record)) return 0;
  // The file is complete in memory before the path is opened for writing, so a failed encode
  // leaves an existing file there unchanged.
  const std::vector<std::uint8_t>& bytes = tiff.finish();
  return !bytes.empty() && Pic_WriteFile(path, bytes) ? 1 : 0;
}

RasterPicture* Pic_DecodeGeoTiff(std::span<const std::uint8_t> block) {
  PicTiff tiff(block);
  if (!tiff.get()) return nullptr;
  RasterPicture* picture = readImage(tiff.get(), block.size());
  if (!picture) return nullptr;
  std::int32_t width = picture->width;
  std::int32_t height = picture->height;
  // The stream must still be open here, since the geographic keys are read from it after the
  // pixels.
  displaySize(tiff.get(), &width, &height);
  if (width == picture->width && height == picture->height) return picture;
  RasterPicture* resampled = Pic_ResamplePicture(picture, width, height);
  // When the resampled copy cannot be made, the picture is given back at its stored size rather
  // than lost.
  if (!resampled) return picture;
  Pic_FreePicture(picture);
  return resampled;
}

RasterPicture* Pic_LoadGeoTiffFile(const char* path) {
  const auto file = Pic_ReadFile(path);
  if (!file) {
    Pic_ShowError(PIC_MSG_READ_ERROR);
    return nullptr;
  }
  return Pic_DecodeGeoTiff(*file);
}

RasterPicture* Pic_ResamplePicture(const RasterPicture* picture, std::int32_t width, std::int32_t height) {
  if (!picture) return nullptr;
  const int bits = Pic_BitCount(picture);
  RasterPicture* out = Pic_CreatePicture(width > 0 ? width : picture->width, height > 0 ? height : picture->height, bits,
                                         Pic_ColourTable(picture), nullptr, 0);
  if (!out) return nullptr;
  out->sourceKind = picture->sourceKind;
  // The resolution fields are copied unscaled, so after resampling they still state the values of
  // the source picture.
  for (std::size_t offset : {PIC_HEADER_X_PELS, PIC_HEADER_Y_PELS, PIC_HEADER_COLOURS_USED, PIC_HEADER_COLOURS_IMPORTANT}) {
    Pic_SetHeaderField(out, offset, Pic_HeaderField(picture, offset));
  }
  std::memset(out->pixels, 0, static_cast<std::size_t>(out->stride) * static_cast<std::size_t>(out->height));
  // Five source rows shown in three give rows 0, 2 and 4, so the first and last rows are both
  // kept.
  for (std::int32_t row = 0; row < out->height; ++row) {
    // Rows map end to end as the bands of the original resampling do; a
    // picture of one row (nothing to divide by) keeps it.
    const std::int32_t sourceRow =
        picture->height == 1 || out->height == 1
            ? 0
            : static_cast<std::int32_t>(std::lround(double(row) * (picture->height - 1) / (out->height - 1)));
    // Columns are mapped by their left edge, unlike the rows: five source columns shown in three
    // give 0, 1 and 3. The product is formed in 64 bits because two large widths would overflow
    // 32.
    for (std::int32_t column = 0; column < out->width; ++column) {
      const auto sourceColumn = static_cast<std::int32_t>(
          std::min<std::int64_t>(picture->width - 1, std::int64_t{column} * picture->width / out->width));
      Pic_SetPixel(out, column, row, Pic_GetPixel(picture, sourceColumn, sourceRow));
    }
  }
  return out;
}
