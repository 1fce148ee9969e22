#pragma once
// The workbench's forms of the cStdFile helpers that depend on where an
// extension begins: the last "." of the last component that has further
// characters after it ("a." has none; a title keeps a dot at the name's start,
// so the title of ".cfg" is ".cfg"); and of cStdFile_ReadAll.

#include "kwlib/array/c_array.h"
#include "kwlib/files/std_file.h"

namespace kwlib::workbench {

// Replaces the extension by the given text (with its dot) or appends it.
char* cStdFile_SetExt(cStdFile* file, const char* extension);
const char* cStdFile_GetTitle(cStdFile* file);
// The "." that starts the extension inside the stored path, or null.
char* cStdFile_GetExt(cStdFile* file);
// Appends file length / item size + 2 items and reads the whole file into
// them; with terminate the two bytes after the data are 0. The count includes
// the two extra items either way.
bool cStdFile_ReadAll(cStdFile* file, cArray* array, bool terminate);

}  // namespace kwlib::workbench
