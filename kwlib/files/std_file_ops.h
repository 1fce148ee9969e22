#pragma once
// The cStdFile operations whose behaviour differs between the builds, with the
// point of difference as a parameter; each build's wrappers pick their rule.

#include "kwlib/files/detail/path_split.h"
#include "kwlib/files/std_file.h"

#include <cstddef>
#include <string>

namespace kwlib::detail {

// The stored path and its forms.
bool isWidePath(const cStdFile* file);
bool hasPath(const cStdFile* file);
std::string narrowPath(const cStdFile* file);       // "" unless narrow
std::u16string widePath(const cStdFile* file);      // u"" unless wide
std::string pathUtf8(const cStdFile* file);         // either form as UTF-8
void storeNarrow(cArray* array, const std::string& text);
void storeWide(cArray* array, const std::u16string& text);
// Copies a helper's result into the scratch text.
const char* scratchNarrow(cStdFile* file, const std::string& text);
const char16_t* scratchWide(cStdFile* file, const std::u16string& text);
bool writeBytes(cStdFile* file, const void* bytes, std::size_t n);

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
