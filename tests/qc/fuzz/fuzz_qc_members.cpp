// The catalogue text, POI text-file and route index header checks on
// arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qc/sections.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  qc::TestContext context("QNM_QC");
  qc::CheckCatalogText(context, bytes);
  qc::CheckPoiText(context, "pois.txt", bytes);
  qc::CheckRouteIndexHeader(context, std::vector<std::uint8_t>(data, data + size), size, 3);
  return 0;
}
