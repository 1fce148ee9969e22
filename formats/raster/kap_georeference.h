#pragma once
// The georeference of a BSB/KAP chart: the header's reference points,
// projection, datum, scale and parameters (the KNP/, ARC/ and KNQ/ blocks)
// become a projection record, measured once against two reference points
// so that its plane units are the chart's pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

inline constexpr double PIC_KAP_ABSENT = -1e20;
inline constexpr std::int32_t PIC_KAP_NO_ZONE = 2147483647;

struct KapCalibration {
  std::int32_t width = 0;
  std::int32_t height = 0;
  double resolution = 96.0;  // dots per inch
  std::string projectionName;
  std::string datumName;
  std::int32_t zone = PIC_KAP_NO_ZONE;
  double scale = PIC_KAP_ABSENT;
  double projectionParameter = PIC_KAP_ABSENT;
  double param1 = PIC_KAP_ABSENT;
  double param2 = PIC_KAP_ABSENT;
  double param3 = PIC_KAP_ABSENT;
  double param4 = PIC_KAP_ABSENT;
  double arc[4] = {PIC_KAP_ABSENT, PIC_KAP_ABSENT, PIC_KAP_ABSENT, PIC_KAP_ABSENT};  // ARC/ P3 .. P6
  double knq[4] = {PIC_KAP_ABSENT, PIC_KAP_ABSENT, PIC_KAP_ABSENT, PIC_KAP_ABSENT};  // KNQ/ P3 .. P6
  std::vector<GeodGeoPoint> geoPoints;  // "REF/" latitude, longitude in radians
  std::vector<GeodXY> pixelPoints;      // their pixel x, y
};

// 0 read; 1 the header cannot be read, has no colours or no size.
int Pic_ReadKapCalibration(const char* path, KapCalibration* calibration);
// 0 and the record filled; 1 no calibration or no reference point.
int Pic_GeoreferenceKap(const char* path, GeodProjection* record);
// One pass of the georeferencing (measuring: origin at the reference point
// nearest the north-west, resolution factor 1; it fills factor and the
// geographic positions of the first and last pixel). 0, or 1 without
// reference points.
int Pic_KapGeoreference(GeodGeoPoint* corner1, GeodGeoPoint* corner2, const KapCalibration& calibration,
                        GeodProjection* record, bool measuring, double* factor);

// Index of the "GD=" name in the datum table (code out, 6 bytes), or -1.
int Pic_KapDatumCode(const char* name, char code[6]);
// The projection of a "PR=" name ('Rm', 'Sg', 'MU', 'Cp', 'Bl', 'Ts'), or 0.
std::uint32_t Pic_KapProjectionKind(double param1, const char* name);
