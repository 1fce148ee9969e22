/*
 * Copies one process-wide settings object to and from the application's settings store, under the
 * given section or the built-in one. Load and save use the same keys, so a saved state reads back
 * as it was. Both hold the two column widths at 10 or more.
 */
#include "workspace/found_list_settings.h"

#include <algorithm>

#include "appcore/shell/settings_store.h"

namespace {

const char* SectionOrDefault(const char* section) { return section ? section : "Settings\\FoundList"; }

}  // namespace

FoundListSettings& FoundListSettingsInUse() {
  static FoundListSettings settings;
  return settings;
}

void LoadFoundListSettings(const char* section) {
  const appcore::SettingsStore& store = appcore::AppSettings();
  const char* name = SectionOrDefault(section);
  // The fallbacks come from a fresh object, so a key without a stored value returns to its
  // built-in default instead of keeping what an earlier load left.
  const FoundListSettings defaults;
  FoundListSettings& s = FoundListSettingsInUse();
  s.startX = store.readInt(name, "StartX", defaults.startX);
  s.startY = store.readInt(name, "StartY", defaults.startY);
  s.sizeX = store.readInt(name, "SizeX", defaults.sizeX);
  s.sizeY = store.readInt(name, "SizeY", defaults.sizeY);
  s.splitterPos = store.readInt(name, "SplitterPos", defaults.splitterPos);
  s.attrNamWid = std::max(kFoundListMinimumWidth, store.readInt(name, "AttrNamWid", defaults.attrNamWid));
  s.attrValWid = std::max(kFoundListMinimumWidth, store.readInt(name, "AttrValWid", defaults.attrValWid));
}

void SaveFoundListSettings(const char* section) {
  appcore::SettingsStore& store = appcore::AppSettings();
  const char* name = SectionOrDefault(section);
  const FoundListSettings& s = FoundListSettingsInUse();
  store.writeInt(name, "StartX", s.startX);
  store.writeInt(name, "StartY", s.startY);
  store.writeInt(name, "SizeX", s.sizeX);
  store.writeInt(name, "SizeY", s.sizeY);
  store.writeInt(name, "SplitterPos", s.splitterPos);
  // Only the written value is raised: an attrNamWid of 4 is stored as 10, while memory keeps 4.
  store.writeInt(name, "AttrNamWid", std::max(kFoundListMinimumWidth, s.attrNamWid));
  store.writeInt(name, "AttrValWid", std::max(kFoundListMinimumWidth, s.attrValWid));
}
