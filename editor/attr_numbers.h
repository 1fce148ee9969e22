#pragma once
// Numbers in the stored form of an attribute's dictionary type, both ways:
// reals as 8-byte doubles, texts as decimal text, wide texts as UTF-16
// units, the integer types little-endian in their own size.

#include <cstdint>
#include <vector>

namespace editor {

// The bytes of value in the type's stored form (whole numbers are written
// as such in texts; other values with their fraction).
std::vector<std::uint8_t> EncodeAttrNumber(double value, int type);
// The number a stored value of the type holds; 0 for null data.
double DecodeAttrNumber(const std::uint8_t* data, int type);

}  // namespace editor
