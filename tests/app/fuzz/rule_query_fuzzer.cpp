// Bytes as the stored rule text of a loaded visual table: first as the text
// itself (a "0001" hexadecimal form that may be damaged anywhere), then
// hex-encoded behind "0001" as a stored query. The reader never reads past
// the text, leaves the query alone when it refuses it, and a query it takes
// writes back to a text it reads again to the same stored form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/visual_tables.h"

namespace {

void check(const std::string& text) {
  editor::DraskQuery query;
  query.name = "untouched";
  if (!app::DecodeRuleQuery(text, query)) {
    if (query.name != "untouched" || !query.items.empty()) std::abort();
    return;
  }
  const std::string again = app::EncodeRuleQuery(query);
  editor::DraskQuery reread;
  if (!app::DecodeRuleQuery(again, reread)) std::abort();
  std::vector<std::uint8_t> first, second;
  query.Serialize(first);
  reread.Serialize(second);
  if (first != second) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(std::string(reinterpret_cast<const char*>(data), size));
  static const char kDigits[] = "0123456789abcdef";
  std::string encoded = "0001";
  for (std::size_t k = 0; k < size; ++k) {
    encoded.push_back(kDigits[data[k] >> 4]);
    encoded.push_back(kDigits[data[k] & 0x0F]);
  }
  check(encoded);
  return 0;
}
