#pragma once
// Reading GDAL ogrinfo's summary of a cell.

#include <cstddef>
#include <map>
#include <string>

namespace s57export_test {

// "Layer name: X" followed by "Feature Count: N" in ogrinfo's summary.
inline std::map<std::string, int> layerCounts(const std::string& summary) {
  std::map<std::string, int> counts;
  std::string layer;
  std::size_t at = 0;
  while (at < summary.size()) {
    const std::size_t end = summary.find('\n', at);
    const std::string line = summary.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? summary.size() : end + 1;
    if (line.rfind("Layer name: ", 0) == 0) layer = line.substr(12);
    if (line.rfind("Feature Count: ", 0) == 0 && !layer.empty()) counts[layer] = std::stoi(line.substr(15));
  }
  return counts;
}

}  // namespace s57export_test
