#pragma once
// The folders a benchmark that runs the programs works with: the folder of
// the benchmark itself, where the programs and their data lie in the build,
// and a scratch folder of its own for the run.

#include <unistd.h>

#include <filesystem>
#include <string>

namespace bench {

// The folder of this program, where Halvern, QNM_QC and the scripts lie.
inline std::string programFolder() {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path().string();
}

// "/tmp/<benchmark>_<process id>", made when a path in it is first asked
// for. File names inside it are the same in every run, since the input's
// and the package's names go into the package.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& benchmark)
      : m_folder("/tmp/" + benchmark + "_" + std::to_string(getpid())) {}
  const std::string& path() const { return m_folder; }
  std::string file(const std::string& name) const {
    std::filesystem::create_directories(m_folder);
    return m_folder + "/" + name;
  }

 private:
  std::string m_folder;
};

}  // namespace bench
