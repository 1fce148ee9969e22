#pragma once
// Text utilities of the export: the POI category text of an object, language
// texts of the graphic library, text clean-up and the text orders the driver
// sorts its tables with.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class DictHandle;
struct ChFeature;
struct DictNode;
struct GraphDict_t;
struct _chart_;

inline constexpr std::size_t kCategoryTextBuffer = 256;

// The object's category text (attribute city_plan::kAttrCategory): null when absent; a plain
// text as it is stored; a wide text (27, 2, UTF-16) converted to the system
// code page into the buffer (at most 255 bytes); another national form as
// the text after its two-byte prefix.
const char* GetPoiCategoryText(const DictHandle* dictionary, const ChFeature* object, char* buffer);

// The text of the graphic library's language list (key 0xB3D4CE27) for the
// entry name and language: the entry's last sub-entry whose name begins with
// ["draw"] language "$", in the code page written after the "$" (reported
// through codePageOut), converted to the wanted code page (0: as it is) into
// the buffer and cut to its size. The entry's number (0 when absent) goes to
// numberOut. Null when there is no library, list, entry or sub-entry.
const char* LookupLibraryText(int* codePageOut, char* buffer, const GraphDict_t* library, const char* entryName,
                              const char* language, int wantedCodePage, bool draw, int* numberOut,
                              std::size_t bufferSize);
// The same over the root of a compiled rules or library tree.
const char* LookupRulesText(int* codePageOut, char* buffer, const DictNode* root, const char* entryName,
                            const char* language, int wantedCodePage, bool draw, int* numberOut,
                            std::size_t bufferSize);

// 1 when the object is a text object placed on a node and another object on
// that node (at most 256 looked at) that is no text object has a category
// text equal to the text.
int TextMatchesAtNode(const ChFeature* textObject, _chart_* chart, const char* text);

// 1 when a Latin capital E or a Cyrillic capital Ie (U+0415) is followed at
// once by "-" or a decimal digit.
int HasEuropeanRoadNumber(std::u16string_view text);
// The value of the hexadecimal digits after a leading "#" (at most eight
// are read): none without "#" or a digit; with `whole`, also none when
// anything else or a ninth digit follows.
std::optional<std::uint32_t> HashHexValue(std::u16string_view text, bool whole);
// Leading blanks and tabs, trailing CR, LF and blanks removed in place (a
// trailing tab stays); returns the text.
char* TrimBlanks(char* text);
// "(" → "[", ")" → "]", "^" → blank over the first length bytes (up to a
// terminator); the number of replacements.
int ReplaceBracketsText(std::size_t length, char* text);

// Cuts the text in the code page to at most mostBytes bytes, never through
// a character of several bytes (UTF-8, the double-byte pages).
void CutToWholeCharacters(std::string& text, std::size_t mostBytes, std::uint32_t codePage);

// Byte order of two texts (unsigned bytes).
int CompareText(const char* a, const char* b);
// Texts with at least two "|": the parts before their second-last "|"
// (compared over the shorter length), then the rest; others byte-wise.
int ComparePipeTexts(const char* a, const char* b);
