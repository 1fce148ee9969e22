// The shipped conversion rules "POICategories.shm": they compile, open as a
// graphic library, and name every category our importers write, with and
// without the "draw" prefix.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "export/job/export_texts.h"
#include "platform/win/files.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_node_values.h"
#include "support/tool/tool_library.h"
#include "tests/common/test_paths.h"

namespace {

// Every 61068 text of the default Polish scheme (found the way the programs
// find it).
std::set<std::string> schemeCategories() {
  // The set merges texts that occur under several types. It stays empty when the scheme is not
  // found or does not compile, which the caller notices by the number of categories.
  std::set<std::string> categories;
  const auto scheme = platform::win::findDataFile("PolishConverter.shm");
  if (!scheme) return categories;
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileFile(scheme->string().c_str(), message);
  if (!tree) return categories;
  const std::uint32_t category = Dict_NameKey("CATGRY");
  // Two levels are walked: the children of the root, then the entries of each. Both loops end when
  // childAt returns null, and an entry without a category text is passed over.
  for (int i = 0; const DictNode* type = dictionary::childAt(&tree->root, i); ++i) {
    for (int e = 0; const DictNode* entry = dictionary::childAt(type, e); ++e) {
      // The insertion copies the text into a std::string, so the set remains valid after the tree
      // is freed.
      if (const char* text = dictionary::textAt(dictionary::childOf(entry, category), 0)) categories.insert(text);
    }
  }
  Dict_FreeTree(tree);
  return categories;
}

class PoiCategoriesDataTest : public ::testing::Test {
 protected:
  // Pointing the program folder at the build's bin makes findDataFile look for the rules and the
  // scheme there. TearDown undoes both steps in reverse order, so later tests see the default
  // folder.
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    platform::win::setProgramFolderForTesting(kwtest::binaryDir() / "bin");
  }
  void TearDown() override {
    platform::win::setProgramFolderForTesting({});
    Tool_ReleaseLibrary();
  }
};

TEST_F(PoiCategoriesDataTest, EveryCategoryHasItsDisplayNames) {
  const auto found = platform::win::findDataFile("POICategories.shm");
  ASSERT_TRUE(found);
  char message[DICT_ERROR_TEXT_SIZE] = {};
  // This compilation only proves that the rules produce no message. Its tree is freed at once,
  // because GraphDict_Open is given the path and reads the file for itself.
  DictTree* tree = Dict_CompileFile(found->string().c_str(), message);
  ASSERT_NE(tree, nullptr) << message;
  EXPECT_STREQ(message, "");
  Dict_FreeTree(tree);
  GraphDict_t* rules = GraphDict_Open(found->string().c_str(), 35.27777777777778, message);
  ASSERT_NE(rules, nullptr) << message;

  char text[256];
  // Both start with values the lookup should not return, so the 1252 and the 0 checked below must
  // have been written by it.
  int codePage = 0, number = -1;
  ASSERT_NE(LookupLibraryText(&codePage, text, rules, "settlement", "EN", 0, false, &number, sizeof text), nullptr);
  EXPECT_STREQ(text, "Settlements");
  EXPECT_EQ(codePage, 1252);
  EXPECT_EQ(number, 0);
  // The same category with the flag for the "draw" prefix set must give the same display name.
  // Null is passed for the code page and the number when they are not wanted.
  ASSERT_NE(LookupLibraryText(nullptr, text, rules, "settlement", "EN", 0, true, nullptr, sizeof text), nullptr);
  EXPECT_STREQ(text, "Settlements");
  EXPECT_EQ(LookupLibraryText(nullptr, text, rules, "no such category", "EN", 0, false, nullptr, sizeof text),
            nullptr);

  const std::set<std::string> categories = schemeCategories();
  // Without this check an empty set would let the loop below pass without testing a category.
  EXPECT_GE(categories.size(), 10u);
  for (const std::string& category : categories) {
    EXPECT_NE(LookupLibraryText(nullptr, text, rules, category.c_str(), "EN", 1252, false, nullptr, sizeof text),
              nullptr)
        << category;
    // For the scheme's categories the English display name is the category text itself, unlike
    // "settlement", which is shown as "Settlements".
    EXPECT_EQ(text, category);
    EXPECT_NE(LookupLibraryText(nullptr, text, rules, category.c_str(), "EN", 1252, true, nullptr, sizeof text),
              nullptr)
        << category;
  }
  GraphDict_Close(rules);
}

}  // namespace
