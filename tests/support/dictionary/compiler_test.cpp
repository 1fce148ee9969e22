// The source language: items, lists, typedefs, defines, strings, comments,
// and every message that stops a compilation.

#include <cstdio>

#include "tests/support/dictionary/dict_fixture.h"

namespace dictionary_test {
namespace {

template <typename T>
T valueOf(const DictTree* tree, const char* name, int n = 0) {
  return *static_cast<const T*>(Dict_NodeItem(n, topItem(tree, name)));
}

TEST(DictCompiler, SortsTopLevelItemsByKey) {
  Tree tree = compile("string title \"Chart\"; int4 version 3;");
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->root.count, 2);
  // version's key 0x24089F27 sorts before title's 0x337DF157.
  EXPECT_STREQ(tree->root.value.child[0].name, "version");
  EXPECT_EQ(tree->root.value.child[0].value.i32, 3);
  EXPECT_STREQ(tree->root.value.child[1].value.text, "Chart");
  EXPECT_EQ(tree->root.type, DICT_DATUM);
  EXPECT_EQ(tree->root.key, 0u);
}

TEST(DictCompiler, ReadsIntegersAsCDoes) {
  Tree tree = compile("int4 list { 1, 0x10, 010 }; byte b -1; ubyte u 300; uint2 w -1; int2 type=2;");
  ASSERT_TRUE(tree);
  EXPECT_EQ(valueOf<std::int32_t>(tree.get(), "list", 1), 16);
  EXPECT_EQ(valueOf<std::int32_t>(tree.get(), "list", 2), 8);
  EXPECT_EQ(valueOf<std::int8_t>(tree.get(), "b"), -1);
  EXPECT_EQ(valueOf<std::uint8_t>(tree.get(), "u"), 44);  // truncated to the element width
  EXPECT_EQ(valueOf<std::uint16_t>(tree.get(), "w"), 65535);
  EXPECT_EQ(valueOf<std::int16_t>(tree.get(), "type"), 2);  // "=" separates like a blank
}

TEST(DictCompiler, NestsDatumsAndTypedefs) {
  Tree tree = compile(
      "typedef int2 dx90code;\n"
      "DEPARE { dx90code 42; string title \"Depth area\"; byte geometry { 4 8 } }\n"
      "single int4 inner 5;\n"
      "dx90code 7;\n");
  ASSERT_TRUE(tree);
  const DictNode* depare = topItem(tree.get(), "DEPARE");
  ASSERT_TRUE(depare);
  EXPECT_EQ(depare->type, DICT_DATUM);
  EXPECT_EQ(depare->count, 3);
  const auto* code =
      static_cast<const DictNode*>(Dict_NodeItem(Dict_FindKey(Dict_NameKey("dx90code"), depare), depare));
  ASSERT_TRUE(code);
  EXPECT_EQ(code->type, DICT_INT2);
  EXPECT_EQ(code->value.i16, 42);
  // A datum with one item as its value holds that one child.
  const DictNode* single = topItem(tree.get(), "single");
  EXPECT_EQ(single->count, 1);
  EXPECT_STREQ(single->value.child->name, "inner");
  EXPECT_EQ(topItem(tree.get(), "dx90code")->type, DICT_INT2);
}

TEST(DictCompiler, ReadsStringsWithEscapes) {
  Tree tree = compile(R"(string s "a\"b\\c\q\n\t\r\a"; string empty ""; string list { "x" "y" };)");
  ASSERT_TRUE(tree);
  EXPECT_STREQ(static_cast<const char*>(Dict_NodeItem(0, topItem(tree.get(), "s"))), "a\"b\\cq\n\t\r\a");
  EXPECT_STREQ(static_cast<const char*>(Dict_NodeItem(0, topItem(tree.get(), "empty"))), "");
  EXPECT_STREQ(static_cast<const char*>(Dict_NodeItem(1, topItem(tree.get(), "list"))), "y");
}

TEST(DictCompiler, SubstitutesDefinedNamesOnce) {
  Tree tree = compile(
      "define T \"The title\" define N 12 define M N\n"
      "string title T; int4 n N; idcode ref +7;\n");
  ASSERT_TRUE(tree);
  EXPECT_STREQ(static_cast<const char*>(Dict_NodeItem(0, topItem(tree.get(), "title"))), "The title");
  EXPECT_EQ(valueOf<std::int32_t>(tree.get(), "n"), 12);
  EXPECT_EQ(valueOf<std::uint32_t>(tree.get(), "ref"), 7u);
  // M stands for the text N, which is not replaced again: not a number.
  std::string message;
  EXPECT_FALSE(compile("define N 12 define M N int4 m M;", &message));
  EXPECT_EQ(message, "(1): Cannot read integer N, 0 assumed");
}

TEST(DictCompiler, SkipsComments) {
  Tree tree = compile(
      "// a line comment { \"\n"
      "int4 a 1; /* a block\n"
      "   comment } ; */ int4 b 2; int4/c 3;\n");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->root.count, 3);
  EXPECT_EQ(valueOf<std::int32_t>(tree.get(), "c"), 3);  // a lone "/" separates
}

TEST(DictCompiler, KeepsLongLinesWhole) {
  // A line far beyond any fixed buffer keeps its tokens and strings intact.
  const std::string text(3000, 'x');
  Tree tree = compile("string s \"" + text + "\"; int4 " + std::string(700, 'n') + " 5;");
  ASSERT_TRUE(tree);
  EXPECT_EQ(std::string(static_cast<const char*>(Dict_NodeItem(0, topItem(tree.get(), "s")))), text);
  EXPECT_TRUE(topItem(tree.get(), std::string(700, 'n').c_str()));
}

TEST(DictCompiler, EmptyInputGivesNoTreeButCommentsOnlyGiveAnEmptyOne) {
  std::string message;
  EXPECT_FALSE(compile("", &message));
  EXPECT_EQ(message, "");
  Tree tree = compile("// nothing here\n", &message);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->root.count, 0);
}

// Every message stops at once, gives no tree and names its line.
TEST(DictCompiler, EveryMessageIsFatalAndNamesItsLine) {
  const struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"int4 a 1;\n}", "(2): Unexpected <}>, ignored"},
      {"int4 a ;;\nint4 b { 1 ; }", "(1): Unexpected <;>, ignored"},
      {"string s \"open\n\";", "(1): Cannot find end of string"},
      {"define A 1\ndefine A 2 int4 x A;", "(2): Redefinition of <A>"},
      {"string s T;", "(1): Cannot find beginning of string"},
      {"typedef datum d;", "(1): Unknown type <datum>"},
      {"typedef int2 a;\ntypedef int4 a;", "(2): Typedef <a> is already defined"},
      {"d {\n int2 code 1;\n int2 code 2; }", "(3): Datum <code> is already defined as <code>"},
      {"byte b x;", "(1): Cannot read integer x, 0 assumed"},
      {"real8 r\n abc;", "(2): Cannot read abc, 0 assumed"},
      {"d {\n int2 a 1;\n", "(2): Unexpected end of file"},
      {"int4 a", "(1): Unexpected end of file"},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_FALSE(compile(c.source, &message)) << c.source;
    EXPECT_EQ(message, c.message) << c.source;
  }
}

TEST(DictCompiler, RefusesWhatCountsCannotHold) {
  std::string list = "int2 many {";
  for (int i = 0; i < 32768; ++i) list += " 1";
  std::string message;
  EXPECT_FALSE(compile(list + " };", &message));
  EXPECT_EQ(message, "(1): Too many elements in <many>");
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "d" + std::to_string(i) + " ";
  EXPECT_FALSE(compile(deep + "int4 x 1;", &message));
  EXPECT_EQ(message, "(1): Items nested too deeply");
}

TEST(DictCompiler, CutsMessagesToTheBuffer) {
  char small[16];
  EXPECT_FALSE(Dict_CompileText(("byte b " + std::string(500, 'x') + ";").c_str(), small, sizeof small));
  EXPECT_STREQ(small, "(1): Cannot rea");
}

class DictCompileFile : public ScratchFolder {};

TEST_F(DictCompileFile, TitleAndFolderComeFromThePath) {
  std::FILE* f = std::fopen(path("Agencies.shm").c_str(), "wb");
  std::fputs("// written on Windows\r\nstring s \"x\";\r\nint4 n 1;\r\n", f);
  std::fclose(f);
  char error[DICT_ERROR_TEXT_SIZE];
  Tree tree(Dict_CompileFile(path("AGENCIES.SHM").c_str(), error));
  ASSERT_TRUE(tree) << error;
  EXPECT_STREQ(static_cast<const char*>(Dict_NodeItem(0, topItem(tree.get(), "s"))), "x");
  EXPECT_STREQ(tree->title, "AGENCIES");
  EXPECT_EQ(std::string(tree->folder), m_folder.string() + "/");
}

TEST_F(DictCompileFile, NamesAFileItCannotOpen) {
  char error[DICT_ERROR_TEXT_SIZE];
  EXPECT_FALSE(Dict_CompileFile(path("missing.shm").c_str(), error));
  EXPECT_EQ(std::string(error), "Cannot open file <" + path("missing.shm") + ">");
}

TEST_F(DictCompileFile, ReportsTheLineOfAnErrorInAFile) {
  std::FILE* f = std::fopen(path("bad.shm").c_str(), "wb");
  std::fputs("int4 a 1;\nint4 b 2;\nbyte c q;\n", f);
  std::fclose(f);
  char error[DICT_ERROR_TEXT_SIZE];
  EXPECT_FALSE(Dict_CompileFile(path("bad.shm").c_str(), error));
  EXPECT_STREQ(error, "(3): Cannot read integer q, 0 assumed");
}

}  // namespace
}  // namespace dictionary_test
