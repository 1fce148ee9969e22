/*
 * Wraps the raw pointers of the dictionary's C interface in owners and gives tests short ways to
 * get a tree or a handle. Text goes through compile to a Tree, which a test can inspect, change or
 * write; open goes one step further and passes the tree on to a handle. Values are then reached
 * from the root by name with topItem. Tests that write files derive from ScratchFolder, whose
 * folder is made before the test body and removed after it.
 */
#pragma once
// Helpers shared by the dictionary tests: owned trees and handles, compiling
// from text, fixture files and a scratch folder.

#include "tests/common/test_paths.h"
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

// unique_ptr does not call its deleter for null, so a failed compile or load needs no special
// case.
struct TreeFree {
  void operator()(DictTree* tree) const { Dict_FreeTree(tree); }
};
using Tree = std::unique_ptr<DictTree, TreeFree>;

struct HandleClose {
  void operator()(DictHandle* handle) const { Dict_Close(handle); }
};
using Handle = std::unique_ptr<DictHandle, HandleClose>;

inline std::string dataPath(const std::string& name) { return kwtest::testDataDir().string() + "/dictionary/" + name; }

inline Bytes readBytes(const fs::path& path) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty vector
  // and no error, so callers check for that where it matters.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const fs::path& path, const Bytes& bytes) {
  // The stream is a temporary and closes at the end of the statement, so the bytes can be read
  // back at once. An older file of that name is replaced.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Compiles source text; the message (empty on success) goes to *message.
inline Tree compile(const std::string& text, std::string* message = nullptr) {
  // The start value shows a caller whether the compiler wrote a message at all, since success must
  // leave an empty one.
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
  // The tree is given up before the call, so Dict_OpenTree has to take it over even when it
  // refuses it.
  Handle handle(Dict_OpenTree(tree.release(), &error));
  EXPECT_TRUE(handle) << "open error " << error;
  return handle;
}

// The child of the root with that name, or null.
inline const DictNode* topItem(const DictTree* tree, const char* name) {
  return static_cast<const DictNode*>(Dict_NodeItem(Dict_FindKey(Dict_NameKey(name), &tree->root), &tree->root));
}

// Same keys, types, counts and values, node by node; real4 compared as
// written (7 significant digits).
inline void expectSameNodes(const DictNode& a, const DictNode& b, const std::string& where) {
  // These stop the call before the loop, which would otherwise read values with the wrong type or
  // past the shorter list.
  ASSERT_EQ(a.key, b.key) << where;
  ASSERT_EQ(a.type, b.type) << where;
  ASSERT_EQ(a.count, b.count) << where;
  ASSERT_STREQ(a.name ? a.name : "", b.name ? b.name : "") << where;
  for (int i = 0; i < a.count; ++i) {
    const void* x = Dict_NodeItem(i, &a);
    const void* y = Dict_NodeItem(i, &b);
    const std::string at = where + "/" + (a.name ? a.name : "") + "[" + std::to_string(i) + "]";
    switch (a.type) {
      case DICT_BYTE:
      case DICT_UBYTE:
        // Signed and unsigned types share this check: equal bits are equal values in either, and
        // -1 is 255 on both sides.
        EXPECT_EQ(*static_cast<const std::uint8_t*>(x), *static_cast<const std::uint8_t*>(y)) << at;
        break;
      case DICT_INT2:
      case DICT_UINT2:
        EXPECT_EQ(*static_cast<const std::uint16_t*>(x), *static_cast<const std::uint16_t*>(y)) << at;
        break;
      case DICT_REAL4:
        EXPECT_FLOAT_EQ(*static_cast<const float*>(x), *static_cast<const float*>(y)) << at;
        break;
      case DICT_REAL8:
        EXPECT_EQ(*static_cast<const double*>(x), *static_cast<const double*>(y)) << at;
        break;
      case DICT_STRING:
        EXPECT_STREQ(static_cast<const char*>(x), static_cast<const char*>(y)) << at;
        break;
      case DICT_DATUM:
        expectSameNodes(*static_cast<const DictNode*>(x), *static_cast<const DictNode*>(y), at);
        break;
      default:
        // The types left over are compared as one 32-bit word; a type of another width needs its
        // own case above.
        EXPECT_EQ(*static_cast<const std::uint32_t*>(x), *static_cast<const std::uint32_t*>(y)) << at;
    }
  }
}

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_folder = fs::temp_directory_path() /
               ("dictionary_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    // Process ids are used again, so a crashed run may have left a folder of this name. Its files
    // must not reach the new test.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }
  std::string path(const std::string& name) const { return (m_folder / name).string(); }

  fs::path m_folder;
};

}  // namespace dictionary_test
