#pragma once
// kwxComDB: the database layer of the interpreter chain (kwxProc ← kwxWin32 ←
// kwxComDB ← CtxProc …). Its 27 "db" built-ins open connections and
// recordsets, held in two tables and addressed by scripts as handles from 1
// (a closed handle's number comes back), walk and change records, run
// statements and transactions, and move files into and out of BLOB fields.
// A database failure never ends a run: the built-in answers 0 and keeps its
// text for "dbLastError*0". Illegal handles are reported by the error mode,
// as every layer reports them (a message, a state dump or the end of the run).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/db/db_database.h"
#include "script/db/db_recordset.h"
#include "script/win32/kwx_win32.h"

class kwxComDB : public kwxWin32 {
 public:
  static constexpr std::int32_t kComDBBase = 0x100300;
  using DBDatabase = script::db::DBDatabase;
  using DBRecordset = script::db::DBRecordset;

  // The rows of kwxComDB's table, in id order.
  static std::span<const BuiltinRow<kwxComDB>> Builtins();

  kwxComDB();
  // Closes every recordset and connection before anything else is freed.
  ~kwxComDB() override;

  int ResolveUnknownName(std::string_view name) override;
  int CallBuiltin(int id) override;
  void RegisterBuiltins() override;
  void ResetRunState() override;

  // --- Operations of the built-ins -------------------------------------------
  // The object of a handle, else null after "illegal database handle: %d" /
  // "illegal recorset handle: %d".
  virtual DBDatabase* DatabaseFromHandle(int db);
  virtual DBRecordset* RecordsetFromHandle(int rs);
  // The new handle, or 0 with "cannot open database %s: %s".
  virtual int OpenDatabase(std::string_view source, std::string_view password);
  // Closes the recordsets opened on the connection, then the connection.
  virtual void CloseDatabase(int db);
  virtual int BeginTrans(int db);
  virtual int CommitTrans(int db);
  virtual int Rollback(int db);
  virtual int OpenTable(int db, std::string_view table);
  // mode bit 0: read-only.
  virtual int Select(int db, std::u16string_view statement, int mode);
  virtual void CloseRecordset(int rs);
  virtual int IsEmpty(int rs);
  virtual int First(int rs);
  virtual int Prev(int rs);
  virtual int Next(int rs);
  virtual int Last(int rs);
  virtual void CloseAll();
  virtual int AddNew(int rs);
  virtual int Edit(int rs);
  virtual int Update(int rs);
  virtual int Delete(int rs);
  virtual int PutValue(int rs, std::string_view field, const kwxVariant& value);
  // Stores the field's value, converted for scripts, in variable (integer 0
  // when it cannot).
  virtual int GetValue(int rs, std::string_view field, kwxVariant& variable);
  virtual int Execute(int db, std::u16string_view statement);
  virtual int PutFileAsBLOB(int rs, std::string_view field, std::string_view path);
  virtual int GetFileAsBLOB(int rs, std::string_view field, std::string_view path);

  // The owner database handle of a recordset handle; 0 for an illegal one.
  int OwnerOf(int rs);
  const std::string& LastError() const { return m_lastError; }

 protected:
  // A failure of this layer, reported by the error mode with this table.
  void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  static const BuiltinRow<kwxComDB> kBuiltinRows[];
  // The runners of the rows, one per built-in.
  int RunOpenDatabase();
  int RunCloseDatabase();
  int RunBeginTrans();
  int RunCommitTrans();
  int RunRollback();
  int RunOpenTable();
  int RunSelect2();
  int RunSelect3();
  int RunCloseRecordset();
  int RunIsEmpty();
  int RunFirst();
  int RunPrev();
  int RunNext();
  int RunLast();
  int RunGetValue();
  int RunCloseAll();
  int RunGetDB();
  int RunAddNew();
  int RunEdit();
  int RunUpdate();
  int RunPutValue();
  int RunDelete();
  int RunLastError();
  int RunExecute();
  int RunPutDateTime();
  int RunGetFileAsBLOB();
  int RunPutFileAsBLOB();

  // An open on a free entry of a table (the first empty or closed one).
  template <class Object>
  static std::size_t FreeEntry(std::vector<std::unique_ptr<Object>>& table);
  // Runs an operation on a database handle; a failure keeps its text.
  template <class Operation>
  int OnDatabase(int db, Operation operation);
  // Runs an operation on a recordset handle (handle 0: the failure at once);
  // a failure copies the recordset's text into the last error when asked.
  template <class Operation>
  int OnRecordset(int rs, bool keepError, Operation operation);
  // Copies a wrapper's error text into the last-error text; answers 0.
  int KeepError(const std::string& text);

  std::vector<std::unique_ptr<DBDatabase>> m_databases;
  std::vector<std::unique_ptr<DBRecordset>> m_recordsets;
  std::vector<std::int32_t> m_owners;  // database handle of each recordset entry
  std::string m_lastError;
};
