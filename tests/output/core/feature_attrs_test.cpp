// The seven readers of presentation attributes: defaults without a list,
// the orientation as each kind takes it, and repeated codes.

#include "output/core/feature_attrs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/output/core/attr_list_builder.h"

namespace output {
namespace {

using test::AttrListBuilder;
using test::asList;

// The readers are called with null lists and a null feature, and must set defaults without reading
// through the pointer.
TEST(FeatureAttrs, WithoutAListEveryOutputTakesItsDefault) {
  SymbolAttrs symbol;
  // Size and mirroring start with values other than their defaults, which shows that the reader
  // resets them and does not merely leave the struct alone.
  symbol.size = 9;
  symbol.mirrored = true;
  // The cast chooses between the list and the feature overload; a bare nullptr would fit both.
  ReadSymbolAttrs(static_cast<const ChAttrList*>(nullptr), &symbol);
  EXPECT_EQ(symbol.size, 1);
  EXPECT_FALSE(symbol.mirrored);
  EXPECT_EQ(symbol.angle, 0);
  EXPECT_STREQ(symbol.name, "");

  LineAttrs line;
  ReadLineAttrs(static_cast<const ChFeature*>(nullptr), &line);
  EXPECT_EQ(line.width, -1);
  EXPECT_EQ(line.size, 1);

  SoundingAttrs sounding;
  ReadSoundingAttrs(static_cast<const ChAttrList*>(nullptr), &sounding);
  EXPECT_EQ(sounding.fontHeight, 7);
  EXPECT_EQ(sounding.size, 0.75);
  // The depth is optional, so a missing depth can be told from a depth of 0.
  EXPECT_FALSE(sounding.depth.has_value());

  ParagraphAttrs paragraph;
  ReadParagraphAttrs(static_cast<const ChAttrList*>(nullptr), &paragraph);
  EXPECT_EQ(paragraph.frameWidth, 1000000);
  // Without a list the line height stays 0. It is derived from the font only when a list gives the
  // font size but no row spacing.
  EXPECT_EQ(paragraph.lineHeight, 0);
  EXPECT_FALSE(paragraph.text);

  ArcAttrs arc;
  ReadArcAttrs(static_cast<const ChAttrList*>(nullptr), &arc);
  // Two full turns stand for "no angle given", a value that no angle within one turn can equal.
  EXPECT_EQ(arc.startAngle, 4 * M_PI);
  EXPECT_EQ(arc.endAngle, 4 * M_PI);
  EXPECT_FALSE(arc.radius.has_value());
}

// The same stored 30 degrees is read in three ways. A symbol turns the other way, 360 - 30 = 330;
// region, string and sounding take it unchanged; the arc converts it to radians, 30 * pi / 180 =
// 0.5236.
TEST(FeatureAttrs, EachKindTakesTheOrientationItsOwnWay) {
  const auto list = AttrListBuilder().real(kAttrOrientation, 30).bytes();
  const struct {
    const char* reader;
    // Each function fills a fresh struct of its own kind and returns one field, so readers with
    // different types fit in one table.
    std::function<double()> read;
    double expected;
  } cases[] = {
      {"symbol", [&] { SymbolAttrs a; ReadSymbolAttrs(asList(list), &a); return a.angle; }, 330},
      {"region", [&] { RegionAttrs a; ReadRegionAttrs(asList(list), &a); return a.angle; }, 30},
      {"string", [&] { StringAttrs a; ReadStringAttrs(asList(list), &a); return a.angle; }, 30},
      {"sounding", [&] { SoundingAttrs a; ReadSoundingAttrs(asList(list), &a); return a.angle; }, 30},
      {"arc", [&] { ArcAttrs a; ReadArcAttrs(asList(list), &a); return a.orientation; }, 0.5235987755982988},
      // Kinds that do not read 117 leave their outputs alone.
      {"line", [&] { LineAttrs a; ReadLineAttrs(asList(list), &a); return a.slant; }, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.read(), c.expected) << c.reader;
}

// The derived height is 12 * 2540 / 72 = 423.33, twelve points in hundredths of a millimetre. The
// sign of the font size is dropped.
TEST(FeatureAttrs, ParagraphLineHeightFollowsTheFontHeightWhenMissing) {
  ParagraphAttrs a;
  ReadParagraphAttrs(asList(AttrListBuilder().real(kAttrFontSize, -12).bytes()), &a);
  EXPECT_NEAR(a.lineHeight, 423.33, 0.005);
  // The struct still holds 423.33 from the call before, so a 0 here shows that the given row
  // spacing was taken and not mistaken for a missing one.
  ReadParagraphAttrs(asList(AttrListBuilder().real(kAttrFontSize, -12).real(kAttrRowSpacing, 0).bytes()), &a);
  EXPECT_EQ(a.lineHeight, 0);  // given, even as 0
}

// The list is read in order and a repeated code overwrites the earlier value, for texts, numbers
// and flags alike. The mirror flag shows that the later value also clears: 1 sets it and the
// following 2 takes it back.
TEST(FeatureAttrs, ACodeGivenTwiceTakesTheLaterValue) {
  const auto list = AttrListBuilder()
                        .text(kAttrDrawingStyle, "first")
                        .real(kAttrSizeFactor, 2)
                        .byte(kAttrMirrorFlagOfSymbol, 1)
                        .text(kAttrDrawingStyle, "second")
                        .real(kAttrSizeFactor, 3)
                        .byte(kAttrMirrorFlagOfSymbol, 2)
                        .bytes();
  SymbolAttrs a;
  ReadSymbolAttrs(asList(list), &a);
  EXPECT_STREQ(a.name, "second");
  EXPECT_EQ(a.size, 3);
  EXPECT_FALSE(a.mirrored);  // only the value 1 mirrors
}

// One list carries the codes of several kinds. Each reader picks out those it knows and passes
// over the rest, so the same bytes serve the string, sounding and arc readers.
TEST(FeatureAttrs, ReadersFillEveryCodeOfTheirKind) {
  const auto list = AttrListBuilder()
                        .text(kAttrFontName, "Arial")
                        .wideText(kAttrLabelText, u"Nord")
                        .text(kAttrTextInDisplayOrder, "droN")
                        .text(kAttrColour, "#00FF00")
                        .real(kAttrFontSize, 9)
                        .byteList(kAttrTextFlags, {1, 8})
                        .byte(kAttrHorizontalAlignment, 3)
                        .byte(kAttrVerticalAlignment, 4)
                        .real(kAttrOffset1, 11)
                        .int32(kAttrOffset2, -12)  // stored as an integer
                        .real(kAttrSpacing, 13)
                        .real(kAttrOffsetFromLineStart, 14)
                        .real(kAttrOffsetFromLineEnd, 15)
                        .real(kAttrSlant, 16)
                        .real(kAttrDepth, 17.5)
                        .real(kAttrGapBeforeTenthsDigitOfSounding, 18)
                        .real(kAttrDropOfTenthsDigitOfSounding, 19)
                        .real(kAttrRadiusOfBearingLineOrSector, 2000)
                        .real(kAttrStartAngle, 90)
                        .bytes();
  StringAttrs s;
  ReadStringAttrs(asList(list), &s);
  EXPECT_STREQ(s.fontName, "Arial");
  // The struct keeps the two texts as stored values that are converted on demand. One was written
  // as UTF-16 and the other as plain text, and both come out as UTF-16.
  EXPECT_EQ(AttrWideText(s.text), u"Nord");
  EXPECT_EQ(AttrWideText(s.displayText), u"droN");
  EXPECT_STREQ(s.colour, "#00FF00");
  EXPECT_EQ(s.fontHeight, 9);
  EXPECT_EQ(AttrByteList(s.styles).size(), 2u);
  EXPECT_EQ(s.alignH, 3);
  EXPECT_EQ(s.alignV, 4);
  EXPECT_EQ(s.offsetX, 11);
  // The offset was stored as an integer but arrives as a number like the others, since the reader
  // goes by the stored type.
  EXPECT_EQ(s.offsetY, -12);
  EXPECT_EQ(s.spacing, 13);
  EXPECT_EQ(s.begOffset, 14);
  EXPECT_EQ(s.endOffset, 15);
  EXPECT_EQ(s.slant, 16);

  SoundingAttrs d;
  ReadSoundingAttrs(asList(list), &d);
  EXPECT_EQ(d.depth, 17.5);
  EXPECT_EQ(d.tenthsGap, 18);
  EXPECT_EQ(d.tenthsDrop, 19);
  EXPECT_EQ(d.fontHeight, 9);

  ArcAttrs arc;
  ReadArcAttrs(asList(list), &arc);
  EXPECT_EQ(arc.radius, 2000);
  // The start angle is turned from 90 degrees into radians. The list has no end angle, so that one
  // keeps the mark for a missing angle.
  EXPECT_DOUBLE_EQ(arc.startAngle, M_PI / 2);
  EXPECT_EQ(arc.endAngle, kNoArcAngle);
}

}  // namespace
}  // namespace output
