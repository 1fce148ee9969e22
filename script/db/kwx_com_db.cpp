// kwxComDB's tables of connections and recordsets and the operations behind
// its built-ins (the dispatcher is in kwx_com_db_builtins.cpp).

#include "script/db/kwx_com_db.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "script/core/ansi_text.h"
#include "script/core/disk_path.h"
#include "support/tool/printf_text.h"


kwxComDB::kwxComDB() = default;

kwxComDB::~kwxComDB() { kwxComDB::CloseAll(); }

int kwxComDB::ResolveUnknownName(std::string_view) { return -1; }

void kwxComDB::ResetRunState() { kwxWin32::ResetRunState(); }

// The message is formatted before va_end, as args is invalid after it; the base id and rows are
// passed so that the shared reporter works with this layer's table.
void kwxComDB::ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = tool::vprintfText(format, args);
  va_end(args);
  ReportBuiltinErrorText(kComDBBase, Builtins(), std::move(message));
}

// The constant 0 lets a failing operation keep its text and answer in one return statement. The
// text is copied, so it outlives the connection or recordset it came from.
int kwxComDB::KeepError(const std::string& text) {
  m_lastError = text;
  return 0;
}

// Picks the lowest entry that is empty or holds a closed object, else grows the table: with
// entries open, empty, open it gives index 1, which becomes handle 2. It does not mark the entry
// as taken, so a failed open leaves it free for the next one.
template <class Object>
std::size_t kwxComDB::FreeEntry(std::vector<std::unique_ptr<Object>>& table) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (!table[i] || !table[i]->IsOpen()) return i;
  table.emplace_back();
  return table.size() - 1;
}

// Handle 0 answers 0 without a report or a new last error, so a script that passes on the 0 of a
// failed open still finds that open's message. Other illegal handles are reported by
// RecordsetFromHandle. A nonzero result of the operation becomes 1.
template <class Operation>
int kwxComDB::OnRecordset(int rs, bool keepError, Operation operation) {
  DBRecordset* recordset = rs == 0 ? nullptr : RecordsetFromHandle(rs);
  if (!recordset) return 0;
  if (operation(*recordset)) return 1;
  return keepError ? KeepError(recordset->ErrorText()) : 0;
}

// Unlike in OnRecordset, handle 0 gets no exception here: DatabaseFromHandle reports it as
// illegal.
template <class Operation>
int kwxComDB::OnDatabase(int db, Operation operation) {
  DBDatabase* database = DatabaseFromHandle(db);
  if (!database) return 0;
  return operation(*database) ? 1 : KeepError(database->ErrorText());
}

// --- Handles ---------------------------------------------------------------

kwxComDB::DBDatabase* kwxComDB::DatabaseFromHandle(int db) {
  // Widened before the subtraction, so that even the smallest int cannot overflow. Handle 1 gives
  // index 0; handle 0 gives -1 and fails the range check.
  const std::int64_t index = std::int64_t{db} - 1;
  if (index >= 0 && index < static_cast<std::int64_t>(m_databases.size())) {
    DBDatabase* database = m_databases[static_cast<std::size_t>(index)].get();
    // A closed object counts as no object, the same test by which FreeEntry gives its entry away.
    if (database && database->IsOpen()) return database;
  }
  ReportError("illegal database handle: %d", db);
  return nullptr;
}

kwxComDB::DBRecordset* kwxComDB::RecordsetFromHandle(int rs) {
  const std::int64_t index = std::int64_t{rs} - 1;
  if (index >= 0 && index < static_cast<std::int64_t>(m_recordsets.size())) {
    DBRecordset* recordset = m_recordsets[static_cast<std::size_t>(index)].get();
    if (recordset && recordset->IsOpen()) return recordset;
  }
  ReportError("illegal recorset handle: %d", rs);
  return nullptr;
}

int kwxComDB::OwnerOf(int rs) {
  if (!RecordsetFromHandle(rs)) return 0;
  const auto index = static_cast<std::size_t>(rs - 1);
  return index < m_owners.size() ? m_owners[index] : 0;
}

// --- Connections -------------------------------------------------------------

int kwxComDB::OpenDatabase(std::string_view source, std::string_view password) {
  const std::size_t entry = FreeEntry(m_databases);
  // Opened outside the table and moved in only after success, so a failed open never gets a
  // handle.
  auto database = std::make_unique<DBDatabase>();
  database->SetShowErrors(0);
  if (!database->Open(source, password, 0, 0)) {
    m_lastError = "cannot open database " + std::string(source) + ": " + database->ErrorText();
    m_databases[entry].reset();
    return 0;
  }
  m_databases[entry] = std::move(database);
  return static_cast<int>(entry) + 1;
}

// Recordsets go first, as they were opened on this connection. CloseRecordset zeroes an owner but
// does not shorten m_owners, so the loop's indexes stay valid.
void kwxComDB::CloseDatabase(int db) {
  if (db == 0 || !DatabaseFromHandle(db)) return;
  for (std::size_t i = m_owners.size(); i-- > 0;)
    if (m_owners[i] == db) CloseRecordset(static_cast<int>(i) + 1);
  std::unique_ptr<DBDatabase>& entry = m_databases[static_cast<std::size_t>(db - 1)];
  entry->Close();
  entry.reset();
}

int kwxComDB::BeginTrans(int db) {
  return OnDatabase(db, [](DBDatabase& database) { return database.BeginTrans(); });
}

int kwxComDB::CommitTrans(int db) {
  return OnDatabase(db, [](DBDatabase& database) { return database.CommitTrans(); });
}

int kwxComDB::Rollback(int db) {
  return OnDatabase(db, [](DBDatabase& database) { return database.RollbackTrans(); });
}

int kwxComDB::Execute(int db, std::u16string_view statement) {
  // The connection's text is kept as the last error too: the original left
  // the previous failure's text in place, which then described another call.
  return OnDatabase(db, [&](DBDatabase& database) { return database.ExecuteW(statement); });
}

// --- Recordsets --------------------------------------------------------------

int kwxComDB::OpenTable(int db, std::string_view table) {
  DBDatabase* database = DatabaseFromHandle(db);
  if (!database) return 0;
  const std::size_t entry = FreeEntry(m_recordsets);
  auto recordset = std::make_unique<DBRecordset>();
  if (!recordset->OpenTable(database, table)) {
    m_lastError = "cannot open table " + std::string(table) + ": " + recordset->ErrorText();
    m_recordsets[entry].reset();
    return 0;
  }
  m_recordsets[entry] = std::move(recordset);
  // m_owners runs parallel to m_recordsets and is widened on demand: entry 2 needs a size of 3.
  // CloseDatabase and OwnerOf rely on this link.
  if (m_owners.size() <= entry) m_owners.resize(entry + 1, 0);
  m_owners[entry] = db;
  return static_cast<int>(entry) + 1;
}

int kwxComDB::Select(int db, std::u16string_view statement, int mode) {
  DBDatabase* database = DatabaseFromHandle(db);
  if (!database) return 0;
  const std::size_t entry = FreeEntry(m_recordsets);
  auto recordset = std::make_unique<DBRecordset>();
  // Bits above bit 0 are dropped: mode 3 opens like 1, and 2 like 0.
  if (!recordset->OpenQueryW(database, statement, mode & 1)) {
    m_lastError = "cannot execute " + script::ansiFromWide(statement) + ": " + recordset->ErrorText();
    m_recordsets[entry].reset();
    return 0;
  }
  m_recordsets[entry] = std::move(recordset);
  if (m_owners.size() <= entry) m_owners.resize(entry + 1, 0);
  m_owners[entry] = db;
  return static_cast<int>(entry) + 1;
}

void kwxComDB::CloseRecordset(int rs) {
  if (rs == 0 || !RecordsetFromHandle(rs)) return;
  const auto index = static_cast<std::size_t>(rs - 1);
  m_recordsets[index]->Close();
  m_recordsets[index].reset();
  // 0 is no database handle, so a later CloseDatabase passes this entry by.
  if (index < m_owners.size()) m_owners[index] = 0;
}

// Recordsets close before the connections they were opened on. The entries are walked directly and
// not by handle, so a closed object raises no illegal-handle report. Once the tables are cleared,
// the next open gets handle 1 again; the last error stays.
void kwxComDB::CloseAll() {
  for (std::size_t i = m_recordsets.size(); i-- > 0;)
    if (m_recordsets[i]) {
      m_recordsets[i]->Close();
      m_recordsets[i].reset();
    }
  for (std::size_t i = m_databases.size(); i-- > 0;)
    if (m_databases[i]) {
      m_databases[i]->Close();
      m_databases[i].reset();
    }
  m_recordsets.clear();
  m_databases.clear();
  m_owners.clear();
}

int kwxComDB::IsEmpty(int rs) {
  if (rs == 0) return 1;
  DBRecordset* recordset = RecordsetFromHandle(rs);
  return !recordset || recordset->IsEmpty() ? 1 : 0;
}

// Like the other three moves, passes false: a failed move answers 0 and leaves the last-error text
// as it was.
int kwxComDB::First(int rs) {
  return OnRecordset(rs, false, [](DBRecordset& recordset) { return recordset.MoveFirst(); });
}

int kwxComDB::Prev(int rs) {
  return OnRecordset(rs, false, [](DBRecordset& recordset) { return recordset.MovePrev(); });
}

int kwxComDB::Next(int rs) {
  return OnRecordset(rs, false, [](DBRecordset& recordset) { return recordset.MoveNext(); });
}

int kwxComDB::Last(int rs) {
  return OnRecordset(rs, false, [](DBRecordset& recordset) { return recordset.MoveLast(); });
}

// --- Records -----------------------------------------------------------------

int kwxComDB::AddNew(int rs) {
  return OnRecordset(rs, true, [](DBRecordset& recordset) { return recordset.AddNew(); });
}

int kwxComDB::Edit(int rs) {
  return OnRecordset(rs, true, [](DBRecordset& recordset) { return recordset.Edit(); });
}

int kwxComDB::Update(int rs) {
  return OnRecordset(rs, true, [](DBRecordset& recordset) { return recordset.Update(); });
}

int kwxComDB::Delete(int rs) {
  return OnRecordset(rs, true, [](DBRecordset& recordset) { return recordset.Delete(); });
}

int kwxComDB::PutValue(int rs, std::string_view field, const kwxVariant& value) {
  return OnRecordset(rs, true, [&](DBRecordset& recordset) { return recordset.PutValue(field, value); });
}

int kwxComDB::GetValue(int rs, std::string_view field, kwxVariant& variable) {
  // Set first, so that every path that answers 0 leaves the integer 0 and no old value.
  variable.InitInt(0);
  DBRecordset* recordset = RecordsetFromHandle(rs);
  if (!recordset) return 0;
  kwxVariant value;
  if (!recordset->GetFieldValue(field, value)) return KeepError(recordset->ErrorText());
  switch (value.Type()) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_INT: case VT_UI4: case VT_UINT:
      variable.InitInt(value.ToInt());
      return 1;
    case VT_BOOL:
      // Only the low 16 bits make up a VARIANT_BOOL; its true value -1 becomes 1 for scripts.
      variable.InitInt((value.IntValue() & 0xFFFF) != 0 ? 1 : 0);
      return 1;
    case VT_R4: case VT_R8:
      variable.InitDouble(value.ToDouble());
      return 1;
    case VT_DATE:
      // A date reaches scripts as a real, the day count of OLE dates: 2.5 is noon on 1 January
      // 1900. RunPutDateTime accepts such a real back.
      variable.InitDouble(value.GetDouble());
      return 1;
    case VT_BSTR:
      variable = value;
      return 1;
    case VT_NULL:
      // A null field is not treated as an error: the answer is 0, but no text is kept.
      return 0;
    default:
      // Byte arrays are handed over as they are; other types, 64-bit integers among them, end in
      // the error text.
      if (value.Type() == (VT_ARRAY | VT_UI1)) {
        variable = value;
        return 1;
      }
      char text[80];
      std::snprintf(text, sizeof text, "unsupported type of field: COleVarinat::vt == %d", value.Type());
      return KeepError(text);
  }
}

// --- Files and BLOB fields ---------------------------------------------------

int kwxComDB::PutFileAsBLOB(int rs, std::string_view field, std::string_view path) {
  DBRecordset* recordset = rs == 0 ? nullptr : RecordsetFromHandle(rs);
  if (!recordset) return 0;
  std::ifstream file(script::detail::diskPath(path), std::ios::binary);
  if (!file) return 0;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  file.seekg(0, std::ios::beg);
  if (size < 0 || !file) return KeepError("cannot get size of file " + std::string(path));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.read(reinterpret_cast<char*>(bytes.data()), size);
  // A short read is refused, so the field does not get part of a file. An empty file passes, with
  // 0 equal to 0, and gives an empty array.
  if (file.gcount() != size) return KeepError("cannot read file " + std::string(path));
  return recordset->PutBinary(field, bytes) ? 1 : KeepError(recordset->ErrorText());
}

int kwxComDB::GetFileAsBLOB(int rs, std::string_view field, std::string_view path) {
  DBRecordset* recordset = RecordsetFromHandle(rs);
  if (!recordset) return 0;
  std::vector<std::uint8_t> bytes;
  // The field is read before the file is opened: opening truncates, so a failed read must not cost
  // an existing file its content.
  if (!recordset->GetField(field, bytes)) return KeepError(recordset->ErrorText());
  std::ofstream file(script::detail::diskPath(path), std::ios::binary | std::ios::trunc);
  if (!file) return KeepError("cannot create file " + std::string(path));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer; a write error may show only then, so the stream is tested
  // afterwards.
  file.close();
  if (!file) return KeepError("cannot write file " + std::string(path));
  return 1;
}
