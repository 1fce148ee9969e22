#pragma once
// Process-wide letter tables of search building: the base alphabet, letters
// that are skipped, and groups of equivalent letters replaced by one
// representative. The resource catalogue fills them from the language
// resources (both programs' catalogues). One thread at a time.

#include <cstdint>
#include <string>

void LetterTables_Init();
void LetterTables_Free();
// Append the characters of a text, its terminator included, and re-sort the set.
void LetterTables_AddBase(const char16_t* text);
void LetterTables_AddSkip(const char16_t* text);
// The first character is the representative of the further ones.
void LetterTables_AddEqGroup(const char16_t* text);
// Sorts the equivalences by letter once after all groups.
void LetterTables_SortEq();
// A number that changes whenever the tables do, for caches built from them.
std::uint32_t LetterTables_Generation();
// True when the character is one of the skipped letters.
bool LetterTables_IsSkipped(char16_t letter);
// Replaces a letter of a group by its representative; true when it was one.
bool LetterTables_Lookup(char16_t* letter);
// Replaces letters of groups by their representatives (upper-casing every
// character first with upper); true when a representative was put in.
bool wstr_MapLetters(char16_t* text, bool upper);
// True when any of the first n characters, upper-cased, belongs to a group.
bool wstr_HasMappedLetter(std::uint32_t n, const char16_t* text);
// Copies the characters among the first n that are neither base nor skipped
// letters; returns how many (the caller terminates).
std::uint32_t wstr_FilterLetters(std::uint32_t n, const char16_t* source, char16_t* output);
// The first (at most 511) representatives, terminated.
void LetterTables_GetRepresentatives(char16_t* buffer);
// True when the upper-cased letter belongs to a group.
bool LetterTables_IsGroupLetter(char16_t letter);
// The base letters as the table holds them (sorted; the added texts'
// terminators included), and the letter of every equivalence record (not
// its representative) in the records' order.
std::u16string LetterTables_BaseLetters();
std::u16string LetterTables_EqLetters();
