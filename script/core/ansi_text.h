#pragma once
// The script engine's 8-bit ("ANSI") text. Values hold UTF-16; wherever a
// built-in takes or gives 8-bit text (file names, instruction text, messages)
// the engine uses UTF-8, so no character is lost on the way. Old script files
// written in a single-byte code page are converted once, when they are read,
// through the legacy source page below.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace script {

// UTF-16 → 8-bit text. A lone surrogate, which UTF-8 cannot carry, becomes '?'
// (the default character of the conversion).
void ansiFromWide(std::u16string_view text, std::string& out);
std::string ansiFromWide(std::u16string_view text);

// UTF-16 → 8-bit text in a buffer of size bytes: cut so that it fits with its
// terminating zero, never inside a character. Returns the bytes written
// (without the zero). A size of 0 writes nothing.
std::size_t ansiFromWide(std::u16string_view text, char* buffer, std::size_t size);

// 8-bit text → UTF-16. A byte that does not start a valid UTF-8 sequence
// becomes U+FFFD.
std::u16string wideFromAnsi(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool isValidAnsi(std::string_view bytes);

// Text inside files that scripts read and write ("fgets*3", "fputs*2",
// "freads1*3", "fscanf*3") and the code-page built-ins ("StrChar2Wide*2",
// "StrWide2Char*2", "str*2") use the process's ANSI code page of platform/win
// (1252 unless set), not UTF-8: old scripts re-read such bytes in another page,
// so every byte must survive the way into text and back (a byte the page
// leaves undefined becomes the control character of its number).
std::u16string wideFromFileText(std::string_view bytes);
std::string fileTextFromWide(std::u16string_view text);

// A code page number as scripts give it: 0 (and 3) is the ANSI page, 1 the
// matching OEM page; other numbers are Windows page numbers as they stand.
std::uint32_t scriptCodePage(std::int32_t page);

// The single-byte code page (Windows number, e.g. 1252) in which old script
// files were written; 0 (the default) when every script file is UTF-8.
std::uint32_t legacySourceCodePage();
// Throws platform::win::CodePageError for a page that cannot be converted.
void setLegacySourceCodePage(std::uint32_t codePage);

// Bytes of a script file as the engine's 8-bit text: well-formed UTF-8 is taken
// as it is; anything else is read in the legacy source page when one is set,
// and is returned unchanged when none is (its bad bytes then read as U+FFFD).
std::string sourceTextToAnsi(std::string_view bytes);

}  // namespace script
