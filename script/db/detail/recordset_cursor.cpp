/*
 * Holds a whole result set in memory with one current position, and writes changes back as INSERT,
 * UPDATE and DELETE statements. LoadTable and LoadStatement both fill the rows through Load, then
 * settle the table and key columns that later changes rely on; an empty table means that changes
 * are refused. Assign collects new values in pending, and WriteBack copies them into the row after
 * the database has accepted them, so a failed write leaves the edit pending. Rows are found by
 * keyColumns or, without any, by all visible values, which must then match exactly one row.
 */
#include "script/db/detail/recordset_cursor.h"

#include "script/core/ansi_text.h"

namespace script::db::detail {
namespace {

constexpr std::uint32_t kNoCurrentRecord = 0x800A0BCDu;

// Folds only ASCII letters, whatever the locale, so "ID" equals "id". Bytes of other UTF-8
// characters must match exactly.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::u16string wide(std::string_view text) { return script::wideFromAnsi(text); }

// The primary-key columns of a table, in key order.
std::vector<std::string> primaryKeyOf(OdbcConnection& connection, std::string_view table) {
  std::vector<std::string> names;
  try {
    OdbcStatement keys(connection, 0);
    // Column 4 of the result is the name of the key column.
    keys.PrimaryKeys(table);
    while (keys.Fetch()) names.push_back(keys.Text(4));
  } catch (const DbFailure&) {
    // Names read before the failure go as well, because part of a key could match several rows.
    names.clear();  // a driver without key information: rows are found by all values
  }
  return names;
}

// The driver's row identifier when it is a pseudo column ("_ROWID_").
std::optional<std::string> rowIdentifierOf(OdbcConnection& connection, std::string_view table) {
  try {
    OdbcStatement identifier(connection, 0);
    identifier.BestRowIdentifier(table);
    // Column 8 tells whether the identifier is a pseudo column and column 2 is its name. Ordinary
    // columns are passed over, since SELECT * delivers them anyway.
    while (identifier.Fetch())
      if (identifier.Integer(8) == SQL_PC_PSEUDO) return identifier.Text(2);
  } catch (const DbFailure&) {
  }
  return std::nullopt;
}

}  // namespace

// A quote character inside the name is doubled so that it does not end the identifier: a"b becomes
// "a""b".
std::string RecordsetCursor::Quoted(const std::string& name) const {
  std::string quoted(1, m_quote);
  for (const char c : name) {
    quoted.push_back(c);
    if (c == m_quote) quoted.push_back(c);
  }
  quoted.push_back(m_quote);
  return quoted;
}

void RecordsetCursor::Load(OdbcConnection& connection, std::uint32_t timeoutSeconds) {
  m_quote = connection.IdentifierQuote();
  OdbcStatement statement(connection, timeoutSeconds);
  statement.Execute(source);
  columns = statement.Columns();
  rows.clear();
  // A statement without a result set has no cursor, and fetching from it would throw.
  if (!columns.empty()) {
    while (statement.Fetch()) {
      std::vector<kwxVariant>& row = rows.emplace_back();
      row.reserve(columns.size());
      // ODBC counts columns from 1. They are read in ascending order, since not every driver can
      // go back to an earlier one.
      for (std::size_t c = 0; c < columns.size(); ++c)
        row.push_back(statement.Value(static_cast<SQLUSMALLINT>(c + 1), columns[c].sqlType));
    }
  }
  // Zero asks for all columns; pending follows visible, so hidden columns can never hold an edit.
  if (visible == 0 || visible > columns.size()) visible = columns.size();
  pending.assign(visible, std::nullopt);
  adding = false;
  position = rows.empty() ? -1 : 0;
}

void RecordsetCursor::LoadTable(OdbcConnection& connection, std::uint32_t timeoutSeconds, std::string_view tableName) {
  table.assign(tableName);
  // The parameter hides the member of the same name.
  this->tableName.assign(tableName);
  const std::vector<std::string> key = primaryKeyOf(connection, tableName);
  // The row identifier is a substitute for a missing key, so it is looked up only then.
  const std::optional<std::string> rowId = key.empty() ? rowIdentifierOf(connection, tableName) : std::nullopt;
  source = wide("SELECT *" + (rowId ? ", " + *rowId : std::string()) + " FROM " + table);
  visible = 0;
  Load(connection, timeoutSeconds);
  if (rowId && !columns.empty()) {
    // The identifier was selected last and is hidden from fields. Three table columns give four in
    // the result: visible becomes 3 and keyColumns holds index 3. Load sized pending for all four,
    // so it is sized again.
    visible = columns.size() - 1;
    pending.assign(visible, std::nullopt);
    keyColumns = {visible};
    return;
  }
  keyColumns.clear();
  for (const std::string& name : key) {
    const std::optional<std::size_t> column = Column(name);
    if (!column) {
      // An incomplete key could match several rows; with none, rows are found by all their values.
      keyColumns.clear();
      break;
    }
    keyColumns.push_back(*column);
  }
}

void RecordsetCursor::LoadStatement(OdbcConnection& connection, std::uint32_t timeoutSeconds) {
  // Clears the count left by an earlier load, which might have hidden a column.
  visible = 0;
  Load(connection, timeoutSeconds);
  table.clear();
  tableName.clear();
  keyColumns.clear();
  // Returning early leaves table empty, which makes RequireChangeable refuse changes. The same
  // happens below when a column has no base table or comes from a different one.
  if (readOnly || columns.empty()) return;
  const std::string& base = columns.front().baseTable;
  for (const OdbcColumn& column : columns)
    if (column.baseTable.empty() || !sameName(column.baseTable, base)) return;
  table = Quoted(base);
  tableName = base;
  for (const std::string& name : primaryKeyOf(connection, base)) {
    const std::optional<std::size_t> column = Column(name);
    if (!column) {
      keyColumns.clear();
      return;
    }
    keyColumns.push_back(*column);
  }
}

bool RecordsetCursor::HasChanges() const {
  for (const std::optional<kwxVariant>& value : pending)
    if (value) return true;
  return false;
}

// Searches the visible columns, so a hidden row identifier is not found. The first of several
// equal names wins.
std::optional<std::size_t> RecordsetCursor::Column(std::string_view name) const {
  for (std::size_t c = 0; c < visible; ++c)
    if (sameName(columns[c].name, name)) return c;
  return std::nullopt;
}

// The reference is valid until rows grows or loses an element.
std::vector<kwxVariant>& RecordsetCursor::CurrentRow() {
  if (!OnRecord())
    throw DbFailure(kNoCurrentRecord, "DBRecordset",
                    "Either BOF or EOF is True, or the current record has been deleted.");
  return rows[static_cast<std::size_t>(position)];
}

// An unsaved edit hides the stored value. The column must be below visible, as pending has no
// entry beyond it.
kwxVariant RecordsetCursor::FieldValue(std::size_t column) {
  const std::vector<kwxVariant>& row = CurrentRow();
  return pending[column] ? *pending[column] : row[column];
}

void RecordsetCursor::Assign(std::size_t column, const kwxVariant& value) {
  // Called for its check alone: without a current record it throws.
  CurrentRow();
  RequireChangeable();
  pending[column] = value;
}

void RecordsetCursor::RequireChangeable() const {
  if (readOnly) throw DbFailure(kNotSupported, "DBRecordset", "The recordset is read-only and cannot be changed.");
  if (table.empty())
    throw DbFailure(kNotSupported, "DBRecordset", "The records come from no single table and cannot be changed.");
}

// Appends a row of NULLs and makes it current; it exists only in memory until WriteBack. Clearing
// pending drops unsaved values of the previous record, so those must be written first.
void RecordsetCursor::BeginNew() {
  RequireChangeable();
  std::vector<kwxVariant> row(columns.size());
  for (kwxVariant& value : row) value.InitNull();
  rows.push_back(std::move(row));
  position = static_cast<std::int64_t>(rows.size()) - 1;
  pending.assign(visible, std::nullopt);
  adding = true;
}

// Builds the WHERE clause from the stored values, not the pending ones, so a row is still found
// while its key is being changed. Parameters are appended, so the caller must add those of earlier
// question marks first.
std::u16string RecordsetCursor::RowCriteria(std::vector<OdbcParameter>& parameters) {
  const std::vector<kwxVariant>& row = CurrentRow();
  std::vector<std::size_t> criteria = keyColumns;
  if (criteria.empty())
    for (std::size_t c = 0; c < visible; ++c) criteria.push_back(c);
  std::string where = " WHERE ";
  for (std::size_t i = 0; i < criteria.size(); ++i) {
    const std::size_t c = criteria[i];
    if (i > 0) where += " AND ";
    where += Quoted(columns[c].name);
    // In SQL "= NULL" is never true, so NULL needs its own test and takes no parameter.
    if (row[c].Type() == VT_NULL) {
      where += " IS NULL";
    } else {
      where += " = ?";
      parameters.push_back(parameterOf(row[c], columns[c].sqlType));
    }
  }
  return wide(where);
}

void RecordsetCursor::RequireUniqueRow(OdbcConnection& connection, std::uint32_t timeoutSeconds) {
  if (!keyColumns.empty()) return;
  // Found by all its values: the row must be the only one that has them.
  std::vector<OdbcParameter> parameters;
  const std::u16string criteria = RowCriteria(parameters);
  OdbcStatement count(connection, timeoutSeconds);
  count.Execute(wide("SELECT COUNT(*) FROM " + table) + criteria, &parameters);
  if (!count.Fetch() || count.Integer(1) != 1)
    throw DbFailure(kNotSupported, "DBRecordset", "The record cannot be told apart from the others of its table.");
}

void RecordsetCursor::WriteBack(OdbcConnection& connection, std::uint32_t timeoutSeconds) {
  // A new record is inserted even when no field was assigned.
  if (!adding && !HasChanges()) return;
  RequireChangeable();
  std::vector<kwxVariant>& row = CurrentRow();
  std::vector<OdbcParameter> parameters;
  std::string names, marks;
  for (std::size_t c = 0; c < visible; ++c) {
    // Leaving out unassigned columns lets the database apply their defaults on an insert and keeps
    // them untouched on an update.
    if (!pending[c]) continue;
    if (!names.empty()) names += ", ", marks += ", ";
    names += Quoted(columns[c].name) + (adding ? "" : " = ?");
    marks += "?";
    parameters.push_back(parameterOf(*pending[c], columns[c].sqlType));
  }
  std::u16string sql;
  if (adding) {
    const std::string values = names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")";
    sql = wide("INSERT INTO " + table + values);
  } else {
    RequireUniqueRow(connection, timeoutSeconds);
    // RowCriteria runs after the loop, so the old values follow the new ones: in SET "Name" = ?
    // WHERE "ID" = ? the new name is first and the stored ID second.
    sql = wide("UPDATE " + table + " SET " + names) + RowCriteria(parameters);
  }
  OdbcStatement statement(connection, timeoutSeconds);
  statement.Execute(sql, &parameters);
  // Another user may have removed the row or changed its key. A count of -1 means the driver
  // cannot tell and is let through.
  if (!adding && statement.RowsAffected() == 0)
    throw DbFailure(kNotSupported, "DBRecordset", "The record to change is no longer in its table.");
  for (std::size_t c = 0; c < visible; ++c)
    if (pending[c]) row[c] = *pending[c];
  pending.assign(visible, std::nullopt);
  adding = false;
}

void RecordsetCursor::DeleteCurrent(OdbcConnection& connection, std::uint32_t timeoutSeconds) {
  CurrentRow();
  // A new record was never sent to the database, so removing it from memory is enough.
  if (!adding) {
    RequireChangeable();
    RequireUniqueRow(connection, timeoutSeconds);
    std::vector<OdbcParameter> parameters;
    const std::u16string sql = wide("DELETE FROM " + table) + RowCriteria(parameters);
    OdbcStatement statement(connection, timeoutSeconds);
    statement.Execute(sql, &parameters);
  }
  // Reached only after the database delete succeeded. position is kept, so the following row, if
  // any, moves into it.
  rows.erase(rows.begin() + position);
  pending.assign(visible, std::nullopt);
  adding = false;
}

void RecordsetCursor::DiscardChanges() {
  if (adding && OnRecord()) rows.erase(rows.begin() + position);
  // The size is taken after the erase: with three stored rows the new one was at 3, and position
  // ends at 3, just past the last row. An edit of an existing row leaves the position alone.
  if (adding) position = static_cast<std::int64_t>(rows.size());
  pending.assign(visible, std::nullopt);
  adding = false;
}

}  // namespace script::db::detail
