#pragma once
// What a view tells the presentation of its charts: depths and depth zones,
// and the drawing settings (declutter limits, font sizes, flags). Every new
// view starts from the defaults below.

#include <array>
#include <cstdint>

struct ViewDepthZone {
  double depth = 0;         // upper depth limit of the zone
  std::int32_t colour = 0;  // palette index
};

inline constexpr int DRAW_DEFAULT_DEPTH_ZONES = 4;

struct ViewDepthSettings {
  // The requested safety depth, two further depths, and the alternative
  // sounding reference depth.
  std::array<double, 4> depths{5.0, 10.0, 20.0, 10.0};
  std::uint16_t zoneCount = DRAW_DEFAULT_DEPTH_ZONES;
  std::int16_t safetyEmphasis = 0;   // non-zero: safety contour highlighted, soundings coloured by depth
  std::int16_t isolatedDangers = 0;  // non-zero: the isolated-danger test runs
  std::int16_t soundingLimit = 0;    // non-zero: soundings deeper than the reference are not drawn
  std::int16_t fourthSwitch = 0;     // not read
  const ViewDepthZone* zones = nullptr;  // zoneCount zones, ascending
};

// The default zones: (0, 31), (5, 30), (10, 29), (20, 28).
extern const std::array<ViewDepthZone, DRAW_DEFAULT_DEPTH_ZONES> DRAW_DEFAULT_ZONES;

// View flags (ViewDrawSettings::flags) the drawing reads.
inline constexpr std::uint32_t DRAW_VIEW_SCALE_SYMBOL_FONTS = 1u << 0;  // symbol fonts follow the chart scale ratio

struct ViewDrawSettings {
  // 0 = no limit; else a kind is drawn only while its limit divided by the
  // chart's scale ratio is at least 10: symbols, point lines and arcs;
  // soundings and values; line styles; texts.
  std::array<std::int16_t, 4> declutterLimits{};
  std::int16_t digitsSize = 7;        // points, first "Digits" font
  std::int16_t smallDigitsSize = 5;   // points, second "Digits" font
  std::int16_t symbolSize = 13;       // points, the seven symbol fonts and the glyph-line font
  std::int16_t textSizeAdjustment = 0;  // points subtracted from text style heights
  std::uint32_t flags = DRAW_VIEW_SCALE_SYMBOL_FONTS;
  std::int16_t minimumDrawnSize = 0;  // display units
  std::int32_t labelValue = 0;        // put into the halo of placed texts
  std::uint16_t densifyStep = 0;
  std::int32_t paletteNumber = 0;
};
