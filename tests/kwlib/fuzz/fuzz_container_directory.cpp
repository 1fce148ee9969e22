// Own containers of any content: the table directory, the tables, and every
// member a cell record names, read whole and through member streams.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kwlib/workbench/kwlib.h"
#include "tests/common/test_paths.h"

using kwlib::workbench::KwDataReaderKwFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  static const std::string path = kwtest::processScratchFile("fuzz_container.kwmap").string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  KwDataReaderKwFile reader;
  if (!reader.Open(path.c_str())) return 0;
  KwStreamKwFile whole(reader.file(), 0, 0xFFFFFFFFu);
  kwlib::ContainerDirectory directory;
  if (!kwlib::readContainerDirectory(&whole, &directory)) return 0;
  cArray tables[kwlib::kContainerTableCount];
  for (std::uint32_t i = 0; i < kwlib::kContainerTableCount; ++i) {
    cArray_Init(&tables[i], 1, 4);
    kwlib::loadContainerTable(&whole, directory, static_cast<kwlib::ContainerTable>(i), &tables[i]);
  }
  const cArray& cells = tables[static_cast<std::uint32_t>(kwlib::ContainerTable::kCells)];
  cArray member;
  cArray_Init(&member, 1, 4);
  for (std::uint32_t i = 0; i < cells.count && i < 64; ++i) {
    const auto* record = static_cast<const std::uint8_t*>(cells.items) + std::size_t(i) * cells.itemSize;
    kwlib::ContainerMember region;
    if (!kwlib::containerCellMember(record, static_cast<std::uint32_t>(size), &region)) continue;
    reader.ReadMember(region.packed, nullptr, region.offset, region.size, &member, true);
    KwStream* stream = nullptr;
    if (reader.OpenMemberStream(region.packed, nullptr, region.offset, region.size, &stream)) {
      char buffer[512];
      while (stream->Read(buffer, sizeof buffer) > 0) {
      }
      stream->GetSize();
      KwStreamPtr_Delete(&stream);
    }
  }
  cArray_Free(&member);
  for (cArray& table : tables) cArray_Free(&table);
  return 0;
}
