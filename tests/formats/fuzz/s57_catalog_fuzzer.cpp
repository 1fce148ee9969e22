// Reads arbitrary bytes as an edition 3 catalogue and as a DX90 catalogue.

#include <cstdint>
#include <vector>

#include "formats/iso8211/iso8211.h"
#include "formats/s57catalog/detail/catalog_records.h"
#include "formats/s57log/s57_log.h"

namespace {

// Both readings share one buffer, which must stay in place until the file over it is closed.
void readAs(std::vector<std::uint8_t>& bytes, bool dx90) {
  Iso8211Block block{bytes.data(), static_cast<std::int32_t>(bytes.size())};
  Iso8211File* file = Iso8211_Open("CTFUZZ01.DDF", ISO8211_STREAM_MEMORY, &block);
  if (file) {
    S57Catalog catalog;
    if (dx90) s57catalog::detail::readDx90Records(*file, catalog);
    else s57catalog::detail::readEdition3Records(*file, catalog);
    Iso8211_Close(file);
  }
  // Cleared even when the open failed, so that the DX90 reading does not start with an error code
  // left by the edition 3 one.
  S57Log_ClearError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  readAs(bytes, false);
  readAs(bytes, true);
  return 0;
}
