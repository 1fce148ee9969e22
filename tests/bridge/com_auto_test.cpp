// The automation built-ins through the application interpreter, with the test
// classes of test_automation_classes.h.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/application_proc.h"
#include "test_automation_classes.h"
#include "tests/script/core/test_proc.h"

namespace com_auto_test {

using namespace script_test;  // this namespace is the file's own
using AppProc = Recording<ApplicationProc>;

// Calls the automation built-ins by their script keys and checks the result, the message left
// behind and which arrays and objects are still alive. SetUp registers the test classes before a
// test creates an object from them. A test then stores the object in a script variable with
// create, builds argument lists with array, and passes both to callOn, which pushes the variable
// first because these built-ins expect the object below their other arguments. Each test gets its
// own interpreter, while the counters in automation_test are global and outlive it.
class Automation : public ::testing::Test {
 protected:
  void SetUp() override {
    automation_test::registerTestClasses();
    // In mode 0 a failed call still returns code 0 with a plain result, and its reason is only in
    // the message. Mode 3 turns the same failure into a nonzero code, which callOn reports as
    // "fails: ".
    m_proc.SetErrorMode(0);
  }
  // A script array of the values; its handle.
  int array(std::initializer_list<kwxVariant> items) {
    const int handle = m_proc.NewArray();
    for (const kwxVariant& item : items) m_proc.ArrayAppend(handle, item);
    return handle;
  }
  // Creates an object into the variable name.
  void create(const char* variable, const char* programmaticId) {
    const CallResult r = callBuiltin(m_proc, "coCreate*1", {ansiText(programmaticId)});
    // The assertion leaves only this helper, not the test that called it. An unknown name also
    // gets past it in mode 0, because coCreate then answers int 0 with code 0.
    ASSERT_EQ(r.code, 0);
    m_proc.SetVariable(variable, r.value);
  }
  // A built-in whose first argument is the variable: its result described.
  std::string callOn(const char* builtin, const char* variable, std::initializer_list<kwxVariant> rest) {
    // Clears the old message so that a check after the call, even one for an empty message, sees
    // only what this call left.
    m_proc.SetMessage("");
    pushVariable(m_proc, variable);
    for (const kwxVariant& arg : rest) m_proc.PushValue(arg);
    const int code = m_proc.CallBuiltin(m_proc.LookupBuiltin(builtin));
    if (code != 0) return "fails: " + m_proc.Message();
    return describe(m_proc.ValueStack().Pop().value);
  }
  // An empty array counts as live: its count is 0, and only a negative count marks a handle that
  // is gone.
  bool arrayLive(int handle) { return m_proc.ArrayCount(handle) >= 0; }

  AppProc m_proc;
};

TEST_F(Automation, IdsFollowTheChain) {
  // An id is the base of its class plus the one-based place of the row, so 0x10240B lies ten
  // places after 0x102401. Adding or removing a row earlier in a table shifts the ids after it and
  // breaks these numbers.
  EXPECT_EQ(m_proc.LookupBuiltin("coCreate*1"), 0x102401);
  EXPECT_EQ(m_proc.LookupBuiltin("GetMainWnd*0"), 0x10240B);
  EXPECT_EQ(m_proc.LookupBuiltin("xmlOpen*1"), 0x10347A);
  EXPECT_EQ(m_proc.LookupBuiltin("dbExecute*2"), 0x100318);
  EXPECT_EQ(m_proc.LookupBuiltin("LoadOSM*9"), 0x103454);
  EXPECT_EQ(m_proc.LookupBuiltin("jinit*2"), 0x103474);
  EXPECT_EQ(m_proc.LookupBuiltin("chApplyVisTable*2"), 0x103469);  // offered once it has a runner
  // The application's own "GetStartPath*0" replaces the base built-in.
  EXPECT_EQ(m_proc.LookupBuiltin("GetStartPath*0"), 0x103438);
  // The base row keeps an id of its own; only the lookup by key moves to the later class.
  EXPECT_NE(m_proc.LookupBuiltin("GetStartPath*0"), kwxProc::BuiltinId(kwxBaseBuiltin::GetStartPath_0));
  EXPECT_EQ(outcomeOf(m_proc, "GetMainWnd*0"), "int 0");  // no main window
}

TEST_F(Automation, ObjectsAreCreatedByName) {
  create("o", "test.calc");  // without regard to case
  EXPECT_EQ(m_proc.VariableValue("o")->Type(), VT_DISPATCH);
  create("byClass", "{6B9A1C42-0000-4000-8000-00000000CA1C}");
  EXPECT_EQ(m_proc.VariableValue("byClass")->Type(), VT_DISPATCH);
  EXPECT_EQ(outcomeOf(m_proc, "coCreate*1", {ansiText("Nope")}), "int 0");
  EXPECT_EQ(m_proc.Message(), "cannot create dispatch Nope");
  // Int 0 is also what a failed coCreate returns, so this is the case of a script that goes on
  // with such a result.
  m_proc.SetVariable("zero", num(0));
  EXPECT_EQ(callOn("coCall*3", "zero", {ansiText("Add"), num(0)}), "int 0");
  EXPECT_EQ(m_proc.Message(), "unknown dispatch handle: 0");
  m_proc.SetErrorMode(3);
  EXPECT_EQ(callOn("coCall*3", "zero", {ansiText("Add"), num(0)}),
            "fails: coCall*3: unknown dispatch handle: 0");
}

TEST_F(Automation, ArgumentsAreConvertedToTheDeclaredTypes) {
  create("o", "Test.Calc");
  EXPECT_EQ(callOn("coCall*3", "o", {ansiText("Add"), num(array({realValue(2.0), realValue(3.0)}))}), "real 5");
  // The lower-case name still finds the member, but the integer 2 is not accepted where the real
  // 2.0 was. The message repeats the script's spelling.
  EXPECT_EQ(callOn("coCall*3", "o", {ansiText("add"), num(array({num(2), realValue(3.0)}))}), "int 0");
  EXPECT_EQ(m_proc.Message(), "add, type mismatch, argument 1");
  EXPECT_EQ(callOn("coCall*3", "o", {ansiText("Add"), num(array({realValue(2.0)}))}), "int 0");
  EXPECT_EQ(m_proc.Message(), "Add, wrong number of arguments, should be 2(0)");
  // Parameters beyond the end of the array arrive as missing, and so does an empty element in the
  // middle, as the next call shows.
  EXPECT_EQ(callOn("coCall*3", "o", {ansiText("Optional"), num(array({num(1)}))}), "text 1,missing,missing");
  EXPECT_EQ(callOn("coCall*3", "o", {ansiText("Optional"), num(array({num(1), kwxVariant(), txt(u"z")}))}),
            "text 1,missing,z");
  // A by-reference parameter writes back; the element keeps its type.
  const int twice = array({num(21)});
  // The three-argument form would free the array after a successful call. This form with two zeros
  // keeps it, so the element can be read afterwards.
  EXPECT_EQ(callOn("coCall*5", "o", {ansiText("Twice"), num(twice), num(0), num(0)}), "int 0");
  EXPECT_EQ(m_proc.Message(), "");
  EXPECT_EQ(describe(m_proc.ArrayItem(twice, 1)), "int 42");
  // An undescribed member gets every element by reference.
  create("loose", "Test.Loose");
  const int elements = array({num(1), txt(u"t"), num(5)});
  // Both integer elements come back one higher, 1 as 2 and 5 as 6, without any declared parameter
  // types.
  EXPECT_EQ(callOn("coCall*5", "loose", {ansiText("Bump"), num(elements), num(0), num(0)}), "int 3");
  EXPECT_EQ(describe(m_proc.ArrayItem(elements, 1)), "int 2");
  EXPECT_EQ(describe(m_proc.ArrayItem(elements, 3)), "int 6");
}

TEST_F(Automation, PropertiesAndFailures) {
  create("o", "Test.Calc");
  // A successful put answers int 0, just as the failed one on ReadOnly does. Only the value read
  // back or the message tells them apart.
  EXPECT_EQ(callOn("coSet*3", "o", {ansiText("Value"), num(12)}), "int 0");
  EXPECT_EQ(callOn("coGet*2", "o", {ansiText("Value")}), "int 12");
  // A get with too few arguments answers empty, where coCall answers int 0.
  EXPECT_EQ(callOn("coGet*2", "o", {ansiText("Item")}), "empty");
  EXPECT_EQ(m_proc.Message(), "Item, wrong number of arguments, should be 1(0)");
  EXPECT_EQ(callOn("coGet*3", "o", {ansiText("Item"), num(array({num(4)}))}), "text item 4");
  EXPECT_EQ(callOn("coSet*3", "o", {ansiText("ReadOnly"), num(1)}), "int 0");
  EXPECT_EQ(m_proc.Message(), "ReadOnly, Test.Calc, the property is read-only");
  EXPECT_EQ(callOn("coCall*3", "o", {ansiText("Fail"), num(0)}), "int 0");
  EXPECT_EQ(m_proc.Message(), "Fail, OLE exception, code 80004005");
  EXPECT_EQ(callOn("coCall*3", "o", {ansiText("Money"), num(0)}), "int 0");
  EXPECT_EQ(m_proc.Message(), "Money, unexpected return value");
  EXPECT_EQ(callOn("coCall*3", "o", {ansiText("Nothing"), num(array({num(1), num(2)}))}), "int 0");
  // When the name is not found, the message adds the number of arguments passed: two elements give
  // Nothing*2.
  EXPECT_EQ(m_proc.Message(), "Nothing*2 (0), OLE exception, code 80020006");
}

TEST_F(Automation, ArraysAreFreedAfterSuccessfulCalls) {
  create("o", "Test.Calc");
  const int kept = array({realValue(1.0), realValue(2.0)});
  // This form leaves the array alive, so the same handle can serve the next call, which frees it.
  EXPECT_EQ(callOn("coCall*5", "o", {ansiText("Add"), num(kept), num(0), num(0)}), "real 3");
  EXPECT_TRUE(arrayLive(kept));
  EXPECT_EQ(callOn("coCall*3", "o", {ansiText("Add"), num(kept)}), "real 3");
  EXPECT_FALSE(arrayLive(kept));
  const int mismatched = array({num(1), num(2)});
  callOn("coCall*3", "o", {ansiText("Add"), num(mismatched)});
  EXPECT_TRUE(arrayLive(mismatched));  // a failed call keeps it
  const int unknown = array({num(1)});
  callOn("coCall*3", "o", {ansiText("Nothing"), num(unknown)});
  EXPECT_FALSE(arrayLive(unknown));  // but not a failed name lookup
  const int sets = m_proc.ArrayCount(m_proc.NewArray());
  static_cast<void>(sets);
  const int before = m_proc.NewArray();
  callOn("coSet*3", "o", {ansiText("ReadOnly"), num(1)});  // its own array is freed even when the put fails
  // Handles follow one another here. Had the put left its own array alive, that array would hold
  // before + 1 and this one would get a later handle.
  EXPECT_EQ(m_proc.NewArray(), before + 1);
}

TEST_F(Automation, TypeDescriptionsAreCachedUntilReleased) {
  create("o", "Test.Calc");
  const int two = array({realValue(1.0), realValue(2.0)});
  callOn("coCall*5", "o", {ansiText("Add"), num(two), num(0), num(0)});
  // Taken after the first call, which may read the description; the second call must add nothing
  // to it.
  const int reads = automation_test::g_descriptionReads;
  callOn("coCall*5", "o", {ansiText("Add"), num(two), num(0), num(0)});
  EXPECT_EQ(automation_test::g_descriptionReads, reads);  // cached
  EXPECT_EQ(outcomeOf(m_proc, "coReleaseAll*0"), "int 0");
  EXPECT_EQ(callOn("coCall*5", "o", {ansiText("Add"), num(two), num(0), num(0)}), "real 3");
  EXPECT_GT(automation_test::g_descriptionReads, reads);  // read again; the object still works
}

TEST_F(Automation, ObjectValuesCountTheirReferences) {
  // The counter is shared by all tests in the program, so the checks compare with its value at the
  // start.
  const int before = automation_test::g_liveObjects;
  create("first", "Test.Calc");
  EXPECT_EQ(automation_test::g_liveObjects, before + 1);
  m_proc.SetVariable("second", *m_proc.VariableValue("first"));  // a second reference
  pushVariable(m_proc, "first");
  // The built-in reaches the variable itself and empties it, but the object lives on through the
  // reference in the second variable.
  EXPECT_EQ(m_proc.CallBuiltin(m_proc.LookupBuiltin("coRelease*1")), 0);
  m_proc.ValueStack().Drop();
  EXPECT_EQ(m_proc.VariableValue("first")->Type(), VT_EMPTY);
  EXPECT_EQ(automation_test::g_liveObjects, before + 1);
  EXPECT_EQ(callOn("coGet*2", "second", {ansiText("Value")}), "int 0");
  m_proc.SetVariable("second", num(0));
  m_proc.ValueStack().Reset();  // stack slots may hold copies too
  EXPECT_EQ(automation_test::g_liveObjects, before);
}

}  // namespace com_auto_test
