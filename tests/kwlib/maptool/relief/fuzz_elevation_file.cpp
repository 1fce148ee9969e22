// Any bytes loaded as an elevation file: the reader must refuse damage
// without reading outside the bytes, and a model that loads must answer.

#include <cstddef>
#include <cstdint>

#include "kwlib/maptool/relief/height_analyzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static KwHeightAnalyzer model;
  if (model.loadBytes({data, size})) model.heightAt(model.xmin() / 2 + model.xmax() / 2, model.ymin() / 2 + model.ymax() / 2);
  return 0;
}
