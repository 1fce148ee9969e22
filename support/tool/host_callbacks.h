#pragma once
// Host callback slots. The libraries below the user interface never show
// anything themselves: they report message lines and progress, and ask a few
// questions, through ten process-wide slots that the host program fills. An
// empty slot makes every report vanish and every question answer 0 (null).
//
// The slots are plain process-wide variables without locking: the host sets
// them from its user-interface thread, and library code on that thread reads them.

// Slot 1: append a line to the host's message list. refA/refB locate what the
// line is about (-1, -1: nothing); extra is the host's to interpret.
using ToolMessageCallback = void (*)(void* messageList, int code, const char* text, int refA, int refB,
                                     int extra);
// Slots 2 to 5: progress display.
using ToolProgressBeginCallback = int (*)(const char* caption, int total);
using ToolProgressSetCallback = int (*)(int position);
using ToolProgressStepCallback = int (*)();
using ToolProgressEndCallback = int (*)();
// Slot 6: nonzero suppresses the test message with that code.
using ToolFilterCallback = int (*)(int messageCode);
// Slot 7: nonzero refuses the operation (64 = delete a feature) on a chart's row.
using ToolObjectChangeCallback = int (*)(void* chart, int operation, int row);
// Slot 8: a feature was created in a feature table (operation 64).
using ToolObjectCreatedCallback = int (*)(void* featureTable, int operation, int row);
// Slot 9: the dictionary handle to load a chart with, or null.
using ToolChartDictionaryCallback = void* (*)(void* chart);
// Slot 10: 0 runs the loader check, positive skips it, negative gives up the load.
using ToolCheckCallback = int (*)(int checkNumber);

// What Tool_SetCallback takes and returns: any of the types above, cast.
using ToolCallback = void (*)();

enum ToolCallbackSlot : int {
  TOOL_SLOT_MESSAGE = 1,
  TOOL_SLOT_PROGRESS_BEGIN = 2,
  TOOL_SLOT_PROGRESS_SET = 3,
  TOOL_SLOT_PROGRESS_STEP = 4,
  TOOL_SLOT_PROGRESS_END = 5,
  TOOL_SLOT_FILTER = 6,
  TOOL_SLOT_OBJECT_CHANGE = 7,
  TOOL_SLOT_OBJECT_CREATED = 8,
  TOOL_SLOT_CHART_DICTIONARY = 9,
  TOOL_SLOT_CHECK = 10,
};

// Installs slots 1 to 5 at once (the host does this once at start-up).
void Tool_SetHostCallbacks(ToolMessageCallback message, ToolProgressBeginCallback progressBegin,
                           ToolProgressSetCallback progressSet, ToolProgressStepCallback progressStep,
                           ToolProgressEndCallback progressEnd);
// Returns the slot's previous function; a slot outside 1 to 10 changes
// nothing and gives null.
ToolCallback Tool_SetCallback(int slot, ToolCallback function);

// Each call passes its arguments on unchanged and returns the host's answer,
// or 0 (null) when the slot is empty. No throttling, buffering or copying.
void Tool_ReportMessage(void* messageList, int code, const char* text, int refA, int refB, int extra);
int Tool_ProgressBegin(const char* caption, int total);
int Tool_ProgressSet(int position);
int Tool_ProgressStep();
int Tool_ProgressEnd();
int Tool_FilterMessage(int messageCode);
int Tool_AskObjectChange(void* chart, int operation, int row);
int Tool_NotifyObjectCreated(void* featureTable, int operation, int row);
void* Tool_AskChartDictionary(void* chart);
int Tool_AskCheck(int checkNumber);

// The user's request to stop long work. The window sets it (Esc while a
// progress runs); long chart operations read it where they report progress
// and end early, leaving their caller to put the chart back; the command
// that starts such work clears it first.
void Tool_RequestStop();
void Tool_ClearStopRequest();
int Tool_StopRequested();
