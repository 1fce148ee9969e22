#pragma once
// Geographic helpers the raster-chart georeferencers share, and the screen
// resolution they assume (96 dots per inch unless the workbench sets the
// display's own).

#include <array>
#include <cstddef>

#include "support/geodesy/geod_types.h"

// North, west, south, east (radians) of (latitude, longitude) points. The
// longitudes take the plain range when it spans at most π, else the
// narrower of the plain and the across-180° range (the plain one on a tie).
// No points give north −9, west 9, south 9, east −9.
std::array<double, 4> Pic_GeoBoundingBox(const GeodGeoPoint* points, std::size_t count);
// |north − south| and east − west (plus 2π when negative).
GeodGeoPoint Pic_GeoExtent(const std::array<double, 4>& box);
// The first standard scale not below value; 500000000 above all of them.
double Pic_RoundScale(double value);
// Index of the list point nearest by rhumb line (a later point wins only
// when strictly nearer), copied to out; -1 and out untouched for none.
int Pic_NearestPoint(const GeodGeoPoint& point, const GeodGeoPoint* list, int count, GeodGeoPoint* out);
// For corners[0] and corners[1], the index of the nearest list point (-1
// for an empty list); null outputs are not written.
void Pic_NearestToCorners(const GeodGeoPoint* list, int count, const GeodGeoPoint corners[2], int* first, int* second);

int Pic_GetScreenDpi();
void Pic_SetScreenDpi(int dpi);
