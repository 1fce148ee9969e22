#pragma once
// The process-wide settings of the found list dialog ("Settings\FoundList"):
// its position and outer size, the tree column's width and the attribute
// list's two column widths (never below 10).

#include <cstdint>

struct FoundListSettings {
  std::int32_t startX = 200, startY = 150, sizeX = 391, sizeY = 170;
  std::int32_t splitterPos = 125;
  std::int32_t attrNamWid = 75, attrValWid = 100;
};
inline constexpr int kFoundListMinimumWidth = 10;
FoundListSettings& FoundListSettingsInUse();
// A null section means "Settings\FoundList".
void LoadFoundListSettings(const char* section);
void SaveFoundListSettings(const char* section);
