#pragma once
// Datums added at run time (by the GeoTIFF reader and the workspace): a code of
// up to 5 characters based on a datum of the built-in table, with a latitude and
// longitude offset applied before a shift from it. Held in memory only; the
// library's init empties the list and its release frees it.

#include <cstdint>

struct GeodAddedDatum {
  char code[6];
  char baseCode[6];
  double latOffset;  // radians
  double lonOffset;  // radians
  char name[56];
};
static_assert(sizeof(GeodAddedDatum) == 88, "added-datum records are 88 bytes wide");

inline constexpr int kGeodAddedDatumSize = 88;
// Datum-pair records: nothing in the system adds any, so their fields are not
// defined here; only the list and its width exist.
inline constexpr int kGeodDatumPairSize = 168;

// 0 when appended; 1 when a text is null or the list cannot grow (also before
// the library is initialised). The code is cut to 5 characters, the base code
// to 5 and the name to 50.
int Geod_AddDatum(double latOffset, double lonOffset, const char* code, const char* name,
                  const char* baseCode);
// The first added datum whose code matches on its first 5 characters, or null.
const GeodAddedDatum* Geod_FindAddedDatum(const char* code);
// The first added datum whose code is exactly code, or null.
const GeodAddedDatum* Geod_FindAddedDatumExact(const char* code);
// 0 when the added datum at that index (from 0) was removed, else 1.
int Geod_RemoveAddedDatum(int index);

// First record and count; null when the list is empty.
const GeodAddedDatum* Geod_GetDatumList();
int Geod_GetDatumListCount();
const void* Geod_GetDatumPairList();
int Geod_GetDatumPairCount();

// Used by the library's init and release.
bool geodResetDatumLists();
void geodFreeDatumLists();
