// kwxComDB's table of built-ins and its dispatcher: each case pops its
// arguments last first, calls its operation and pushes one result.

#include <iterator>

#include "script/core/ole_date.h"
#include "script/db/kwx_com_db.h"

namespace {

// ORDER: the entry at position k has the id 0x100300 + k + 1.
constexpr const char* kComDBNames[] = {
    "dbOpenDatabase*3", "dbCloseDatabase*1", "dbBeginTrans*1",   "dbCommitTrans*1",  "dbRollback*1",
    "dbOpenTable*2",    "dbSelect*2",        "dbSelect*3",       "dbCloseRecordset*1", "dbIsEmpty*1",
    "dbFirst*1",        "dbPrev*1",          "dbNext*1",         "dbLast*1",         "dbGetValue*3",
    "dbCloseAll*0",     "dbGetDB*1",         "dbAddNew*1",       "dbEdit*1",         "dbUpdate*1",
    "dbPutValue*3",     "dbDelete*1",        "dbLastError*0",    "dbExecute*2",      "dbPutDateTime*3",
    "dbGetFileAsBLOB*3", "dbPutFileAsBLOB*3",
};
static_assert(std::size(kComDBNames) == 27, "kwxComDB offers 27 built-ins");

enum ComDBBuiltin {
  kOpenDatabase = 1, kCloseDatabase, kBeginTrans, kCommitTrans, kRollback,
  kOpenTable, kSelect2, kSelect3, kCloseRecordset, kIsEmpty,
  kFirst, kPrev, kNext, kLast, kGetValue,
  kCloseAllDatabases, kGetDB, kAddNew, kEdit, kUpdate,
  kPutValue, kDelete, kLastError, kExecute, kPutDateTime,
  kGetFileAsBLOB, kPutFileAsBLOB,
};

}  // namespace

std::span<const char* const> kwxComDB::BuiltinNames() { return kComDBNames; }

void kwxComDB::RegisterBuiltins() {
  kwxWin32::RegisterBuiltins();
  RegisterTable(kComDBBase, kComDBNames);
}

int kwxComDB::CallBuiltin(int id) {
  if (!InTable(id, kComDBBase, kComDBNames)) return kwxWin32::CallBuiltin(id);
  return RunBuiltin(id, kComDBNames[id - kComDBBase - 1], true, [&] { return RunOwn(id - kComDBBase); });
}

int kwxComDB::RunOwn(int position) {
  switch (position) {
    case kOpenDatabase: {
      PopInt();  // not used
      const std::string password = PopText();
      const std::string source = PopText();
      PushInt(OpenDatabase(source, password));
      break;
    }
    case kCloseDatabase:
      CloseDatabase(PopInt());
      PushInt(0);
      break;
    case kBeginTrans: PushInt(BeginTrans(PopInt())); break;
    case kCommitTrans: PushInt(CommitTrans(PopInt())); break;
    case kRollback: PushInt(Rollback(PopInt())); break;
    case kOpenTable: {
      const std::string table = PopText();
      PushInt(OpenTable(PopInt(), table));
      break;
    }
    case kSelect2: {
      const std::u16string statement(PopStringView());
      PushInt(Select(PopInt(), statement, 0));
      break;
    }
    case kSelect3: {
      const int mode = PopInt();
      const std::u16string statement(PopStringView());
      PushInt(Select(PopInt(), statement, mode));
      break;
    }
    case kCloseRecordset:
      CloseRecordset(PopInt());
      PushInt(0);
      break;
    case kIsEmpty: PushInt(IsEmpty(PopInt())); break;
    case kFirst: PushInt(First(PopInt())); break;
    case kPrev: PushInt(Prev(PopInt())); break;
    case kNext: PushInt(Next(PopInt())); break;
    case kLast: PushInt(Last(PopInt())); break;
    case kGetValue: {
      kwxVariant& variable = PopVarRef();
      const std::string field = PopText();
      PushInt(GetValue(PopInt(), field, variable));
      break;
    }
    case kCloseAllDatabases:
      CloseAll();
      PushInt(0);
      break;
    case kGetDB: PushInt(OwnerOf(PopInt())); break;
    case kAddNew: PushInt(AddNew(PopInt())); break;
    case kEdit: PushInt(Edit(PopInt())); break;
    case kUpdate: PushInt(Update(PopInt())); break;
    case kPutValue: {
      const kwxVariant value = PopValue();
      const std::string field = PopText();
      PushInt(PutValue(PopInt(), field, value));
      break;
    }
    case kDelete: PushInt(Delete(PopInt())); break;
    case kLastError: PushStr(LastError()); break;
    case kExecute: {
      const std::u16string statement(PopStringView());
      PushInt(Execute(PopInt(), statement));
      break;
    }
    case kPutDateTime: {
      // Only a date or a real is a date; the field is then written as a date.
      const kwxVariant value = PopValue();
      const std::string field = PopText();
      const int rs = PopInt();
      if (value.Type() != VT_DATE && value.Type() != VT_R8) {
        m_lastError = "argument should be as DATE";
        PushInt(0);
        break;
      }
      kwxVariant date;
      date.InitDate(value.GetDouble());
      PushInt(PutValue(rs, field, date));
      break;
    }
    case kGetFileAsBLOB: {
      const std::string path = PopText();
      const std::string field = PopText();
      PushInt(GetFileAsBLOB(PopInt(), field, path));
      break;
    }
    case kPutFileAsBLOB: {
      const std::string path = PopText();
      const std::string field = PopText();
      PushInt(PutFileAsBLOB(PopInt(), field, path));
      break;
    }
    default:
      return -1;
  }
  return 0;
}
