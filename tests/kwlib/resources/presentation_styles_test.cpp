// A map's presentation styles: the objects' scale range and the default style.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/resources/presentation_styles.h"

namespace {

using kwlib::resources::PresentationStyles;

// -1 marks a value that is not set. The font name and the size 10 are there before anything is
// parsed.
TEST(PresentationStyles, FontStylesStartAsTheDefaultFont) {
  PresentationStyles styles;
  for (const auto& font : styles.fonts) {
    EXPECT_EQ(font.font, u"ZUDevu");
    EXPECT_EQ(font.size, 10);
    EXPECT_EQ(font.bold, -1);
    EXPECT_EQ(font.colorFore, -1);
  }
  EXPECT_EQ(styles.sclMin, -1);
  EXPECT_EQ(styles.rangeMax, 0u);
}

// The range runs from the smallest SclMin to the largest SclMax of the var elements: 1000 and 500
// give 500, 50000 and 20000 give 50000. A missing SclMin counts as 0 and a missing SclMax as
// 0xFFFFFFFF, so one variant without a limit opens the range on that side.
TEST(PresentationStyles, RangeOfTheObjectsVariants) {
  struct Case {
    std::u16string variants;
    std::uint32_t min, max;
  };
  const Case cases[] = {
      {u"<obj CodeObj=\"1\"><var SclMin=\"1000\" SclMax=\"50000\"/></obj>"
       u"<obj CodeObj=\"2\"><var SclMin=\"500\" SclMax=\"20000\"/></obj>",
       500, 50000},
      {u"<obj CodeObj=\"1\"><var SclMin=\"1000\"/><var SclMin=\"2000\" SclMax=\"3000\"/></obj>", 1000, 0xFFFFFFFFu},
      {u"<obj CodeObj=\"1\"><var SclMax=\"3000\"/></obj>", 0, 3000},
  };
  for (const Case& c : cases) {
    PresentationStyles styles;
    ASSERT_TRUE(PresentationStyles_Parse(&styles, (u"<XML><presentation SclMin=\"10\" SclMax=\"90\"/>" + c.variants +
                                                   u"</XML>").c_str()));
    EXPECT_EQ(styles.rangeMin, c.min);
    EXPECT_EQ(styles.rangeMax, c.max);
    // The presentation element's own limits, 10 and 90, are kept apart and do not enter the range.
    EXPECT_EQ(styles.sclMin, 10);
    EXPECT_EQ(styles.sclMax, 90);
  }
}

TEST(PresentationStyles, DefaultStyleWithRedAndBlueExchanged) {
  PresentationStyles styles;
  ASSERT_TRUE(PresentationStyles_Parse(
      &styles, u"<XML><obj CodeObj=\"1\"><var SclMin=\"1\" SclMax=\"2\"/></obj>"
               u"<defaults FontTxt=\"Serif\" SizeTxt=\"12\" Bold=\"1\" ColorFor=\"0x00112233\" ColorBkgNight=\"0xAABBCC\""
               u" ColorSpeedCoeff=\"0.75\" PictName=\"pin\"/></XML>"));
  const auto* colour = PresentationStyles_Default(&styles, u"ColorFor");
  ASSERT_NE(colour, nullptr);
  // The bytes 0x11 and 0x33 change places, while 0x22 in the middle stays.
  EXPECT_EQ(colour->integer, 0x00332211);
  EXPECT_EQ(PresentationStyles_Default(&styles, u"ColorSpeedCoeff")->real, 0.75);
  EXPECT_EQ(PresentationStyles_Default(&styles, u"PictName")->text, u"pin");
  // A known name that the element leaves out gives an empty text or 0, whereas an unknown name
  // gives null.
  EXPECT_EQ(PresentationStyles_Default(&styles, u"Texture")->text, u"");
  EXPECT_EQ(PresentationStyles_Default(&styles, u"Angle")->integer, 0);
  EXPECT_EQ(PresentationStyles_Default(&styles, u"NoSuchName"), nullptr);
  for (const auto& font : styles.fonts) {  // the day style in every slot
    EXPECT_EQ(font.font, u"Serif");
    EXPECT_EQ(font.size, 12);
    EXPECT_EQ(font.bold, 1);
    EXPECT_EQ(font.colorFore, 0x00332211);
    EXPECT_EQ(font.colorBackNight, 0xCCBBAA);
    EXPECT_EQ(font.italic, -1);
  }
}

// Without objects there is no range, and the defaults are then passed over: the parse succeeds,
// but the size stays at 10 instead of becoming 12.
TEST(PresentationStyles, NoDefaultStyleWithoutARangeAndNothingWithoutAParse) {
  PresentationStyles styles;
  ASSERT_TRUE(PresentationStyles_Parse(&styles, u"<XML><defaults SizeTxt=\"12\"/></XML>"));
  EXPECT_TRUE(styles.defaults.empty());
  EXPECT_EQ(styles.fonts[0].size, 10);
  EXPECT_FALSE(PresentationStyles_Parse(&styles, u"<XML><obj></XML>"));
}

}  // namespace
