// DBDatabase and DBRecordset on SQLite files: connection strings, errors,
// statements, moves, changes, finds and seeks.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

#include <fstream>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "script/db/binary_text.h"
#include "script/db/db_database.h"
#include "script/db/db_recordset.h"

namespace db_wrappers_test {

using script::db::DBDatabase;
using script::db::DBRecordset;

// Each test starts with an open connection to its own new SQLite file holding three people. Key
// order (Cleo, Abel, Bea) differs from name order (Abel, Bea, Cleo), so a result shows which order
// was used. Bea's score is NULL, which keeps her out of comparisons on score. Tests change data
// through one recordset or through m_db and check it through another object, so that the values
// come from the database.
class Wrappers : public db_test::DatabaseFolder {
 protected:
  // The base SetUp has to run first, because it creates the folder that connection() points into.
  // A failed ASSERT here also keeps the test body from running.
  void SetUp() override {
    DatabaseFolder::SetUp();
    m_db.SetShowErrors(0);
    ASSERT_EQ(m_db.Open(connection(), "", 0, 0), 1) << m_db.ErrorText();
    ASSERT_EQ(m_db.ExecuteA("CREATE TABLE people (ID INTEGER PRIMARY KEY, name TEXT, born TIMESTAMP, "
                            "score REAL, photo BLOB)"),
              1);
    // FindsAndSeeks depends on this index, since Seek is given an index name and not a column.
    ASSERT_EQ(m_db.ExecuteA("CREATE INDEX by_name ON people (name)"), 1);
    ASSERT_EQ(m_db.ExecuteA("INSERT INTO people (ID, name, score) VALUES (1, 'Cleo', 2.5), (2, 'Abel', 7), "
                            "(3, 'Bea', NULL)"),
              1);
  }
  // Walks from the first record, so the caller's position is lost and the recordset ends past its
  // last record. Each name is followed by a space, the last one too; an empty recordset gives "".
  std::string names(DBRecordset& rs) {
    std::string all;
    for (int more = rs.MoveFirst(); more; more = rs.MoveNext()) all += rs.GetString("name") + " ";
    return all;
  }
  // Stays open while TearDown removes the folder, because members are destroyed after it. POSIX
  // systems allow open files to be unlinked.
  DBDatabase m_db;
};

TEST(JetSources, KeepTheProvidersConnectionString) {
  // The path goes in exactly as given, case included, and an empty password leaves out the whole
  // password part, not just its value.
  EXPECT_EQ(DBDatabase::JetConnectionString("C:\\maps\\old.MDB", ""),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\maps\\old.MDB;");
  EXPECT_EQ(DBDatabase::JetConnectionString("old.mdb", "secret"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=old.mdb;Jet OLEDB:Database password=secret;");
}

TEST_F(Wrappers, SourcesChooseTheirConnection) {
  DBDatabase db;
  db.SetShowErrors(0);
  // A ".mdb" file needs a configured driver; its Jet string names the file.
  EXPECT_EQ(db.Open(path("old.MDB"), "", 0, 0), 0);
  // The upper-case extension still counts as ".mdb", and the source named is the Jet provider, not
  // an ODBC state.
  EXPECT_EQ(db.ErrorText(),
            "Error: 80004005 (Unknown error 0x80004005)\nSource: Microsoft.Jet.OLEDB.4.0\n\n"
            "no ODBC driver for \".mdb\" files is configured");
  EXPECT_EQ(db.Open(path("old.mdbx"), "", 0, 0), 0);  // a connection string, which no driver takes
  // IM002 is the ODBC state for an unknown data source or driver, so the text did reach the driver
  // manager as a connection string.
  EXPECT_NE(db.ErrorText().find("Source: IM002"), std::string::npos) << db.ErrorText();
  EXPECT_EQ(db.Open("x", "", 0, 0), 0);  // shorter than four characters: a connection string
  EXPECT_FALSE(db.IsOpen());

  // The last line has no line break, so the Database entry is lost if only terminated lines are
  // read. The LF file below does end with one.
  std::ofstream(path("crlf.dsn"), std::ios::binary) << "[ODBC]\r\nDRIVER=SQLite3\r\nDatabase=" << path("test.db");
  // The file was written as crlf.dsn, so both the extension check and the file lookup have to cope
  // with another case.
  EXPECT_EQ(db.Open(path("CRLF.DSN"), "", 0, 0), 1) << db.ErrorText();
  // Three records show that the Database entry was used: SQLite would create an empty file under
  // any other name, and that has no people table.
  EXPECT_EQ(db.CountRecords("people", ""), 3);
  db.Close();
  std::ofstream(path("lf.dsn"), std::ios::binary) << "[ODBC]\nDRIVER=SQLite3\nDatabase=" << path("test.db") << "\n";
  EXPECT_EQ(db.Open(path("lf.dsn"), "", 0, 0), 1) << db.ErrorText();
  // Cleo (2.5) and Abel (7) count; comparing Bea's NULL with 1 is not true.
  EXPECT_EQ(db.CountRecords("people", "score > 1"), 2);
  // With an empty second argument the maximum is taken over ID: 3, where the scores would give 7.
  EXPECT_EQ(db.MaxValue("people", ""), 3);
  EXPECT_EQ(db.Open(path("missing.dsn"), "", 0, 0), 0);
  EXPECT_EQ(db.ErrorText(), "Error reading file " + path("missing.dsn"));
}

TEST_F(Wrappers, NeverOpenedConnectionsSayTheyAreNotConnected) {
  DBDatabase never;
  never.SetShowErrors(0);
  EXPECT_EQ(never.BeginTrans(), 0);
  EXPECT_EQ(never.ErrorText(), "Database is not connected");
  EXPECT_EQ(never.ExecuteW(u"SELECT 1"), 0);
  // A recordset on it shows the text even with the connection's boxes off.
  DBRecordset rs;
  ::testing::internal::CaptureStderr();
  // The capture must begin before this call, since the box's text goes to stderr while OpenTable
  // runs.
  EXPECT_EQ(rs.OpenTable(&never, "people"), 0);
  const std::string shown = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(rs.ErrorText(), "Database is not connected");
  EXPECT_NE(shown.find("ADO Exception"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Database is not connected"), std::string::npos) << shown;
  EXPECT_EQ(rs.MoveNext(), 0);
  // The failed OpenTable leaves the recordset unopened, and the move replaces the earlier
  // connection text with its own.
  EXPECT_EQ(rs.ErrorText(), "Recordset is not opened");
}

TEST_F(Wrappers, FailingStatementsGiveTheDriversStateAndMessage) {
  EXPECT_EQ(m_db.ExecuteW(u"SELEC oops"), 0);
  const std::string& text = m_db.ErrorText();
  // rfind with position 0 tests only the start of the text. The driver's message follows after a
  // blank line and may vary, so only fragments of it are checked.
  EXPECT_EQ(text.rfind("Error: 80004005 (Unknown error 0x80004005)\nSource: HY000 ", 0), 0u) << text;
  EXPECT_NE(text.find("\n\n"), std::string::npos);
  EXPECT_NE(text.find("syntax error"), std::string::npos) << text;
}

TEST_F(Wrappers, StatementsAreBuiltFromTheirParts) {
  DBRecordset rs;
  ASSERT_EQ(rs.SelectA(&m_db, "people", "", "", "", 1), 1) << rs.ErrorText();
  EXPECT_EQ(rs.Statement(), u"SELECT * FROM people");
  // The arguments after the table are condition, order and field list. An empty condition or order
  // drops its keyword too, and an empty field list becomes "*", as in the statement above.
  ASSERT_EQ(rs.SelectW(&m_db, "people", u"score > 1", "name", "ID, name", 0), 1) << rs.ErrorText();
  EXPECT_EQ(rs.Statement(), u"SELECT ID, name FROM people WHERE score > 1 ORDER BY name");
  EXPECT_EQ(names(rs), "Abel Cleo ");
  EXPECT_EQ(rs.HasField("NAME"), 1);
  // A column used only in the condition is not a field of the result.
  EXPECT_EQ(rs.HasField("score"), 0);
}

TEST_F(Wrappers, MovesKeepToTheBeginAndEndMarks) {
  DBRecordset rs;
  ASSERT_EQ(rs.OpenTable(&m_db, "people"), 1);
  EXPECT_EQ(rs.MoveLast(), 1);
  EXPECT_EQ(rs.MoveNext(), 0);  // onto EOF
  EXPECT_TRUE(rs.IsEOF());
  EXPECT_EQ(rs.MoveNext(), 0);  // and again, nothing to do
  // From EOF one step back lands on the last record itself, not on the one before it.
  EXPECT_EQ(rs.MovePrev(), 1);
  EXPECT_EQ(rs.GetString("name"), "Bea");
  EXPECT_EQ(rs.MoveFirst(), 1);
  EXPECT_EQ(rs.MovePrev(), 0);
  EXPECT_TRUE(rs.IsBOF());
  EXPECT_EQ(rs.MovePrev(), 0);
  DBRecordset none;
  ASSERT_EQ(none.OpenQueryA(&m_db, "SELECT * FROM people WHERE ID > 99", 1), 1);
  EXPECT_EQ(none.IsEmpty(), 1);
  EXPECT_EQ(none.MoveFirst(), 0);
  // With no current record, Edit and Delete return 0.
  EXPECT_EQ(none.Edit(), 0);
  EXPECT_EQ(none.Delete(), 0);
}

TEST_F(Wrappers, ValuesAreTypedAndChangesPersist) {
  DBRecordset rs;
  ASSERT_EQ(rs.OpenTable(&m_db, "people"), 1);
  EXPECT_EQ(rs.GetId(), 1);
  EXPECT_DOUBLE_EQ(rs.GetDouble("score"), 2.5);
  kwxVariant value;
  ASSERT_EQ(rs.GetFieldValue("score", value), 1);
  // A REAL column arrives as a double, and a name that is not a column fails with an error text.
  EXPECT_EQ(value.Type(), VT_R8);
  EXPECT_EQ(rs.GetFieldValue("nothing", value), 0);
  EXPECT_NE(rs.ErrorText().find("Item cannot be found"), std::string::npos);

  // The Put calls need no Edit before them here; they change the current record, and Update writes
  // all of them together.
  ASSERT_EQ(rs.PutDate("born", 2.5), 1);
  const std::uint8_t photo[] = {0, 1, 2, 255};
  ASSERT_EQ(rs.PutBinary("photo", photo), 1);
  ASSERT_EQ(rs.PutString("name", "Cléo"), 1);
  ASSERT_EQ(rs.Update(), 1) << rs.ErrorText();
  // AddNew comes after Update, when the first record's changes are already written.
  ASSERT_EQ(rs.AddNew(), 1);
  ASSERT_EQ(rs.PutLong("ID", 10), 1);
  ASSERT_EQ(rs.PutWString("name", u"Zoë"), 1);
  ASSERT_EQ(rs.Update(), 1) << rs.ErrorText();

  // A second recordset reads the rows anew, so these checks don't rest on values held by rs.
  DBRecordset check;
  ASSERT_EQ(check.SelectReadOnlyA(&m_db, "people", "ID = 1", "", ""), 1);
  EXPECT_EQ(check.GetString("name"), "Cléo");
  EXPECT_EQ(check.GetFieldValue("born", value), 1);
  EXPECT_EQ(value.Type(), VT_DATE);
  // Dates count days from 30 December 1899, so 2.5 is noon on 1 January 1900; the half day shows
  // that the time survives too.
  EXPECT_DOUBLE_EQ(value.GetDouble(), 2.5);
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(check.GetField("photo", bytes), 1);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(std::begin(photo), std::end(photo)));
  EXPECT_EQ(check.PutString("name", "x"), 0);  // read-only
  // The name was put as wide text and is matched here as narrow text, so both forms must end up in
  // the same stored encoding.
  EXPECT_EQ(m_db.CountRecords("people", "name = 'Zoë'"), 1);

  ASSERT_EQ(rs.PutBinaryText("photo", photo), 1);
  ASSERT_EQ(rs.Update(), 1);
  std::vector<std::uint8_t> back;
  ASSERT_EQ(rs.GetBinaryText("photo", back), 1);
  EXPECT_EQ(back, bytes);
}

TEST_F(Wrappers, DeletingTheLastRecordLeavesTheEnd) {
  DBRecordset rs;
  ASSERT_EQ(rs.OpenTable(&m_db, "people"), 1);
  ASSERT_EQ(rs.MoveLast(), 1);
  // Delete acts at once, without Update: the count on the connection is already 2.
  EXPECT_EQ(rs.Delete(), 1);
  EXPECT_TRUE(rs.IsEOF());
  EXPECT_EQ(m_db.CountRecords("people", ""), 2);
  ASSERT_EQ(rs.MoveFirst(), 1);
  EXPECT_EQ(rs.Delete(), 1);
  EXPECT_EQ(rs.GetString("name"), "Abel");  // the next record is current
}

TEST_F(Wrappers, TablesWithoutAKeyAreChangedThroughTheRowIdentifier) {
  ASSERT_EQ(m_db.ExecuteA("CREATE TABLE notes (text TEXT)"), 1);
  ASSERT_EQ(m_db.ExecuteA("INSERT INTO notes VALUES ('same'), ('same')"), 1);
  DBRecordset rs;
  ASSERT_EQ(rs.OpenTable(&m_db, "notes"), 1);
  EXPECT_EQ(rs.HasField("_ROWID_"), 0);  // the identifier stays hidden
  ASSERT_EQ(rs.MoveLast(), 1);
  ASSERT_EQ(rs.PutString("text", "changed"), 1);
  ASSERT_EQ(rs.Update(), 1) << rs.ErrorText();
  // Both rows hold the same text, so a change matched by value would have hit both and left 0. One
  // remaining row shows that only the current one was changed.
  EXPECT_EQ(m_db.CountRecords("notes", "text = 'same'"), 1);
  // A statement over such a table finds rows by all values, which must be unique.
  DBRecordset statement;
  // Makes a second row with the text 'changed', so the statement below returns two rows that no
  // value tells apart.
  ASSERT_EQ(m_db.ExecuteA("INSERT INTO notes VALUES ('changed')"), 1);
  ASSERT_EQ(statement.OpenQueryA(&m_db, "SELECT text FROM notes WHERE text = 'changed'", 0), 1);
  ASSERT_EQ(statement.PutString("text", "again"), 1);
  // The put is accepted and only Update fails, because the row is looked up when the change is
  // written.
  EXPECT_EQ(statement.Update(), 0);
  EXPECT_NE(statement.ErrorText().find("cannot be told apart"), std::string::npos) << statement.ErrorText();
}

TEST_F(Wrappers, FindsAndSeeks) {
  DBRecordset rs;
  ASSERT_EQ(rs.OpenTable(&m_db, "people"), 1);
  EXPECT_EQ(rs.FindFirstA("name = 'bea'"), 1);  // without regard to case
  EXPECT_EQ(rs.GetId(), 3);
  // The search starts at the first record, not at the current one: from Bea (3) it would miss Abel
  // (2).
  EXPECT_EQ(rs.FindFirstA("score >= 3"), 1);
  EXPECT_EQ(rs.GetId(), 2);
  EXPECT_EQ(rs.FindNextA("score >= 3"), 0);
  // A forward search without a match ends on EOF, so the current record is lost.
  EXPECT_TRUE(rs.IsEOF());
  // "*" is the wildcard here, and letter case is ignored, so 'c*' matches Cleo.
  EXPECT_EQ(rs.FindLastA("name LIKE 'c*'"), 1);
  EXPECT_EQ(rs.GetId(), 1);
  EXPECT_EQ(rs.FindPrevA("ID > 0"), 0);
  EXPECT_EQ(rs.FindById(2), 1);
  // The value is passed as it would stand in a condition, with its quotes.
  EXPECT_EQ(rs.FindFirstEqW("name", u"'Cleo'"), 1);
  EXPECT_EQ(rs.FindFirstA("name ~ 'x'"), 0);
  // An unknown operator returns 0 just like a search without a match; only the error text tells
  // them apart.
  EXPECT_NE(rs.ErrorText().find("Arguments are of the wrong type"), std::string::npos);

  kwxVariant key;
  key.InitWideText(u"B");
  // In the index order Abel, Bea, Cleo the key "B" falls between Abel and Bea: ">=" gives Bea, "<"
  // gives Abel and "=" finds nothing. The index name is matched without regard to case.
  EXPECT_EQ(rs.Seek("BY_NAME", ">=", std::span(&key, 1)), 1);
  EXPECT_EQ(rs.GetString("name"), "Bea");
  EXPECT_EQ(rs.Seek3("by_name", "<", &key), 1);
  EXPECT_EQ(rs.GetString("name"), "Abel");
  EXPECT_EQ(rs.Seek("by_name", "=", std::span(&key, 1)), 0);
  EXPECT_TRUE(rs.IsEOF());
  EXPECT_EQ(rs.Seek("by_name", "=>", std::span(&key, 1)), 0);
  EXPECT_EQ(rs.ErrorText().rfind("Error: 80070057 (Unknown error 0x80070057)\nSource: DBRecordset\n\n", 0), 0u)
      << rs.ErrorText();
  // Even the operator refused above passes here, so the missing keys are noticed before the
  // operator is judged.
  EXPECT_EQ(rs.Seek("by_name", "=>", {}), 1);  // no keys: nothing to seek
}

TEST_F(Wrappers, RequeryKeepsTheCurrentRecord) {
  DBRecordset rs;
  ASSERT_EQ(rs.SelectForEditA(&m_db, "people", "", "name", ""), 1);
  ASSERT_EQ(rs.FindFirstA("name = 'Bea'"), 1);
  // Aaron sorts first and moves Bea from second to third place, so Requery must find her by
  // identity and not by position.
  ASSERT_EQ(m_db.ExecuteA("INSERT INTO people (ID, name) VALUES (4, 'Aaron')"), 1);
  ASSERT_EQ(rs.Requery(), 1);
  EXPECT_EQ(rs.GetId(), 3);
  EXPECT_EQ(names(rs), "Aaron Abel Bea Cleo ");
}

TEST_F(Wrappers, TransactionsCommitAndRollBack) {
  ASSERT_EQ(m_db.BeginTrans(), 1);
  ASSERT_EQ(m_db.ExecuteA("DELETE FROM people"), 1);
  ASSERT_EQ(m_db.RollbackTrans(), 1);
  EXPECT_EQ(m_db.CountRecords("people", ""), 3);
  // A new transaction can begin only because the rollback ended the first one.
  ASSERT_EQ(m_db.BeginTrans(), 1);
  ASSERT_EQ(m_db.ExecuteA("DELETE FROM people WHERE ID = 1"), 1);
  ASSERT_EQ(m_db.CommitTrans(), 1);
  EXPECT_EQ(m_db.CountRecords("people", ""), 2);
}

TEST_F(Wrappers, CommandTimeoutComesFromTheSettings) {
  // m_db was opened in SetUp, before the application object below exists.
  EXPECT_EQ(m_db.CommandTimeout(), 0u);  // no application object: the driver's
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QSettings::setDefaultFormat(QSettings::IniFormat);
  // Must come before the first QSettings object, so that the values go into the test's folder and
  // not into the user's own settings.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(path("settings")));
  QCoreApplication::setOrganizationName("HalvernTest");
  QCoreApplication::setApplicationName("db");
  QSettings().setValue("Settings/Connection/CommandTimeout", 0);
  DBDatabase db;
  db.SetShowErrors(0);
  ASSERT_EQ(db.Open(connection(), "", 0, 0), 1);
  EXPECT_EQ(db.CommandTimeout(), 0u);  // 0 counts as missing
  QSettings().setValue("Settings/Connection/CommandTimeout", 7);
  // The timeout is read when a connection opens, so the same object has to be opened again to get
  // 7.
  ASSERT_EQ(db.Open(connection(), "", 0, 0), 1);
  EXPECT_EQ(db.CommandTimeout(), 7u);
}

}  // namespace db_wrappers_test
