// The coordinate table's labels: the angle text and the parsing of edited
// latitudes, longitudes and angles with their placeholders repaired.

#include <gtest/gtest.h>

#include <cmath>

#include "workspace/geo_sheet_labels.h"

namespace {

constexpr double kDegree = M_PI / 180;

TEST(GeoSheetLabels, AnglesShowDegreesWithTheSign) {
  EXPECT_EQ(GeoSheet_FormatAngle(M_PI / 2, 2), "   90.00\xB0");
  EXPECT_EQ(GeoSheet_FormatAngle(-M_PI, 0), "    -180\xB0");
  EXPECT_EQ(GeoSheet_FormatAngle(M_PI / 4, 3), "  45.000\xB0");
}

TEST(GeoSheetLabels, AnglesReadTheirLeadingNumber) {
  const struct {
    const char* text;
    double degrees;
  } cases[] = {{"abc", 0}, {"45", 45}, {"  -90.5\xB0 xyz", -90.5}, {"", 0}, {"1e1", 10}};
  for (const auto& c : cases) {
    double angle = 1234;
    EXPECT_EQ(GeoSheet_ParseAngle(c.text, &angle), 1) << c.text;
    EXPECT_NEAR(angle, c.degrees * kDegree, 1e-12) << c.text;
  }
}

TEST(GeoSheetLabels, LatitudesAndLongitudesWithPlaceholders) {
  const struct {
    bool latitude;
    const char* text;
    bool read;
    double degrees;
  } cases[] = {
      {true, "_5 30 00", true, 5.5},      // first character repaired to 0, hemisphere N
      {true, "_5 _0 _0", true, 5},
      {true, "55 30 00S", true, -55.5},
      {true, "5 30", true, 5.5},          // short labels are read as they stand
      {true, "95 00 00", false, 0},
      {false, "12 30", true, 12.5},       // hemisphere E by default
      {false, "012 _0 _0W", true, -12},
      {false, "012 30 00", true, 12.5},
      {false, "", false, 0},
  };
  for (const auto& c : cases) {
    double value = 1234;
    const int read = c.latitude ? GeoSheet_ParseLatitude(c.text, &value) : GeoSheet_ParseLongitude(c.text, &value);
    EXPECT_EQ(read, c.read ? 1 : 0) << c.text;
    if (c.read) {
      EXPECT_NEAR(value, c.degrees * kDegree, 1e-9) << c.text;
    } else {
      EXPECT_EQ(value, 1234) << c.text;
    }
  }
}

}  // namespace
