#pragma once
// What the import dialogs remember and check, without a window: the
// "LoadPolish*" settings of "Load Polish Format" and the "LoadOSMParams"
// text of "Load OSM" with the checks its OK makes, the "FinalizeOSMParams"
// text and country presets of "Finalize OSM", and the remembered choices of
// "Save to mobile format".

#include <array>
#include <cstdint>
#include <iosfwd>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

#include "app/document_dialogs.h"

namespace appcore {
class SettingsStore;
}

namespace app {

// --- Load Polish Format --------------------------------------------------------------
// The dialog's choice from the settings: scale ("LoadPolishScale"), rules
// ("LoadPolishRules", else the program folder's "PolishConverter.shm") and
// the options the check boxes start with ("LoadPolishOptions"; "Fill
// intermediate scale levels" never starts ticked).
LoadPolishChoice ReadLoadPolishSettings(const appcore::SettingsStore& settings);
// After OK: the scale only when one is selected, the rules and the options.
void StoreLoadPolishSettings(appcore::SettingsStore& settings, const LoadPolishChoice& choice, bool scaleSelected);

// --- Load OSM ------------------------------------------------------------------------------
// "[* ]scale flags extra 0 0 0 0 0 0 0 north west south east[ prefix|...]";
// missing numbers read as 0, the text from "|" on is dropped.
LoadOsmChoice ParseLoadOsmParams(std::string_view text);
std::string FormatLoadOsmParams(const LoadOsmChoice& choice);
inline constexpr const char* kDefaultLoadOsmParams = "100000 15872 0 0 0 0 0 0 0 0 90 -180 -90 180";

// The border texts as typed; the first refusal of OK, in the dialog's
// order, with the control the focus goes to.
struct OsmBorderTexts {
  std::string north, west, south, east;
};
struct OsmRefusal {
  std::string message;
  int control = 0;
  bool operator==(const OsmRefusal&) const = default;
};
// The borders in degrees into choice, or the refusal.
std::optional<OsmRefusal> CheckOsmBorders(const OsmBorderTexts& texts, LoadOsmChoice& choice);
// Whether a prefix needs the question: not empty and not two letters.
bool IsSuspiciousLanguagePrefix(std::string_view prefix);

// Control ids of "Load OSM" the refusals name.
inline constexpr int kOsmNorthEdit = 29562;
inline constexpr int kOsmWestEdit = 29563;
inline constexpr int kOsmSouthEdit = 29564;
inline constexpr int kOsmEastEdit = 29565;

// The scale list of "Load Polish Format" and "Load OSM": text and scale.
struct CompilationScale {
  const char* text;
  std::int32_t scale;
};
inline constexpr CompilationScale kCompilationScales[] = {
    {"1 : 10 000  Town, City", 10000}, {"1 : 20 000  Town, City", 20000}, {"1 : 100 000  Region", 100000},
    {"1 : 200 000  Region", 200000},   {"1 : 500 000  Country", 500000},  {"1 : 1 000 000  Country", 1000000}};
// The first entry of the scale, or -1 (nothing selected).
int CompilationScaleIndex(std::int32_t scale);

// --- Finalize OSM --------------------------------------------------------------------------
inline constexpr const char* kDefaultFinalizeOsmParams = "0 0 0 0 0 0 0 0";
// "0 levels... [country]": the first number skipped, missing numbers 0.
FinalizeOsmChoice ParseFinalizeOsmParams(std::string_view text);
std::string FormatFinalizeOsmParams(const FinalizeOsmChoice& choice);

// "OSMCountries.txt": the country lines ("name|seven levels"); none when the
// first line does not read as 1 or the file cannot be read.
std::vector<std::string> ReadOsmCountryLines(std::istream& in);
std::vector<std::string> ReadOsmCountryFile(const std::string& path);
// The names of the lines that hold a "|", in file order.
std::vector<std::string> OsmCountryNames(const std::vector<std::string>& lines);
// The levels of the last line of exactly that name that gives seven numbers.
std::optional<AdminLevels> LookUpCountry(const std::vector<std::string>& lines, std::string_view name);
// The country stored with the levels: the chosen one only while its line
// still gives these levels.
std::string CountryKeptWithLevels(const std::vector<std::string>& lines, std::string_view chosen,
                                  const AdminLevels& levels);

// --- Save to mobile format -----------------------------------------------------------------
// The destination offered: ".qnm" and ".kwmap" kept, else ".mp.dcf" or
// ".dcf" replaced by ".qnm" (any other ending gets ".qnm" after it).
std::string SuggestQnmDestination(std::string_view path);

struct CodePageEntry {
  const char* text;
  std::int32_t codePage;
};
inline constexpr CodePageEntry kQnmCodePages[] = {
    {"Undefined", 0},     {"Central Europe", 1250}, {"Cyrillic", 1251}, {"Western Europe", 1252},
    {"Greek", 1253},      {"Turkish", 1254},        {"Hebrew", 1255},   {"Arabic", 1256},
    {"Baltic", 1257},     {"Vietnamese", 1258},     {"UTF-7", 65000},   {"UTF-8", 65001}};
// The entry of the code page, searched from the last down to the second;
// 0 ("Undefined") when none matches.
int QnmCodePageIndex(std::int32_t codePage);
inline constexpr const char* kQnmLanguages[] = {"AZ", "EN", "EE", "ES", "LV", "RU", "UA"};

// Export switches of the dialog.
inline constexpr std::uint32_t kQnmKeepDcf = 0x4;
inline constexpr std::uint32_t kQnmIgnoreNegativeLevel = 0x10;
inline constexpr std::uint32_t kQnmNewFormat = 0x4020;  // "Old KWMap compatibility" not ticked
inline constexpr std::uint32_t kQnmSecondaryRouter = 0x80;
inline constexpr std::uint32_t kQnmExcludedClasses = 0x100;
inline constexpr std::uint32_t kQnmMultilevels = 0x400;

// What the dialog starts with: language (upper case), rules ("Save2QNMRules",
// else the program folder's "POICategories.shm") and the switches
// ("Save2QNMOptions" without the bits of a single export, with 0x10).
struct Save2QnmStart {
  std::string language;
  std::string rulesPath;
  std::uint32_t flags = 0;
};
Save2QnmStart ReadSave2QnmSettings(const appcore::SettingsStore& settings);
struct Save2QnmTicks {
  bool ignoreNegativeLevel = false, keepDcf = false, oldCompatibility = false, multilevels = false;
  bool secondaryRouter = false;
};
// The switches rebuilt from the ticks; the router bits only with excluded classes.
std::uint32_t Save2QnmFlags(const Save2QnmTicks& ticks, bool anyClassExcluded);
// The language in upper case, the rules and the switches that outlive one export.
void StoreSave2QnmSettings(appcore::SettingsStore& settings, const Save2QNMChoice& choice);
// The text of the road-class list's entry for a count.
std::string RoadClassCountText(int count);
// The dictionary text that lists the road-class names as the values of one
// attribute, cut before a name that would take it past 507 characters.
std::string RoadClassDictionarySource(const std::vector<std::string>& names);

}  // namespace app
