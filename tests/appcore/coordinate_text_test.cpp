// Reading latitudes and longitudes typed as text.

#include <gtest/gtest.h>

#include <cmath>

#include "appcore/coordinate_text.h"
#include "support/geodesy/angles.h"

namespace coordinate_text_test {

TEST(CoordinateText, ReadsDegreesMinutesAndSecondsWithHemisphereOrSign) {
  struct Case {
    const char* text;
    double degrees;
  };
  const Case cases[] = {
      {"47", 47},
      {"47 30", 47.5},
      {"47 30 36", 47.51},
      {"47\xB0 30.5' N", 47 + 30.5 / 60},
      {"47 30 s", -47.5},
      {"w 122 15", -122.25},
      {"122.25E", 122.25},
      {"-33.5", -33.5},
      {"+12 6", 12.1},
      {"90 N", 90},
      {"180 W", -180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double angle = 1234;
    ASSERT_TRUE(ParseCoordinateText(c.text, &angle));
    EXPECT_NEAR(angle * 180 / M_PI, c.degrees, 1e-9);
  }
}

TEST(CoordinateText, RefusalsLeaveTheAngle) {
  const char* refused[] = {
      "",            // no number
      "harbour",     // no digits
      "91 N",        // beyond the latitude limit
      "181 E",       // beyond the longitude limit
      "181",         // no letter: the longitude limit
      "90 0 1 N",    // the total beyond the limit
      "47 60",       // minutes of a full degree
      "47 30 60",    // seconds of a full minute
      "1.2.3",       // two points
      "-47 N",       // a sign with a letter
      "4-7",         // a sign after a digit
      "--47",        // two signs
      "1 2 3 4",     // four numbers
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    double angle = 1234;
    EXPECT_FALSE(ParseCoordinateText(text, &angle));
    EXPECT_EQ(angle, 1234);
  }
}

TEST(CoordinateText, WithoutWrappingLongitudesReachAFullCircle) {
  double angle = 0;
  EXPECT_FALSE(ParseCoordinateText("270 E", &angle));
  const int before = Geod_SetWrapDisabled(1);
  EXPECT_TRUE(ParseCoordinateText("270 E", &angle));
  EXPECT_NEAR(angle * 180 / M_PI, 270, 1e-9);
  Geod_SetWrapDisabled(before);
}

TEST(CoordinateText, OnlyTheFirst127CharactersCount) {
  struct Case {
    std::size_t blanks;  // before the text
    const char* text;
    bool read;
    double degrees;
  };
  const Case cases[] = {
      {120, "47 30 S", true, -47.5},     // the letter is character 127
      {120, "47 30  S", true, 47.5},     // the letter is character 128: no letter
      {120, "47 30 S 91", true, -47.5},  // what follows character 127 is not read
      {127, "5", false, 0},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(c.blanks, ' ') + c.text;
    SCOPED_TRACE(text.size());
    double angle = 1234;
    EXPECT_EQ(ParseCoordinateText(text, &angle), c.read);
    if (c.read) {
      EXPECT_NEAR(angle * 180 / M_PI, c.degrees, 1e-9);
    } else {
      EXPECT_EQ(angle, 1234);
    }
  }
}

}  // namespace coordinate_text_test
