// The process-wide list of loaded dictionaries.

#include <strings.h>

#include <new>
#include <string>

#include "chart/model/chart_dictionaries.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/path_utils.h"

namespace {

// Used from the application's main thread only.
ChDictionaryNode* g_newestDictionary = nullptr;

// The title a file name stands for: its name part, with or without extension.
std::string dictionaryTitleKey(const char* fileName, bool dropExtension) {
  // A null name gives an empty key. Only the last extension goes: "a.b.dic" becomes "a.b".
  std::string key = Tool_FileNamePart(fileName ? fileName : "");
  if (dropExtension) {
    if (const std::size_t dot = key.rfind('.'); dot != std::string::npos) key.erase(dot);
  }
  return key;
}

// Ignores case and walks from the newest node, so of two dictionaries with the same title the one
// listed last is found.
ChDictionaryNode* findNodeByTitle(const std::string& title) {
  for (ChDictionaryNode* node = g_newestDictionary; node; node = node->next) {
    if (strcasecmp(Dict_GetFileTitle(node->dictionary), title.c_str()) == 0) return node;
  }
  return nullptr;
}

// Puts the node at the head. When memory runs out it returns null with the list unchanged, and
// closing the dictionary stays with the caller.
ChDictionaryNode* pushNode(DictHandle* dictionary, std::int32_t useCount) {
  auto* node = new (std::nothrow) ChDictionaryNode{dictionary, useCount, g_newestDictionary, nullptr};
  if (!node) return nullptr;
  if (g_newestDictionary) g_newestDictionary->prev = node;
  g_newestDictionary = node;
  return node;
}

// A node without prev is the head, so the head moves on instead. The node and its dictionary are
// left for the caller to free.
void unlinkNode(ChDictionaryNode* node) {
  if (node->prev) node->prev->next = node->next;
  else g_newestDictionary = node->next;
  if (node->next) node->next->prev = node->prev;
}

struct StandardDictionary {
  int version;
  const char* fileName;
};

constexpr StandardDictionary kStandardDictionaries[] = {
    {2, "S57_2Eng"}, {3, "S57_3Eng"}, {33, "S57_3Eng1"}, {-2, "S57_2Aux"}, {-3, "S57_3Aux"}, {-33, "S57_3Aux1"},
};

}  // namespace

namespace chart::model {

std::string programDictionaryPath(const char* name) {
  return Tool_ModuleFilePath((std::string(name) + ".dic").c_str());
}

}  // namespace chart::model

DictHandle* ch_LoadDictionary(const char* fileName) {
  if (!fileName) return nullptr;
  // A title already listed only gains a use; the file is not opened again.
  if (ChDictionaryNode* node = findNodeByTitle(dictionaryTitleKey(fileName, true))) {
    ++node->useCount;
    return node->dictionary;
  }
  int error = 0;
  DictHandle* dictionary = Dict_OpenFile(fileName, &error);
  if (!dictionary) return nullptr;
  if (!pushNode(dictionary, 1)) {
    Dict_Close(dictionary);
    return nullptr;
  }
  return dictionary;
}

DictHandle* ch_AddDictionary(DictHandle* dictionary) {
  if (!dictionary) return nullptr;
  ChDictionaryNode* node = g_newestDictionary;
  while (node && node->dictionary != dictionary) node = node->next;
  // A new node starts at 0 because the next line counts this use for new and listed nodes alike: a
  // new one ends at 1, one with 2 uses at 3.
  if (!node && !(node = pushNode(dictionary, 0))) return nullptr;
  ++node->useCount;
  return dictionary;
}

int ch_UnloadDictionary(const char* fileName) {
  // The extension is kept here, unlike in ch_LoadDictionary, so the name must match the title as
  // it stands.
  ChDictionaryNode* node = findNodeByTitle(dictionaryTitleKey(fileName, false));
  if (!node) return 2;
  // With two uses the first call leaves 1 and the dictionary stays open; the second reaches 0 and
  // closes it.
  if (--node->useCount <= 0) {
    unlinkNode(node);
    Dict_Close(node->dictionary);
    delete node;
  }
  return 0;
}

// Adds no use, so the handle lasts only until the uses counted elsewhere are given back.
DictHandle* ch_FindDictionary(const char* fileName) {
  const ChDictionaryNode* node = findNodeByTitle(dictionaryTitleKey(fileName, false));
  return node ? node->dictionary : nullptr;
}

int ch_DictionaryCount() {
  int count = 0;
  for (const ChDictionaryNode* node = g_newestDictionary; node; node = node->next) ++count;
  return count;
}

// Position 0 is the newest, so adding a dictionary shifts the others up by one.
DictHandle* ch_DictionaryAt(int position) {
  if (position < 0) return nullptr;
  ChDictionaryNode* node = g_newestDictionary;
  for (; node && position > 0; --position) node = node->next;
  return node ? node->dictionary : nullptr;
}

ChDictionaryNode* ch_FirstLoadedDictionary() { return g_newestDictionary; }

void ch_UnloadAllDictionaries(DictHandle*) {
  // Use counts are ignored: every listed handle is closed, even one still in use.
  while (ChDictionaryNode* node = g_newestDictionary) {
    g_newestDictionary = node->next;
    Dict_Close(node->dictionary);
    delete node;
  }
  char error[DICT_ERROR_TEXT_SIZE];
  Dict_LoadAgencyTable(nullptr, error);
}

DictHandle* ch_DictionaryById(int version) {
  ChDictionaryNode* oldest = g_newestDictionary;
  while (oldest && oldest->next) oldest = oldest->next;
  // Goes from oldest to newest, so the first one listed with this version wins. It is returned
  // without adding a use, whereas a standard dictionary loaded below gets one.
  for (ChDictionaryNode* node = oldest; node; node = node->prev) {
    if (Dict_GetVersion(node->dictionary) == version) return node->dictionary;
  }
  for (const StandardDictionary& standard : kStandardDictionaries) {
    // The standard dictionaries are data files of the program.
    if (standard.version == version) return ch_LoadDictionary(chart::model::programDictionaryPath(standard.fileName).c_str());
  }
  return nullptr;
}
