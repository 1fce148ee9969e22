#pragma once
// The narrow operations of cStrDict (the record is "kwlib/xml/xml_doc.h"):
// a dictionary of texts with a signed value each, its index of
// {i32 text offset, i32 value} entries kept sorted by text, comparing with
// str_Compare (letter case ignored unless the dictionary's case flag is set).

#include <cstdint>

#include "kwlib/xml/xml_doc.h"

// The text's offset (found: the entry takes the value) or -1 when the
// dictionary cannot grow; a new text is inserted at its sorted place.
std::int32_t cStrDict_FindOrAdd(cStrDict* dictionary, const char* text, std::uint32_t length, std::int32_t value);
std::int32_t cStrDict_FindOrAddZ(const char* text, cStrDict* dictionary, std::int32_t value);
// Appends the text and an entry at the end without searching; the caller
// sorts the index afterwards (cStrDict_SortIndex). Offset or -1.
std::int32_t cStrDict_Append(cStrDict* dictionary, const char* text, std::int32_t value);
// Orders two index entries by their narrow texts.
int cStrDict_CompareEntries(const cStrDict* dictionary, const void* first, const void* second);
void cStrDict_SortIndex(cStrDict* dictionary);
// The value of the text, or -1.
std::int32_t cStrDict_Find(const cStrDict* dictionary, const char* text);
// The narrow text at an offset, or null outside the pool.
const char* cStrDict_TextAt(const cStrDict* dictionary, std::int32_t offset);
