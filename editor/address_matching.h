#pragma once
// The street matching of the address tool, without widgets: the words of a
// name, the longest common run of two words under the tool's upper case, and
// the score that ranks candidate streets for a group of addresses. Texts are
// UTF-16; letters are the Latin and Cyrillic letters of the Windows-1251 page.

#include <cstdint>
#include <string>
#include <vector>

namespace editor {

// Upper case of the Latin and Cyrillic letters of the Windows-1251 page
// (other units are returned unchanged).
char16_t AddressUpper(char16_t unit);

// The significant words of a name: a token that begins with a digit (of any
// length) or a word of three or more letters; one- and two-letter words are
// skipped. Words before "(" are primary, those after it secondary.
struct NameWords {
  std::vector<std::u16string> primary;
  std::vector<std::u16string> secondary;
};
NameWords CutNameWords(const std::u16string& name);

// The address side of the score: primary words without the street-kind
// words ("улица" and the others, Latin case ignored), sorted; the secondary
// words sorted, or none when no primary word is left.
NameWords AddressKeyWords(const std::u16string& name);
// 8 x the primary words' length + 3 x the secondary words' length.
int AddressWeight(const NameWords& key);

// The longest run of equal characters (under AddressUpper) that the word
// shares with the key, starting where a character of the word first occurs
// in the key; 0 below 3 characters.
int LongestCommonRun(const std::u16string& word, const std::u16string& key);

// The score of a candidate street name against the address key words (m the
// address weight, allStreets the "All streets in range" flag); 0 drops it.
int CandidateScore(const std::u16string& candidate, const NameWords& key, int addressWeight, bool allStreets);

struct RankedStreet {
  std::u16string name;
  int score;
};
// The candidates by score, highest first, equal scores by name, up to the
// first with score 0.
std::vector<RankedStreet> RankStreets(const std::vector<std::u16string>& candidates, const std::u16string& groupName,
                                      bool allStreets);

// A chart-unit box.
struct UnitBox {
  std::int32_t x0, y0, x1, y1;
};
// Whether a street lies within the range (metres; 0 is everywhere) of the
// group: (d - s) x unitLength <= range, d the distance of the boxes'
// centres, s the sum of both boxes' width + height. A street named like the
// group (sameName) always is; so is every street when the group has no box.
bool StreetInRange(const UnitBox* group, const UnitBox& street, double unitLength, int range, bool sameName);

// The stored window position ("AddrToolXY": x in the upper 16 bits, signed,
// y in the lower) and its reading, clamped to the screen.
std::int32_t PackToolPosition(int x, int y);
void UnpackToolPosition(std::int32_t value, int width, int height, int screenWidth, int screenHeight, int& x, int& y);
// "AddrToolOpts": the auto-ignore flag + 2 x the range choice.
inline std::int32_t PackToolOptions(bool autoIgnore, int range) { return (autoIgnore ? 1 : 0) + 2 * range; }
inline void UnpackToolOptions(std::int32_t value, bool& autoIgnore, int& range) {
  autoIgnore = (value & 1) != 0;
  range = value / 2;
}

}  // namespace editor
