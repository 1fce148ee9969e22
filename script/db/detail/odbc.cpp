/*
 * Reaches databases through an ODBC driver manager loaded at run time, and converts between SQL
 * column types and kwxVariant values. driverManager() finds the library's calls once,
 * environment() builds the shared environment on them, and connections and statements are
 * allocated below it. A statement runs through Execute or a catalogue call, then Fetch moves to a
 * row and Value, Text or Integer read its columns; parameterOf goes the other way and fills
 * parameters for Execute. Statements must be destroyed before their connection disconnects,
 * because SQLDisconnect frees their handles.
 */
#include "script/db/detail/odbc.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <cstring>

#include "script/core/ansi_text.h"
#include "script/core/ole_date.h"
#include "platform/win/library_calls.h"

namespace script::db::detail {
namespace {

// The driver manager's calls. It is opened at the first database call
// instead of when the program starts, which would map it and its loader
// library for scripts that may never open a database.
struct DriverManager {
  // The members carry the exact names of the exported calls, because open() looks them up by name.
  // A member added here also needs its own KW_FIND in open(), or its pointer stays null.
  decltype(&::SQLAllocHandle) SQLAllocHandle;
  decltype(&::SQLBindParameter) SQLBindParameter;
  decltype(&::SQLColAttribute) SQLColAttribute;
  decltype(&::SQLDescribeCol) SQLDescribeCol;
  decltype(&::SQLDisconnect) SQLDisconnect;
  decltype(&::SQLDriverConnect) SQLDriverConnect;
  decltype(&::SQLDrivers) SQLDrivers;
  decltype(&::SQLEndTran) SQLEndTran;
  decltype(&::SQLExecDirect) SQLExecDirect;
  decltype(&::SQLFetch) SQLFetch;
  decltype(&::SQLFreeHandle) SQLFreeHandle;
  decltype(&::SQLFreeStmt) SQLFreeStmt;
  decltype(&::SQLGetData) SQLGetData;
  decltype(&::SQLGetDiagRec) SQLGetDiagRec;
  decltype(&::SQLGetInfo) SQLGetInfo;
  decltype(&::SQLNumResultCols) SQLNumResultCols;
  decltype(&::SQLPrimaryKeys) SQLPrimaryKeys;
  decltype(&::SQLRowCount) SQLRowCount;
  decltype(&::SQLSetConnectAttr) SQLSetConnectAttr;
  decltype(&::SQLSetEnvAttr) SQLSetEnvAttr;
  decltype(&::SQLSetStmtAttr) SQLSetStmtAttr;
  decltype(&::SQLSpecialColumns) SQLSpecialColumns;
  decltype(&::SQLStatistics) SQLStatistics;
};

// Succeeds when the library loads and each lookup in the chain does; the && stops at the first
// that fails. The library stays loaded, since the pointers in calls lead into it.
bool open(DriverManager& calls) {
  // RTLD_NOW resolves the library's own symbols here, so an unresolved one is a failed load
  // instead of a failure at some later call. RTLD_LOCAL keeps its symbols out of the lookup of
  // libraries loaded afterwards.
  void* library = dlopen(KW_ODBC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
// One name gives both the text to look up and the member to fill, so the two cannot drift apart.
#define KW_FIND(name) platform::win::findLibraryCall(library, #name, calls.name)
  return KW_FIND(SQLAllocHandle) && KW_FIND(SQLBindParameter) && KW_FIND(SQLColAttribute) && KW_FIND(SQLDescribeCol) &&
         KW_FIND(SQLDisconnect) && KW_FIND(SQLDriverConnect) && KW_FIND(SQLDrivers) && KW_FIND(SQLEndTran) &&
         KW_FIND(SQLExecDirect) && KW_FIND(SQLFetch) && KW_FIND(SQLFreeHandle) && KW_FIND(SQLFreeStmt) &&
         KW_FIND(SQLGetData) && KW_FIND(SQLGetDiagRec) && KW_FIND(SQLGetInfo) && KW_FIND(SQLNumResultCols) &&
         KW_FIND(SQLPrimaryKeys) && KW_FIND(SQLRowCount) && KW_FIND(SQLSetConnectAttr) && KW_FIND(SQLSetEnvAttr) &&
         KW_FIND(SQLSetStmtAttr) && KW_FIND(SQLSpecialColumns) && KW_FIND(SQLStatistics);
#undef KW_FIND
}

// Once per process, never closed.
const DriverManager& driverManager() {
  static DriverManager calls{};
  // A failed open is remembered like a successful one: later calls throw at once without trying
  // the library again.
  static const bool opened = open(calls);
  if (!opened) throw DbFailure(kFailed, "ODBC", "the ODBC driver manager cannot be started");
  return calls;
}

// One ODBC 3 environment for the process, made on first use.
SQLHENV environment() {
  static SQLHENV handle = []() -> SQLHENV {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(driverManager().SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return SQL_NULL_HENV;
    // The version must be set before a connection handle is allocated from the environment; the
    // driver manager refuses the allocation otherwise. The value itself travels in the pointer
    // argument.
    driverManager().SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return env;
  }();
  if (handle == SQL_NULL_HENV) throw DbFailure(kFailed, "ODBC", "the ODBC driver manager cannot be started");
  return handle;
}

// Statements, names and messages cross the driver manager as UTF-8: its own
// conversion of the wide calls takes a single-byte page, which loses every
// other character. Field values travel as UTF-16 (SQL_C_WCHAR), converted by
// the driver itself.
SQLCHAR* narrow(std::string& text) { return reinterpret_cast<SQLCHAR*>(text.data()); }

// Reads up to the terminating zero, so the buffer must hold one.
std::string utf8Of(const SQLCHAR* text) { return reinterpret_cast<const char*>(text); }

// Joins byte pairs into UTF-16 units and drops an odd last byte: 7 bytes give 3 units. Copying
// avoids reading the byte buffer through a char16_t pointer.
std::u16string unitsOf(const std::vector<unsigned char>& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text;
}

}  // namespace

// --- Connection ---------------------------------------------------------

OdbcConnection::OdbcConnection() {
  if (!SQL_SUCCEEDED(driverManager().SQLAllocHandle(SQL_HANDLE_DBC, environment(), &m_handle)))
    throw DbFailure(kFailed, "ODBC", "no connection handle can be made");
}

// ODBC refuses to free a handle that is still connected, so the disconnect comes first.
OdbcConnection::~OdbcConnection() {
  Disconnect();
  driverManager().SQLFreeHandle(SQL_HANDLE_DBC, m_handle);
}

// Reads the first diagnostic record of the handle, so it must run before another ODBC call on that
// handle replaces the record. A message longer than the buffer is cut and still reported. The
// five-character state and the driver name form the source of the error, so a missing table could
// show as "42S02 ODBC" before a driver name is known.
void OdbcConnection::Fail(SQLSMALLINT handleType, SQLHANDLE handle) const {
  SQLCHAR state[6] = {};
  SQLCHAR message[2048] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  const SQLRETURN r = driverManager().SQLGetDiagRec(handleType, handle, 1, state, &native, message,
                                    static_cast<SQLSMALLINT>(sizeof message), &length);
  if (!SQL_SUCCEEDED(r)) throw DbFailure(kFailed, m_driver, "the ODBC call failed without a diagnostic");
  throw DbFailure(kFailed, utf8Of(state) + " " + m_driver, utf8Of(message));
}

void OdbcConnection::Connect(std::string_view connectionString, bool readOnly) {
  Disconnect();
  // The access mode is set before connecting, so that the driver can take it into account when it
  // opens the database. The result is not checked: this is a request, and a driver may ignore it.
  if (readOnly)
    driverManager().SQLSetConnectAttr(m_handle, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
  std::string text(connectionString);
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  const SQLRETURN r = driverManager().SQLDriverConnect(m_handle, nullptr, narrow(text), static_cast<SQLSMALLINT>(text.size()), out,
                                       static_cast<SQLSMALLINT>(sizeof out), &outLength, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_DBC, m_handle);
  // Set before the queries below, so that Disconnect and the destructor end the connection from
  // here on. Those queries are optional: when one fails, the member keeps the value it had.
  m_connected = true;
  char driver[256] = {};
  SQLSMALLINT driverLength = 0;
  if (SQL_SUCCEEDED(driverManager().SQLGetInfo(m_handle, SQL_DRIVER_NAME, driver, sizeof driver, &driverLength)) && driver[0])
    m_driver = driver;
  // ODBC reports a blank when the driver has no quoted identifiers; m_quote is then left alone. A
  // longer answer counts by its first character.
  char quote[8] = {};
  SQLSMALLINT quoteLength = 0;
  if (SQL_SUCCEEDED(driverManager().SQLGetInfo(m_handle, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &quoteLength)) &&
      quote[0] != ' ' && quote[0] != '\0')
    m_quote = quote[0];
}

// Does nothing when not connected, so Connect and the destructor can call it freely. An open
// transaction is rolled back first, because SQLDisconnect fails while one is active.
void OdbcConnection::Disconnect() {
  if (!m_connected) return;
  if (m_inTransaction) driverManager().SQLEndTran(SQL_HANDLE_DBC, m_handle, SQL_ROLLBACK);
  m_inTransaction = false;
  driverManager().SQLDisconnect(m_handle);
  m_connected = false;
}

// ODBC has no call that begins a transaction: with autocommit off, the next statement starts one,
// and it lasts until SQLEndTran.
void OdbcConnection::BeginTransaction() {
  const SQLRETURN r =
      driverManager().SQLSetConnectAttr(m_handle, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  if (!SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_DBC, m_handle);
  m_inTransaction = true;
}

// When SQLEndTran fails, this throws with m_inTransaction still set, so a later Disconnect tries a
// rollback.
void OdbcConnection::EndTransaction(bool commit) {
  const SQLRETURN r = driverManager().SQLEndTran(SQL_HANDLE_DBC, m_handle, commit ? SQL_COMMIT : SQL_ROLLBACK);
  if (!SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_DBC, m_handle);
  m_inTransaction = false;
  // Must follow SQLEndTran: turning autocommit on commits whatever is still open, which would undo
  // the meaning of a rollback.
  driverManager().SQLSetConnectAttr(m_handle, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

// --- Statement ----------------------------------------------------------

OdbcStatement::OdbcStatement(OdbcConnection& connection, std::uint32_t timeoutSeconds) : m_connection(connection) {
  // No statement handle exists when the allocation fails, so the diagnostic is read from the
  // connection.
  if (!SQL_SUCCEEDED(driverManager().SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &m_handle)))
    connection.Fail(SQL_HANDLE_DBC, connection.Handle());
  // The number is passed in place of a pointer, widened to SQLULEN first. A driver without
  // time-outs may refuse it, and the statement then runs without one.
  if (timeoutSeconds != 0)
    driverManager().SQLSetStmtAttr(m_handle, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN{timeoutSeconds}), 0);
}

OdbcStatement::~OdbcStatement() { driverManager().SQLFreeHandle(SQL_HANDLE_STMT, m_handle); }

void OdbcStatement::Fail() const { m_connection.Fail(SQL_HANDLE_STMT, m_handle); }

// Binding stores only the addresses of each parameter's bytes and indicator; the driver reads them
// during SQLExecDirect. The vector must therefore not grow or change between the loop and that
// call. Parameters are numbered from 1 and fill the question marks of the SQL in order.
void OdbcStatement::Execute(std::u16string_view sql, std::vector<OdbcParameter>* parameters) {
  if (parameters) {
    SQLUSMALLINT number = 0;
    for (OdbcParameter& p : *parameters) {
      const SQLRETURN r =
          driverManager().SQLBindParameter(m_handle, ++number, SQL_PARAM_INPUT, p.cType, p.sqlType, p.columnSize, p.decimals,
                           p.bytes.data(), static_cast<SQLLEN>(p.bytes.size()), &p.indicator);
      if (!SQL_SUCCEEDED(r)) Fail();
    }
  }
  std::string text = script::ansiFromWide(sql);
  const SQLRETURN r = driverManager().SQLExecDirect(m_handle, narrow(text), static_cast<SQLINTEGER>(text.size()));
  // SQL_NO_DATA is how ODBC 3 reports an UPDATE or DELETE that matched no row. It is no failure
  // here; callers that care ask RowsAffected.
  if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) Fail();
}

SQLLEN OdbcStatement::RowsAffected() {
  SQLLEN rows = -1;
  if (!SQL_SUCCEEDED(driverManager().SQLRowCount(m_handle, &rows))) return -1;
  return rows;
}

// Describes the result of the last executed statement. One without a result set has zero columns
// and gives an empty vector, which RecordsetCursor::Load uses to decide whether there is anything
// to fetch.
std::vector<OdbcColumn> OdbcStatement::Columns() {
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(driverManager().SQLNumResultCols(m_handle, &count))) Fail();
  std::vector<OdbcColumn> columns;
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    SQLCHAR name[1024] = {};
    SQLSMALLINT nameLength = 0, type = 0, decimals = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(driverManager().SQLDescribeCol(m_handle, c, name, static_cast<SQLSMALLINT>(sizeof name), &nameLength, &type,
                                      &size, &decimals, &nullable)))
      Fail();
    OdbcColumn column;
    column.name = utf8Of(name);
    column.sqlType = type;
    column.size = size;
    SQLCHAR table[1024] = {};
    SQLSMALLINT tableLength = 0;
    // Drivers need not know the base table, and a computed column has none. The name then stays
    // empty, which RecordsetCursor::LoadStatement takes as a reason not to allow changes.
    if (SQL_SUCCEEDED(driverManager().SQLColAttribute(m_handle, c, SQL_DESC_BASE_TABLE_NAME, table, sizeof table, &tableLength,
                                      nullptr)))
      column.baseTable = utf8Of(table);
    columns.push_back(std::move(column));
  }
  return columns;
}

bool OdbcStatement::Fetch() {
  const SQLRETURN r = driverManager().SQLFetch(m_handle);
  if (r == SQL_NO_DATA) return false;
  if (!SQL_SUCCEEDED(r)) Fail();
  return true;
}

// Collects a value of any length by repeated SQLGetData calls, each continuing where the last
// stopped. With SQL_C_BINARY, 10000 bytes arrive as 8192 and then 1808. NULL sets isNull and
// returns no bytes, which keeps it apart from an empty value.
std::vector<unsigned char> OdbcStatement::LongData(SQLUSMALLINT column, SQLSMALLINT cType, bool& isNull) {
  std::vector<unsigned char> out;
  unsigned char buffer[8192];
  // Character data ends with a terminator in every piece, and it takes up buffer space without
  // being data: a wide piece holds at most 8190 bytes.
  const std::size_t terminator = cType == SQL_C_WCHAR ? 2 : cType == SQL_C_CHAR ? 1 : 0;
  const std::size_t room = sizeof buffer - terminator;
  isNull = false;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN r = driverManager().SQLGetData(m_handle, column, cType, buffer, sizeof buffer, &indicator);
    if (r == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(r)) Fail();
    if (indicator == SQL_NULL_DATA) {
      isNull = true;
      return {};
    }
    // The indicator counts the bytes that were left before this call, not those delivered, and may
    // be SQL_NO_TOTAL. In both the larger and the unknown case the buffer was filled, so room is
    // the amount received.
    const bool whole = indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) <= room;
    const std::size_t got = whole ? static_cast<std::size_t>(indicator) : room;
    out.insert(out.end(), buffer, buffer + got);
    // SQL_SUCCESS means that nothing was cut off. A truncated piece returns SQL_SUCCESS_WITH_INFO
    // and fills the room, so the loop goes on.
    if (r == SQL_SUCCESS || got < room) break;
  }
  return out;
}

// Picks the C type to ask for by the column's SQL type and lets the driver convert. Needs a row
// from Fetch.
kwxVariant OdbcStatement::Value(SQLUSMALLINT column, SQLSMALLINT sqlType) {
  kwxVariant value;
  SQLLEN indicator = 0;
  // Reads a value of fixed size into target and returns false for NULL, when target holds nothing
  // usable.
  const auto fixed = [&](SQLSMALLINT cType, void* target, SQLLEN size) {
    if (!SQL_SUCCEEDED(driverManager().SQLGetData(m_handle, column, cType, target, size, &indicator))) Fail();
    return indicator != SQL_NULL_DATA;
  };
  switch (sqlType) {
    case SQL_INTEGER: {
      SQLINTEGER v = 0;
      if (fixed(SQL_C_SLONG, &v, sizeof v)) value.InitInt(v);
      else value.InitNull();
      return value;
    }
    case SQL_SMALLINT: {
      SQLSMALLINT v = 0;
      if (fixed(SQL_C_SSHORT, &v, sizeof v)) value.InitInt(v, VT_I2);
      else value.InitNull();
      return value;
    }
    case SQL_TINYINT: {
      SQLCHAR v = 0;
      // Read as unsigned to suit VT_UI1, so 200 stays 200 and does not turn negative.
      if (fixed(SQL_C_UTINYINT, &v, sizeof v)) value.InitInt(v, VT_UI1);
      else value.InitNull();
      return value;
    }
    case SQL_BIGINT: {
      SQLBIGINT v = 0;
      if (fixed(SQL_C_SBIGINT, &v, sizeof v)) value.InitInt64(v);
      else value.InitNull();
      return value;
    }
    case SQL_BIT: {
      SQLCHAR v = 0;
      // Automation's True is -1, while SQL_C_BIT delivers 1.
      if (fixed(SQL_C_BIT, &v, sizeof v)) value.InitInt(v ? -1 : 0, VT_BOOL);
      else value.InitNull();
      return value;
    }
    case SQL_REAL: {
      SQLREAL v = 0;
      if (fixed(SQL_C_FLOAT, &v, sizeof v)) value.InitFloat(v);
      else value.InitNull();
      return value;
    }
    // Exact decimals become doubles too, so digits beyond a double's precision, about 15 to 17,
    // are lost.
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_DECIMAL: case SQL_NUMERIC: {
      SQLDOUBLE v = 0;
      if (fixed(SQL_C_DOUBLE, &v, sizeof v)) value.InitDouble(v);
      else value.InitNull();
      return value;
    }
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP: case SQL_DATE: case SQL_TIME:
    case SQL_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT v{};
      // Dates and times without the other half are also fetched as timestamps: by ODBC's
      // conversion rules a date gets midnight and a time gets the current date.
      if (fixed(SQL_C_TYPE_TIMESTAMP, &v, sizeof v)) value.InitDate(oleDateOfTimestamp(v));
      else value.InitNull();
      return value;
    }
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: {
      bool isNull = false;
      const std::vector<unsigned char> bytes = LongData(column, SQL_C_BINARY, isNull);
      if (isNull) value.InitNull();
      else value.InitByteArray(bytes);
      return value;
    }
    // Character types and all types not named above come as UTF-16 text converted by the driver.
    default: {
      bool isNull = false;
      const std::vector<unsigned char> bytes = LongData(column, SQL_C_WCHAR, isNull);
      if (isNull) value.InitNull();
      else value.InitWideText(unitsOf(bytes));
      return value;
    }
  }
}

std::string OdbcStatement::Text(SQLUSMALLINT column) {
  bool isNull = false;
  const std::vector<unsigned char> bytes = LongData(column, SQL_C_WCHAR, isNull);
  return isNull ? std::string() : script::ansiFromWide(unitsOf(bytes));
}

// NULL reads as 0, so callers cannot tell the two apart.
std::int32_t OdbcStatement::Integer(SQLUSMALLINT column) {
  SQLINTEGER v = 0;
  SQLLEN indicator = 0;
  if (!SQL_SUCCEEDED(driverManager().SQLGetData(m_handle, column, SQL_C_SLONG, &v, sizeof v, &indicator))) Fail();
  return indicator == SQL_NULL_DATA ? 0 : v;
}

// Ends the result set but keeps the handle, so that the statement can be executed again; ODBC
// rejects an execute while a cursor is open. Unlike SQLCloseCursor, this is no error when none is
// open.
void OdbcStatement::CloseCursor() { driverManager().SQLFreeStmt(m_handle, SQL_CLOSE); }

void OdbcStatement::PrimaryKeys(std::string_view table) {
  // The call takes a writable pointer, hence the copy. Null catalogue and schema leave the search
  // unrestricted by them. The answer is an ordinary result set, read with Fetch and Text.
  std::string name(table);
  if (!SQL_SUCCEEDED(driverManager().SQLPrimaryKeys(m_handle, nullptr, 0, nullptr, 0, narrow(name),
                                    static_cast<SQLSMALLINT>(name.size()))))
    Fail();
}

void OdbcStatement::BestRowIdentifier(std::string_view table) {
  std::string name(table);
  // Asks for an identifier that stays valid for the whole session, and accepts columns that may
  // hold NULL.
  if (!SQL_SUCCEEDED(driverManager().SQLSpecialColumns(m_handle, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, narrow(name),
                                       static_cast<SQLSMALLINT>(name.size()), SQL_SCOPE_SESSION, SQL_NULLABLE)))
    Fail();
}

void OdbcStatement::Statistics(std::string_view table) {
  std::string name(table);
  // SQL_INDEX_ALL includes indexes that are not unique; SQL_QUICK spares the server from computing
  // fresh row and page counts.
  if (!SQL_SUCCEEDED(driverManager().SQLStatistics(m_handle, nullptr, 0, nullptr, 0, narrow(name),
                                   static_cast<SQLSMALLINT>(name.size()), SQL_INDEX_ALL, SQL_QUICK)))
    Fail();
}

// --- Values ---------------------------------------------------------------

std::vector<std::string> installedDrivers() {
  std::vector<std::string> drivers;
  SQLHENV env = environment();
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  SQLCHAR name[512];
  SQLCHAR attributes[1024];
  SQLSMALLINT nameLength = 0, attributesLength = 0;
  // The first failing call ends the loop, normally SQL_NO_DATA after the last driver. Names
  // already gathered are returned whatever ended it.
  while (SQL_SUCCEEDED(driverManager().SQLDrivers(env, direction, name, static_cast<SQLSMALLINT>(sizeof name), &nameLength,
                                  attributes, static_cast<SQLSMALLINT>(sizeof attributes), &attributesLength))) {
    drivers.push_back(utf8Of(name));
    direction = SQL_FETCH_NEXT;
  }
  return drivers;
}

// The fraction of a second is dropped. Parts that form no valid date give 0.0, which is also the
// OLE value of 1899-12-30.
double oleDateOfTimestamp(const SQL_TIMESTAMP_STRUCT& stamp) {
  const script::DateParts parts{stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second};
  return script::oleDateFromParts(parts).value_or(0.0);
}

SQL_TIMESTAMP_STRUCT timestampOfOleDate(double date) {
  SQL_TIMESTAMP_STRUCT stamp{};
  const std::optional<script::DateParts> parts = script::partsFromOleDate(date);
  // A number outside the convertible range leaves the stamp all zero.
  if (!parts) return stamp;
  stamp.year = static_cast<SQLSMALLINT>(parts->year);
  stamp.month = static_cast<SQLUSMALLINT>(parts->month);
  stamp.day = static_cast<SQLUSMALLINT>(parts->day);
  stamp.hour = static_cast<SQLUSMALLINT>(parts->hour);
  stamp.minute = static_cast<SQLUSMALLINT>(parts->minute);
  stamp.second = static_cast<SQLUSMALLINT>(parts->second);
  return stamp;
}

bool isDateType(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP: case SQL_DATE: case SQL_TIME: case SQL_TIMESTAMP:
      return true;
    default:
      return false;
  }
}

// The order of the branches decides: NULL is taken first, and the date test precedes the integer
// and real ones so that a number bound for a date column is read as an OLE date, 2.5 becoming
// 1900-01-01 12:00.
OdbcParameter parameterOf(const kwxVariant& value, SQLSMALLINT columnType) {
  OdbcParameter p;
  const auto store = [&](const void* data, std::size_t size) {
    p.bytes.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
    p.indicator = static_cast<SQLLEN>(size);
  };
  // With a known column type the driver converts to that type; otherwise the SQL type follows from
  // the value.
  const bool known = columnType != SQL_UNKNOWN_TYPE;
  const std::uint16_t type = value.Type();
  if (type == VT_EMPTY || type == VT_NULL) {
    p.cType = SQL_C_CHAR;
    p.sqlType = known ? columnType : SQL_VARCHAR;
    p.columnSize = 1;
    // The indicator alone says NULL; the single byte only gives the binding an address.
    p.bytes.assign(1, 0);
    p.indicator = SQL_NULL_DATA;
  } else if (type == VT_DATE || (isDateType(columnType) && value.IsNumber())) {
    const SQL_TIMESTAMP_STRUCT stamp = timestampOfOleDate(type == VT_DATE ? value.GetDouble() : value.ToDouble());
    p.cType = SQL_C_TYPE_TIMESTAMP;
    p.sqlType = isDateType(columnType) ? columnType : SQL_TYPE_TIMESTAMP;
    // The length of "yyyy-mm-dd hh:mm:ss", without fractions.
    p.columnSize = 19;
    store(&stamp, sizeof stamp);
  } else if (value.IsInteger() || type == VT_I8 || type == VT_BOOL) {
    SQLBIGINT number = type == VT_I8 ? value.Int64Value() : value.ToInt();
    // A VT_BOOL is 16 bits wide, so the mask ignores anything above them: -1 is sent as 1, the
    // form SQL bit columns take.
    if (type == VT_BOOL) number = (value.IntValue() & 0xFFFF) != 0 ? 1 : 0;
    p.cType = SQL_C_SBIGINT;
    p.sqlType = known ? columnType : SQL_BIGINT;
    p.columnSize = 20;
    store(&number, sizeof number);
  } else if (type == VT_R4 || type == VT_R8) {
    const SQLDOUBLE number = value.ToDouble();
    p.cType = SQL_C_DOUBLE;
    p.sqlType = known ? columnType : SQL_DOUBLE;
    p.columnSize = 15;
    store(&number, sizeof number);
  } else if (const kwxSafeArray* array = value.Array()) {
    p.cType = SQL_C_BINARY;
    p.sqlType = known ? columnType : SQL_VARBINARY;
    p.columnSize = std::max<SQLULEN>(array->data.size(), 1);
    store(array->data.data(), array->data.size());
  } else {
    const std::u16string text = value.ToWideString();
    p.cType = SQL_C_WCHAR;
    p.sqlType = known ? columnType : SQL_WVARCHAR;
    // The size counts UTF-16 units while the stored bytes count two for each: "abc" gives 3 and 6.
    // Empty text is declared as 1, since drivers may reject a size of 0.
    p.columnSize = std::max<SQLULEN>(text.size(), 1);
    store(text.data(), text.size() * sizeof(char16_t));
  }
  if (p.bytes.empty()) p.bytes.assign(1, 0);  // a valid address even for no bytes
  return p;
}

}  // namespace script::db::detail
