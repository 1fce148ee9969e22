// The process-wide agency tree and the "Agencies" list.

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "support/dictionary/detail/dict_handle_impl.h"
#include "support/dictionary/detail/text_out.h"
#include "support/dictionary/dict_keys.h"

namespace {

using namespace dictionary::detail;

// Set and read from the user-interface thread only, like every other
// process-wide value of the libraries.
DictTree* g_agencyTree = nullptr;

const DictNode* agencies(const DictHandle* handle) {
  const DictTree* tree = g_agencyTree ? g_agencyTree : treeOf(handle);
  const DictNode* list = topLevel(tree, DICT_KEY_AGENCIES);
  return list && list->type == DICT_DATUM ? list : nullptr;
}

bool isSourcePath(const char* path) {
  const char* dot = std::strrchr(path, '.');
  return dot && strcasecmp(dot, ".shm") == 0;
}

}  // namespace

int Dict_LoadAgencyTable(const char* path, char* errorText, std::size_t errorTextSize) {
  Dict_FreeTree(g_agencyTree);
  g_agencyTree = nullptr;
  if (!path) return 0;
  if (isSourcePath(path)) {
    g_agencyTree = Dict_CompileFile(path, errorText, errorTextSize);
    return g_agencyTree ? 0 : 1;
  }
  int code = 0;
  g_agencyTree = Dict_LoadDic(path, &code);
  if (g_agencyTree) return 0;
  copyCut(errorText, errorTextSize, "errorcode " + std::to_string(code));
  return 2;
}

int Dict_GetAgencyCount(const DictHandle* handle) { return countOf(agencies(handle)); }

const DictNode* Dict_GetAgency(int n, const DictHandle* handle) {
  return static_cast<const DictNode*>(Dict_NodeItem(n, agencies(handle)));
}

const void* Dict_GetAgencyField(std::uint32_t fieldKey, int n, const DictHandle* handle) {
  return Dict_NodeItem(0, childOf(Dict_GetAgency(n, handle), fieldKey));
}
