#pragma once
// Helpers shared by the dictionary tests: owned trees and handles, compiling
// from text, fixture files and a scratch folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"

namespace dictionary_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct TreeFree {
  void operator()(DictTree* tree) const { Dict_FreeTree(tree); }
};
using Tree = std::unique_ptr<DictTree, TreeFree>;

struct HandleClose {
  void operator()(DictHandle* handle) const { Dict_Close(handle); }
};
using Handle = std::unique_ptr<DictHandle, HandleClose>;

inline std::string dataPath(const std::string& name) { return std::string(KW_TEST_DATA_DIR) + "/dictionary/" + name; }

inline Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Compiles source text; the message (empty on success) goes to *message.
inline Tree compile(const std::string& text, std::string* message = nullptr) {
  char error[DICT_ERROR_TEXT_SIZE] = "unset";
  Tree tree(Dict_CompileText(text.c_str(), error));
  if (message) *message = error;
  return tree;
}

// Compiles and opens; fails the test when either step fails.
inline Handle open(const std::string& text) {
  std::string message;
  Tree tree = compile(text, &message);
  EXPECT_TRUE(tree) << message;
  int error = 0;
  Handle handle(Dict_OpenTree(tree.release(), &error));
  EXPECT_TRUE(handle) << "open error " << error;
  return handle;
}

// The child of the root with that name, or null.
inline const DictNode* topItem(const DictTree* tree, const char* name) {
  return static_cast<const DictNode*>(Dict_NodeItem(Dict_FindKey(Dict_NameKey(name), &tree->root), &tree->root));
}

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_folder = fs::temp_directory_path() /
               ("dictionary_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }
  std::string path(const std::string& name) const { return (m_folder / name).string(); }

  fs::path m_folder;
};

}  // namespace dictionary_test
