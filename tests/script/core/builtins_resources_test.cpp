// Resources kept across runs and the digest of an array.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/core/interpreter.h"
#include "test_proc.h"

namespace builtins_resources_test {

// The helpers of test_proc.h (this namespace is the file's own).
using namespace script_test;


// GetResource(name, v): the result and what v holds.
std::string getResource(TestProc& proc, std::u16string_view name) {
  proc.SetVariable("v", txt(u"none"));
  proc.PushValue(txt(name));
  pushVariable(proc, "v");
  EXPECT_EQ(proc.CallBuiltin(proc.LookupBuiltin("GetResource*2")), 0);
  return std::to_string(proc.ValueStack().Pop().value.ToInt()) + " " + describe(*proc.VariableValue("v"));
}

TEST(Resources, NamedValuesOutliveRunsAndPrograms) {
  TestProc proc;
  EXPECT_EQ(outcomeOf(proc, "SetResource*2", {txt(u"Limit"), num(5)}), "int 1");
  EXPECT_EQ(outcomeOf(proc, "SetResource*2", {txt(u"Name"), txt(u"x")}), "int 1");
  EXPECT_EQ(outcomeOf(proc, "SetResource*2", {txt(u"LIMIT"), realValue(2.5)}), "int 1");  // replaces
  EXPECT_EQ(outcomeOf(proc, "SetResource*2", {txt(u""), num(1)}), "int 0");
  proc.ResetProgram();
  EXPECT_EQ(getResource(proc, u"limit"), "1 real 2.5");
  EXPECT_EQ(getResource(proc, u"ÄNAME"), "0 text none");
  EXPECT_EQ(getResource(proc, u""), "0 text none");
  EXPECT_EQ(outcomeOf(proc, "DeleteResource*1", {txt(u"name")}), "int 1");
  EXPECT_EQ(outcomeOf(proc, "DeleteResource*1", {txt(u"name")}), "int 0");
  EXPECT_EQ(getResource(proc, u"Name"), "0 text none");
  EXPECT_EQ(outcomeOf(proc, "SetResource*2", {txt(u"Grüße"), num(1)}), "int 1");
  EXPECT_EQ(getResource(proc, u"GRÜSSE"), "0 text none");  // one unit for one unit
  EXPECT_EQ(getResource(proc, u"GRÜßE"), "1 int 1");
  EXPECT_EQ(outcomeOf(proc, "DeleteResource*1", {txt(u"")}), "int 1");  // removes every resource
  EXPECT_EQ(getResource(proc, u"limit"), "0 text none");
  EXPECT_EQ(getResource(proc, u"grüße"), "0 text none");
}

TEST(Resources, HoldCopies) {
  TestProc proc;
  proc.SetVariable("source", txt(u"original"));
  callBuiltin(proc, "SetResource*2", {txt(u"r"), *proc.VariableValue("source")});
  proc.SetVariable("source", txt(u"changed"));
  EXPECT_EQ(getResource(proc, u"r"), "1 text original");
}

int arrayOf(TestProc& proc, const std::vector<kwxVariant>& items) {
  const int handle = callBuiltin(proc, "ArCreate*1", {num(0)}).value.ToInt();
  for (const kwxVariant& item : items) callBuiltin(proc, "ArAdd*2", {num(handle), item});
  return handle;
}

TEST(Digest, HashesTheValuesOfAnArray) {
  TestProc proc;
  struct Case {
    std::vector<kwxVariant> items;
    std::string digest;  // computed by an independent implementation with the system's start
  };
  const std::vector<Case> cases = {
      {{}, "B4F5BA986C9E189BD6A72C8E26E76AD35D4ADB14"},
      {{num(1)}, "E0F87CBD4C318831D5DE5BE867E0A11B538DA793"},                 // 01 00 00 00
      {{txt(u"abc")}, "2F079E02C741ABCE883581FB4BB67A0FFCD3B5F0"},            // a, b, c and a zero unit
      {{realValue(2.5)}, "3C9AD009C60676A35E7BE0B2E4B1A8DB1353F3F0"},       // the 8 IEEE bytes
      {{txt(u"ab"), kwxVariant(), num(-7)}, "29B3254EF7FF18975A1C750EE249D4E8C964FAF7"},  // empty adds nothing
  };
  for (const Case& c : cases) EXPECT_EQ(outcomeOf(proc, "MD5*1", {num(arrayOf(proc, c.items))}), "text " + c.digest);
  kwxVariant narrow;
  narrow.InitFloat(1.0f);  // a 32-bit real adds nothing
  EXPECT_EQ(outcomeOf(proc, "MD5*1", {num(arrayOf(proc, {narrow}))}), "text " + cases[0].digest);
}

}  // namespace builtins_resources_test
