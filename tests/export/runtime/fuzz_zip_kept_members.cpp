// Any bytes as an archive whose members are kept: the rewrite must refuse
// damage (or copy what it can read) without reading outside the archive.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "export/runtime/zip_members.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string archive =
      (std::filesystem::temp_directory_path() / ("fuzz_kept_" + std::to_string(::getpid()) + ".qnm")).string();
  std::FILE* file = std::fopen(archive.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  const char* drops[] = {"Catalog", "a.bin"};
  ZipCopyKeptMembers(drops, archive.c_str(), 2);
  std::remove((archive + ".~.zip").c_str());
  return 0;
}
