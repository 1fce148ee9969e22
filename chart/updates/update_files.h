#pragma once
// Update files of charts in the engine's own format, and the updates a chart
// holds after reading them.
//
// An update file (little-endian) is a 16-byte header and the updates back to
// back:
//
//   offset  type  meaning
//   0       u32   0 in the empty file the workbench writes; not read
//   4       u32   1 in the empty file; not read
//   8       u32   number of updates
//   12      u32   12 + the bytes of the updates (the file is this + 4 long)
//
// An update is a 28-byte head and its payload of instructions:
//
//   0   u16  form, 2          12  u32  payload length
//   2   u16  update number    16  u32  number of instructions
//   4   u32  edition          20  u32  CRC of the payload (ch_UpdateRecordCrc)
//   8   u32  issue date       24  u32  kept, not interpreted
//
// Every instruction starts with a 4-byte head: u8 instruction (1 insert,
// 2 delete, 3 modify; for kind 0 the message itself), u8 kind (0 chart,
// 1 node, 2 edge, 34 3D edge, 64 object), u16 length of what follows. The
// fields by kind are listed above the parser (update_parser.cpp).
//
// Reading returns the updates of all files read as one buffer on the process
// heap, back to back without file headers, with its size; the caller frees it.
// Reading errors: 0 nothing read (no header, or no updates), 1 no memory, 3 a
// file shorter than its header says or damaged, 241 a payload CRC mismatch,
// 246 a numbered file whose first update does not carry its number (or whose
// number is 0), or the system error number of a failed open. On every
// failure the buffer read so far is gone and null is returned.

#include <cstddef>
#include <cstdint>

#include "chart/model/held_updates.h"

struct _chart_;

inline constexpr std::size_t kChUpdateFileHeaderBytes = 16;
inline constexpr std::size_t kChUpdateHeadBytes = 28;
inline constexpr int kChUpdateErrNoMemory = 1;
inline constexpr int kChUpdateErrShort = 3;
inline constexpr int kChUpdateErrCrc = 241;
inline constexpr int kChUpdateErrNumber = 246;

// Reads "<base>.upd" and then "<base>.upd.%03d" from the chart's update
// number + 1 on until the first missing file (base: the chart's name, or its
// file name inside folder). *count receives the number of updates.
std::uint8_t* ch_ReadUpdateFiles(_chart_* chart, const char* folder, std::int32_t* count, int* error,
                                 std::size_t* size);
// Appends the updates of one file to buffer (null: none yet) of *size bytes
// and *count updates, which are updated. The given buffer is freed once
// copied, also on failure. A name not ending in ".upd" must end in the
// three-digit number of its first update.
std::uint8_t* ch_ReadUpdateFile(const char* path, std::uint8_t* buffer, std::size_t* size, std::int32_t* count,
                                int* error);

// Parses count updates of the buffer into held updates of the chart: 0; 1
// when firstNumber is not the chart's next update number (nothing changed);
// -1 for a first number of 0, a form other than 2, numbers out of sequence,
// damaged data or no memory (the chart then holds no updates).
int ch_ParseUpdates(_chart_* chart, std::int32_t count, const std::uint8_t* buffer, std::size_t size,
                    std::uint32_t firstNumber);

// A zeroed held update of form 2 for the chart, or null.
ChUpdateFile* ch_NewHeldUpdate(_chart_* chart);
// A held update from a 28-byte head; the address of its payload, or null for
// a form other than 2 or no memory.
const std::uint8_t* ch_StartHeldUpdate(_chart_* chart, const std::uint8_t* head);
// A zeroed record appended to the held update of that number, or null.
ChUpdateRecord* ch_AddUpdateRecord(_chart_* chart, std::uint32_t number);
// Appends the record parsed from the instruction at instruction (the
// instruction must end by end) and returns the address after it; null when
// it runs past end or memory runs out.
const std::uint8_t* ch_ParseUpdateRecord(_chart_* chart, std::uint32_t number, const std::uint8_t* instruction,
                                         const std::uint8_t* end);

std::int32_t ch_UpdateCount(const _chart_* chart);
ChUpdateFile* ch_FindUpdate(_chart_* chart, std::uint32_t number);
// Record i counted from 1, or null.
ChUpdateRecord* ch_UpdateRecord(ChUpdateFile* update, std::uint32_t i);
// The first record when record is null, else the next; null after the last.
ChUpdateRecord* ch_NextHeldUpdateRecord(ChUpdateFile* update, ChUpdateRecord* record);

namespace chart::updates {

// Drops every held update of the chart (their records stay on the heap).
void dropHeldUpdates(_chart_* chart);
// Drops the held updates after the first count (a reader's failed file).
void keepHeldUpdates(_chart_* chart, std::int32_t count);

}  // namespace chart::updates
