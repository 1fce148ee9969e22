#pragma once
// The presentation attributes of paper-chart features, read in one walk over
// the feature's attribute list per feature kind. Every output starts at its
// default; codes a kind does not read are passed over; when a code occurs
// twice the later value wins. A value whose stored type cannot give what the
// code needs (a text where a number belongs) leaves the output as it was.

#include <optional>

#include "chart/model/feature_types.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"

namespace output {

// Hundredths of a millimetre per typographic point (2540 / 72).
inline constexpr double kPointsTo001mm = 35.27777777777778;
inline constexpr double kDegreesToRadians = 0.017453292519943295;
// The mark of an arc angle that is not given: more than any real angle.
inline constexpr double kNoArcAngle = 12.566370614359172;

struct SymbolAttrs {
  char name[kStyleNameSize] = {};   // 1655
  char colour[kAttrTextSize] = {};  // 1656
  double angle = 0;                 // 360 minus 117
  double offsetX = 0;               // 1658
  double offsetY = 0;               // 1659
  double size = 1;                  // 1674
  double slant = 0;                 // 1677
  bool mirrored = false;            // 1678 = 1
};

struct LineAttrs {
  char name[kStyleNameSize] = {};
  char colour[kAttrTextSize] = {};
  double width = -1;      // 1660, negative: not given
  double begOffset = 0;   // 1664
  double endOffset = 0;   // 1665
  double shift = 0;       // 1658, along the line
  double distance = 0;    // 1659, of a parallel line
  double phase = 0;       // 1685
  double spacing = 0;     // 1662
  double size = 1;        // 1674
  double slant = 0;       // 1677
};

struct RegionAttrs {
  char name[kStyleNameSize] = {};
  char colour[kAttrTextSize] = {};
  double offsetX = 0;      // 1658
  double offsetY = 0;      // 1659
  double angle = 0;        // 117
  double spacingX = 0;     // 1662, pattern columns
  double spacingY = 0;     // 1663, pattern rows
  double size = 1;         // 1674
};

struct StringAttrs {
  char fontName[kAttrTextSize] = {};  // 1670
  AttrValue text;                     // 1668, logical order
  AttrValue displayText;              // 1689, display order
  char colour[kAttrTextSize] = {};    // 1656
  double fontHeight = 0;              // 1661, points
  AttrValue styles;                   // 1671, counted byte list
  int alignH = 0;                     // 1666
  int alignV = 0;                     // 1667
  double offsetX = 0;                 // 1658
  double offsetY = 0;                 // 1659
  double angle = 0;                   // 117
  double spacing = 0;                 // 1662
  double begOffset = 0;               // 1664
  double endOffset = 0;               // 1665
  double slant = 0;                   // 1677
};

struct ParagraphAttrs {
  AttrValue text;
  AttrValue displayText;
  char colour[kAttrTextSize] = {};
  char fontName[kAttrTextSize] = {};
  double fontHeight = 0;
  AttrValue styles;
  int alignH = 0;
  double frameWidth = 1000000;  // 1660
  double offsetX = 0;
  double offsetY = 0;
  double lineHeight = 0;        // 1663, else |1661| in hundredths of a millimetre
};

struct SoundingAttrs {
  std::optional<double> depth;      // 1669
  char colour[kAttrTextSize] = {};
  char fontName[kAttrTextSize] = {};
  double fontHeight = 7;            // 1661
  AttrValue styles;                 // 1676
  double offsetX = 0;
  double offsetY = 0;
  double angle = 0;                 // 117
  double size = 0.75;               // 1674
  double tenthsGap = 0;             // 1679
  double tenthsDrop = 0;            // 1680
};

// Bearing lines and sectors; angles in radians.
struct ArcAttrs {
  std::optional<double> radius;     // 127
  double orientation = 0;           // 117
  double startAngle = kNoArcAngle;  // 1672
  double endAngle = kNoArcAngle;    // 1673
};

void ReadSymbolAttrs(const ChAttrList* list, SymbolAttrs* out);
void ReadLineAttrs(const ChAttrList* list, LineAttrs* out);
void ReadRegionAttrs(const ChAttrList* list, RegionAttrs* out);
void ReadStringAttrs(const ChAttrList* list, StringAttrs* out);
void ReadParagraphAttrs(const ChAttrList* list, ParagraphAttrs* out);
void ReadSoundingAttrs(const ChAttrList* list, SoundingAttrs* out);
void ReadArcAttrs(const ChAttrList* list, ArcAttrs* out);

// The same over a feature's list (a null feature reads as no list).
void ReadSymbolAttrs(const ChFeature* feature, SymbolAttrs* out);
void ReadLineAttrs(const ChFeature* feature, LineAttrs* out);
void ReadRegionAttrs(const ChFeature* feature, RegionAttrs* out);
void ReadStringAttrs(const ChFeature* feature, StringAttrs* out);
void ReadParagraphAttrs(const ChFeature* feature, ParagraphAttrs* out);
void ReadSoundingAttrs(const ChFeature* feature, SoundingAttrs* out);
void ReadArcAttrs(const ChFeature* feature, ArcAttrs* out);

}  // namespace output
