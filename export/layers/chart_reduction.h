#pragma once
// The export's working chart and its round trips through a DCF file in the
// working folder, which give memory back: removing groups of objects (in
// chunks in swap mode, so that memory is given back early), and the
// height-mark cell "HEIMRK" with its catalogue block.

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"
#include "support/tool/tool_heap.h"

struct ConversionJob;

// Rows deleted between two round trips in swap mode.
inline constexpr std::int32_t kReloadChunkRows = 200000;
// The backup file in the working folder.
inline constexpr char kReloadBackupName[] = "____~~~src.dcf";

// The export owns its working chart: it opens and closes it itself, and its
// caller gets the one it ends with. Each close is counted in the job
// (workChartCloses), so the caller can tell whether that is still the chart
// it handed over.
void CloseWorkChart(ConversionJob& job, _chart_* chart);
// The working chart's saved copy opened again and registered under `name`
// (the chart's own name before it was closed); null when the file does not
// open or its loader failed.
_chart_* ReopenWorkChart(ConversionJob& job, const std::string& path, const std::string& name);

// Deletes the rows (from the end of each chunk) and goes on with the chart
// saved, closed and reopened under its own name. In swap mode (flag 0x800)
// more than 200000 rows are deleted in chunks with a round trip after each
// but the last. The reopened chart, or null after "***** errorcode=%d
// saving <folder>/____~~~src.dcf" or "***** cannot restore <backup>"; the
// chart passed in is closed and invalid afterwards in every case. Progress
// and messages go through the job.
_chart_* RemoveFeaturesAndReload(ConversionJob& job, _chart_* chart, const char* workFolder, ToolHeap* heap,
                                 std::int32_t count, const std::int32_t* rows, std::uint32_t flags,
                                 const char* caption);

// Frees the chart's cross-reference lists before the router and the layers
// are copied out of it: from then on the export only copies features and
// geometry, and the lists (a quarter of its memory) would sit beside the
// router's and the layers' work charts. A later reader that asks for users
// builds them again (ch_EnsureIndexes).
void ReleaseUserLists(_chart_* chart);

// Writes the listed height marks as the member "HEIMRK.qnm" of the package
// and puts the block "\n#heightmarks on\nHEIMRK.qnm N W S E 0 0 0\n
// #heightmarks off\n" into the catalogue lines (also when the member fails).
// Flag 4 keeps "HEIMRK.dcf". 1 when the member was added, else 0.
int SaveHeightMarks(ConversionJob& job, const char* outputPath, _chart_* chart, std::string& catalogue,
                    const std::int32_t* rows, std::int32_t count, const char* workFolder, std::uint32_t flags);
