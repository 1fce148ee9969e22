#pragma once
// Inline graphic descriptions: a style name beginning with "#" describes the
// element itself with one-letter properties ("#z2 o45 x10"), or several parts
// separated by "#" ("##z2#z3 *"). The parser builds an element of the same
// shape as the elements of a compiled graphic library, so every graphic
// dictionary accessor reads it unchanged.
//
// The element lives in the caller's InlineDescription and stays valid until
// that object parses again or is destroyed.

#include <cstdint>
#include <string_view>

#include "support/dictionary/dict_tree.h"

namespace output {

class InlineDescription {
 public:
  static constexpr int kMaxParts = 8;
  static constexpr int kMaxSlots = 23;        // property tokens per part ("*" and "k" count)
  static constexpr int kMaxListValues = 64;   // values of one list
  static constexpr int kMaxFontChars = 47;    // characters of face and height together

  InlineDescription() = default;
  InlineDescription(const InlineDescription&) = delete;
  InlineDescription& operator=(const InlineDescription&) = delete;

  // Parses the text after the leading "#" and returns the root element:
  // never null. A text without a known letter gives an element without
  // properties.
  const DictNode* Parse(std::string_view text);
  const DictNode* root() const { return m_root; }
  // The number of parts of the last parse.
  int partCount() const { return m_partCount; }

 private:
  // The values a part's property nodes point to. Each list has its own
  // array, so a part giving both a dash list and a dy list keeps both.
  struct PartValues {
    DictNode nodes[kMaxSlots];
    int nodeCount = 0;
    double reals[kMaxSlots] = {};
    double dash[kMaxListValues] = {};
    double dx[kMaxListValues] = {};
    double dy[kMaxListValues] = {};
    std::uint16_t chars[kMaxListValues] = {};
    char face[kMaxFontChars + 1] = {};
    double fontHeight = 0;
    DictNode font[2];
    std::uint8_t rgb[3] = {};
    DictNode colour;
  };

  // Fills part i from its text; true when it carried "*".
  bool parsePart(std::string_view text, int i);
  DictNode& slotFor(PartValues& values, std::uint32_t key);

  PartValues m_values[kMaxParts];
  DictNode m_parts[kMaxParts];  // the part elements, contiguous as a datum's children
  DictNode m_rootChildren[2];   // alias, parts
  DictNode m_multiRoot{};
  const DictNode* m_root = nullptr;
  int m_partCount = 0;
};

// Parses text (after the leading "#") into result; the root element.
const DictNode* ParseInlineDescription(std::string_view text, InlineDescription& result);

}  // namespace output
