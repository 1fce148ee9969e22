#pragma once
// The built-in table of 271 datums. Row order is a contract: shift records keep
// row indices, rows name each other by index, and projection records name a
// datum by its code. Each row but the last links its datum with a reference row
// (0 "PUK" or 2 "W84"): X(to) = H(X(from)) + (dx, dy, dz).

#include <cstdint>

#include "support/geodesy/ellipsoid.h"
#include "support/geodesy/geod_types.h"

inline constexpr int kGeodDatumRowCount = 271;
inline constexpr int kGeodDatumPulkovo = 0;  // row "PUK"
inline constexpr int kGeodDatumWgs84 = 2;    // row "W84"
inline constexpr int kGeodDatumCodeSize = 8;
inline constexpr int kGeodDatumNameSize = 52;

struct GeodDatumRow {
  std::int16_t fromIndex;
  std::int16_t toIndex;
  double dx, dy, dz;             // metres
  const double* rotations;       // rx, ry, rz (radians), scale difference; or null
  char code[kGeodDatumCodeSize];
  std::int32_t ellipsoid;        // index into the ellipsoid table; −1 for "Inp"
  char name[kGeodDatumNameSize];
  std::int32_t key;              // S-57 horizontal datum number; 0 for none
};

extern const GeodDatumRow kGeodDatumRows[kGeodDatumRowCount];

const GeodDatumRow* Geod_GetDatumTable();
int Geod_GetDatumTableCount();

// The code of the first row with that key, or null.
const char* Geod_FindDatumByKey(int key);

// Index of the first row whose code is exactly code, or −1.
int Geod_FindDatumIndex(const char* code);

// Finds the row of code that hangs on the reference row (0 or 2) as its from or
// to index and loads its ellipsoid into the output. 0 and the row index; 1 when
// no such row exists or its ellipsoid cannot be loaded.
int Geod_FindDatumRow(const char* code, GeodEllipsoid* ellipsoid, int reference, int* rowIndex);

// The row's rotations as a Helmert step; false when the row has none.
bool Geod_DatumRowHelmert(const GeodDatumRow& row, GeodHelmert* out);
