#pragma once
// The labels of the geometry sheet's coordinate table: an angle shown with
// a degree sign, and latitudes, longitudes and angles edited in place.
// Label texts are in the ANSI code page.

#include <string>

// The angle (radians) in degrees with "% 8.*lf" and the degree sign, in the
// ANSI code page (the sign kept wherever the page has one).
std::string GeoSheet_FormatAngle(double angleRad, int decimals);
// The text's leading number in degrees (0 without one) as radians; always 1.
int GeoSheet_ParseAngle(const char* text, double* angleRad);
// A longitude or latitude label, its typing placeholders ("_" or blanks in
// fixed places) repaired first; the default hemisphere is E or N. 1 when
// read (value set), else 0.
int GeoSheet_ParseLongitude(const char* text, double* value);
int GeoSheet_ParseLatitude(const char* text, double* value);
