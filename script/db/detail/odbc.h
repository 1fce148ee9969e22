#pragma once
// Thin RAII wrappers of the ODBC handles the database wrappers use. Every
// failing call throws DbFailure with the driver's state and message, as the
// original's automation calls raised errors; the wrappers catch them.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/core/values.h"
#include "script/db/db_error.h"

namespace script::db::detail {

// What the driver says about one result column.
struct OdbcColumn {
  std::string name;        // engine text (UTF-8)
  SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;
  SQLULEN size = 0;
  std::string baseTable;   // the table the column comes from, when the driver knows
};

class OdbcConnection {
 public:
  OdbcConnection();
  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  // Connects without prompting; readOnly asks the driver for read access only.
  void Connect(std::string_view connectionString, bool readOnly);
  void Disconnect();
  bool IsConnected() const { return m_connected; }
  // Autocommit off while a transaction runs; EndTransaction commits or rolls
  // back and turns autocommit on again.
  void BeginTransaction();
  void EndTransaction(bool commit);
  bool InTransaction() const { return m_inTransaction; }

  SQLHDBC Handle() const { return m_handle; }
  const std::string& DriverName() const { return m_driver; }
  // The character that quotes identifiers in statements ('"' when the driver
  // names none).
  char IdentifierQuote() const { return m_quote; }
  // Throws the driver's diagnostics of a handle as a DbFailure.
  [[noreturn]] void Fail(SQLSMALLINT handleType, SQLHANDLE handle) const;

 private:
  SQLHDBC m_handle = SQL_NULL_HDBC;
  bool m_connected = false;
  bool m_inTransaction = false;
  std::string m_driver = "ODBC";
  char m_quote = '"';
};

// A bound parameter: the C and SQL types and the bytes it points at.
struct OdbcParameter {
  SQLSMALLINT cType = SQL_C_CHAR;
  SQLSMALLINT sqlType = SQL_VARCHAR;
  SQLULEN columnSize = 0;
  SQLSMALLINT decimals = 0;
  std::vector<unsigned char> bytes;
  SQLLEN indicator = 0;
};

class OdbcStatement {
 public:
  // timeoutSeconds 0: no time-out.
  OdbcStatement(OdbcConnection& connection, std::uint32_t timeoutSeconds);
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  // Runs a statement with its parameters (kept alive by the caller until
  // the call returns).
  void Execute(std::u16string_view sql, std::vector<OdbcParameter>* parameters = nullptr);
  // Rows a change statement touched (-1 when the driver cannot tell).
  SQLLEN RowsAffected();

  std::vector<OdbcColumn> Columns();
  bool Fetch();
  // The value of a column of the fetched row, typed as an automation value by
  // the column's SQL type (database NULL is VT_NULL).
  kwxVariant Value(SQLUSMALLINT column, SQLSMALLINT sqlType);
  // A text column of a catalogue result; empty for NULL.
  std::string Text(SQLUSMALLINT column);
  std::int32_t Integer(SQLUSMALLINT column);
  void CloseCursor();

  // Catalogue queries: primary-key columns, the best row identifier and the
  // index columns of a table.
  void PrimaryKeys(std::string_view table);
  void BestRowIdentifier(std::string_view table);
  void Statistics(std::string_view table);

 private:
  [[noreturn]] void Fail() const;
  std::vector<unsigned char> LongData(SQLUSMALLINT column, SQLSMALLINT cType, bool& isNull);

  OdbcConnection& m_connection;
  SQLHSTMT m_handle = SQL_NULL_HSTMT;
};

// The names of the drivers the driver manager knows.
std::vector<std::string> installedDrivers();

// The OLE date of a timestamp and back (whole seconds).
double oleDateOfTimestamp(const SQL_TIMESTAMP_STRUCT& stamp);
SQL_TIMESTAMP_STRUCT timestampOfOleDate(double date);

// True for the SQL types whose values are dates or times.
bool isDateType(SQLSMALLINT sqlType);

// The parameter that carries a value into a column of the given SQL type (the
// driver converts it, as the original's provider did).
OdbcParameter parameterOf(const kwxVariant& value, SQLSMALLINT columnType);

}  // namespace script::db::detail
