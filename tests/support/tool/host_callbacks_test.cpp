#include "support/tool/host_callbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Test doubles of the workbench's own callbacks: a message list that keeps
// the extra value only for reference kind 258, a progress display that
// records what it was told, and the geometry test's message filter.
struct MessageEntry {
  int code;
  std::string text;
  int refA;
  int refB;
  int extra;
};
using MessageList = std::vector<MessageEntry>;

void shellMessageLine(void* list, int code, const char* text, int refA, int refB, int extra) {
  // Without a list the message is dropped. A null text is stored as an empty one, because a
  // std::string cannot be built from a null pointer.
  if (!list) return;
  static_cast<MessageList*>(list)->push_back({code, text ? text : "", refA, refB, refA == 258 ? extra : 0});
}

std::vector<std::string> g_progress;
// The four progress callbacks answer 11 to 14, all different, so a call routed to the wrong slot
// shows in its result.
int shellProgressBegin(const char* caption, int total) {
  g_progress.push_back(std::string("begin ") + caption + " " + std::to_string(total));
  return 11;
}
int shellProgressSet(int position) {
  g_progress.push_back("set " + std::to_string(position));
  return 12;
}
int shellProgressStep() {
  g_progress.push_back("step");
  return 13;
}
int shellProgressEnd() {
  g_progress.push_back("end");
  return 14;
}

// Answers 1 to suppress a message and 0 to let it through.
int shellTestMessageFilter(int code) {
  for (int suppressed : {1002, 1009, 1010, 1014, 1015, 1016, 1017, 1018, 1019, 1095, -2114, -1106, -1101, -1013,
                         -1005, -1004})
    if (code == suppressed) return 1;
  return 0;
}

int g_chart;
// Agrees to one exact set of arguments, so a swapped or lost one turns the answer into 0.
int refuseDelete(void* chart, int operation, int row) { return chart == &g_chart && operation == 64 && row == 9; }
// Starts at a value no test passes as a row; TearDown does not reset it.
int g_created = -1;
int noteCreated(void*, int, int row) {
  g_created = row;
  return 5;
}
void* dictionaryFor(void* chart) { return chart; }
// Gives three different answers, -1, 1 and 0, to show that the number comes back unchanged and not
// as a mere yes or no.
int skipCheck(int number) { return number == 413 ? -1 : number == 26 ? 1 : 0; }

class HostCallbacks : public ::testing::Test {
 protected:
  void TearDown() override {
    // Covers the valid slots, 1 to 10; a callback left behind would answer in the next test.
    for (int slot = 1; slot <= 10; ++slot) Tool_SetCallback(slot, nullptr);
    g_progress.clear();
  }
};

TEST_F(HostCallbacks, EmptySlotsAreSilentAndAnswerZero) {
  Tool_ReportMessage(nullptr, 0, "lost", -1, -1, 0);
  EXPECT_EQ(Tool_ProgressBegin("Testing geometry", 10), 0);
  EXPECT_EQ(Tool_ProgressSet(3), 0);
  EXPECT_EQ(Tool_ProgressStep(), 0);
  EXPECT_EQ(Tool_ProgressEnd(), 0);
  EXPECT_EQ(Tool_FilterMessage(1002), 0);
  EXPECT_EQ(Tool_AskObjectChange(&g_chart, 64, 9), 0);
  EXPECT_EQ(Tool_NotifyObjectCreated(nullptr, 64, 1), 0);
  EXPECT_EQ(Tool_AskChartDictionary(&g_chart), nullptr);
  EXPECT_EQ(Tool_AskCheck(413), 0);
}

TEST_F(HostCallbacks, ShellCallbacksGetTheArgumentsInOrder) {
  Tool_SetHostCallbacks(shellMessageLine, shellProgressBegin, shellProgressSet, shellProgressStep,
                        shellProgressEnd);
  MessageList list;
  Tool_ReportMessage(&list, 1000026, "format controls", 2, 17, 99);
  // With refA 258 the extra 99 is kept, while the message before it, with refA 2, stores 0.
  Tool_ReportMessage(&list, -2114, "Redundant attribute 'QUAPOS'", 258, 4, 99);
  Tool_ReportMessage(nullptr, 0, "no list", -1, -1, 0);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].code, 1000026);
  EXPECT_EQ(list[0].text, "format controls");
  EXPECT_EQ(list[0].refA, 2);
  EXPECT_EQ(list[0].refB, 17);
  EXPECT_EQ(list[0].extra, 0);
  EXPECT_EQ(list[1].extra, 99);

  EXPECT_EQ(Tool_ProgressBegin("S57 ed.3: Loading cell", 200), 11);
  EXPECT_EQ(Tool_ProgressSet(100), 12);
  EXPECT_EQ(Tool_ProgressStep(), 13);
  EXPECT_EQ(Tool_ProgressEnd(), 14);
  EXPECT_EQ(g_progress, (std::vector<std::string>{"begin S57 ed.3: Loading cell 200", "set 100", "step", "end"}));
}

TEST_F(HostCallbacks, QuestionSlotsReturnTheHostsAnswer) {
  // The cast drops the signature, so the function put in a slot must have exactly the type that
  // slot is called with. The null result says the slot was empty.
  EXPECT_EQ(Tool_SetCallback(6, reinterpret_cast<ToolCallback>(shellTestMessageFilter)), nullptr);
  EXPECT_EQ(Tool_SetCallback(7, reinterpret_cast<ToolCallback>(refuseDelete)), nullptr);
  Tool_SetCallback(8, reinterpret_cast<ToolCallback>(noteCreated));
  Tool_SetCallback(9, reinterpret_cast<ToolCallback>(dictionaryFor));
  Tool_SetCallback(10, reinterpret_cast<ToolCallback>(skipCheck));

  EXPECT_EQ(Tool_FilterMessage(-2114), 1);
  EXPECT_EQ(Tool_FilterMessage(1003), 0);
  EXPECT_EQ(Tool_AskObjectChange(&g_chart, 64, 9), 1);
  EXPECT_EQ(Tool_AskObjectChange(&g_chart, 64, 8), 0);
  EXPECT_EQ(Tool_NotifyObjectCreated(nullptr, 64, 31), 5);
  EXPECT_EQ(g_created, 31);
  EXPECT_EQ(Tool_AskChartDictionary(&g_chart), &g_chart);
  EXPECT_EQ(Tool_AskCheck(413), -1);
  EXPECT_EQ(Tool_AskCheck(26), 1);
  EXPECT_EQ(Tool_AskCheck(27), 0);
}

// Slots 0, -1 and 11 lie just outside the range and must be refused without writing. For a valid
// slot the old pointer comes back, which lets a caller restore it, and null empties the slot.
TEST_F(HostCallbacks, SetCallbackReturnsThePreviousAndIgnoresUnknownSlots) {
  const auto filter = reinterpret_cast<ToolCallback>(shellTestMessageFilter);
  EXPECT_EQ(Tool_SetCallback(11, filter), nullptr);
  EXPECT_EQ(Tool_SetCallback(0, filter), nullptr);
  EXPECT_EQ(Tool_SetCallback(-1, filter), nullptr);
  EXPECT_EQ(Tool_FilterMessage(1002), 0);  // nothing was installed anywhere
  EXPECT_EQ(Tool_SetCallback(6, filter), nullptr);
  EXPECT_EQ(Tool_SetCallback(6, nullptr), filter);
  EXPECT_EQ(Tool_FilterMessage(1002), 0);
}

}  // namespace
