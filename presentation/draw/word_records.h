#pragma once
// The records behind presentation words of the kinds that hang line work on
// a point: a line from the point (kind 5) and arcs around it (kind 6). The
// pools keep them packed (8 and 22 bytes); these read and write that form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "presentation/draw/pres_words.h"

struct DrawVectorItem {
  PresWord lineStyle = 0;  // a line-style word
  std::int16_t dx = 0;     // display units
  std::int16_t dy = 0;
};
static_assert(sizeof(DrawVectorItem) == PRES_VECTOR_SIZE);

struct DrawArcItem {
  PresWord lineStyle = 0;    // a line-style word
  double firstAngle = 0;     // radians
  double secondAngle = 0;
  std::int16_t radius = 0;   // display units
};

using DrawArcBytes = std::array<std::byte, PRES_ARC_SIZE>;

inline DrawArcItem Draw_ReadArcItem(const void* bytes) {
  DrawArcItem item;
  const auto* at = static_cast<const std::byte*>(bytes);
  std::memcpy(&item.lineStyle, at, 4);
  std::memcpy(&item.firstAngle, at + 4, 8);
  std::memcpy(&item.secondAngle, at + 12, 8);
  std::memcpy(&item.radius, at + 20, 2);
  return item;
}

inline DrawArcBytes Draw_WriteArcItem(const DrawArcItem& item) {
  DrawArcBytes bytes{};
  std::memcpy(bytes.data(), &item.lineStyle, 4);
  std::memcpy(bytes.data() + 4, &item.firstAngle, 8);
  std::memcpy(bytes.data() + 12, &item.secondAngle, 8);
  std::memcpy(bytes.data() + 20, &item.radius, 2);
  return bytes;
}
