// DBRecordset: finds by criterion and seeks along an index, both over the
// records read when the recordset opened.

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "script/core/ansi_text.h"
#include "script/db/db_database.h"
#include "script/db/detail/find_criterion.h"
#include "script/db/detail/recordset_guard.h"

namespace script::db {
namespace {

// Used both for a criterion that cannot be parsed or names no column of the recordset, and for an
// index with fewer usable columns than the keys given.
constexpr std::uint32_t kBadArguments = 0x800A0BB9u;

// Index names match without regard to ASCII letter case; other bytes must be equal. The sizes are
// compared first because std::equal gets no end for b and would read past a shorter one.
bool sameIndexName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// The seek options of "=", ">=", ">", "<=" and "<".
enum SeekOption { kFirstEqual = 1, kAfterOrEqual = 4, kAfter = 8, kBeforeOrEqual = 16, kBefore = 32 };

// The spelling must match exactly; anything else gives nullopt, which Seek turns into a failure.
std::optional<SeekOption> seekOptionOf(std::string_view comparison) {
  if (comparison == "=") return kFirstEqual;
  if (comparison == ">=") return kAfterOrEqual;
  if (comparison == ">") return kAfter;
  if (comparison == "<=") return kBeforeOrEqual;
  if (comparison == "<") return kBefore;
  return std::nullopt;
}

// The columns of an index of the table, in key order.
std::vector<std::string> indexColumns(detail::OdbcConnection& connection, const std::string& table,
                                      std::string_view index) {
  detail::OdbcStatement statistics(connection, 0);
  // In the ODBC statistics result, column 6 is the index name, 8 the column's place in the index
  // and 9 the column's name. Rows of other indexes are passed over, so an unknown index gives an
  // empty list.
  statistics.Statistics(table);
  std::vector<std::pair<std::int32_t, std::string>> columns;
  while (statistics.Fetch())
    if (sameIndexName(statistics.Text(6), index)) columns.emplace_back(statistics.Integer(8), statistics.Text(9));
  // Pairs compare by position first, so (2, B), (1, A) comes out as A, B.
  std::sort(columns.begin(), columns.end());
  std::vector<std::string> names;
  for (auto& [position, name] : columns) names.push_back(std::move(name));
  return names;
}

}  // namespace

// A positive startAt searches from the first record, a negative one from the last, and 0 from the
// current position; skip then moves the start that many records in the search direction. An empty
// recordset returns 0 before the criterion is parsed, so a malformed one is not reported there.
int DBRecordset::Find(std::u16string_view criterion, int startAt, std::size_t skip, bool forward) {
  if (!m_cursor) return Failed("Recordset is not opened");
  if (m_cursor->IsEmpty()) return 0;
  return OnCursor([&](detail::RecordsetCursor& cursor) {
    const std::optional<detail::FindCriterion> parsed = detail::parseFindCriterion(criterion);
    const std::optional<std::size_t> column = parsed ? cursor.Column(parsed->field) : std::nullopt;
    if (!column)
      throw DbFailure(kBadArguments, "DBRecordset",
                      "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one "
                      "another.");
    // This must run while the position still names the record to write, as the lines below change
    // it. A criterion that fails above writes nothing.
    if (cursor.OnRecord()) cursor.WriteBack(*m_database->Connection(), m_database->CommandTimeout());
    const auto count = static_cast<std::int64_t>(cursor.rows.size());
    if (startAt > 0) cursor.position = 0;
    if (startAt < 0) cursor.position = count - 1;
    const auto step = static_cast<std::int64_t>(skip);
    // Positions run from -1, before the first record, to count, after the last, hence the signed
    // type. With 5 records and position 2, FindNext starts at 3 and FindPrev at 1. From -1
    // FindNext starts at 0; from 5 it starts at 6, so the loop does not run.
    std::int64_t at = forward ? std::max<std::int64_t>(cursor.position + step, 0)
                              : std::min<std::int64_t>(cursor.position - step, count - 1);
    for (; at >= 0 && at < count; at += forward ? 1 : -1) {
      if (detail::criterionMatches(*parsed, cursor.rows[static_cast<std::size_t>(at)][*column])) {
        cursor.position = at;
        return 1;
      }
    }
    // A failed search rests just beyond the end it ran to, so a search the other way begins at
    // that end's record.
    cursor.position = forward ? count : -1;
    return 0;
  });
}

// First and last test the end record itself, with skip 0; next and previous skip 1, or they would
// find the current record again.
int DBRecordset::FindFirstW(std::u16string_view criterion) { return Find(criterion, 1, 0, true); }
int DBRecordset::FindNextW(std::u16string_view criterion) { return Find(criterion, 0, 1, true); }
int DBRecordset::FindPrevW(std::u16string_view criterion) { return Find(criterion, 0, 1, false); }
int DBRecordset::FindLastW(std::u16string_view criterion) { return Find(criterion, -1, 0, false); }
int DBRecordset::FindFirstA(std::string_view criterion) { return FindFirstW(script::wideFromAnsi(criterion)); }
int DBRecordset::FindNextA(std::string_view criterion) { return FindNextW(script::wideFromAnsi(criterion)); }
int DBRecordset::FindPrevA(std::string_view criterion) { return FindPrevW(script::wideFromAnsi(criterion)); }
int DBRecordset::FindLastA(std::string_view criterion) { return FindLastW(script::wideFromAnsi(criterion)); }

int DBRecordset::FindFirstEqA(std::string_view field, std::string_view value) {
  return FindFirstA(std::string(field) + "=" + std::string(value));
}

// Only the field name needs widening; the value is already UTF-16.
int DBRecordset::FindFirstEqW(std::string_view field, std::u16string_view value) {
  return FindFirstW(script::wideFromAnsi(field) + u"=" + std::u16string(value));
}

// FindById(7) searches for ID=7 from the first record.
int DBRecordset::FindById(int id) { return FindFirstEqA("ID", std::to_string(id)); }

int DBRecordset::Seek(std::string_view index, std::string_view comparison, std::span<const kwxVariant> keys) {
  return OnCursor([&](detail::RecordsetCursor& cursor) {
    if (!sameIndexName(cursor.indexName, index)) cursor.indexName.assign(index);
    // Without keys the call only selects the index, and neither the comparison nor the index name
    // is checked.
    if (keys.empty()) return 1;
    if (cursor.IsEmpty()) return 0;
    const std::optional<SeekOption> option = seekOptionOf(comparison);
    if (!option)
      throw DbFailure(kInvalidArgument, "DBRecordset",
                      "The seek comparison '" + std::string(comparison) + "' is none of =, >=, >, <=, <.");
    std::vector<std::size_t> key;
    for (const std::string& name : indexColumns(*m_database->Connection(), cursor.tableName, index))
      if (const std::optional<std::size_t> column = cursor.Column(name)) key.push_back(*column);
    // An unknown index ends here too, since it gives no columns and at least one key is present.
    if (key.size() < keys.size())
      throw DbFailure(kBadArguments, "DBRecordset", "The index '" + std::string(index) + "' is not found.");
    if (cursor.OnRecord()) cursor.WriteBack(*m_database->Connection(), m_database->CommandTimeout());

    // The records in index order; a record's place is compared with the keys.
    const auto compareKeys = [&](std::size_t row) {
      // Only as many leading index columns as there are keys take part, so one key on a two-column
      // index matches by the first column. A negative result puts the record before the keys.
      for (std::size_t k = 0; k < keys.size(); ++k)
        if (const int order = detail::compareFieldValues(cursor.rows[row][key[k]], keys[k], false)) return order;
      return 0;
    };
    std::vector<std::size_t> order(cursor.rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Row numbers are sorted, not the records, which keep their places. Rows with keys 30, 10, 20
    // give the order 1, 2, 0; equal keys stay in the order read.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      for (const std::size_t c : key)
        if (const int o = detail::compareFieldValues(cursor.rows[a][c], cursor.rows[b][c], false)) return o < 0;
      return false;
    });
    std::optional<std::size_t> found;
    const auto accept = [&](int comparisonToKey) {
      switch (*option) {
        case kFirstEqual: return comparisonToKey == 0;
        case kAfterOrEqual: return comparisonToKey >= 0;
        case kAfter: return comparisonToKey > 0;
        case kBeforeOrEqual: return comparisonToKey <= 0;
        default: return comparisonToKey < 0;
      }
    };
    // The "before" options scan from the end to get the nearest record below the key. With keys
    // 30, 10, 20 and the key 15, "<=" passes 30 and 20 and takes 10, row 1; ">=" scans forward and
    // takes 20, row 2.
    if (*option == kBeforeOrEqual || *option == kBefore) {
      for (auto it = order.rbegin(); it != order.rend() && !found; ++it)
        if (accept(compareKeys(*it))) found = *it;
    } else {
      for (auto it = order.begin(); it != order.end() && !found; ++it)
        if (accept(compareKeys(*it))) found = *it;
    }
    // The position is the row's place in cursor.rows, not in index order. Without a match it is
    // after the last record, whichever way the scan ran.
    cursor.position = found ? static_cast<std::int64_t>(*found) : static_cast<std::int64_t>(cursor.rows.size());
    return found ? 1 : 0;
  });
}

int DBRecordset::Seek3(std::string_view index, std::string_view comparison, const kwxVariant* key1,
                       const kwxVariant* key2, const kwxVariant* key3) {
  std::vector<kwxVariant> keys;
  // Null pointers are left out; with three of them, Seek gets no keys and only selects the index.
  for (const kwxVariant* key : {key1, key2, key3})
    if (key) keys.push_back(*key);
  return Seek(index, comparison, keys);
}

}  // namespace script::db
