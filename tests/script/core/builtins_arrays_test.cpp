// Array built-ins, and how every handle built-in treats an illegal handle in
// each error mode.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "script/core/interpreter.h"
#include "test_proc.h"

namespace builtins_arrays_test {

// The helpers of test_proc.h (this namespace is the file's own).
using namespace script_test;


// Builds the array with the built-ins themselves and returns its handle. In a fresh TestProc the
// handles count up from 1, which the report and illegal-handle tests rely on.
int newArray(TestProc& proc, std::initializer_list<kwxVariant> items) {
  const int handle = callBuiltin(proc, "ArCreate*1", {num(0)}).value.ToInt();
  for (const kwxVariant& item : items) callBuiltin(proc, "ArAdd*2", {num(handle), item});
  return handle;
}

// Positions start at 1, so the loop includes count. For an illegal handle in modes 0 to 2 ArSize
// gives -1, the loop does not run and the result is empty.
std::string contents(TestProc& proc, int handle) {
  std::string text;
  const int count = callBuiltin(proc, "ArSize*1", {num(handle)}).value.ToInt();
  for (int position = 1; position <= count; ++position) {
    if (!text.empty()) text += ", ";
    text += callBuiltin(proc, "ArGet*2", {num(handle), num(position)}).value.ToCString();
  }
  return text;
}

TEST(ArrayBuiltins, GrowAndShrink) {
  TestProc proc;
  // In mode 0 a failed check returns a failure value and sets the message, so the test can go on
  // after it.
  proc.SetErrorMode(0);
  const int h = callBuiltin(proc, "ArCreate*1", {num(0)}).value.ToInt();
  EXPECT_EQ(outcomeOf(proc, "ArSize*1", {num(h)}), "int 0");
  EXPECT_EQ(outcomeOf(proc, "ArAdd*2", {num(h), txt(u"b")}), "int 1");
  // Insert, set and remove return the number of elements after the call. A position out of range
  // gives -2 and an illegal handle -1, so a script can tell them apart.
  EXPECT_EQ(outcomeOf(proc, "ArInsertAt*3", {num(h), num(1), txt(u"a")}), "int 2");
  EXPECT_EQ(outcomeOf(proc, "ArInsertAt*3", {num(h), num(3), txt(u"c")}), "int 3");  // count + 1 appends
  EXPECT_EQ(outcomeOf(proc, "ArInsertAt*3", {num(h), num(5), txt(u"x")}), "int -2");
  EXPECT_EQ(proc.Message(), "outbound index: 5");
  EXPECT_EQ(outcomeOf(proc, "ArSetAt*3", {num(h), num(2), num(7)}), "int 3");
  EXPECT_EQ(outcomeOf(proc, "ArSetAt*3", {num(h), num(0), num(7)}), "int -2");
  EXPECT_EQ(proc.Message(), "outbound index: 0");
  // The steps so far gave "b", then "a, b", then "a, b, c"; setting position 2 replaced "b" with
  // 7, and the two refused calls changed nothing.
  EXPECT_EQ(contents(proc, h), "a, 7, c");
  EXPECT_EQ(outcomeOf(proc, "ArRemoveAt*2", {num(h), num(2)}), "int 2");
  EXPECT_EQ(outcomeOf(proc, "ArRemoveAt*2", {num(h), num(3)}), "int -2");
  EXPECT_EQ(contents(proc, h), "a, c");

  const int other = newArray(proc, {num(1), num(2)});
  // The result is 3, the position of the first element added, and not the new count of 4.
  EXPECT_EQ(outcomeOf(proc, "ArAppend*2", {num(h), num(other)}), "int 3");
  EXPECT_EQ(contents(proc, h), "a, c, 1, 2");
  EXPECT_EQ(contents(proc, other), "1, 2");
  // Appending an array to itself ends in an exception even in mode 0, where other failures only
  // return a value.
  EXPECT_EQ(outcomeOf(proc, "ArAppend*2", {num(h), num(h)}), "fails: ArAppend*2: exception");
  EXPECT_EQ(outcomeOf(proc, "ArAppend*2", {num(h), num(99)}), "int -1");
}

TEST(ArrayBuiltins, ElementsAreCopies) {
  TestProc proc;
  const int h = newArray(proc, {txt(u"kept")});
  proc.SetVariable("v", txt(u"other"));
  callBuiltin(proc, "ArSetAt*3", {num(h), num(1), *proc.VariableValue("v")});
  // If the element shared its text with the variable, this would turn it into "changed".
  proc.SetVariable("v", txt(u"changed"));
  EXPECT_EQ(contents(proc, h), "other");
}

TEST(ArrayBuiltins, SortReordersTheValuesByTheKeys) {
  TestProc proc;
  proc.SetErrorMode(0);
  const int keys = newArray(proc, {num(3), num(1), num(2)});
  const int values = newArray(proc, {txt(u"c"), txt(u"a"), txt(u"b")});
  // Each value moves with the key at its position: 3 goes with "c", 1 with "a" and 2 with "b",
  // which gives a, b, c. The key array itself keeps its order.
  EXPECT_EQ(outcomeOf(proc, "ArSort*2", {num(keys), num(values)}), "int 1");
  EXPECT_EQ(contents(proc, values), "a, b, c");
  EXPECT_EQ(contents(proc, keys), "3, 1, 2");
  // Passing one handle twice makes the array its own key, which is how a script sorts an array in
  // place.
  EXPECT_EQ(outcomeOf(proc, "ArSort*2", {num(keys), num(keys)}), "int 1");
  EXPECT_EQ(contents(proc, keys), "1, 2, 3");

  // Integers before reals before texts; NaNs neither crash nor lose values.
  const int mixed = newArray(proc, {txt(u"b"), realValue(2.5), num(3), txt(u"a"), num(1), realValue(std::nan(""))});
  EXPECT_EQ(outcomeOf(proc, "ArSort*2", {num(mixed), num(mixed)}), "int 1");
  // Only the two ends are compared, since the order of 2.5 and NaN between them, and the way NaN
  // is printed, are left open.
  const std::string sorted = contents(proc, mixed);
  EXPECT_EQ(sorted.substr(0, 5), "1, 3,");
  EXPECT_EQ(sorted.substr(sorted.size() - 4), "a, b");

  const int shorter = newArray(proc, {num(1)});
  EXPECT_EQ(outcomeOf(proc, "ArSort*2", {num(keys), num(shorter)}), "int 0");
  EXPECT_EQ(proc.Message(), "sizes mismatch");
  EXPECT_EQ(outcomeOf(proc, "ArSort*2", {num(shorter), num(shorter)}), "int 1");
  // The same mismatch that returned 0 above now makes the call fail, with the message in its
  // outcome.
  proc.SetErrorMode(3);
  EXPECT_EQ(outcomeOf(proc, "ArSort*2", {num(keys), num(shorter)}), "fails: ArSort*2: sizes mismatch");
}

TEST(ArrayBuiltins, BinarySearch) {
  TestProc proc;
  const int odd = newArray(proc, {num(1), num(3), num(5)});
  struct Case {
    kwxVariant value;
    int position;
  };
  // The array must already be in ascending order. The result is a position from 1, so 0 is free to
  // mean "not found". Numbers compare by value: the real 3.0 finds the integer 3 at position 2.
  const Case cases[] = {{num(1), 1}, {num(3), 2}, {num(5), 3},        {num(4), 0},
                        {num(0), 0}, {num(9), 0}, {realValue(3.0), 2}};
  for (const Case& c : cases)
    EXPECT_EQ(outcomeOf(proc, "ArBSearch*2", {num(odd), c.value}), "int " + std::to_string(c.position))
        << describe(c.value);
  const int words = newArray(proc, {txt(u"ant"), txt(u"bee"), txt(u"cat"), txt(u"dog")});
  EXPECT_EQ(outcomeOf(proc, "ArBSearch*2", {num(words), txt(u"dog")}), "int 4");
  EXPECT_EQ(outcomeOf(proc, "ArBSearch*2", {num(words), txt(u"cow")}), "int 0");
  const int empty = newArray(proc, {});
  EXPECT_EQ(outcomeOf(proc, "ArBSearch*2", {num(empty), num(1)}), "int 0");
}

TEST(ArrayBuiltins, ReportListsLiveArrays) {
  TestProc proc;
  // An array is reported with the position in force when it was created, so this must be set
  // before newArray.
  proc.SetPosition("rep.d", 3, "make");
  newArray(proc, {num(1), num(2)});
  proc.SetPosition("rep.d", 4, "make");
  const int second = newArray(proc, {});
  newArray(proc, {num(1)});
  callBuiltin(proc, "ArFree*1", {num(second)});
  // Each line gives source, line and function, then the handle with the current size in brackets.
  // Handle 2 was freed and is left out, and handle 3 keeps its number.
  EXPECT_EQ(outcomeOf(proc, "ArReport*0"), "text rep.d[3] make(): 1(2)\r\nrep.d[4] make(): 3(1)\r\n");
  callBuiltin(proc, "ArFreeAll*0");
  EXPECT_EQ(outcomeOf(proc, "ArReport*0"), "text ");
}

// Every built-in that takes a handle, with an illegal one: its failure value
// and message in modes 0 to 2, the end of the run in mode 3.
TEST(HandleBuiltins, IllegalHandlesInEveryMode) {
  struct Case {
    const char* name;
    std::vector<kwxVariant> args;
    std::string failure, message;
  };
  const std::string arrayMessage = "illegal array handle: 9";
  // Handle 9 is illegal because only one array is made below. Its handle 1 is the valid partner
  // where a call takes two arrays, so that ArAppend can be tried with either one wrong. The
  // failure values differ by built-in: feof gives 1, so a loop reading until the end stops, while
  // ArGet gives 0, which could also be an element, so only the message tells.
  const std::vector<Case> cases = {
      {"ArSize*1", {num(9)}, "int -1", arrayMessage},
      {"ArAdd*2", {num(9), num(1)}, "int -1", arrayMessage},
      {"ArGet*2", {num(9), num(1)}, "int 0", arrayMessage},
      {"ArSetAt*3", {num(9), num(1), num(1)}, "int -1", arrayMessage},
      {"ArInsertAt*3", {num(9), num(1), num(1)}, "int -1", arrayMessage},
      {"ArRemoveAt*2", {num(9), num(1)}, "int -1", arrayMessage},
      {"ArAppend*2", {num(9), num(1)}, "int -1", arrayMessage},
      {"ArAppend*2", {num(1), num(9)}, "int -1", arrayMessage},
      {"ArSort*2", {num(9), num(1)}, "int 0", arrayMessage},
      {"ArBSearch*2", {num(9), num(1)}, "int 0", arrayMessage},
      {"ArFree*1", {num(9)}, "int 0", arrayMessage},
      {"MD5*1", {num(9)}, "text B4F5BA986C9E189BD6A72C8E26E76AD35D4ADB14", arrayMessage},
      {"feof*1", {num(9)}, "int 1", "illegal file handle"},
      {"ftell*1", {num(9)}, "int -1", "illegal file handle"},
      {"fseek*3", {num(9), num(0), num(0)}, "int 0", "illegal file handle"},
      {"fsetpos*2", {num(9), num(0)}, "int 0", "illegal file handle"},
      {"fputs*2", {txt(u"x"), num(9)}, "int 0", "illegal file handle"},
      {"fwrite*2", {num(1), num(9)}, "int 0", "illegal file handle"},
      {"fclose*1", {num(9)}, "int 0", "illegal file handle"},
      {"ffindnext*1", {num(9)}, "int 0", "illegal findfile handle"},
      {"ffindname*1", {num(9)}, "text ", "illegal findfile handle"},
      {"ffindcreate*1", {num(9)}, "real 0", "illegal findfile handle"},
      {"ffindaccess*1", {num(9)}, "real 0", "illegal findfile handle"},
      {"ffindwrite*1", {num(9)}, "real 0", "illegal findfile handle"},
      {"ffindsize*1", {num(9)}, "int 0", "illegal findfile handle"},
      {"ffindattrib*1", {num(9)}, "int 0", "illegal findfile handle"},
      {"ffindclose*1", {num(9)}, "int 0", "illegal findfile handle"},
  };
  for (const int mode : {0, 1, 2, 3}) {
    TestProc proc;
    newArray(proc, {num(1)});
    proc.SetErrorMode(mode);
    for (const Case& c : cases) {
      // In mode 3 the expected outcome of the first case is "fails: ArSize*1: illegal array
      // handle: 9".
      const std::string expected = mode < 3 ? c.failure : "fails: " + std::string(c.name) + ": " + c.message;
      EXPECT_EQ(outcomeOf(proc, c.name, c.args), expected) << c.name << " mode " << mode;
      // In mode 3 the message is already part of the outcome compared above.
      if (mode < 3) {
        EXPECT_EQ(proc.Message(), c.message) << c.name;
      }
    }
    EXPECT_TRUE(proc.written.empty()) << "the base class writes nothing for a failed check";
  }
}

// The built-ins with a variable argument, with an illegal handle: the
// variable keeps its value.
TEST(HandleBuiltins, VariablesStayUnchangedForIllegalHandles) {
  TestProc proc;
  proc.SetErrorMode(0);
  proc.SetVariable("v", txt(u"kept"));
  const char* names[] = {"fgets*3", "freadi1*2", "freadi2*2", "freadi4*2", "freadr4*2", "freadr8*2",
                         "freads1*3", "freads2*3", "fgetpos*2", "fscanf*3"};
  for (const char* name : names) {
    const std::string call(name);
    // Arguments are pushed from first to last. fgetpos and fscanf take the handle first and the
    // variable last, the others the reverse, with a length or format between them where there are
    // three: fgets gets v, 10, 9 and fscanf gets 9, "%d", v.
    if (call == "fgetpos*2" || call == "fscanf*3") proc.PushInt(9);
    else pushVariable(proc, "v");
    if (call == "fgets*3" || call == "freads1*3" || call == "freads2*3") proc.PushInt(10);
    if (call == "fscanf*3") proc.PushValue(txt(u"%d"));
    if (call == "fgetpos*2" || call == "fscanf*3") pushVariable(proc, "v");
    else proc.PushInt(9);
    // The call itself succeeds in mode 0; the illegal handle shows only in the result 0 and in the
    // message.
    ASSERT_EQ(proc.CallBuiltin(proc.LookupBuiltin(name)), 0) << name << ": " << proc.Message();
    EXPECT_EQ(proc.ValueStack().Pop().value.ToInt(), 0) << name;
    EXPECT_EQ(proc.Message(), "illegal file handle") << name;
    EXPECT_EQ(describe(*proc.VariableValue("v")), "text kept") << name;
    // The result was popped above, so an empty stack proves that the built-in removed all its
    // arguments although it failed.
    EXPECT_TRUE(proc.ValueStack().IsEmpty()) << name;
  }
}

}  // namespace builtins_arrays_test
