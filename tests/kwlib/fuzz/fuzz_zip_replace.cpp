// Archives of any content through the member replacement: one member
// replaced, one added; what it wrote is read back. Seeds: tests/data/zip_seeds/.

#include <minizip/unzip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "kwlib/maptool/zip_maintenance.h"
#include "tests/common/test_paths.h"

namespace {

namespace fs = std::filesystem;

const fs::path& fuzzFolder() {
  static const fs::path folder = [] {
    fs::path path = kwtest::processScratchFile("fuzz_zip_replace");
    fs::create_directories(path);
    std::FILE* file = std::fopen((path / "a.bin").c_str(), "wb");
    if (file) {
      std::fputs("replacement", file);
      std::fclose(file);
    }
    file = std::fopen((path / "new.bin").c_str(), "wb");
    if (file) std::fclose(file);
    return path;
  }();
  return folder;
}

void readBack(const std::string& archive) {
  unzFile zip = unzOpen64(archive.c_str());
  if (!zip) return;
  char buffer[4096];
  for (int code = unzGoToFirstFile(zip); code == UNZ_OK; code = unzGoToNextFile(zip)) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) break;
    while (unzReadCurrentFile(zip, buffer, sizeof buffer) > 0) {
    }
    unzCloseCurrentFile(zip);
  }
  unzClose(zip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string archive = (fuzzFolder() / "map.qnm").string();
  std::FILE* file = std::fopen(archive.c_str(), "wb");
  if (!file) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;
  for (const char* name : {"a.bin", "new.bin"}) {
    const std::string path = (fuzzFolder() / name).string();
    const char* list[] = {path.c_str()};
    if (ZipReplaceFile(archive.c_str(), list) == 1) readBack(archive);
  }
  return 0;
}
