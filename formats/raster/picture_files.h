#pragma once
// Files and names for the picture readers and writers. A reader takes its
// whole file into memory at once and checks every field against its size
// (the file is never trusted the way a mapped view would be); a writer
// builds its file in memory and moves it into place complete. Names may use
// '\' or '/', and a name in another letter case than on disk is found.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr std::size_t PIC_PATH_BUFFER = 264;

// The file's bytes; nothing when it cannot be read or is empty.
std::optional<std::vector<std::uint8_t>> Pic_ReadFile(const char* path);
// True when the file exists and can be read.
bool Pic_FileReadable(const char* path);
// Writes the bytes under "<path>.tmp" and renames that into place; false
// (nothing changed) when either step fails.
bool Pic_WriteFile(const char* path, std::span<const std::uint8_t> bytes);

// The extension of the file-name part with its dot (empty when none), into
// buffer (PIC_PATH_BUFFER bytes); the Path form uses one static buffer.
char* Pic_FileExtension(const char* path, char* buffer);
const char* Pic_PathExtension(const char* path);
// The path without everything from its last "." (nothing removed without
// one) and with the extension appended; the With form uses the static buffer.
char* Pic_ReplaceExtension(const char* path, const char* extension, char* buffer);
const char* Pic_WithExtension(const char* path, const char* extension);

// The extension in lower case, for comparisons without regard to case.
std::string Pic_LowerExtension(const char* path);
