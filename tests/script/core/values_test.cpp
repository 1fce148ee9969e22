/*
 * Checks the rules a kwxVariant follows: what each type converts to, how buffers are cut, who owns
 * a value's text or bytes, how appends grow a text, and how values are ordered for sorting and
 * searching. Conversions run from one table whose rows build a value and list every result
 * expected of it; the other tests build their values in place, the ordering ones partly through a
 * shared sorting helper. Two tests change state outside themselves, the process locale and the
 * object reference callbacks, and each puts it back at its end so that later tests are not
 * affected.
 */
#include "script/core/values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>
#include <functional>
#include <limits>

#include "test_proc.h"

namespace {

using script_test::intValue;
using script_test::realValue;
using script_test::textValue;

// Puts an integer under a tag of the caller's choice, so that a test can store bits the tag cannot
// hold as they are: 0xFFFF as VT_I2 must read back as -1.
kwxVariant typed(int value, std::uint16_t type) {
  kwxVariant v;
  v.InitInt(value, type);
  return v;
}

// One table row. The value is made by a function, so it is built inside the running test, and the
// other fields are what each conversion of it must give.
struct ConversionCase {
  const char* name;
  std::function<kwxVariant()> make;
  std::int32_t asInt;
  double asReal;
  const char* asText;  // UTF-8
  bool isTrue;
};

// GoogleTest finds this by its name and argument type and prints the row's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class Conversions : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversions, GiveTheTableResults) {
  const ConversionCase& c = GetParam();
  const kwxVariant value = c.make();
  EXPECT_EQ(value.ToInt(), c.asInt);
  // NaN is unequal even to itself, so a row that expects it needs its own test.
  if (std::isnan(c.asReal)) EXPECT_TRUE(std::isnan(value.ToDouble()));
  else EXPECT_DOUBLE_EQ(value.ToDouble(), c.asReal);
  EXPECT_EQ(value.ToCString(), c.asText);
  // Both buffers hold more than the longest text in the table, so nothing is cut here; cutting has
  // its own test.
  char narrow[64];
  EXPECT_STREQ(value.ToText(narrow, sizeof narrow), c.asText);
  char16_t wide[64];
  value.ToWideText(wide, 64);
  // The wide buffer is compared with ToWideString instead of the table, so this checks that the
  // two wide forms agree.
  EXPECT_EQ(std::u16string(wide), value.ToWideString());
  EXPECT_EQ(value.IsTrue(), c.isTrue);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Narrow types keep only their own bits: 200 as VT_I1 is 200 - 256 = -56, and 0x100 as VT_UI1
// leaves a low byte of 0. A 32-bit unsigned value with all bits set gives -1 as an integer and as
// text, but 4294967295 as a real. Reals print six significant digits and at least three exponent
// digits. Reals that no 32-bit integer can hold, NaN included, give INT_MIN. Each row's name
// becomes part of a test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Values, Conversions,
    ::testing::Values(
        ConversionCase{"I4", [] { return intValue(-42); }, -42, -42.0, "-42", true},
        ConversionCase{"I4Zero", [] { return intValue(0); }, 0, 0.0, "0", false},
        ConversionCase{"I2SignExtends", [] { return typed(0xFFFF, VT_I2); }, -1, -1.0, "-1", true},
        ConversionCase{"I1SignExtends", [] { return typed(200, VT_I1); }, -56, -56.0, "-56", true},
        ConversionCase{"UI1ZeroExtends", [] { return typed(-1, VT_UI1); }, 255, 255.0, "255", true},
        ConversionCase{"UI2ZeroExtends", [] { return typed(-1, VT_UI2); }, 65535, 65535.0, "65535", true},
        ConversionCase{"UI4AllBits", [] { return typed(-1, VT_UI4); }, -1, 4294967295.0, "-1", true},
        ConversionCase{"UINTAllBits", [] { return typed(-1, VT_UINT); }, -1, 4294967295.0, "-1", true},
        ConversionCase{"INT", [] { return typed(-5, VT_INT); }, -5, -5.0, "-5", true},
        ConversionCase{"NarrowTruthLooksAtItsBitsOnly", [] { return typed(0x100, VT_UI1); }, 0, 0.0, "0", false},
        ConversionCase{"R4", [] { kwxVariant v; v.InitFloat(2.5f); return v; }, 2, 2.5, "2.5", true},
        ConversionCase{"R8TruncatesNegative", [] { return realValue(-2.7); }, -2, -2.7, "-2.7", true},
        ConversionCase{"R8TruncatesPositive", [] { return realValue(2.7); }, 2, 2.7, "2.7", true},
        ConversionCase{"R8Tenth", [] { return realValue(0.1); }, 0, 0.1, "0.1", true},
        ConversionCase{"R8ThreeDigitExponent", [] { return realValue(1234567.0); }, 1234567, 1234567.0,
                       "1.23457e+006", true},
        ConversionCase{"R8SmallExponent", [] { return realValue(1e-5); }, 0, 1e-5, "1e-005", true},
        ConversionCase{"R8LargeExponent", [] { return realValue(1e300); }, INT_MIN, 1e300, "1e+300", true},
        ConversionCase{"R8Hundred", [] { return realValue(100.0); }, 100, 100.0, "100", true},
        ConversionCase{"R8Zero", [] { return realValue(0.0); }, 0, 0.0, "0", false},
        ConversionCase{"R8NaNIsTrue", [] { return realValue(kNaN); }, INT_MIN, kNaN, "nan", true},
        ConversionCase{"TextLeadingNumber", [] { return textValue(u" 42abc"); }, 42, 42.0, " 42abc", true},
        ConversionCase{"TextNoNumber", [] { return textValue(u"abc"); }, 0, 0.0, "abc", true},
        ConversionCase{"TextRealPrefix", [] { return textValue(u"2.5e3x"); }, 2, 2500.0, "2.5e3x", true},
        ConversionCase{"TextZeroIsTrue", [] { return textValue(u"0"); }, 0, 0.0, "0", true},
        ConversionCase{"TextEmpty", [] { return textValue(u""); }, 0, 0.0, "", false},
        ConversionCase{"TextIntegerClamps", [] { return textValue(u"-99999999999"); }, INT_MIN, -99999999999.0,
                       "-99999999999", true},
        ConversionCase{"TextHexIsNotDecimal", [] { return textValue(u"0x1A"); }, 0, 0.0, "0x1A", true},
        ConversionCase{"TextNonAscii", [] { return textValue(u"Zürich"); }, 0, 0.0, "Zürich", true},
        ConversionCase{"Empty", [] { return kwxVariant(); }, 0, 0.0, "", false},
        ConversionCase{"ByteArray",
                       [] {
                         // Neither a number nor a text: it converts to 0, an empty text and false
                         // although it has contents, as do the boolean, date and object rows
                         // below.
                         kwxVariant v;
                         const std::uint8_t bytes[] = {1, 2, 3};
                         v.InitByteArray(bytes);
                         return v;
                       },
                       0, 0.0, "", false},
        ConversionCase{"Bool", [] { return typed(-1, VT_BOOL); }, 0, 0.0, "", false},
        ConversionCase{"Date", [] { kwxVariant v; v.InitDate(45000.5); return v; }, 0, 0.0, "", false},
        ConversionCase{"Object", [] { kwxVariant v; v.InitObject(7); return v; }, 0, 0.0, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Values, KindTests) {
  EXPECT_TRUE(intValue(1).IsInteger());
  EXPECT_TRUE(typed(1, VT_UI1).IsInteger());
  EXPECT_FALSE(realValue(1).IsInteger());
  EXPECT_TRUE(realValue(1).IsDouble());
  kwxVariant r4;
  r4.InitFloat(1.0f);
  // A 32-bit real counts as a number but not as a double.
  EXPECT_FALSE(r4.IsDouble());
  EXPECT_TRUE(r4.IsNumber());
  EXPECT_FALSE(textValue(u"1").IsNumber());
  EXPECT_TRUE(textValue(u"1").IsString());
  EXPECT_FALSE(typed(1, VT_BOOL).IsNumber());
}

TEST(Values, TextsReadInTheCLocaleWhateverTheEnvironment) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the string that the first one
  // returned.
  const std::string saved = previous ? previous : "C";
  // A failed setlocale changes nothing, so skipping here leaves no locale to restore. German
  // writes a decimal comma, so a conversion that followed the locale would stop reading "2.5"
  // after the 2.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
  EXPECT_DOUBLE_EQ(textValue(u"2.5").ToDouble(), 2.5);
  EXPECT_EQ(realValue(2.5).ToCString(), "2.5");
  // The locale belongs to the whole process. The checks above are EXPECTs, which do not leave the
  // test, so this line is reached even when they fail.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Values, BufferFormsCutAndTerminate) {
  const kwxVariant text = textValue(u"hello");
  char16_t wide[3];
  // The size counts the terminator: 3 units leave room for two characters.
  EXPECT_EQ(std::u16string(text.ToWideText(wide, 3)), u"he");
  char narrow[3];
  EXPECT_STREQ(textValue(u"héllo").ToText(narrow, 3), "h");  // never inside the two bytes of é
  EXPECT_STREQ(intValue(12345).ToText(narrow, 3), "12");
  // With size 0 there is no room even for the terminator, so nothing may be written.
  char untouched[1] = {'x'};
  text.ToText(untouched, 0);
  EXPECT_EQ(untouched[0], 'x');
}

TEST(Values, CopiesAreDeepAndSelfAssignmentKeepsTheValue) {
  kwxVariant original = textValue(u"abc");
  kwxVariant copy(original);
  // Overwriting the source shows that the copy has a text of its own.
  original.InitInt(1);
  EXPECT_EQ(copy.ToWideString(), u"abc");
  copy.Assign(copy);
  EXPECT_EQ(copy.ToWideString(), u"abc");
  // The source view points into the text being replaced, so the units must be taken before that
  // text is released or overwritten.
  copy.InitWideText(std::u16string_view(copy.Text() + 1, 2));  // from its own text
  EXPECT_EQ(copy.ToWideString(), u"bc");
  kwxVariant moved(std::move(copy));
  EXPECT_EQ(moved.ToWideString(), u"bc");
  EXPECT_EQ(copy.Type(), VT_EMPTY);  // NOLINT(bugprone-use-after-move): moved-from values are empty

  kwxVariant blob;
  const std::uint8_t bytes[] = {9, 8};
  blob.InitByteArray(bytes);
  kwxVariant blobCopy = blob;
  blob.Clear();
  // The lines below dereference the array, so a null one has to stop the test here.
  ASSERT_NE(blobCopy.Array(), nullptr);
  EXPECT_EQ(blobCopy.Type(), VT_ARRAY | VT_UI1);
  EXPECT_EQ(blobCopy.Array()->data, (std::vector<std::uint8_t>{9, 8}));
  EXPECT_EQ(blob.Type(), VT_EMPTY);
}

// A text appended to keeps room to grow: the appends that fit in it write
// in place, the others move the text; neither may lose or mix up units, also
// when the units appended are the text's own.
TEST(Values, AppendsKeepTheTextWhetherTheyFitOrGrowIt) {
  kwxVariant text = textValue(u"");
  std::u16string expected;
  for (int k = 0; k < 3000; ++k) {
    // Pieces are 0 to 12 units long and run through the letters a to z, so a lost or misplaced
    // piece shows up in the comparison.
    const std::u16string piece = k % 7 == 0 ? u"" : std::u16string(static_cast<std::size_t>(k % 13), u'a' + k % 26);
    text.AppendText(piece);
    expected += piece;
    // True in six of the rounds, the first at k = 499 and the last at k = 2999.
    if (k % 500 == 499) {
      // Its own last units, and its own whole text.
      const std::size_t tail = std::min<std::size_t>(5, text.TextLength());
      expected += expected.substr(expected.size() - tail);
      text.AppendText(std::u16string_view(text.Text() + text.TextLength() - tail, tail));
      expected += expected;
      text.AppendText(std::u16string_view(text.Text(), text.TextLength()));
    }
    // Stops at the first wrong length, as every later round builds on this text.
    ASSERT_EQ(text.TextLength(), expected.size()) << k;
  }
  EXPECT_EQ(std::u16string_view(text.Text(), text.TextLength()), expected);
  EXPECT_EQ(text.Text()[text.TextLength()], u'\0');
  // A copy holds the same units and grows on its own.
  kwxVariant copy(text);
  copy.AppendText(u"!");
  EXPECT_EQ(copy.TextLength(), expected.size() + 1);
  EXPECT_EQ(text.TextLength(), expected.size());
  // What "add" appends of each type; nothing of any other.
  kwxVariant built = textValue(u"n");
  EXPECT_TRUE(built.AppendValueText(intValue(-42)));
  EXPECT_TRUE(built.AppendValueText(realValue(0.5)));
  EXPECT_TRUE(built.AppendValueText(textValue(u"t")));
  // An empty value appends nothing and answers false; the text compared below shows no trace of
  // it.
  EXPECT_FALSE(built.AppendValueText(kwxVariant()));
  EXPECT_EQ(built.ToWideString(), u"n-420.5t");
}

TEST(Values, TextBeforeZeroEndsAtTheFirstZeroUnit) {
  // Zeros at every place of texts long enough for two whole groups of units
  // that the search reads at once and a partial one, none at all, and units
  // whose high bit is set (which must not read as zeros).
  for (std::size_t length = 0; length <= 19; ++length) {
    // The last round, where zero equals length, writes no zero at all, so the whole text must come
    // back.
    for (std::size_t zero = 0; zero <= length; ++zero) {
      std::u16string units(length, u'\x8001');
      for (std::size_t k = 0; k < length; k += 3) units[k] = u'a';
      if (zero < length) units[zero] = u'\0';
      // A second zero two units on checks that the first one wins. Length 5 with zero at 1 gives
      // a, 0, 0x8001, 0, 0x8001, and the answer must be just "a".
      if (zero + 2 < length) units[zero + 2] = u'\0';
      const kwxVariant text = textValue(units);
      EXPECT_EQ(text.TextBeforeZero(), std::u16string_view(units).substr(0, zero)) << length << ", " << zero;
    }
  }
  EXPECT_EQ(intValue(7).TextBeforeZero(), u"");
}

TEST(Values, EightBitTextRoundTripsThroughUtf8) {
  kwxVariant v;
  v.InitText("Москва");
  EXPECT_EQ(v.ToWideString(), u"Москва");
  // The length counts UTF-16 units, not the 12 bytes of the UTF-8 input.
  EXPECT_EQ(v.TextLength(), 6u);
  EXPECT_EQ(v.ToCString(), "Москва");
}

// Sorts a copy with CompareForSort. The sort is stable, so values that compare as equal keep the
// order they came in.
std::vector<kwxVariant> sortedForSort(std::vector<kwxVariant> values) {
  std::stable_sort(values.begin(), values.end(),
                   [](const kwxVariant& a, const kwxVariant& b) { return kwxVariant::CompareForSort(a, b) < 0; });
  return values;
}

// The type decides before the value, which is why 3 comes before 2.5.
TEST(Values, SortOrdersIntegersThenRealsThenTexts) {
  const auto sorted =
      sortedForSort({intValue(3), textValue(u"b"), realValue(2.5), textValue(u"a"), intValue(1)});
  std::vector<std::string> texts;
  for (const kwxVariant& v : sorted) texts.push_back(v.ToCString());
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "3", "2.5", "a", "b"}));

  // Empties come first and byte arrays last: the order of their tags.
  kwxVariant blob;
  const std::uint8_t bytes[] = {1};
  blob.InitByteArray(bytes);
  const auto mixed = sortedForSort({blob, textValue(u""), kwxVariant(), realValue(-1), intValue(9)});
  std::vector<std::uint16_t> tags;
  for (const kwxVariant& v : mixed) tags.push_back(v.Type());
  EXPECT_EQ(tags, (std::vector<std::uint16_t>{VT_EMPTY, VT_I4, VT_R8, VT_BSTR, VT_ARRAY | VT_UI1}));
}

TEST(Values, SortComparesFarApartIntegersWithoutWrapping) {
  // A 32-bit difference a - b wraps for these pairs and would put INT_MIN last.
  EXPECT_LT(kwxVariant::CompareForSort(intValue(INT_MIN), intValue(1)), 0);
  // Only the sign matters to a sort, so these checks do not fix the size of the answer.
  EXPECT_GT(kwxVariant::CompareForSort(intValue(INT_MAX), intValue(-1)), 0);
  EXPECT_EQ(kwxVariant::CompareForSort(intValue(INT_MIN), intValue(INT_MIN)), 0);
  const auto sorted = sortedForSort({intValue(INT_MAX), intValue(-2), intValue(INT_MIN), intValue(0)});
  std::vector<int> numbers;
  for (const kwxVariant& v : sorted) numbers.push_back(v.ToInt());
  EXPECT_EQ(numbers, (std::vector<int>{INT_MIN, -2, 0, INT_MAX}));
}

TEST(Values, SortAndSearchCompareTextsByUnsignedUnits) {
  struct Case {
    std::u16string a, b;
    int expected;
  };
  // The first differing unit decides; if there is none, the shorter text comes first. Read as
  // signed, 0xFFFF would be -1 and sort before "a".
  const Case cases[] = {
      {u"ab", u"abc", -1}, {u"b", u"abc", 1}, {u"abc", u"abc", 0}, {u"\uFFFF", u"a", 1}, {u"", u"a", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kwxVariant::CompareForSort(textValue(c.a), textValue(c.b)), c.expected);
    EXPECT_EQ(kwxVariant::CompareForSearch(textValue(c.a), textValue(c.b)), c.expected);
  }
}

TEST(Values, SortRulesForRealsAndOtherTags) {
  EXPECT_EQ(kwxVariant::CompareForSort(realValue(1.5), realValue(-1.0)), 1);
  // NaN is neither less nor greater than 1.0, and the answer is 0, the same as for equal values.
  EXPECT_EQ(kwxVariant::CompareForSort(realValue(kNaN), realValue(1.0)), 0);
  // Two VT_I2 values answer 0 although 1 and 2 differ: their values are not compared.
  EXPECT_EQ(kwxVariant::CompareForSort(typed(1, VT_I2), typed(2, VT_I2)), 0);
  // Different tags: the difference of the tags.
  EXPECT_EQ(kwxVariant::CompareForSort(intValue(100), realValue(-1)), VT_I4 - VT_R8);
  // VT_EMPTY is 0, so the difference of the tags is VT_BSTR itself.
  EXPECT_EQ(kwxVariant::CompareForSort(textValue(u"a"), kwxVariant()), VT_BSTR);
}

TEST(Values, SearchReadsMixedTagsByMeaning) {
  EXPECT_EQ(kwxVariant::CompareForSearch(intValue(5), intValue(3)), 1);
  EXPECT_EQ(kwxVariant::CompareForSearch(realValue(kNaN), realValue(3)), 0);
  // An integer against a real compares their values, not the real's bits.
  EXPECT_EQ(kwxVariant::CompareForSearch(intValue(5), realValue(5.0)), 0);
  // By value 2.5 comes before 3, whereas CompareForSort puts the integer first because of its tag.
  EXPECT_EQ(kwxVariant::CompareForSearch(realValue(2.5), intValue(3)), -1);
  // A text against a number is ordered by tag instead of reading a number as
  // a text address.
  EXPECT_EQ(kwxVariant::CompareForSearch(textValue(u"a"), intValue(0x1000)), 1);
  EXPECT_EQ(kwxVariant::CompareForSearch(intValue(1), textValue(u"a")), -1);
  // Other tags of a decide nothing.
  EXPECT_EQ(kwxVariant::CompareForSearch(typed(1, VT_I2), intValue(7)), 0);
}

}  // namespace

namespace values_object_test {

// Net count of the references held, changed by the two callbacks that the test installs.
int g_references = 0;

TEST(Values, ObjectValuesHoldOneReferenceEach) {
  kwxSetObjectReferences({[](std::uint32_t) { ++g_references; }, [](std::uint32_t) { --g_references; }});
  {
    kwxVariant first;
    first.InitObject(5);  // takes over the creator's reference
    // Stands for the creator's reference, which first now holds; from here on the callbacks do the
    // counting.
    g_references = 1;
    kwxVariant second = first;
    EXPECT_EQ(g_references, 2);
    kwxVariant third;
    third.InitInt(1);
    third = second;
    EXPECT_EQ(g_references, 3);
    third = second;  // the same object again: one reference still
    EXPECT_EQ(g_references, 3);
    // A move hands the reference over, so the count stays the same.
    kwxVariant moved = std::move(third);
    EXPECT_EQ(g_references, 3);
    // Overwriting an object value gives its reference back.
    second.InitInt(0);
    EXPECT_EQ(g_references, 2);
    kwxVariant null;
    null.InitObject(0);  // null holds nothing
    kwxVariant nullCopy = null;
    EXPECT_EQ(g_references, 2);
  }
  // The block has ended, so the destructors of first and moved have released the last two
  // references.
  EXPECT_EQ(g_references, 0);
  // Must come after the block: with the callbacks removed earlier, the destructors' releases would
  // not be counted.
  kwxSetObjectReferences({});
}

}  // namespace values_object_test
