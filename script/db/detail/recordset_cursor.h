#pragma once
// The records of an open DBRecordset: the statement that made them, its
// columns, every row read when it opened, the current position and the
// changes waiting for Update, and how a row is found again in its table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/core/values.h"
#include "script/db/detail/odbc.h"

namespace script::db::detail {

struct RecordsetCursor {
  std::u16string source;  // the statement, run again by Requery
  // The table changes go to, as it is written in statements; empty when the
  // records come from no single table.
  std::string table;
  std::string tableName;  // the same table as the catalogue names it
  bool readOnly = false;
  std::vector<OdbcColumn> columns;  // the visible ones first, then a hidden row identifier
  std::size_t visible = 0;
  // Columns whose original values find a row in the table (its primary key or
  // the driver's row identifier); empty: all visible columns.
  std::vector<std::size_t> keyColumns;
  std::vector<std::vector<kwxVariant>> rows;
  std::int64_t position = -1;  // -1 before the first row, rows.size() after the last
  // Per visible column: the value assigned since the last Update.
  std::vector<std::optional<kwxVariant>> pending;
  bool adding = false;  // the current row was made by AddNew and is not stored yet
  std::string indexName;  // set by Seek

  // Opens the whole table: key columns first (the primary key, else the
  // driver's row identifier, selected as a hidden column).
  void LoadTable(OdbcConnection& connection, std::uint32_t timeoutSeconds, std::string_view tableName);
  // Opens a statement; an updatable one learns its table from the columns.
  void LoadStatement(OdbcConnection& connection, std::uint32_t timeoutSeconds);
  // Runs source again and reads every row.
  void Load(OdbcConnection& connection, std::uint32_t timeoutSeconds);

  bool IsEmpty() const { return rows.empty(); }
  bool AtBOF() const { return rows.empty() || position < 0; }
  bool AtEOF() const { return rows.empty() || position >= static_cast<std::int64_t>(rows.size()); }
  bool OnRecord() const { return !AtBOF() && !AtEOF(); }
  bool HasChanges() const;
  // The visible column of a name (without regard to ASCII case).
  std::optional<std::size_t> Column(std::string_view name) const;
  // Throws "either BOF or EOF is true" when no record is current.
  std::vector<kwxVariant>& CurrentRow();
  // The value a field shows: an assigned value, else the stored one.
  kwxVariant FieldValue(std::size_t column);
  void Assign(std::size_t column, const kwxVariant& value);

  // Starts a new row at the end and makes it current.
  void BeginNew();
  // Stores the pending changes (INSERT or UPDATE) and keeps them in the row.
  void WriteBack(OdbcConnection& connection, std::uint32_t timeoutSeconds);
  // Deletes the current row from the table and the cache; the next row
  // becomes current.
  void DeleteCurrent(OdbcConnection& connection, std::uint32_t timeoutSeconds);
  // Leaves changes not stored: a new row disappears.
  void DiscardChanges();

 private:
  std::string Quoted(const std::string& name) const;
  // " WHERE ..." finding the current row by its original values.
  std::u16string RowCriteria(std::vector<OdbcParameter>& parameters);
  void RequireChangeable() const;
  // Without key columns the row is found by all its values: they must find
  // exactly one row of the table.
  void RequireUniqueRow(OdbcConnection& connection, std::uint32_t timeoutSeconds);
  char m_quote = '"';
};

}  // namespace script::db::detail
