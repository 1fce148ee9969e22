#pragma once
// DBRecordset: the records of a table or a statement, opened on a DBDatabase.
// The records are read into a cache when the recordset opens, so moving
// forwards and backwards, the begin (BOF) and end (EOF) marks, finds and
// seeks work on every driver. Changes of an updatable recordset are written
// back to its table, the record found by its primary key, the driver's row
// identifier, or else all of its original values. Every failure is caught:
// the operation answers 0 and keeps an error text, shown in a message box
// when the database's flag says so.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/core/values.h"

namespace script::db {

class DBDatabase;
class DbFailure;
namespace detail {
struct RecordsetCursor;
}

class DBRecordset {
 public:
  DBRecordset();
  virtual ~DBRecordset();
  DBRecordset(const DBRecordset&) = delete;
  DBRecordset& operator=(const DBRecordset&) = delete;

  // --- Lifetime -------------------------------------------------------------
  // A fresh, empty cursor (an open recordset is closed first).
  virtual int Create();
  // Drops the cursor and unbinds the database.
  virtual void Release();
  virtual void Close();
  virtual bool IsOpen() const { return m_cursor != nullptr; }
  // The database's flag; 1 while none is bound.
  virtual void SetShowErrors(int flag);
  virtual int GetShowErrors() const;

  // --- Opening ----------------------------------------------------------------
  // The whole table, updatable.
  virtual int OpenTable(DBDatabase* database, std::string_view table);
  // A statement with an ADO cursor type (0 forward-only to 3 static, else
  // unspecified) and lock type (1 read-only to 4, else unspecified); lock
  // type 1 makes the recordset read-only.
  virtual int OpenQueryExA(DBDatabase* database, std::string_view statement, int cursorType, int lockType);
  virtual int OpenQueryExW(DBDatabase* database, std::u16string_view statement, int cursorType, int lockType);
  virtual int OpenQueryA(DBDatabase* database, std::string_view statement, int readOnly);
  virtual int OpenQueryW(DBDatabase* database, std::u16string_view statement, int readOnly);
  // "SELECT columns FROM table [WHERE condition] [ORDER BY order]" ("*" for
  // no columns).
  virtual int SelectA(DBDatabase* database, std::string_view table, std::string_view condition,
                      std::string_view order, std::string_view columns, int readOnly);
  virtual int SelectW(DBDatabase* database, std::string_view table, std::u16string_view condition,
                      std::string_view order, std::string_view columns, int readOnly);
  int SelectForEditA(DBDatabase* database, std::string_view table, std::string_view condition, std::string_view order,
                     std::string_view columns);
  int SelectForEditW(DBDatabase* database, std::string_view table, std::u16string_view condition,
                     std::string_view order, std::string_view columns);
  int SelectReadOnlyA(DBDatabase* database, std::string_view table, std::string_view condition,
                      std::string_view order, std::string_view columns);
  int SelectReadOnlyW(DBDatabase* database, std::string_view table, std::u16string_view condition,
                      std::string_view order, std::string_view columns);
  // Runs the statement again; the record with the same "ID" becomes current.
  virtual int Requery();

  // --- Position -------------------------------------------------------------
  virtual bool IsBOF() const;
  virtual bool IsEOF() const;
  virtual int IsEmpty() const;
  virtual int MoveFirst();
  virtual int MoveLast();
  // 0 when already before the first (after the last) record; else moves and
  // answers 1 unless it is then before the first (after the last).
  virtual int MovePrev();
  virtual int MoveNext();

  // --- Fields of the current record -------------------------------------------
  virtual int HasField(std::string_view name);
  virtual int GetFieldValue(std::string_view name, kwxVariant& destination);
  // The value of an array field as its bytes; 0 for any other value.
  virtual int GetField(std::string_view name, std::vector<std::uint8_t>& bytes);
  virtual kwxVariant GetValue(std::string_view name);
  virtual int GetId();
  virtual int GetInt(std::string_view name);
  virtual double GetFloat(std::string_view name);
  virtual double GetDouble(std::string_view name);
  virtual std::string GetString(std::string_view name);
  // Seconds since 1970 of a date field read as local time; -1 on failure.
  virtual std::int32_t GetTime(std::string_view name);
  virtual int GetBinaryText(std::string_view name, std::vector<std::uint8_t>& bytes);
  virtual int GetWString(std::string_view name, std::u16string& text);
  virtual int PutValue(std::string_view name, const kwxVariant& value);
  virtual int PutByte(std::string_view name, int value);
  virtual int PutShort(std::string_view name, int value);
  virtual int PutLong(std::string_view name, std::int32_t value);
  virtual int PutBool(std::string_view name, int value);
  virtual int PutFloat(std::string_view name, float value);
  virtual int PutDouble(std::string_view name, double value);
  virtual int PutString(std::string_view name, std::string_view value);
  virtual int PutWString(std::string_view name, std::u16string_view value);
  virtual int PutTime(std::string_view name, std::int32_t seconds);
  virtual int PutDate(std::string_view name, double date);
  virtual int PutBinary(std::string_view name, std::span<const std::uint8_t> bytes);
  virtual int PutBinaryText(std::string_view name, std::span<const std::uint8_t> bytes);

  // --- Changes ----------------------------------------------------------------
  virtual int AddNew();
  // 1 when there are records: fields are then changed by assigning them.
  virtual int Edit();
  // Writes the changes of the current or new record.
  virtual int Update();
  // Deletes the current record; the next one becomes current.
  virtual int Delete();

  // --- Finding ----------------------------------------------------------------
  // One comparison as ADO writes it: field, operator (= <> < > <= >= LIKE)
  // and a value ('text', #date#, a number).
  virtual int FindFirstA(std::string_view criterion);
  virtual int FindFirstW(std::u16string_view criterion);
  virtual int FindNextA(std::string_view criterion);
  virtual int FindNextW(std::u16string_view criterion);
  virtual int FindPrevA(std::string_view criterion);
  virtual int FindPrevW(std::u16string_view criterion);
  virtual int FindLastA(std::string_view criterion);
  virtual int FindLastW(std::u16string_view criterion);
  virtual int FindFirstEqA(std::string_view field, std::string_view value);
  virtual int FindFirstEqW(std::string_view field, std::u16string_view value);
  virtual int FindById(int id);
  // Seeks along an index of the table with "=", ">=", ">", "<=" or "<" and
  // the first key values; 1 when a record was found.
  virtual int Seek(std::string_view index, std::string_view comparison, std::span<const kwxVariant> keys);
  virtual int Seek3(std::string_view index, std::string_view comparison, const kwxVariant* key1,
                    const kwxVariant* key2 = nullptr, const kwxVariant* key3 = nullptr);

  const std::string& ErrorText() const { return m_errorText; }
  DBDatabase* Database() const { return m_database; }
  // The statement the records came from (empty while closed).
  std::u16string Statement() const;

 protected:
  int Failed(const DbFailure& failure);
  int Failed(std::string text);
  void ShowError();
  // Runs work on the open cursor: 0 with "Recordset is not opened" when there
  // is none, 0 with the failure's text when it fails, else work's answer.
  template <class Work>
  int OnCursor(Work work);

 private:
  // Opens the table when one is given, else the statement.
  int OpenStatement(DBDatabase* database, std::u16string_view statement, bool readOnly, const std::string_view* table);
  // A find from the first record (startAt 1), the last (-1) or the current
  // one (0), skipping skip records first.
  int Find(std::u16string_view criterion, int startAt, std::size_t skip, bool forward);
  // The value of a field of the current record: nothing (after the error
  // text) when it cannot be read.
  std::optional<kwxVariant> FieldValue(std::string_view name);

  kwxVariant m_scratch;
  std::unique_ptr<detail::RecordsetCursor> m_cursor;
  DBDatabase* m_database = nullptr;
  std::string m_errorText;
  int m_moveAfterDelete = 1;
};

}  // namespace script::db
