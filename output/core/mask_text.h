#pragma once
// The mask polygons a masking feature stores in its text attribute 1688:
// decimal integers, each followed by one blank: the polygon count, then per
// polygon its point count and the points as dx dy pairs relative to the
// feature's anchor. Chart files are outside input: counts are checked
// against the text, and damage gives no polygons at all.

#include <cstdint>
#include <string>
#include <vector>

namespace output {

struct MaskOffset {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  friend bool operator==(const MaskOffset&, const MaskOffset&) = default;
};
using MaskPolygon = std::vector<MaskOffset>;

// False (and no polygons) for a text that is not of that form: a missing or
// non-numeric value, a negative count, or counts the text cannot hold.
bool ParseMaskText(const char* text, std::vector<MaskPolygon>* polygons);
// The stored form of the polygons.
std::string FormatMaskText(const std::vector<MaskPolygon>& polygons);

}  // namespace output
