#pragma once
// The cStdFile operations whose behaviour differs between the builds, with the
// point of difference as a parameter; each build's wrappers pick their rule.

#include "kwlib/detail/path_split.h"
#include "kwlib/std_file.h"

namespace kwlib::detail {

char* setExtension(cStdFile* file, const char* extension, ExtensionRule rule);
char16_t* setWideExtension(cStdFile* file, const char16_t* extension, ExtensionRule rule);
const char* fileTitle(cStdFile* file, ExtensionRule rule);
const char16_t* wideFileTitle(cStdFile* file, ExtensionRule rule);
char* fileExtension(cStdFile* file, ExtensionRule rule);
char16_t* wideFileExtension(cStdFile* file, ExtensionRule rule);
// Reads the whole file into items appended to the array: enough items for every
// byte, plus two when extraItems; with terminate the two bytes after the data
// are set to 0. Opens and closes the file when it is closed.
bool readAll(cStdFile* file, cArray* array, bool terminate, bool extraItems);

}  // namespace kwlib::detail
