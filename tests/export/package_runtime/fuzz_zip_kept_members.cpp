// Any bytes as an archive whose members are kept: the rewrite must refuse
// damage (or copy what it can read) without reading outside the archive.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "export/package_runtime/zip_members.h"
#include "tests/common/test_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string archive = kwtest::processScratchFile("fuzz_kept.qnm").string();
  std::FILE* file = std::fopen(archive.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  const char* drops[] = {"Catalog", "a.bin"};
  ZipCopyKeptMembers(drops, archive.c_str(), 2);
  std::remove((archive + ".~.zip").c_str());
  return 0;
}
