// Where tests find their fixtures and the built programs.
//
// No absolute path is compiled into the objects, so two clones of one commit
// compile to identical objects and share a compiler cache. Test binaries live
// in <build>/tests; the build folder's CMakeCache.txt names the source folder.
// KW_TEST_DATA_DIR and KW_BINARY_DIR in the environment override both.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kwtest {

namespace detail {

inline std::filesystem::path buildFolderOfThisBinary() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path().parent_path();
}

inline std::filesystem::path sourceFolderFromCache(const std::filesystem::path& build) {
  std::ifstream cache(build / "CMakeCache.txt");
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (std::string line; std::getline(cache, line);) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return {};
}

inline std::filesystem::path folderFromEnvironment(const char* name, std::filesystem::path fallback) {
  if (const char* value = std::getenv(name); value && *value) return value;
  if (fallback.empty()) {
    throw std::runtime_error(std::string(name) + " is not set; run the test through ctest");
  }
  return fallback;
}

}  // namespace detail

// The tests/data folder of the source tree.
inline const std::filesystem::path& testDataDir() {
  static const std::filesystem::path folder = [] {
    auto source = detail::sourceFolderFromCache(detail::buildFolderOfThisBinary());
    return detail::folderFromEnvironment("KW_TEST_DATA_DIR", source.empty() ? source : source / "tests" / "data");
  }();
  return folder;
}

// The build folder (programs live in its bin/ sub-folder).
inline const std::filesystem::path& binaryDir() {
  static const std::filesystem::path folder =
      detail::folderFromEnvironment("KW_BINARY_DIR", detail::buildFolderOfThisBinary());
  return folder;
}

// The S-57 object catalogue's dictionary source the programs ship (data/s57),
// which tests compile or patch as they need.
inline std::filesystem::path s57CatalogueSource() {
  return (testDataDir() / ".." / ".." / "data" / "s57" / "S57_3Eng.shm").lexically_normal();
}

// The folder of the build where a test keeps the pictures it took, to be
// looked at after the run (never the temporary folder, which a run leaves as
// it found it): <build>/grabs/<suite>, created on demand.
inline std::filesystem::path grabFolder(const std::string& suite) {
  const std::filesystem::path folder = binaryDir() / "grabs" / suite;
  std::filesystem::create_directories(folder);
  return folder;
}

// A path in the temporary folder that no other test process uses: several
// builds may run their suites at once on one machine.
inline std::filesystem::path scratchPath(const std::string& name) {
  return std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
}

// An empty folder of its own at scratchPath(name), removed with the object.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) : m_path(scratchPath(name)) {
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// A file in a folder of this process's own in the temporary folder, removed
// when the process ends: for code that keeps one path for its whole run, such
// as a fuzz target's entry, which is called again and again.
inline std::filesystem::path processScratchFile(const std::string& name) {
  static const ScratchFolder folder("kw_process");
  return folder.path() / name;
}

}  // namespace kwtest
