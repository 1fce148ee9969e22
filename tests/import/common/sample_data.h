#pragma once
// The sample region (data/sample/liechtenstein-2013-08-03.osm.bz2) unpacked
// once per test process into a file of its own, removed at exit.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/common/test_paths.h"

namespace import_test {

inline std::filesystem::path samplePacked() {
  return kwtest::testDataDir().parent_path().parent_path() / "data" / "sample" / "liechtenstein-2013-08-03.osm.bz2";
}

// The unpacked extract, or an empty path when bzip2 failed.
inline const std::filesystem::path& sampleOsm() {
  struct Unpacked {
    std::filesystem::path path;
    Unpacked() {
      path = std::filesystem::temp_directory_path() / ("halvern_sample_" + std::to_string(getpid()) + ".osm");
      const std::string command = "bzip2 -dc '" + samplePacked().string() + "' > '" + path.string() + "'";
      if (std::system(command.c_str()) != 0) {
        std::filesystem::remove(path);
        path.clear();
      }
    }
    ~Unpacked() {
      if (!path.empty()) std::filesystem::remove(path);
    }
  };
  static const Unpacked unpacked;
  return unpacked.path;
}

}  // namespace import_test
