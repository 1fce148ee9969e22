// Files of any content opened as the map tool's own cell container; every
// member the tables name is read. Set TMPDIR to a memory file system: each
// input is written to a file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/stream/decode_bound.h"
#include "tests/common/test_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kwlib::DecodeBoundScope bound(std::uint64_t(256) << 20);
  static const std::string path = kwtest::processScratchFile("fuzz_maptool_container.kwnet").string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;
  kwlib::maptool::QnmMap map;
  int error = 0;
  if (!map.OpenContainer(nullptr, nullptr, path.c_str(), &error)) return 0;
  cArray bytes;
  cArray_Init(&bytes, 1, 4096);
  const cArray& cells = map.tables().cells;
  for (std::uint32_t i = 0; i < cells.count; ++i) {
    kwlib::catalog::QnmCell cell;
    if (!kwlib::catalog::readCell(cells, i, &cell) || cell.memberSize == 0) continue;
    map.reader()->ReadMemberToArray((cell.flags & 1) != 0, nullptr, cell.memberOffset, cell.memberSize, &bytes, false,
                                    nullptr);
    const char* name = kwlib::catalog::textAt(map.tables(), cell.name);
    kwlib::maptool::MemberLocation location;
    if (name) map.FindMember(&location, name);
  }
  cArray_Free(&bytes);
  return 0;
}
