/*
 * Lets libtiff read a TIFF from a block of memory or write one into a growing buffer. A PicTiff
 * opens its stream in the constructor, and libtiff then reaches the bytes through callbacks that
 * get the TiffStream as their handle and share its position. Opening replaces libtiff's global
 * warning and error handlers, and the destructor puts the old ones back. A written file has to be
 * fetched with finish, which closes it first.
 */
#include "formats/raster/tiff_stream.h"

#include <xtiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "formats/raster/geotiff_library.h"
#include "support/tool/printf_text.h"

namespace {

std::string g_tiffWarnings;
TIFFExtendProc g_parentExtender = nullptr;

void collectTiffWarning(const char*, const char* format, va_list arguments) {
  g_tiffWarnings += "CxImageTIFF warning: ";
  g_tiffWarnings += tool::vprintfText(format, arguments);
  g_tiffWarnings += "\r\n";
}

void ignoreTiffError(const char*, const char*, va_list) {}

// The projection record's tag, then whatever was registered before (the
// GeoTIFF tags of libgeotiff's extender).
void extendTiffTags(TIFF* tiff) {
  static const TIFFFieldInfo recordTag = {PIC_TIFF_RECORD_TAG, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_BYTE, FIELD_CUSTOM,
                                          1, 1, const_cast<char*>("ProjectionRecord")};
  Pic_GeoTiffLibrary().TIFFMergeFieldInfo(tiff, &recordTag, 1);
  if (g_parentExtender) g_parentExtender(tiff);
}

void registerTiffTags() {
  static std::once_flag once;
  // libgeotiff registers its extender first, so that TIFFSetTagExtender hands it back as the
  // parent. A second run would hand back extendTiffTags itself, which would then call itself
  // without end.
  std::call_once(once, [] {
    Pic_GeoTiffLibrary().XTIFFInitialize();
    g_parentExtender = Pic_GeoTiffLibrary().TIFFSetTagExtender(extendTiffTags);
  });
}

TiffStream& tiffStreamOf(thandle_t handle) { return *static_cast<TiffStream*>(handle); }

tmsize_t tiffReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  TiffStream& s = tiffStreamOf(handle);
  const std::uint64_t length = s.writing ? s.output.size() : s.input.size();
  if (size <= 0 || s.position >= length) return 0;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), length - s.position));
  const std::uint8_t* data = s.writing ? s.output.data() : s.input.data();
  std::memcpy(buffer, data + s.position, n);
  s.position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t tiffWriteProc(thandle_t handle, void* buffer, tmsize_t size) {
  TiffStream& s = tiffStreamOf(handle);
  if (!s.writing || size < 0) return 0;
  const std::uint64_t end = s.position + static_cast<std::uint64_t>(size);
  try {
    // A gap left by a seek is filled with zeros: writing 10 bytes at position 120 of a 100-byte
    // buffer makes it 130 long.
    if (end > s.output.size()) s.output.resize(static_cast<std::size_t>(end));
  } catch (const std::bad_alloc&) {
    // No exception should pass through libtiff's C code, so a short count reports the failure.
    return 0;
  }
  std::memcpy(s.output.data() + s.position, buffer, static_cast<std::size_t>(size));
  s.position = end;
  return size;
}

toff_t tiffSeekProc(thandle_t handle, toff_t offset, int origin) {
  TiffStream& s = tiffStreamOf(handle);
  const std::uint64_t length = s.writing ? s.output.size() : s.input.size();
  std::uint64_t base = origin == SEEK_CUR ? s.position : origin == SEEK_END ? length : 0;
  const std::uint64_t target = base + offset;
  if (target < base) return static_cast<toff_t>(-1);
  s.position = target;
  return target;
}

// The stream belongs to the PicTiff, so its output outlives TIFFClose and finish can return it.
int tiffCloseProc(thandle_t) { return 0; }

toff_t tiffSizeProc(thandle_t handle) {
  TiffStream& s = tiffStreamOf(handle);
  return s.writing ? s.output.size() : s.input.size();
}

// The 0 tells libtiff that there is no mapping, and it uses the read callback instead.
int tiffMapProc(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmapProc(thandle_t, void*, toff_t) {}

}  // namespace

PicTiff::PicTiff(std::span<const std::uint8_t> block) {
  m_stream.input = block;
  open("r");
}

PicTiff::PicTiff() {
  m_stream.writing = true;
  open("w");
}

void PicTiff::open(const char* mode) {
  // Without the library no TIFF opens, as with a file it cannot read.
  const GeoTiffLibrary* lib = Pic_FindGeoTiffLibrary();
  if (!lib) return;
  registerTiffTags();
  // The text is shared by every PicTiff, so opening another one discards the earlier warnings.
  g_tiffWarnings.clear();
  m_previousWarning = lib->TIFFSetWarningHandler(collectTiffWarning);
  m_previousError = lib->TIFFSetErrorHandler(ignoreTiffError);
  // libtiff keeps the address of m_stream, so the PicTiff must stay where it is while the file is
  // open.
  m_tiff = lib->TIFFClientOpen(PIC_TIFF_NAME, mode, &m_stream, tiffReadProc, tiffWriteProc, tiffSeekProc, tiffCloseProc,
                               tiffSizeProc, tiffMapProc, tiffUnmapProc);
}

const std::vector<std::uint8_t>& PicTiff::finish() {
  // TIFFClose writes what libtiff still holds back. Clearing the pointer keeps a second finish or
  // the destructor from closing again.
  if (m_tiff) {
    Pic_GeoTiffLibrary().TIFFClose(m_tiff);
    m_tiff = nullptr;
  }
  return m_stream.output;
}

const std::string& PicTiff::warnings() const { return g_tiffWarnings; }

PicTiff::~PicTiff() {
  const GeoTiffLibrary* lib = Pic_FindGeoTiffLibrary();
  if (!lib) return;
  // Closed while the handlers are still in place, so warnings from closing are collected too. As
  // the handlers are global, PicTiffs that overlap must end in the reverse order of their opening.
  if (m_tiff) lib->TIFFClose(m_tiff);
  lib->TIFFSetWarningHandler(m_previousWarning);
  lib->TIFFSetErrorHandler(m_previousError);
}
