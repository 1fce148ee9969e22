#pragma once
// Numbers of the paper-chart dictionary (1650) that the output engine reads:
// its object classes and the presentation attributes of their features.

#include <cstddef>
#include <cstdint>

namespace output {

inline constexpr int kPaperChartDictionary = 1650;  // "version" of the paper-chart dictionary
inline constexpr int kRoadMapDictionary = 64003;    // the 'city_plan' dictionary

// Object classes.
inline constexpr int kClassSymbol = 1651;
inline constexpr int kClassLine = 1652;
inline constexpr int kClassArea = 1653;
inline constexpr int kClassString = 1654;
inline constexpr int kClassSounding = 1655;
inline constexpr int kClassBearingLine = 1656;
inline constexpr int kClassSector = 1657;
inline constexpr int kClassParagraph = 1658;
inline constexpr int kClassImage = 1662;
inline constexpr int kClassExternalObject = 1663;
// Classes 1659 to 1661 are never drawn.
inline constexpr int kClassFirstUndrawn = 1659;
inline constexpr int kClassLastUndrawn = 1661;
// A feature of this class carries an extra display level of its chart.
inline constexpr int kClassChartLevel = 60870;
// The road-map class drawn above every other road-map feature.
inline constexpr int kRoadMapClassTop = 504;

// Attributes.
inline constexpr std::int16_t kAttrOrientation = 117;     // degrees
inline constexpr std::int16_t kAttrRadius = 127;          // bearing lines and sectors
inline constexpr std::int16_t kAttrSourceNote = 148;      // outline features: "~" and the source feature number
inline constexpr std::int16_t kAttrScaleMax = 132;
inline constexpr std::int16_t kAttrScaleMin = 133;
inline constexpr std::int16_t kAttrPriority = 1653;
inline constexpr std::int16_t kAttrStyleName = 1655;      // symbol, line or region style; file name
inline constexpr std::int16_t kAttrColour = 1656;
inline constexpr std::int16_t kAttrOffset1 = 1658;        // x offset; shift along a line
inline constexpr std::int16_t kAttrOffset2 = 1659;        // y offset; distance of a parallel line
inline constexpr std::int16_t kAttrWidth = 1660;          // line width; paragraph frame width
inline constexpr std::int16_t kAttrFontHeight = 1661;     // points
inline constexpr std::int16_t kAttrSpacing = 1662;
inline constexpr std::int16_t kAttrRowSpacing = 1663;     // region rows; paragraph line height
inline constexpr std::int16_t kAttrBegOffset = 1664;
inline constexpr std::int16_t kAttrEndOffset = 1665;
inline constexpr std::int16_t kAttrAlignH = 1666;
inline constexpr std::int16_t kAttrAlignV = 1667;
inline constexpr std::int16_t kAttrText = 1668;           // logical order
inline constexpr std::int16_t kAttrDepth = 1669;
inline constexpr std::int16_t kAttrFontName = 1670;
inline constexpr std::int16_t kAttrTextStyle = 1671;
inline constexpr std::int16_t kAttrStartAngle = 1672;     // degrees
inline constexpr std::int16_t kAttrEndAngle = 1673;       // degrees
inline constexpr std::int16_t kAttrSizeFactor = 1674;
inline constexpr std::int16_t kAttrDrawMark = 1675;
inline constexpr std::int16_t kAttrSoundingStyle = 1676;
inline constexpr std::int16_t kAttrSlant = 1677;
inline constexpr std::int16_t kAttrMirror = 1678;
inline constexpr std::int16_t kAttrTenthsGap = 1679;
inline constexpr std::int16_t kAttrTenthsDrop = 1680;
inline constexpr std::int16_t kAttrObject = 1681;
inline constexpr std::int16_t kAttrPhase = 1685;
inline constexpr std::int16_t kAttrMaskKind = 1687;
inline constexpr std::int16_t kAttrMaskPolygons = 1688;
inline constexpr std::int16_t kAttrDisplayText = 1689;    // display order
inline constexpr std::int16_t kAttrDisplayLevel = 1703;
// 61080 (stored as an unsigned 16-bit code): the level of a chart-level feature.
inline constexpr std::int16_t kAttrChartLevel = static_cast<std::int16_t>(static_cast<std::uint16_t>(61080));

// Values of kAttrDrawMark: 1 and 10 and above hide the feature, 2 draws it hollow.
inline constexpr int kDrawMarkHidden = 1;
inline constexpr int kDrawMarkHollow = 2;
inline constexpr int kDrawMarkHiddenFrom = 10;

// Buffer sizes of text attributes, terminator included.
inline constexpr std::size_t kStyleNameSize = 2048;
inline constexpr std::size_t kAttrTextSize = 256;

}  // namespace output
