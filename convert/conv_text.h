#pragma once
// Small text operations of the converters: printf-style messages into a
// standard string, data files of the program, slicing and replace-all.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// Messages hold at most this many characters; longer ones are cut.
inline constexpr std::size_t kConvMessageMax = 4095;

// printf-style formatting into out (numbers in the "C" locale), cut to
// kConvMessageMax characters. Returns out.
std::string& FormatStdString(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same, returning a new string.
std::string ConvFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string ConvFormatV(const char* format, va_list args);

// A data file of the program named without folder: where the program's data
// lookup finds it (the program folder, then the installed data folder), else
// the program folder with the name appended. A name with a folder is kept.
std::string ConvAppFilePath(const char* name);

std::string& StdStrAppend(std::string& s, const char* text);       // null appends nothing
std::string StdStrLeft(const std::string& s, std::size_t n);       // the first n characters
std::string StdStrRight(const std::string& s, std::size_t n);      // the last n characters

// Replaces every occurrence of what by with, or erases it when with is null;
// returns the number of replacements. After a replacement the search goes on
// where the match began, so a match the replacement forms with the text
// after it is replaced too; a replacement that contains what itself resumes
// after the inserted text instead, so the operation always ends. A null or
// empty what does nothing.
std::int32_t StdStrReplaceAll(std::string& s, const char* what, const char* with);
std::int32_t WStrReplaceAll(std::u16string& s, const char16_t* what, const char16_t* with);
