#pragma once
// Accented Latin letters folded to their base letters for search keys.

#include <cstddef>
#include <string>

// Texts of this many characters or more come back unchanged.
inline constexpr std::size_t kDiacriticsMaxLength = 120;

// Letters of U+00C0-U+017E and U+1E00-U+1EF9 become the base letter of their
// canonical decomposition, ligatures and stroked letters their plain
// letters (Æ AE, ß ss, Ł L, Ø O ...); Ё and ё become Е and е. Everything else
// is copied. out must hold 2 * length + 1 characters and is terminated.
// Returns out, or text itself (nothing copied) when length is 120 or more.
const char16_t* RemoveDiacritics(const char16_t* text, std::size_t length, char16_t* out);
// The same as a value.
std::u16string RemoveDiacritics(std::u16string_view text);
