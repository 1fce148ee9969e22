// The message view's text without its window: line prefixes by code, the
// references kept one a shown line, the fill limit, and positions read from
// a line's words.

#include "workspace/ctx_message_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MessageText, PrefixesByCode) {
  const struct {
    int code;
    const char* prefix;
  } cases[] = {{0, ""},
               {12, " ERROR LG0012: "},
               {200, " ERROR LG0200: "},
               {201, " ERROR GG0201: "},
               {5000, " ERROR GG5000: "},
               {5001, " ERROR TG5001: "},
               {-7, " Warning LG0007: "},
               {-300, " Warning GG0300: "},
               {-12345, " Warning TG12345: "}};
  for (const auto& c : cases) EXPECT_EQ(CtxMessageText::CodePrefix(c.code), c.prefix) << c.code;
}

TEST(MessageText, EveryShownLineKeepsItsMessagesElement) {
  CtxMessageText text;
  EXPECT_EQ(text.AddLine("first", {1, 7, 0, 0, 0}), "first\r\n");
  EXPECT_EQ(text.AddLine("two\r\nlines", {2, 9, 0, 0, 0}), "two\r\nlines\r\n");
  EXPECT_EQ(text.AddLine("cr\ralone", {-1, -1, 0, 0, 0}), "cr\ralone\r\n");
  const std::vector<CtxLineReference> wanted{
      {1, 7, 0, 0, 0}, {2, 9, 0, 0, 0}, {2, 9, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}};
  EXPECT_EQ(text.References(), wanted);
  EXPECT_EQ(CtxMessageText::ShownText(text.Text()), "first\ntwo\nlines\ncr\nalone\n");
}

// The shown text ends every line with a newline alone: a carriage return,
// with the newline after it or without, becomes one newline, wherever it is.
TEST(MessageText, ShownTextTurnsEachLineEndIntoOneNewline) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"", ""},           {"plain", "plain"},   {"\r", "\n"},         {"\r\n", "\n"},
      {"\n", "\n"},       {"\n\r", "\n\n"},     {"\r\n\n", "\n\n"},    {"a\r\r\nb", "a\n\nb"},
      {"a\rb\r", "a\nb\n"}, {"x\r\ny\r\n", "x\ny\n"}, {"\r\rz", "\n\nz"},
  };
  for (const auto& c : cases) EXPECT_EQ(CtxMessageText::ShownText(c.text), c.shown) << testing::PrintToString(c.text);
}

TEST(MessageText, AFullTextShowsTheNoticeOnceAndThenNothingUntilCleared) {
  CtxMessageText text;
  text.SetTextLimit(CtxMessageText::kNoticeReserve + 10);
  EXPECT_EQ(text.AddLine("four", {1, 1, 0, 0, 0}), "four\r\n");
  EXPECT_EQ(text.AddLine("more", {1, 2, 0, 0, 0}), "more\r\n") << "the limit is checked before a line";
  EXPECT_EQ(text.AddLine("late", {1, 3, 0, 0, 0}), CtxMessageText::kFullNotice);
  EXPECT_TRUE(text.IsFull());
  EXPECT_EQ(text.AddLine("later", {1, 4, 0, 0, 0}), "");
  EXPECT_EQ(text.References().size(), 2u) << "the notice has no element";
  text.Clear();
  EXPECT_FALSE(text.IsFull());
  EXPECT_TRUE(text.References().empty());
  EXPECT_EQ(text.AddLine("again", {1, 5, 0, 0, 0}), "again\r\n");
}

TEST(MessageText, ALatitudeAColonAndALongitudeNameAPosition) {
  constexpr double kDegree = M_PI / 180;
  // Built apart from the table: gcc 12 warns wrongly about a long string made
  // inside an aggregate's initialiser.
  std::string pastTheReadCharacters(490, 'x');
  pastTheReadCharacters.append(" 47N : 9E");
  const struct {
    std::string line;
    bool found;
    double lat, lon;  // degrees
  } cases[] = {
      {"Harbour -- 47N : 9E", true, 47, 9},
      {"light at 47.5S : 122.25W seen", true, -47.5, -122.25},
      {"47N 9E without the colon", false, 0, 0},
      {"ratio 3 : 4", true, 3, 4},
      {"north of 95N : 9E", false, 0, 0},
      {"broken 47N : east 48N : 8E", true, 48, 8},
      {": 9E", false, 0, 0},
      {"", false, 0, 0},
      {pastTheReadCharacters, false, 0, 0},
  };
  for (const auto& c : cases) {
    GeodGeoPoint point{};
    ASSERT_EQ(CtxMessageText::FindGeoPoint(c.line, point), c.found) << c.line;
    if (!c.found) continue;
    EXPECT_NEAR(point.lat, c.lat * kDegree, 1e-9) << c.line;
    EXPECT_NEAR(point.lon, c.lon * kDegree, 1e-9) << c.line;
  }
}

}  // namespace
