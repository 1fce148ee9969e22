#pragma once
// What the import dialogs remember and check, without a window: the
// "LoadPolish*" settings of "Load Polish Format" and the "LoadOSMParams"
// text of "Load OSM" with the checks its OK makes.

#include <cstdint>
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

}  // namespace app
