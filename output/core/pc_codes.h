#pragma once
// The codes of the paper-chart dictionary (1650) that the output engine
// reads: its object classes and the presentation attributes of their
// features, by the names the dictionary's generated header gives them. The
// drawing primitives reuse an attribute for a parameter of their own (a
// sector's start angle is the symbol rotation 1672); such a reading keeps a
// name here that says which parameter it is.

#include <cstddef>
#include <cstdint>

#include "codes/city_plan_codes.h"
#include "codes/paperchart_codes.h"

namespace output {

// Object classes.
using paper_chart::kClassAreaObject;
using paper_chart::kClassBearingLine;
using paper_chart::kClassExternalObject;
using paper_chart::kClassImage;
using paper_chart::kClassLineObject;
using paper_chart::kClassParagraph;
using paper_chart::kClassSector;
using paper_chart::kClassSounding;
using paper_chart::kClassSymbol;
using paper_chart::kClassTextObject;
// Classes 1659 to 1661 are never drawn.
inline constexpr int kClassFirstUndrawn = paper_chart::kClassVisualTableRuleOrDescriptor;
inline constexpr int kClassLastUndrawn = paper_chart::kClassInsetChartReference;
// The road-map class drawn above every other road-map feature.
inline constexpr int kRoadMapClassTop = city_plan::kClassStreetLabel;

// Attributes.
using paper_chart::kAttrColour;
using paper_chart::kAttrDrawingStyle;  // symbol, line or region style; file name
using paper_chart::kAttrDropOfTenthsDigitOfSounding;
using paper_chart::kAttrExternalDrawingObject;
using paper_chart::kAttrFontName;
using paper_chart::kAttrFontSize;  // points
using paper_chart::kAttrGapBeforeTenthsDigitOfSounding;
using paper_chart::kAttrHiddenMark;
using paper_chart::kAttrHorizontalAlignment;
using paper_chart::kAttrLabelText;  // logical order
using paper_chart::kAttrLevelBits;  // the feature's display level
using paper_chart::kAttrMaskKind;
using paper_chart::kAttrMaskPolygons;
using paper_chart::kAttrMaximumDisplayScale;
using paper_chart::kAttrMinimumDisplayScale;
using paper_chart::kAttrMirrorFlagOfSymbol;
using paper_chart::kAttrOffsetFromLineEnd;
using paper_chart::kAttrOffsetFromLineStart;
using paper_chart::kAttrOrientation;  // degrees
using paper_chart::kAttrPhaseOfLinePattern;
using paper_chart::kAttrRadiusOfBearingLineOrSector;
using paper_chart::kAttrSourceTags;  // outline features: "~" and the source feature number
using paper_chart::kAttrTextFlags;
using paper_chart::kAttrTextInDisplayOrder;
using paper_chart::kAttrVerticalAlignment;
// The parameters of the drawing primitives.
inline constexpr std::int32_t kAttrPriority = paper_chart::kAttrClassNumberOrDrawingPriority;
inline constexpr std::int32_t kAttrOffset1 = paper_chart::kAttrPrimitiveValue;  // x offset; shift along a line
inline constexpr std::int32_t kAttrOffset2 = paper_chart::kAttrTextOffset;  // y offset; distance of a parallel line
inline constexpr std::int32_t kAttrWidth = paper_chart::kAttrLineWidthOrParagraphFrameWidth;
inline constexpr std::int32_t kAttrSpacing = paper_chart::kAttrRoadRow;
inline constexpr std::int32_t kAttrRowSpacing = paper_chart::kAttrPatternRowSpacingOrParagraphLineHeight;
inline constexpr std::int32_t kAttrDepth = paper_chart::kAttrTextScale;  // a sounding's depth
inline constexpr std::int32_t kAttrStartAngle = paper_chart::kAttrSymbolRotation;  // degrees
inline constexpr std::int32_t kAttrEndAngle = paper_chart::kAttrTextRotation;  // degrees
inline constexpr std::int32_t kAttrSizeFactor = paper_chart::kAttrLineWidth;
inline constexpr std::int32_t kAttrSoundingStyle = paper_chart::kAttrFillFlags;
inline constexpr std::int32_t kAttrSlant = paper_chart::kAttrCellOfFirstEdge;
// The level of a feature of the map descriptor class (stored as an unsigned
// 16-bit code).
inline constexpr std::int16_t kAttrChartLevel =
    static_cast<std::int16_t>(static_cast<std::uint16_t>(city_plan::kAttrExtraLevel));

// Values of kAttrHiddenMark: 1 and 10 and above hide the feature, 2 draws it hollow.
inline constexpr int kDrawMarkHidden = 1;
inline constexpr int kDrawMarkHollow = 2;
inline constexpr int kDrawMarkHiddenFrom = 10;

// Buffer sizes of text attributes, terminator included.
inline constexpr std::size_t kStyleNameSize = 2048;
inline constexpr std::size_t kAttrTextSize = 256;

}  // namespace output
