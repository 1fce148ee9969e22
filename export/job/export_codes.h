#pragma once
// Attribute and class codes the export's writers share, by the names they
// read them under (the cell dictionary 1650 and the source dictionaries use
// the same numbers for these).

#include <cstdint>

#include "codes/paperchart_codes.h"

namespace export_codes {

// Attributes. The point-symbol mark shares its code with the radius of
// bearing lines, and the facade colour with the wall colour.
inline constexpr std::int16_t kName = paper_chart::kAttrInformation;
inline constexpr std::int16_t kPointSymbol = paper_chart::kAttrRadiusOfBearingLineOrSector;
inline constexpr std::int16_t kMaxScale = paper_chart::kAttrMaximumDisplayScale;
inline constexpr std::int16_t kMinScale = paper_chart::kAttrMinimumDisplayScale;
inline constexpr std::int16_t kSourceTags = paper_chart::kAttrSourceTags;
inline constexpr std::int16_t kStyle = paper_chart::kAttrDrawingStyle;
inline constexpr std::int16_t kColour = paper_chart::kAttrColour;
inline constexpr std::int16_t kLabel = paper_chart::kAttrLabelText;
inline constexpr std::int16_t kSymbolRotation = paper_chart::kAttrSymbolRotation;
inline constexpr std::int16_t kTextRotation = paper_chart::kAttrTextRotation;
inline constexpr std::int16_t kHidden = paper_chart::kAttrHiddenMark;
inline constexpr std::int32_t kFacadeColour = paper_chart::kAttrWallColour;
inline constexpr std::int32_t kPatternIndex = paper_chart::kAttrLineStyle;

// The widest extent a working chart of the export may take (chart units, a
// little inside the 32-bit range).
inline constexpr std::int32_t kWideExtentMin = -2147483638;
inline constexpr std::int32_t kWideExtentMax = 2147483637;

// Element flags of the chart engine's edges and lines: the geometric
// orientation mark and the fault mark.
inline constexpr std::uint16_t kOrientationFlag = 0x200;
inline constexpr std::uint16_t kFaultFlag = 0x800;
// The checked flag of an area record.
inline constexpr std::uint8_t kAreaCheckedFlag = 0x02;

// Classes of the cell dictionary.
inline constexpr std::uint16_t kPointObject = paper_chart::kClassSymbol;
inline constexpr std::uint16_t kLineObject = paper_chart::kClassLineObject;
inline constexpr std::uint16_t kAreaObject = paper_chart::kClassAreaObject;
inline constexpr std::uint16_t kTextObject = paper_chart::kClassTextObject;

}  // namespace export_codes
