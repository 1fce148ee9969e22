#pragma once
// The workbench's persistent settings: sections ("Settings", "Settings\Meas",
// "Scripts", the docking workspace's sections under "AdvancedControls") of
// typed values kept by QSettings under the program's own key. A value of the
// wrong type reads as the caller's default, as a missing one does; callers
// that keep a switch's current value when nothing is stored use the find
// forms.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSettings;

namespace appcore {

// The maker's key word and the program name the settings live under.
inline constexpr const char* kSettingsOrganization = "HalvernWorks";
inline constexpr const char* kSettingsApplication = "Halvern";
// The docking workspace's base section.
inline constexpr const char* kWorkspaceSection = "AdvancedControls";

class SettingsStore {
 public:
  explicit SettingsStore(std::unique_ptr<QSettings> settings);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The user's settings of the workbench.
  static std::unique_ptr<SettingsStore> openDefault();
  // Settings kept in an INI file (tests, portable runs).
  static std::unique_ptr<SettingsStore> openIniFile(const std::string& path);

  // A stored integer; nothing when absent or not a number.
  std::optional<std::int32_t> findInt(std::string_view section, std::string_view name) const;
  std::int32_t readInt(std::string_view section, std::string_view name, std::int32_t fallback) const;
  // "flag 1": true only for a stored 1; "flag ≠0": true for any other number.
  bool readFlagOne(std::string_view section, std::string_view name, bool fallback) const;
  bool readFlagNonZero(std::string_view section, std::string_view name, bool fallback) const;
  std::optional<std::string> findString(std::string_view section, std::string_view name) const;
  std::string readString(std::string_view section, std::string_view name, std::string_view fallback) const;
  std::optional<std::vector<std::uint8_t>> findBytes(std::string_view section, std::string_view name) const;
  bool contains(std::string_view section, std::string_view name) const;
  // The names of the values a section holds (not those of its sub-sections),
  // in the store's order.
  std::vector<std::string> names(std::string_view section) const;

  void writeInt(std::string_view section, std::string_view name, std::int32_t value);
  void writeFlag(std::string_view section, std::string_view name, bool value) { writeInt(section, name, value ? 1 : 0); }
  void writeString(std::string_view section, std::string_view name, std::string_view value);
  void writeBytes(std::string_view section, std::string_view name, const std::vector<std::uint8_t>& value);
  void remove(std::string_view section, std::string_view name);
  // Writes pending changes to their store.
  void sync();

 private:
  std::unique_ptr<QSettings> m_settings;
};

// The process-wide store the workbench reads and writes (the user's settings
// unless replaced); replacing returns the previous one.
SettingsStore& AppSettings();
std::unique_ptr<SettingsStore> SetAppSettings(std::unique_ptr<SettingsStore> store);

}  // namespace appcore
