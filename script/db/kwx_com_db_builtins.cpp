// kwxComDB's rows and their runners: each runner pops its arguments last
// first, calls its operation and pushes one result.

#include <iterator>

#include "script/core/ole_date.h"
#include "script/db/kwx_com_db.h"

// ORDER: the row at position k has the id 0x100300 + k + 1.
constexpr BuiltinRow<kwxComDB> kwxComDB::kBuiltinRows[] = {
    {"dbOpenDatabase*3", &kwxComDB::RunOpenDatabase},
    {"dbCloseDatabase*1", &kwxComDB::RunCloseDatabase},
    {"dbBeginTrans*1", &kwxComDB::RunBeginTrans},
    {"dbCommitTrans*1", &kwxComDB::RunCommitTrans},
    {"dbRollback*1", &kwxComDB::RunRollback},
    {"dbOpenTable*2", &kwxComDB::RunOpenTable},
    {"dbSelect*2", &kwxComDB::RunSelect2},
    {"dbSelect*3", &kwxComDB::RunSelect3},
    {"dbCloseRecordset*1", &kwxComDB::RunCloseRecordset},
    {"dbIsEmpty*1", &kwxComDB::RunIsEmpty},
    {"dbFirst*1", &kwxComDB::RunFirst},
    {"dbPrev*1", &kwxComDB::RunPrev},
    {"dbNext*1", &kwxComDB::RunNext},
    {"dbLast*1", &kwxComDB::RunLast},
    {"dbGetValue*3", &kwxComDB::RunGetValue},
    {"dbCloseAll*0", &kwxComDB::RunCloseAll},
    {"dbGetDB*1", &kwxComDB::RunGetDB},
    {"dbAddNew*1", &kwxComDB::RunAddNew},
    {"dbEdit*1", &kwxComDB::RunEdit},
    {"dbUpdate*1", &kwxComDB::RunUpdate},
    {"dbPutValue*3", &kwxComDB::RunPutValue},
    {"dbDelete*1", &kwxComDB::RunDelete},
    {"dbLastError*0", &kwxComDB::RunLastError},
    {"dbExecute*2", &kwxComDB::RunExecute},
    {"dbPutDateTime*3", &kwxComDB::RunPutDateTime},
    {"dbGetFileAsBLOB*3", &kwxComDB::RunGetFileAsBLOB},
    {"dbPutFileAsBLOB*3", &kwxComDB::RunPutFileAsBLOB},
};

std::span<const BuiltinRow<kwxComDB>> kwxComDB::Builtins() { return kBuiltinRows; }

// The lower layer registers its rows before this one adds its own. Ids count from the base plus 1:
// dbOpenDatabase*3 is 0x100301 and the 27th row, dbPutFileAsBLOB*3, is 0x10031B.
void kwxComDB::RegisterBuiltins() {
  kwxWin32::RegisterBuiltins();
  RegisterRows(kComDBBase, Builtins());
}

// An id without a row here is handed down to kwxWin32, so this layer answers only for its own
// table.
int kwxComDB::CallBuiltin(int id) {
  const BuiltinRow<kwxComDB>* row = RowOf(id, kComDBBase, Builtins());
  if (!row) return kwxWin32::CallBuiltin(id);
  return RunRow(id, kComDBBase, *row, true);
}

int kwxComDB::RunOpenDatabase() {
  // The third argument must still leave the stack, or the next pop would take it for the password.
  PopInt();  // not used
  const std::string password = PopText();
  const std::string source = PopText();
  PushInt(OpenDatabase(source, password));
  return 0;
}

int kwxComDB::RunCloseDatabase() {
  CloseDatabase(PopInt());
  // CloseDatabase has no result; the 0 gives the call the one result it must push.
  PushInt(0);
  return 0;
}

int kwxComDB::RunBeginTrans() {
  PushInt(BeginTrans(PopInt()));
  return 0;
}

int kwxComDB::RunCommitTrans() {
  PushInt(CommitTrans(PopInt()));
  return 0;
}

int kwxComDB::RunRollback() {
  PushInt(Rollback(PopInt()));
  return 0;
}

int kwxComDB::RunOpenTable() {
  // Popped in a statement of its own: C++ leaves the evaluation order of a call's arguments open,
  // so two pops inside one call could run in either order.
  const std::string table = PopText();
  PushInt(OpenTable(PopInt(), table));
  return 0;
}

int kwxComDB::RunSelect2() {
  // A view does not own its text, so the statement is copied before the next pop touches the
  // stack.
  const std::u16string statement(PopStringView());
  // Mode 0 leaves the read-only bit clear.
  PushInt(Select(PopInt(), statement, 0));
  return 0;
}

int kwxComDB::RunSelect3() {
  // The mode is the last argument and so the first one popped.
  const int mode = PopInt();
  const std::u16string statement(PopStringView());
  PushInt(Select(PopInt(), statement, mode));
  return 0;
}

int kwxComDB::RunCloseRecordset() {
  CloseRecordset(PopInt());
  PushInt(0);
  return 0;
}

int kwxComDB::RunIsEmpty() {
  PushInt(IsEmpty(PopInt()));
  return 0;
}

int kwxComDB::RunFirst() {
  PushInt(First(PopInt()));
  return 0;
}

int kwxComDB::RunPrev() {
  PushInt(Prev(PopInt()));
  return 0;
}

int kwxComDB::RunNext() {
  PushInt(Next(PopInt()));
  return 0;
}

int kwxComDB::RunLast() {
  PushInt(Last(PopInt()));
  return 0;
}

int kwxComDB::RunGetValue() {
  // A reference to the script's own variable: GetValue writes the field's value there, while the
  // pushed integer only tells success.
  kwxVariant& variable = PopVarRef();
  const std::string field = PopText();
  PushInt(GetValue(PopInt(), field, variable));
  return 0;
}

int kwxComDB::RunCloseAll() {
  CloseAll();
  PushInt(0);
  return 0;
}

int kwxComDB::RunGetDB() {
  PushInt(OwnerOf(PopInt()));
  return 0;
}

int kwxComDB::RunAddNew() {
  PushInt(AddNew(PopInt()));
  return 0;
}

int kwxComDB::RunEdit() {
  PushInt(Edit(PopInt()));
  return 0;
}

int kwxComDB::RunUpdate() {
  PushInt(Update(PopInt()));
  return 0;
}

int kwxComDB::RunPutValue() {
  const kwxVariant value = PopValue();
  const std::string field = PopText();
  PushInt(PutValue(PopInt(), field, value));
  return 0;
}

int kwxComDB::RunDelete() {
  PushInt(Delete(PopInt()));
  return 0;
}

int kwxComDB::RunLastError() {
  // Reading does not clear the text, and a successful call does not either: it stays until the
  // next failure that is kept.
  PushStr(LastError());
  return 0;
}

int kwxComDB::RunExecute() {
  const std::u16string statement(PopStringView());
  PushInt(Execute(PopInt(), statement));
  return 0;
}

int kwxComDB::RunPutDateTime() {
  // Only a date or a real is a date; the field is then written as a date.
  const kwxVariant value = PopValue();
  const std::string field = PopText();
  const int rs = PopInt();
  // All three arguments are off the stack by now, so this early answer leaves just its result
  // there. The recordset handle has not been checked yet.
  if (value.Type() != VT_DATE && value.Type() != VT_R8) {
    m_lastError = "argument should be as DATE";
    PushInt(0);
    return 0;
  }
  kwxVariant date;
  // A real holds the same day count as a date and only needs the date type: 36526.0 becomes 1
  // January 2000.
  date.InitDate(value.GetDouble());
  PushInt(PutValue(rs, field, date));
  return 0;
}

int kwxComDB::RunGetFileAsBLOB() {
  const std::string path = PopText();
  const std::string field = PopText();
  PushInt(GetFileAsBLOB(PopInt(), field, path));
  return 0;
}

int kwxComDB::RunPutFileAsBLOB() {
  const std::string path = PopText();
  const std::string field = PopText();
  // Success means that the bytes wait in the current record; dbUpdate*1 has to follow to store
  // them in the table.
  PushInt(PutFileAsBLOB(PopInt(), field, path));
  return 0;
}
