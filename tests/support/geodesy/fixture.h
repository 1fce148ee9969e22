#pragma once
// Reads the whitespace-separated rows of a committed reference fixture
// (tests/data/geodesy/*.txt); lines starting with '#' are comments.

#include "tests/common/test_paths.h"
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace geodesy_test {

inline std::vector<std::vector<std::string>> readFixture(const std::string& name) {
  std::ifstream in(kwtest::testDataDir().string() + "/geodesy/" + name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string field; fields >> field;) row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kDeg = kPi / 180.0;

inline double deg(const std::string& text) { return std::stod(text) * kDeg; }

// Distance in metres between two nearby points given in radians.
inline double metresApart(double lat1, double lon1, double lat2, double lon2) {
  const double north = (lat2 - lat1) * 6371000.0;
  const double east = (lon2 - lon1) * 6371000.0 * std::cos((lat1 + lat2) / 2.0);
  return std::hypot(north, east);
}

}  // namespace geodesy_test
