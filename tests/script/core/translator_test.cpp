// The translator: code of expressions and statements, every compile error
// with its line, the limits that replace fixed buffers, and includes that
// fail. Whole listings are checked by the golden translations
// (compiler_golden_test.cpp).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "script/core/interpreter.h"
#include "script/core/translator.h"
#include "test_proc.h"

namespace {

namespace fs = std::filesystem;

// What one compilation gave: result is 0 on success, otherwise the offset of the error plus one.
// The listing and the message are held as strings of their own, because the translator and its
// output buffer end with the helper that fills this.
struct Translation {
  int result;
  std::string listing;
  std::string message;
};

// Uses a new translator for each call, so constants, labels and the debug setting of one case
// cannot reach the next. The message is read after CompileSource has run, as that call sets it.
Translation translate(std::string_view source, std::string_view folder = "") {
  kwxTranslator translator;
  LightText out;
  const int result = translator.CompileSource(out, source, "main.d", folder, true);
  return {result, std::string(out.View()), translator.Message()};
}

// The body of "global f() { statement }" without markers, its lines joined
// by "; ".
std::string bodyOf(std::string_view statement) {
  const Translation t = translate("debug off\nglobal f() { " + std::string(statement) + " }");
  if (t.result != 0) return "error: " + t.message;
  std::string body;
  // The inner find ends the first line and the outer one the second, so start is the first
  // character of the body.
  std::size_t start = t.listing.find('\n', t.listing.find('\n') + 1) + 1;  // after ":f*0" and its marker
  // The closing "push 0" is the default result of a function that runs off its end. Searching for
  // it together with the exit label keeps a "push 0" of the statement itself, as in "x = !a;",
  // from being taken for the end.
  const std::size_t end = t.listing.find("push 0\n:__f*0");
  while (start < end) {
    const std::size_t lineEnd = t.listing.find('\n', start);
    if (!body.empty()) body += "; ";
    body += t.listing.substr(start, lineEnd - start);
    start = lineEnd + 1;
  }
  return body;
}

// Fixes the order of evaluation by comparing the stack code of single statements. A reordered
// operand or a lost "push" shows up as a different line, even where the computed value would
// happen to be the same.
TEST(Translator, ExpressionCode) {
  struct Case {
    const char* statement;
    const char* code;
  };
  // Comparisons and bit operators share one rank and group from the left, unlike in C: "a | b ^ c
  // & d" becomes ((a | b) ^ c) & d, and "a & b == c" becomes (a & b) == c. A leading minus is "0
  // -" and takes in a whole product, so "-a * b" is 0 - (a * b) while "-a + b" is (0 - a) + b. For
  // && and || a jump passes over the right operand and the operator. An assignment used as a value
  // pops into the variable and pushes it again, and a trailing comma in a call adds no argument.
  const Case cases[] = {
      {"x = a + b * 2;", "push a; push b; push 2; mul; add; pop x"},
      {"x = a && b;", "push a; gosifn &00000001; push b; and; :&00000001; pop x"},
      {"x = a || b && c;",
       "push a; gosif &00000002; push b; gosifn &00000001; push c; and; :&00000001; or; :&00000002; pop x"},
      {"x = a - b - c;", "push a; push b; sub; push c; sub; pop x"},
      {"x = a & b == c;", "push a; push b; bitand; push c; eq; pop x"},
      {"x = a | b ^ c & d;", "push a; push b; bitor; push c; bitxor; push d; bitand; pop x"},
      {"x = a < b != c >= d;", "push a; push b; lt; push c; neq; push d; ge; pop x"},
      {"x = a % b / c;", "push a; push b; mod; push c; div; pop x"},
      {"x = -a * b;", "push 0; push a; push b; mul; sub; pop x"},
      {"x = -a + b;", "push 0; push a; sub; push b; add; pop x"},
      {"x = a + !b;", "push a; push 0; push b; eq; add; pop x"},
      {"x = !a;", "push 0; push a; eq; pop x"},
      {"x = y = 5;", "push 5; pop y; push y; pop x"},
      {"x = (y = 5) + 1;", "push 5; pop y; push y; push 1; add; pop x"},
      {"x += y = 2;", "push x; push 2; pop y; push y; add; pop x"},
      {"x -= 1; x *= 2; x /= 3;", "push x; push 1; sub; pop x; push x; push 2; mul; pop x; push x; push 3; div; pop x"},
      {"x &= 1; x |= 2; x %= 3; x ^= 4;",
       "push x; push 1; bitand; pop x; push x; push 2; bitor; pop x; push x; push 3; mod; pop x; push x; push 4; "
       "bitxor; pop x"},
      {"f(a,);", "push a; call f*1; void"},
      {"f();", "call f*0; void"},
      {"f(a, g(b, c), 1);", "push a; push b; push c; call g*2; push 1; call f*3; void"},
      {"f(x = 2);", "push 2; pop x; push x; call f*1; void"},
      {"x = (f(x));", "push x; call f*1; pop x"},
      {"x = ((a + b));", "push a; push b; add; pop x"},
      {"y = (x) = 3;", "push 3; pop x; push x; pop y"},
      {"(x = 1);", "push 1; pop x"},
      {"x = \"a\\\"b\";", "push \"a\\\"b\"; pop x"},
      // An escaped line break stays in the text, written as an escape.
      {"x = \"a\\\nb\";", "push \"a\\nb\"; pop x"},
      {"x = 0x1F + 1.5e3 + .5;", "push 0x1F; push 1.5e3; add; push .5; add; pop x"},
  };
  for (const Case& c : cases) EXPECT_EQ(bodyOf(c.statement), c.code) << c.statement;
}

// Calls MakeCode directly, without source text, to reach its two unusual ends: an expression with
// no elements, and one whose stack effect cannot be worked out. It returns -1 on success and
// otherwise the position stored in the failing element.
TEST(Translator, MakeCodeCountsTheStackAndFindsTheLastAssignment) {
  kwxTranslator labels;
  kwxExpression expression;  // an empty expression leaves nothing
  LightText code;
  std::string last;
  // A start value that the empty expression cannot leave shows that MakeCode sets the balance
  // itself and does not just add to what the caller passed in.
  int balance = -7;
  EXPECT_EQ(expression.MakeCode(labels, code, last, balance), -1);
  EXPECT_EQ(code.Length(), 0);
  EXPECT_EQ(balance, 0);

  // A call whose word has no argument count cannot be counted.
  kwxSubExpression& element = expression.items.emplace_back();
  // The position is an arbitrary number that has to come back unchanged as the result. The element
  // is a reference into the expression's own list, so filling it here changes what MakeCode reads.
  element.position = 12;
  // The line break in the operand smuggles in a second code line, "call y", without the "*count"
  // that ordinary calls such as "g*2" carry. On this failure the code buffer holds the error text
  // in place of code.
  element.operand.InitText("x\ncall y");
  EXPECT_EQ(expression.MakeCode(labels, code, last, balance), 12);
  EXPECT_EQ(std::string(code.View()), "internal error in MakeCode()");
}

// A constant takes its value where it is defined: M is -10 because N was 10 at that point, and
// setting N to 11 afterwards leaves M alone. The sum in f is therefore 11 + -10 + 2.5, with each
// number pushed as a literal.
TEST(Translator, ConstantsReadAsTheirValues) {
  const Translation t =
      translate("const N 10 const S \"t\" const M -N const R 2.5 const N 11\ndebug off\n"
                "global f() { x = N + M + R; y = S; }\nglobal g N\nglobal h -M");
  ASSERT_EQ(t.result, 0) << t.message;
  EXPECT_NE(t.listing.find("push 11\npush -10\nadd\npush 2.5\nadd\npop x\npush \"t\"\npop y\n"), std::string::npos)
      << t.listing;
  // Declarations come first; "-" before a negative constant gives the number.
  EXPECT_TRUE(t.listing.starts_with(".g 11\n.h 10\n:f*0\n")) << t.listing;
}

TEST(Translator, StatementsLeaveTheStackBalanced) {
  // A wanted value that the code does not leave is the assigned variable.
  EXPECT_EQ(bodyOf("if (x = f()) ;"), "call f*0; pop x; push x; goifn &00000001; :&00000001");
  // A value nobody wants is dropped.
  EXPECT_EQ(bodyOf("f(1); x;"), "push 1; call f*1; void; push x; void");
  // A bare return still pushes 0, so that a value is on the stack when the exit label is reached.
  EXPECT_EQ(bodyOf("return;"), "push 0; goto __f*0");
}

TEST(Translator, EveryErrorWithItsLine) {
  struct Case {
    const char* source;
    const char* message;
  };
  // Each source stops at its first error, so the order of the checks is part of what is tested.
  // The stack messages come from counting: "x = ;" has nothing to pop, while "a b;" leaves two
  // values behind. An unexpected string is reported by its opening quote alone, not by its text. A
  // trailing comma that a call accepts is refused in a parameter list.
  const Case cases[] = {
      // The end of the text belongs to its last line.
      {"global f() {", "main.d[1]: Unexpected EOF"},
      {"global f() {\n  x = 1;\n", "main.d[2]: Unexpected EOF"},
      {"global f() { x = 1; }\nglobal g() {\n  a b;\n}", "main.d[3]: increasing stack suspected"},
      {"global f() { x = ; }", "main.d[1]: decreasing stack suspected"},
      {"global f() { while () ; }", "main.d[1]: cannot find rvalue"},
      {"global f() { x = * a; }", "main.d[1]: Unexpected operation: '*'"},
      {"global f() { x = a + (b) = 2; }", "main.d[1]: Unknown operation: ="},
      {"global f() { return /= (x = 5) + 1; }", "main.d[1]: Unexpected operation: '/='"},
      {"global f() { f(+= 5); }", "main.d[1]: Unexpected operation: '+='"},
      {"global f() { x = a * -b; }", "main.d[1]: unexpected token: '-'"},
      {"global f() { f(,a); }", "main.d[1]: unexpected token: ','"},
      // Two operands in a row are both pushed.
      {"global f() { f(a b); }", "main.d[1]: increasing stack suspected"},
      {"global f() { x = (); }", "main.d[1]: unexpected token: ')'"},
      {"global f() { x = (a; }", "main.d[1]: ')' expected"},
      {"global f() {\n x++;\n}", "main.d[2]: ';' expected"},
      {"global f() { x = if; }", "main.d[1]: unexpected token: 'if'"},
      {"global f() { x = 1 + profile; }", "main.d[1]: unexpected token: 'profile'"},
      {"global f() { if x ; }", "main.d[1]: '(' expected"},
      {"global f() { if (x ; }", "main.d[1]: ')' expected"},
      {"global f() { while x ; }", "main.d[1]: '(' expected"},
      {"global f() { do ; x; }", "main.d[1]: 'while' expected"},
      // A missing "(" after the "while" of a do is reported as a missing ";".
      {"global f() { do ; while x; }", "main.d[1]: ';' expected"},
      {"global f() { do ; while (x) }", "main.d[1]: ';' expected"},
      {"global f() { for (x) ; }", "main.d[1]: ';' expected"},
      {"global f() { for (;; x }", "main.d[1]: ')' expected"},
      {"global f() { break; }", "main.d[1]: unexpected token: 'break'"},
      {"global f() { continue; }", "main.d[1]: unexpected token: 'continue'"},
      {"global f() { while (1) break }", "main.d[1]: ';' expected"},
      {"global f() { else; }", "main.d[1]: unexpected token: 'else'"},
      {"global f() { global x 1; }", "main.d[1]: unexpected token: 'global'"},
      {"global f() { include \"x\"; }", "main.d[1]: unexpected token: 'include'"},
      {"global f() { profile; }", "main.d[1]: unexpected token: 'profile'"},
      {"global f() { + x; }", "main.d[1]: unexpected token: '+'"},
      {"global f() { goto 5; }", "main.d[1]: unexpected token: '5'"},
      {"global f() { goto x }", "main.d[1]: ';' expected"},
      {"global f() { x = 1 }", "main.d[1]: ';' expected"},
      {"global f() { x = \"abc\n\"; }", "main.d[1]: String is not closed: abc"},
      {"global f() { x = 0x1FFFFFFFF; }", "main.d[1]: Bad value: 0x1FFFFFFFF"},
      // Control characters are no tokens of source text.
      {"global x \v", "main.d[1]: Bad value: \v"},
      {"global f() {\n x = \f; }", "main.d[2]: Bad value: \f"},
      {"global f() { }\n\x01global g() { }", "main.d[2]: Bad value: \x01"},
      {"global x 5;", "main.d[1]: unexpected token: ';'"},
      {"f() {}", "main.d[1]: unexpected token: 'f'"},
      {"profile", "main.d[1]: unexpected token: 'profile'"},
      {"global s -\"x\"", "main.d[1]: unexpected token: '\"'"},
      {"global f -() {}", "main.d[1]: unexpected token: '('"},
      {"global x y", "main.d[1]: unexpected token: 'y'"},
      {"global 5 5", "main.d[1]: unexpected token: '5'"},
      {"global f(a,) {}", "main.d[1]: unexpected token: ')'"},
      {"global f(if) {}", "main.d[1]: unexpected token: 'if'"},
      {"global f(a) x", "main.d[1]: unexpected token: 'x'"},
      {"const if 5", "main.d[1]: unexpected token: 'if'"},
      {"const N x", "main.d[1]: unexpected token: 'x'"},
      {"const S -\"x\"", "main.d[1]: unexpected token: '\"'"},
      {"debug maybe", "main.d[1]: unexpected token: 'maybe'"},
      {"include <lib/x", "main.d[1]: '>' expected"},
      {"include x", "main.d[1]: unexpected token: 'x'"},
      {"\n\"abc\n", "main.d[2]: open string detected"},
      // A string that the end of the text cuts off is no clean end.
      {"global f() { }\n\"cut", "main.d[2]: Unexpected EOF"},
  };
  for (const Case& c : cases) {
    const Translation t = translate(c.source);
    EXPECT_GT(t.result, 0) << c.source;
    EXPECT_EQ(t.message, c.message) << c.source;
    // Code already made for the text before the error must not reach the caller, who could
    // otherwise assemble half a program.
    EXPECT_EQ(t.listing, "") << "no code is handed out after an error: " << c.source;
  }
}

// The added one keeps an error at offset 0 apart from success, which is 0. Here "* a" starts at
// offset 19, after the 13 bytes of the first line and six more, so the result is 20.
TEST(Translator, ErrorResultIsTheOffsetPlusOne) {
  const std::string source = "global f() {\n  x = * a;\n}";
  const Translation t = translate(source);
  EXPECT_EQ(t.result, static_cast<int>(source.find("* a")) + 1);
}

TEST(Translator, EmptySourceGivesEmptyText) {
  // Comments, constants and the debug switch act only during translation, so a source made of
  // nothing else succeeds with no code at all.
  for (const char* source : {"", "  // nothing\n/* at all */", "const N 1 debug off"}) {
    const Translation t = translate(source);
    EXPECT_EQ(t.result, 0) << source;
    EXPECT_EQ(t.listing, "") << source;
  }
}

TEST(Translator, EveryTopLevelCompilationStartsAfresh) {
  kwxTranslator translator;
  LightText first, second;
  // This source changes all the state that could leak: it turns the markers off, defines N and
  // uses up a label for the &&. The next source then uses N as a plain variable name.
  const std::string source = "debug off const N 1 global f() { x = a && N; }";
  ASSERT_EQ(translator.CompileSource(first, source, "main.d", "", true), 0);
  ASSERT_EQ(translator.CompileSource(second, "global g() { return N; }", "main.d", "", true), 0);
  // Labels count from 1 again, markers are back on, constants are gone.
  EXPECT_EQ(std::string(second.View()),
            ":g*0\n# 00001 g*0 main.d\n# 00001 g*0 main.d\npush N\ngoto __g*0\npush 0\n:__g*0\n:&00000001\nreturn\n");
  // The buffer still holds the listing of g at this point, so the comparison below also shows that
  // a compilation replaces the old text and does not append to it.
  ASSERT_EQ(translator.CompileSource(second, source, "main.d", "", true), 0);
  EXPECT_EQ(first.View(), second.View());
}

// Where the original wrote into fixed buffers, long input either works or is
// refused with a message.
TEST(Translator, LongNamesAndTextsAreBoundedNotOverrun) {
  const std::string longText(600, 'q');
  kwxProc proc;
  LightText out;
  // Takes the long values through the whole chain of translator, assembler and run, since each
  // stage has to carry them. The function is called as "f*0", its name joined with its argument
  // count, and the result has 600 + 600 characters.
  ASSERT_EQ(proc.Translator().CompileSource(out, "global g \"" + longText + "\" local l \"" + longText +
                                                     "\" global f() { return g + l; }",
                                            "main.d", "", true),
            0)
      << proc.Translator().Message();
  ASSERT_EQ(proc.Assemble(out.View()), 0) << proc.Message();
  kwxVariant result;
  ASSERT_EQ(proc.RunFunction("f*0", 0, &result), 0) << proc.Message();
  EXPECT_EQ(result.ToCString(), longText + longText);

  // At 70000 bytes the name is beyond what one token may hold, so the tokenizer already refuses
  // it. The message carries the cut token text, hence the check of its start only and the
  // shortened failure output.
  const std::string longName(70000, 'n');
  Translation t = translate("global f() { " + longName + " = 1; }");
  EXPECT_TRUE(t.message.starts_with("main.d[1]: Bad value: nnnn")) << t.message.substr(0, 40);
  t = translate("global f() { x = \"" + longName + "\"; }");
  EXPECT_TRUE(t.message.starts_with("main.d[1]: Bad value: nnnn")) << t.message.substr(0, 40);

  // A value whose quotes need escapes no longer fits one token of the
  // assembler.
  const std::string quotes(40000, '"');
  // Read from source, the 40000 escaped quotes shrink to 40000 bytes and pass as one token.
  // Written back with their backslashes they take 80000, so the refusal comes from the code writer
  // and not as a "Bad value".
  std::string escaped;
  for (std::size_t k = 0; k < quotes.size(); ++k) escaped += "\\\"";
  t = translate("global s \"" + escaped + "\"");
  EXPECT_EQ(t.message, "main.d[1]: declaration is too long: 's'");
  t = translate("global f() { x = \"" + escaped + "\"; }");
  EXPECT_EQ(t.message, "main.d[1]: text is too long");

  // Labels that a jump names must fit the machine's 255-byte lookup.
  const std::string name300(300, 'f');
  t = translate("global " + name300 + "() { }");
  EXPECT_EQ(t.message, "main.d[1]: name is too long: '" + name300 + "'");
  t = translate("global f() { goto " + name300 + "; }");
  EXPECT_EQ(t.message, "main.d[1]: name is too long: '" + name300 + "'");
  t = translate("global f() { " + name300 + ": ; }");
  EXPECT_EQ(t.message, "main.d[1]: name is too long: '" + name300 + "'");
  // A function's exit label adds "__" in front and "*0" behind, so 250 characters become 254 and
  // stay within the 255 bytes.
  const std::string name250(250, 'f');
  EXPECT_EQ(translate("global " + name250 + "() { }").result, 0);
}

// Drives each kind of nesting to 5000 levels: parentheses, blocks, chained assignments and if
// statements. The compiler has to answer with an ordinary error message at its own limit.
TEST(Translator, DeepNestingIsRefused) {
  const std::string parens = "global f() { x = " + std::string(5000, '(') + "1" + std::string(5000, ')') + "; }";
  EXPECT_EQ(translate(parens).message, "main.d[1]: expression is nested too deeply");
  const std::string blocks = "global f() " + std::string(5000, '{') + std::string(5000, '}');
  EXPECT_EQ(translate(blocks).message, "main.d[1]: block is nested too deeply");
  // An assignment groups from the right, so each further "x = " lies inside the one before it and
  // counts as expression depth, even without parentheses.
  std::string assignments = "global f() { ";
  for (int k = 0; k < 5000; ++k) assignments += "x = ";
  EXPECT_EQ(translate(assignments + "1; }").message, "main.d[1]: expression is nested too deeply");
  std::string ifs = "global f() { ";
  for (int k = 0; k < 5000; ++k) ifs += "if (1) ";
  // Only the end of the message is compared, which leaves open the kind of construct it names.
  EXPECT_TRUE(translate(ifs + "; }").message.ends_with("is nested too deeply"));
  // Nesting well within the limit compiles.
  EXPECT_EQ(translate("global f() { x = " + std::string(100, '(') + "1" + std::string(100, ')') + "; }").result, 0);
}

// Gives each test a folder of its own for real include files. The process number and the test name
// in the path keep parallel runs apart, and the folder is removed again after the test.
class TranslatorFiles : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::path(testing::TempDir()) / ("translator_" + std::to_string(::getpid()) + "_" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left a folder of the same name, and its old files could
    // satisfy an include that should fail.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }
  void write(const std::string& name, const std::string& text) {
    fs::create_directories((m_folder / name).parent_path());
    // Binary mode keeps the "\r\n" of the sources as given. The stream is a temporary that closes
    // at the end of the statement, so the file is complete before a translation reads it.
    std::ofstream(m_folder / name, std::ios::binary) << text;
  }
  // The slash at the end matters because the tests expect the include name to follow the folder
  // text directly in messages.
  std::string folder() const { return m_folder.string() + "/"; }

  fs::path m_folder;
};

TEST_F(TranslatorFiles, AnErrorInAnIncludeNamesThatSource) {
  const std::string part = "global ok() { }\nglobal bad() { x = ; }\n";
  write("part.dh", part);
  const Translation t = translate("global first 1\ninclude \"part.dh\"\n", folder());
  EXPECT_EQ(t.message, "part.dh[2]: decreasing stack suspected");
  EXPECT_EQ(t.result, static_cast<int>(part.find("x = ;")) + 1) << "the included source's offset, passed on";
  EXPECT_EQ(t.listing, "");
}

TEST_F(TranslatorFiles, AMissingIncludeNamesTheFileLookedFor) {
  // The name keeps both backslashes of its escape, as the tokenizer leaves that escape in the
  // text, and the message shows them the same way. A name without an extension gets ".d".
  Translation t = translate("\ninclude \"sub\\\\nothere\"", folder());
  EXPECT_EQ(t.message, "main.d[2]: Cannot read source file " + folder() + "sub\\\\nothere.d");
  t = translate("include \"system\"", folder());
  EXPECT_EQ(t.message, "main.d[1]: Cannot read source file " + folder() + "system.d");
  // The name tVarn.dh is looked up as system.dh, and the message names the file that was tried,
  // not the one written in the source.
  t = translate("include \"tVarn.dh\"", folder());
  EXPECT_EQ(t.message, "main.d[1]: Cannot read source file " + folder() + "system.dh");
  // A folder is no source file.
  fs::create_directories(m_folder / "dir.dh");
  t = translate("include \"dir.dh\"", folder());
  EXPECT_EQ(t.message, "main.d[1]: Cannot read source file " + folder() + "dir.dh");
}

TEST_F(TranslatorFiles, IncludesAreCompiledOnceEvenInACycle) {
  // The two files include each other, the second one in capitals. On a file system that tells case
  // apart A.DH does not exist, so it has to be recognised as the file already being compiled
  // before anything is opened.
  write("a.dh", "include \"b.dh\"\r\nglobal a() { return 1; }\r\n");
  write("b.dh", "include \"A.DH\"\r\nglobal b() { return 2; }\r\n");
  fs::create_directories(m_folder / "sub");
  // Four spellings lead to only two files. The folder sub is created first so that "sub/../a.dh"
  // is a path that can be resolved.
  const Translation t = translate("include \"a.dh\" include \"b.dh\" include \"./a.dh\" include \"sub/../a.dh\"", folder());
  ASSERT_EQ(t.result, 0) << t.message;
  // The first and the last place of the label being the same rules out a second copy of the
  // function.
  EXPECT_EQ(t.listing.find(":a*0"), t.listing.rfind(":a*0"));
  EXPECT_EQ(t.listing.find(":b*0"), t.listing.rfind(":b*0"));
  EXPECT_EQ(t.listing.find('\r'), std::string::npos) << "CR bytes of included files are removed";
  // Names of three characters or fewer get no extension.
  write("abc", "global c() { }");
  EXPECT_EQ(translate("include \"abc\"", folder()).result, 0);
}

}  // namespace
