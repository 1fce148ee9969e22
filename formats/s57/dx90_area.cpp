// DX90 records are character-coded: the field after "0001" holds the record
// name (two letters of record type first), SG2D holds latitude and longitude
// texts in degrees separated by unit terminators.

#include "formats/s57/dx90_area.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "formats/iso8211/iso8211.h"
#include "support/tool/options.h"
#include "support/tool/path_utils.h"

namespace {

using formats::s57::GeoArea;

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr int kOptionSingleCellScale = 8;
constexpr int kEdgesCounted = 11;
constexpr int kMostDecimals = 6;
// The acronym follows the 10-byte name and one byte each of FOCP, SOCP and FTYP.
constexpr std::size_t kAcronymOffset = 13;

// A range of first letters, both ends included, with the side of the cell in minutes of arc and
// the scale these letters stand for.
struct NameRow {
  char first;
  char last;
  int minutes;
  std::int32_t scale;
};
constexpr NameRow kNameTable[] = {
    {'A', 'A', 480, 2250001}, {'B', 'B', 240, 2250000}, {'C', 'C', 60, 300000},
    {'D', 'H', 30, 80000},    {'I', 'M', 15, 40000},    {'N', 'R', 15, 10000},
};

// Finds the row by the first letter of the bare file name, in either case. The ranges do not
// overlap, so the first match is the only one; a null or empty name, a digit or a letter after R
// gives null.
const NameRow* rowOf(const char* fileName) {
  if (!fileName) return nullptr;
  const std::string name = Tool_FileNamePart(fileName);
  if (name.empty()) return nullptr;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  for (const NameRow& row : kNameTable) {
    if (letter >= row.first && letter <= row.last) return &row;
  }
  return nullptr;
}

struct Dx90FileClose {
  void operator()(Iso8211File* file) const { Iso8211_Close(file); }
};
using Dx90FilePtr = std::unique_ptr<Iso8211File, Dx90FileClose>;

// The data file of the set: the "FE" entry, or the single cell.
Dx90FilePtr openDataFile(const S57Catalog& catalog) {
  // The pointer refers to text the catalogue owns, so the catalogue must stay unchanged until the
  // file is open.
  const char* file = S57Cat_IsSingleDx90(&catalog) && !catalog.dx90.empty() ? catalog.dx90.front().file.c_str()
                                                                              : S57Cat_FindByCode(&catalog, "FE");
  if (!file) return nullptr;
  return Dx90FilePtr(Iso8211_OpenFile((catalog.folder + file).c_str()));
}

// Takes the second directory entry by position, not by tag, and cuts its bytes at the first field
// or unit terminator. A record with fewer than two fields has an empty name, which matches none of
// the prefixes tested by the callers.
std::string recordName(const Iso8211Record& record) {
  if (record.entries.size() < 2) return std::string();
  const Iso8211DirEntry& entry = record.entries[1];
  const char* bytes = reinterpret_cast<const char*>(record.fieldBytes(entry));
  std::string name(bytes, static_cast<std::size_t>(std::max<std::int64_t>(entry.length, 0)));
  const std::size_t end = name.find_first_of("\x1e\x1f");
  return end == std::string::npos ? name : name.substr(0, end);
}

// The texts of a character field, cut at unit terminators.
std::vector<std::string> fieldTexts(const Iso8211Record& record, const char* tag) {
  std::vector<std::string> texts;
  const Iso8211DirEntry* entry = Iso8211_FindField(tag, &record);
  if (!entry) return texts;
  const char* bytes = reinterpret_cast<const char*>(record.fieldBytes(*entry));
  std::string field(bytes, static_cast<std::size_t>(std::max<std::int64_t>(entry->length, 0)));
  if (!field.empty() && field.back() == ISO8211_FIELD_TERMINATOR) field.pop_back();
  std::size_t start = 0;
  // The test includes the end position, so a field that closes with a unit terminator yields one
  // empty text more, which is dropped after the loop. Empty texts in the middle stay, so that
  // latitudes and longitudes keep their places.
  while (start <= field.size()) {
    const std::size_t end = field.find(ISO8211_UNIT_TERMINATOR, start);
    texts.push_back(field.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!texts.empty() && texts.back().empty()) texts.pop_back();
  return texts;
}

// Trailing spaces are accepted, other characters after the number are not. The comparison is
// written so that a NaN fails it too.
bool degreesOf(const std::string& text, double limit, double& degrees) {
  if (text.empty()) return false;
  char* end = nullptr;
  degrees = std::strtod(text.c_str(), &end);
  while (end && *end == ' ') ++end;
  return end && *end == '\0' && std::fabs(degrees) <= limit;
}

// Counts the digits straight after the point: "12.3456" gives 4, "12." gives 0, and a text without
// a point gives -1, which never wins against a count already found.
int decimalsOf(const std::string& text) {
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return -1;
  int digits = 0;
  for (std::size_t i = point + 1; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) ++digits;
  return digits;
}

// The first area replaces what the caller passed in, which need not have been set; later ones only
// widen it.
void unite(GeoArea& into, const GeoArea& area, bool first) {
  if (first) {
    into = area;
    return;
  }
  into.north = std::max(into.north, area.north);
  into.south = std::min(into.south, area.south);
  into.west = std::min(into.west, area.west);
  into.east = std::max(into.east, area.east);
}

}  // namespace

std::int32_t S57_Dx90NameScale(const char* fileName) {
  const NameRow* row = rowOf(fileName);
  return row ? row->scale : 1;
}

// After the letter come three digits of latitude, counted in quarter degrees from the south pole,
// then at least one digit of longitude. For "D5600020", 560 gives 140 - 90 = 50 degrees and 20
// gives 5 degrees; a D cell measures 30 minutes, so it spans 50 to 50.5 north and 5 to 5.5 east.
// The area is written only once the name has passed its checks.
int S57_Dx90NameArea(const char* fileName, GeoArea* area) {
  const NameRow* row = rowOf(fileName);
  if (!row || !area) return 1;
  std::string name = Tool_FileNamePart(fileName);
  name = name.substr(0, name.find('.'));
  if (name.size() < 5 || !std::all_of(name.begin() + 1, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return 1;
  }
  const int a = std::atoi(name.substr(1, 3).c_str());
  const int b = std::atoi(name.substr(4).c_str());
  const double south = a * 0.25 - 90.0;
  double west = b * 0.25;
  // Longitudes are counted eastwards through the full circle: 1400 gives 350 degrees and becomes
  // -10, while 720 gives 180 and stays.
  if (west > 180.0) west -= 360.0;
  const double size = row->minutes / 60.0;
  area->south = south * kRadiansPerDegree;
  area->west = west * kRadiansPerDegree;
  area->north = (south + size) * kRadiansPerDegree;
  area->east = (west + size) * kRadiansPerDegree;
  return 0;
}

// Works from names alone and opens no file. With a result of 0 the caller's area is left as it
// was.
int S57_Dx90Area(const S57Catalog* catalog, GeoArea* area) {
  if (!catalog || !area) return 0;
  if (S57Cat_IsSingleDx90(catalog)) {
    return !catalog->dx90.empty() && S57_Dx90NameArea(catalog->dx90.front().file.c_str(), area) == 0 ? 1 : 0;
  }
  bool found = false;
  for (const S57Dx90Entry& entry : catalog->dx90) {
    if (entry.codes[0].rfind("SE", 0) != 0) continue;
    GeoArea one;
    if (S57_Dx90NameArea(entry.file.c_str(), &one) != 0) continue;
    unite(*area, one, !found);
    // Set after the union, since unite must still see the first area as the first.
    found = true;
  }
  return found ? 2 : 0;
}

int S57_Dx90Extent(const S57Catalog* catalog, GeoArea* area) {
  if (!catalog || !area) return 1;
  Dx90FilePtr file = openDataFile(*catalog);
  if (!file) return 10;
  bool found = false;
  Iso8211Record record;
  while (Iso8211_ReadRecord(file.get(), &record)) {
    const std::string name = recordName(record);
    if (name.rfind("SE", 0) != 0 && name.rfind("SN", 0) != 0) continue;
    const std::vector<std::string> texts = fieldTexts(record, "SG2D");
    // A record with an odd number of texts cannot be paired and is passed over whole; within a
    // paired record only the pairs that do not parse are skipped.
    if (texts.empty() || texts.size() % 2 != 0) continue;
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
      double lat = 0, lon = 0;
      if (!degreesOf(texts[i], 90.0, lat) || !degreesOf(texts[i + 1], 180.0, lon)) continue;
      // A single point is an area of no size, so that unite serves for points as well as for
      // cells.
      const GeoArea point{lat * kRadiansPerDegree, lon * kRadiansPerDegree, lat * kRadiansPerDegree, lon * kRadiansPerDegree};
      unite(*area, point, !found);
      found = true;
    }
  }
  return found ? 0 : 1;
}

int S57_Dx90SingleCellParams(const S57Catalog* catalog, ChDatasetParams** params) {
  if (!params) return 0;
  // An existing record is freed and replaced, so *params must be null or come from
  // newDatasetParams, and other pointers to the old record end here. The result is 0 in every
  // case; a failed allocation shows only as a null *params.
  if (*params) chart::model::freeDatasetParams(*params);
  *params = chart::model::newDatasetParams();
  if (*params && catalog && !catalog->dx90.empty()) {
    (*params)->cscl = static_cast<std::uint32_t>(S57_Dx90NameScale(catalog->dx90.front().file.c_str()));
  }
  return 0;
}

// Reads the data file once for both values and stops as soon as it has what it needs. When the
// file does not open, params stays untouched.
void S57_CellScaleAndFactor(const S57Catalog* catalog, ChDatasetParams* params) {
  if (!catalog || !params || catalog->kind != S57CAT_KIND_DX90) return;
  Dx90FilePtr file = openDataFile(*catalog);
  if (!file) return;
  const bool single = S57Cat_IsSingleDx90(catalog);
  const bool searchScale = single && Tool_GetOption(kOptionSingleCellScale) != 0;
  bool scaleFound = false;
  std::uint32_t scale = 0;
  int edges = 0;
  int decimals = 0;
  Iso8211Record record;
  while (Iso8211_ReadRecord(file.get(), &record)) {
    const std::string name = recordName(record);
    if (edges < kEdgesCounted && name.rfind("SE", 0) == 0) {
      const std::vector<std::string> texts = fieldTexts(record, "SG2D");
      // Only edges whose latitude has a decimal point count towards the eleven; edges written in
      // whole degrees say nothing about the precision.
      if (!texts.empty() && texts[0].find('.') != std::string::npos) {
        decimals = std::max(decimals, decimalsOf(texts[0]));
        if (texts.size() > 1) decimals = std::max(decimals, decimalsOf(texts[1]));
        ++edges;
      }
    }
    if (searchScale && !scaleFound) {
      const Iso8211DirEntry* obid = Iso8211_FindField("OBID", &record);
      // The acronym ends at byte 19, so the length is tested before the comparison to keep it
      // within the field.
      if (obid && obid->length >= static_cast<std::int64_t>(kAcronymOffset + 6) &&
          std::memcmp(record.fieldBytes(*obid) + kAcronymOffset, "M_CSCL", 6) == 0) {
        for (const std::string& text : fieldTexts(record, "ATTF")) {
          const std::size_t at = text.find("CSCALE");
          if (at == std::string::npos) continue;
          // Skips the six letters of the acronym and reads the digits behind it: "CSCALE50000"
          // gives 50000.
          scale = static_cast<std::uint32_t>(std::strtoul(text.c_str() + at + 6, nullptr, 10));
          scaleFound = true;
          break;
        }
      }
    }
    // Without a scale to search for, the edges alone decide; otherwise reading goes on until both
    // are found or the file ends.
    if (edges >= kEdgesCounted && (!searchScale || scaleFound)) break;
  }
  // Four decimals give a factor of 10000. Zero decimals, or more than six, fall back to 1000000,
  // so the factor always lies between 10 and 1000000.
  if (decimals <= 0 || decimals > kMostDecimals) decimals = kMostDecimals;
  params->comf = static_cast<std::uint32_t>(std::lround(std::pow(10.0, decimals)));
  // Without a scale found in the file, the CSCL already in params stands.
  if (scaleFound && single) params->cscl = scale;
}
