// Attribute rows: stored values to text and back, null and absent values,
// refusals of typed text, dates.

#include <cfloat>

#include "tests/editor/attr_fixture.h"

namespace editor_test {
namespace {

using editor::AttrRow;

// Stored layouts and their texts, one case per type. Enumeration and list numbers count from 1, so
// 3 is "three"; a list starts with its count and shows "; " after each entry. TIME holds seconds,
// 5 * 3600 + 7 * 60 = 18420 for 05:07, and DATE holds the decimal digits year, month, day. PREFIX
// hides three head bytes and shows the text after them.
TEST_F(AttrFixture, EveryTypeRoundTripsThroughItsText) {
  const struct {
    const char* attr;
    Bytes value;
    const char* shown;
  } cases[] = {
      {"ENUM", {3}, "three"},
      {"ENUM16", le(2, 2), "b"},
      {"LIST", {2, 1, 3}, "one; three; "},
      {"LIST16", {2, 0, 1, 0, 3, 0}, "a; c; "},
      {"REAL", f64(-2.5), "-2.500000"},
      {"REAL1", f64(12.5), "12.5"},
      {"SMALL", {0xFB}, "-5"},
      {"SHORT", le(static_cast<std::uint16_t>(-300), 2), "-300"},
      {"INT", le(static_cast<std::uint32_t>(-70000), 4), "-70000"},
      {"UBYTE", {200}, "200"},
      {"USHORT", le(60000, 2), "60000"},
      {"UINT", le(4000000000u, 4), "4000000000"},
      {"TIME", le(5 * 3600 + 7 * 60, 4), "05:07"},
      {"DATE", le(20070305, 4), "05.03.2007"},
      {"CODE", {'U', 'S'}, "US"},
      {"TEXT", text("hello|world"), "hello|world"},
      {"WIDE", {'h', 0, 'i', 0, 0, 0}, "hi"},
      {"PREFIX", {7, 8, 9, 'a', 'b', 0}, "ab"},
  };
  for (const auto& c : cases) {
    FakeEditor edit;
    AttrRow r = row(c.attr, &edit);
    // No length is passed. The row finds the end from the type: a fixed width, a leading count or
    // a closing zero.
    r.SetValue(c.value.data());
    EXPECT_EQ(r.text, c.shown) << c.attr;
    bool present = false;
    EXPECT_EQ(stored(r, &present), c.value) << c.attr;
    EXPECT_TRUE(present) << c.attr;
    // These four types are picked from a list of values, so the typing half of the test does not
    // apply to them.
    if (r.Type() == 1 || r.Type() == 2 || r.Type() == 14 || r.Type() == 22) {
      EXPECT_EQ(edit.text, "") << c.attr << ": chosen values have no edit window text";
      continue;
    }
    EXPECT_EQ(edit.text, c.shown) << c.attr;
    // Typed back, the text gives the same stored value; type 13 keeps its head bytes.
    edit.Type(c.shown);
    // The text is typed into the same row. A fresh PREFIX row would have zero head bytes and could
    // not give back 7, 8, 9.
    EXPECT_EQ(r.CommitText(), 1) << c.attr;
    EXPECT_EQ(stored(r), c.value) << c.attr;
    EXPECT_EQ(r.modified, 1) << c.attr;
  }
  EXPECT_TRUE(messages.empty());
}

// Signed numbers and reals use their largest value as null, unsigned numbers, times and dates use
// all bits set, and texts use the empty text. A null is a present value: it shows "..." and is
// different from an absent one.
TEST_F(AttrFixture, NullValuesShowDotsAndTypingDotsStoresThem) {
  const struct {
    const char* attr;
    Bytes null;
  } cases[] = {
      {"REAL", f64(DBL_MAX)},  {"REAL1", f64(DBL_MAX)}, {"SMALL", {127}},     {"SHORT", le(0x7FFF, 2)},
      {"INT", le(0x7FFFFFFF, 4)}, {"UBYTE", {255}},     {"USHORT", le(0xFFFF, 2)}, {"UINT", le(0xFFFFFFFF, 4)},
      {"TIME", le(0xFFFFFFFF, 4)}, {"DATE", le(0xFFFFFFFF, 4)}, {"CODE", {0, 0}}, {"TEXT", {0}},
      {"WIDE", {0, 0}},        {"PREFIX", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    FakeEditor edit;
    AttrRow r = row(c.attr, &edit);
    r.SetValue(c.null.data());
    EXPECT_EQ(r.text, "...") << c.attr;
    bool present = false;
    EXPECT_EQ(stored(r, &present), c.null) << c.attr;
    EXPECT_TRUE(present) << c.attr;

    // A fresh absent row, so the null read back below must come from the typed dots and not from
    // the value loaded above.
    AttrRow typed = row(c.attr, &edit);
    edit.Type("...");
    EXPECT_EQ(typed.CommitText(), 1) << c.attr;
    EXPECT_EQ(typed.text, "...") << c.attr;
    EXPECT_EQ(stored(typed, &present), c.null) << c.attr;
    EXPECT_TRUE(present) << c.attr;
  }
  // Enumerations show their null value as nothing: the attribute is absent.
  for (const char* attr : {"ENUM", "ENUM16"}) {
    AttrRow r = row(attr);
    // Two zero bytes serve both types: ENUM reads one of them, ENUM16 reads both.
    r.SetValue(Bytes{0, 0}.data());
    EXPECT_EQ(r.text, "") << attr;
    bool present = true;
    stored(r, &present);
    EXPECT_FALSE(present) << attr;
  }
  // Lists show "..." and give the empty list.
  AttrRow list = row("LIST");
  // A lone count of zero, the list without entries.
  list.SetValue(Bytes{0}.data());
  EXPECT_EQ(list.text, "...");
  EXPECT_EQ(stored(list), Bytes{0});
}

TEST_F(AttrFixture, AbsentValues) {
  // An empty text makes the attribute absent.
  FakeEditor edit;
  AttrRow number = row("INT", &edit);
  number.SetValue(le(42, 4).data());
  edit.Type("");
  EXPECT_EQ(number.CommitText(), 1);
  bool present = true;
  // The bytes are the same as for a typed "...", which stores the null. Only the result of
  // GetValue tells that this row is absent.
  EXPECT_EQ(stored(number, &present), le(0x7FFFFFFF, 4));
  EXPECT_FALSE(present);

  // Enumeration number count + 1 is "no value": absent, nothing shown.
  AttrRow kind = row("ENUM");
  // ENUM has three values, so 4 is the number one past the last.
  kind.SetValue(Bytes{4}.data());
  EXPECT_EQ(kind.text, "");
  stored(kind, &present);
  EXPECT_FALSE(present);
  kind.SetValue(Bytes{2}.data());
  EXPECT_EQ(kind.text, "two");

  // A list of zeros shows "; " per element and writes back zeros.
  AttrRow zeros = row("LIST16");
  // A two-byte count of 3 followed by three two-byte zeros. Zero names no value, so only the
  // separators are shown.
  zeros.SetValue(Bytes{3, 0, 0, 0, 0, 0, 0, 0}.data());
  EXPECT_EQ(zeros.text, "; ; ; ");
  EXPECT_EQ(stored(zeros, &present), (Bytes{3, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(present);

  // Nothing typed: nothing to commit.
  AttrRow untouched = row("INT", &edit);
  // CommitText has three results: 0 when the editor is unmodified, 1 when the commit went through
  // and -1 when the text was refused.
  EXPECT_EQ(untouched.CommitText(), 0);
  // Chosen types are committed by their choosers only.
  AttrRow chosen = row("ENUM", &edit);
  edit.Type("two");
  EXPECT_EQ(chosen.CommitText(), 1);
  // The result 1 does not mean that something was stored: for a chosen type the typed text is
  // passed over and the row stays empty.
  EXPECT_EQ(chosen.text, "");
}

// Typed text that cannot be taken gives -1 and one message, and leaves the row untouched. "-5" in
// UBYTE breaks the upper limit because an unsigned number is read with wrap-around and becomes
// huge. LIMINT has a maximum of 10.9, cut to 10, so 11 is refused and the message names 10.
// 3000000000 and 4294967296 do not fit four bytes and get the same message as text that is no
// number.
TEST_F(AttrFixture, RefusedTextsShowTitleAndReasonAndKeepTheRow) {
  const struct {
    const char* attr;
    const char* typed;
    const char* message;
  } cases[] = {
      {"UBYTE", "-5", "Unsigned byte: Value must not be greater then 255"},
      {"UBYTE", "256", "Unsigned byte: Value must not be greater then 255"},
      {"LIMUBY", "9", "Limited byte: Value must not be less then 10"},
      {"LIMUBY", "201", "Limited byte: Value must not be greater then 200"},
      {"SMALL", "-129", "Small: Value must not be less then -128"},
      {"SMALL", "128", "Small: Value must not be greater then 127"},
      {"SHORT", "40000", "Short: Value must not be greater then 32767"},
      {"LIMINT", "-6", "Limited: Value must not be less then -5"},
      {"LIMINT", "11", "Limited: Value must not be greater then 10"},
      {"LIMREAL", "0.25", "Limited real: Value must be equal or greater then 0.5"},
      {"LIMREAL", "3", "Limited real: Value must be equal or less then 2.5"},
      {"REAL", "abc", "Real: Real value required..."},
      {"INT", "x1", "Integer: Signed integer value required..."},
      {"INT", "3000000000", "Integer: Signed integer value required..."},
      {"UINT", "4294967296", "Unsigned: Unsigned integer value required..."},
      {"TIME", "noon", "Time: Time format HH:MM or HH:MM DD.MM.YYYY required"},
      {"DATE", "5-3-07", "Date: Date format DD.MM.YYYY required"},
      {"DATE", "32.01.2000", "Date: Date format DD.MM.YYYY required"},
      {"DATE", "1.13.2000", "Date: Date format DD.MM.YYYY required"},
  };
  for (const auto& c : cases) {
    // Both records are emptied for each case, so the single message and style below belong to this
    // text.
    messages.clear();
    styles.clear();
    FakeEditor edit;
    AttrRow r = row(c.attr, &edit);
    const Bytes before = stored(r);
    const std::string shown = r.text;
    edit.Type(c.typed);
    EXPECT_EQ(r.CommitText(), -1) << c.attr << " " << c.typed;
    ASSERT_EQ(messages.size(), 1u) << c.attr << " " << c.typed;
    EXPECT_EQ(messages[0], c.message);
    // The style may carry other bits besides the icon, so the mask picks out the icon part before
    // comparing.
    EXPECT_EQ(styles[0] & platform::ui::kIconMask, platform::ui::kIconError);
    EXPECT_EQ(stored(r), before) << c.attr;
    EXPECT_EQ(r.text, shown) << c.attr;
    EXPECT_EQ(r.modified, 0) << c.attr;
  }
}

// Reading stops at the first character that does not belong to the number: leading blanks and the
// trailing "xyz" are ignored, and -2147483648, the smallest INT, is taken. CODE has two
// characters; letters become capitals and a single one is filled up with a zero byte.
TEST_F(AttrFixture, TakenNumbersWithinTheirLimits) {
  const struct {
    const char* attr;
    const char* typed;
    Bytes value;
  } cases[] = {
      {"LIMINT", "10", le(10, 4)},  // a limit of 10.9 is truncated to 10
      {"LIMINT", "-5", le(static_cast<std::uint32_t>(-5), 4)},
      {"REAL", "-1.5", f64(-1.5)},  // no "min": negative numbers are fine
      {"LIMREAL", "2.5", f64(2.5)},
      {"UINT", "-5", le(0xFFFFFFFB, 4)},  // read as "%lu" reads it
      {"INT", "  -2147483648xyz", le(0x80000000, 4)},
      {"CODE", "de", {'D', 'E'}},
      {"CODE", "x", {'X', 0}},
  };
  for (const auto& c : cases) {
    FakeEditor edit;
    AttrRow r = row(c.attr, &edit);
    edit.Type(c.typed);
    EXPECT_EQ(r.CommitText(), 1) << c.attr << " " << c.typed;
    EXPECT_EQ(stored(r), c.value) << c.attr << " " << c.typed;
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(AttrFixture, DatesTypedAndShown) {
  const struct {
    const char* typed;
    std::uint32_t value;
    const char* shown;
  } cases[] = {
      {"5.3.07", 20070305, "05.03.2007"},
      {"??.??.1999", 19990000, "??.??.1999"},
      {"--.--.1999", 19990000, "??.??.1999"},
      {"1/1/50", 19500101, "01.01.1950"},
      {"31 12 49", 20491231, "31.12.2049"},
      {"0.0.0", 0, "??.??.????"},
  };
  for (const auto& c : cases) {
    FakeEditor edit;
    AttrRow r = row("DATE", &edit);
    edit.Type(c.typed);
    ASSERT_EQ(r.CommitText(), 1) << c.typed;
    EXPECT_EQ(stored(r), le(c.value, 4)) << c.typed;
    EXPECT_EQ(r.text, c.shown) << c.typed;
  }
}

TEST_F(AttrFixture, PrefixedTextKeepsItsHeadBytes) {
  FakeEditor edit;
  AttrRow fresh = row("PREFIX", &edit);
  edit.Type("new");
  ASSERT_EQ(fresh.CommitText(), 1);
  // A row that had no value before gets three zero head bytes.
  EXPECT_EQ(stored(fresh), (Bytes{0, 0, 0, 'n', 'e', 'w', 0}));

  AttrRow loaded = row("PREFIX", &edit);
  loaded.SetValue(Bytes{1, 2, 3, 'o', 'l', 'd', 0}.data());
  edit.Type("changed");
  ASSERT_EQ(loaded.CommitText(), 1);
  // The head bytes come from the loaded value, and only the text after them is replaced.
  EXPECT_EQ(stored(loaded), (Bytes{1, 2, 3, 'c', 'h', 'a', 'n', 'g', 'e', 'd', 0}));
}

// With a national editor the row hands over the stored bytes instead of a converted text. The
// leading 27, 2 marks a text of two-byte units that ends with a zero unit.
TEST_F(AttrFixture, NationalEditorsKeepTheTextBytes) {
  FakeEditor edit(true);
  AttrRow r = row("TEXT", &edit);
  const Bytes wide{27, 2, 0x3B, 0x04, '|', 0, 'x', 0, 0, 0};  // "л|x" as UTF-16
  r.SetValue(wide.data());
  EXPECT_EQ(r.rawText, std::string(wide.begin(), wide.end()));
  // The editor gets the bytes without the closing zero unit, 8 of the 10, while rawText keeps them
  // all.
  EXPECT_EQ(edit.text, std::string(wide.begin(), wide.end() - 2));
  EXPECT_EQ(stored(r), wide);

  // The length is given because the text contains a zero byte, at which a plain literal would end.
  // The commit adds the closing zero unit again.
  edit.Type(std::string("\x1b\x02" "a\0", 4));
  ASSERT_EQ(r.CommitText(), 1);
  EXPECT_EQ(stored(r), (Bytes{27, 2, 'a', 0, 0, 0}));

  edit.Type("...");
  ASSERT_EQ(r.CommitText(), 1);
  bool present = false;
  // The typed dots carry no 27, 2 mark, so the null is stored as the plain empty text of one byte.
  EXPECT_EQ(stored(r, &present), Bytes{0});
  EXPECT_TRUE(present);

  edit.Type("");
  ASSERT_EQ(r.CommitText(), 1);
  stored(r, &present);
  EXPECT_FALSE(present);
}

TEST_F(AttrFixture, EqualsAndCopyFromCoverTheValue) {
  AttrRow a = row("INT");
  a.SetValue(le(5, 4).data());
  AttrRow b = row("INT");
  EXPECT_FALSE(a.Equals(b));
  b.CopyFrom(a);
  EXPECT_TRUE(a.Equals(b));
  b.SetValue(le(6, 4).data());
  EXPECT_FALSE(a.Equals(b));
  AttrRow list = row("LIST");
  list.SetValue(Bytes{1, 1}.data());
  AttrRow other = row("LIST");
  other.CopyFrom(list);
  // Writing listValues directly leaves the copied text as it was, so the rows differ in the
  // numbers alone. Equals therefore has to compare the list itself and not just what is shown.
  other.listValues = {2};
  EXPECT_FALSE(list.Equals(other));
}

}  // namespace
}  // namespace editor_test
