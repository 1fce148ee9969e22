#pragma once
// The S-57 message log. A routine that finds a problem in a file sets one
// pending message (a code of the message table, an optional check number and
// an optional extra text); the routine that knows where the problem lies
// reports it, which formats a line, counts it as an error or a warning and
// hands it to the host's message list (Tool_ReportMessage, callback slot 1);
// then the pending message is cleared.
//
// One process-wide instance without a lock: S-57 loads and saves run on the
// user-interface thread, one at a time.

#include <cstdint>

// Record kinds of S57Log_Report's place prefix.
enum S57LogRecordKind : int {
  S57LOG_KIND_PLAIN = 0,            // " :"
  S57LOG_KIND_FEATURE = 100,        // " [FE-%010lu]"
  S57LOG_KIND_ISOLATED_NODE = 110,  // " [VI-%010lu]"
  S57LOG_KIND_CONNECTED_NODE = 120, // " [VC-%010lu]"
  S57LOG_KIND_EDGE = 130,           // " [VE-%010lu]"
  S57LOG_KIND_RECORD_ID = 255,      // " [RecID: %05lu]"
};

// The longest extra text kept; a longer one is cut.
inline constexpr int S57LOG_EXTRA_TEXT_MAX = 256;

// Chooses the message list and sets both counters to 0.
void S57Log_Begin(void* messageList);

// Sets the pending code and check number and returns the previous code. A
// non-null extra text replaces the stored one; null leaves it as it is.
int S57Log_SetError(int code, const char* extraText, int checkNumber);
int S57Log_GetError();
// Returns the pending code and clears code, check number and extra text.
int S57Log_ClearError();

// Formats, counts and prints the pending message; returns its code (0, and
// nothing printed, when none is pending). It does not clear the message.
//   source      the file name (printed upper-cased), or null/empty
//   place       0 the DDR, > 0 the file offset of a DR, < 0 no place
//   recordKind  an S57LogRecordKind (any other value prints " [ ??? ]")
//   recordId    printed by the record kind
//   featureRow  without a source: the row of the feature the message is
//               about (the host then locates it), or -1 for none
//   reference   without a source and feature: a chart element the host locates
int S57Log_Report(const char* source, std::int64_t place, int recordKind, std::uint32_t recordId,
                  int featureRow, std::uint32_t reference);

// Sets a message, reports it about a file (the plain record kind) and clears
// it: for problems that are reported where they are found.
void S57Log_ReportNow(int code, const char* extraText, int checkNumber, const char* source, std::int64_t place);

// What the messages counted since S57Log_Begin say of the data read: none;
// only warnings or errors that leave the data as the file holds it; or at
// least one error after which part of the file is missing or changed.
enum S57LogFindings : int {
  S57LOG_FINDINGS_NONE = 0,
  S57LOG_FINDINGS_NOTES = 1,
  S57LOG_FINDINGS_DATA_AFFECTED = 2,
};
S57LogFindings S57Log_Findings();

// Hands a non-empty text to the list as it is; returns 0.
int S57Log_PrintLine(const char* text);
// "ERRORS: %i, Warnings: %i" with the run's counters, then an empty line.
void S57Log_PrintTotals();

// The message table's text and kind of a code ("Unknown Error", an error, for
// codes not in the table).
const char* S57Log_MessageText(int code);
bool S57Log_IsWarning(int code);
