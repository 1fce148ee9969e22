#pragma once
// What the checker asks of the resource catalogue "Resources.rsr" beside the
// program: the POI dictionary of a topic and named resources ("Town1" ...).
// The sections see only this interface; the run supplies the loader.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qc {

class CheckerResources {
 public:
  virtual ~CheckerResources() = default;
  // Selects the POI dictionary of the topic; false when the catalogue has no
  // usable one.
  virtual bool selectDictionary(std::u16string_view topic) = 0;
  // True when the selected dictionary holds an object ("XML" / "obj") of the code.
  virtual bool knowsPoiCode(std::uint32_t code) const = 0;
  // The value of a named resource; false when the catalogue has none.
  virtual bool findResource(const char* name, std::u16string* value) const = 0;
};

// Loads the catalogue from a file; null when it cannot be loaded.
using ResourceLoader = std::function<std::unique_ptr<CheckerResources>(const std::string& path)>;

}  // namespace qc
