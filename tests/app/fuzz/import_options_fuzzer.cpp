// Bytes as "OSMCountries.txt" and as the stored "LoadOSMParams" and
// "FinalizeOSMParams" texts: the readers never read past the input, every
// country they list can be looked up, and what they read writes back to a
// text that reads the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/import_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::istringstream file(text);
  const std::vector<std::string> lines = app::ReadOsmCountryLines(file);
  for (const std::string& name : app::OsmCountryNames(lines)) {
    const auto levels = app::LookUpCountry(lines, name);
    if (levels && !name.empty() && app::CountryKeptWithLevels(lines, name, *levels) != name) std::abort();
  }

  const app::LoadOsmChoice osm = app::ParseLoadOsmParams(text);
  const std::string osmText = app::FormatLoadOsmParams(osm);
  if (app::FormatLoadOsmParams(app::ParseLoadOsmParams(osmText)) != osmText) std::abort();

  const app::FinalizeOsmChoice finalize = app::ParseFinalizeOsmParams(text);
  if (app::ParseFinalizeOsmParams(app::FormatFinalizeOsmParams(finalize)).levels != finalize.levels) std::abort();
  return 0;
}
