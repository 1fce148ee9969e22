// Arguments and results, variables, the host interface and function calls.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/win/files.h"
#include "script/core/interpreter.h"
#include "test_proc.h"

namespace {

using script_test::callBuiltin;
using script_test::describe;
using script_test::intValue;
using script_test::realValue;
using script_test::TestProc;
using script_test::textValue;

TEST(Interpreter, ConstructionState) {
  kwxProc proc;
  EXPECT_EQ(proc.ErrorMode(), 3);
  EXPECT_EQ(proc.RunningBuiltin(), 0);
  EXPECT_TRUE(proc.Message().empty());
  EXPECT_TRUE(proc.ValueStack().IsEmpty());
  EXPECT_EQ(proc.FormatPosition(), "?\?\?[] ?\?\?(): ");
  EXPECT_NE(proc.Scratch(), nullptr);
  proc.Scratch()[kwxProc::kScratchChars - 1] = u'x';  // the whole area is ours
}

TEST(Interpreter, PopsCheckTypesAndNeverConvert) {
  TestProc proc;
  struct Case {
    kwxVariant value;
    bool number, text;
  };
  std::vector<Case> cases;
  cases.push_back({intValue(1), true, false});
  cases.push_back({realValue(2.9), true, false});
  cases.push_back({textValue(u"3"), false, true});
  cases.push_back({kwxVariant(), false, false});
  for (const Case& c : cases) {
    proc.PushValue(c.value);
    if (c.number) EXPECT_EQ(proc.PopInt(), c.value.ToInt());
    else EXPECT_THROW(proc.PopInt(), kwxException);
    proc.PushValue(c.value);
    if (c.number) EXPECT_DOUBLE_EQ(proc.PopDouble(), c.value.ToDouble());
    else EXPECT_THROW(proc.PopDouble(), kwxException);
    proc.PushValue(c.value);
    if (c.text) EXPECT_EQ(std::u16string(proc.PopString()), u"3");
    else EXPECT_THROW(proc.PopString(), kwxException);
    proc.PushValue(c.value);
    if (c.text) EXPECT_STREQ(proc.PopText(), "3");
    else EXPECT_THROW(proc.PopText(), kwxException);
    proc.PushValue(c.value);
    EXPECT_EQ(proc.PopValue().Type(), c.value.Type());
  }
  EXPECT_TRUE(proc.ValueStack().IsEmpty());
  try {
    proc.PushValue(textValue(u"x"));
    proc.PopInt();
    FAIL();
  } catch (const kwxException& e) {
    EXPECT_STREQ(e.what(), "wrong argument type - number expected");
  }
  EXPECT_THROW(proc.PopValue(), std::invalid_argument);  // below the bottom
}

TEST(Interpreter, PoppedTextStaysValidUntilPushedOver) {
  TestProc proc;
  proc.PushValue(textValue(u"kept"));
  const char16_t* text = proc.PopString();
  EXPECT_EQ(std::u16string(text), u"kept");
  proc.PushInt(1);  // the same slot
  EXPECT_EQ(proc.ValueStack().Top().value.ToInt(), 1);
}

TEST(Interpreter, TextRingHoldsThirtyTwoTexts) {
  TestProc proc;
  for (int i = 0; i < 33; ++i) proc.PushValueOf(u"t" + std::u16string(1, static_cast<char16_t>(u'A' + i)));
  std::vector<const char*> texts;
  for (int i = 0; i < 32; ++i) texts.push_back(proc.PopText());
  EXPECT_STREQ(texts[0], "ta");  // 'A' + 32, pushed last, popped first
  EXPECT_STREQ(texts[31], "tB");
  const char* last = proc.PopText();
  EXPECT_EQ(last, texts[0]);  // the 33rd reuses the first slot
  EXPECT_STREQ(texts[0], "tA");
}

TEST(Interpreter, VariableReferences) {
  TestProc proc;
  const int number = proc.AddVariable("target", intValue(1));
  proc.ValueStack().Push(intValue(1), number);
  proc.PopVarRef().Assign(textValue(u"stored"));
  EXPECT_EQ(proc.ValueStack().Count(), 0);
  kwxVariant check;
  proc.PushValue(intValue(3));
  EXPECT_THROW(proc.PopVarRef(), kwxException);
  proc.ValueStack().Push(intValue(1), number);
  EXPECT_EQ(proc.PopVarRef().ToWideString(), u"stored");
}

TEST(Interpreter, StackGrowsInSteps) {
  kwxStack stack;
  for (int i = 0; i < 129; ++i) ASSERT_EQ(stack.Push(intValue(i)), 1);
  EXPECT_EQ(stack.Capacity(), 256);
  // A popped item pushed back onto a full stack survives the growth.
  kwxStack full;
  for (int i = 0; i < 128; ++i) full.Push(textValue(u"v"));
  kwxStackItem& popped = full.Pop();
  full.Push(textValue(u"w"));
  ASSERT_EQ(full.Push(popped.value), 1);
  EXPECT_EQ(full.Top().value.ToWideString(), u"w");
}

TEST(Interpreter, PushesMakeTheEngineTypes) {
  TestProc proc;
  proc.PushInt(-4);
  proc.PushDouble(0.5);
  proc.PushReal(1.5);
  proc.PushStr("Grüße");
  proc.PushValueOf(u"wide");
  EXPECT_EQ(proc.ValueStack().Top().ref, -1);
  EXPECT_EQ(proc.PopValue().ToWideString(), u"wide");
  EXPECT_EQ(proc.PopValue().ToWideString(), u"Grüße");
  EXPECT_EQ(proc.PopValue().Type(), VT_R8);
  EXPECT_EQ(proc.PopValue().ToDouble(), 0.5);
  EXPECT_EQ(proc.PopValue().Type(), VT_I4);
}

TEST(Interpreter, HostVariables) {
  TestProc proc;
  const int x = proc.SetVariable("MapX", intValue(10));
  EXPECT_EQ(proc.FindVariable("MapX"), x);
  EXPECT_EQ(proc.SetVariable("MapX", realValue(2.5)), x);
  const int y = proc.SetVariable("MapY", intValue(1));
  EXPECT_NE(x, y);
  // Through an alias, the aliased variable is set.
  proc.Variables()[static_cast<std::size_t>(y)].valueIndex = x;
  proc.SetVariable("MapY", textValue(u"shared"));
  proc.ValueStack().Push(kwxVariant(), x);
  EXPECT_EQ(proc.PopVarRef().ToWideString(), u"shared");

  EXPECT_TRUE(proc.DeleteVariable("MapY"));
  EXPECT_EQ(proc.FindVariable("MapY"), -1);
  EXPECT_FALSE(proc.RemoveVariable("MapY"));
  proc.ValueStack().Push(kwxVariant(), x);
  EXPECT_EQ(proc.PopVarRef().ToWideString(), u"shared");  // the aliased one kept its value
  EXPECT_TRUE(proc.RemoveVariable("MapX"));
  proc.ValueStack().Push(kwxVariant(), x);
  EXPECT_EQ(proc.PopVarRef().Type(), VT_EMPTY);
  // Set again, the variable takes back its number, so code that addressed it
  // before sees the new value.
  EXPECT_EQ(proc.SetVariable("MapX", intValue(3)), x);
  EXPECT_EQ(proc.FindVariable("MapX"), x);
  proc.ValueStack().Push(kwxVariant(), x);
  EXPECT_EQ(describe(proc.PopVarRef()), "int 3");
}

TEST(Interpreter, LoadedCodeSeesAHostVariableRemovedAndSetAgain) {
  TestProc proc;
  ASSERT_EQ(proc.Assemble(":main*0\n# 1 main*0 t.d\npush Node\nreturn\n"), 0);
  for (const int node : {7, 9}) {
    proc.SetVariable("Node", intValue(node));
    kwxVariant result;
    ASSERT_EQ(proc.CallFunctionByName(result, "main*0"), -2) << proc.Message();
    EXPECT_EQ(describe(result), "int " + std::to_string(node));
    EXPECT_TRUE(proc.RemoveVariable("Node"));
  }
}

TEST(Interpreter, DefaultVariablesFollowTheEmptyStartOption) {
  struct Options : TestProc {
    void SetEmptyStart(int on) { m_emptyStart = on; }
  } proc;
  proc.ValueStack().Push(kwxVariant(), proc.AddDefaultVariable("a"));
  EXPECT_EQ(proc.PopVarRef().Type(), VT_EMPTY);
  proc.SetEmptyStart(0);
  proc.ValueStack().Push(kwxVariant(), proc.AddDefaultVariable("b"));
  EXPECT_EQ(proc.PopVarRef().Type(), VT_I4);
}

TEST(Interpreter, HostArraysNeverThrow) {
  TestProc proc;  // error mode 3: the operations themselves would throw
  const int h = proc.NewArray();
  EXPECT_EQ(h, 1);
  EXPECT_EQ(proc.ArrayCount(h), 0);
  EXPECT_EQ(proc.ArrayAppend(h, intValue(11)), 1);
  EXPECT_EQ(proc.ArrayAppend(h, textValue(u"b")), 2);
  EXPECT_EQ(proc.ArrayItem(h, 2).ToWideString(), u"b");
  EXPECT_EQ(proc.ArrayItem(h, 3).ToInt(), 0);
  EXPECT_EQ(proc.Message(), "outbound index: 3");
  EXPECT_EQ(proc.ArrayAppend(5, intValue(1)), -1);
  EXPECT_EQ(proc.Message(), "illegal array handle: 5");
  EXPECT_EQ(proc.ArrayCount(5), -1);
  EXPECT_EQ(proc.FreeArray(5), 0);
  EXPECT_EQ(proc.FreeArray(h), 0);
  EXPECT_EQ(proc.ArrayCount(h), -1);
  EXPECT_TRUE(proc.written.empty());
}

TEST(Interpreter, HostPushesArgumentsForTheNextCall) {
  TestProc proc;
  const int h = proc.NewArray();
  proc.PushValue(intValue(h));
  proc.PushValue(textValue(u"from host"));
  EXPECT_EQ(proc.CallBuiltin(proc.LookupBuiltin("ArAdd*2")), 0);
  EXPECT_EQ(proc.PopValue().ToInt(), 1);
  EXPECT_EQ(proc.ArrayItem(h, 1).ToWideString(), u"from host");
  proc.ResetRunState();
}

TEST(Interpreter, ControlBuiltins) {
  TestProc proc;
  EXPECT_EQ(callBuiltin(proc, "puts*1", {textValue(u"hello")}).value.ToInt(), 0);
  EXPECT_EQ(proc.written, std::vector<std::string>{"hello"});
  EXPECT_EQ(callBuiltin(proc, "EmptyValue*0").value.Type(), VT_EMPTY);
  proc.SetModuleName("main.d");
  EXPECT_EQ(callBuiltin(proc, "GetModuleName*0").value.ToCString(), "main.d");
  platform::win::setProgramFolderForTesting("/opt/halvern");
  EXPECT_EQ(callBuiltin(proc, "GetStartPath*0").value.ToCString(), "/opt/halvern\\");
  platform::win::setProgramFolderForTesting({});
}

TEST(Interpreter, CallLookupOrder) {
  TestProc proc;
  proc.SetPosition("lib.d", 1, "f");
  proc.AddLabel("lib.d|helper*1", 10);
  proc.AddLabel("helper*1", 20);
  proc.AddLabel("global*0", 30);
  EXPECT_EQ(proc.FindCall("helper*1"), 10);
  EXPECT_EQ(proc.FindCall("global*0"), 30);
  EXPECT_EQ(proc.FindCall("StrLen*1"), 0x100001);
  EXPECT_EQ(proc.FindCall("nothing*0"), -1);
  EXPECT_EQ(proc.FindFunctionW(u"global*0"), 30);
  proc.ClearPosition();
  EXPECT_EQ(proc.FindLocalFunction("helper*1"), -1);
  EXPECT_EQ(proc.FindCall("helper*1"), 20);
  struct Case {
    const char* builtin;
    const char* key;
    int expected;
  };
  for (const Case& c : {Case{"FindGlobalCall*1", "helper*1", 20}, Case{"FindLocalCall*1", "helper*1", -1},
                        Case{"FindNativeCall*1", "helper*1", -1}, Case{"FindNativeCall*1", "ArSize*1", kwxProc::BuiltinId(kwxBaseBuiltin::ArSize_1)},
                        Case{"FindCall*1", "global*0", 30}}) {
    kwxVariant key;
    key.InitText(c.key);
    EXPECT_EQ(callBuiltin(proc, c.builtin, {key}).value.ToInt(), c.expected) << c.builtin << " " << c.key;
  }
}

TEST(Interpreter, ScriptFolderEndsInASeparator) {
  kwxProc proc;
  for (const auto& [given, stored] : std::vector<std::pair<std::string, std::string>>{
           {"scripts", "scripts\\"}, {"a/b/", "a/b/"}, {"c:\\d\\", "c:\\d\\"}, {"", "\\"}}) {
    proc.SetScriptFolder(given);
    EXPECT_EQ(proc.GetScriptFolder(), stored);
  }
}

TEST(Interpreter, CallWithoutCodeFails) {
  TestProc proc;
  kwxVariant result;
  EXPECT_EQ(proc.CallFunction(result, 0), -1);
  EXPECT_EQ(proc.Message(), "?\?\?[] ?\?\?(): no code is loaded");
}

}  // namespace
