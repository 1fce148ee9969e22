#pragma once
// The map tool's ".lett" file of a map: the letters its texts use outside
// the base alphabet of the letter tables ("kwlib/text/letter_tables.h").

#include <cstdint>

#include "kwlib/text/letter_tables.h"

// Adds the upper-cased letters of the text that lie outside the base alphabet
// (and are no group letters) to the map's ".lett" file in the folder: the
// byte-order mark, then the sorted distinct characters as UTF-16LE.
void LettFile_Write(const char* mapName, const char* folder, const char16_t* text, std::uint32_t length);
