// Build step: compiles dictionary source (.shm) into a dictionary file
// (.dic) in a given folder, so the programs find it beside themselves.
//   compile_dictionary SOURCE.shm OUTPUT_FOLDER

#include <cstdio>
#include <cstring>
#include <string>

#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_tree.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE.shm OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  char error[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileFile(argv[1], error, sizeof error);
  if (!tree || error[0]) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error[0] ? error : "cannot be compiled");
    if (tree) Dict_FreeTree(tree);
    return 1;
  }
  std::string folder = argv[2];
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (folder.size() >= sizeof tree->folder) {
    std::fprintf(stderr, "%s: output folder name too long\n", argv[2]);
    Dict_FreeTree(tree);
    return 1;
  }
  std::memcpy(tree->folder, folder.c_str(), folder.size() + 1);
  const int result = Dict_WriteDic(tree);
  Dict_FreeTree(tree);
  if (result != 0) {
    std::fprintf(stderr, "%s: cannot write the dictionary into %s (%d)\n", argv[1], argv[2], result);
    return 1;
  }
  return 0;
}
