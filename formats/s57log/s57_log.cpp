/*
 * Keeps one pending message and the running totals of a read or write. A routine sets the pending
 * code, and a later report looks it up, counts it, composes the line and hands it to the host if
 * the verbosity allows. Reporting does not clear the code, so callers clear it themselves or use
 * the call that does all three steps. The totals run from one begin call to the next and decide
 * the overall finding.
 */
#include "formats/s57log/s57_log.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "formats/s57log/detail/message_table.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/options.h"

namespace {

using s57log::detail::findMessage;
using s57log::detail::kWarning;
using s57log::detail::MessageRow;

// Message ids handed to the host: code + 1,000,000, negative for warnings.
constexpr int kMessageIdBase = 1000000;
constexpr int kDefaultPrintLevel = 2;

// Code 0 means nothing is pending. The message list is the host's handle, only passed through and
// not owned here.
struct LogState {
  int code = 0;
  int checkNumber = 0;
  std::string extraText;
  void* messageList = nullptr;
  int errors = 0;
  int warnings = 0;
  int dataErrors = 0;  // errors after which part of the file is missing or changed
};

// Created on first use, so logging works even during the start-up of other files' static objects.
LogState& logState() {
  static LogState state;
  return state;
}

// For short pieces only: anything beyond 63 characters is cut.
template <typename... Args>
std::string formatted(const char* format, Args... args) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// The number is widened to match the format: feature 42 gives " [FE-0000000042]".
std::string recordKindText(int recordKind, std::uint32_t recordId) {
  const unsigned long id = recordId;
  switch (recordKind) {
    case S57LOG_KIND_PLAIN: return " :";
    case S57LOG_KIND_FEATURE: return formatted(" [FE-%010lu]", id);
    case S57LOG_KIND_ISOLATED_NODE: return formatted(" [VI-%010lu]", id);
    case S57LOG_KIND_CONNECTED_NODE: return formatted(" [VC-%010lu]", id);
    case S57LOG_KIND_EDGE: return formatted(" [VE-%010lu]", id);
    case S57LOG_KIND_RECORD_ID: return formatted(" [RecID: %05lu]", id);
    default: return " [ ??? ]";
  }
}

// The place prefix of a message about a file: the upper-cased name, the
// record's place and the record kind.
std::string placePrefix(const char* source, std::int64_t place, int recordKind, std::uint32_t recordId) {
  // Place 0 is the descriptive record at the start of the file, a positive place is an offset such
  // as hex00001A40, and a negative one adds nothing.
  std::string prefix = source;
  for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (place == 0) prefix += ", DDR: ";
  else if (place > 0) prefix += formatted(", DR starting at hex%08.8X", static_cast<unsigned>(place));
  return prefix + recordKindText(recordKind, recordId);
}

// Level 0 silences everything, level 1 lets only errors through, and other levels print warnings
// too.
bool shouldPrint(const MessageRow& row) {
  const int level = Tool_GetOption(TOOL_OPT_VERBOSITY);
  if (level == 0) return false;
  return level != 1 || row.kind != kWarning;
}

}  // namespace

// Resets the totals only; a code that is already pending stays pending.
void S57Log_Begin(void* messageList) {
  LogState& state = logState();
  state.messageList = messageList;
  state.errors = 0;
  state.warnings = 0;
  state.dataErrors = 0;
}

// A new code replaces the pending one, which is returned so that the caller can notice or restore
// it. A null extra text leaves the stored one as it is.
int S57Log_SetError(int code, const char* extraText, int checkNumber) {
  LogState& state = logState();
  const int previous = state.code;
  state.code = code;
  state.checkNumber = checkNumber;
  if (extraText) state.extraText = std::string_view(extraText).substr(0, S57LOG_EXTRA_TEXT_MAX);
  return previous;
}

int S57Log_GetError() { return logState().code; }

// Drops the pending message with its details; the totals are not touched.
int S57Log_ClearError() {
  LogState& state = logState();
  const int previous = state.code;
  state.code = 0;
  state.checkNumber = 0;
  state.extraText.clear();
  return previous;
}

// Returns 0 when nothing is pending, else the code, printed or not. The origin is chosen in order:
// a source name goes into the text, a feature row is passed as reference type 0, and a nonzero
// reference as type 128.
int S57Log_Report(const char* source, std::int64_t place, int recordKind, std::uint32_t recordId, int featureRow,
                  std::uint32_t reference) {
  LogState& state = logState();
  if (state.code == 0) return 0;
  const MessageRow& row = findMessage(state.code);

  std::string prefix;
  int refA = -1;
  int refB = 0;
  if (source && *source) {
    prefix = placePrefix(source, place, recordKind, recordId);
  } else if (featureRow >= 0) {
    refA = 0;
    refB = featureRow;
  } else if (reference != 0) {
    refA = 128;
    refB = static_cast<int>(reference);
  }

  const bool warning = row.kind == kWarning;
  // Counting precedes the verbosity check, so totals and findings include messages that are not
  // shown.
  ++(warning ? state.warnings : state.errors);
  if (!warning && !s57log::detail::leavesDataWhole(state.code)) ++state.dataErrors;
  if (!shouldPrint(row)) return state.code;

  // Code 57 with check 12 reads " ERROR LL0057 (T0012): " before the message text.
  std::string line = prefix + (warning ? " Warning" : " ERROR") + formatted(" LL%04d", state.code);
  if (state.checkNumber != 0) line += formatted(" (T%04d)", state.checkNumber);
  line += ": ";
  line += row.text;
  const int messageId = warning ? -(state.code + kMessageIdBase) : state.code + kMessageIdBase;
  Tool_ReportMessage(state.messageList, messageId, line.c_str(), refA, refB, 0);
  // The detail follows as an indented line of its own, with id 0 because it is no separate
  // message.
  if (!state.extraText.empty()) {
    Tool_ReportMessage(state.messageList, 0, ("   " + state.extraText).c_str(), -1, -1, 0);
  }
  return state.code;
}

// Replaces whatever was pending and leaves nothing pending afterwards.
void S57Log_ReportNow(int code, const char* extraText, int checkNumber, const char* source, std::int64_t place) {
  S57Log_SetError(code, extraText, checkNumber);
  S57Log_Report(source, place, S57LOG_KIND_PLAIN, 0, -1, 0);
  S57Log_ClearError();
}

// The worst finding wins: one error that affects the data outweighs any number of notes.
S57LogFindings S57Log_Findings() {
  const LogState& state = logState();
  if (state.dataErrors > 0) return S57LOG_FINDINGS_DATA_AFFECTED;
  return state.errors + state.warnings > 0 ? S57LOG_FINDINGS_NOTES : S57LOG_FINDINGS_NONE;
}

// Goes to the host whatever the verbosity; null or empty text is skipped.
int S57Log_PrintLine(const char* text) {
  if (text && *text) Tool_ReportMessage(logState().messageList, 0, text, -1, -1, 0);
  return 0;
}

void S57Log_PrintTotals() {
  const LogState& state = logState();
  char line[64];
  std::snprintf(line, sizeof line, "ERRORS: %i, Warnings: %i", state.errors, state.warnings);
  Tool_ReportMessage(state.messageList, 0, line, -1, -1, 0);
  Tool_ReportMessage(state.messageList, 0, "", -1, -1, 0);
}

// An unlisted code yields the "Unknown Error" text, and the check below then treats it as an
// error.
const char* S57Log_MessageText(int code) { return findMessage(code).text; }

bool S57Log_IsWarning(int code) { return findMessage(code).kind == kWarning; }
