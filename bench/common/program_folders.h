#pragma once
// The folders a benchmark that runs the programs works with: the folder of
// the benchmark itself, where the programs and their data lie in the build,
// and a scratch folder of its own for the run.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// The folder of this program, where Halvern, QNM_QC and the scripts lie.
inline std::string programFolder() {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path().string();
}

// "$TMPDIR/<benchmark>_<process id>" ("/tmp" without TMPDIR; the large
// layouts may want another disk), made when a path in it is first asked
// for. File names inside it are the same in every run, since the input's
// and the package's names go into the package.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& benchmark)
      : m_folder(temporaryFolder() + "/" + benchmark + "_" + std::to_string(getpid())) {}
  const std::string& path() const { return m_folder; }
  std::string file(const std::string& name) const {
    std::filesystem::create_directories(m_folder);
    return m_folder + "/" + name;
  }

 private:
  static std::string temporaryFolder() {
    const char* given = std::getenv("TMPDIR");
    return given && *given ? given : "/tmp";
  }

  std::string m_folder;
};

}  // namespace bench
