#pragma once
// The alphabet of the new search layouts: the distinct characters of all
// names of a file, at most 256, kept sorted; a name is stored as one index
// per character. Characters up to 30 and from 8193 and the skipped letters
// are left out; a tab counts as a blank, the apostrophe forms as U+0027 and
// the guillemets as U+0022.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kSearchAlphabetSize = 256;

struct SearchAlphabet {
  std::u16string letters;   // sorted
  bool closed = false;      // 256 characters: no more are taken
  bool overflowed = false;  // a character was refused
  // Characters already taken or left out by Add.
  std::vector<bool> handled;
  // Index of every character (-1 absent), rebuilt when the letters change.
  mutable std::vector<std::int16_t> lookup;
  mutable std::u16string lookupLetters;
  // The code of every unit as met (its form's index; -1 absent, -2 left out,
  // -3 not yet looked up), valid for lookupLetters and these letter tables.
  mutable std::vector<std::int16_t> unitCodes;
  mutable std::uint32_t unitTables = 0;
};

// A single-byte text of a code page (0: 1251 is not assumed; the process's
// page) as UTF-16.
std::u16string SearchText_Wide(std::uint32_t codePage, const std::string& text);

// One unit upper-cased as the program's case tables do, from a table built
// once (the tables are searched unit by unit otherwise).
char16_t SearchText_UpperUnit(char16_t c);
// The text upper-cased unit by unit as the program's text comparison folds
// it: comparing two such keys with < orders as the comparison ignoring case.
std::u16string SearchText_Upper(const std::u16string& text);

// Each of count texts upper-cased (fixed word lists compared ignoring case).
std::vector<std::u16string> SearchText_UpperEach(const char16_t* const* texts, std::size_t count);

// The first four units of a text packed into one number (missing units as 0):
// texts whose numbers differ order as the numbers do, so sorts compare the
// numbers first and the texts only when they are equal.
std::uint64_t SearchText_Prefix(std::u16string_view text);

// A word of one of several texts, for sorting word indexes: the text's
// number, where the word starts, and the item it stands for.
struct SearchWordRef {
  std::uint32_t text = 0, from = 0, item = 0;
  std::uint64_t prefix[2] = {};  // the first eight units from the word on
};
// Sorts the words by their texts from the word on (units compared as they
// are); equal texts keep the order of (text, from). Texts are not copied.
void SearchWords_Sort(std::vector<SearchWordRef>* words, const std::vector<std::u16string>& texts);

// Lines of a list text, split at CR and at LF (an empty line between CR and
// LF is kept as the lists read it), and the "|"-separated fields of a line.
std::vector<std::string> SearchText_Lines(const std::string& text);
std::vector<std::string> SearchText_Fields(const std::string& line);
// The zero-terminated UTF-16 name after a record's 12-byte head (old layouts).
std::u16string SearchRecord_WideName(const std::vector<std::uint8_t>& records, std::uint32_t offset);

// The form the alphabet keeps of a character; 0 when it is left out.
char16_t SearchAlphabet_Form(char16_t c);
// Adds the text's characters; false when one was refused (alphabet closed).
bool Alphabet_AddText(SearchAlphabet* alphabet, const std::u16string& text);
// The indices of the text's characters; false for a character not in it.
bool Alphabet_Encode(const SearchAlphabet& alphabet, const std::u16string& text, std::vector<std::uint8_t>* codes);
