#pragma once
// TIFF files through libtiff over our own byte streams: a memory block to
// read (the whole file, taken at once, so libtiff's checks see its true
// size) or a growing buffer to write (moved into place once complete).
// While a TIFF is open, libtiff's warning and error handlers collect their
// texts instead of printing them ("CxImageTIFF warning: …" lines); the
// handlers that stood before come back when it closes. The GeoTIFF tags and
// the private tag 42563 (the projection record, BYTE, any count) are known
// to every TIFF opened here.

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

inline constexpr std::uint32_t PIC_TIFF_RECORD_TAG = 42563;
inline constexpr const char* PIC_TIFF_NAME = "TIFF IMAGE";

// The bytes libtiff reads or writes through its client procedures: a memory
// block to read, or a growing buffer to write, and the position in it.
struct TiffStream {
  std::span<const std::uint8_t> input;
  std::vector<std::uint8_t> output;
  bool writing = false;
  std::uint64_t position = 0;
};

// One open TIFF with the stream under it.
class PicTiff {
 public:
  // Reads the block (which must outlive the object); check get().
  explicit PicTiff(std::span<const std::uint8_t> block);
  // Writes into a buffer of its own; check get().
  PicTiff();
  ~PicTiff();
  PicTiff(const PicTiff&) = delete;
  PicTiff& operator=(const PicTiff&) = delete;

  TIFF* get() const { return m_tiff; }
  // Closes the TIFF (flushing what was written); the written bytes.
  const std::vector<std::uint8_t>& finish();
  // The warnings collected while open, each ended by CR LF.
  const std::string& warnings() const;

 private:
  void open(const char* mode);

  TiffStream m_stream;
  TIFF* m_tiff = nullptr;
  TIFFErrorHandler m_previousWarning = nullptr;
  TIFFErrorHandler m_previousError = nullptr;
};
