/*
 * Gives tests one shared S-57 dictionary handle: the first call compiles, writes and opens it, and
 * later calls return the same pointer.
 */
#pragma once
// The S-57 edition 3.1 object catalogue (data/s57/S57_3Eng.shm)
// compiled once per test program into a temporary .dic and opened.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"
#include "tests/common/test_paths.h"

namespace s57_test {

inline const DictHandle* s57Dictionary() {
  static DictHandle* handle = [] {
    char error[DICT_ERROR_TEXT_SIZE] = "";
    const auto source = kwtest::s57CatalogueSource();
    DictTree* tree = Dict_CompileFile(source.c_str(), error);
    // A failed compile is not tried again: the static keeps null for the rest of the run.
    if (!tree) return static_cast<DictHandle*>(nullptr);
    const auto folder = std::filesystem::temp_directory_path() / ("formats_s57_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The folder must be set before Dict_WriteDic, and ends in a slash.
    std::snprintf(tree->folder, sizeof tree->folder, "%s/", folder.c_str());
    const int written = Dict_WriteDic(tree);
    Dict_FreeTree(tree);
    int code = 0;
    DictHandle* opened = written == 0 ? Dict_OpenFile((folder / "S57_3Eng").c_str(), &code) : nullptr;
    // Lookups after this use the opened handle; no file remains at the path.
    std::filesystem::remove_all(folder);
    return opened;
  }();
  return handle;
}

}  // namespace s57_test
