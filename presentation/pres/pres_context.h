#pragma once
// The record the presentation build hands to every presentation procedure
// while one chart is built: the chart, the library's word tables, the view's
// depth settings and display groups, the item being built and its words.

#include <cstdint>

#include "presentation/draw/pres_records.h"
#include "presentation/draw/pres_words.h"
#include "presentation/draw/view_settings.h"

struct _chart_;
struct DisplayGroupTable;
struct GeodProjection;

inline constexpr int PRES_WORD_BUFFER = 10;  // the last place is the terminator's
inline constexpr int PRES_MAX_WORDS = PRES_WORD_BUFFER - 1;

// PresContext::flags tested and set by the procedures.
inline constexpr std::uint32_t PRES_FLAG_IGNORE_SCAMIN = 0x00000001;     // set by a procedure
inline constexpr std::uint32_t PRES_FLAG_SPECIAL_CONTOUR = 0x00000002;   // set by a procedure
inline constexpr std::uint32_t PRES_FLAG_PLAIN_BOUNDARIES = 0x00004000;
inline constexpr std::uint32_t PRES_FLAG_SHALLOW_PATTERN = 0x00010000;
inline constexpr std::uint32_t PRES_FLAG_NATIONAL_NAMES = 0x00020000;
inline constexpr std::uint32_t PRES_FLAG_LIGHTS_UNMASKED = 0x00100000;
inline constexpr std::uint32_t PRES_FLAG_OTHER_TEXTS = 0x00400000;
inline constexpr std::uint32_t PRES_FLAG_IMPORTANT_TEXTS = 0x00800000;
inline constexpr std::uint32_t PRES_FLAG_ALTERNATIVE_MIDDLE = 0x02000000;
inline constexpr std::uint32_t PRES_FLAG_NAVIGATION_BEARINGS = 0x04000000;

struct PresContext {
  _chart_* chart = nullptr;
  PresTables* tables = nullptr;  // the library's word tables
  double safetyContour = 0;      // the contour depth in use
  ViewDepthSettings depthSettings;
  std::uint8_t hiddenCategories = 0;  // category masks whose items get no group
  DisplayGroupTable* displayGroups = nullptr;  // the view entry's copy
  PresItem* currentItem = nullptr;
  PresWord words[PRES_WORD_BUFFER] = {};
  std::uint32_t flags = 0;
  std::int16_t wordCount = 0;
  std::int16_t dictionaryIndex = -1;  // the chart dictionary presented, -1 for all
  double requestedSafetyDepth = 0;
  std::int16_t deepAreaCount = 0;
  const std::uint32_t* deepAreas = nullptr;  // geometry references of deep depth and dredged areas
  std::int32_t dictionaryCount = 0;
  const std::int32_t* dictionaryVersions = nullptr;  // "version" of each chart dictionary
  const GeodProjection* viewProjection = nullptr;
  // The word list of their own that causeway areas and floating docks
  // return instead of the buffer, ended by a zero word.
  PresWord ownWords[3] = {};
};
