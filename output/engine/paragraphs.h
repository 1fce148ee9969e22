#pragma once
// The words of a paragraph text: one record per word or hard line break.

#include <cstdint>
#include <string_view>
#include <vector>

namespace output {

struct ParagraphWord {
  double x = 0;     // the word's width, then its x position
  double line = 0;  // the line number, then the baseline y
  std::int32_t count = 0;  // characters; 0 marks a hard line break
  std::int32_t start = 0;  // the first character in the text
};

// Line feeds and "|" leave break records; blanks at the start of a line stay
// in front of the line's first word.
std::vector<ParagraphWord> SplitParagraphWords(std::u16string_view text);

}  // namespace output
