// The update loop and the reading of one S-57 update file: its description
// (DSID, DSSI) checked against the base cell, then its feature and vector
// records into held update records.

#include "formats/s57/update_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_table.h"
#include "chart/model/load_verdict.h"
#include "chart/updates/update_files.h"
#include "formats/s57/cell_checks.h"
#include "formats/s57/dataset_description.h"
#include "formats/s57/log_findings.h"
#include "formats/s57/s57_messages.h"
#include "formats/s57/update_context.h"
#include "formats/s57catalog/s57_catalog.h"
#include "formats/s57log/s57_log.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/file_utils.h"
#include "support/tool/path_utils.h"
#include "support/tool/host_callbacks.h"

namespace formats::s57 {

ChUpdateFile* heldUpdate(const UpdateContext& update) { return ch_FindUpdate(update.chart, update.number); }

namespace {

// Features (kind 64) are known by their record number, the other kinds by the number inside their
// record name.
std::uint32_t heldRecordId(const ChUpdateRecord& record) {
  return record.kind == 64 ? record.recordNumber : record.recordName.number;
}

// Packs the three values into separate bits: the record number in the low 32, the instruction in
// the next 8, the kind above. Kind 64, instruction 1 and record 5 give 0x400100000005.
std::uint64_t earlierKey(int kind, std::uint32_t recordNumber, int instruction) {
  return static_cast<std::uint64_t>(kind & 0xFF) << 40 | static_cast<std::uint64_t>(instruction & 0xFF) << 32 |
         recordNumber;
}

}  // namespace

void EarlierRecords::add(const ChUpdateRecord& record) {
  m_seen.insert(earlierKey(record.kind, heldRecordId(record), record.instruction));
}

// Fills the set as needed and then answers by one lookup. Entries are never taken out, so one
// object serves one update number, and a call with a smaller `before` than an earlier call would
// still find the records added in between.
bool EarlierRecords::contains(_chart_* chart, std::uint32_t number, int kind, std::uint32_t recordNumber,
                              std::uint32_t before, int instruction) {
  const ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!table) return false;
  if (!m_earlierFilesAdded) {
    for (std::int32_t i = 0; i < table->heldUpdateCount; ++i) {
      const ChUpdateFile& file = table->heldUpdates[i];
      // Updates numbered 0 or from the current number upwards are left out; the current one is
      // added below, record by record.
      if (file.number == 0 || file.number >= number || !file.updateRecords) continue;
      for (std::uint32_t r = 0; r < file.recordCount; ++r) add(file.updateRecords[r]);
    }
    m_earlierFilesAdded = true;
  }
  if (const ChUpdateFile* current = ch_FindUpdate(chart, number); current && current->updateRecords) {
    // Continues where the last call stopped: after a call with before 3, one with before 5 adds
    // only the records at 3 and 4.
    for (; m_addedOfCurrent < std::min(before, current->recordCount); ++m_addedOfCurrent) {
      add(current->updateRecords[m_addedOfCurrent]);
    }
  }
  return m_seen.count(earlierKey(kind, recordNumber, instruction)) != 0;
}

// Walks the held records afresh on each call and keeps no state, so the arguments may come in any
// order.
bool earlierUpdateRecord(int kind, _chart_* chart, std::uint32_t number, std::uint32_t recordNumber,
                         std::uint32_t before, int instruction) {
  const ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  for (std::int32_t i = 0; table && i < table->heldUpdateCount; ++i) {
    const ChUpdateFile& file = table->heldUpdates[i];
    if (file.number == 0 || file.number > number || !file.updateRecords) continue;
    // For number 3 and before 10 this covers all of updates 1 and 2 but only the first ten records
    // of update 3.
    const std::uint32_t end = file.number == number ? std::min(before, file.recordCount) : file.recordCount;
    for (std::uint32_t r = 0; r < end; ++r) {
      const ChUpdateRecord& record = file.updateRecords[r];
      if (record.kind != kind || record.instruction != instruction) continue;
      if (heldRecordId(record) == recordNumber) return true;
    }
  }
  return false;
}

// Sets, reports and clears in one go, so no message is pending afterwards. A message that must
// outlive this call has to be put aside by the caller first.
void reportAtUpdateRecord(const UpdateContext& update, const Iso8211Record& record, int recordKind,
                          std::uint32_t recordId, int code, const std::string& text, int checkNumber) {
  S57Log_SetError(code, text.empty() ? nullptr : text.c_str(), checkNumber);
  S57Log_Report(update.fileName.c_str(), record.fileOffset, recordKind, recordId, -1, 0);
  S57Log_ClearError();
}

void UpdateRecordReport::operator()(int code, const std::string& text, int checkNumber) const {
  reportAtUpdateRecord(m_update, m_record, m_kind, m_id, code, text, checkNumber);
}

// For messages that a field reader has already set with its own code and text; only the place is
// added here.
void UpdateRecordReport::reportSet() const {
  S57Log_Report(m_update.fileName.c_str(), m_record.fileOffset, m_kind, m_id, -1, 0);
  S57Log_ClearError();
}

void UpdateRecordReport::reportPending() const {
  if (S57Log_GetError() != 0) reportSet();
}

void UpdateRecordReport::checkFieldTags(bool (*allowed)(const std::string& tag), int code) const {
  // Starts at 1 because the first field is the record identifier, not an S-57 field.
  for (std::size_t i = 1; i < m_record.entries.size(); ++i) {
    if (!allowed(m_record.entries[i].tag)) (*this)(code, "field tag " + m_record.entries[i].tag.substr(0, 4), 0);
  }
}

}  // namespace formats::s57

namespace {

using formats::s57::UpdateContext;
namespace s57 = formats::s57;

// These two stand for a whole update file and go into the instruction of its single held record,
// next to 1 to 3 for ordinary records.
constexpr std::uint8_t kCancelInstruction = 4;
constexpr std::uint8_t kNewEditionInstruction = 5;
constexpr std::uint8_t kDataTransfer = 2;   // EXPP of an update
constexpr std::int32_t kDefaultUpdateProfile = 2;
constexpr int kStreamFile = ISO8211_STREAM_FILE;
constexpr int kStreamMemory = 3;
constexpr int kNoCrcCode = 88;
constexpr int kProgressEvery = 100;

struct ParamsFree {
  void operator()(ChDatasetParams* params) const { chart::model::freeDatasetParams(params); }
};
using ParamsPtr = std::unique_ptr<ChDatasetParams, ParamsFree>;

struct UpdateCatalogFree {
  void operator()(S57Catalog* catalog) const { S57Cat_Free(catalog); }
};
using UpdateCatalogPtr = std::unique_ptr<S57Catalog, UpdateCatalogFree>;

std::string upperCased(std::string text) {
  // The cast to unsigned char is needed: std::toupper is undefined for negative values, which
  // bytes above 127 are where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Cuts at the last dot of the file name only, so "A.B.001" gives "A.B".
std::string stem(const std::string& path) {
  const std::string name = Tool_FileNamePart(path.c_str());
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string extensionOf(const std::string& path) {
  const std::string name = Tool_FileNamePart(path.c_str());
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Returns -1 for null, empty or non-numeric text, which keeps it apart from edition 0, the mark of
// a cancelled cell. Text after leading digits is ignored.
long editionNumber(const char* text) {
  if (!text || !*text) return -1;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end == text ? -1 : value;
}

std::string printedPair(const char* format, unsigned long a, unsigned long b) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The path of the update file: under the exchange set's root when the
// catalogue lies in one and the update path names sub-folders, else in the
// catalogue's folder.
std::string updateFilePath(const S57Catalog& catalog, const std::string& updatePath) {
  const std::string root = "\\ENC_ROOT\\";
  // Upper case is used for the search alone. It keeps every position, so the cut is made in the
  // folder as written: with the folder "D:\enc_root\" and the path "XX\1\C.001" the result is
  // "D:\enc_root\XX\1\C.001".
  const std::size_t at = upperCased(catalog.folder).find(root);
  if (at != std::string::npos && updatePath.find('\\') != std::string::npos) {
    return catalog.folder.substr(0, at + root.size()) + updatePath;
  }
  return catalog.folder + Tool_FileNamePart(updatePath.c_str());
}

// The dictionary identifier of held records: 33 or 3 when the chart has
// such a dictionary, else the first its features use.
std::uint16_t heldDictionaryId(const ChFeatureTable* table) {
  if (ch_ChartDictionaryIndex(table, 33) >= 0) return 33;
  if (ch_ChartDictionaryIndex(table, 3) >= 0) return 3;
  const DictHandle* first = ch_ChartDictionary(table, 0);
  return first ? static_cast<std::uint16_t>(Dict_GetVersion(first)) : 3;
}

void reportOnFile(const std::string& fileName, int code, const std::string& text, int checkNumber) {
  S57Log_ReportNow(code, text.c_str(), checkNumber, fileName.c_str(), -1);
}

// DSID and DSSI of the update into a local parameter record, checked on
// their own; 0, 1 or -1.
int S57_ReadUpdateDescription(UpdateContext& update, Iso8211File& file, const S57Catalog& catalog, const std::string& path,
                          bool fromFile, ChDatasetParams& description, std::uint8_t& whole) {
  // Reset first, because the caller reads it to tell a cancelling or announcing update from an
  // ordinary one.
  whole = 0;
  // An update read from memory has no path of its own to look up, so the catalogue is asked with
  // null.
  if (!S57Cat_FindFile(&catalog, fromFile ? path.c_str() : nullptr)) {
    reportOnFile(update.fileName, s57::kMsgNoCatalogueEntry, "", 0);
    return -1;
  }
  Iso8211_Rewind(&file);
  Iso8211Record record;
  if (!Iso8211_ReadRecord(&file, &record)) {
    reportOnFile(update.fileName, s57::kMsgNoDsid, "", 0);
    return 1;
  }
  if (record.damaged) return 1;  // reported where it was read
  // The field reader leaves its message pending, so it is reported here at the record and cleared
  // before returning.
  if (!s57::readDsidField(file, record, description)) {
    S57Log_Report(update.fileName.c_str(), record.fileOffset, S57LOG_KIND_PLAIN, 0, -1, 0);
    S57Log_ClearError();
    return 1;
  }
  const ChDatasetParams& base = *update.chart->featureTable->datasetParams;
  const bool hasDssi = Iso8211_FindField("DSSI", &record) != nullptr;
  if (hasDssi && !s57::readDssiField(record, description)) {
    S57Log_Report(update.fileName.c_str(), record.fileOffset, S57LOG_KIND_PLAIN, 0, -1, 0);
    S57Log_ClearError();
    return 1;
  }
  if (description.uadt != 0) reportOnFile(update.fileName, s57::kMsgUpdateApplicationDate, "", 533);
  std::int32_t profile = Dict_GetReadProfile(update.dictionary);
  // A negative profile means the dictionary names none, and 2 is expected instead.
  if (profile < 0) profile = kDefaultUpdateProfile;
  if (description.prof != profile) {
    reportOnFile(update.fileName, s57::kMsgWrongProfile, "bin." + std::to_string(description.prof), 539);
  }
  Iso8211Record next;
  // Reading a second record is how an empty update is recognised: nothing after the description
  // means the file speaks about the cell as a whole.
  const bool more = Iso8211_ReadRecord(&file, &next) != nullptr;
  const long edition = editionNumber(description.edtn);
  if (!more) {
    // With base edition 3, an empty update of edition 0 cancels the cell and one of edition 4
    // announces a new edition. Any other number makes it merely empty.
    if (edition == 0) {
      whole = kCancelInstruction;
    } else if (edition >= 0 && edition == editionNumber(base.edtn) + 1) {
      whole = kNewEditionInstruction;
    } else {
      // Only set, not reported: the message travels through S57_ReadUpdate to S57_LoadUpdates,
      // which reports it and still counts the update as loaded.
      S57Log_SetError(s57::kMsgEmptyUpdate, nullptr, 0);
    }
    // An empty update gets one held record too, with instruction 0 when it neither cancels nor
    // announces.
    ChUpdateRecord* held = ch_AddUpdateRecord(update.chart, update.number);
    if (!held) return -1;
    held->instruction = whole;
    held->dictionaryId = update.dictionaryId;
  }
  // Cancelling and announcing files may come without DSSI, so the decision above has to be made
  // first.
  if (!hasDssi && whole == 0) reportOnFile(update.fileName, s57::kMsgNoDssi, "", 0);
  return 0;
}

// Sorts each record to its reader by the field it contains. Bad records are reported and passed
// over, so the loop runs until no further record can be read; the caller then looks at readFailed.
void readUpdateRecords(UpdateContext& update, Iso8211File& file, std::int64_t sizeBytes) {
  Tool_ProgressBegin("S57 ed.3: Loading update", static_cast<int>(sizeBytes));
  // The description was read from the same file, and up to two records are already behind the read
  // position.
  Iso8211_Rewind(&file);
  Iso8211Record record;
  for (int n = 1; Iso8211_ReadRecord(&file, &record); ++n) {
    if (n % kProgressEvery == 0) Tool_ProgressSet(static_cast<int>(Iso8211_StreamTell(&file.stream)));
    if (record.damaged) continue;  // reported where it was read; its fields cannot be trusted
    if (Iso8211_FindField("FRID", &record)) {
      s57::S57_FeatureUpdate(update, record);
    } else if (Iso8211_FindField("VRID", &record)) {
      s57::S57_VectorUpdate(update, record);
    } else if (const Iso8211DirEntry* dsid = Iso8211_FindField("DSID", &record)) {
      // The exchange purpose follows the 1-byte record name and the 4-byte record number, hence
      // offset 5. A shorter field yields 0 and is reported like any wrong purpose.
      const std::uint8_t expp = dsid->length > 5 ? record.fieldBytes(*dsid)[5] : 0;
      if (expp != kDataTransfer) {
        s57::reportAtUpdateRecord(update, record, S57LOG_KIND_PLAIN, 0, s57::kMsgBadExchangePurpose,
                                  "Exchange purpose is " + std::to_string(expp), 0);
      }
    } else {
      // The first field after the record identifier says what the record is; a record with a
      // single field is named by that one.
      const std::string tag = record.entries.size() > 1 ? record.entries[1].tag
                              : record.entries.empty() ? std::string() : record.entries[0].tag;
      s57::reportAtUpdateRecord(update, record, S57LOG_KIND_PLAIN, 0, s57::kMsgUnexpectedRecord,
                                "field tag " + tag.substr(0, 4), 0);
    }
  }
  Tool_ProgressEnd();
}

// Nodes and point sets, then edges, then features: the order the exchange
// format gives an update's records. A producer may write a feature before
// the node it stands on, later in the same file; applied in file order the
// feature would find no node. Each group keeps its file order.
int applicationRank(const ChUpdateRecord& record) {
  switch (record.kind) {
    case kChKindNode:
    case kChKind3DEdge: return 0;
    case kChKindEdge: return 1;
    default: return 2;
  }
}

void putInApplicationOrder(ChUpdateFile* held) {
  if (!held || !held->updateRecords) return;
  // The sort has to be stable to keep file order within a group, and has to wait until all records
  // are read: the checks for earlier records count positions in file order.
  std::stable_sort(held->updateRecords, held->updateRecords + held->recordCount,
                   [](const ChUpdateRecord& a, const ChUpdateRecord& b) { return applicationRank(a) < applicationRank(b); });
}

}  // namespace

// Runs the checks that need no held data first (CRC, file name, opening), then makes the held
// update, reads and compares the description, and at last reads the records. Returns 0 when the
// update is held, 1 when the file cannot be used and -1 for some failed allocations or a missing
// catalogue entry. Differences from the base cell are reported but do not stop the reading.
int S57_ReadUpdate(const DictHandle* dictionary, Iso8211Block* block, _chart_* chart, const char* updatePath,
                   const S57Catalog* catalog, int streamKind) {
  if (!chart || !chart->featureTable || !chart->featureTable->datasetParams || !updatePath || !catalog) return 1;
  ChFeatureTable* table = chart->featureTable;
  const ChDatasetParams& base = *table->datasetParams;
  const std::string path = updateFilePath(*catalog, updatePath);
  UpdateContext update;
  update.chart = chart;
  update.dictionary = dictionary;
  update.fileName = Tool_FileNamePart(path.c_str());
  update.dictionaryId = heldDictionaryId(table);
  // A factor of 0 would be useless as a divisor, so 10 takes its place.
  update.somf = base.somf ? base.somf : 10;
  update.aall = base.aall;
  update.nall = base.nall;
  update.agency = base.agen;

  // Only a file on disk is checked here, before it is opened or anything is held of it.
  if (streamKind == kStreamFile) {
    formats::s57::CellContext crcContext;
    crcContext.fileName = update.fileName;
    crcContext.entry = S57Cat_FindFile(catalog, path.c_str());
    if (formats::s57::checkCellCrc(crcContext, path) != 0) return 1;
  }
  if (Tool_AskCheck(s57::kMsgUpdateNameDiffers) == 0 && chart->name &&
      upperCased(stem(path)) != upperCased(stem(chart->name))) {
    reportOnFile(update.fileName, s57::kMsgUpdateNameDiffers, path, 0);
  }
  Iso8211File* file = Iso8211_Open(path.c_str(), streamKind, block);
  if (!file) {
    S57Log_Report(update.fileName.c_str(), -1, S57LOG_KIND_PLAIN, 0, -1, 0);
    S57Log_ClearError();
    return 1;
  }
  struct FileClose {
    void operator()(Iso8211File* f) const { Iso8211_Close(f); }
  };
  // Closes the file on every return below.
  std::unique_ptr<Iso8211File, FileClose> open(file);
  Iso8211_CheckDdr(file, ISO8211_CHECK_UPDATE, base.aall, base.nall);

  // A file that is not read whole leaves nothing held of it.
  const std::int32_t heldBefore = table->heldUpdateCount;
  // Every failure from here on has to return through this, which cuts the held updates back to the
  // number there were before.
  const auto dropped = [chart, heldBefore](int result) {
    chart::updates::keepHeldUpdates(chart, heldBefore);
    return result;
  };
  ChUpdateFile* held = ch_NewHeldUpdate(chart);
  if (!held) return -1;
  const std::string extension = extensionOf(path);
  const bool digits = !extension.empty() && extension.find_first_not_of("0123456789") == std::string::npos;
  const long number = digits ? std::strtol(extension.c_str(), nullptr, 10) : 0;
  // The number comes from the file extension alone: "001" gives 1, while "000", letters and
  // anything above 65535 are refused.
  if (number <= 0 || number > 0xFFFF) return dropped(1);
  // Has to be set before the description is read, since held records are added by looking up the
  // update with this number.
  held->number = static_cast<std::uint16_t>(number);
  update.number = held->number;

  ParamsPtr description(chart::model::newDatasetParams());
  if (!description) return dropped(-1);
  std::uint8_t whole = 0;
  const int read = S57_ReadUpdateDescription(update, *file, *catalog, path, streamKind == kStreamFile, *description, whole);
  if (read != 0) return dropped(read);
  // Looked up again because reading the description may have added a record to this update.
  held = ch_FindUpdate(chart, update.number);
  // An edition that is no number is held as 0.
  held->edition = static_cast<std::uint32_t>(std::max(0L, editionNumber(description->edtn)));
  if (description->isdt != 0) held->issueDate = description->isdt;

  const bool cancelling = whole == kCancelInstruction;
  const bool announcing = whole == kNewEditionInstruction;
  // The reports below set and clear the log's message themselves and would lose this one.
  const int pending = S57Log_ClearError();  // an empty update's message waits for the end
  if (!cancelling && !announcing) {
    if (description->aall != base.aall) reportOnFile(update.fileName, s57::kMsgLexicalLevelDiffers, "AALL", 37);
    if (description->nall != base.nall) reportOnFile(update.fileName, s57::kMsgLexicalLevelDiffers, "NALL", 37);
  }
  char updn[16];
  // Padded to three digits to be compared with the extension as text: UPDN "1" becomes "001", and
  // a missing UPDN becomes "000".
  std::snprintf(updn, sizeof updn, "%03i", description->updn ? std::atoi(description->updn) : 0);
  if (extension != updn) reportOnFile(update.fileName, s57::kMsgUpdnDiffers, updn, 1001);
  if (description->agen != base.agen) {
    reportOnFile(update.fileName, s57::kMsgAgencyInUpdate,
                 printedPair("in base cell: bin.%u, in update: bin.%u", base.agen, description->agen), 451);
  }
  // A cancelling update has edition 0 and an announcing one the base edition plus one, so this
  // comparison would report each of them.
  if (!cancelling && !announcing) {
    const long updateEdition = editionNumber(description->edtn);
    if (updateEdition < 0 || updateEdition != editionNumber(base.edtn)) {
      reportOnFile(update.fileName, s57::kMsgEditionDiffers,
                   std::string("in base cell: ") + (base.edtn ? base.edtn : "") + ", in update: " +
                       (description->edtn ? description->edtn : ""), 0);
    }
  }
  if (description->intu != base.intu) {
    reportOnFile(update.fileName, s57::kMsgUsageDiffers,
                 printedPair("in base cell: %u, in update: %u", base.intu, description->intu), 0);
  }
  if (cancelling) S57Log_PrintLine("The base cell to be canceled");
  if (announcing) S57Log_PrintLine("A new edition of the base cell is available");
  if (pending != 0) S57Log_SetError(pending, nullptr, 0);

  // The size only scales the progress display. If the file is not found it stays at the block's
  // size or 0.
  std::int64_t sizeBytes = block ? block->size : 0;
  if (streamKind == kStreamFile) {
    std::error_code error;
    if (const auto found = platform::win::findExisting(path)) {
      sizeBytes = static_cast<std::int64_t>(std::filesystem::file_size(*found, error));
    }
  }
  // Put aside once more, since each report made while reading the records clears the pending
  // message.
  const int waiting = S57Log_ClearError();
  readUpdateRecords(update, *file, sizeBytes);
  if (waiting != 0) S57Log_SetError(waiting, nullptr, 0);
  // Records that could not be read were reported where they stopped; half an
  // update is not applied as if it were the whole.
  if (file->readFailed) return dropped(1);
  // The last step, so that a dropped update is never reordered and no position check runs on
  // reordered records while the file is read.
  putInApplicationOrder(ch_FindUpdate(chart, update.number));
  return 0;
}

// Translates the current record's address into its position: for the fifth record of the update,
// four earlier ones are searched.
bool S57_EarlierUpdateRecord(int kind, _chart_* chart, std::uint32_t number, std::uint32_t recordNumber,
                             const void* current, int instruction) {
  std::uint32_t before = 0xFFFFFFFFu;
  if (const ChUpdateFile* file = ch_FindUpdate(chart, number); file && current && file->updateRecords) {
    const auto* record = static_cast<const ChUpdateRecord*>(current);
    // A pointer outside this update's array leaves the limit at its maximum, and the whole update
    // is searched.
    if (record >= file->updateRecords && record < file->updateRecords + file->recordCount) {
      before = static_cast<std::uint32_t>(record - file->updateRecords);
    }
  }
  return formats::s57::earlierUpdateRecord(kind, chart, number, recordNumber, before, instruction);
}

namespace {

// The numbers above number of the update files of the cell in its folder.
std::vector<int> updateFilesBesideAfter(const std::string& cellPath, int number) {
  std::vector<int> later;
  const std::filesystem::path cell = platform::win::pathFromText(cellPath);
  const std::string wanted = upperCased(stem(cellPath));
  std::error_code error;
  // A cell path without a folder is searched in the current directory. With the error code, a
  // folder that cannot be opened gives an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(cell.parent_path().empty() ? "." : cell.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = extensionOf(name);
    // Takes extensions of exactly three digits, which leaves out catalogues, texts and other files
    // beside the cell.
    if (extension.size() != 3 || extension.find_first_not_of("0123456789") != std::string::npos) continue;
    const int found = std::atoi(extension.c_str());
    if (found > number && upperCased(stem(name)) == wanted) later.push_back(found);
  }
  // Directory order is unspecified, and the message built from this list names the files in
  // ascending order.
  std::sort(later.begin(), later.end());
  return later;
}

// For a cell "X.000" and number 7 this gives "X.007".
std::string updateFileName(const std::string& cellPath, int number) {
  char name[32];
  std::snprintf(name, sizeof name, ".%03d", number);
  return stem(cellPath) + name;
}

}  // namespace

// Explains in one line why the chain of updates stopped and marks the chart incomplete. The number
// is the one at which it stopped; readFailed tells whether that update was tried or not found.
void S57_ReportUpdatesNotApplied(_chart_* chart, const char* cellPath, const S57Catalog* listed,
                                 std::uint32_t number, bool readFailed) {
  if (!chart || !cellPath) return;
  const int stopped = static_cast<int>(number);
  // A real catalogue decides which later updates exist; otherwise the cell's folder is searched
  // for them.
  const bool catalogued = listed && !S57Cat_IsMadeWithoutCatalog(listed);
  const std::vector<int> later =
      catalogued ? S57Cat_ListedUpdatesAfter(listed, cellPath, stopped) : updateFilesBesideAfter(cellPath, stopped);
  if (!readFailed && later.empty()) return;  // the updates simply end here
  const std::string name = updateFileName(cellPath, stopped);
  const std::string beside = (platform::win::pathFromText(cellPath).parent_path() / name).string();
  // After a failed read the file is looked for beside the cell, to tell a missing file from a
  // damaged one.
  const bool missing = !readFailed || !platform::win::findExisting(beside);
  std::string notApplied = readFailed ? "it" : "";
  for (std::size_t i = 0; i < later.size(); ++i) {
    // Stopped at 3 by a failed read with 4 and 5 following, the text becomes "it, X.004 and X.005"
    // and the verb "are".
    notApplied += (notApplied.empty() ? "" : i + 1 == later.size() ? " and " : ", ") + updateFileName(cellPath, later[i]);
  }
  const bool several = later.size() + (readFailed ? 1 : 0) > 1;
  const std::string line = "Update file " + name + (missing ? " is missing: " : " cannot be read whole: ") +
                           notApplied + (several ? " are" : " is") + " not applied";
  S57Log_PrintLine(line.c_str());
  ch_NoteLoadVerdict(chart, kChLoadIncomplete);
}

// Starting the log anew makes its totals and findings count for this update alone, which
// noteLogFindings depends on.
void S57_BeginUpdateLog(void* messageList, std::uint32_t number, const char* path) {
  S57Log_Begin(messageList);
  S57Log_PrintLine(" ");
  char line[1100];
  std::snprintf(line, sizeof line, "Loading update number %i %s in S57/3 format...", static_cast<int>(number), path);
  S57Log_PrintLine(line);
  S57Log_PrintLine(" ");
}

// In file mode, loads the updates that follow the held ones until none is listed, one fails or
// `single` is set; in memory mode it loads just the one in the block. Returns 0 on success, 1 on a
// failed update or catalogue, else the code of the message left pending.
int S57_LoadUpdates(const char* updatePath, _chart_* chart, void* messageList, int single, int mode,
                    Iso8211Block* block) {
  if (!updatePath || !chart || !chart->featureTable) return 1;
  S57Log_Begin(messageList);
  UpdateCatalogPtr catalog;
  if (mode == kStreamFile) {
    catalog.reset(S57Cat_Read(updatePath));
  } else {
    catalog.reset(new S57Catalog{});
    catalog->kind = S57CAT_KIND_EDITION3;
    S57Cat_MakeWithoutCatalog(nullptr, catalog.get());
  }
  if (!catalog) {
    S57Log_Report(nullptr, -1, S57LOG_KIND_PLAIN, 0, -1, 0);
    S57Log_ClearError();
    S57Log_Begin(nullptr);
    return 1;
  }
  S57Log_PrintLine("Loading proper dictionary file...");
  const DictHandle* dictionary = ch_ChartDictionary(chart->featureTable, 0);
  if (mode == kStreamFile || mode == kStreamMemory) {
    // The next number is asked of the table after each update, so it is the newly held update that
    // moves the loop on; 0 ends it.
    for (std::uint32_t number = ch_NextUpdateNumber(chart->featureTable); number != 0;
         number = ch_NextUpdateNumber(chart->featureTable)) {
      std::string path = updatePath;
      if (mode == kStreamFile) {
        const char* listed = S57Cat_FindDataFile(static_cast<int>(number), updatePath, catalog.get());
        if (!listed) {
          // The end of the listed updates is the normal end of the loop;
          // a gap before later ones is not.
          if (S57Log_GetError() == s57::kMsgNoCatalogueEntry) S57Log_ClearError();
          if (!S57Cat_IsMadeWithoutCatalog(catalog.get())) {
            S57_ReportUpdatesNotApplied(chart, updatePath, catalog.get(), number, false);
          }
          break;
        }
        path = listed;
      }
      S57_BeginUpdateLog(messageList, number, path.c_str());
      if (S57_ReadUpdate(dictionary, block, chart, path.c_str(), catalog.get(), mode) != 0) {
        S57Log_PrintLine("Update loading error");
        S57Log_PrintTotals();
        // Updates build on one another, so a failure also stops those after it. Updates held from
        // earlier rounds stay.
        S57_ReportUpdatesNotApplied(chart, updatePath, catalog.get(), number, true);
        S57Log_PrintLine(std::string(67, '=').c_str());
        S57Log_Report(nullptr, -1, S57LOG_KIND_PLAIN, 0, -1, 0);
        S57Log_ClearError();
        S57Log_Begin(nullptr);
        return 1;
      }
      S57Log_PrintLine("Update loaded");
      S57Log_PrintTotals();
      // Has to come before the next round starts the log again and its counts with it.
      if (s57::noteLogFindings(chart)) S57Log_PrintLine(s57::kIncompleteLine);
      S57Log_PrintLine(std::string(67, '=').c_str());
      // The memory block holds one update; another round would read the same bytes again.
      if (single || mode == kStreamMemory) break;
    }
  }
  int result = S57Log_GetError();
  if (result != 0) S57Log_Report(nullptr, -1, S57LOG_KIND_PLAIN, 0, -1, 0);
  // These two codes are still reported above, but the caller sees them as success.
  if (result == kNoCrcCode || result == s57::kMsgEmptyUpdate) result = 0;
  S57Log_ClearError();
  // Starts the log without the caller's message list, as the failing returns above do too.
  S57Log_Begin(nullptr);
  return result;
}

int S57_LoadUpdatesFrom(const char* updatePath, _chart_* chart, void* messageList, int single) {
  return S57_LoadUpdates(updatePath, chart, messageList, single, kStreamFile, nullptr);
}

// Passing 0 for `single` lets the loop run through all following updates.
int S57_LoadNextUpdates(const char* updatePath, _chart_* chart, void* messageList) {
  return S57_LoadUpdatesFrom(updatePath, chart, messageList, 0);
}
