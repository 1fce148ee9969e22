/*
 * Reads KAP raster charts from memory: a text header ended by byte 0x1A, run-length coded rows,
 * and a table of row offsets found through the last four bytes. Opening parses the header into a
 * KapHeader, which owns the file bytes and the read position shared by the row functions. Seeking
 * sets that position and reading a row advances it, so a particular row needs a successful seek
 * first. Pic_DecodeKap does this for each row and stores the colour indices in a new picture.
 */
#include "formats/raster/kap_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "formats/raster/picture_files.h"

namespace {

constexpr std::uint8_t kKapTextEnd = 0x1A;
constexpr std::size_t kKapLineChars = 1024;
constexpr std::size_t kKapNumberChars = 50;
constexpr int kKapMaxPadding = 7;
constexpr double kKapDefaultDpi = 96.0;

// Makes no bounds check: the caller must know that four bytes remain from this offset.
std::uint32_t kapBigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

// The header's binary bytes and the row data are read through here, so a truncated file ends in
// false instead of a read past the end.
bool kapNextByte(KapHeader& header, std::uint8_t* byte) {
  if (header.position >= header.file.size()) return false;
  *byte = header.file[header.position++];
  return true;
}

// One header line: colours, size, resolution, depth and version.
bool readKapHeaderLine(const char* line, KapHeader& header) {
  int index = 0;
  int red = 0;
  int green = 0;
  int blue = 0;
  // File colours count from 1 and the arrays from 0, so RGB/1 fills slot 0; index 0 is ignored.
  if (std::strncmp(line, "RGB/", 4) == 0 && std::sscanf(line, "RGB/%d,%d,%d,%d", &index, &red, &green, &blue) == 4 &&
      index >= 1 && index <= 255) {
    header.red[static_cast<std::size_t>(index - 1)] = static_cast<std::uint8_t>(red);
    header.green[static_cast<std::size_t>(index - 1)] = static_cast<std::uint8_t>(green);
    header.blue[static_cast<std::size_t>(index - 1)] = static_cast<std::uint8_t>(blue);
    ++header.colourCount;
  }
  if (const char* ra = std::strstr(line, "RA=")) {
    int first = 0;
    int second = 0;
    int width = 0;
    int height = 0;
    // The four-number form must be tried first: the two-number pattern also matches
    // "RA=0,0,800,600" and would take 0 by 0 as the size.
    if (std::sscanf(ra, "RA=%d,%d,%d,%d", &first, &second, &width, &height) == 4) {
      header.width = width;
      header.height = height;
    } else if (std::sscanf(ra, "RA=%d,%d", &width, &height) == 2) {
      header.width = width;
      header.height = height;
    } else {
      std::fprintf(stderr, "failed to read width,height from RA=\n");
      return false;
    }
  }
  if (const char* du = std::strstr(line, "DU=")) {
    if (std::sscanf(du, "DU=%lf", &header.xResolution) != 1) {
      std::fprintf(stderr, "failed to read xresolution\n");
      return false;
    }
    if (std::sscanf(du, "DU=%lf", &header.yResolution) != 1) {
      std::fprintf(stderr, "failed to read yresolution\n");
      return false;
    }
  }
  int depth = 0;
  if (std::strncmp(line, "IFM/", 4) == 0 && std::sscanf(line, "IFM/%d", &depth) == 1) header.depth = depth;
  float version = 0.0f;
  if (std::strncmp(line, "VER/", 4) == 0 && std::sscanf(line, "VER/%f", &version) == 1) header.version = version;
  return true;
}

bool readKapHeader(KapHeader& header) {
  const auto end = std::find(header.file.begin(), header.file.end(), kKapTextEnd);
  // Without an end mark this is the whole file length, and the header then fails at the first
  // binary byte below. Zero means an empty file or one that starts with the mark.
  header.textLength = static_cast<std::size_t>(end - header.file.begin());
  if (header.textLength == 0) return false;
  const std::string text(header.file.begin(), end);
  header.version = -1.0f;
  header.colourCount = 0;
  header.width = -1;
  header.height = -1;
  const char* cursor = text.c_str();
  char line[kKapLineChars + 1];
  // Parsing stops without an error at a line over 1024 characters or one lacking its newline; the
  // size check below then decides whether enough was read.
  while (Pic_ReadTextLine(line, sizeof line, &cursor)) {
    if (!readKapHeaderLine(line, header)) return false;
  }
  if (header.width == -1 || header.height == -1) {
    std::fprintf(stderr, "Error: Could not read RA=%d,%d\n", header.width, header.height);
    return false;
  }
  // The position is on the 0x1A mark itself, so the three bytes read are the mark, one more byte
  // and the depth. Afterwards it stands just behind the depth byte.
  header.position = header.textLength;
  std::uint8_t bytes[3];
  for (std::uint8_t& byte : bytes) {
    if (!kapNextByte(header, &byte)) return false;
  }
  if (bytes[2] != header.depth) {
    std::fprintf(stderr, "Warning: depth from IFM tag (%d) != depth from bitstream (%d)\n", header.depth, bytes[2]);
  }
  return true;
}

// The pixel count of a run: the first byte's low bits, then 7 bits more for
// every byte that follows one with bit 7 set. Capped well above any width.
bool readKapRunCount(KapHeader& header, std::uint8_t first, int countBits, std::int64_t* count) {
  *count = first & ((1 << countBits) - 1);
  std::uint8_t byte = first;
  // With countBits 3 the bytes 0x93 0x05 give 3, then 3 × 128 + 5 = 389. Capping at every step
  // also keeps the multiplication from overflowing, however many bytes follow.
  while (byte & 0x80) {
    if (!kapNextByte(header, &byte)) return false;
    *count = std::min<std::int64_t>(*count * 128 + (byte & 0x7F), std::int64_t{1} << 40);
  }
  return true;
}

}  // namespace

// Returns 1 only for a line ended by a newline that fits with its terminator. On 0 the cursor has
// not moved and the buffer may lack a terminator, so its content must not be used.
int Pic_ReadTextLine(char* buffer, std::size_t limit, const char** cursor) {
  if (!buffer || !cursor || !*cursor || limit == 0) return 0;
  std::size_t length = 0;
  for (const char* c = *cursor; *c; ++c) {
    if (*c == '\n') {
      buffer[length] = '\0';
      *cursor = c + 1;
      return 1;
    }
    // Dropping carriage returns makes CRLF and LF files read alike.
    if (*c == '\r') continue;
    if (length + 1 >= limit) return 0;
    buffer[length++] = *c;
  }
  return 0;
}

bool Pic_HasPrefix(const char* prefix, const char* line) {
  const std::size_t length = std::strlen(prefix);
  // The line must be longer than the prefix, so a bare prefix with nothing after it does not
  // match.
  return std::strlen(line) > length && strncasecmp(prefix, line, length) == 0;
}

// Takes the first occurrence of the key anywhere in the line and copies up to the next comma:
// "RA=" in "RA=800,600" gives "800". Longer text is cut to fit, and a null buffer only tests for
// the key.
int Pic_GetKeyText(const char* line, const char* key, char* buffer, std::size_t size) {
  const char* found = std::strstr(line, key);
  if (!found) return 0;
  if (buffer && size > 0) {
    const char* text = found + std::strlen(key);
    std::size_t length = std::strcspn(text, ",");
    length = std::min(length, size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
  }
  return 1;
}

int Pic_GetKeyNumber(const char* line, const char* key, double* out) {
  char text[kKapNumberChars];
  if (!Pic_GetKeyText(line, key, text, sizeof text)) return 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // The result is 1 whenever the key exists, even if no number follows; the output then keeps its
  // old value, so callers should preset it.
  if (end != text && out) *out = value;
  return 1;
}

int Pic_KapOpenHeader(const char* path, KapHeader* header) {
  if (!header) return 0;
  Pic_KapClose(header);
  auto bytes = Pic_ReadFile(path);
  if (!bytes) {
    std::perror(path ? path : "");
    return 0;
  }
  return Pic_KapOpenHeaderBytes(std::move(*bytes), header);
}

int Pic_KapOpenHeaderBytes(std::vector<std::uint8_t> file, KapHeader* header) {
  if (!header) return 0;
  Pic_KapClose(header);
  header->file = std::move(file);
  header->open = true;
  if (!readKapHeader(*header)) {
    Pic_KapClose(header);
    return 0;
  }
  return 1;
}

int Pic_KapSeekRow(KapHeader* header, std::int32_t row) {
  if (!header || !header->open || row < 0 || header->file.size() < 4) return 0;
  const std::vector<std::uint8_t>& file = header->file;
  const std::uint64_t index = kapBigEndian(file, file.size() - 4);
  // Entries are four bytes each: with the table at 1000, row 3 is at 1012. The 64-bit sum cannot
  // wrap, so the check below holds for damaged offsets too.
  const std::uint64_t entry = index + 4 * static_cast<std::uint64_t>(row);
  if (entry + 4 > file.size()) return 0;
  const std::uint64_t start = kapBigEndian(file, static_cast<std::size_t>(entry));
  if (start >= file.size()) return 0;
  header->position = static_cast<std::size_t>(start);
  return 1;
}

int Pic_KapReadRow(KapHeader* header, std::uint8_t* buffer) {
  if (!header || !header->open || !buffer || header->depth < 1 || header->depth > 7 || header->width < 0) return 0;
  // Seven bits of a run's first byte are shared by colour and count: depth 4 leaves 3 for the
  // count. The depth limits above keep this between 0 and 6.
  const int countBits = 7 - header->depth;
  std::int64_t rowNumber = 0;
  std::uint8_t byte = 0;
  // The stored row number serves only the warnings; it is not compared with the row sought.
  do {
    if (!kapNextByte(*header, &byte)) {
      std::fprintf(stderr, "Warning: EOF reading row %d\n", static_cast<int>(rowNumber));
      return 0;
    }
    rowNumber = std::min<std::int64_t>(rowNumber * 128 + (byte & 0x7F), INT32_MAX);
  } while (byte & 0x80);
  const std::int64_t width = header->width;
  std::int64_t written = 0;
  int lastColour = 0;
  bool anyRun = false;
  for (;;) {
    if (!kapNextByte(*header, &byte)) {
      std::fprintf(stderr, "Warning: EOF reading row %d\n", static_cast<int>(rowNumber));
      return 0;
    }
    if (byte == 0) break;
    const int colour = (byte & 0x7F) >> countBits;
    std::int64_t count = 0;
    if (!readKapRunCount(*header, byte, countBits, &count)) {
      std::fprintf(stderr, "Warning: EOF reading row %d\n", static_cast<int>(rowNumber));
      return 0;
    }
    // The file stores the run length less one, hence the + 1. Clipping to the width protects the
    // buffer, while surplus runs are still consumed up to the zero byte.
    const std::int64_t end = std::min(width, written + count + 1);
    for (; written < end; ++written) buffer[written] = static_cast<std::uint8_t>(colour - 1);
    lastColour = colour;
    anyRun = true;
  }
  // A row up to seven pixels short is completed with its last colour: at width 800, 793 pixels
  // pass and 792 fail.
  if (width - written > kKapMaxPadding) {
    std::fprintf(stderr, "Warning: Short row for row %d written=%d width=%d\n", static_cast<int>(rowNumber),
                 static_cast<int>(written), static_cast<int>(width));
    return 0;
  }
  for (; written < width; ++written) buffer[written] = static_cast<std::uint8_t>(anyRun ? lastColour - 1 : 0);
  return 1;
}

void Pic_KapClose(KapHeader* header) {
  if (!header) return;
  // clear alone would keep the allocation, so shrink_to_fit asks for the memory back. The parsed
  // size and colours stay readable after closing.
  header->file.clear();
  header->file.shrink_to_fit();
  header->position = 0;
  header->open = false;
}

RasterPicture* Pic_LoadKapFile(const char* path) {
  auto bytes = Pic_ReadFile(path);
  if (!bytes) {
    std::perror(path ? path : "");
    return nullptr;
  }
  return Pic_DecodeKap(std::move(*bytes));
}

RasterPicture* Pic_DecodeKap(std::vector<std::uint8_t> file) {
  KapHeader header;
  if (!Pic_KapOpenHeaderBytes(std::move(file), &header) || header.colourCount == 0 || header.width < 1 || header.height < 1) {
    Pic_KapClose(&header);
    return nullptr;
  }
  // The smallest depth that holds the colour count: 2 colours take 1 bit, 16 take 4 and 17 take 8.
  const int bits = header.colourCount <= 2 ? 1 : header.colourCount <= 16 ? 4 : 8;
  const auto entries = static_cast<std::size_t>(Pic_ColourCount(bits));
  std::vector<std::uint8_t> table(4 * entries, 0);
  for (std::size_t i = 0; i < entries && i < static_cast<std::size_t>(header.colourCount) && i < header.red.size(); ++i) {
    table[4 * i] = header.blue[i];
    table[4 * i + 1] = header.green[i];
    table[4 * i + 2] = header.red[i];
  }
  RasterPicture* picture = Pic_CreatePicture(header.width, header.height, bits, table.data(), nullptr, 0);
  if (!picture) {
    Pic_KapClose(&header);
    return nullptr;
  }
  // Rows that cannot be read are skipped below, so their pixels keep this zero.
  std::memset(picture->pixels, 0, static_cast<std::size_t>(picture->stride) * static_cast<std::size_t>(picture->height));
  const auto perMetre = [](double dpi) {
    // Dots per inch to dots per metre, an inch being 0.0254 m: 254 gives 10000, and the default 96
    // gives 3780 after rounding.
    return static_cast<std::uint32_t>(std::lround((dpi > 0 ? dpi : kKapDefaultDpi) * 10000 / 254));
  };
  Pic_SetHeaderField(picture, PIC_HEADER_X_PELS, perMetre(header.xResolution));
  Pic_SetHeaderField(picture, PIC_HEADER_Y_PELS, perMetre(header.yResolution));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(header.width) + 9, 0);
  for (std::int32_t y = 0; y < header.height; ++y) {
    if (!Pic_KapSeekRow(&header, y) || !Pic_KapReadRow(&header, row.data())) continue;
    if (bits == 8) {
      // The smaller of stride and width keeps the copy inside both the picture row and the decoded
      // row.
      const auto bytes = std::min<std::size_t>(static_cast<std::size_t>(picture->stride), static_cast<std::size_t>(header.width));
      std::memcpy(picture->pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture->stride), row.data(), bytes);
    } else {
      // A 1-bit pixel is set through its inverse so that the stored bit is
      // the colour index, as it is at the other depths.
      for (std::int32_t x = 0; x < header.width; ++x) {
        const std::uint8_t index = row[static_cast<std::size_t>(x)];
        Pic_SetPixel(picture, x, y, bits == 1 ? (index == 0 ? 1u : 0u) : index);
      }
    }
  }
  Pic_KapClose(&header);
  return picture;
}
