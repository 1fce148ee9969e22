// A tree written back as source: the form, and compile → text → compile
// giving the same keys, types and values.

#include <cmath>
#include <cstring>

#include "support/dictionary/detail/tree_text.h"
#include "tests/support/dictionary/dict_fixture.h"

namespace dictionary_test {
namespace {

std::string textOf(const DictTree* tree) { return dictionary::detail::treeToText(*tree); }

void expectRoundTrip(const std::string& source) {
  std::string message;
  Tree first = compile(source, &message);
  ASSERT_TRUE(first) << message;
  const std::string text = textOf(first.get());
  Tree second = compile(text, &message);
  ASSERT_TRUE(second) << message << "\n" << text;
  expectSameNodes(first->root, second->root, "");
  EXPECT_EQ(textOf(second.get()), text);
}

TEST(DictTreeToText, WritesItemsInTheirSourceForm) {
  Tree tree = compile(
      "int4 version 3; ubyte u 200; byte b -5; uint4 big 4294967295; real4 f 0.1; "
      "string s \"a\\\"b\\\\\\n\"; idcode ref version; idcode lost missing; a; "
      "int2 list { 1 -2 }; d { int4 x 1; }");
  ASSERT_TRUE(tree);
  const std::string text = textOf(tree.get());
  for (const char* line : {"\nint4 version 3;", "\nubyte u 200;", "\nbyte b -5;", "\nuint4 big 4294967295;",
                           "\nreal4 f 0.1;", "\nstring s \"a\\\"b\\\\\\n\";", "\nidcode ref version;",
                           "\ndatum a;", "\nint2 list {\n   1\n   -2\n};",
                           "\ndatum d\n  int4 x 1;;"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  }
  EXPECT_EQ(text.back(), '\n');
}

TEST(DictTreeToText, CompilesBackToTheSameTree) {
  expectRoundTrip(
      "int4 version 3; string title \"T\\t1\"; byte b { -1 2 -128 }; ubyte u 200; uint2 w { 0 65535 }; "
      "uint4 big 4294967295; real4 f { 0.1 3.4e38 -0 }; real8 r { 0.1 1e-300 -2.5 }; "
      "string list { \"a\" \"\" \"q\\\"\" }; idcode refs { version title +99 }; empty; "
      "outer { inner { int4 +12 -5; string s \"x\"; } one int4 y 2; }");
  expectRoundTrip("// no items");
  std::string message;
  Tree catalogue(Dict_CompileFile(kwtest::s57CatalogueSource().string().c_str(), nullptr));
  ASSERT_TRUE(catalogue);
  Tree again = compile(textOf(catalogue.get()), &message);
  ASSERT_TRUE(again) << message;
  expectSameNodes(catalogue->root, again->root, "");
}

TEST(DictTreeToText, AnIdcodeOfNoItemKeepsItsKey) {
  Tree tree = compile("idcode lost missing; idcode list { missing version };");
  const std::string text = textOf(tree.get());
  EXPECT_NE(text.find("idcode lost +" + std::to_string(Dict_NameKey("missing")) + ";"), std::string::npos) << text;
  Tree again = compile(text);
  ASSERT_TRUE(again);
  EXPECT_EQ(topItem(again.get(), "lost")->value.u32, Dict_NameKey("missing"));
}

TEST(DictTreeToText, CutsTheTextToTheBufferAndTellsTheWholeLength) {
  Tree tree = compile("int4 version 3;");
  const std::string whole = textOf(tree.get());
  char small[8];
  EXPECT_EQ(Dict_TreeToText(tree.get(), small, sizeof small), whole.size());
  EXPECT_EQ(std::string(small), whole.substr(0, 7));
  char big[64];
  EXPECT_EQ(Dict_TreeToText(tree.get(), big, sizeof big), whole.size());
  EXPECT_EQ(std::string(big), whole);
  EXPECT_EQ(Dict_TreeToText(nullptr, big, sizeof big), 0u);
  EXPECT_STREQ(big, "");
}

TEST(DictTreeToText, MarksNodesOfUnknownType) {
  Tree tree = compile("int4 a 1;");
  tree->root.value.child[0].type = 3600;
  EXPECT_NE(textOf(tree.get()).find("*** Bad datum type 3600\n"), std::string::npos);
}

}  // namespace
}  // namespace dictionary_test
