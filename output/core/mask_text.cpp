/*
 * Converts mask polygons between their stored text and vectors of offsets. Parsing moves one
 * cursor through the text, taking the polygon count first and then each polygon's point count and
 * pairs, and the first bad number ends it. Formatting writes the same sequence, so its result can
 * be parsed again.
 */
#include "output/core/mask_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace output {

namespace {

// Reads the next decimal integer of the mask text; false at the end or on
// anything that is no 32-bit number.
bool nextMaskNumber(const char*& cursor, std::int32_t* value) {
  while (*cursor == ' ') ++cursor;
  if (!*cursor) return false;
  char* end = nullptr;
  // strtol does not clear errno on success, so an old ERANGE would reject a good number.
  errno = 0;
  const long number = std::strtol(cursor, &end, 10);
  if (end == cursor || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return false;
  // A number must end at a blank or the end of the text, so "1.5" and "12a" fail.
  if (*end && *end != ' ') return false;
  cursor = end;
  *value = static_cast<std::int32_t>(number);
  return true;
}

}  // namespace

bool ParseMaskText(const char* text, std::vector<MaskPolygon>* polygons) {
  polygons->clear();
  if (!text) return false;
  // Every number takes at least two characters: no count may exceed that.
  const auto room = static_cast<std::int64_t>(std::strlen(text)) / 2;
  const char* cursor = text;
  std::int32_t count = 0;
  if (!nextMaskNumber(cursor, &count) || count < 0 || count > room) return false;
  // Filled apart from the output, so that damage halfway through leaves the caller's list empty.
  std::vector<MaskPolygon> parsed(static_cast<std::size_t>(count));
  for (MaskPolygon& polygon : parsed) {
    std::int32_t points = 0;
    if (!nextMaskNumber(cursor, &points) || points < 0 || points > room) return false;
    polygon.resize(static_cast<std::size_t>(points));
    for (MaskOffset& offset : polygon) {
      if (!nextMaskNumber(cursor, &offset.dx) || !nextMaskNumber(cursor, &offset.dy)) return false;
    }
  }
  *polygons = std::move(parsed);
  return true;
}

// One polygon with the single point 3, -4 becomes "1 1 3 -4 "; an empty list becomes "0 ".
std::string FormatMaskText(const std::vector<MaskPolygon>& polygons) {
  std::string text = std::to_string(polygons.size()) + ' ';
  for (const MaskPolygon& polygon : polygons) {
    text.append(std::to_string(polygon.size())).push_back(' ');
    for (const MaskOffset& offset : polygon) {
      text.append(std::to_string(offset.dx)).push_back(' ');
      text.append(std::to_string(offset.dy)).push_back(' ');
    }
  }
  return text;
}

}  // namespace output
