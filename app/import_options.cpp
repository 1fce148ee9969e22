#include "app/import_options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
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

}  // namespace app
