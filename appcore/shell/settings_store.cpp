/*
 * Maps pairs of section and name to QSettings keys and converts the values on the way in and out.
 * The read forms rest on the find forms, which return nothing for a missing or unsuitable value so
 * that the fallback applies. Written values go to QSettings, which may hold them back until sync.
 * AppSettings hands out one shared store, opened at first use unless SetAppSettings has put
 * another in its place.
 */
#include "appcore/shell/settings_store.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace appcore {
namespace {

// Sections are written with '\' as the original kept them; groups use '/'.
QString keyOf(std::string_view section, std::string_view name) {
  // "Settings\Meas" with the name "Unit" gives "Settings/Meas/Unit"; an empty section gives the
  // bare name. The name is appended after the replacement, so a '\' in it stays.
  QString key = QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size()));
  key.replace('\\', '/');
  if (!key.isEmpty()) key += '/';
  return key + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

std::unique_ptr<SettingsStore>& processStore() {
  // Returned by reference, so that AppSettings and SetAppSettings change the same pointer.
  static std::unique_ptr<SettingsStore> store;
  return store;
}

}  // namespace

SettingsStore::SettingsStore(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings)) {}
// Defined here because the header only declares QSettings, and unique_ptr needs the complete type
// to delete it.
SettingsStore::~SettingsStore() = default;

std::unique_ptr<SettingsStore> SettingsStore::openDefault() {
  return std::make_unique<SettingsStore>(
      std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kSettingsOrganization,
                                  kSettingsApplication));
}

std::unique_ptr<SettingsStore> SettingsStore::openIniFile(const std::string& path) {
  return std::make_unique<SettingsStore>(
      std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat));
}

std::optional<std::int32_t> SettingsStore::findInt(std::string_view section, std::string_view name) const {
  // The value is read through its text, so a number stored as a string counts too. Base 0 lets the
  // prefix decide: "0x10" is 16 and "010" is 8.
  const QVariant value = m_settings->value(keyOf(section, name));
  if (!value.isValid()) return std::nullopt;
  bool ok = false;
  // Integers are kept as 32-bit values; colours and flags written unsigned
  // read back through the 64-bit form.
  const qlonglong number = value.toString().trimmed().toLongLong(&ok, 0);
  // The range joins signed and unsigned 32-bit values: 4294967295 passes and the casts turn it
  // into -1, while 4294967296 counts as not stored.
  if (!ok || number < INT32_MIN || number > UINT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

std::int32_t SettingsStore::readInt(std::string_view section, std::string_view name, std::int32_t fallback) const {
  return findInt(section, name).value_or(fallback);
}

bool SettingsStore::readFlagOne(std::string_view section, std::string_view name, bool fallback) const {
  const auto value = findInt(section, name);
  // A stored 2 gives false here, not the fallback; readFlagNonZero gives true for it.
  return value ? *value == 1 : fallback;
}

bool SettingsStore::readFlagNonZero(std::string_view section, std::string_view name, bool fallback) const {
  const auto value = findInt(section, name);
  return value ? *value != 0 : fallback;
}

std::optional<std::string> SettingsStore::findString(std::string_view section, std::string_view name) const {
  const QVariant value = m_settings->value(keyOf(section, name));
  // QSettings returns an INI value with unquoted commas as a string list. That is no single text,
  // so it counts as absent.
  if (!value.isValid() || value.typeId() == QMetaType::QStringList) return std::nullopt;
  return value.toString().toStdString();
}

std::vector<std::string> SettingsStore::names(std::string_view section) const {
  QString group = QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size()));
  group.replace('\\', '/');
  // The group must be closed again: while open it would be put before the full keys the other
  // methods pass.
  m_settings->beginGroup(group);
  const QStringList keys = m_settings->childKeys();
  m_settings->endGroup();
  std::vector<std::string> result;
  for (const QString& key : keys) result.push_back(key.toStdString());
  return result;
}

std::string SettingsStore::readString(std::string_view section, std::string_view name,
                                      std::string_view fallback) const {
  return findString(section, name).value_or(std::string(fallback));
}

std::optional<std::vector<std::uint8_t>> SettingsStore::findBytes(std::string_view section,
                                                                   std::string_view name) const {
  const QVariant value = m_settings->value(keyOf(section, name));
  // Text is not converted to bytes. A stored empty array gives an empty vector, which differs from
  // nothing.
  if (!value.isValid() || value.typeId() != QMetaType::QByteArray) return std::nullopt;
  const QByteArray bytes = value.toByteArray();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// True also for a value whose type the find forms reject.
bool SettingsStore::contains(std::string_view section, std::string_view name) const {
  return m_settings->contains(keyOf(section, name));
}

void SettingsStore::writeInt(std::string_view section, std::string_view name, std::int32_t value) {
  m_settings->setValue(keyOf(section, name), value);
}

void SettingsStore::writeString(std::string_view section, std::string_view name, std::string_view value) {
  m_settings->setValue(keyOf(section, name), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

void SettingsStore::writeBytes(std::string_view section, std::string_view name,
                               const std::vector<std::uint8_t>& value) {
  m_settings->setValue(keyOf(section, name),
                       QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size())));
}

// QSettings removes the keys below this one as well, so a name that is also a sub-section takes
// its contents along.
void SettingsStore::remove(std::string_view section, std::string_view name) { m_settings->remove(keyOf(section, name)); }

void SettingsStore::sync() { m_settings->sync(); }

SettingsStore& AppSettings() {
  auto& store = processStore();
  if (!store) store = SettingsStore::openDefault();
  return *store;
}

std::unique_ptr<SettingsStore> SetAppSettings(std::unique_ptr<SettingsStore> store) {
  // Moved out first, as the assignment would otherwise destroy the old store. After a null store
  // is set, the next AppSettings call opens the default again.
  auto previous = std::move(processStore());
  processStore() = std::move(store);
  return previous;
}

}  // namespace appcore
