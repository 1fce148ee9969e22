// The query dictionary: queries name the object class and the type of
// geometry as attributes, which ordinary dictionaries lack. A derived
// dictionary adds them at the head of the attribute list and is kept beside
// the program as "<title>.~~query~~.dic", reused while it is newer than its
// source.

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "editor/query/drask_query.h"
#include "platform/ui/qt_support.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"

namespace editor {

namespace {

namespace fs = std::filesystem;

constexpr const char* kQuerySuffix = ".~~query~~";
constexpr const char* kAttributeListHead = "idcode ListOfAllAttributes {";
// A list of one attribute is written without braces.
constexpr const char* kAttributeListOfOne = "idcode ListOfAllAttributes ";
// The folder name the dictionary file format can carry with its title.
constexpr std::size_t kMaxFolderLength = 127;

void setTreeText(char (&field)[DICT_TEXT_FIELD_SIZE], const std::string& text) {
  std::memset(field, 0, sizeof field);
  std::strncpy(field, text.c_str(), sizeof field - 1);
}

// The dictionary's source text, in a buffer that grows to whatever the
// text needs.
std::string sourceText(const DictHandle* source) {
  const DictTree* tree = Dict_GetTree(source);
  if (!tree) return {};
  std::string text(1 << 20, '\0');
  std::size_t length = Dict_TreeToText(tree, text.data(), text.size());
  if (length >= text.size()) {
    text.assign(length + 1, '\0');
    length = Dict_TreeToText(tree, text.data(), text.size());
  }
  text.resize(length);
  return text;
}

fs::file_time_type writeTime(const fs::path& path, bool& found) {
  std::error_code error;
  const auto time = fs::last_write_time(path, error);
  found = !error;
  return time;
}

// The saved query dictionary when it is newer than its source file.
DictTree* reuseSaved(const fs::path& saved, const fs::path& sourceFile) {
  bool savedFound = false;
  bool sourceFound = false;
  const auto savedTime = writeTime(saved, savedFound);
  const auto sourceTime = writeTime(sourceFile, sourceFound);
  if (!savedFound || !sourceFound || !(savedTime > sourceTime)) return nullptr;
  int error = 0;
  return Dict_LoadDic(saved.string().c_str(), &error);
}

fs::path sourceFileOf(const std::string& title, const fs::path& folder) {
  const fs::path beside = folder / (title + ".dic");
  std::error_code error;
  if (fs::exists(beside, error)) return beside;
  const auto found = platform::win::findDataFile(title + ".dic");
  return found ? *found : beside;
}

DictTree* compileWithPseudoAttributes(const DictHandle* source) {
  std::string text = sourceText(source);
  const std::string insertion = QueryDictionaryInsertion(source);
  for (std::size_t at = text.find(kAttributeListOfOne); at != std::string::npos;
       at = text.find(kAttributeListOfOne, at + insertion.size())) {
    if (text.compare(at, std::strlen(kAttributeListHead), kAttributeListHead) == 0) {
      text.replace(at, std::strlen(kAttributeListHead), insertion);
      continue;
    }
    const std::size_t name = at + std::strlen(kAttributeListOfOne);
    const std::size_t end = text.find(';', name);
    if (end == std::string::npos) break;
    text.replace(at, end + 1 - at, insertion + " " + text.substr(name, end - name) + " };");
  }
  char message[DICT_ERROR_TEXT_SIZE] = {};
  return Dict_CompileText(text.c_str(), message, sizeof message);
}

void writeBeside(DictTree* tree, const std::string& title, const fs::path& folder) {
  std::string folderText = folder.string();
  if (folderText.size() >= kMaxFolderLength) return;
  if (!folderText.empty() && folderText.back() != '/') folderText += '/';
  setTreeText(tree->folder, folderText);
  setTreeText(tree->title, title + kQuerySuffix);
  Dict_WriteDic(tree);
  setTreeText(tree->folder, "");
  setTreeText(tree->title, "");
}

}  // namespace

std::string QueryDictionaryInsertion(const DictHandle* source) {
  const int classes = Dict_GetObjectCount(source);
  std::string text =
      "datum geotyp { string title=\"[ Type of Geometry ]\" byte type=2\n"
      "int2 dx90code=1686 string values={ \"Point\" \"Contour\" \"Area\" }}\n"
      "datum objcls { string title=\"[ Object Class ]\" byte type=";
  text += classes < 256 ? "2" : "22";
  text += " int2 dx90code=1682 string values={";
  for (int i = 0; i < classes; ++i) {
    text += "\n\"";
    text += Dict_GetItemTitle(Dict_GetObjectItem(i, source), source);
    text += '"';
  }
  text += "}} idcode ListOfAllAttributes { objcls geotyp";
  return text;
}

DictHandle* MakeQueryDictionary(const DictHandle* source, const std::string& folderText) {
  if (!source) return nullptr;
  const std::string title = Dict_GetFileTitle(source);
  const fs::path folder(folderText);
  const fs::path saved = folder / (title + kQuerySuffix + ".dic");
  DictTree* tree = reuseSaved(saved, sourceFileOf(title, folder));
  if (!tree) {
    tree = compileWithPseudoAttributes(source);
    if (!tree) return nullptr;
    writeBeside(tree, title, folder);
  }
  setTreeText(tree->title, title);
  int error = 0;
  return Dict_OpenTree(tree, &error);
}

void QueryContainer::SetDictionary(DictHandle* dictionary) {
  releaseDictionary();
  if (!dictionary) return;
  if (Dict_IsAttrCode(kQueryObjectClass, dictionary)) {
    m_dictionary = dictionary;
    return;
  }
  // Compiling a large catalogue anew takes a while.
  platform::ui::WaitCursor wait;
  m_dictionary = MakeQueryDictionary(dictionary, platform::win::writableDataFolder().string());
  m_ownsDictionary = m_dictionary != nullptr;
}

}  // namespace editor
