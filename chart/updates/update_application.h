#pragma once
// Applying held updates to a chart record by record (start, step, finish),
// with a text log of each record and its checks against the chart, or in one
// unattended call.
//
// Result codes: 0 done (more records follow), 255 the update is complete,
// 240 the chart has no edition, 242 edition mismatch, 246 update number not
// next (or no record left), 1 no memory, 3 a record that does not fit the
// chart (element missing, version, class, coordinate instruction); element
// and feature operations pass their own codes through.

#include <cstdint>
#include <string>

#include "chart/model/held_updates.h"
#include "chart/model/topology.h"

// One update in the chain a chart has applied (kept by its tracking record):
// the update head and its payload in instruction form. While the update is
// being applied, appliedBytes and appliedRecords count what is done.
struct ChAppliedUpdate {
  std::uint16_t form;
  std::uint16_t number;
  std::uint32_t edition;
  std::uint32_t issueDate;
  std::uint32_t appliedBytes;    // the payload length once complete
  std::uint32_t appliedRecords;  // the record count once complete
  std::uint32_t payloadCrc;
  std::uint32_t reserved;
  std::uint8_t* payload;         // payloadLength bytes behind the node
  std::uint32_t payloadLength;
  ChAppliedUpdate* next;
};

// Library option: deleted objects go at once (with their lines and areas)
// instead of being marked until the update finishes, and the log checks
// objects against the chart.
inline constexpr int kChOptionDeleteObjectsAtOnce = 27;
// Attribute 133 holding this 32-bit value marks an object deleted by an
// update but not yet removed.
inline constexpr std::int16_t kChDeletionMarkCode = 133;
inline constexpr std::uint32_t kChDeletionMark = 0xDE1E000;

// Modes of ch_ApplyUpdate and ch_ApplyUpdateStep.
inline constexpr int kChApplyNone = 0;      // book-keeping only
inline constexpr int kChApplyStop = 1;      // apply, stop at an error
inline constexpr int kChApplyContinue = 2;  // apply, go on after an error

inline constexpr int kChUpdateComplete = 255;
inline constexpr int kChUpdateNoEdition = 240;
inline constexpr int kChUpdateEditionMismatch = 242;
inline constexpr int kChUpdateNotNext = 246;

// Starts applying the update: checks edition and number, applies record 0
// (modes 1 and 2), appends the update to the chain. A chart without a
// tracking record gets one (not recording) to keep the chain.
int ch_ApplyUpdate(_chart_* chart, ChUpdateFile* update, int mode);
// The next record of the update last started.
int ch_ApplyUpdateStep(_chart_* chart, ChUpdateFile* update, int mode);
// Applies record index (from 0) to the chart.
int ch_ApplyUpdateRecord(_chart_* chart, ChUpdateFile* update, std::uint32_t index);
// Ends an update: dataset dates and update number, the deletion of marked
// objects and elements, a renewed duplicate.
void ch_FinishUpdate(_chart_* chart, ChAppliedUpdate* applied);

// The log text of record index (from 0), checked against the chart when
// check is 1; 1 when the text contains "Error:", else 0 (0 and no text past
// the end). The text is UTF-8.
int ch_LogUpdateRecord(_chart_* chart, ChUpdateFile* update, std::uint32_t index, std::string& text, int check);
// As ch_LogUpdateRecord checked against the chart, for a caller that wants
// only the answer: 1 when the log reports an error.
int ch_CheckUpdateRecord(_chart_* chart, ChUpdateFile* update, std::uint32_t index);
// Process-wide: the log leaves out coordinates, "Group", shape and pointer
// lines, deleted objects stay in place unmarked. Returns the previous state.
int ch_SetUpdateQuietMode(int on);
// The element a record names, for showing it (node << 8 | 1, edge << 8 |
// kind, feature row << 8 | 64); a 3D edge named by a node record turns the
// record's kind into 34. A name not found gives the kind alone.
ChElementRef ch_UpdateRecordElement(_chart_* chart, ChUpdateRecord* record);

// Record index (from 0; record 0 starts the update): its log, checked
// against the chart, goes into text (null: only the check is made); then
// the record is applied. A record
// the check rejects, or that does not go in, is only booked, as a reader of
// the update that skips a bad record does, so that the records after it
// still apply; skipped (when given) says so, and the chart's load is
// incomplete. 0 more records follow, 255 the update is complete, else the
// code that keeps the update from starting (240, 242, 246) or from booking.
int ch_ApplyCheckedRecord(_chart_* chart, ChUpdateFile* update, std::uint32_t index, std::string* text,
                          bool* skipped);
// Applies a whole update unattended through ch_ApplyCheckedRecord: 0 when
// it completed (records its checks rejected are passed over), 1 for a null
// argument, else the code that kept it from starting or going on (the
// chart's load is then incomplete).
int ch_ApplyWholeUpdate(_chart_* chart, ChUpdateFile* update);
