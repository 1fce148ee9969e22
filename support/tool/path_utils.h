#pragma once
// File paths as plain texts. Paths written as on Windows keep working: both
// "\" and "/" separate folders and a colon ends a drive.

// Points into path after its last separator, else after its last colon, else
// at the path itself.
const char* Tool_FileNamePart(const char* path);
char* Tool_FileNamePart(char* path);
// Writes the path cut after its last separator or colon into output (empty
// when it has neither; a null path counts as empty). Null output gives null.
char* Tool_FolderPart(const char* path, char* output);
// Replaces the extension (from the last "." after the last separator) by
// extension, putting a "." in front when it has none. A null extension leaves
// the path; the path's buffer must have room. Null path gives null.
char* Tool_ChangeExtension(char* path, const char* extension);
// Appends a separator to a non-empty path that does not end in one: "/" when
// the path is written with "/" only, else "\". The buffer must have room.
char* Tool_AddBackslash(char* path);

// The program's folder with its closing "/", in one process-wide buffer that
// every call of these two functions overwrites (user-interface thread only).
const char* Tool_ProgramFolder();
// The same buffer holding the path of a file named relative to the program
// folder. An existing file is found whatever the letter case of the name, and
// a data file named without a folder also in the installed data folder.
const char* Tool_ModuleFilePath(const char* fileName);
