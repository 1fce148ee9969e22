/*
 * Folds text one UTF-16 unit at a time: first through a short list of fixed folds, then through
 * two tables indexed by code point, and otherwise by copying the unit. The pointer form checks its
 * arguments, lets the value form do the folding and copies the result out.
 */
#include "convert/diacritics.h"

#include <algorithm>
#include <iterator>

namespace {

#include "convert/detail/diacritic_table.inc"

// The fold is a string, not a single unit, because a ligature becomes two letters.
struct DiacriticFold {
  char16_t letter;
  const char16_t* folded;
};

// Letters without a canonical decomposition that fold all the same, and ẛ,
// whose decomposition starts with a long s and which stays as it is.
constexpr DiacriticFold kFixedFolds[] = {
    {u'\u00C6', u"AE"}, {u'\u00E6', u"ae"}, {u'\u0152', u"OE"}, {u'\u0153', u"oe"}, {u'\u0132', u"IJ"},
    {u'\u0133', u"ij"}, {u'\u00DF', u"ss"}, {u'\u1E9E', u"SS"}, {u'\u00D0', u"D"},  {u'\u00F0', u"d"},
    {u'\u0110', u"D"},  {u'\u0111', u"d"},  {u'\u0126', u"H"},  {u'\u0127', u"h"},  {u'\u0131', u"i"},
    {u'\u013F', u"L"},  {u'\u0140', u"l"},  {u'\u0141', u"L"},  {u'\u0142', u"l"},  {u'\u0149', u"n"},
    {u'\u014A', u"N"},  {u'\u014B', u"n"},  {u'\u00D8', u"O"},  {u'\u00F8', u"o"},  {u'\u0166', u"T"},
    {u'\u0167', u"t"},  {u'\u1E9A', u"a"},  {u'\u1E9B', u"\u1E9B"}, {u'\u0401', u"\u0415"}, {u'\u0451', u"\u0435"},
};

constexpr char16_t kFirstLatin = 0x00C0, kLastLatin = 0x017E;
constexpr char16_t kFirstAdditional = 0x1E00, kLastAdditional = 0x1EF9;
// The tables are indexed by distance from the first letter of their range, so a size that differs
// from the range would mean wrong letters or a read past the end.
static_assert(std::size(kLatin1AndExtendedA) == kLastLatin - kFirstLatin + 1);
static_assert(std::size(kLatinExtendedAdditional) == kLastAdditional - kFirstAdditional + 1);

// The fixed folds must be tried first: U+00C6 also lies in the first table's range, and the table
// can give only one unit where AE needs two.
void appendFolded(char16_t c, std::u16string& out) {
  for (const DiacriticFold& fold : kFixedFolds) {
    if (fold.letter == c) {
      out += fold.folded;
      return;
    }
  }
  if (c >= kFirstLatin && c <= kLastLatin) {
    out.push_back(kLatin1AndExtendedA[c - kFirstLatin]);
  } else if (c >= kFirstAdditional && c <= kLastAdditional) {
    out.push_back(kLatinExtendedAdditional[c - kFirstAdditional]);
  } else {
    out.push_back(c);
  }
}

}  // namespace

std::u16string RemoveDiacritics(std::u16string_view text) {
  if (text.size() >= kDiacriticsMaxLength) return std::u16string(text);
  std::u16string out;
  // No fold yields more than two units, so this reserve is enough for the whole result.
  out.reserve(text.size() * 2);
  for (const char16_t c : text) appendFolded(c, out);
  return out;
}

// Use the returned pointer, not out, which stays unwritten whenever text comes back. For a text of
// one Æ, out receives A, E and the terminator: 2 * 1 + 1 units.
const char16_t* RemoveDiacritics(const char16_t* text, std::size_t length, char16_t* out) {
  if (!text || length >= kDiacriticsMaxLength) return text;
  if (!out) return text;
  // The result is complete before the copy starts, so out may overlap text.
  const std::u16string folded = RemoveDiacritics(std::u16string_view(text, length));
  std::copy(folded.begin(), folded.end(), out);
  out[folded.size()] = 0;
  return out;
}
