// Build step: compiles dictionary source (.shm) into a dictionary file
// (.dic) in a given folder, so the programs find it beside themselves; or
// writes a C++ header of the dictionary's object-class and attribute codes,
// so the code names each code once, as the dictionary does.
//   compile_dictionary SOURCE.shm OUTPUT_FOLDER
//   compile_dictionary --codes SOURCE.shm OUTPUT.h NAMESPACE

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_tree.h"

namespace {

DictTree* compiled(const char* source) {
  char error[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileFile(source, error, sizeof error);
  if (!tree || error[0]) {
    std::fprintf(stderr, "%s: %s\n", source, error[0] ? error : "cannot be compiled");
    if (tree) Dict_FreeTree(tree);
    return nullptr;
  }
  return tree;
}

int writeDictionary(const char* source, const char* outputFolder) {
  DictTree* tree = compiled(source);
  if (!tree) return 1;
  std::string folder = outputFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (folder.size() >= sizeof tree->folder) {
    std::fprintf(stderr, "%s: output folder name too long\n", outputFolder);
    Dict_FreeTree(tree);
    return 1;
  }
  std::memcpy(tree->folder, folder.c_str(), folder.size() + 1);
  const int result = Dict_WriteDic(tree);
  Dict_FreeTree(tree);
  if (result != 0) {
    std::fprintf(stderr, "%s: cannot write the dictionary into %s (%d)\n", source, outputFolder, result);
    return 1;
  }
  return 0;
}

const DictNode* childNamed(const DictNode& node, const char* name) {
  if (node.type != DICT_DATUM) return nullptr;
  return static_cast<const DictNode*>(Dict_NodeItem(Dict_FindKey(Dict_NameKey(name), &node), &node));
}

// The keys of an idcode list at the top level.
std::set<std::uint32_t> keyList(const DictTree& tree, const char* name) {
  std::set<std::uint32_t> keys;
  const DictNode* list = childNamed(tree.root, name);
  if (!list || list->type != DICT_IDCODE) return keys;
  for (int i = 0; i < list->count; ++i) keys.insert(*static_cast<const std::uint32_t*>(Dict_NodeItem(i, list)));
  return keys;
}

struct Code {
  std::string acronym, title, name;
  std::uint16_t code;
};

bool isArticle(std::string word) {
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word == "a" || word == "an" || word == "the";
}

// "Offset from the line start" → "OffsetFromLineStart": the words of the
// title, each capitalised, without articles and without what follows a
// parenthesis or a semicolon ("Symbol (point object)" → "Symbol"), which
// adds a second reading of the same code rather than its name.
std::string wordsOf(const std::string& title) {
  std::vector<std::string> words(1);
  for (const char c : title.substr(0, title.find_first_of("(;"))) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      words.back() += c;
    } else if (!words.back().empty()) {
      words.emplace_back();
    }
  }
  std::string name;
  for (auto& word : words) {
    if (word.empty() || (isArticle(word) && words.size() > 1)) continue;
    word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    name += word;
  }
  return name;
}

// The items of the list with a code and a title, named after the title; a
// title that two items share takes the acronym as well.
std::vector<Code> codesOf(const DictTree& tree, const std::set<std::uint32_t>& keys, const std::string& prefix) {
  std::vector<Code> codes;
  std::map<std::string, int> uses;
  for (int i = 0; i < tree.root.count; ++i) {
    const DictNode& item = tree.root.value.child[i];
    if (!keys.count(item.key)) continue;
    const DictNode* code = childNamed(item, "dx90code");
    const DictNode* title = childNamed(item, "title");
    if (!code || code->type != DICT_UINT2 || code->count != 1 || !title || title->type != DICT_STRING) continue;
    codes.push_back({item.name, title->value.text, prefix + wordsOf(title->value.text), code->value.u16});
    ++uses[codes.back().name];
  }
  for (auto& code : codes)
    if (uses[code.name] > 1) code.name += code.acronym;
  std::sort(codes.begin(), codes.end(), [](const Code& a, const Code& b) { return a.code < b.code; });
  return codes;
}

void writeCodes(std::ofstream& out, const std::vector<Code>& codes) {
  for (const auto& code : codes)
    out << "inline constexpr std::int32_t " << code.name << " = " << code.code << ";  // " << code.acronym << ", "
        << code.title << "\n";
}

int writeCodesHeader(const char* source, const char* output, const char* space) {
  DictTree* tree = compiled(source);
  if (!tree) return 1;
  const auto classes = codesOf(*tree, keyList(*tree, "ListOfAllObjects"), "kClass");
  const auto attributes = codesOf(*tree, keyList(*tree, "ListOfAllAttributes"), "kAttr");
  const DictNode* version = childNamed(tree->root, "version");
  const bool hasVersion = version && version->type == DICT_INT4 && version->count == 1;
  const std::int32_t dictionaryId = hasVersion ? version->value.i32 : 0;
  Dict_FreeTree(tree);
  const std::string file = std::strrchr(source, '/') ? std::strrchr(source, '/') + 1 : source;
  std::ofstream out(output, std::ios::binary);
  out << "#pragma once\n// The object-class and attribute codes of the dictionary " << file
      << ", made from it by\n// compile_dictionary at build time; edit the dictionary, not this file.\n\n"
      << "#include <cstdint>\n\nnamespace " << space << " {\n\n";
  if (hasVersion)
    out << "// The dictionary's version number, by which charts and the dictionary\n// registry name it.\n"
        << "inline constexpr std::int32_t kDictionaryId = " << dictionaryId << ";\n\n";
  out << "// Object classes.\n";
  writeCodes(out, classes);
  out << "\n// Attributes.\n";
  writeCodes(out, attributes);
  out << "\n}  // namespace " << space << "\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot be written\n", output);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--codes") == 0) return writeCodesHeader(argv[2], argv[3], argv[4]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE.shm OUTPUT_FOLDER\n       %s --codes SOURCE.shm OUTPUT.h NAMESPACE\n",
                 argv[0], argv[0]);
    return 2;
  }
  return writeDictionary(argv[1], argv[2]);
}
