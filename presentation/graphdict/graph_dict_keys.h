#pragma once
// Keys of the sections and properties of a graphic library (Dict_NameKey of
// their names). Compiled libraries store keys, never names, so these numbers
// are part of the file format. Where the name is known it is given; the
// others are written in library sources as "+" and the key in decimal.

#include <cstdint>

namespace graphdict {

// Sections: children of the root.
inline constexpr std::uint32_t kSymbolsKey = 0x976BA55B;         // "symbols"
inline constexpr std::uint32_t kLinesKey = 0xC44469E3;           // "lines"
inline constexpr std::uint32_t kAreasKey = 0x7B0219FB;           // "areas"
inline constexpr std::uint32_t kColoursKey = 0x28A0E819;         // "colors"
inline constexpr std::uint32_t kFontsKey = 0x6BFA5B55;           // "fonts"
inline constexpr std::uint32_t kLevelScalesKey = 0xC3D59D18;     // entries "level_1" .. "level_30"
inline constexpr std::uint32_t kRoadClassScalesKey = 0x12A077E7; // entries "roacls1" .. "roacls24"
inline constexpr std::uint32_t kNamedListsKey = 0xDEDEB67E;      // "styles"
inline constexpr std::uint32_t kTextsKey = 0x9E191C2F;
inline constexpr std::uint32_t kSymbolOrderKey = 0x34B8E0BA;
inline constexpr std::uint32_t kLineOrderKey = 0x31A72E99;
inline constexpr std::uint32_t kAreaOrderKey = 0x8EE15E81;

// Font entries (and inline fonts).
inline constexpr std::uint32_t kFontFaceKey = 0xDD43865B;    // "name"
inline constexpr std::uint32_t kFontHeightKey = 0x4F72FFBB;  // "height"
inline constexpr std::uint32_t kFontCodePageKey = 0x39B0E4CA;

// Colour entries (and inline colours).
inline constexpr std::uint32_t kColourRgbKey = 0xBBC5602D;   // "rgb": 3 bytes
inline constexpr std::uint32_t kColourCmykKey = 0xEAF48EC8;  // "cmyk": 4 percentages

// Element properties; the letter is the element text form's tag.
inline constexpr std::uint32_t kBegOffsetKey = 0x70063269;    // b
inline constexpr std::uint32_t kEndOffsetKey = 0x6316E54D;    // e
inline constexpr std::uint32_t kDxKey = 0x9D7F1707;           // dx
inline constexpr std::uint32_t kDyKey = 0x5DC57BAB;           // dy
inline constexpr std::uint32_t kOffsetXKey = 0x361BF6D2;      // x
inline constexpr std::uint32_t kOffsetYKey = 0xF6A19A7E;      // y
inline constexpr std::uint32_t kWidthKey = 0x4C913A3A;        // w, "width"
inline constexpr std::uint32_t kTextStartKey = 0x96157B11;    // t
inline constexpr std::uint32_t kAngleKey = 0xA9D963E7;        // o
inline constexpr std::uint32_t kAlignXKey = 0x4E67B370;       // ax, "alignx"
inline constexpr std::uint32_t kAlignYKey = 0x8EDDDFDC;       // ay, "aligny"
inline constexpr std::uint32_t kElemCodeKey = 0x461756AB;
inline constexpr std::uint32_t kSizeKey = 0x5B49ACC6;         // z, "scale"
inline constexpr std::uint32_t kDashKey = 0x9DB2C078;         // p, "pattern"
inline constexpr std::uint32_t kLineFlagsKey = 0xDA2972EE;    // n
inline constexpr std::uint32_t kPropMKey = 0x8E63C161;        // m
inline constexpr std::uint32_t kExtraLineFlagKey = 0x8E879C56;
inline constexpr std::uint32_t kPerSegmentKey = 0xEA8C8CEC;   // l
inline constexpr std::uint32_t kCharsKey = 0xB616A3FA;        // s, "symbol"
inline constexpr std::uint32_t kRefNameKey = 0x55A1DE27;
inline constexpr std::uint32_t kHookNameKey = 0xCF1E6D90;
inline constexpr std::uint32_t kIdentKey = 0x2FAF39FA;
inline constexpr std::uint32_t kPartsKey = 0xA3DC3DBC;
inline constexpr std::uint32_t kLinkedKey = 0x526E74B2;       // k
inline constexpr std::uint32_t kEntryTitleKey = 0x337DF157;   // "title"
inline constexpr std::uint32_t kFontKey = 0x9E60D097;         // f, "font"
inline constexpr std::uint32_t kColourKey = 0xAD3AF62F;       // r or c, "color"
inline constexpr std::uint32_t kColourTextKey = 0xFE33CE61;   // "#RRGGBB"

}  // namespace graphdict
