// The rule-script generator: the text it writes for the rows of a rule table,
// the argument forms of every instruction, its failures with their table
// lines, and the generated script compiled and run inside a host script.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "script/core/interpreter.h"
#include "script/lookup/lookup_2d.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "tests/common/test_paths.h"
#include "tests/script/core/test_files.h"

namespace lookup_2d_test {

using script::lookup::LookUp2D;

// The S-57 edition 3 test dictionary, opened once for the suite.
class LookUp2DTest : public testing::Test {
 protected:
  // Opens the handle that generate() hands to the generator. The source is compiled to a tree
  // first and the tree is then opened, so the two asserts tell a bad dictionary source (text in
  // error) from a tree that cannot be opened (number in code).
  static void SetUpTestSuite() {
    char error[DICT_ERROR_TEXT_SIZE] = "";
    const std::string path = (kwtest::s57CatalogueSource()).string();
    DictTree* tree = Dict_CompileFile(path.c_str(), error);
    ASSERT_NE(tree, nullptr) << error;
    int code = 0;
    s_dictionary = Dict_OpenTree(tree, &code);
    ASSERT_NE(s_dictionary, nullptr) << code;
  }
  // Closes only the handle opened in SetUpTestSuite. The handle given to the chart engine's list
  // in the acronym test is a separate one, because that list closes its own entries.
  static void TearDownTestSuite() {
    Dict_Close(s_dictionary);
    s_dictionary = nullptr;
  }

  // Uses a new LookUp2D for each table, so no class or condition of an earlier call can show up as
  // a duplicate. The dictionary is passed explicitly, which keeps the result independent of the
  // chart engine's list. A kwxException passes through to the caller.
  static std::string generate(std::string_view table) {
    LookUp2D root;
    std::string output;
    root.Generate(table, output, s_dictionary);
    return output;
  }
  // The message of a failing table, or "no failure".
  static std::string failureOf(std::string_view table) {
    // The generated text is dropped here, as only the exception's message counts. The expected
    // messages start with "[", so the fallback text below can never equal one of them.
    try {
      generate(table);
    } catch (const kwxException& error) {
      return error.Text();
    }
    return "no failure";
  }
  // The statements written for one instruction list of a BOYLAT rule, each
  // trimmed, joined by a space.
  static std::string statementsOf(std::string_view list) {
    // Puts the list into the third field of an otherwise complete row: an empty condition, then
    // the four display fields, so that only the instruction list can make the generator fail. The
    // list must not contain a double quote, which would end the field early.
    const std::string script = generate("\"BOYLAT\",\"\",\"" + std::string(list) + "\",\"8\",\"O\",\"STANDARD\",\"27010\"");
    std::istringstream lines(script);
    std::string joined;
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
      // Trimming comes first because the tests below look for their marks at the very start of the
      // line.
      line.erase(0, line.find_first_not_of(' '));
      // The order of these three checks sets the limits of the result. CommonAttrs ends the loop
      // before it could be joined, and the echoed "// " row switches joining on only after its own
      // turn, so neither of them becomes part of the answer.
      if (line.rfind("CommonAttrs(", 0) == 0) break;
      if (inside) joined += (joined.empty() ? "" : " ") + line;
      if (line.rfind("// ", 0) == 0) inside = true;
    }
    return joined;
  }

  // Shared by the whole suite to avoid compiling the dictionary for every test; it is valid
  // between SetUpTestSuite and TearDownTestSuite.
  static DictHandle* s_dictionary;
};

DictHandle* LookUp2DTest::s_dictionary = nullptr;

TEST_F(LookUp2DTest, OneRuleGivesTheWholeIndentedBody) {
  // The class code is upper-cased for its FE_ constant while the symbol name is lower-cased and
  // quoted. The echoed comment repeats the row from its third field on, and the four display
  // fields become the arguments of CommonAttrs in table order.
  EXPECT_EQ(generate("\"boylat\",\"\",\"SY(BOYLAT01)\",\"8\",\"O\",\"STANDARD\",\"27010\""),
            "  fecode=chGetFeatureCode(chSrc,feSrc);\n"
            "  if( fecode == FE_BOYLAT )\n"
            "  {\n"
            "    {\n"
            "      // \"SY(BOYLAT01)\",\"8\",\"O\",\"STANDARD\",\"27010\"\n"
            "      SY(\"boylat01\");\n"
            "      CommonAttrs(\"8\",\"O\",\"STANDARD\",\"27010\");\n"
            "    }\n"
            "  }\n");
}

TEST_F(LookUp2DTest, CommentsAndBlankLinesGiveNoText) {
  EXPECT_EQ(generate(""), "");
  // The last row would be a valid rule without its leading "*", so this also shows that a
  // commented-out rule is skipped. Without any rule even the line that fetches fecode is left out.
  EXPECT_EQ(generate("* only a comment\r\n\r\n   \t\r\n*\"BOYLAT\",\"\",\"SY(X)\",\"8\",\"O\",\"S\",\"1\"\n"), "");
}

TEST_F(LookUp2DTest, ClassesAndRulesKeepTableOrderWithDefaultsLast) {
  // The rows are out of order on purpose: the "######" class comes first, and the BOYLAT rule
  // without a condition comes before those with one. In the last row "\x1f" separates two terms as
  // "|" does; the literal is split after it because the C of COLPAT would otherwise be read as
  // another hex digit.
  const std::string script = generate(
      "\"######\",\"\",\"SY(QUESMRK1)\",\"5\",\"21010\"\n"
      "\"BOYLAT\",\"\",\"SY(BOYDEF03)\",\"8\",\"17010\"\n"
      "\"LIGHTS\",\"\",\"SY(LITDEF11)\",\"8\",\"27070\"\n"
      "\"BOYLAT\",\"catlam1|COLOUR4,3\",\"SY(BOYLAT13)\",\"8\",\"17010\"\n"
      "\"BOYLAT\",\"CATLAM2\x1f" "COLPAT?\",\"SY(BOYLAT14)\",\"8\",\"17010\"\n");
  // Keeps just the branch lines, trimmed, so that the comparison covers the order and nesting of
  // the tests without the statements between them.
  std::vector<std::string> tests;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);)
    if (line.find("if(") != std::string::npos || line.find("else") != std::string::npos)
      tests.push_back(line.substr(line.find_first_not_of(' ')));
  // Conditioned rules keep their table order and the unconditioned one becomes the closing else,
  // since an earlier place would hide the rules after it. Values are not sorted: "COLOUR4,3" gives
  // "4;3;". A list ends each value with ";", while a single value such as "1" has none.
  const std::vector<std::string> expected = {
      "if( fecode == FE_BOYLAT )",
      "if( AttrIs(CATLAM,\"1\") && AttrIs(COLOUR,\"4;3;\") )",
      "else if( AttrIs(CATLAM,\"2\") && AttrIsEmpty(COLPAT) )",
      "else",
      "else if( fecode == FE_LIGHTS )",
      "else // if( fe == '######' )",
  };
  EXPECT_EQ(tests, expected);
  // Priority and layer alone leave the middle fields empty.
  EXPECT_NE(script.find("CommonAttrs(\"5\",\"\",\"\",\"21010\");"), std::string::npos);
}

TEST_F(LookUp2DTest, ConditionsTestPresenceValuesAndValueKinds) {
  struct Case {
    const char* condition;
    const char* test;
  };
  // The character after the six-letter acronym picks the test: nothing asks for presence, "?" for
  // an empty value, "#" for a number, "*" for a symbol, and anything else is a value to compare.
  // Repeated values stay, so "1,3,1" gives "1;3;1;". Quoted text keeps its quotes and is
  // upper-cased like the rest.
  const Case cases[] = {
      {"DRVAL1", "AttrExists(DRVAL1)"},
      {"DRVAL1?", "AttrIsEmpty(DRVAL1)"},
      {"VALSOU#", "AttrIsDigit(VALSOU)"},
      {"OBJNAM*", "AttrIsSymbol(OBJNAM)"},
      {"COLOUR1,3,1", "AttrIs(COLOUR,\"1;3;1;\")"},
      {"catlam1|colour4", "AttrIs(CATLAM,\"1\") && AttrIs(COLOUR,\"4\")"},
      {"OBJNAM'a b'", "AttrIs(OBJNAM,\"'A B'\")"},
  };
  for (const Case& c : cases) {
    const std::string script =
        generate("\"BOYLAT\",\"" + std::string(c.condition) + "\",\"SY(X)\",\"8\",\"17010\"");
    // The search text includes the opening "if(" and the closing bracket with its line end, so a
    // missing or additional term fails the case.
    EXPECT_NE(script.find("  if( " + std::string(c.test) + " )\n"), std::string::npos) << c.condition << "\n" << script;
  }
}

TEST_F(LookUp2DTest, InstructionsTakeTheirArgumentForms) {
  struct Case {
    const char* list;
    const char* statements;
  };
  // How an argument is written depends on its position and its text. Lengths and offsets become
  // 10*(n), but a 0 or an empty argument becomes plain 0: "SY(X,,0)" gives two zeros. Dictionary
  // acronyms become ValueOf(...), other names are lower-cased and quoted. Case matters here, as
  // COLOUR gives ValueOf(COLOUR) but "colour" gives a quoted text. SL is written as SP, and TL and
  // TP accept an additional number after the first argument.
  const Case cases[] = {
      {"SY(BOYLAT01)", "SY(\"boylat01\");"},
      {"SY(LIGHTS11,ORIENT)", "SY(\"lights11\",ValueOf(ORIENT));"},
      {"SY(X,,0)", "SY(\"x\",0,0);"},
      {"SY(X,1,2)", "SY(\"x\",10*(1),10*(2));"},
      {"SY(X,ORIENT,1,0)", "SY(\"x\",ValueOf(ORIENT),10*(1),0);"},
      {"SY(X,ORIENT,1,2,CHRED)", "SY(\"x\",ValueOf(ORIENT),10*(1),10*(2),\"chred\");"},
      {"SY(X,ORIENT,1,2,0,VALSOU)", "SY(\"x\",ValueOf(ORIENT),10*(1),10*(2),0,ValueOf(VALSOU));"},
      {"SY('BOYLAT01')", "SY(\"boylat01\");"},
      {"CS(LIGHTS05)", "CS(\"LIGHTS05\");"},
      {"LS(DASH,2,CHMGF)", "LS(DASH,10*(2),\"chmgf\");"},
      {"LS(SOLD,1,COLOUR)", "LS(SOLD,10*(1),ValueOf(COLOUR));"},
      {"LC(NAVARE51)", "LC(\"navare51\");"},
      {"LC(NAVARE51,colour)", "LC(\"navare51\",\"colour\");"},
      {"AC(DEPVS,ORIENT)", "AC(\"depvs\",ValueOf(ORIENT));"},
      {"AP(DIAMOND1)", "AP(\"diamond1\");"},
      {"TX(OBJNAM,1,2,2,'15110',0,-1,CHBLK,26)",
       "TX(ValueOf(OBJNAM),1,2,2,15110,0,10*(-1),\"chblk\",26);"},
      {"TX(OBJNAM,1,2,2,'15110',1,0,CHBLK,26,,ORIENT,3)",
       "TX(ValueOf(OBJNAM),1,2,2,15110,10*(1),0,\"chblk\",26,0,ValueOf(ORIENT),3);"},
      {"TE('by %s',OBJNAM,2,1,2,'15110',1,-1,CHBLK,27)",
       "TE(\"by %s\",ValueOf(OBJNAM),2,1,2,15110,10*(1),10*(-1),\"chblk\",27);"},
      {"TL(OBJNAM,1,2,2,'15110',1,1,CHBLK,26,5,6,7,8)",
       "TL(ValueOf(OBJNAM),1,2,2,15110,10*(1),10*(1),\"chblk\",26,5,6,7,8);"},
      {"TL(OBJNAM,0,1,2,2,'15110',1,1,CHBLK,26,5,6,7,8)",
       "TL(ValueOf(OBJNAM),0,1,2,2,15110,10*(1),10*(1),\"chblk\",26,5,6,7,8);"},
      {"TN(OBJNAM,1,2,2,'15110',1,1,COLOUR,26,5,6,7)",
       "TN(ValueOf(OBJNAM),1,2,2,15110,10*(1),10*(1),ValueOf(COLOUR),26,5,6,7);"},
      {"TP(OBJNAM,1,2,2,'15110',1,1,CHBLK,26,5,6,7,3)",
       "TP(ValueOf(OBJNAM),1,2,2,15110,10*(1),10*(1),\"chblk\",26,5,6,7,10*(3));"},
      {"TP(OBJNAM,0,1,2,2,'15110',1,1,CHBLK,26,5,6,7,3)",
       "TP(ValueOf(OBJNAM),0,1,2,2,15110,10*(1),10*(1),\"chblk\",26,5,6,7,10*(3));"},
      {"SL(DANGER01,ORIENT,2,3,4,5)", "SP(\"danger01\",ValueOf(ORIENT),10*(2),10*(3),4,5);"},
      {"SY(A);LS(DASH,1,CHGRD);", "SY(\"a\"); LS(DASH,10*(1),\"chgrd\"); ;"},
      {"", ";"},
      {"SY()", "SY();"},
      {"fecode=0", "fecode=0;"},
  };
  // The generator adds a ";" to the list itself. An empty list therefore gives a lone ";", and a
  // list that already ends in ";" gives an empty statement after its last call.
  for (const Case& c : cases) EXPECT_EQ(statementsOf(c.list), c.statements) << c.list;
}

TEST_F(LookUp2DTest, FailuresNameTheTableLineAndTheOffendingText) {
  const std::string good = "\"BOYLAT\",\"\",\"SY(X)\",\"8\",\"O\",\"S\",\"17010\"\n";
  struct Case {
    const char* name;
    std::string table;
    std::string message;
  };
  const Case cases[] = {
      {"class code of five", "*\n\n\"BOYLA\",\"\",\"SY(X)\",\"8\",\"17010\"", "[3] wrong feature:\r\n\"BOYLA\",\"\",\"SY(X)\",\"8\",\"17010\""},
      {"two fields", good + "\"BOYLAT\",\"X\"", "[2] wrong source:\r\n\"BOYLAT\",\"X\""},
      {"third field not closed", "\"BOYLAT\",\"X\",\"SY(X)", "[1] wrong source:\r\n\"BOYLAT\",\"X\",\"SY(X)"},
      {"no quotes", "BOYLAT,X,SY(X)", "[1] wrong source:\r\nBOYLAT,X,SY(X)"},
      {"open single quote", "  \"BOYLAT\",\"\",\"TX('a b,1)\"  ", "[1] string is not closed:\r\n\"BOYLAT\",\"\",\"TX('a b,1)\""},
      {"same condition twice in a row", good + good, "[2] condition already exists\r\n"},
      {"same condition apart", "\"BOYLAT\",\"CATLAM1\",\"SY(A)\",\"8\",\"1\"\n\"BOYLAT\",\"CATLAM2\",\"SY(B)\",\"8\",\"1\"\n"
                               "\"BOYLAT\",\"catlam1\",\"SY(C)\",\"8\",\"1\"\n", "[3] condition already exists\r\ncatlam1"},
      {"short attribute", good + "\"BOYLAT\",\"CATLAM1|COL\",\"SY(X)\",\"8\",\"1\"", "[2] wrong attribute condition:\r\nCATLAM1|COL"},
      {"empty term", good + "\"BOYLAT\",\"CATLAM1|\",\"SY(X)\",\"8\",\"1\"", "[2] wrong attribute condition:\r\nCATLAM1|"},
      {"unknown instruction", good + "\"LIGHTS\",\"\",\"XX(1)\",\"8\",\"1\"", "[2] cannot parse function:\r\nXX(1);"},
      {"call not closed", "\"LIGHTS\",\"\",\"SY(X\",\"8\",\"1\"", "[1] cannot parse function:\r\nSY(X;"},
      {"SY with seven", "\"LIGHTS\",\"\",\"SY(A,1,2,3,4,5,6)\",\"8\",\"1\"", "[1] wrong number of arguments:\r\nSY(A,1,2,3,4,5,6);"},
      {"TX with ten", "\"LIGHTS\",\"\",\"TX(A,1,2,3,4,5,6,7,8,9)\",\"8\",\"1\"", "[1] wrong number of arguments:\r\nTX(A,1,2,3,4,5,6,7,8,9);"},
      {"CS with two", "\"LIGHTS\",\"\",\"CS(A,B)\",\"8\",\"1\"", "[1] wrong number of arguments:\r\nCS(A,B);"},
      {"priority alone", "\"LIGHTS\",\"\",\"SY(X)\",\"8\"", "[1] cannot find layer:\r\n\"SY(X)\",\"8\""},
      {"three display fields", "\"LIGHTS\",\"\",\"SY(X)\",\"8\",\"O\",\"1\"", "[1] cannot find priority:\r\n\"SY(X)\",\"8\",\"O\",\"1\""},
      {"empty priority", "\"LIGHTS\",\"\",\"SY(X)\",\"\",\"1\"", "[1] cannot find priority:\r\n\"SY(X)\",\"\",\"1\""},
      {"instructions alone", "\"LIGHTS\",\"\",\"SY(X)\"", "[1] cannot find priority:\r\n\"SY(X)\""},
      {"a rule's own line", good + "\n\"BOYLAT\",\"CATLAM1\",\"ZZ(1)\",\"8\",\"1\"", "[3] cannot parse function:\r\nZZ(1);"},
      {"lines counted across CR LF", "*\r\n\r\n\n\r\"BOYLA\",\"\",\"SY(X)\"\r\n", "[4] wrong feature:\r\n\"BOYLA\",\"\",\"SY(X)\""},
  };
  for (const Case& c : cases) EXPECT_EQ(failureOf(c.table), c.message) << c.name;
}

TEST_F(LookUp2DTest, ARuleWithoutInstructionsDrawsNothing) {
  // An empty instruction field also lifts the need for display fields, whereas "SY(X)" alone fails
  // with "cannot find priority". The rule still takes its branch, so a feature with CATLAM 1 draws
  // nothing instead of falling through to the default rule.
  const std::string script = generate("\"BOYLAT\",\"CATLAM1\",\"\"\n\"BOYLAT\",\"\",\"SY(X)\",\"8\",\"1\"\n");
  // The text runs from the echoed empty field straight to the closing brace and the else, so any
  // statement or CommonAttrs written in between would break the match.
  EXPECT_NE(script.find("      // \"\"\n    }\n    else\n"), std::string::npos) << script;
}

TEST_F(LookUp2DTest, AloneTheDefaultClassAppliesToEveryFeature) {
  // With no other class there is no if for an else to follow, so the class test remains only as a
  // comment and the block runs unconditionally. Beside other classes the same line starts with
  // "else".
  EXPECT_EQ(generate("\"######\",\"\",\"SY(QUESMRK1)\",\"5\",\"21010\""),
            "  fecode=chGetFeatureCode(chSrc,feSrc);\n"
            "  // if( fe == '######' )\n"
            "  {\n"
            "    {\n"
            "      // \"SY(QUESMRK1)\",\"5\",\"21010\"\n"
            "      SY(\"quesmrk1\");\n"
            "      CommonAttrs(\"5\",\"\",\"\",\"21010\");\n"
            "    }\n"
            "  }\n");
}

TEST_F(LookUp2DTest, AcronymsComeFromTheChartEnginesEditionThreeDictionary) {
  const std::string table = "\"BOYLAT\",\"\",\"SY(X,ORIENT)\",\"8\",\"1\"";
  std::string output;
  LookUp2D root;
  // An explicit null means no dictionary at all, not a fallback to the chart engine's list, so
  // ORIENT is written as a bare name.
  root.Generate(table, output, nullptr);
  EXPECT_NE(output.find("SY(\"x\",ORIENT);"), std::string::npos) << "without a dictionary nothing is an acronym";
  // A second copy of the dictionary for the chart engine's list, which closes it.
  char error[DICT_ERROR_TEXT_SIZE] = "";
  const std::string path = (kwtest::s57CatalogueSource()).string();
  int code = 0;
  DictHandle* listed = Dict_OpenTree(Dict_CompileFile(path.c_str(), error), &code);
  ASSERT_NE(listed, nullptr) << error << code;
  ASSERT_EQ(ch_AddDictionary(listed), listed);
  LookUp2D second;
  // Leaving out the third argument makes the generator take its acronyms from the chart engine's
  // list, which is why the dictionary had to be added before this call.
  second.Generate(table, output);
  // Empties the list before the result is checked, so later tests do not find a dictionary there.
  // It also closes listed, which must not be used or closed afterwards.
  ch_UnloadAllDictionaries(nullptr);
  EXPECT_NE(output.find("SY(\"x\",ValueOf(ORIENT));"), std::string::npos) << output;
}

// --- The generated script compiled and run ----------------------------------------

// A host of stub functions: each instruction and CommonAttrs note what they
// were given; attributes are "|ACRONYM=value|" entries of one text.
constexpr std::string_view kHostHead = R"(
const FE_BOYLAT 1
const FE_LIGHTS 2
const FE_DEPARE 3
const FE_SOUNDG 4
const CATLAM "CATLAM"
const COLOUR "COLOUR"
const DRVAL1 "DRVAL1"
const ORIENT "ORIENT"
const OBJNAM "OBJNAM"
const VALSOU "VALSOU"
const SOLD "SOLD"
global attributes ""
global drawn ""
global note(text) { drawn = drawn + text + " "; }
global chGetFeatureCode(chart, feature) { return feature; }
global AttrIs(name, value) { return StrFind(attributes, "|" + name + "=" + value + "|") > 0; }
global AttrExists(name) { return StrFind(attributes, "|" + name + "=") > 0; }
global AttrIsEmpty(name) { return StrFind(attributes, "|" + name + "=|") > 0; }
global ValueOf(name) {
  key = "|" + name + "=";
  at = StrFind(attributes, key);
  if (at == 0) return "";
  rest = StrMid(attributes, at + StrLen(key));
  end = StrFind(rest, "|");
  if (end <= 1) return "";
  return StrMid(rest, 1, end - 1);
}
global SY(symbol) { note("SY " + symbol); }
global SY(symbol, angle) { note("SY " + symbol + " " + angle); }
global AC(colour) { note("AC " + colour); }
global LS(style, width, colour) { note("LS " + style + " " + str(width) + " " + colour); }
global TX(a, b, c, d, e, f, g, h, i) {
  note("TX " + a + " " + str(b) + " " + str(c) + " " + str(d) + " " + str(e) + " " + str(f) + " " + str(g) + " " + h + " " + str(i));
}
global TE(a, b, c, d, e, f, g, h, i, j) {
  note("TE " + a + " " + b + " " + str(c) + " " + str(d) + " " + str(e) + " " + str(f) + " " + str(g) + " " + str(h) + " " + i + " " + str(j));
}
global CommonAttrs(priority, first, second, layer) { note("@" + priority + "/" + first + "/" + second + "/" + layer); }
global draw(chSrc, feSrc, attrs) {
  attributes = attrs;
  drawn = "";
)";
// The host head ends inside the open body of draw. The generated text goes in between, reading its
// parameters chSrc and feSrc, and this tail returns the collected notes and closes the function.
constexpr std::string_view kHostTail = "  return drawn;\n}\n";

TEST_F(LookUp2DTest, TheFixtureTableRunsAsAScriptAndAnswersAsTheTable) {
  const auto table = script_test::readAll(kwtest::testDataDir() / "script" / "lookup" / "rules.txt");
  ASSERT_TRUE(table.has_value());
  std::string crlf;
  // Builds a CR LF copy of the table; both forms must give the same script, so no CR may reach the
  // echoed row comments.
  for (const char c : *table) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_EQ(generate(crlf), generate(*table));

  kwxProc proc;
  const std::string source = std::string(kHostHead) + generate(*table) + std::string(kHostTail);
  ASSERT_EQ(proc.CompileFile("rules_host.d", std::string_view(source)), 0) << proc.Message() << "\n" << source;
  struct Case {
    int code;
    const char* attributes;
    const char* drawn;
  };
  // The attribute text decides which stub test succeeds. "COLOUR=1;3;" satisfies
  // AttrIs(COLOUR,"1;3;"), while "1;" alone does not and ends at the default symbol. "DRVAL1=|" is
  // present but empty, and an empty text has no DRVAL1 at all, so nothing is drawn, not even
  // CommonAttrs. Scaled arguments arrive multiplied: a line width of 1 is noted as 10. Code 99
  // matches no FE_ constant and reaches the "######" class.
  const Case cases[] = {
      {1, "|CATLAM=1|", "SY boylat13 @8/O/STANDARD/17010 "},
      {1, "|CATLAM=2|", "SY boylat14 @8/O/STANDARD/17010 "},
      {1, "|CATLAM=3|", "SY boydef03 @8/O/STANDARD/17010 "},
      {2, "|COLOUR=1;3;|ORIENT=45|OBJNAM=Vaduz|",
       "SY lights11 45 TX Vaduz 1 2 2 15110 0 0 chblk 26 @8/O/STANDARD/27070 "},
      {2, "|COLOUR=1;|", "SY litdef11 @8/O/STANDARD/27070 "},
      {3, "|DRVAL1=|", "AC nodata @1/S/DISPLAYBASE/13030 "},
      {3, "|DRVAL1=5|", "AC depdw LS SOLD 10 chgrd @1/S/DISPLAYBASE/13030 "},
      {3, "", ""},
      {4, "|VALSOU=12.5|", "TE %4.1lf 12.5 2 1 2 15110 10 -10 chblk 27 @6/O/OTHER/33010 "},
      {99, "", "SY quesmrk1 @5/O/DISPLAYBASE/21010 "},
  };
  for (const Case& c : cases) {
    // Arguments are pushed in the order of draw's parameters. The chart is a dummy 0, because the
    // stub chGetFeatureCode ignores it and returns the feature, which makes c.code the class code.
    proc.PushInt(0);
    proc.PushInt(c.code);
    proc.PushStr(c.attributes);
    kwxVariant result;
    // The name carries its argument count after the star. Since draw resets attributes and drawn
    // on entry, one compiled program can serve all cases without notes carrying over.
    ASSERT_EQ(proc.RunFunction("draw*3", 0, &result), 0) << proc.Message();
    EXPECT_EQ(result.ToCString(), c.drawn) << c.code << " " << c.attributes;
  }
}

}  // namespace lookup_2d_test
