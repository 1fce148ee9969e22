#pragma once
// Reduction of angles into their standard ranges, and the process-wide switch
// that stops longitude wrapping (the workbench turns wrapping off at start-up so
// that charts crossing 180° keep continuous longitudes).

// 0; the angle reduced in place to [0, 2π). A NaN or infinite angle becomes 0:
// arithmetic on missing values yields NaN, and callers expect a usable angle.
int Geod_Reduce2Pi(double* angleRad);
// The angle reduced to [0, 2π).
double Geod_NormalizeAngle2Pi(double angleRad);
// The angle reduced in place to (−π, π]; −π gives π.
void Geod_NormalizeAnglePi(double* angleRad);
// a − b reduced to (−π, π].
double Geod_AngleDifference(double aRad, double bRad);

// Remainder modulo π, then π subtracted above π/2 or added below −π/2.
void Geod_ReduceLatitude(double* latRad);
double Geod_NormalizeLatitude(double latRad);

// The wrap-disabled flag (0 at load).
int Geod_IsWrapDisabled();
// Sets the flag and returns the previous value.
int Geod_SetWrapDisabled(int disabled);
// Reduced to (−π, π] in place unless wrapping is disabled.
void Geod_WrapLongitude(double* lonRad);
double Geod_WrappedLongitude(double lonRad);
