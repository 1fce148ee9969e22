#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>

#include <map>
#include <mutex>

#include "platform/gdi/detail/font_engine.h"
#include "platform/gdi/fonts.h"
#include "platform/win/files.h"

namespace platform::gdi {

namespace {

struct AddedFontFile {
  int id = -1;         // the font database's id
  int references = 0;  // adds not yet removed
  int faces = 0;
};

struct AddedFontFiles {
  std::mutex mutex;
  std::map<std::string, AddedFontFile> byPath;
};

AddedFontFiles& addedFontFiles() {
  static AddedFontFiles files;
  return files;
}

// The file a name stands for: a data file for a bare name, else the path as given.
std::optional<std::string> fontFilePath(std::string_view fileName) {
  if (fileName.empty()) return std::nullopt;
  const auto found = platform::win::findDataFile(fileName);
  if (!found) return std::nullopt;
  std::error_code error;
  const auto canonical = std::filesystem::weakly_canonical(*found, error);
  return (error ? *found : canonical).string();
}

// The font database needs the application object of a windowed (or offscreen) program.
bool fontDatabaseAvailable() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

int AddFontResourceExA(std::string_view fileName, std::uint32_t, void*) {
  const auto path = fontFilePath(fileName);
  if (!path || !fontDatabaseAvailable()) return 0;
  AddedFontFiles& files = addedFontFiles();
  std::lock_guard lock(files.mutex);
  auto known = files.byPath.find(*path);
  if (known != files.byPath.end()) {
    ++known->second.references;
    return known->second.faces;
  }
  const int id = QFontDatabase::addApplicationFont(QString::fromStdString(*path));
  if (id < 0) return 0;
  AddedFontFile added;
  added.id = id;
  added.references = 1;
  added.faces = static_cast<int>(QFontDatabase::applicationFontFamilies(id).size());
  files.byPath.emplace(*path, added);
  detail::fontsChanged();
  return added.faces;
}

bool RemoveFontResourceExA(std::string_view fileName, std::uint32_t, void*) {
  const auto path = fontFilePath(fileName);
  if (!path) return false;
  AddedFontFiles& files = addedFontFiles();
  std::lock_guard lock(files.mutex);
  auto known = files.byPath.find(*path);
  if (known == files.byPath.end()) return false;
  if (--known->second.references > 0) return true;
  QFontDatabase::removeApplicationFont(known->second.id);
  files.byPath.erase(known);
  detail::fontsChanged();
  return true;
}

}  // namespace platform::gdi
