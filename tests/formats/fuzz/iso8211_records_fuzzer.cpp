// Opens arbitrary bytes as an ISO 8211 file and walks its records, cutting
// every text field into subfields: nothing may be read outside the bytes.

#include <cstdint>
#include <string>

#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  formats_fuzz::MemoryFile file(data, size, "FUZZ.000");
  if (!file.get()) return 0;
  Iso8211_CheckDdr(file.get(), ISO8211_CHECK_CELL, 1, 2);
  formats_fuzz::walkRecords(file.get(), [](Iso8211Record& record) {
    for (const Iso8211DirEntry& entry : record.entries) {
      std::string text(reinterpret_cast<const char*>(record.fieldBytes(entry)), static_cast<std::size_t>(entry.length));
      char* cursor = text.data();
      while (Iso8211_NextSubfield(&cursor)) {
      }
    }
  });
  return 0;
}
