// Catalogue texts of any content through both programs' readers, and the
// workbench's own-container open with its table checks.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "tests/common/test_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  // The member is read whole with two zero bytes after it.
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    kwlib::workbench::QnmMap map;
    kwlib::workbench::QnmExtent extent;
    map.ReadCatalogText(text.c_str(), "/maps/fuzz.qnm", &extent);
    kwlib::workbench::QnmValue value;
    for (std::uint32_t slot = 0; slot < 96; ++slot) map.GetValue(slot, &value);
  }
  {
    kwlib::maptool::QnmMap map;
    kwlib::catalog::Box extent;
    map.ReadCatalogText(text.c_str(), "/maps/fuzz.qnm", &extent);
    kwlib::maptool::CatalogRecord record;
    for (std::uint32_t field = 0; field < 130; ++field) map.GetRecord(field, &record);
  }
  static const std::string path = kwtest::processScratchFile("fuzz_catalog.kwmap").string();
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    kwlib::workbench::QnmMap map;
    if (map.Open(path.c_str(), nullptr, nullptr)) {
      std::uint32_t offset = 0, length = 0, flags = 0;
      map.FindMember("a.qnm", &offset, &length, &flags);
    }
  }
  return 0;
}
