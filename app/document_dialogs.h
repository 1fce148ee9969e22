#pragma once
// The dialogs the main document asks before it imports or exports: what
// each collects, and the one interface through which the document shows
// them. The window installs the real dialogs; tests install answers; without
// any nobody can be asked and each dialog counts as cancelled.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct _chart_;

namespace app {

// "Load Polish Format": the reader's scale, rules file and options.
struct LoadPolishChoice {
  std::int32_t scale = 10000;
  std::string rulesPath;
  std::uint32_t options = 0;
};

// "Load OSM": scale, object flags, extra flag word, the borders in degrees
// (used only with inBorders) and the preferred-language prefix.
struct LoadOsmChoice {
  std::int32_t scale = 100000;
  std::uint32_t objectFlags = 0;
  std::int32_t extraFlags = 0;
  double north = 90, west = -180, south = -90, east = 180;
  bool inBorders = false;
  std::string languagePrefix;
};

// "Finalize OSM": the seven administrative levels in the order town, three
// further town levels, region, district, territory, and the country whose
// preset they are (empty when none).
using AdminLevels = std::array<int, 7>;
struct FinalizeOsmChoice {
  AdminLevels levels{};
  std::string country;
};

// "Save to mobile format": given the code page, the unique id and the
// suggested destination; after OK the chosen destination, flags, rules file,
// language, code page, unique id and excluded road classes.
struct Save2QNMChoice {
  std::int32_t codePage = 0;
  std::uint32_t uniqueId = 0;
  std::string destination;
  std::uint32_t flags = 0;
  std::string rulesPath;
  std::string language;
  std::vector<std::int32_t> excludedClasses;
};

// "Define Raster Parameters" for a chart: resolution in dots per inch and
// colour depth in bits; the depth list depends on the raster form.
struct RasterDefChoice {
  _chart_* chart = nullptr;
  bool geoTiff = false;
  std::int32_t dpi = 0;
  std::int32_t depth = 8;
};

class DocumentDialogs {
 public:
  virtual ~DocumentDialogs() = default;
  // Each shows its dialog on the choice: true after OK.
  virtual bool LoadPolish(LoadPolishChoice& choice) { (void)choice; return false; }
  virtual bool LoadOSM(LoadOsmChoice& choice) { (void)choice; return false; }
  virtual bool FinalizeOSM(FinalizeOsmChoice& choice) { (void)choice; return false; }
  virtual bool Save2QNM(Save2QNMChoice& choice) { (void)choice; return false; }
  virtual bool DefineRaster(RasterDefChoice& choice) { (void)choice; return false; }
};

}  // namespace app
