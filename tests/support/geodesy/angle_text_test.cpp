/*
 * Checks printing an angle as text and reading it back, with exact characters, blank counts and
 * return codes. The printing tests feed a value, form flags and a number of decimals to
 * Geod_AngleToText, and the parsing tests feed text to the reader and compare the angle, the form
 * found and the decimals. A last test joins both halves by parsing printed text. Tables are
 * written in degrees and converted with kDeg, because the functions work in radians.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "support/geodesy/angle_text.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/geod_types.h"
#include "tests/support/geodesy/fixture.h"

namespace {

using geodesy_test::kDeg;

// Turns a null return into the visible text "<null>", so a table row can expect "no text" like any
// other string. The result is copied into a std::string because the buffer ends with the call.
std::string text(double degrees, int flags, int decimals) {
  char buffer[kGeodAngleTextSize];
  const char* out = Geod_AngleToText(degrees * kDeg, flags, decimals, buffer);
  return out ? std::string(out) : std::string("<null>");
}

}  // namespace

TEST(GeodAngleText, FormsFlagsAndDecimals) {
  struct Case {
    double degrees;
    int flags;
    int decimals;
    const char* expected;
  } cases[] = {
      // Degrees, minutes and seconds; the letter first or last.
      {55.75349, GEOD_TEXT_DEG_MIN_SEC | GEOD_TEXT_LETTER_FIRST | GEOD_TEXT_LATITUDE, 2, "N55\xB0" "45'12.56\""},
      {55.75349, GEOD_TEXT_DEG_MIN_SEC | GEOD_TEXT_LATITUDE, 2, " 55\xB0" "45'12.56\"N"},
      {-55.75349, GEOD_TEXT_DEG_MIN_SEC | GEOD_TEXT_LONGITUDE, 2, " 55\xB0" "45'12.56\"W"},
      // Compact degrees and minutes.
      {55.75349, GEOD_TEXT_COMPACT | GEOD_TEXT_LATITUDE, 3, "5545.209,N"},
      {-7.5, GEOD_TEXT_COMPACT | GEOD_TEXT_LONGITUDE, 1, "00730.0,W"},
      // Degrees and minutes, with and without signs and leading zeros.
      {55.75349, GEOD_TEXT_DEG_MIN | GEOD_TEXT_LATITUDE, 2, " 55\xB0" "45.21'N"},
      {55.75349, GEOD_TEXT_DEG_MIN | GEOD_TEXT_NO_SIGNS | GEOD_TEXT_LATITUDE, 1, " 55 45.2 N"},
      {5.5, GEOD_TEXT_DEG_MIN | GEOD_TEXT_LEADING_ZEROS | GEOD_TEXT_LATITUDE, 2, "05\xB0" "30.00'N"},
      {5.5, GEOD_TEXT_DEG_MIN | GEOD_TEXT_LEADING_ZEROS | GEOD_TEXT_LETTER_FIRST | GEOD_TEXT_LATITUDE, 2, "N5\xB0" "30.00'"},
      // Whole minutes.
      {55.75349, GEOD_TEXT_WHOLE_MINUTES | GEOD_TEXT_LATITUDE, 0, " 55 45'N"},
      {-12.5, GEOD_TEXT_WHOLE_MINUTES | GEOD_TEXT_LONGITUDE, 0, " 12 30'W"},
      {-123.5, GEOD_TEXT_WHOLE_MINUTES | GEOD_TEXT_LONGITUDE, 0, " 123 30'W"},
      // Decimal degrees with sign and letter.
      {55.75349, GEOD_TEXT_DECIMAL_DEGREES | GEOD_TEXT_LATITUDE, 4, "55.7535\xB0N"},
      {55.75349, GEOD_TEXT_DECIMAL_DEGREES | GEOD_TEXT_LETTER_FIRST | GEOD_TEXT_LATITUDE, 4, "N55.7535\xB0"},
      {12.5, GEOD_TEXT_DECIMAL_DEGREES | GEOD_TEXT_NO_SIGNS | GEOD_TEXT_LONGITUDE, 1, " 12.5 E"},
      // Signed decimal degrees.
      {-12.5, GEOD_TEXT_SIGNED_DEGREES | GEOD_TEXT_LONGITUDE, 3, "-12.500"},
      {12.5, GEOD_TEXT_SIGNED_DEGREES | GEOD_TEXT_LATITUDE, 0, "12"},
      // No form bit: no text.
      {12.5, GEOD_TEXT_LATITUDE, 2, "<null>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(c.degrees, c.flags, c.decimals), c.expected) << c.degrees << " flags " << c.flags;
  }
}

// Rounding has to happen before the split is final, or the text would show 60 minutes or 60
// seconds. 10.99999999° has 59.9999994 minutes, which prints as 60.00 and so becomes 11° 00.00'.
TEST(GeodAngleText, MinutesAndSecondsThatRoundTo60Carry) {
  EXPECT_EQ(text(10.99999999, GEOD_TEXT_DEG_MIN | GEOD_TEXT_LATITUDE, 2), " 11\xB0" "00.00'N");
  // A double carry: 59.996 seconds round to 60.00, which makes the 59 minutes 60, which makes the
  // 10 degrees 11.
  EXPECT_EQ(text(10 + 59.0 / 60 + 59.996 / 3600, GEOD_TEXT_DEG_MIN_SEC | GEOD_TEXT_LATITUDE, 2), " 11\xB0" "00'00.00\"N");
  EXPECT_EQ(text(10.9999, GEOD_TEXT_WHOLE_MINUTES | GEOD_TEXT_LATITUDE, 0), " 11 00'N");
  // Just below the rounding point nothing carries.
  EXPECT_EQ(text(10 + 59.99 / 60, GEOD_TEXT_DEG_MIN | GEOD_TEXT_LATITUDE, 2), " 10\xB0" "59.99'N");
}

// The mark stands for a missing angle and yields blanks, not null. With equal form and decimals a
// longitude takes one blank more than a latitude (14 against 13), and each further decimal adds
// one.
TEST(GeodAngleText, NoValueMarkPrintsBlanks) {
  char buffer[kGeodAngleTextSize];
  struct Case {
    int flags;
    int decimals;
    std::size_t blanks;
  } cases[] = {{GEOD_TEXT_DEG_MIN_SEC | GEOD_TEXT_LONGITUDE, 2, 14}, {GEOD_TEXT_DEG_MIN_SEC | GEOD_TEXT_LATITUDE, 2, 13}, {GEOD_TEXT_DEG_MIN | GEOD_TEXT_LATITUDE, 2, 10}, {GEOD_TEXT_DEG_MIN | GEOD_TEXT_LONGITUDE, 3, 12}, {GEOD_TEXT_DECIMAL_DEGREES | GEOD_TEXT_LATITUDE, 0, 11}};
  for (const Case& c : cases) {
    // The mark is passed as it is; scaling it by kDeg, as text() does with its argument, would
    // make it a different number.
    const char* out = Geod_AngleToText(kGeodNoValue, c.flags, c.decimals, buffer);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), std::string(c.blanks, ' ')) << c.flags;
  }
}

// NaN, a huge angle and a null buffer are each reported by a null return, so callers have to test
// the result before using it as a string.
TEST(GeodAngleText, UnprintableInputGivesNullAndLargeDecimalsStayInBuffer) {
  char buffer[kGeodAngleTextSize];
  EXPECT_EQ(Geod_AngleToText(std::numeric_limits<double>::quiet_NaN(), GEOD_TEXT_DEG_MIN | GEOD_TEXT_LATITUDE, 2, buffer), nullptr);
  EXPECT_EQ(Geod_AngleToText(1e300, GEOD_TEXT_DEG_MIN | GEOD_TEXT_LATITUDE, 2, buffer), nullptr);
  EXPECT_EQ(Geod_AngleToText(1.0, GEOD_TEXT_DEG_MIN | GEOD_TEXT_LATITUDE, 2, nullptr), nullptr);
  // Decimals are capped so every form fits the documented buffer size.
  for (int flags : {GEOD_TEXT_COMPACT | GEOD_TEXT_LONGITUDE, GEOD_TEXT_WHOLE_MINUTES | GEOD_TEXT_LONGITUDE, GEOD_TEXT_DEG_MIN | GEOD_TEXT_LONGITUDE, GEOD_TEXT_DEG_MIN_SEC | GEOD_TEXT_LONGITUDE, GEOD_TEXT_DECIMAL_DEGREES | GEOD_TEXT_LONGITUDE, GEOD_TEXT_SIGNED_DEGREES | GEOD_TEXT_LONGITUDE}) {
    // A longitude with three degree digits and a negative sign, asked for with 1000 decimals, puts
    // pressure on the buffer. The strict comparison below leaves room for the terminating zero.
    const char* out = Geod_AngleToText(-179.999 * kDeg, flags, 1000, buffer);
    ASSERT_NE(out, nullptr);
    EXPECT_LT(std::string(out).size(), kGeodAngleTextSize);
  }
  // Two decimals give 10 blanks in this form, so 8 are fixed; a total of 15 + 8 pins the cap at 15
  // decimals.
  EXPECT_EQ(std::string(Geod_AngleToText(kGeodNoValue, GEOD_TEXT_DEG_MIN | GEOD_TEXT_LATITUDE, 1000, buffer)).size(), 15u + 8u);
}

// The count of numbers decides the form: one is decimal degrees, two are degrees and minutes,
// three add seconds. Without a letter the text is taken as a latitude. S and W make the angle
// negative, and a comma serves as decimal point. "200 W" becomes -200 + 360 = 160.
TEST(GeodAngleParse, ReadsDegreesMinutesSecondsAndReportsForm) {
  struct Case {
    const char* text;
    double degrees;
    int form;
    int decimals;
  } cases[] = {
      {"37\xB0" "37.5'E", 37.625, GEOD_TEXT_LONGITUDE | GEOD_TEXT_DEG_MIN, 1},
      {"  55 45 12.56 N", 55 + 45.0 / 60 + 12.56 / 3600, GEOD_TEXT_LATITUDE | GEOD_TEXT_DEG_MIN_SEC, 2},
      {"12,25S", -12.25, GEOD_TEXT_LATITUDE | GEOD_TEXT_DECIMAL_DEGREES, 2},
      {"33\xC2\xB0 15' W", -33.25, GEOD_TEXT_LONGITUDE | GEOD_TEXT_DEG_MIN, 0},  // UTF-8 degree sign: both bytes are separators
      {"12.5", 12.5, GEOD_TEXT_LATITUDE | GEOD_TEXT_DECIMAL_DEGREES, 1},
      {"-12.5", -12.5, GEOD_TEXT_LATITUDE | GEOD_TEXT_DECIMAL_DEGREES, 1},  // a leading minus keeps its sign
      {"200 W", 160.0, GEOD_TEXT_LONGITUDE | GEOD_TEXT_DECIMAL_DEGREES, 0},  // longitudes are wrapped
      {"5 .5 N", 5.5, GEOD_TEXT_LATITUDE | GEOD_TEXT_DECIMAL_DEGREES, 1},   // a blank before the last point is dropped
      {"N55\xB0" "45'12.56\"", 55 + 45.0 / 60 + 12.56 / 3600, GEOD_TEXT_LATITUDE | GEOD_TEXT_DEG_MIN_SEC, 2},  // letter first
      {"w 7 30", -7.5, GEOD_TEXT_LONGITUDE | GEOD_TEXT_DEG_MIN, 0},
  };
  for (const Case& c : cases) {
    double angle = 0.0;
    // The outputs start at -1, a value no row expects, so a parser that left them unwritten would
    // fail.
    int form = -1, decimals = -1;
    ASSERT_EQ(Geod_ParseAngleEx(c.text, &angle, &form, &decimals), 0) << c.text;
    EXPECT_NEAR(angle, c.degrees * kDeg, 1e-12) << c.text;
    EXPECT_EQ(form, c.form) << c.text;
    EXPECT_EQ(decimals, c.decimals) << c.text;
  }
}

// The refused texts cover missing numbers or letters, minutes or seconds of 60, a fourth number, a
// minus sign together with a letter, two letters, and "90 0 1 N", one second past the pole.
TEST(GeodAngleParse, RefusesBadTextAndClampsThePole) {
  for (const char* bad : {"", "abc", "91 N", "10 60 N", "10 5 60 N", "1 2 3 4", "361 E", "90 0 1 N", "-12 S",
                          "1.2.3", "E", "N 12 S", "N"}) {
    double angle = 123.0;
    EXPECT_EQ(Geod_ParseAngle(bad, &angle), 1) << bad;
  }
  EXPECT_EQ(Geod_ParseAngle(nullptr, nullptr), 1);
  double angle = 0.0;
  EXPECT_EQ(Geod_ParseAngle("12", nullptr), 1);
  // The pole returns 1 but still writes an angle, clamped about 1.7e-11 rad (1e-9 degrees) short
  // of π/2. A caller that ignores the return code therefore gets a usable latitude here.
  EXPECT_EQ(Geod_ParseAngle("90N", &angle), 1);
  EXPECT_EQ(angle, 1.5707963267774432);
  EXPECT_EQ(Geod_ParseAngle("90 S", &angle), 1);
  EXPECT_EQ(angle, -1.5707963267774432);
  EXPECT_EQ(Geod_ParseAngle("89 59.9 N", &angle), 0);
}

// Decimal degrees are the coarsest form at four decimals: 12.3456789 prints as 12.3457, an error
// of about 2e-5, which sets the 1e-4 tolerance. The signed form has no letter and reads back
// because unlettered text counts as latitude.
TEST(GeodAngleParse, ReadsBackWhatItPrints) {
  char buffer[kGeodAngleTextSize];
  for (double degrees : {0.0, 12.3456789, -45.5, 89.999}) {
    for (int flags : {GEOD_TEXT_DEG_MIN | GEOD_TEXT_LATITUDE, GEOD_TEXT_DEG_MIN_SEC | GEOD_TEXT_LATITUDE, GEOD_TEXT_DECIMAL_DEGREES | GEOD_TEXT_LATITUDE, GEOD_TEXT_DEG_MIN_SEC | GEOD_TEXT_LETTER_FIRST | GEOD_TEXT_LATITUDE, GEOD_TEXT_SIGNED_DEGREES | GEOD_TEXT_LATITUDE}) {
      ASSERT_NE(Geod_AngleToText(degrees * kDeg, flags, 4, buffer), nullptr);
      double angle = 0.0;
      ASSERT_EQ(Geod_ParseAngle(buffer, &angle), 0) << buffer;
      EXPECT_NEAR(angle / kDeg, degrees, 1e-4) << buffer;
    }
  }
}
