/*
 * Turns one cell, from a file or a memory block, into chart content by passing its records one by
 * one to the feature and vector handlers. S57_ReadCell picks the path, runs the checks that come
 * before opening, then opens the stream and lets readRecords dispatch until no record is left. The
 * shared CellContext carries the chart and the record counts, which are cleared before reading and
 * compared with the data set's declared counts afterwards. Most findings are only reported; a
 * refused file check, a failed open or a broken read returns 1.
 */
#include "formats/s57/cell_reader.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "chart/model/chart_dictionaries.h"
#include "formats/s57/cell_checks.h"
#include "formats/s57/feature_records.h"
#include "formats/s57/s57_messages.h"
#include "formats/s57/vector_records.h"
#include "formats/s57log/s57_log.h"
#include "platform/win/files.h"
#include "support/tool/host_callbacks.h"

namespace formats::s57 {

namespace {

constexpr int kProgressStep = 100;
constexpr std::uint32_t kMostFeatures = 65535;
// Must keep the order of cell.counts and recordCounts, because checkCounts uses one index for the
// name and both numbers.
constexpr const char* kCountNames[kDssiCountSize] = {"NOMR", "NOCR", "NOGR", "NOLR", "NOIN", "NOCN", "NOED", "NOFA"};

// The name of a cell: 8 characters, a point and 3; a producer's two letters
// and a usage band 1 to 6; no lower-case letters.
void checkCellName(const CellContext& cell) {
  if (Tool_AskCheck(kMsgBadCellName) != 0) return;
  const std::string& name = cell.fileName;
  const char* finding = nullptr;
  // The length test comes first so that the fixed positions read below exist.
  if (name.size() != 12 || name[8] != '.') {
    finding = "wrong length of filename (8+3)";
  } else if (ch_AgencyCode(name.substr(0, 2).c_str()) < 0 || name[2] < '1' || name[2] > '6') {
    finding = "wrong agency or usage";
  }
  for (char c : name) {
    // Replaces an earlier finding, so a name with several faults still gives one report.
    if (std::islower(static_cast<unsigned char>(c))) finding = "low-case symbol";
  }
  if (finding) reportAtCell(cell, kMsgBadCellName, finding, 531);
}

void checkCounts(const CellContext& cell, const std::array<std::uint32_t, kDssiCountSize>& expected) {
  if (Tool_AskCheck(kMsgCountsDiffer) != 0) return;
  for (int i = 0; i < kDssiCountSize; ++i) {
    if (cell.counts[static_cast<std::size_t>(i)] == expected[static_cast<std::size_t>(i)]) continue;
    char text[64];
    std::snprintf(text, sizeof text, "%s: expected %i, actual %i", kCountNames[i],
                  static_cast<int>(expected[static_cast<std::size_t>(i)]), static_cast<int>(cell.counts[static_cast<std::size_t>(i)]));
    reportAtCell(cell, kMsgCountsDiffer, text, 28);
  }
}

void readRecords(CellContext& cell, Iso8211File& file, std::int64_t sizeBytes) {
  Tool_ProgressBegin("S57 ed.3: Loading cell", static_cast<int>(sizeBytes));
  Iso8211Record record;
  for (int n = 1; Iso8211_ReadRecord(&file, &record); ++n) {
    // Stream position is measured against the byte size given to Tool_ProgressBegin; damaged
    // records count towards the step too.
    if (n % kProgressStep == 0) Tool_ProgressSet(static_cast<int>(Iso8211_StreamTell(&file.stream)));
    if (record.damaged) continue;  // reported where it was read; its fields cannot be trusted
    if (Iso8211_FindField("FRID", &record)) {
      S57_FeatureRecord(cell, record);
    } else if (Iso8211_FindField("VRID", &record)) {
      S57_VectorRecord(cell, record);
    } else if (!Iso8211_FindField("DSID", &record) && !Iso8211_FindField("DSPM", &record)) {
      // In S-57 the first field is normally the 0001 record identifier, so the second tag says
      // more about the record; a lone field gives its own tag, and no fields an empty one.
      const std::string tag = record.entries.size() > 1 ? record.entries[1].tag
                              : record.entries.empty() ? std::string() : record.entries[0].tag;
      reportAtRecord(cell, record, S57LOG_KIND_PLAIN, 0, kMsgUnexpectedRecord, "field tag " + tag.substr(0, 4), 0);
    }
  }
  Tool_ProgressEnd();
}

}  // namespace

int S57_ReadCell(CellContext& cell, const S57Catalog& catalog, const std::string& cellPath, int streamKind,
             Iso8211Block* block) {
  const S57CatalogEntry* entry = S57Cat_FindFile(&catalog, streamKind == ISO8211_STREAM_FILE ? cellPath.c_str() : nullptr);
  cell.entry = entry;
  // A catalogue match decides the path, which is then used for the file check and the open alike.
  const std::string path = entry && streamKind == ISO8211_STREAM_FILE ? catalog.folder + entry->file : cellPath;
  std::int64_t sizeBytes = block ? block->size : 0;
  if (streamKind == ISO8211_STREAM_FILE) {
    std::error_code error;
    if (const auto found = platform::win::findExisting(path)) sizeBytes = static_cast<std::int64_t>(std::filesystem::file_size(*found, error));
  }
  if (checkCellFile(cell, path, sizeBytes) != 0) return 1;
  checkCellName(cell);

  ChDatasetParams* params = cell.chart->featureTable->datasetParams;
  // Without data-set parameters every expected count is 0, so checkCounts reports any kind that
  // was counted.
  const std::array<std::uint32_t, kDssiCountSize> expected = params ? std::array<std::uint32_t, kDssiCountSize>{
      params->recordCounts[0], params->recordCounts[1], params->recordCounts[2], params->recordCounts[3],
      params->recordCounts[4], params->recordCounts[5], params->recordCounts[6], params->recordCounts[7]} : std::array<std::uint32_t, kDssiCountSize>{};
  cell.counts = {};

  Iso8211File* file = Iso8211_Open(path.c_str(), streamKind, block);
  if (!file) {
    S57Log_Report(cell.fileName.c_str(), -1, S57LOG_KIND_PLAIN, 0, -1, 0);
    S57Log_ClearError();
    return 1;
  }
  Iso8211_CheckDdr(file, ISO8211_CHECK_CELL, cell.aall, cell.nall);
  const std::uint32_t features = expected[kNomr] + expected[kNocr] + expected[kNogr] + expected[kNolr];
  // Tests the declared counts, not the records found: 65535 passes, 65536 is reported, and reading
  // goes on either way.
  if (features > kMostFeatures) {
    reportAtCell(cell, kMsgUnexpectedRecord, "too many feature records in the data file", 0);
  }
  readRecords(cell, *file, sizeBytes);
  // A record that could not be read was reported with its offset; the
  // records after it are lost, so the cell is not loaded as if whole.
  const bool stoppedEarly = file->readFailed;
  Iso8211_Close(file);
  // Leaves before checkCounts, whose differences would only reflect the lost records; what was
  // already read stays in the chart.
  if (stoppedEarly) return 1;
  checkCounts(cell, expected);
  return 0;
}

}  // namespace formats::s57
