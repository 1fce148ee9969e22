// Opening, building and closing graphic dictionaries.

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "presentation/graphdict/detail/font_records.h"
#include "presentation/graphdict/detail/graph_dict_impl.h"
#include "presentation/graphdict/detail/node_reads.h"
#include "presentation/graphdict/detail/scale_tables.h"
#include "presentation/graphdict/graph_dict_keys.h"
#include "support/dictionary/dict_compiler.h"
#include "support/tool/path_utils.h"

namespace {

using graphdict::detail::childAt;
using graphdict::detail::childOf;
using graphdict::detail::levelScalesFrom;
using graphdict::detail::realAt;
using graphdict::detail::roadClassScalesFrom;
using graphdict::detail::section;
using graphdict::detail::textAt;

constexpr const char kNoMemoryMessage[] = "no memory";
constexpr double kDefaultFontHeight = 10;
constexpr const char kCompiledExtension[] = ".dic";
// sizeof counts the terminator as well, so one is taken off: 4 for ".dic".
constexpr std::size_t kCompiledExtensionLength = sizeof kCompiledExtension - 1;

void writeMessage(char* message, std::size_t messageSize, const char* text) {
  if (message && messageSize > 0) std::snprintf(message, messageSize, "%s", text);
}

// A path of more than the extension itself ending in ".dic", any case.
bool namesCompiledLibrary(const char* path) {
  const std::size_t length = std::strlen(path);
  // The length test must come first: it keeps path + length - 4 from pointing before the start of
  // a short path. "a.dic" (5 characters) passes, while a bare ".dic" goes to the source compiler.
  return length > kCompiledExtensionLength &&
         strcasecmp(path + length - kCompiledExtensionLength, kCompiledExtension) == 0;
}

DictTree* loadLibraryTree(const char* path, char* message, std::size_t messageSize) {
  if (!namesCompiledLibrary(path)) return Dict_CompileFile(path, message, messageSize);
  // The compiler writes its own message, but the compiled-file reader reports only a number, so
  // the text is put together here. The number counts only when no tree came back; otherwise 0 is
  // printed.
  int error = 0;
  DictTree* tree = Dict_LoadDic(path, &error);
  if (message && messageSize > 0) std::snprintf(message, messageSize, "errorcode: %d", tree ? 0 : error);
  return tree;
}

// Taking the array by reference keeps its size in the type, so sizeof gives the whole field and a
// longer text is cut with its terminator in place.
void copyField(char (&field)[DICT_TEXT_FIELD_SIZE], const std::string& text) {
  std::snprintf(field, sizeof field, "%s", text.c_str());
}

// The tree is named after the file (with its extension) and placed in its
// folder, whichever separator the path uses.
void nameTreeAfterPath(DictTree* tree, const char* path) {
  const char* fileName = Tool_FileNamePart(path);
  copyField(tree->title, fileName);
  // The extra 1 drops the separator: for "lib/a.dic" the file name starts at offset 4 and the
  // folder is the first 3 characters, "lib". For a bare file name the length would come out as -1,
  // so the folder field is then left as it was.
  if (fileName != path) copyField(tree->folder, std::string(path, fileName - path - 1));
}

void measureSectionFonts(GraphDict_t& dict, double scale) {
  const DictNode* fonts = section(&dict, graphdict::kFontsKey);
  const int count = fonts && fonts->type == DICT_DATUM ? fonts->count : 0;
  // One record for each entry, made before any is measured, so that record i belongs to entry i of
  // the section even when some entries are skipped below.
  dict.fonts.resize(static_cast<std::size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    const DictNode* entry = childAt(fonts, i);
    const DictNode* face = childOf(entry, graphdict::kFontFaceKey);
    // An entry with no face property keeps its default record. One whose face property has no
    // readable text is still measured, with an empty face name.
    if (!face) continue;
    const char* faceName = textAt(face, 0);
    const auto height = realAt(childOf(entry, graphdict::kFontHeightKey), 0);
    // A face that cannot be measured keeps a zero record: text in it
    // measures nothing, which is what its drawing will show. The widths
    // are measured as characters are asked for.
    (void)graphdict::detail::measureFontOnDemand(&dict.fonts[static_cast<std::size_t>(i)], scale,
                                                 faceName ? faceName : "", height.value_or(kDefaultFontHeight));
  }
}

}  // namespace

// Font records have no destructor of their own, so width tables outside the inline array must be
// released here. The dictionary owns its tree and frees it last.
GraphDict_t::~GraphDict_t() {
  for (auto record = fonts.rbegin(); record != fonts.rend(); ++record) GraphDict_FreeFontWidths(&*record);
  Dict_FreeTree(tree);
}

// Loads the tree, names it after the path and hands it to GraphDict_Build. Until that succeeds the
// tree belongs to this function, which therefore frees it on failure. On success the buffer keeps
// what the loading wrote, since GraphDict_Build writes to it only when memory runs out. A null
// path leaves the buffer untouched.
GraphDict_t* GraphDict_Open(const char* path, double scale, char* message, std::size_t messageSize) {
  if (!path) return nullptr;
  DictTree* tree = loadLibraryTree(path, message, messageSize);
  if (!tree) return nullptr;
  nameTreeAfterPath(tree, path);
  GraphDict_t* dict = GraphDict_Build(tree, scale, message, messageSize);
  if (!dict) Dict_FreeTree(tree);
  return dict;
}

GraphDict_t* GraphDict_Build(DictTree* tree, double scale, char* message, std::size_t messageSize) {
  if (!tree) return nullptr;
  std::unique_ptr<GraphDict_t> dict;
  try {
    dict = std::make_unique<GraphDict_t>();
    // The tree is attached before anything is measured or read, because the section lookups below
    // go through the dictionary.
    dict->tree = tree;
    measureSectionFonts(*dict, scale);
    dict->levelScales = levelScalesFrom(section(dict.get(), graphdict::kLevelScalesKey));
    dict->roadClassScales = roadClassScalesFrom(section(dict.get(), graphdict::kRoadClassScalesKey));
    return dict.release();
  } catch (const std::bad_alloc&) {
    // The destructor frees the tree it holds. Without this reset the tree would be freed when dict
    // goes out of scope, and GraphDict_Open would then free it a second time.
    if (dict) dict->tree = nullptr;  // the caller keeps the tree
    writeMessage(message, messageSize, kNoMemoryMessage);
    return nullptr;
  }
}

void GraphDict_Close(GraphDict_t* dict) { delete dict; }

const DictTree* GraphDict_Tree(const GraphDict_t* dict) { return dict ? dict->tree : nullptr; }

int GraphDict_FontCount(const GraphDict_t* dict) { return dict ? static_cast<int>(dict->fonts.size()) : 0; }

GraphDictFontRecord* GraphDict_FontRecord(int index, GraphDict_t* dict) {
  // The sign is tested before the cast, since a negative index would turn into a huge unsigned
  // number.
  if (!dict || index < 0 || static_cast<std::size_t>(index) >= dict->fonts.size()) return nullptr;
  return &dict->fonts[static_cast<std::size_t>(index)];
}
