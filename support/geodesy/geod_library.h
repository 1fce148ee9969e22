#pragma once
// Counted start-up and shut-down of the geodesy library. The start-up empties
// the added-datum and datum-pair lists and fixes their record widths; no file is
// read.

inline constexpr int kGeodLibraryVersion = 1;

// 1 when the library is ready, 0 when it is not.
int Geod_InitLibrary();
void Geod_ReleaseLibrary();
int Geod_LibraryVersion();
