// Pictures through the toolkit and the device layer: JPEG and GIF files,
// bitmaps and palettes; and the start of the raster-chart library.

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstring>
#include <vector>

#include "formats/opener/chart_opener.h"
#include "formats/raster/picture_kinds.h"
#include "formats/raster/picture_messages.h"
#include "raster_view/raster_charts.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "platform/bytes/byte_io.h"
#include "platform/dib/dib.h"
#include "platform/win/files.h"

namespace {

namespace gdi = platform::gdi;

constexpr int kIndexedBits = 8;
constexpr int kTrueColourBits = 24;

// Gives Pic_LoadOlePicture the signature that the picture table calls its readers with; the number
// passed along is ignored.
RasterPicture* readToolkitPicture(const char* path, int) { return Pic_LoadOlePicture(path); }

// The releaser gets the handle as a plain number, so it is wrapped as a general object handle and
// then as a bitmap handle before the device layer can delete it.
void deleteBitmap(std::uint32_t bitmap) { gdi::DeleteObject(gdi::HBITMAP(gdi::HGDIOBJ(bitmap))); }

// Expects one byte per pixel, since each row is copied as width bytes. The table handed over has
// 256 entries even when the image has fewer colours; the unused ones stay black.
RasterPicture* indexedPicture(const QImage& image) {
  std::vector<std::uint8_t> table(4 * 256, 0);
  const QList<QRgb> colours = image.colorTable();
  // Entries are four bytes, blue first: a colour with red 30, green 20 and blue 10 is stored as
  // 10, 20, 30, 0.
  for (int i = 0; i < colours.size() && i < 256; ++i) {
    table[4 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(qBlue(colours[i]));
    table[4 * static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(qGreen(colours[i]));
    table[4 * static_cast<std::size_t>(i) + 2] = static_cast<std::uint8_t>(qRed(colours[i]));
  }
  RasterPicture* picture = Pic_CreatePicture(image.width(), image.height(), kIndexedBits, table.data(), nullptr, 0);
  if (!picture) return nullptr;
  for (int row = 0; row < picture->height; ++row) {
    std::uint8_t* out = picture->pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(picture->stride);
    // Clears the whole stride, not just the pixels, so the padding at the row's end is zero: with
    // width 5 and stride 8, the last three bytes stay 0.
    std::memset(out, 0, static_cast<std::size_t>(picture->stride));
    std::memcpy(out, image.constScanLine(row), static_cast<std::size_t>(picture->width));
  }
  return picture;
}

RasterPicture* trueColourPicture(const QImage& source) {
  // Brings every source format to three bytes per pixel without padding between pixels, which the
  // 3 * x indexing below relies on.
  const QImage image = source.convertToFormat(QImage::Format_RGB888);
  RasterPicture* picture = Pic_CreatePicture(image.width(), image.height(), kTrueColourBits, nullptr, nullptr, 0);
  if (!picture) return nullptr;
  for (int row = 0; row < picture->height; ++row) {
    std::uint8_t* out = picture->pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(picture->stride);
    std::memset(out, 0, static_cast<std::size_t>(picture->stride));
    const uchar* in = image.constScanLine(row);
    for (int x = 0; x < picture->width; ++x) {  // red, green, blue to blue, green, red
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
  }
  return picture;
}

}  // namespace

RasterPicture* Pic_LoadOlePicture(const char* path) {
  if (!path) return nullptr;
  // A path with no existing file is still passed on in converted form, so a missing file ends in
  // the null image and the error message below.
  const auto found = platform::win::findExisting(path);
  QImageReader reader(QString::fromStdString((found ? *found : platform::win::pathFromText(path)).string()));
  const bool gif = reader.format() == "gif";  // known before the read only
  QImage image = reader.read();
  if (image.isNull()) {
    Pic_ShowError(PIC_MSG_READ_ERROR);
    return nullptr;
  }
  // The toolkit hands GIF pictures out as 32-bit ones: their palette comes
  // back from the (at most 256) colours they hold.
  if (gif && image.format() != QImage::Format_Indexed8) {
    // Dithering is turned off so that each pixel takes its palette colour on its own, with no
    // error spread to its neighbours.
    image = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
  }
  return image.format() == QImage::Format_Indexed8 ? indexedPicture(image) : trueColourPicture(image);
}

RasterPicture* Pic_FromBitmap(gdi::HBITMAP bitmap, gdi::HPALETTE palette) {
  gdi::BITMAP info;
  if (!bitmap || !gdi::GetObject(bitmap, &info)) return nullptr;
  // The depth is planes times bits per plane, so 1 plane of 24 bits gives a 24-bit picture.
  RasterPicture* picture = Pic_CreatePicture(info.bmWidth, info.bmHeight, info.bmPlanes * info.bmBitsPixel, nullptr, nullptr, 0);
  if (!picture) return nullptr;
  const gdi::HDC screen = gdi::createScreenDC();
  // The palette has to be selected and realized before GetDIBits, which works out the colours
  // through the context's palette.
  const gdi::HPALETTE previous =
      gdi::SelectPalette(screen, palette ? palette : gdi::HPALETTE(gdi::GetStockObject(gdi::DEFAULT_PALETTE)), false);
  gdi::RealizePalette(screen);
  gdi::BITMAPINFO header{};
  platform::bytes::ByteReader reader(std::span<const std::uint8_t>(picture->header.data(), PIC_INFO_HEADER_BYTES));
  // Asks for the pixels in the format of the new picture's own header, so that the rows returned
  // fit its buffer and stride.
  platform::dib::readInfoHeader(reader, header.bmiHeader);
  const std::size_t bytes = static_cast<std::size_t>(picture->stride) * static_cast<std::size_t>(picture->height);
  const int rows = gdi::GetDIBits(screen, bitmap, 0, static_cast<gdi::UINT>(picture->height), picture->pixels, bytes, &header,
                                  gdi::DIB_RGB_COLORS);
  // GetDIBits leaves the colours in the local header, so they are copied back into the picture.
  // The entry count follows from the bytes behind the info header: 1024 bytes make 256 entries. A
  // picture without a table gets 0.
  const std::size_t entries = Pic_ColourTable(picture) ? (picture->header.size() - PIC_INFO_HEADER_BYTES) / 4 : 0;
  for (std::size_t i = 0; i < entries && i < 256; ++i) {
    std::uint8_t* entry = Pic_ColourTable(picture) + 4 * i;
    entry[0] = header.bmiColors[i].blue;
    entry[1] = header.bmiColors[i].green;
    entry[2] = header.bmiColors[i].red;
    entry[3] = 0;
  }
  // The former palette goes back before the context is deleted, and both steps come before the row
  // check so that a failed read releases them too.
  gdi::SelectPalette(screen, previous, false);
  gdi::DeleteDC(screen);
  if (rows == 0) {
    Pic_FreePicture(picture);
    return nullptr;
  }
  return picture;
}

// The table must hold four bytes for each of the count entries. Bytes 10, 20, 30 become blue 10,
// green 20, red 30; the fourth byte is not read.
gdi::HPALETTE Pic_CreateGdiPalette(int count, const std::uint8_t* colourTable) {
  if (count <= 0 || !colourTable) return gdi::HPALETTE{};
  std::vector<gdi::PALETTEENTRY> entries(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].peRed = colourTable[4 * i + 2];
    entries[i].peGreen = colourTable[4 * i + 1];
    entries[i].peBlue = colourTable[4 * i];
    entries[i].peFlags = 0;
  }
  return gdi::CreatePalette(0x300, entries);
}

void Pic_InitViewLibrary() {
  for (const char* extension : {".jpg", ".jpeg", ".gif"}) Pic_RegisterFileKind(extension, readToolkitPicture, nullptr);
  Load_SetPictureOpener(Pic_OpenChart);
  Pic_SetBitmapReleaser(deleteBitmap);
}
