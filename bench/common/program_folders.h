#pragma once
// The folder of a benchmark that runs the programs, where the programs and
// their data lie in the build (its scratch folder: scratch_folder.h).

#include <filesystem>
#include <string>

namespace bench {

// The folder of this program, where Halvern, QNM_QC and the scripts lie.
inline std::string programFolder() {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path().string();
}

}  // namespace bench
