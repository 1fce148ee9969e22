#include "kwlib/files/time_stamps.h"

#include <gtest/gtest.h>

#include "kwlib/maptool/file_listing.h"

namespace {

// Sets the library's clock to a local time for the life of the object.
class FixedClock {
 public:
  FixedClock(int year, int month, int day, int hour, int minute) {
    const std::time_t time = LocalPartsToTime(year, month, day, hour, minute, 15);
    kwlib::setClockForTesting([time] { return time; });
  }
  ~FixedClock() { kwlib::setClockForTesting({}); }
};

TEST(TimeStamps, PackedMinutesOfAKnownMoment) {
  FixedClock clock(2014, 2, 21, 10, 30);
  const std::uint32_t packed = PackedMinutesNow();
  EXPECT_EQ(packed, ((((3u * 13 + 2) * 32 + 21) * 24 + 10) * 60 + 30));
  EXPECT_EQ(packed, 1920150u);
  int year, month, day, hour, minute;
  PackedMinutes_Decode(packed, &year, &month, &day, &hour, &minute);
  EXPECT_EQ(year, 2014);
  EXPECT_EQ(month, 2);
  EXPECT_EQ(day, 21);
  EXPECT_EQ(hour, 10);
  EXPECT_EQ(minute, 30);
  EXPECT_EQ(kwlib::packedHoursNow(), ((3u * 12 + 2) * 31 + 21) * 24 + 10);
  EXPECT_EQ(kwlib::packedHoursNow(), 28786u);

  CalendarRecord now;
  LocalTimeNow(&now);
  EXPECT_EQ(now.year, 2014);
  EXPECT_EQ(now.second, 15);
  EXPECT_EQ(now.milliseconds, 0);
}

TEST(TimeStamps, DecodeRoundTripsEveryField) {
  for (int month : {1, 12})
    for (int day : {1, 31})
      for (int hour : {0, 23}) {
        int y, m, d, h, mi;
        PackedMinutes_Decode(kwlib::packMinutes(2030, month, day, hour, 59), &y, &m, &d, &h, &mi);
        EXPECT_EQ(y, 2030);
        EXPECT_EQ(m, month);
        EXPECT_EQ(d, day);
        EXPECT_EQ(h, hour);
        EXPECT_EQ(mi, 59);
      }
}

TEST(TimeStamps, LocalTimeHelpersRoundTrip) {
  const std::time_t time = LocalPartsToTime(2021, 7, 4, 13, 5, 9);
  int year, month, day, hour, minute, second;
  LocalTimeToParts(time, &year, &month, &day, &hour, &minute, &second);
  EXPECT_EQ(year, 2021);
  EXPECT_EQ(month, 7);
  EXPECT_EQ(day, 4);
  EXPECT_EQ(hour, 13);
  EXPECT_EQ(minute, 5);
  EXPECT_EQ(second, 9);
  LocalTimeToParts(time, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);  // any out may be null
}

}  // namespace
