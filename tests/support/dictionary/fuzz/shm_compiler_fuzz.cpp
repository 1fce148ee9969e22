// Dictionary source text: compiled, written back as text and compiled again.
// Compiling must never crash; a tree it gives must write and decode as a
// compiled file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/dictionary/detail/dic_format.h"
#include "support/dictionary/detail/flat_tree.h"
#include "support/dictionary/detail/tree_text.h"
#include "support/dictionary/dict_compiler.h"

using namespace dictionary::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  char error[64];
  DictTree* tree = Dict_CompileText(source.c_str(), error, sizeof error);
  if (!tree) return 0;
  const std::vector<std::byte> bytes = encodeDic(flatten(*tree));
  if (tree->root.count > 0) {
    DictTree* decoded = materialise(decodeDic(bytes));
    if (encodeDic(flatten(*decoded)) != bytes) std::abort();
    Dict_FreeTree(decoded);
  }
  // Names made from quoted definitions need not read back as names, so the
  // second compilation may refuse the text; it must not crash.
  Dict_FreeTree(Dict_CompileText(treeToText(*tree).c_str(), error, sizeof error));
  Dict_FreeTree(tree);
  return 0;
}
