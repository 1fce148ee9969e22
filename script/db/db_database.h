#pragma once
// DBDatabase: one database connection as scripts open it. The connection
// string comes from an ODBC file data source (".dsn"), a Jet database file
// (".mdb") or is given whole; the connection runs over ODBC. Every failure of
// the driver is caught here: the operation answers 0 and keeps an error text
// ("Error: %08lx (%s)\nSource: %s\n\n%s"), shown in a message box unless the
// owner switched that off.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace script::db {

class DbFailure;
namespace detail {
class OdbcConnection;
}

class DBDatabase {
 public:
  // The connection-string start of a Jet database file.
  static constexpr const char* kJetPrefix = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";

  // The connection string of a Jet database file: the prefix, the source and
  // ";", and the password key only when a password is given.
  static std::string JetConnectionString(std::string_view source, std::string_view password);

  DBDatabase();
  virtual ~DBDatabase();
  DBDatabase(const DBDatabase&) = delete;
  DBDatabase& operator=(const DBDatabase&) = delete;

  // A fresh connection object (an open one is closed first); 0 with the
  // error text when it cannot be made.
  virtual int CreateConnection();
  virtual void ReleaseConnection();
  virtual void SetShowErrors(int flag) { m_showErrors = flag; }
  virtual int GetShowErrors() const { return m_showErrors; }
  // True while a connection object is held (it is not asked whether it is
  // still open).
  virtual bool IsOpen() const { return m_connection != nullptr; }

  // Opens a connection string; user and password may be null. A Jet string
  // is opened read-only through a configured ODBC driver for ".mdb" files.
  // The time-out of statements comes from the workbench's settings.
  virtual int OpenConnectionString(std::string_view connection, const char* user, const char* password, int readOnly,
                                   int exclusive);
  // Chooses by the source's last four characters (any case): ".dsn" a data-
  // source file, ".mdb" a Jet database file, anything else a connection string.
  virtual int Open(std::string_view source, std::string_view password, int readOnly, int exclusive);
  virtual int OpenSqlServer(std::string_view server, const char* user, const char* password, int readOnly);
  virtual int OpenDsnFile(std::string_view path, std::string_view password, int readOnly, int exclusive);
  // COUNT(*) of the table's rows meeting the condition (any when empty), and
  // the largest value of a column ("ID" when none); -1 on failure.
  virtual int CountRecords(std::string_view table, std::string_view condition);
  virtual int MaxValue(std::string_view table, std::string_view column);
  virtual void Close();
  virtual int BeginTrans();
  virtual int CommitTrans();
  virtual int RollbackTrans();
  // A statement that returns no records.
  virtual int ExecuteA(std::string_view statement);
  virtual int ExecuteW(std::u16string_view statement);

  const std::string& ErrorText() const { return m_errorText; }
  // The connection recordsets open their statements on; null when closed.
  detail::OdbcConnection* Connection() const { return m_connection.get(); }
  // Seconds a statement may run (0: no limit).
  std::uint32_t CommandTimeout() const { return m_commandTimeout; }

 protected:
  // Sets the error text of a failure and shows it; answers 0.
  int Failed(const DbFailure& failure);
  int Failed(std::string text);
  void ShowError();

 private:
  // Runs work on the connection: 0 with "Database is not connected" without
  // one, 0 with the failure's text when it fails, else 1.
  template <class Work>
  int OnConnection(Work work);

  std::unique_ptr<detail::OdbcConnection> m_connection;
  int m_showErrors = 1;
  std::string m_errorText;
  std::uint32_t m_commandTimeout = 0;
};

}  // namespace script::db
