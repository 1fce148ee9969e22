/*
 * Gives tests a private folder to write files into and small functions to get bytes back for
 * comparison. The folder lives as long as its object, so declare it before any stream or file that
 * uses it.
 */
#pragma once
// Helpers of the stream-library and map-tool tests.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kwtest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    static int next = 0;
    // The process id separates test programs running at once, the counter the folders within one.
    m_path = fs::temp_directory_path() / ("kwlib-" + std::to_string(::getpid()) + "-" + std::to_string(next++));
    fs::create_directories(m_path);
  }
  ~TempFolder() {
    std::error_code ec;
    // A test may have taken rights away from the folder. Errors go to the code, because a
    // destructor must not throw.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
  }
  // A copy would remove the same folder a second time.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return m_path; }
  std::string text() const { return m_path.string(); }
  fs::path write(const std::string& relative, const std::string& content) const {
    const fs::path file = m_path / relative;
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  fs::path m_path;
};

inline std::string readFile(const fs::path& path) {
  // A file that can't be opened gives an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<unsigned char> bytesOf(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  return std::vector<unsigned char>(p, p + n);
}

}  // namespace kwtest
