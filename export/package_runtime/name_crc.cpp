#include "export/package_runtime/name_crc.h"

#include <zlib.h>

#include <algorithm>

std::uint32_t Crc32Buffer(const void* data, std::size_t length) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* bytes = static_cast<const Bytef*>(data);
  // zlib takes lengths as uInt: feed long buffers in pieces.
  while (length > 0) {
    const uInt piece = static_cast<uInt>(std::min<std::size_t>(length, 0x40000000));
    crc = crc32(crc, bytes, piece);
    bytes += piece;
    length -= piece;
  }
  return static_cast<std::uint32_t>(crc);
}

std::uint32_t NameCrc32(const char* name) {
  unsigned char buffer[kNameHashBytes] = {};
  for (std::size_t i = 0; name != nullptr && i < kNameHashBytes && name[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // Only ASCII letters change: the C run time's default locale upper-cases no others.
    buffer[i] = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
  }
  return Crc32Buffer(buffer, sizeof buffer);
}
