#pragma once
// Questions to a loaded SearchData: name searches over the sorted name index
// (with region, radius and category filters and a visited bitmap, so a record
// indexed under several words is reported once), a walk over all records, and
// the house numbers of a street with ranges ("2->10") expanded.

#include <cstdint>
#include <string>

#include "kwlib/geometry/geometry.h"
#include "maptool/search/search_data.h"

// New layouts only; the key comes from data->query.text.
bool SearchData_StartNameSearch(SearchData* data);
bool SearchData_NextMatch(SearchData* data, SearchMatch* match);
// Clears the "reported" mark (bit 31 of every indexed record's third word).
void SearchData_ResetMarks(SearchData* data);
// The next indexed record not yet marked; marks it.
bool SearchData_NextRecord(SearchData* data, SearchMatch* match);
// The search centre (map units) and radius in kilometres (0: none).
void SearchData_SetRadius(SearchData* data, std::int32_t latitude, std::int32_t longitude, double radiusKm);

bool SearchData_StartHouses(SearchData* data, std::uint32_t recordOffset);
bool SearchData_NextHouse(SearchData* data, double* latitude, double* longitude, std::u16string* number);

// Small helpers of the search builders.
// Appends the text without its terminator to an array of UTF-16 units (item
// size 2); the appended units, or null when nothing was appended.
const char16_t* AppendWideText(cArray* text, const char16_t* wide);
bool GeoPoint_IsSet(std::int32_t latitude, std::int32_t longitude);
bool GeoPair_IsUnset(double first, double second);
// Moves both edges of each axis inward by (1 - factor) x extent / 2.
void IntRect_Shrink(double factor, IntRect* rect);
// Walks old-layout town records: a cursor of -1 starts at 0; false when fewer
// than 12 bytes remain.
bool SearchData_NextOldTownRecord(const cArray* records, std::int64_t* cursor, const std::uint8_t** record,
                                  std::u16string* name);
