// The assembler: records made of instruction text, operands, declarations,
// position markers, and the errors with their line numbers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/core/ansi_text.h"
#include "script/core/interpreter.h"
#include "script/core/lexer.h"
#include "test_proc.h"

namespace {

using script_test::intValue;
using script_test::TestProc;

// Uses the operand's own length and converts to UTF-8, so the result compares directly with byte
// literals.
std::string operandText(const kwxOperator& op) {
  return script::ansiFromWide(std::u16string_view(op.operand.Text(), op.operand.TextLength()));
}

std::vector<int> opcodes(const kwxProc& proc) {
  std::vector<int> out;
  for (const kwxOperator& op : proc.Code()) out.push_back(op.opcode);
  return out;
}

// Assemble returns 0 on success and otherwise the line of the error, counted from 1. With no
// records at all, the pc is still 0 but no line can be named, hence -1.
TEST(Assembler, EmptyTextGivesAnEmptyProgram) {
  for (const char* text : {"", "  \n\t\r\n", "// nothing\n/* at all */"}) {
    TestProc proc;
    EXPECT_EQ(proc.Assemble(text), 0) << text;
    EXPECT_TRUE(proc.Code().empty());
    EXPECT_EQ(proc.Pc(), 0);
    EXPECT_EQ(proc.CurrentLine(), -1);
  }
}

// A word is settled by its first few letters and the rest is ignored, so "gotcha" is goto and
// "subtract" is sub. Where two instructions share a start, the next letter decides: "goif" and
// "goix" both give goif, but a fifth letter must be n, so "goifx" is an error. Case counts, as
// "Add" shows.
TEST(Assembler, MnemonicsByTheirDecidingLetters) {
  struct Case {
    const char* word;
    int opcode;  // -1: an error
  };
  const Case cases[] = {
      {"call", kOpCall},   {"c", kOpCall},         {"goto", kOpGoto},   {"gotcha", kOpGoto},
      {"goif", kOpGoif},   {"goix", kOpGoif},      {"goifn", kOpGoifn}, {"goifnot", kOpGoifn},
      {"goi", -1},         {"goifx", -1},          {"gosif", kOpGosif}, {"gosifn", kOpGosifn},
      {"gos", -1},         {"gosi", -1},           {"gosifx", -1},      {"go", -1},
      {"add", kOpAdd},     {"addition", kOpAdd},   {"and", kOpAnd},     {"a", -1},
      {"sub", kOpSub},     {"subtract", kOpSub},   {"s", kOpSub},       {"mul", kOpMul},
      {"mod", kOpMod},     {"div", kOpDiv},        {"dump", kOpDump},   {"d", -1},
      {"gt", kOpGt},       {"ge", kOpGe},          {"lt", kOpLt},       {"le", kOpLe},
      {"eq", kOpEq},       {"equals", kOpEq},      {"neq", kOpNeq},     {"not", kOpNeq},
      {"or", kOpOr},       {"return", kOpReturn},  {"r", kOpReturn},    {"void", kOpVoid},
      {"bitand", kOpBitAnd}, {"bitor", kOpBitOr},  {"bitxor", kOpBitXor}, {"bit", -1},
      {"bitnot", -1},      {"Add", -1},            {"_add", -1},        {"xor", -1},
      {"pop", kOpPop},     {"p", -1},              {"pa", -1},
  };
  for (const Case& c : cases) {
    TestProc proc;
    // The "x" serves as operand for words that take one, such as call. After a word that takes
    // none, such as add, it is read as a further mnemonic and fails.
    const std::string text = std::string(c.word) + " x\n";
    const int line = proc.Assemble(text);
    if (c.opcode < 0) {
      EXPECT_EQ(line, 1) << c.word;
      EXPECT_EQ(proc.Message(), ".code.[1]: unexpected token: '" + std::string(c.word) + "'");
      continue;
    }
    // The returned line is not checked here, because the extra "x" makes some of these assemblies
    // fail. The record of the word itself is already stored by then.
    ASSERT_GE(proc.Code().size(), 1u) << c.word << ": " << proc.Message();
    EXPECT_EQ(proc.Code()[0].opcode, c.opcode) << c.word;
  }
}

TEST(Assembler, InstructionsWithoutOperandEndAfterTheirMnemonic) {
  TestProc proc;
  ASSERT_EQ(proc.Assemble("eq add\npush 1 push 2 sub void\n"), 0) << proc.Message();
  EXPECT_EQ(opcodes(proc), (std::vector<int>{kOpEq, kOpAdd, kOpPushConst, kOpPushConst, kOpSub, kOpVoid}));
  // Offsets count from the start of the text, not of the line: "eq " takes 0 to 2, so add starts
  // at 3, and "add\n" ends before 7.
  EXPECT_EQ(proc.Code()[1].textOffset, 3);
  EXPECT_EQ(proc.Code()[2].textOffset, 7);
}

// A word operand runs up to the next white space, so "//" inside it starts no comment and a tab or
// carriage return ends it. What follows on the line is skipped, unlike after an instruction
// without operand, where the next word is a new instruction.
TEST(Assembler, WordOperandsTakeAnyCharacterAndSkipTheRestOfTheLine) {
  TestProc proc;
  ASSERT_EQ(proc.Assemble("pop a b\n"
                          "call m.d|f*2 ignored words\n"
                          "goto &0000000a\tcomment\n"
                          ":m.d&f*0&lbl  trailing\n"
                          "goif x//y\n"
                          "gosifn   z\r\n"),
            0)
      << proc.Message();
  ASSERT_EQ(proc.Code().size(), 6u);
  const char* words[] = {"a", "m.d|f*2", "&0000000a", "m.d&f*0&lbl", "x//y", "z"};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(operandText(proc.Code()[k]), words[k]);
  // A label is a record of its own; after pop, call and goto it has index 3, counted from 0.
  EXPECT_EQ(proc.FindFunction("m.d&f*0&lbl"), 3);
}

TEST(Assembler, PushOperands) {
  struct Case {
    const char* operand;
    std::uint16_t type;
    std::string value;  // as ToCString prints it
  };
  // Hex values are taken as 32-bit patterns, so 0xFFFFFFFF is -1, and negating 0x80000000 gives
  // the same value again. A decimal number too large for 32 bits becomes a real instead. An escape
  // that is unknown or lacks its four hex digits loses only its backslash, and neighbouring texts
  // are joined into one.
  const Case cases[] = {
      {"5", VT_I4, "5"},
      {"- 0x10", VT_I4, "-16"},
      {"-0x10", VT_I4, "-16"},
      {"0xFFFFFFFF", VT_I4, "-1"},
      {"0x80000000", VT_I4, "-2147483648"},
      {"- 0x80000000", VT_I4, "-2147483648"},
      {"007", VT_I4, "7"},
      {"3000000000", VT_R8, "3e+009"},
      {"2.5", VT_R8, "2.5"},
      {"-2.5", VT_R8, "-2.5"},
      {"\"\"", VT_BSTR, ""},
      {"\"a\\u0041b\"", VT_BSTR, "aAb"},
      {"\"\\u00\"", VT_BSTR, "u00"},
      {"\"\\u004g\"", VT_BSTR, "u004g"},
      {"\"x\\qy\"", VT_BSTR, "xqy"},
      {"\"tab\\tnl\\ncr\\rff\\f\"", VT_BSTR, "tab\tnl\ncr\rff\f"},
      {"\"back\\\\slash\"", VT_BSTR, "back\\slash"},
      {"\"\xc3\xa9t\xc3\xa9\"", VT_BSTR, "\xc3\xa9t\xc3\xa9"},
      {"\"a\" \"b\"", VT_BSTR, "ab"},
  };
  for (const Case& c : cases) {
    TestProc proc;
    ASSERT_EQ(proc.Assemble(std::string("push ") + c.operand), 0) << c.operand << ": " << proc.Message();
    ASSERT_EQ(proc.Code().size(), 1u) << c.operand;
    const kwxOperator& op = proc.Code()[0];
    EXPECT_EQ(op.opcode, kOpPushConst) << c.operand;
    EXPECT_EQ(op.operand.Type(), c.type) << c.operand;
    EXPECT_EQ(op.operand.ToCString(), c.value) << c.operand;
  }
  TestProc proc;
  // A bare word pushes a variable and so gets another opcode than the constants above.
  ASSERT_EQ(proc.Assemble("push name\npush\nnext"), 0);
  EXPECT_EQ(opcodes(proc), (std::vector<int>{kOpPushVar, kOpPushVar}));
  EXPECT_EQ(operandText(proc.Code()[0]), "name");
  EXPECT_EQ(operandText(proc.Code()[1]), "next");  // the operand is the next token, wherever it stands
}

TEST(Assembler, RecordsCarryTheirPosition) {
  TestProc proc;
  // A marker line holds a hexadecimal number, a function and a source. Its own record and those
  // after it carry the indices of these names, up to the next marker. The label ":f*0" does not
  // set the function, so records 0 and 1 have no index.
  const std::string text =
      "push 1\n"
      ":f*0\n"
      "# 0001a f*0 a.d trailing\n"
      "push 2\n"
      "  # 0001b g*1 a.d\n"
      "return\n";
  ASSERT_EQ(proc.Assemble(text), 0) << proc.Message();
  const auto& code = proc.Code();
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(code[0].functionIndex, kNoIndex);
  EXPECT_EQ(code[0].sourceIndex, kNoIndex);
  EXPECT_EQ(code[1].functionIndex, kNoIndex);
  EXPECT_EQ(code[2].opcode, kOpMark);
  EXPECT_EQ(code[2].operand.Type(), VT_I4);
  EXPECT_EQ(code[2].operand.IntValue(), 0x1a);
  EXPECT_EQ(code[2].functionIndex, 0);
  EXPECT_EQ(code[3].functionIndex, 0);
  EXPECT_EQ(code[3].sourceIndex, 0);
  EXPECT_EQ(code[5].functionIndex, 1);
  EXPECT_EQ(proc.FunctionNames(), (std::vector<std::string>{"f*0", "g*1"}));
  EXPECT_EQ(proc.SourceNames(), (std::vector<std::string>{"a.d"}));
  for (const kwxOperator& op : code) EXPECT_EQ(op.cache, -1);
  // The offset is that of the "#", not of the blanks that indent the line.
  EXPECT_EQ(code[4].textOffset, static_cast<int>(text.find("# 0001b")));
}

TEST(Assembler, ALabelDefinedTwiceMapsToTheLaterRecord) {
  TestProc proc;
  // Labels take the records 0, 1 and 2, so a lookup that kept the first "x" would give 0.
  ASSERT_EQ(proc.Assemble(":x\n:y\n:x\n"), 0);
  EXPECT_EQ(proc.FindFunction("x"), 2);
  EXPECT_EQ(proc.FindFunction("y"), 1);
}

TEST(Assembler, DeclarationsSetStartValues) {
  TestProc proc;
  // Nothing is run: the values are in place as soon as Assemble returns. The fifth line overwrites
  // the value of the first, so five declarations leave four variables.
  ASSERT_EQ(proc.Assemble(". count 5\n"
                          ". greeting \"hi\"\n"
                          ". main.d|ratio -2.5\n"
                          ". v1#x.y 1\n"
                          ". count 7\n"),
            0)
      << proc.Message();
  EXPECT_EQ(proc.VariableValue("count")->ToInt(), 7);
  EXPECT_EQ(proc.VariableValue("greeting")->ToCString(), "hi");
  EXPECT_EQ(proc.VariableValue("main.d|ratio")->ToDouble(), -2.5);
  EXPECT_NE(proc.VariableValue("v1#x.y"), nullptr);
  EXPECT_EQ(proc.Variables().size(), 4u);  // "count" once
  // Declaration records stay empty markers.
  for (const kwxOperator& op : proc.Code()) {
    EXPECT_EQ(op.opcode, kOpMark);
    EXPECT_EQ(op.operand.Type(), VT_EMPTY);
  }
}

TEST(Assembler, AssemblingReplacesTheWholeProgram) {
  TestProc proc;
  ASSERT_EQ(proc.Assemble(". x 1\n:f*0\n# 1 f*0 a.d\n"), 0);
  // Leaves a value on the stack, so that the check below can tell whether the second Assemble
  // clears it.
  proc.PushInt(9);
  ASSERT_EQ(proc.Assemble(":g*0\n"), 0);
  EXPECT_EQ(proc.FindVariable("x"), -1);
  EXPECT_EQ(proc.FindFunction("f*0"), -1);
  // Function names come from "#" markers; the label in the second program adds none.
  EXPECT_TRUE(proc.FunctionNames().empty());
  EXPECT_TRUE(proc.ValueStack().IsEmpty());
  EXPECT_GT(proc.LookupBuiltin("ArSize*1"), kwxProc::kBuiltinBase);  // registered again
}

TEST(Assembler, AZeroByteEndsTheText) {
  TestProc proc;
  // The length 12 is given because a plain literal would end at the zero byte, and "bogus", which
  // is an error when read, would never reach the assembler.
  ASSERT_EQ(proc.Assemble(std::string_view("push 1\0bogus", 12)), 0) << proc.Message();
  EXPECT_EQ(proc.Code().size(), 1u);
}

TEST(Assembler, ErrorsNameTheirLine) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  // The line is that of the offending token, or of the last instruction when the text ends too
  // early: "push 1\npush\n" gives 2, not 3. A hex number over 32 bits is refused, though a large
  // decimal one becomes a real. In ". my-src.d|x 5" the name ends at "my" and "-" is read as a
  // sign, so the error falls on "src", where a number is needed.
  const Case cases[] = {
      {"bogus", 1, "unexpected token: 'bogus'"},
      {"\n\n  42", 3, "unexpected token: '42'"},
      {"\"text\"", 1, "unexpected token: 'text'"},
      {"push 1\n)", 2, "unexpected token: ')'"},
      {"push", 1, "unexpected end of code"},
      {"push 1\npush\n", 2, "unexpected end of code"},
      {"push -", 1, "unexpected end of code"},
      {"push - x", 1, "unexpected token: 'x'"},
      {"push - \"s\"", 1, "unexpected token: '\"'"},
      {"push - -1", 1, "unexpected token: '-'"},
      {"push )", 1, "unexpected token: ')'"},
      {"push 0x1FFFFFFFF", 1, "unexpected token: '0x1FFFFFFFF'"},
      {"push \"open\nx\"", 1, "unexpected token: 'open'"},
      {".", 1, "unexpected token: ''"},
      {". 5 1", 1, "unexpected token: '5'"},
      {". x y", 1, "unexpected token: 'y'"},
      {". x", 1, "unexpected end of code"},
      {". x - \"s\"", 1, "unexpected token: '\"'"},
      {". a|", 1, "unexpected token: ''"},
      {". a| b 1", 1, "unexpected token: 'b'"},
      {". a|b|c 1", 1, "unexpected token: '|'"},
      // A file-local name whose source name reads as no name token.
      {". 1src.d|x 5", 1, "unexpected token: '1'"},
      {". my-src.d|x 5", 1, "unexpected token: 'src'"},
      {". my src.d|x 5", 1, "unexpected token: 'src'"},
      // A function or source that comes back after another one.
      {"# 1 f*0 a.d\n# 2 g*0 a.d\n# 3 f*0 a.d", 3, "duplicate definition of f*0"},
      {"# 1 f*0 a.d\n# 2 g*0 b.d\n# 3 h*0 a.d", 3, "duplicate definition of a.d"},
  };
  for (const Case& c : cases) {
    TestProc proc;
    EXPECT_EQ(proc.Assemble(c.text), c.line) << c.text;
    EXPECT_EQ(proc.Message(), ".code.[" + std::to_string(c.line) + "]: " + c.message) << c.text;
  }
}

// Markers of one function may follow each other directly; only a return to it after another
// function is a duplicate. The same holds for the source, which stays a.d throughout.
TEST(Assembler, AFunctionMayRepeatItsMarkers) {
  TestProc proc;
  EXPECT_EQ(proc.Assemble("# 1 f*0 a.d\n# 2 f*0 a.d\n# 3 g*0 a.d\n# 4 g*0 a.d"), 0) << proc.Message();
  EXPECT_EQ(proc.FunctionNames().size(), 2u);
}

TEST(Assembler, OverlongTokensAreRefused) {
  // A literal longer than the token buffer reads as a bad value; the message
  // quotes its start.
  const std::string letters(kMaxTokenBytes + 1, 'a');
  TestProc proc;
  EXPECT_EQ(proc.Assemble("push \"" + letters + "\""), 1);
  EXPECT_EQ(proc.Message(), ".code.[1]: unexpected token: '" + letters.substr(0, 200) + "...'");
  // One letter fewer is exactly kMaxTokenBytes, the longest literal accepted. It also shows that
  // the same object can assemble again after a failure.
  EXPECT_EQ(proc.Assemble("push \"" + letters.substr(1) + "\""), 0) << proc.Message();
  EXPECT_EQ(proc.Code()[0].operand.TextLength(), kMaxTokenBytes);
}

TEST(Assembler, AFailedAssemblyLeavesThePcAsItWas) {
  TestProc proc;
  ASSERT_EQ(proc.Assemble(":f*0\n# 1 f*0 a.d\npush 1\nreturn\n"), 0);
  // The step moves the pc to 1, so a failed assembly that reset it to 0 would be noticed.
  EXPECT_EQ(proc.Step(), 0);  // runs the label at pc 0
  const int pc = proc.Pc();
  EXPECT_EQ(pc, 1);
  EXPECT_EQ(proc.Assemble("push 1\nbogus"), 2);
  EXPECT_EQ(proc.Pc(), pc);
}

}  // namespace
