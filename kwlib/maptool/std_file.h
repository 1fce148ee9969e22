#pragma once
// The map tool's forms of the cStdFile helpers that depend on where an
// extension begins: the last "." of the last component, as the platform's path
// splitting has it ("a." has the extension "."; the title of ".cfg" is "");
// and of cStdFile_ReadAll.

#include "kwlib/array/c_array.h"
#include "kwlib/files/std_file.h"

namespace kwlib::maptool {

// Narrow form; removes the last component's extension and appends the given
// text (which carries its own dot, e.g. ".lett").
char* cStdFile_SetExt(cStdFile* file, const char* extension);
// Wide form with the fixed extension ".bxml".
char16_t* cStdFile_SetWideExtBxml(cStdFile* file);
// The last component without its extension (null when the path has the other form).
const char* cStdFile_GetTitle(cStdFile* file);
const char16_t* cStdFile_GetWideTitle(cStdFile* file);
// The last component with its extension (narrow paths only).
const char* cStdFile_GetFileName(cStdFile* file);
// The "." that starts the extension inside the stored path, or null.
char* cStdFile_GetExt(cStdFile* file);
char16_t* cStdFile_GetWideExt(cStdFile* file);
// Appends enough items for the whole file (two more with terminate, which then
// are the two zero bytes after the data) and reads it from offset 0.
bool cStdFile_ReadAll(cStdFile* file, cArray* array, bool terminate);

}  // namespace kwlib::maptool
