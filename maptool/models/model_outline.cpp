// The outline drawing of a model (DXF text): only line segments count. A
// line whose number is 10, 20, 11 or 21 says that the next line holds the
// start x, start y, end x or end y; the end y completes a segment.

#include <cstdlib>
#include <string>

#include "kwlib/maptool/kwlib.h"
#include "maptool/models/model_set.h"
#include "platform/bytes/checked_number.h"

using kwlib::maptool::cStdFile_ReadAll;

namespace models {
namespace {

// Drawings larger than this are not outlines of one building.
constexpr std::uint32_t kOutlineMostBytes = 64u << 20;

enum OutlineSlot { kNoSlot = -1, kStartX, kStartY, kEndX, kEndY };

// A code that is no number of the long range (1.1e19, "nan") is no slot's.
OutlineSlot outlineSlotOf(const std::string& line) {
  switch (platform::bytes::truncateChecked<long>(std::strtod(line.c_str(), nullptr)).value_or(-1)) {
    case 10: return kStartX;
    case 20: return kStartY;
    case 11: return kEndX;
    case 21: return kEndY;
    default: return kNoSlot;
  }
}

}  // namespace

void ParseModelOutline(const char* text, std::size_t length, std::vector<OutlinePoint>* points) {
  float values[4] = {};
  OutlineSlot pending = kNoSlot;
  for (std::size_t at = 0; at < length;) {
    std::size_t end = at;
    while (end < length && text[end] != '\n' && text[end] != '\r' && text[end] != '\0') ++end;
    const std::string line(text + at, end - at);
    at = end + 1;
    if (end < length && text[end] == '\r' && at < length && text[at] == '\n') ++at;
    if (pending == kNoSlot) {
      pending = outlineSlotOf(line);
      continue;
    }
    values[pending] = static_cast<float>(std::strtod(line.c_str(), nullptr));
    if (pending == kEndY) {
      points->push_back({values[kStartX], values[kStartY]});
      points->push_back({values[kEndX], values[kEndY]});
    }
    pending = kNoSlot;
  }
}

bool ReadModelOutline(const std::string& path, std::vector<OutlinePoint>* points, std::string* log) {
  cStdFile file;
  cStdFile_InitPath(&file, path.c_str(), false);
  const bool opened = cStdFile_OpenRead(&file);
  const std::uint32_t size = opened ? cStdFile_GetSize(&file) : kStdFileFailure;
  cArray bytes;
  cArray_Init(&bytes, 1, 65536);
  const bool read = opened && size != kStdFileFailure && size <= kOutlineMostBytes && cStdFile_ReadAll(&file, &bytes, false);
  if (read) ParseModelOutline(static_cast<const char*>(bytes.items), bytes.count, points);
  cArray_Free(&bytes);
  cStdFile_Free(&file);
  if (!opened) {
    *log += "\tError! DXF file '" + path + "' is not open.\n";
    return false;
  }
  if (!read) *log += "\tError! DXF file '" + path + "' is not accessible.\n";
  return read;
}

}  // namespace models
