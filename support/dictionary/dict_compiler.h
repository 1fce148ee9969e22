#pragma once
// The dictionary source compiler: source text (.shm) in, DictTree out, and
// the reverse, a tree written back as source text.
//
// Source in short: items of the form "type name value", where type is one of
// byte ubyte int2 uint2 int4 uint4 real4 real8 string idcode datum (a name
// bound with "typedef", or nothing for a datum), and the value is ";" for
// none, "{ ... }" for a list, or a single value. "define NAME value" defines
// a substitution; "//" and "/* */" are comments.

#include <cstddef>

#include "support/dictionary/dict_tree.h"

// The least size of an error-text buffer passed without its size. Messages
// that do not fit (one can quote a long token) are cut.
inline constexpr std::size_t DICT_ERROR_TEXT_SIZE = 256;

// The tree, or null with the message in errorText (when given): "Cannot open
// file <path>", or "(line): message" for a source error. The tree's title is
// the file name without extension and its folder the file's folder, so that
// Dict_WriteDic writes the .dic beside the source.
DictTree* Dict_CompileFile(const char* path, char* errorText, std::size_t errorTextSize = DICT_ERROR_TEXT_SIZE);

// The same for source held in memory (title and folder stay empty). An input
// without a single line gives no tree and an empty message.
DictTree* Dict_CompileText(const char* text, char* errorText, std::size_t errorTextSize = DICT_ERROR_TEXT_SIZE);

// Writes the source form of the whole tree into text (cut to textSize - 1
// bytes and always terminated when textSize is not 0). Returns the length of
// the whole text, so a result of textSize or more means it was cut. Compiling
// the text gives the same keys, types and values, except that real4 values
// keep 7 significant digits. An idcode is written as the name of the first
// item with its key, or as "+key" when no item has it.
std::size_t Dict_TreeToText(const DictTree* tree, char* text, std::size_t textSize);
