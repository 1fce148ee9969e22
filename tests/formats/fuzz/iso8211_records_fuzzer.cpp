// Opens arbitrary bytes as an ISO 8211 file and walks its records, cutting
// every text field into subfields: nothing may be read outside the bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/iso8211/iso8211.h"
#include "formats/s57log/s57_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  Iso8211Block block{bytes.data(), static_cast<std::int32_t>(bytes.size())};
  Iso8211File* file = Iso8211_Open("FUZZ.000", ISO8211_STREAM_MEMORY, &block);
  S57Log_ClearError();
  if (!file) return 0;
  Iso8211_CheckDdr(file, ISO8211_CHECK_CELL, 1, 2);
  Iso8211Record record;
  int records = 0;
  while (records++ < 10000 && Iso8211_ReadRecord(file, &record)) {
    for (const Iso8211DirEntry& entry : record.entries) {
      std::string text(reinterpret_cast<const char*>(record.fieldBytes(entry)), static_cast<std::size_t>(entry.length));
      char* cursor = text.data();
      while (Iso8211_NextSubfield(&cursor)) {
      }
    }
  }
  Iso8211_Close(file);
  return 0;
}
