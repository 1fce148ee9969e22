#include "app/import_options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <iterator>
#include <numbers>

#include "appcore/app_paths.h"
#include "appcore/coordinate_text.h"
#include "appcore/shell/settings_store.h"
#include "support/tool/printf_text.h"

namespace app {
namespace {

constexpr const char* kSettings = "Settings";
// "Fill intermediate scale levels" (0x800) and the bits that go with it
// never come back from the stored options.
constexpr std::uint32_t kNotRestored = 0x901;

// Bits that belong to one export and are never remembered: the classic
// format's second half, the secondary router and the excluded classes.
constexpr std::uint32_t kSingleExportBits = 0x20 | 0x80 | 0x100;

// Carriage returns and line feeds off both ends.
std::string TrimmedLine(std::string_view line) {
  const std::size_t first = line.find_first_not_of("\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = line.find_last_not_of("\r\n");
  return std::string(line.substr(first, last - first + 1));
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  return std::string(text.substr(first, last - first));
}

// Reads number after number as the C library does: a number that cannot be
// read is 0 and leaves the position where it was.
class NumberReader {
 public:
  explicit NumberReader(const std::string& text) : m_text(text), m_at(m_text.c_str()) {}
  long Integer() {
    char* end = nullptr;
    const long value = std::strtol(m_at, &end, 10);
    m_at = end;
    return value;
  }
  double Real() {
    char* end = nullptr;
    const double value = std::strtod(m_at, &end);
    m_at = end;
    return value;
  }
  const char* Rest() const { return m_at; }

 private:
  std::string m_text;
  const char* m_at;
};

// An angle text in degrees within the limit, or nothing.
std::optional<double> ReadBorder(const std::string& text, double limit) {
  double radians = 0;
  if (!ParseCoordinateText(text, &radians)) return std::nullopt;
  const double degrees = radians * 180.0 / std::numbers::pi;
  if (degrees < -limit || degrees > limit) return std::nullopt;
  return degrees;
}

}  // namespace

LoadPolishChoice ReadLoadPolishSettings(const appcore::SettingsStore& settings) {
  LoadPolishChoice choice;
  choice.scale = settings.readInt(kSettings, "LoadPolishScale", 10000);
  choice.rulesPath = settings.readString(kSettings, "LoadPolishRules", "");
  if (choice.rulesPath.empty()) choice.rulesPath = appcore::MakeAppFilePath("PolishConverter.shm");
  choice.options = static_cast<std::uint32_t>(settings.readInt(kSettings, "LoadPolishOptions", 0)) & ~kNotRestored;
  return choice;
}

void StoreLoadPolishSettings(appcore::SettingsStore& settings, const LoadPolishChoice& choice, bool scaleSelected) {
  if (scaleSelected) settings.writeInt(kSettings, "LoadPolishScale", choice.scale);
  settings.writeString(kSettings, "LoadPolishRules", choice.rulesPath);
  settings.writeInt(kSettings, "LoadPolishOptions", static_cast<std::int32_t>(choice.options));
}

LoadOsmChoice ParseLoadOsmParams(std::string_view text) {
  std::string value(text.substr(0, text.find('|')));
  LoadOsmChoice choice;
  std::size_t start = value.find_first_not_of(' ');
  choice.inBorders = start != std::string::npos && value[start] == '*';
  if (choice.inBorders) value.erase(0, start + 1);
  NumberReader reader(value);
  choice.scale = static_cast<std::int32_t>(reader.Integer());
  choice.objectFlags = static_cast<std::uint32_t>(reader.Integer());
  choice.extraFlags = static_cast<std::int32_t>(reader.Integer());
  for (int ignored = 0; ignored < 7; ++ignored) reader.Integer();
  choice.north = reader.Real();
  choice.west = reader.Real();
  choice.south = reader.Real();
  choice.east = reader.Real();
  choice.languagePrefix = Trimmed(reader.Rest());
  return choice;
}

std::string FormatLoadOsmParams(const LoadOsmChoice& choice) {
  return tool::printfText("%s%d %d %d 0 0 0 0 0 0 0 %g %g %g %g %s|%s", choice.inBorders ? "* " : "", choice.scale,
                          static_cast<int>(choice.objectFlags), choice.extraFlags, choice.north, choice.west,
                          choice.south, choice.east, choice.languagePrefix.c_str(), "");
}

std::optional<OsmRefusal> CheckOsmBorders(const OsmBorderTexts& texts, LoadOsmChoice& choice) {
  constexpr double kLatitudeLimit = 90.00001;
  constexpr double kLongitudeLimit = 180.00001;
  const auto north = ReadBorder(texts.north, kLatitudeLimit);
  if (!north) return OsmRefusal{"Wrong north latitude", kOsmNorthEdit};
  const auto west = ReadBorder(texts.west, kLongitudeLimit);
  if (!west) return OsmRefusal{"Wrong west longitude", kOsmWestEdit};
  const auto south = ReadBorder(texts.south, kLatitudeLimit);
  if (!south) return OsmRefusal{"Wrong south latitude", kOsmSouthEdit};
  const auto east = ReadBorder(texts.east, kLongitudeLimit);
  if (!east) return OsmRefusal{"Wrong east longitude", kOsmEastEdit};
  if (!(*south < *north)) return OsmRefusal{"North and south borders mismatch", kOsmSouthEdit};
  // An east edge below the west one is a box across the 180th meridian only
  // when west is east of Greenwich and east is not.
  if (!(*east > *west) && ((*west > 0) == (*east > 0))) return OsmRefusal{"West and east borders mismatch", kOsmEastEdit};
  choice.north = *north;
  choice.west = *west;
  choice.south = *south;
  choice.east = *east;
  return std::nullopt;
}

bool IsSuspiciousLanguagePrefix(std::string_view prefix) {
  const std::string trimmed = Trimmed(prefix);
  if (trimmed.empty()) return false;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return !(trimmed.size() == 2 && letter(trimmed[0]) && letter(trimmed[1]));
}

int CompilationScaleIndex(std::int32_t scale) {
  // The list is walked from the last entry to the first, so the first equal one wins.
  int found = -1;
  for (int index = static_cast<int>(std::size(kCompilationScales)) - 1; index >= 0; --index)
    if (kCompilationScales[index].scale == scale) found = index;
  return found;
}

FinalizeOsmChoice ParseFinalizeOsmParams(std::string_view text) {
  FinalizeOsmChoice choice;
  NumberReader reader{std::string(text)};
  reader.Integer();
  for (int& level : choice.levels) level = static_cast<int>(reader.Integer());
  choice.country = Trimmed(reader.Rest());
  return choice;
}

std::string FormatFinalizeOsmParams(const FinalizeOsmChoice& choice) {
  const AdminLevels& l = choice.levels;
  return tool::printfText("0 %d %d %d %d %d %d %d %s", l[0], l[1], l[2], l[3], l[4], l[5], l[6],
                          choice.country.c_str());
}

std::vector<std::string> ReadOsmCountryLines(std::istream& in) {
  std::vector<std::string> lines;
  std::string line;
  if (!std::getline(in, line) || std::strtol(TrimmedLine(line).c_str(), nullptr, 10) != 1) return lines;
  while (std::getline(in, line)) {
    line = TrimmedLine(line);
    if (!line.empty() && line.front() != '#') lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ReadOsmCountryFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return ReadOsmCountryLines(in);
}

std::vector<std::string> OsmCountryNames(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    const std::size_t bar = line.find('|');
    if (bar != std::string::npos) names.push_back(line.substr(0, bar));
  }
  return names;
}

std::optional<AdminLevels> LookUpCountry(const std::vector<std::string>& lines, std::string_view name) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const std::size_t bar = line->find('|');
    if (bar == std::string::npos || std::string_view(*line).substr(0, bar) != name) continue;
    AdminLevels levels{};
    // A line that does not give all seven numbers is passed over.
    if (std::sscanf(line->c_str() + bar + 1, "%d%d%d%d%d%d%d", &levels[0], &levels[1], &levels[2], &levels[3],
                    &levels[4], &levels[5], &levels[6]) == 7)
      return levels;
  }
  return std::nullopt;
}

std::string CountryKeptWithLevels(const std::vector<std::string>& lines, std::string_view chosen,
                                  const AdminLevels& levels) {
  if (chosen.empty()) return {};
  const std::optional<AdminLevels> preset = LookUpCountry(lines, chosen);
  return preset && *preset == levels ? std::string(chosen) : std::string();
}

std::string SuggestQnmDestination(std::string_view path) {
  std::string text(path);
  if (appcore::EndsWithNoCase(text, ".qnm") || appcore::EndsWithNoCase(text, ".kwmap")) return text;
  if (appcore::EndsWithNoCase(text, ".mp.dcf"))
    text.resize(text.size() - 7);
  else if (appcore::EndsWithNoCase(text, ".dcf"))
    text.resize(text.size() - 4);
  return text + ".qnm";
}

int QnmCodePageIndex(std::int32_t codePage) {
  for (int index = static_cast<int>(std::size(kQnmCodePages)) - 1; index >= 1; --index)
    if (kQnmCodePages[index].codePage == codePage) return index;
  return 0;
}

Save2QnmStart ReadSave2QnmSettings(const appcore::SettingsStore& settings) {
  Save2QnmStart start;
  start.language = UpperCase(settings.readString(kSettings, "Save2QNMLang", "RU"));
  start.rulesPath = settings.readString(kSettings, "Save2QNMRules", "");
  if (start.rulesPath.empty()) start.rulesPath = appcore::MakeAppFilePath("POICategories.shm");
  const auto stored = static_cast<std::uint32_t>(settings.readInt(kSettings, "Save2QNMOptions", 0x4010));
  start.flags = (stored & ~kSingleExportBits) | kQnmIgnoreNegativeLevel;
  return start;
}

std::uint32_t Save2QnmFlags(const Save2QnmTicks& ticks, bool anyClassExcluded) {
  std::uint32_t flags = 0;
  if (ticks.ignoreNegativeLevel) flags |= kQnmIgnoreNegativeLevel;
  if (ticks.keepDcf) flags |= kQnmKeepDcf;
  if (!ticks.oldCompatibility) flags |= kQnmNewFormat;
  if (anyClassExcluded) {
    flags |= kQnmExcludedClasses;
    if (ticks.secondaryRouter) flags |= kQnmSecondaryRouter;
  }
  if (ticks.multilevels) flags |= kQnmMultilevels;
  return flags;
}

void StoreSave2QnmSettings(appcore::SettingsStore& settings, const Save2QNMChoice& choice) {
  settings.writeString(kSettings, "Save2QNMLang", UpperCase(choice.language));
  settings.writeString(kSettings, "Save2QNMRules", choice.rulesPath);
  settings.writeInt(kSettings, "Save2QNMOptions", static_cast<std::int32_t>(choice.flags & ~kSingleExportBits));
}

std::string RoadClassCountText(int count) {
  if (count <= 0) return "-- none --";
  if (count == 1) return "1 road class";
  return tool::printfText("%d road classes", count);
}

std::string RoadClassDictionarySource(const std::vector<std::string>& names) {
  constexpr std::size_t kLongest = 507;
  std::string text =
      "idcode ListOfAllObjects { roacls } idcode ListOfAllAttributes { roacls } "
      "roacls { uint2 dx90code=17508 byte type=22 string values={ ";
  for (const std::string& name : names) {
    if (text.size() + name.size() + 2 > kLongest) break;
    text += '"' + name + '"';
  }
  return text + "}}\n";
}

}  // namespace app
