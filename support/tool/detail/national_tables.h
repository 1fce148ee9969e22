#pragma once
// Character tables of the tagged national text forms and of Windows-1252.
// The tables are fixed by the stored texts, not by any installed code page:
// the Western table is IBM 850 with the changes stored texts rely on, the
// Cyrillic-Baltic table is a page of its own.

#include <array>
#include <cstdint>

namespace tool::detail {

using UpperHalf = std::array<char16_t, 128>;  // characters of the bytes 0x80-0xFF

const UpperHalf& westernTable();
const UpperHalf& cyrillicBalticTable();

// The character a byte from 128 on reads as in a text tagged with code; bytes
// without a character read as U+0020, unknown codes as Latin-1.
char16_t taggedByteToUnicode(unsigned char code, unsigned char byte);

// Windows-1252 through the system converter; the five bytes the page leaves
// undefined stand for the code point of the same value, as the original
// platform's converter reads them.
char16_t cp1252ToUnicode(unsigned char byte);
// False when the page has no byte for the character.
bool unicodeToCp1252(char16_t character, unsigned char& byte);

}  // namespace tool::detail
