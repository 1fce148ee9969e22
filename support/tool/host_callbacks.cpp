/*
 * Routes reports and questions from library code to functions the host has installed in a
 * process-wide table. Functions of different signatures are stored under one generic pointer type
 * and cast back just before the call. The stop request is kept apart from the table, as an atomic
 * flag that stays set until it is cleared.
 */
#include "support/tool/host_callbacks.h"

#include <array>
#include <atomic>

namespace {

constexpr int kSlotCount = 10;

// Index 0 is unused so slot numbers index directly.
std::array<ToolCallback, kSlotCount + 1> g_slots{};

// C++ allows the round trip through ToolCallback, but a call must use the function's real type, so
// Function has to be the type the slot was filled with.
template <typename Function>
Function slot(int number) {
  return reinterpret_cast<Function>(g_slots[number]);
}

template <typename Function>
void install(int number, Function function) {
  g_slots[number] = reinterpret_cast<ToolCallback>(function);
}

// Set from the window's event handling, read by the work it interrupts.
std::atomic<bool> g_stopRequested{false};

}  // namespace

void Tool_SetHostCallbacks(ToolMessageCallback message, ToolProgressBeginCallback progressBegin,
                           ToolProgressSetCallback progressSet, ToolProgressStepCallback progressStep,
                           ToolProgressEndCallback progressEnd) {
  // A null argument empties its slot; slots 6 to 10 keep what they hold.
  install(TOOL_SLOT_MESSAGE, message);
  install(TOOL_SLOT_PROGRESS_BEGIN, progressBegin);
  install(TOOL_SLOT_PROGRESS_SET, progressSet);
  install(TOOL_SLOT_PROGRESS_STEP, progressStep);
  install(TOOL_SLOT_PROGRESS_END, progressEnd);
}

ToolCallback Tool_SetCallback(int number, ToolCallback function) {
  // Element 0 exists in the array but is refused here. A null result can also mean that a valid
  // slot was empty before.
  if (number < 1 || number > kSlotCount) return nullptr;
  ToolCallback previous = g_slots[number];
  g_slots[number] = function;
  return previous;
}

void Tool_ReportMessage(void* messageList, int code, const char* text, int refA, int refB, int extra) {
  if (auto f = slot<ToolMessageCallback>(TOOL_SLOT_MESSAGE)) f(messageList, code, text, refA, refB, extra);
}

int Tool_ProgressBegin(const char* caption, int total) {
  auto f = slot<ToolProgressBeginCallback>(TOOL_SLOT_PROGRESS_BEGIN);
  return f ? f(caption, total) : 0;
}

int Tool_ProgressSet(int position) {
  auto f = slot<ToolProgressSetCallback>(TOOL_SLOT_PROGRESS_SET);
  return f ? f(position) : 0;
}

int Tool_ProgressStep() {
  auto f = slot<ToolProgressStepCallback>(TOOL_SLOT_PROGRESS_STEP);
  return f ? f() : 0;
}

int Tool_ProgressEnd() {
  auto f = slot<ToolProgressEndCallback>(TOOL_SLOT_PROGRESS_END);
  return f ? f() : 0;
}

int Tool_FilterMessage(int messageCode) {
  auto f = slot<ToolFilterCallback>(TOOL_SLOT_FILTER);
  return f ? f(messageCode) : 0;
}

int Tool_AskObjectChange(void* chart, int operation, int row) {
  auto f = slot<ToolObjectChangeCallback>(TOOL_SLOT_OBJECT_CHANGE);
  return f ? f(chart, operation, row) : 0;
}

int Tool_NotifyObjectCreated(void* featureTable, int operation, int row) {
  auto f = slot<ToolObjectCreatedCallback>(TOOL_SLOT_OBJECT_CREATED);
  return f ? f(featureTable, operation, row) : 0;
}

void* Tool_AskChartDictionary(void* chart) {
  auto f = slot<ToolChartDictionaryCallback>(TOOL_SLOT_CHART_DICTIONARY);
  return f ? f(chart) : nullptr;
}

int Tool_AskCheck(int checkNumber) {
  auto f = slot<ToolCheckCallback>(TOOL_SLOT_CHECK);
  return f ? f(checkNumber) : 0;
}

void Tool_RequestStop() { g_stopRequested = true; }
void Tool_ClearStopRequest() { g_stopRequested = false; }
// Reading leaves the flag set, so nested work sees the same request at every level.
int Tool_StopRequested() { return g_stopRequested ? 1 : 0; }
