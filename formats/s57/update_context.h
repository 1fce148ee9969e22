#pragma once
// What the readers of one S-57 update file share: the chart that holds the
// base cell, the held update being filled and the base cell's values the
// update is checked against.

#include <cstdint>
#include <string>
#include <unordered_set>

#include "chart/model/chart_handle.h"
#include "chart/model/held_updates.h"
#include "formats/iso8211/iso8211.h"
#include "formats/s57log/s57_log.h"

class DictHandle;

namespace formats::s57 {

// The held records of the updates read before the current record, by kind,
// record number and instruction: the checks of each record ask whether an
// earlier one inserted or deleted the same, and walking every held record
// for each would make reading updates quadratic in their size. Kept up with
// as the records of the file are read (their kinds are final once the next
// record is read).
class EarlierRecords {
 public:
  // As earlierUpdateRecord, for the file being read (number) and its first
  // `before` records, which only grow from call to call.
  bool contains(_chart_* chart, std::uint32_t number, int kind, std::uint32_t recordNumber, std::uint32_t before,
                int instruction);

 private:
  void add(const ChUpdateRecord& record);

  std::unordered_set<std::uint64_t> m_seen;
  bool m_earlierFilesAdded = false;
  std::uint32_t m_addedOfCurrent = 0;
};

struct UpdateContext {
  _chart_* chart = nullptr;
  const DictHandle* dictionary = nullptr;
  std::string fileName;          // names the file in messages
  std::uint16_t number = 0;      // the update number, from the file extension
  std::uint16_t dictionaryId = 3;
  std::uint32_t somf = 10;
  std::uint8_t aall = 0;         // of the base cell
  std::uint8_t nall = 0;
  std::uint16_t agency = 0;
  EarlierRecords earlier;
};

// The held update of the context's number, or null.
ChUpdateFile* heldUpdate(const UpdateContext& update);

// True when a record of that kind (64 feature, 1 node, 2 edge, 34 point set),
// record number and instruction stands in the held updates numbered 1 to
// number, in update number only among its first `before` records.
bool earlierUpdateRecord(int kind, _chart_* chart, std::uint32_t number, std::uint32_t recordNumber,
                         std::uint32_t before, int instruction);

// Reports the pending message at a record of the update file and clears it.
void reportAtUpdateRecord(const UpdateContext& update, const Iso8211Record& record, int recordKind,
                          std::uint32_t recordId, int code, const std::string& text, int checkNumber);

// Where the messages of one update record point: at its record id until the
// reader has the record's name, then at that name. The feature and vector
// record readers both report through it.
class UpdateRecordReport {
 public:
  UpdateRecordReport(const UpdateContext& update, const Iso8211Record& record) : m_update(update), m_record(record) {}
  // Sets the message and reports it at the record.
  void operator()(int code, const std::string& text, int checkNumber) const;
  // Reports the message a field reader has set, and clears it.
  void reportSet() const;
  // The same, only when a message is set.
  void reportPending() const;
  // From now on messages point at the record of that kind and number.
  void placeAt(int kind, std::uint32_t id) {
    m_kind = kind;
    m_id = id;
  }
  // Reports each field after the record's first whose tag allowed refuses.
  void checkFieldTags(bool (*allowed)(const std::string& tag), int code) const;

 private:
  const UpdateContext& m_update;
  const Iso8211Record& m_record;
  int m_kind = S57LOG_KIND_RECORD_ID;
  std::uint32_t m_id = 0;
};

// One FRID record into a held update record; findings go to the log.
void S57_FeatureUpdate(UpdateContext& update, const Iso8211Record& record);
// One VRID record likewise.
void S57_VectorUpdate(UpdateContext& update, const Iso8211Record& record);
// The ATTF/NATF or ATTV entries of a field into the held record.
void readUpdateAttributes(UpdateContext& update, ChUpdateRecord* held, const Iso8211Record& record,
                          const Iso8211DirEntry& field, bool national, int recordKind, std::uint32_t recordId);

}  // namespace formats::s57
