#pragma once
// The reader's two small tables: the object types the scheme has no entry
// for (each with the line where it first appeared), and the numbered names
// of the address tables (countries, regions, cities) with their parents.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "convert/object_services.h"

// Texts "key=line", sorted by the key part byte by byte; the first line
// recorded for a key stays.
struct PolishTypeList {
  std::vector<std::string> entries;
};
// The key (cut at its first "=", and at 240 characters) with "=%d".
void TypeListAdd(PolishTypeList& list, std::string_view key, std::int32_t lineNumber);
void TypeListFree(PolishTypeList& list);

// Entry number → name; the record's value is the parent's number.
using PolishNumberedNames = std::multimap<std::uint16_t, ConvTextLine>;
void NumberedNameAdd(PolishNumberedNames& table, std::uint16_t number, std::string_view line);
// The entry of that number (the first added), or null.
const ConvTextLine* NumberedNameFind(const PolishNumberedNames& table, std::uint16_t number);
ConvTextLine* NumberedNameFind(PolishNumberedNames& table, std::uint16_t number);
