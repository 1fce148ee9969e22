// The "db" built-ins through an interpreter of the database layer: handles,
// walking and changing records, values, errors and BLOB files.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "script/db/kwx_com_db.h"
#include "tests/script/core/test_files.h"
#include "tests/script/core/test_proc.h"

namespace kwx_com_db_test {

using namespace script_test;  // this namespace is the file's own
using DbProc = Recording<kwxComDB>;

// Runs the built-ins as a script would: a name with its argument count after "*" is looked up,
// arguments go onto the interpreter's stack, and the result is taken from there. Databases and
// recordsets are known to the tests only by integer handles, which m_proc holds between calls.
// Failures of the database are read through dbLastError, while illegal handles are reported
// through Message() in a way that depends on the error mode.
class DbBuiltins : public db_test::DatabaseFolder {
 protected:
  void SetUp() override {
    DatabaseFolder::SetUp();
    // getValue passes "v" by reference, so the variable has to exist beforehand.
    m_proc.SetVariable("v", txt(u"unset"));
  }
  kwxVariant source(const std::string& file = "test.db") { return ansiText(connection(file)); }
  // Expects the run to go on (code 0). An illegal handle ends it in the default mode, so tests
  // that use one set another mode first or use callBuiltin directly.
  int call(std::string_view name, std::initializer_list<kwxVariant> args) {
    const CallResult r = callBuiltin(m_proc, name, args);
    EXPECT_EQ(r.code, 0) << name << ": " << m_proc.Message();
    return r.value.ToInt();
  }
  // Returns the new handle, or 0 when the connection cannot be opened.
  int open(const std::string& file = "test.db") {
    return call("dbOpenDatabase*3", {source(file), ansiText(""), num(0)});
  }
  // dbGetValue(rs, field, v): the result and v.
  std::string getValue(int rs, const char* field) {
    // Pushes the arguments by hand in script order, because the third must be the variable itself
    // and not its value. The text returned joins result, type and value, such as "1 int 5"; a call
    // that ends the run gives "fails: " and the message.
    m_proc.PushInt(rs);
    m_proc.PushValue(ansiText(field));
    pushVariable(m_proc, "v");
    if (m_proc.CallBuiltin(m_proc.LookupBuiltin("dbGetValue*3")) != 0) return "fails: " + m_proc.Message();
    return std::to_string(m_proc.ValueStack().Pop().value.ToInt()) + " " + describe(*m_proc.VariableValue("v"));
  }
  std::string lastError() { return callBuiltin(m_proc, "dbLastError*0").value.ToCString(); }
  // A failed ASSERT leaves only this helper, not the test that called it.
  void createTable(int db) {
    ASSERT_EQ(call("dbExecute*2", {num(db), txt(u"CREATE TABLE t (ID INTEGER PRIMARY KEY, n INTEGER, big BIGINT, "
                                               u"r REAL, s TEXT, d TIMESTAMP, b BLOB, ok BIT)")}),
              1)
        << lastError();
    // Row 1 has a value in every column. Row 2 is NULL except for its ID, the 0 in ok and b, which
    // is an empty array and not NULL; the BLOB test relies on that difference.
    ASSERT_EQ(call("dbExecute*2", {num(db), txt(u"INSERT INTO t VALUES (1, 5, 5000000000, 2.5, 'äb', "
                                               u"'1900-01-01 12:00:00', X'0102', 1), (2, NULL, NULL, NULL, NULL, "
                                               u"NULL, X'', 0)")}),
              1)
        << lastError();
  }

  // Recording also keeps the lines the interpreter writes, in written, where the error mode 1
  // check finds them.
  DbProc m_proc;
};

TEST_F(DbBuiltins, NamesFollowTheBaseLayers) {
  // The database layer's numbers begin with 0x1003, while StrLen below is found in the base layer.
  // An unknown name gives -1.
  EXPECT_EQ(m_proc.LookupBuiltin("dbOpenDatabase*3"), 0x100301);
  EXPECT_EQ(m_proc.LookupBuiltin("dbPutFileAsBLOB*3"), 0x10031B);
  EXPECT_EQ(m_proc.LookupBuiltin("StrLen*1"), 0x100001);  // down to kwxProc
  EXPECT_EQ(outcomeOf(m_proc, "StrLen*1", {txt(u"abc")}), "int 3");
  EXPECT_EQ(m_proc.LookupBuiltin("dbNothing*0"), -1);
}

TEST_F(DbBuiltins, HandlesStaySmallAndComeBack) {
  EXPECT_EQ(open(), 1);
  EXPECT_EQ(call("dbCloseDatabase*1", {num(1)}), 0);
  // The lowest free number is given out, so 1 returns after its closing, and 2 comes only while 1
  // is in use.
  EXPECT_EQ(open(), 1);
  EXPECT_EQ(open("second.db"), 2);
  // In mode 0 an illegal handle makes the call return 0 and leaves a message, without the
  // built-in's name in front, and the run goes on.
  m_proc.SetErrorMode(0);
  for (const int bad : {3, -1}) {
    EXPECT_EQ(call("dbBeginTrans*1", {num(bad)}), 0);
    EXPECT_EQ(m_proc.Message(), "illegal database handle: " + std::to_string(bad));
  }
  EXPECT_EQ(lastError(), "");  // reports never touch the last error
  // Clears the text left by the loop, so that the empty message below proves that handle 0 was
  // accepted silently.
  m_proc.SetMessage("");
  EXPECT_EQ(call("dbIsEmpty*1", {num(0)}), 1);
  EXPECT_EQ(m_proc.Message(), "");  // silently
  EXPECT_EQ(call("dbGetDB*1", {num(0)}), 0);
  EXPECT_EQ(m_proc.Message(), "illegal recorset handle: 0");

  createTable(1);
  createTable(2);
  const int first = call("dbOpenTable*2", {num(1), ansiText("t")});
  const int second = call("dbOpenTable*2", {num(2), ansiText("t")});
  const int third = call("dbSelect*2", {num(1), txt(u"SELECT * FROM t")});
  // Recordsets are numbered in one series across all connections, apart from the database handles:
  // recordset 2 belongs to database 2, but 3 to database 1.
  EXPECT_EQ(std::vector<int>({first, second, third}), std::vector<int>({1, 2, 3}));
  EXPECT_EQ(call("dbGetDB*1", {num(second)}), 2);
  // Closing a database also closes its recordsets, here 1 and 3.
  call("dbCloseDatabase*1", {num(1)});
  EXPECT_EQ(call("dbIsEmpty*1", {num(first)}), 1);  // illegal now
  EXPECT_EQ(m_proc.Message(), "illegal recorset handle: 1");
  EXPECT_EQ(call("dbFirst*1", {num(third)}), 0);
  EXPECT_EQ(call("dbFirst*1", {num(second)}), 1);  // the other connection's stays
  EXPECT_EQ(open(), 1);
  // Recordset 1 was freed along with its database, so its number is given out again while 2 is
  // still in use.
  EXPECT_EQ(call("dbOpenTable*2", {num(1), ansiText("t")}), 1);
  // Frees both kinds of handle: recordset 2 becomes illegal, and the next database gets 1 again.
  call("dbCloseAll*0", {});
  EXPECT_EQ(call("dbGetDB*1", {num(2)}), 0);
  EXPECT_EQ(open(), 1);
}

TEST_F(DbBuiltins, IllegalHandlesEndTheRunInTheDefaultMode) {
  // In the default mode the call fails with code 1, and the message starts with the built-in's
  // name.
  EXPECT_EQ(callBuiltin(m_proc, "dbNext*1", {num(4)}).code, 1);
  EXPECT_EQ(m_proc.Message(), "dbNext*1: illegal recorset handle: 4");
  // A text holding a number is not converted into a handle.
  EXPECT_EQ(callBuiltin(m_proc, "dbOpenTable*2", {txt(u"1"), ansiText("t")}).code, 1);
  EXPECT_EQ(m_proc.Message(), "dbOpenTable*2: wrong argument type - number expected");
  // Handle 0 of the closing, moving and changing built-ins: the failure at once.
  for (const char* name : {"dbCloseDatabase*1", "dbCloseRecordset*1", "dbFirst*1", "dbPrev*1", "dbNext*1",
                           "dbLast*1", "dbAddNew*1", "dbEdit*1", "dbUpdate*1", "dbDelete*1"})
    EXPECT_EQ(callBuiltin(m_proc, name, {num(0)}).code, 0) << name;
  EXPECT_EQ(outcomeOf(m_proc, "dbPutValue*3", {num(0), ansiText("n"), num(1)}), "int 0");
  m_proc.SetErrorMode(1);
  // The position has to be set before the failing call, because in mode 1 the written line starts
  // with it: file, line in brackets, then function. The call itself returns 0 and the run goes on.
  m_proc.SetPosition("db.d", 7, "main");
  m_proc.SetRunningBuiltin(0);
  EXPECT_EQ(call("dbLast*1", {num(5)}), 0);
  EXPECT_EQ(m_proc.written.back(), "db.d[7] main(): dbLast*1: illegal recorset handle: 5");
}

TEST_F(DbBuiltins, WalkingFollowsTheBeginAndEndMarks) {
  const int db = open();
  createTable(db);
  // Opened tables and selected statements must walk alike, so the same steps run on both.
  for (const char* how : {"table", "select"}) {
    const int rs = std::string(how) == "table" ? call("dbOpenTable*2", {num(db), ansiText("t")})
                                               : call("dbSelect*2", {num(db), txt(u"SELECT * FROM t ORDER BY ID")});
    ASSERT_GT(rs, 0) << lastError();
    EXPECT_EQ(call("dbIsEmpty*1", {num(rs)}), 0);
    // With two rows the first step reaches row 2 and the second reaches EOF. Going back, the steps
    // give row 2, row 1 and then BOF.
    EXPECT_EQ(call("dbNext*1", {num(rs)}), 1);
    EXPECT_EQ(call("dbNext*1", {num(rs)}), 0);  // onto EOF
    EXPECT_EQ(call("dbNext*1", {num(rs)}), 0);
    EXPECT_EQ(call("dbPrev*1", {num(rs)}), 1);
    EXPECT_EQ(call("dbPrev*1", {num(rs)}), 1);
    EXPECT_EQ(call("dbPrev*1", {num(rs)}), 0);  // onto BOF
    EXPECT_EQ(call("dbPrev*1", {num(rs)}), 0);
    EXPECT_EQ(call("dbLast*1", {num(rs)}), 1);
    EXPECT_EQ(getValue(rs, "ID"), "1 int 2");
    EXPECT_EQ(call("dbFirst*1", {num(rs)}), 1);
    EXPECT_EQ(getValue(rs, "ID"), "1 int 1");
    call("dbCloseRecordset*1", {num(rs)});
  }
}

TEST_F(DbBuiltins, ValuesReachScriptsInTheirForms) {
  const int db = open();
  createTable(db);
  const int rs = call("dbOpenTable*2", {num(db), ansiText("t")});
  EXPECT_EQ(getValue(rs, "n"), "1 int 5");
  EXPECT_EQ(getValue(rs, "r"), "1 real 2.5");
  EXPECT_EQ(getValue(rs, "s"), "1 text äb");
  // Scripts get a date as a real number of days, with the time of day as the fraction.
  EXPECT_EQ(getValue(rs, "d"), "1 real 2.5");  // noon of 1 January 1900
  EXPECT_EQ(getValue(rs, "ok"), "1 int 1");
  // 8209 is 8192 (VT_ARRAY) plus 17 (VT_UI1).
  EXPECT_EQ(getValue(rs, "b"), "1 tag 8209");  // a byte array, to be passed on
  // A BIGINT arrives as type 20 (VT_I8), which is refused whatever its value. The result is 0, and
  // v is set to 0 instead of keeping its old value.
  EXPECT_EQ(getValue(rs, "big"), "0 int 0");
  EXPECT_EQ(lastError(), "unsupported type of field: COleVarinat::vt == 20");
  EXPECT_EQ(getValue(rs, "missing"), "0 int 0");
  const std::string missing = lastError();
  EXPECT_NE(missing.find("Item cannot be found"), std::string::npos) << missing;
  call("dbNext*1", {num(rs)});
  // A NULL gives the same result and value as a failure, so a script cannot tell them apart by
  // these alone. An unchanged last error is the only trace.
  EXPECT_EQ(getValue(rs, "n"), "0 int 0");  // NULL: the last error stays
  EXPECT_EQ(lastError(), missing);
  // Without this, handle 9 would end the run, and getValue would return its "fails: " text.
  m_proc.SetErrorMode(0);
  EXPECT_EQ(getValue(9, "n"), "0 int 0");
}

TEST_F(DbBuiltins, RecordsAreAddedChangedAndDeleted) {
  const int db = open();
  createTable(db);
  int rs = call("dbOpenTable*2", {num(db), ansiText("t")});
  EXPECT_EQ(call("dbAddNew*1", {num(rs)}), 1);
  EXPECT_EQ(call("dbPutValue*3", {num(rs), ansiText("ID"), num(3)}), 1);
  EXPECT_EQ(call("dbPutValue*3", {num(rs), ansiText("s"), txt(u"new")}), 1);
  // The whole number 45000 is refused, though the same value as a real is taken. The failed put
  // doesn't spoil the new record, which is completed and written below.
  EXPECT_EQ(call("dbPutDateTime*3", {num(rs), ansiText("d"), num(45000)}), 0);
  EXPECT_EQ(lastError(), "argument should be as DATE");
  EXPECT_EQ(call("dbPutDateTime*3", {num(rs), ansiText("d"), realValue(45000.0)}), 1);
  EXPECT_EQ(call("dbUpdate*1", {num(rs)}), 1) << lastError();
  // A byte-array value read from one record is written to another.
  call("dbFirst*1", {num(rs)});
  getValue(rs, "b");
  // Copied out of v, so that it can go to dbPutValue as a plain argument once the recordset has
  // moved.
  const kwxVariant blob = *m_proc.VariableValue("v");
  // The last record is the one just added, so the recordset shows its own new rows without being
  // opened again.
  call("dbLast*1", {num(rs)});
  EXPECT_EQ(call("dbEdit*1", {num(rs)}), 1);
  EXPECT_EQ(call("dbPutValue*3", {num(rs), ansiText("b"), blob}), 1);
  EXPECT_EQ(call("dbUpdate*1", {num(rs)}), 1) << lastError();

  // A new recordset shows that the values reached the database.
  const int check = call("dbSelect*2", {num(db), txt(u"SELECT * FROM t WHERE ID = 3")});
  EXPECT_EQ(getValue(check, "s"), "1 text new");
  EXPECT_EQ(getValue(check, "d"), "1 real 45000");
  EXPECT_EQ(call("dbGetFileAsBLOB*3", {num(check), ansiText("b"), ansiText(path("b.bin"))}), 1);
  EXPECT_EQ(script_test::readAll(m_folder / "b.bin"), std::string("\x01\x02", 2));

  // ID 3 is last, so nothing follows it after the deletion.
  EXPECT_EQ(call("dbLast*1", {num(rs)}), 1);
  EXPECT_EQ(call("dbDelete*1", {num(rs)}), 1);
  EXPECT_EQ(call("dbNext*1", {num(rs)}), 0);  // the deleted record was the last: EOF
  const int empty = call("dbSelect*2", {num(db), txt(u"SELECT * FROM t WHERE ID > 5")});
  EXPECT_EQ(call("dbEdit*1", {num(empty)}), 0);
  EXPECT_EQ(call("dbDelete*1", {num(empty)}), 0);
}

TEST_F(DbBuiltins, SelectModesDecideWhetherRecordsChange) {
  const int db = open();
  createTable(db);
  // The third argument is the mode: with 2 the records can be changed, with 3 they can only be
  // read.
  const int updatable = call("dbSelect*3", {num(db), txt(u"SELECT * FROM t WHERE ID = 1"), num(2)});
  EXPECT_EQ(call("dbPutValue*3", {num(updatable), ansiText("n"), num(9)}), 1);
  EXPECT_EQ(call("dbUpdate*1", {num(updatable)}), 1) << lastError();
  const int readOnly = call("dbSelect*3", {num(db), txt(u"SELECT * FROM t WHERE ID = 1"), num(3)});
  EXPECT_EQ(getValue(readOnly, "n"), "1 int 9");
  // The refusal comes at the put itself, before any dbUpdate.
  EXPECT_EQ(call("dbPutValue*3", {num(readOnly), ansiText("n"), num(10)}), 0);
  EXPECT_NE(lastError().find("read-only"), std::string::npos);
  EXPECT_EQ(call("dbSelect*2", {num(db), txt(u"SELECT nothing FROM nowhere")}), 0);
  // The last error puts the action and its statement or table in front of the driver's text. Only
  // the start is compared, as the rest is the driver's own.
  EXPECT_EQ(lastError().rfind("cannot execute SELECT nothing FROM nowhere: Error: 80004005", 0), 0u) << lastError();
  EXPECT_EQ(call("dbOpenTable*2", {num(db), ansiText("nowhere")}), 0);
  EXPECT_EQ(lastError().rfind("cannot open table nowhere: Error: 80004005", 0), 0u) << lastError();
}

TEST_F(DbBuiltins, FailedStatementsAndConnectionsKeepTheirText) {
  EXPECT_EQ(call("dbOpenDatabase*3", {ansiText("DRIVER=Nothing"), ansiText(""), num(0)}), 0);
  // The whole connection string becomes part of the error text.
  EXPECT_EQ(lastError().rfind("cannot open database DRIVER=Nothing: Error: 80004005", 0), 0u) << lastError();
  const int db = open();
  EXPECT_EQ(call("dbExecute*2", {num(db), txt(u"CREATE TABLE x (a)")}), 1);
  EXPECT_EQ(call("dbExecute*2", {num(db), txt(u"DROP TABLE missing")}), 0);
  EXPECT_NE(lastError().find("no such table"), std::string::npos) << lastError();
  EXPECT_EQ(call("dbBeginTrans*1", {num(db)}), 1);
  EXPECT_EQ(call("dbExecute*2", {num(db), txt(u"INSERT INTO x VALUES (1)")}), 1);
  EXPECT_EQ(call("dbRollback*1", {num(db)}), 1);
  EXPECT_EQ(call("dbBeginTrans*1", {num(db)}), 1);
  EXPECT_EQ(call("dbExecute*2", {num(db), txt(u"INSERT INTO x VALUES (2)")}), 1);
  EXPECT_EQ(call("dbCommitTrans*1", {num(db)}), 1);
  // Only the committed 2 may be left. Had the rollback failed, 1 would come first and dbNext would
  // find a second row.
  const int rs = call("dbSelect*2", {num(db), txt(u"SELECT a FROM x")});
  EXPECT_EQ(getValue(rs, "a"), "1 int 2");
  EXPECT_EQ(call("dbNext*1", {num(rs)}), 0);
}

TEST_F(DbBuiltins, FilesGoIntoAndOutOfBlobFields) {
  const int db = open();
  createTable(db);
  std::string binary;
  // As 7919 is odd, any 256 bytes in a row hold every byte value once, zero bytes and line breaks
  // included, so cutting at a zero or translating line ends would show. The largest product, 99999
  // * 7919, still fits in a 32-bit int.
  for (int i = 0; i < 100000; ++i) binary.push_back(static_cast<char>(i * 7919 % 256));
  std::ofstream(path("in.bin"), std::ios::binary) << binary;
  std::ofstream(path("empty.bin"), std::ios::binary);
  const int rs = call("dbOpenTable*2", {num(db), ansiText("t")});
  EXPECT_EQ(call("dbPutFileAsBLOB*3", {num(rs), ansiText("b"), ansiText(path("in.bin"))}), 1);
  EXPECT_EQ(call("dbUpdate*1", {num(rs)}), 1) << lastError();
  EXPECT_EQ(call("dbGetFileAsBLOB*3", {num(rs), ansiText("b"), ansiText(path("out.bin"))}), 1);
  EXPECT_EQ(script_test::readAll(m_folder / "out.bin"), binary);
  // A source file that cannot be read makes the put fail.
  EXPECT_EQ(call("dbPutFileAsBLOB*3", {num(rs), ansiText("b"), ansiText(path("missing.bin"))}), 0);
  EXPECT_EQ(call("dbNext*1", {num(rs)}), 1);
  // An empty array still counts as a value: the call succeeds and creates a file of length 0. The
  // NULL in s below returns 0 instead.
  EXPECT_EQ(call("dbGetFileAsBLOB*3", {num(rs), ansiText("b"), ansiText(path("none.bin"))}), 1);  // an empty array
  EXPECT_EQ(script_test::readAll(m_folder / "none.bin"), "");
  EXPECT_EQ(call("dbPutFileAsBLOB*3", {num(rs), ansiText("b"), ansiText(path("empty.bin"))}), 1);
  EXPECT_EQ(call("dbGetFileAsBLOB*3", {num(rs), ansiText("s"), ansiText(path("text.bin"))}), 0);  // NULL
  // The field itself can be read, so this failure comes from the missing folder: the built-in
  // creates files but not the folders above them.
  EXPECT_EQ(call("dbGetFileAsBLOB*3", {num(rs), ansiText("b"), ansiText(path("no/such/folder/x.bin"))}), 0);
  EXPECT_EQ(lastError(), "cannot create file " + path("no/such/folder/x.bin"));
}

}  // namespace kwx_com_db_test
