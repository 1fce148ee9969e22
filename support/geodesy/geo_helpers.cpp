/*
 * Orders the corners of a geographic box and builds paths in the program's folder. Both path
 * functions make the whole text first and pass it to one bounded copy, so a result is written
 * complete or not at all.
 */
#include "support/geodesy/geo_helpers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win/files.h"

namespace {

char* copyIfFits(const std::string& text, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return nullptr;
  // Equal length is too long as well, since the closing zero needs a byte: eight characters need a
  // size of 9.
  if (text.size() >= size) {
    buffer[0] = '\0';
    return nullptr;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

std::string programFolderText() {
  std::string folder = platform::win::programFolder().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

void Geod_OrderBox(const GeodGeoBox& in, GeodGeoBox* out) {
  if (!out) return;
  *out = GeodGeoBox{std::max(in.lat1, in.lat2), std::min(in.lon1, in.lon2), std::min(in.lat1, in.lat2),
                    std::max(in.lon1, in.lon2)};
}

char* Geod_ProgramFolderInto(char* buffer, std::size_t size) {
  return copyIfFits(programFolderText(), buffer, size);
}

char* Geod_ProgramFilePath(char* buffer, std::size_t size, const char* fileName) {
  if (!fileName) return nullptr;
  return copyIfFits(programFolderText() + fileName, buffer, size);
}
