// Any bytes as a model description and as an outline drawing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "maptool/models/model_set.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  models::ModelRecord record;
  std::string log;
  models::DecodeModelDescription(bytes, "m.xml", &record, &log);
  std::vector<models::OutlinePoint> points;
  models::ParseModelOutline(bytes.data(), bytes.size(), &points);
  return 0;
}
