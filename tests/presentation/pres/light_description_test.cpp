// Numbers with units, signal groups and light descriptions.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include "presentation/pres/pres_texts.h"

namespace {

// A whole value is written without decimals, any other with exactly one. 7.04 is not whole, so it
// becomes "7.0s" and not "7s". A null unit adds nothing after the number.
TEST(PresFormatNumber, WholeNumbersWithoutDecimals) {
  // 1e12 does not fit in 32 bits, so this case also guards against a whole-number path through a
  // plain int.
  const struct {
    double value;
    const char* unit;
    const char* text;
  } cases[] = {{15, "m", "15m"}, {2.5, "s", "2.5s"}, {-0.5, "m", "-0.5m"}, {10, "s", "10s"},
               {0, "M", "0M"},   {1e12, "m", "1000000000000m"}, {7.04, "s", "7.0s"}, {3, nullptr, "3"}};
  for (const auto& c : cases) {
    char buffer[32];
    EXPECT_STREQ(Pres_FormatNumber(buffer, sizeof buffer, c.value, c.unit), c.text) << c.value;
  }
  // Room for two characters and the terminator: "150m" is cut to "15" and stays a valid string.
  char small[3];
  EXPECT_STREQ(Pres_FormatNumber(small, sizeof small, 150, "m"), "15");
}

TEST(PresFormatNumber, DecimalPointWhateverTheLocale) {
  // setlocale returns the name of the locale it sets, in storage its next
  // call may overwrite: keep a copy of the one in force before.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // A null second argument only asks for the locale. "C", the locale a program starts in, stands
  // in if the query fails.
  const std::string saved = previous ? previous : "C";
  // On a machine without this locale setlocale returns null and changes nothing; the check then
  // runs in the locale already in force.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  char buffer[32];
  EXPECT_STREQ(Pres_FormatNumber(buffer, sizeof buffer, 2.5, "s"), "2.5s");
  // The locale belongs to the whole process, so later tests would inherit the decimal comma
  // without this.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Whole groups are compared, not their first digit: "(1)" goes but "(11)" stays. Text outside
// brackets is dropped too, so "no group" leaves an empty string.
TEST(PresSignalGroup, EmptyAndSingleGroupsAreDropped) {
  const struct {
    const char* group;
    const char* filtered;
  } cases[] = {{"(2)(1)", "(2)"}, {"(2+1)", "(2+1)"}, {"()", ""},    {"(1)", ""},
               {"(11)", "(11)"},  {"(3)tail", "(3)"}, {"no group", ""}, {"(2)()(4)", "(2)(4)"}};
  for (const auto& c : cases) {
    char output[32];
    EXPECT_STREQ(Pres_FilterSignalGroup(c.group, output, sizeof output), c.filtered) << c.group;
  }
}

// List values as S-57 stores them: the count first.
std::vector<std::uint8_t> list(std::initializer_list<std::uint8_t> values) {
  // One byte more than the values, for the count: list({1, 3}) gives 2, 1, 3. The attributes get
  // just a data pointer, so this count is how a reader knows where the list ends.
  std::vector<std::uint8_t> bytes(values.size() + 1);
  bytes[0] = static_cast<std::uint8_t>(values.size());
  std::size_t at = 1;
  for (const std::uint8_t value : values) bytes[at++] = value;
  return bytes;
}

TEST(PresLightDescription, CharacteristicsColoursAndRanges) {
  // The attribute structs hold pointers, so every value needs a named variable that outlives the
  // calls below. A field left unset counts as a missing attribute.
  const std::uint8_t flash = 2;
  const std::uint8_t occulting = 8;
  const std::uint8_t fixed = 1;
  const std::uint8_t flashLong = 14;
  const std::uint8_t quickLong = 25;
  const std::uint8_t two = 2;
  const double ten = 10;
  const double five = 5;
  const double twelveHalf = 12.5;
  const auto red = list({3});
  const auto whiteRed = list({1, 3});
  const auto white = list({1});
  const auto directionalHorizontal = list({1, 19});
  const auto temporaryPrivate = list({7, 8});
  // None of these values has a colour letter; light k shows that they are skipped without a trace.
  const auto unknownValues = list({0, 40, 200});

  // The parts come in a fixed order: a gives "Fl(3)R10s5M" from character, group, colour, period
  // and range. Where no group follows the character, a full stop separates it from the rest, as in
  // "Oc.WR12.5m".
  PresLightAttributes a;
  a.litchr = &flash;
  a.siggrp = "(3)";
  a.colour = red.data();
  a.sigper = &ten;
  a.valnmr = &five;
  PresLightAttributes b;
  b.litchr = &occulting;
  b.colour = whiteRed.data();
  b.height = &twelveHalf;
  PresLightAttributes c;
  c.litchr = &flash;
  c.siggrp = "(2)(1)";
  PresLightAttributes d;
  d.colour = white.data();
  // Character 14 joins two characters and shares the groups between them. "(2)(1)" gives
  // "Fl(2)+LFl.", the single group being dropped. With just one group, as in j, neither part shows
  // it: "Fl+LFl."
  PresLightAttributes e;
  e.litchr = &flashLong;
  e.siggrp = "(2)(1)";
  PresLightAttributes f;
  f.litchr = &flashLong;
  f.siggrp = "(1)(1)";
  PresLightAttributes g;
  g.catlit = directionalHorizontal.data();
  g.litchr = &fixed;
  PresLightAttributes h;
  h.mltylt = &two;
  h.litchr = &fixed;
  PresLightAttributes i;
  i.litchr = &quickLong;
  i.siggrp = "(3)(1)";
  PresLightAttributes j;
  j.litchr = &flashLong;
  j.siggrp = "(2)";
  PresLightAttributes k;
  k.litchr = &fixed;
  k.status = temporaryPrivate.data();
  k.colour = unknownValues.data();
  PresLightAttributes none;

  const struct {
    const PresLightAttributes* light;
    const char* text;
  } cases[] = {{&a, "Fl(3)R10s5M"}, {&b, "Oc.WR12.5m"},  {&c, "Fl(2)"},      {&d, ".W"},
               {&e, "Fl(2)+LFl."},  {&f, "Fl+LFl."},     {&g, "Dir(hor)F."}, {&h, "2F."},
               {&i, "Q(3)+LFl."},   {&j, "Fl+LFl."},     {&k, "F.(temp)(priv)"}, {&none, "."}};
  for (const auto& test : cases) {
    char output[64];
    EXPECT_STREQ(Pres_LightDescription(*test.light, output, sizeof output), test.text) << test.text;
  }
  // Four bytes hold three characters and the terminator, so the description stops inside its
  // group.
  char cut[4];
  EXPECT_STREQ(Pres_LightDescription(a, cut, sizeof cut), "Fl(");
}

TEST(PresLightDescription, LongSignalGroupsAreCutAt480Characters) {
  // Three characters at a time end at exactly 900, well over the limit, and 480 is a multiple of
  // three, so the cut falls between two groups.
  std::string groups;
  while (groups.size() < 900) groups += "(2)";
  const std::uint8_t flash = 2;
  PresLightAttributes light;
  light.litchr = &flash;
  light.siggrp = groups.c_str();
  // Larger than the whole text, so the limit on the groups does the cutting and not the buffer.
  std::vector<char> output(2000);
  const std::string text = Pres_LightDescription(light, output.data(), output.size());
  // "Fl" and 480 characters of the groups (160 of them); ending in a
  // bracket, the text gets no full stop.
  EXPECT_EQ(text, "Fl" + groups.substr(0, 480));
  const std::uint8_t many = 3;
  light.mltylt = &many;
  EXPECT_EQ(std::string(Pres_LightDescription(light, output.data(), output.size())).substr(0, 3), "3Fl");
}

}  // namespace
