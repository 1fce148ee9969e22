#pragma once
// S-57 edition 3 update files (".001", ".002", ...) read into held updates
// of a chart that holds the base cell. Reading changes no feature and no
// topology element; the chart engine applies the held updates later.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "formats/iso8211/iso8211.h"

class DictHandle;
struct S57Catalog;

// Reads the updates that follow the chart's next update number: mode 1
// finds them through the catalogue of the update path's folder, mode 3
// reads the one update of the memory block under the given path, any other
// mode nothing. A non-zero single stops after one file. 0, or the code of
// the message left pending (1 when the catalogue cannot be read or an
// update fails); the empty update (456) and an unchecked CRC (88) count as 0.
int S57_LoadUpdates(const char* updatePath, _chart_* chart, void* messageList, int single, int mode,
                    Iso8211Block* block);
int S57_LoadUpdatesFrom(const char* updatePath, _chart_* chart, void* messageList, int single);
int S57_LoadNextUpdates(const char* updatePath, _chart_* chart, void* messageList);

// The update loop stopped at update number: either the file of that number
// was missing or could not be read whole (readFailed), or the loop found no
// file for it while later update files exist (those the catalogue lists;
// without a catalogue those beside the cell). Then the updates from number
// on are not applied: the log names the files, and the chart's load is
// incomplete.
void S57_ReportUpdatesNotApplied(_chart_* chart, const char* cellPath, const S57Catalog* listed,
                                 std::uint32_t number, bool readFailed);

// Starts the log of one update file in the message list: its heading
// "Loading update number N <path> in S57/3 format..." between blank lines.
void S57_BeginUpdateLog(void* messageList, std::uint32_t number, const char* path);

// One update file of the catalogue into a new held update of the chart: 0,
// 1 not read, -1 no memory.
int S57_ReadUpdate(const DictHandle* dictionary, Iso8211Block* block, _chart_* chart, const char* updatePath,
                   const S57Catalog* catalog, int streamKind);

// True when a held record of that kind (64 feature, 1 node, 2 edge, 34 3D
// point set), record number and instruction stands in the updates numbered
// 1 to number before the record current (of update number; null: anywhere).
bool S57_EarlierUpdateRecord(int kind, _chart_* chart, std::uint32_t number, std::uint32_t recordNumber,
                             const void* current, int instruction);
