/*
 * Turns UTF-8 tag values into trimmed, length-limited UTF-16 and tests UTF-16 text against a fixed
 * table of character ranges; neither step keeps state or needs the other.
 */
#include "import/osm/osm_text.h"

#include "platform/win/codepage.h"

namespace {

bool acceptedCharacter(char16_t c) {
  struct Range {
    char16_t first, last;
  };
  // Both ends count as inside. Surrogates fall in no range, so a character beyond U+FFFF is
  // foreign.
  constexpr Range kRanges[] = {{0x0000, 0x024F}, {0x0370, 0x03FF}, {0x0400, 0x052F}, {0x1E00, 0x1EFF},
                               {0x2000, 0x205F}, {0x20A0, 0x20CF}, {0x0259, 0x0259}, {0x02B9, 0x02BD},
                               {0x0300, 0x0301}, {0x0303, 0x0303}, {0x0309, 0x0309}, {0x0323, 0x0323},
                               {0x2116, 0x2116}};
  for (const Range& r : kRanges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

}  // namespace

std::u16string Utf8ToNationalText(std::string_view utf8, std::size_t units) {
  while (!utf8.empty() && utf8.front() == ' ') utf8.remove_prefix(1);
  while (!utf8.empty() && utf8.back() == ' ') utf8.remove_suffix(1);
  std::u16string text = platform::win::decode(utf8, platform::win::kCodePageUtf8).text;
  // 256 units keep 254; below 2 nothing is kept, as the unsigned subtraction would wrap.
  const std::size_t keep = units >= 2 ? units - 2 : 0;
  if (text.size() > keep) text.resize(keep);
  return text;
}

int HasForeignCharacters(std::u16string_view text) {
  for (const char16_t c : text) {
    if (!acceptedCharacter(c)) return 1;
  }
  return 0;
}
