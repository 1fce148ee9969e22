// Arbitrary bytes as an ODBC data-source file and as a BLOB text: both
// readers must answer without reading past the bytes, and a BLOB text they
// accept must encode back to itself.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script/db/binary_text.h"
#include "script/db/dsn_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string connection = script::db::connectionStringOfDsn(bytes);
  if (connection.size() > size + size / 2 + 1) std::abort();
  if (const auto decoded = script::db::DecodeBinaryText(bytes)) {
    const std::string again = script::db::EncodeBinaryText(*decoded);
    if (script::db::DecodeBinaryText(again) != decoded) std::abort();
  }
  return 0;
}
