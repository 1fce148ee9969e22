#pragma once
// Member names come from archives and catalogues, that is from data. Before
// such a name is joined onto a folder, or written into an archive that others
// will unpack, it must stay inside: no ".." component, no absolute path, no
// drive letter. Both separators count, as on the system the maps come from.

#include <cstdint>

#include "kwlib/files/std_file.h"

// False for null or empty names, names that begin with "/" or "\", names with
// a ":" (drive letters and the like) and names with a ".." component.
bool MemberName_IsSafe(const char* name);
bool MemberName_IsSafeW(const char16_t* name);

// Replaces the file name of the path by the member name (as cStdFile_SetName
// does) when the name is safe; otherwise leaves the path as it was and
// returns null.
char* cStdFile_SetMemberName(cStdFile* file, const char* name);
char16_t* cStdFile_SetMemberNameW(cStdFile* file, const char16_t* name);
