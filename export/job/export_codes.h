#pragma once
// Attribute and class codes the export's writers share (the cell dictionary
// 1650 and the source dictionaries use the same numbers for these).

#include <cstdint>

namespace export_codes {

// Attributes.
inline constexpr std::int16_t kName = 102;
inline constexpr std::int16_t kPointSymbol = 127;
inline constexpr std::int16_t kMaxScale = 132;
inline constexpr std::int16_t kMinScale = 133;
inline constexpr std::int16_t kSourceTags = 148;
inline constexpr std::int16_t kStyle = 1655;
inline constexpr std::int16_t kColour = 1656;
inline constexpr std::int16_t kLabel = 1668;
inline constexpr std::int16_t kSymbolRotation = 1672;
inline constexpr std::int16_t kTextRotation = 1673;
inline constexpr std::int16_t kHidden = 1675;
inline constexpr std::int32_t kFacadeColour = 17518;
inline constexpr std::int32_t kPatternIndex = 17538;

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
inline constexpr std::uint16_t kPointObject = 1651;
inline constexpr std::uint16_t kLineObject = 1652;
inline constexpr std::uint16_t kAreaObject = 1653;
inline constexpr std::uint16_t kTextObject = 1654;

}  // namespace export_codes
