// DBRecordset: lifetime, opening, position and record changes. Field access
// is in recordset_fields.cpp, finding and seeking in recordset_find.cpp.

#include "script/db/db_recordset.h"

#include <new>

#include "script/core/ansi_text.h"
#include "script/db/db_database.h"
#include "script/db/db_error.h"
#include "script/db/detail/recordset_guard.h"

namespace script::db {

DBRecordset::DBRecordset() = default;

// During destruction the virtual call reaches this class's own Close, so an override in a derived
// class does not run here.
DBRecordset::~DBRecordset() { Close(); }

int DBRecordset::Failed(const DbFailure& failure) { return Failed(errorText(failure)); }

int DBRecordset::Failed(std::string text) {
  // The text is stored before the flag is looked at, so ErrorText() has it even when no box is
  // shown.
  m_errorText = std::move(text);
  ShowError();
  return 0;
}

void DBRecordset::ShowError() {
  if (GetShowErrors()) showDatabaseError(m_errorText);
}

// The flag is kept in the database, so setting it here changes it for the other recordsets bound
// to the same one. Without a bound database the call has no effect.
void DBRecordset::SetShowErrors(int flag) {
  if (m_database) m_database->SetShowErrors(flag);
}

int DBRecordset::GetShowErrors() const { return m_database ? m_database->GetShowErrors() : 1; }

// --- Lifetime -----------------------------------------------------------------

int DBRecordset::Create() {
  if (m_cursor) Close();
  try {
    m_cursor = std::make_unique<detail::RecordsetCursor>();
  } catch (const std::bad_alloc&) {
    // Set directly rather than through Failed, so this failure leaves a text but shows no box.
    m_errorText = "No Memory";
    return 0;
  }
  return 1;
}

void DBRecordset::Release() {
  m_cursor.reset();
  m_database = nullptr;
}

void DBRecordset::Close() {
  // Changes not yet written are dropped here, not saved. Call Update, or move to another record,
  // before closing if they are to be kept.
  if (m_cursor) m_cursor->DiscardChanges();
  Release();
}

// --- Opening --------------------------------------------------------------------

int DBRecordset::OpenStatement(DBDatabase* database, std::u16string_view statement, bool readOnly,
                               const std::string_view* table) {
  // The former records are closed before the database is checked, so even a failed open leaves
  // nothing of them.
  if (m_cursor) Close();
  if (!database || !database->IsOpen()) return Failed("Database is not connected");
  if (!Create()) return 0;
  // Must follow Create, which may call Close and thereby unbind the database.
  m_database = database;
  try {
    m_cursor->readOnly = readOnly;
    if (table) {
      m_cursor->LoadTable(*database->Connection(), database->CommandTimeout(), *table);
    } else {
      m_cursor->source.assign(statement);
      m_cursor->LoadStatement(*database->Connection(), database->CommandTimeout());
    }
  } catch (const DbFailure& failure) {
    // Failed comes before Release because it asks the bound database whether to show the box;
    // after Release that answer would be 1 regardless of the owner's choice.
    Failed(failure);
    Release();
    return 0;
  } catch (const std::bad_alloc&) {
    Failed("No Memory");
    Release();
    return 0;
  }
  return 1;
}

int DBRecordset::OpenTable(DBDatabase* database, std::string_view table) {
  // The empty statement is not used, since a table pointer makes OpenStatement load the table
  // instead.
  return OpenStatement(database, {}, false, &table);
}

int DBRecordset::OpenQueryExW(DBDatabase* database, std::u16string_view statement, int cursorType, int lockType) {
  // Every cursor type reads all rows here; a read-only lock (1) refuses changes.
  static_cast<void>(cursorType);
  return OpenStatement(database, statement, lockType == 1, nullptr);
}

int DBRecordset::OpenQueryExA(DBDatabase* database, std::string_view statement, int cursorType, int lockType) {
  return OpenQueryExW(database, script::wideFromAnsi(statement), cursorType, lockType);
}

int DBRecordset::OpenQueryW(DBDatabase* database, std::u16string_view statement, int readOnly) {
  // Only the lock type matters in the end: 1 makes the recordset read-only, 2 leaves it updatable.
  return readOnly ? OpenQueryExW(database, statement, 0, 1) : OpenQueryExW(database, statement, 2, 2);
}

int DBRecordset::OpenQueryA(DBDatabase* database, std::string_view statement, int readOnly) {
  return OpenQueryW(database, script::wideFromAnsi(statement), readOnly);
}

int DBRecordset::SelectW(DBDatabase* database, std::string_view table, std::u16string_view condition,
                         std::string_view order, std::string_view columns, int readOnly) {
  // The parts are joined as given, so names that need brackets must arrive with them. Table
  // "Users", condition "Age>5", order "Name" and no columns give "SELECT * FROM Users WHERE Age>5
  // ORDER BY Name".
  std::u16string statement = u"SELECT " + script::wideFromAnsi(columns.empty() ? std::string_view("*") : columns) +
                             u" FROM " + script::wideFromAnsi(table);
  if (!condition.empty()) statement.append(u" WHERE ").append(condition);
  if (!order.empty()) statement.append(u" ORDER BY ").append(script::wideFromAnsi(order));
  return OpenQueryW(database, statement, readOnly);
}

int DBRecordset::SelectA(DBDatabase* database, std::string_view table, std::string_view condition,
                         std::string_view order, std::string_view columns, int readOnly) {
  return SelectW(database, table, script::wideFromAnsi(condition), order, columns, readOnly);
}

int DBRecordset::SelectForEditA(DBDatabase* database, std::string_view table, std::string_view condition,
                                std::string_view order, std::string_view columns) {
  return SelectA(database, table, condition, order, columns, 0);
}

int DBRecordset::SelectForEditW(DBDatabase* database, std::string_view table, std::u16string_view condition,
                                std::string_view order, std::string_view columns) {
  return SelectW(database, table, condition, order, columns, 0);
}

int DBRecordset::SelectReadOnlyA(DBDatabase* database, std::string_view table, std::string_view condition,
                                 std::string_view order, std::string_view columns) {
  return SelectA(database, table, condition, order, columns, 1);
}

int DBRecordset::SelectReadOnlyW(DBDatabase* database, std::string_view table, std::u16string_view condition,
                                 std::string_view order, std::string_view columns) {
  return SelectW(database, table, condition, order, columns, 1);
}

int DBRecordset::Requery() {
  if (!m_cursor) return Failed("Recordset is not opened");
  // The ID has to be read before the reload replaces the rows. 0 stands for "no record to return
  // to", so a record whose ID is 0 is not looked up again.
  const int id = HasField("ID") && m_cursor->OnRecord() ? GetId() : 0;
  const int done = OnCursor([&](detail::RecordsetCursor& cursor) {
    // Pending changes are given up, not written, before the rows are read afresh.
    cursor.DiscardChanges();
    cursor.Load(*m_database->Connection(), m_database->CommandTimeout());
    return 1;
  });
  // The answer of the search is ignored: a requery counts as done even if the former record no
  // longer exists.
  if (done && id != 0) FindById(id);
  return done;
}

std::u16string DBRecordset::Statement() const { return m_cursor ? m_cursor->source : std::u16string(); }

// --- Position -------------------------------------------------------------------

bool DBRecordset::IsBOF() const { return !m_cursor || m_cursor->AtBOF(); }

bool DBRecordset::IsEOF() const { return !m_cursor || m_cursor->AtEOF(); }

// A closed recordset counts as empty too, since both marks answer true without a cursor.
int DBRecordset::IsEmpty() const { return IsBOF() && IsEOF() ? 1 : 0; }

int DBRecordset::MoveFirst() {
  return OnCursor([&](detail::RecordsetCursor& cursor) {
    if (cursor.IsEmpty()) return 0;
    // Pending changes belong to the record being left, so they are written before the position
    // changes. If the write throws, the assignment below is not reached and the cursor stays where
    // it was.
    if (cursor.OnRecord()) cursor.WriteBack(*m_database->Connection(), m_database->CommandTimeout());
    cursor.position = 0;
    return 1;
  });
}

int DBRecordset::MoveLast() {
  return OnCursor([&](detail::RecordsetCursor& cursor) {
    if (cursor.IsEmpty()) return 0;
    if (cursor.OnRecord()) cursor.WriteBack(*m_database->Connection(), m_database->CommandTimeout());
    // Positions count from 0, so three rows give 2. The size is made signed first because the
    // position is a signed number.
    cursor.position = static_cast<std::int64_t>(cursor.rows.size()) - 1;
    return 1;
  });
}

int DBRecordset::MovePrev() {
  return OnCursor([&](detail::RecordsetCursor& cursor) {
    if (cursor.AtBOF()) return 0;
    if (cursor.OnRecord()) cursor.WriteBack(*m_database->Connection(), m_database->CommandTimeout());
    // Stepping back from the first record does move, onto the begin mark, but answers 0.
    --cursor.position;
    return cursor.AtBOF() ? 0 : 1;
  });
}

int DBRecordset::MoveNext() {
  return OnCursor([&](detail::RecordsetCursor& cursor) {
    if (cursor.AtEOF()) return 0;
    if (cursor.OnRecord()) cursor.WriteBack(*m_database->Connection(), m_database->CommandTimeout());
    // After MoveFirst on three rows, two calls answer 1 and the third answers 0, having moved onto
    // the end mark. A loop can therefore run on the answer alone.
    ++cursor.position;
    return cursor.AtEOF() ? 0 : 1;
  });
}

// --- Changes ----------------------------------------------------------------------

int DBRecordset::AddNew() {
  return OnCursor([&](detail::RecordsetCursor& cursor) {
    // Changes of the record being left are written first; the new record itself waits for a later
    // write such as Update.
    if (cursor.OnRecord()) cursor.WriteBack(*m_database->Connection(), m_database->CommandTimeout());
    cursor.BeginNew();
    return 1;
  });
}

// Nothing is locked, copied or marked here, so changes can be made without calling it.
int DBRecordset::Edit() {
  if (!m_cursor) return Failed("Recordset is not opened");
  return m_cursor->IsEmpty() ? 0 : 1;
}

int DBRecordset::Update() {
  return OnCursor([&](detail::RecordsetCursor& cursor) {
    cursor.WriteBack(*m_database->Connection(), m_database->CommandTimeout());
    return 1;
  });
}

int DBRecordset::Delete() {
  return OnCursor([&](detail::RecordsetCursor& cursor) {
    if (cursor.IsEmpty()) return 0;
    // The record after the deleted one becomes current, as a move after the
    // deletion would make it.
    static_cast<void>(m_moveAfterDelete);
    // Unlike the moves, this does not write pending changes first, as the record is about to go.
    cursor.DeleteCurrent(*m_database->Connection(), m_database->CommandTimeout());
    return 1;
  });
}

}  // namespace script::db
