#pragma once
// DeltaCoder: a compact coding of integer polylines. Coordinates are shifted
// right by the coder's shift; the first point is stored whole, every next one
// as the differences to the last coded point (a repeated point is left out).
//
// Layout (little-endian):
//   offset  width  content
//   0       4      total length in bytes, this header included
//   4       4      width w of a whole coordinate: 4 below shift 8, else 3
//   8       2      number of points coded
//   10      2      shift
//   12      w      x of the first point, shifted (its low w bytes)
//   12+w    w      y of the first point, shifted
//   12+2w   ...    per further point the code of dx, then of dy
// Code of a difference d: |d| <= 62 one byte d & 0x7F; |d| <= 8190 two bytes
// 0x80 | ((d >> 8) & 0x3F), d & 0xFF; larger the byte 0xC0 and the whole
// shifted coordinate in w bytes.

#include <cstdint>

#include "kwlib/geometry/geometry.h"

struct DeltaCoder {
  std::uint32_t length = 0;  // bytes of the last coded output
  std::uint32_t width = 4;   // bytes of a whole coordinate
  std::uint16_t points = 0;  // points coded
  std::uint16_t shift = 0;
};

inline constexpr std::uint32_t kDeltaCoderHeaderBytes = 12;

void DeltaCoder_Init(DeltaCoder* coder, std::uint16_t shift);
// The exact length DeltaCoder_Pack writes; 0 for no points. Only the low 16
// bits of n count.
std::uint32_t DeltaCoder_Size(const DeltaCoder* coder, const IntPoint* points, std::uint32_t n);
// Writes the coded polyline (DeltaCoder_Size bytes) and records its length and
// point count in the coder and the header; nothing for no points.
void DeltaCoder_Pack(DeltaCoder* coder, const IntPoint* points, std::uint32_t n, std::uint8_t* output);
