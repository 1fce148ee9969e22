/*
 * Keeps the datums added at run time, and a list of datum pairs, in two record lists shared by all
 * functions here. geodResetDatumLists sets up both lists before use and geodFreeDatumLists clears
 * them. Geod_AddDatum fills a local record and appends it; the find functions scan the list from
 * the start. The list calls report success as 1, while the add and remove functions turn that into
 * 0 for success and 1 for failure.
 */
#include "support/geodesy/added_datums.h"

#include <cstring>

#include "support/geodesy/record_list.h"

namespace {

GeodRecordList g_addedDatums;
GeodRecordList g_datumPairs;

const GeodAddedDatum* addedAt(int index) {
  return static_cast<const GeodAddedDatum*>(Geod_ListRecord(&g_addedDatums, index));
}

// The target needs room for maxChars + 1 bytes, because strncpy adds no terminator when the source
// fills the limit.
void copyText(char* to, const char* from, std::size_t maxChars) {
  std::strncpy(to, from, maxChars);
  to[maxChars] = '\0';
}

}  // namespace

bool geodResetDatumLists() {
  // The pair list is set up only if the first call succeeded.
  return Geod_ListInit(&g_addedDatums, "added datums", kGeodAddedDatumSize) == 1 &&
         Geod_ListInit(&g_datumPairs, "datum pairs", kGeodDatumPairSize) == 1;
}

void geodFreeDatumLists() {
  Geod_ListClear(&g_addedDatums);
  Geod_ListClear(&g_datumPairs);
}

// Longer texts are cut, codes to 5 characters and names to 50. Equal codes are not refused; a
// search finds the earlier one.
int Geod_AddDatum(double latOffset, double lonOffset, const char* code, const char* name,
                  const char* baseCode) {
  if (!code || !name || !baseCode) return 1;
  GeodAddedDatum record{};
  copyText(record.code, code, 5);
  copyText(record.baseCode, baseCode, 5);
  record.latOffset = latOffset;
  record.lonOffset = lonOffset;
  copyText(record.name, name, 50);
  return Geod_ListAppend(&g_addedDatums, &record) == 1 ? 0 : 1;
}

const GeodAddedDatum* Geod_FindAddedDatum(const char* code) {
  if (!code) return nullptr;
  for (int i = 0; i < g_addedDatums.count; ++i) {
    // Only 5 characters count, as in the stored code, so "ABCDEF" finds "ABCDE".
    // Geod_FindAddedDatumExact would not match it.
    if (std::strncmp(addedAt(i)->code, code, 5) == 0) return addedAt(i);
  }
  return nullptr;
}

const GeodAddedDatum* Geod_FindAddedDatumExact(const char* code) {
  if (!code) return nullptr;
  for (int i = 0; i < g_addedDatums.count; ++i) {
    if (std::strcmp(addedAt(i)->code, code) == 0) return addedAt(i);
  }
  return nullptr;
}

int Geod_RemoveAddedDatum(int index) { return Geod_ListRemove(&g_addedDatums, index) == 1 ? 0 : 1; }

const GeodAddedDatum* Geod_GetDatumList() { return addedAt(0); }

int Geod_GetDatumListCount() { return g_addedDatums.count; }

const void* Geod_GetDatumPairList() { return Geod_ListRecord(&g_datumPairs, 0); }

int Geod_GetDatumPairCount() { return g_datumPairs.count; }
