// Archives of any content through the shared zip member reader: every member
// listed and read whole. Seeds: tests/data/zip_seeds/.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "kwlib/container/zip_reader.h"
#include "kwlib/stream/decode_bound.h"
#include "tests/common/test_paths.h"

namespace {

const std::string& fuzzArchivePath() {
  static const std::string path = kwtest::processScratchFile("fuzz_zip_reader.zip").string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Members may claim sizes up to the bound: keep it below the fuzzer's memory limit.
  static kwlib::DecodeBoundScope bound(std::uint64_t(256) << 20);
  std::FILE* file = std::fopen(fuzzArchivePath().c_str(), "wb");
  if (!file) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;
  kwlib::FaultRecord faults;
  kwlib::detail::ZipArchiveReader reader(faults);
  if (!reader.open(fuzzArchivePath().c_str())) return 0;
  cArray bytes;
  cArray_Init(&bytes, 1, 4096);
  const char* name = nullptr;
  std::string current;
  for (bool more = reader.firstName(&name); more; more = reader.nextName(&name)) {
    current = name;
    kwlib::detail::ZipEntryPos position;
    const bool positioned = reader.entryPos(&position);
    reader.readMember(current.c_str(), &bytes, true, nullptr);
    if (!positioned || !reader.setEntryPos(position)) break;
  }
  cArray_Free(&bytes);
  return 0;
}
