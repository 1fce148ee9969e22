#pragma once
// Opening graphic libraries for the tests: the sample library of
// tests/data/graphdict and small sources written in the tests, measured
// through a fake measurer that knows the face "Arial".

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "presentation/graphdict/graph_dict.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_tree.h"
#include "tests/common/test_paths.h"
#include "tests/presentation/graphdict/fake_font_measurer.h"

namespace graphdict::test {

struct GraphDictCloser {
  void operator()(GraphDict_t* dict) const { GraphDict_Close(dict); }
};
using GraphDictPtr = std::unique_ptr<GraphDict_t, GraphDictCloser>;

inline std::filesystem::path sampleLibraryPath() { return kwtest::testDataDir() / "graphdict" / "sample_library.shm"; }

// A library compiled from source text; fails the test when it does not compile.
inline GraphDictPtr libraryFromText(const std::string& text) {
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileText(text.c_str(), message);
  EXPECT_NE(tree, nullptr) << message;
  if (!tree) return nullptr;
  GraphDict_t* dict = GraphDict_Build(tree, GRAPHDICT_POINT_SCALE, message);
  EXPECT_NE(dict, nullptr) << message;
  if (!dict) Dict_FreeTree(tree);
  return GraphDictPtr(dict);
}

using kwtest::ScratchFolder;

// Tests over the sample library, with "Arial" known to the fake system.
class SampleLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_measurer.addSystemFace("Arial");
    char message[DICT_ERROR_TEXT_SIZE] = {};
    m_dict.reset(GraphDict_Open(sampleLibraryPath().c_str(), GRAPHDICT_POINT_SCALE, message));
    ASSERT_NE(m_dict, nullptr) << message;
  }

  GraphDict_t* dict() const { return m_dict.get(); }
  const DictNode* symbol(const char* name) const { return GraphDict_GetSymbol(Dict_NameKey(name), dict()); }
  const DictNode* line(const char* name) const { return GraphDict_GetLine(Dict_NameKey(name), dict()); }

  FakeFontMeasurer m_measurer;
  ScopedFontMeasurer m_scope{&m_measurer};
  GraphDictPtr m_dict;
};

}  // namespace graphdict::test
