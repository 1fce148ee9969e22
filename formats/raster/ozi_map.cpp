/*
 * Reads an OziExplorer calibration file, loads the image it names and derives a geographic record
 * for it. Pic_ParseOziMap cuts the bytes into lines and takes the image name from the third line
 * and numbered points from those after it. Pic_LoadReferencedRaster looks for that image beside
 * the map file. Pic_GeoreferenceOzi needs both: the point positions give the ground extent, the
 * loaded picture gives size and resolution, and the whole picture is spread over the box of the
 * positions.
 */
#include "formats/raster/ozi_map.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "formats/raster/geo_helpers.h"
#include "formats/raster/picture_files.h"
#include "formats/raster/picture_kinds.h"
#include "formats/raster/picture_messages.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/rhumb.h"

namespace {

constexpr const char* kOziHeader = "OziExplorer Map Data File Version 2.2";
constexpr std::size_t kOziLineChars = 998;
constexpr double kOziRadians = std::numbers::pi / 180.0;
constexpr double kOziMetresPerMile = 1852.0;
constexpr double kOziInchMm = 25.4;

// Lines of at most 998 characters (longer ones are cut into pieces, as a
// line buffer of that size reads them), read as text: CR LF becomes LF.
std::vector<std::string> oziLines(const std::vector<std::uint8_t>& file) {
  std::vector<std::string> lines;
  std::string line;
  for (std::uint8_t byte : file) {
    if (byte == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
    line += static_cast<char>(byte);
    if (byte == '\n' || line.size() == kOziLineChars) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Succeeds when at least one digit was read and ignores what follows: 12abc gives 12, an empty
// field fails.
bool oziWholeNumber(const std::string& text, long* out) {
  char* end = nullptr;
  *out = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str();
}

// Keeps numbers and points parallel, one entry per number. The returned reference holds only until
// the next append, which may move the points.
OziPoint& oziPointNumbered(OziPoints& list, std::int32_t number) {
  const auto found = std::find(list.numbers.begin(), list.numbers.end(), number);
  if (found != list.numbers.end()) return list.points[static_cast<std::size_t>(found - list.numbers.begin())];
  list.numbers.push_back(number);
  list.points.emplace_back();
  return list.points.back();
}

void readOziPointLine(const std::string& line, OziPoints& list) {
  std::vector<std::string> fields;
  if (Pic_SplitText(line, ',', &fields) != 4) return;
  const bool pixel = strcasecmp(fields[0].c_str(), "MMPXY") == 0;
  const bool position = strcasecmp(fields[0].c_str(), "MMPLL") == 0;
  long number = 0;
  if ((!pixel && !position) || !oziWholeNumber(fields[1], &number) || number <= 0 || number > INT32_MAX) return;
  // Pixel and position lines with the same number meet in one point, in either order. MMPLL
  // carries longitude first: MMPLL,1,10.5,54 gives latitude 54 and longitude 10.5.
  OziPoint& point = oziPointNumbered(list, static_cast<std::int32_t>(number));
  if (pixel) {
    point.x = static_cast<double>(std::atol(fields[2].c_str()));
    point.y = static_cast<double>(std::atol(fields[3].c_str()));
    return;
  }
  const double lon = std::atof(fields[2].c_str());
  const double lat = std::atof(fields[3].c_str());
  // An out-of-range position leaves both angles as they were, so a point has both or neither.
  if (lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180) {
    point.lat = lat * kOziRadians;
    point.lon = lon * kOziRadians;
  }
}

std::string oziFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// With n separators there are n + 1 pieces, so a,,b counts 3 and an empty text 1. A null list only
// counts.
std::size_t Pic_SplitText(const std::string& text, char separator, std::vector<std::string>* list) {
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (list) list->push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    ++count;
    if (end == std::string::npos) return count;
    start = end + 1;
  }
}

void Pic_StripLineEnd(std::string* line) {
  if (line && !line->empty() && (line->back() == '\r' || line->back() == '\n')) line->pop_back();
}

// The image's own folder is dropped: /maps/a.map with D:\img\b.png gives /maps/b.png. A map path
// without a folder leaves the bare name.
std::string Pic_ReferencedRasterPath(const char* mapPath, const char* imageName) {
  const std::string map = mapPath ? mapPath : "";
  const std::size_t slash = map.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : map.substr(0, slash + 1);
  return folder + oziFileName(imageName ? imageName : "");
}

int Pic_ReadOziMap(char* imageName, OziPoints* points, const char* path) {
  const auto file = Pic_ReadFile(path);
  if (!file) {
    Pic_ShowError(PIC_MSG_READ_ERROR);
    return 0;
  }
  return Pic_ParseOziMap(imageName, points, *file);
}

int Pic_ParseOziMap(char* imageName, OziPoints* points, const std::vector<std::uint8_t>& file) {
  std::vector<std::string> lines = oziLines(file);
  for (std::string& line : lines) Pic_StripLineEnd(&line);
  // A different first line leaves name and points untouched yet returns 1, so callers must
  // initialise both.
  if (lines.empty() || strcasecmp(lines[0].c_str(), kOziHeader) != 0) return 1;
  if (imageName && lines.size() > 2) {
    const std::size_t length = std::min(lines[2].size(), PIC_OZI_NAME_CHARS - 1);
    std::memcpy(imageName, lines[2].data(), length);
    imageName[length] = '\0';
  }
  for (std::size_t i = 3; points && i < lines.size(); ++i) readOziPointLine(lines[i], *points);
  return 1;
}

RasterPicture* Pic_LoadReferencedRaster(const char* path, int showMessages) {
  char name[PIC_OZI_NAME_CHARS] = "";
  if (!Pic_ReadOziMap(name, nullptr, path)) return nullptr;
  // Refusing the .map extension keeps a map file from naming itself or another map as its image.
  if (!*name || Pic_LowerExtension(name) == ".map") {
    Pic_ShowError(PIC_MSG_READ_ERROR);
    return nullptr;
  }
  const std::string image = Pic_ReferencedRasterPath(path, name);
  // The error prefix outlives this call, so it is saved first and put back whether or not the
  // picture loads.
  const std::string savedPrefix = Pic_GetErrorPrefix();
  char prefix[PIC_PREFIX_CHARS + PIC_OZI_NAME_CHARS + 64];
  std::snprintf(prefix, sizeof prefix, "Error loading referenced raster '%s': ", oziFileName(name).c_str());
  Pic_SetErrorPrefix(prefix);
  RasterPicture* picture = Pic_LoadPicture(image.c_str(), showMessages);
  Pic_SetErrorPrefix(savedPrefix.c_str());
  return picture;
}

int Pic_GeoreferenceOzi(const char* path, GeodProjection* record) {
  OziPoints list;
  if (!record || !Pic_ReadOziMap(nullptr, &list, path)) return 1;
  // Points without a position stay out of the box: one stray pixel line
  // would otherwise stretch it to -1e20.
  std::vector<GeodGeoPoint> positions;
  for (const OziPoint& point : list.points) {
    if (point.lat != PIC_OZI_ABSENT && point.lon != PIC_OZI_ABSENT) positions.push_back({point.lat, point.lon});
  }
  if (positions.empty()) return 1;
  const std::array<double, 4> box = Pic_GeoBoundingBox(positions.data(), positions.size());
  const GeodGeoPoint extent = Pic_GeoExtent(box);
  const double latitudes = extent.lat / kOziRadians;
  const double longitudes = extent.lon / kOziRadians;
  RasterPicture* picture = Pic_LoadReferencedRaster(path, 0);
  if (!picture) return 2;
  const double width = picture->width;
  const double height = picture->height;
  // Values per metre become pixels per millimetre, 3780 giving 3.78. If either axis ends below 1,
  // both take the screen's resolution.
  double x = Pic_HeaderField(picture, PIC_HEADER_X_PELS) / 1000.0;
  double y = Pic_HeaderField(picture, PIC_HEADER_Y_PELS) / 1000.0;
  Pic_FreePicture(picture);
  if (x < 1 || y < 1) x = y = Pic_GetScreenDpi() / kOziInchMm;
  const double r = std::max(x, y);
  // Paper size in millimetres, held to at least 1 so the scale divisions below stay finite.
  const double paperWidth = std::max(width / r, 1.0);
  const double paperHeight = std::max(height / r, 1.0);
  const GeodGeoPoint northWest{box[0], box[1]};
  double course = 0;
  double top = 0;
  double left = 0;
  Geod_RhumbLine(northWest, {box[0], box[3]}, &course, &top);
  Geod_RhumbLine(northWest, {box[2], box[1]}, &course, &left);
  // Ground metres over paper metres along the top and left edges, the larger winning: 10 miles are
  // 18520 m, which on 500 mm of paper is 37040 before rounding.
  const double scale = std::max(Pic_RoundScale(top * kOziMetresPerMile / (paperWidth / 1000)),
                                Pic_RoundScale(left * kOziMetresPerMile / (paperHeight / 1000)));
  // Equal latitudes or longitudes, as with a single point, skip the division by the extent.
  Geod_InitNoProjection(box[0], box[1], latitudes != 0 ? -(height * r / latitudes) : -(height * r), r,
                        longitudes != 0 ? width / longitudes : width, 1, scale, r, "W84", record);
  record->geoBounds = box;
  return 0;
}
