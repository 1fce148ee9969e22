/*
 * Opens, uses and closes one ODBC connection and turns database failures into return codes plus a
 * stored error text. Open picks a route by the ending of the source, and the routes lead to
 * OpenConnectionString, which completes the string, connects and reads the command timeout.
 * Transactions and statements then run through OnConnection, which refuses work while m_connection
 * is empty. CountRecords and MaxValue go through a temporary DBRecordset instead and give -1 when
 * the query fails.
 */
#include "script/db/db_database.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>

#include "platform/win/files.h"
#include "script/core/ansi_text.h"
#include "script/db/db_error.h"
#include "script/db/db_recordset.h"
#include "script/db/detail/odbc.h"
#include "script/db/dsn_file.h"

namespace script::db {
namespace {

bool endsWithIgnoringCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  // Setting bit 0x20 folds ASCII capitals to small letters, so "DATA.MDB" ends with ".mdb". The
  // size test above keeps the start iterator inside the text.
  return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

// A value as a connection-string attribute: in braces when it holds a
// separator or a brace (a closing brace doubled), so it cannot add keys.
std::string attributeValue(std::string_view value) {
  if (value.find_first_of(";{}") == std::string_view::npos) return std::string(value);
  std::string quoted = "{";
  // The value a;b} becomes {a;b}}}: the doubled brace stands for one literal brace and the last
  // one closes the value.
  for (const char c : value) {
    quoted.push_back(c);
    if (c == '}') quoted.push_back('}');
  }
  return quoted + "}";
}

// The value of a key in a connection string ("Data Source" of a Jet string).
std::string connectionValue(std::string_view connection, std::string_view key) {
  // Takes one "key=value" pair per round. The key must match exactly, case included, and the first
  // match wins; a missing key gives an empty string, just like an empty value.
  while (!connection.empty()) {
    const std::size_t end = connection.find(';');
    const std::string_view pair = connection.substr(0, end);
    connection = end == std::string_view::npos ? std::string_view() : connection.substr(end + 1);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == key) return std::string(pair.substr(equals + 1));
  }
  return {};
}

// The ODBC connection string for a Jet string: the first configured driver
// whose name speaks of ".mdb" or Access files, opened read-only.
std::string odbcStringOfJet(std::string_view jet) {
  for (const std::string& driver : detail::installedDrivers()) {
    std::string lower = driver;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(c | 0x20); });
    // The name was lowered above, so a driver called "Microsoft Access Driver (*.mdb)" passes on
    // either word.
    if (lower.find("mdb") == std::string::npos && lower.find("access") == std::string::npos) continue;
    std::string odbc = "DRIVER=" + attributeValue(driver);
    odbc += ";DBQ=" + attributeValue(connectionValue(jet, "Data Source")) + ";";
    const std::string password = connectionValue(jet, "Jet OLEDB:Database password");
    if (!password.empty()) odbc += "PWD=" + attributeValue(password) + ";";
    return odbc;
  }
  // OpenConnectionString catches this, drops its unopened connection and reports the text.
  throw DbFailure(kFailed, "Microsoft.Jet.OLEDB.4.0", "no ODBC driver for \".mdb\" files is configured");
}

// The workbench's "CommandTimeout" of "Settings/Connection"; the current
// value when it is missing or 0, or when there is no application object.
std::uint32_t commandTimeoutSetting(std::uint32_t current) {
  if (!QCoreApplication::instance()) return current;
  const QSettings settings;
  const QVariant value = settings.value("Settings/Connection/CommandTimeout");
  bool ok = false;
  const std::uint32_t seconds = value.toUInt(&ok);
  // A value that is no unsigned number leaves ok false, and the current timeout stays.
  return ok && seconds != 0 ? seconds : current;
}

}  // namespace

std::string DBDatabase::JetConnectionString(std::string_view source, std::string_view password) {
  std::string jet = std::string(kJetPrefix) + std::string(source) + ";";
  // The key must stay spelled as in odbcStringOfJet, which looks it up by exact comparison.
  if (!password.empty()) jet += "Jet OLEDB:Database password=" + std::string(password) + ";";
  return jet;
}

DBDatabase::DBDatabase() = default;

DBDatabase::~DBDatabase() { Close(); }

void DBDatabase::ShowError() {
  if (m_showErrors) showDatabaseError(m_errorText);
}

// Runs work on the open connection and maps the outcome to 1 or 0. Only DbFailure is turned into
// an error text; other exceptions pass through to the caller.
template <class Work>
int DBDatabase::OnConnection(Work work) {
  if (!m_connection) return Failed("Database is not connected");
  try {
    work(*m_connection);
  } catch (const DbFailure& failure) {
    return Failed(failure);
  }
  return 1;
}

int DBDatabase::Failed(const DbFailure& failure) { return Failed(errorText(failure)); }

// Stores the text before showing it, because ShowError reads m_errorText. The constant 0 lets
// callers fail with a single return statement.
int DBDatabase::Failed(std::string text) {
  m_errorText = std::move(text);
  ShowError();
  return 0;
}

int DBDatabase::CreateConnection() {
  // An object holds at most one connection, so the old one goes before the new one is made. A
  // failed reopening therefore leaves no connection, not the previous one.
  if (m_connection) Close();
  try {
    m_connection = std::make_unique<detail::OdbcConnection>();
  } catch (const std::bad_alloc&) {
    m_errorText = "No Memory";
    return 0;
  } catch (const DbFailure& failure) {
    return Failed(failure);
  }
  return 1;
}

void DBDatabase::ReleaseConnection() { m_connection.reset(); }

// Takes either a Jet string, which is translated for an installed ODBC driver, or a string that is
// passed on as it stands. User and password may be null or empty and are then left out.
int DBDatabase::OpenConnectionString(std::string_view connection, const char* user, const char* password,
                                     int readOnly, int exclusive) {
  // Exclusive use has no ODBC counterpart; the drivers decide on sharing.
  static_cast<void>(exclusive);
  if (!CreateConnection()) return 0;
  try {
    std::string odbc(connection);
    bool readAccessOnly = readOnly != 0;
    if (connection.starts_with("Provider=Microsoft.Jet.OLEDB.4.0;")) {
      odbc = odbcStringOfJet(connection);
      // Jet databases are opened for reading only, whatever the caller asked for.
      readAccessOnly = true;
    }
    const auto add = [&](const char* key, const char* value) {
      if (!value || !*value) return;
      // Closes the last pair if needed: "DSN=x" with user "ann" becomes "DSN=x;UID=ann;".
      if (!odbc.empty() && odbc.back() != ';') odbc += ';';
      odbc += std::string(key) + "=" + attributeValue(value) + ";";
    };
    add("UID", user);
    add("PWD", password);
    m_connection->Connect(odbc, readAccessOnly);
    // Read again at each successful connect, so a changed setting takes effect at the next
    // opening.
    m_commandTimeout = commandTimeoutSetting(m_commandTimeout);
  } catch (const DbFailure& failure) {
    // Released before the error is reported, so that later calls find no half-opened connection
    // and answer "Database is not connected".
    ReleaseConnection();
    return Failed(failure);
  }
  return 1;
}

int DBDatabase::Open(std::string_view source, std::string_view password, int readOnly, int exclusive) {
  // A string_view need not end with a zero byte, but OpenConnectionString takes a C string, hence
  // the copy.
  const std::string passwordText(password);
  if (endsWithIgnoringCase(source, ".dsn")) return OpenDsnFile(source, password, readOnly, exclusive);
  if (endsWithIgnoringCase(source, ".mdb"))
    return OpenConnectionString(JetConnectionString(source, password), nullptr, nullptr, readOnly, exclusive);
  return OpenConnectionString(source, nullptr, passwordText.c_str(), readOnly, exclusive);
}

int DBDatabase::OpenSqlServer(std::string_view server, const char* user, const char* password, int readOnly) {
  std::string connection = "Provider=SQLOLEDB;Data Source=" + std::string(server) + ";";
  // Without a user name the login falls to the Windows account.
  if (!user || !*user) connection += "Trusted_Connection=Yes;";
  return OpenConnectionString(connection, user, password, readOnly, 0);
}

int DBDatabase::OpenDsnFile(std::string_view path, std::string_view password, int readOnly, int exclusive) {
  // The original passed neither read-only nor exclusive on.
  static_cast<void>(readOnly);
  static_cast<void>(exclusive);
  const auto found = platform::win::findExisting(path);
  std::ifstream file;
  if (found) file.open(*found, std::ios::binary);
  std::string bytes;
  if (file) bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // A path that was not found leaves the stream unopened, so it ends here with the same message as
  // a file that cannot be opened.
  if (!file.is_open() || file.bad()) return Failed("Error reading file " + std::string(path));
  const std::string passwordText(password);
  return OpenConnectionString(connectionStringOfDsn(bytes), nullptr, passwordText.c_str(), 0, 0);
}

int DBDatabase::CountRecords(std::string_view table, std::string_view condition) {
  DBRecordset count;
  int result = -1;
  // The alias gives the computed column a name that GetInt can ask for; both spellings must agree.
  if (count.SelectReadOnlyA(this, table, condition, {}, "COUNT (*) AS ___Total")) {
    const int total = count.GetInt("___Total");
    // The number counts only while the recordset reports no error; otherwise result stays -1 and
    // the error text is taken over below.
    if (count.ErrorText().empty()) result = total;
  }
  if (result < 0) m_errorText = count.ErrorText();
  count.Close();
  return result;
}

int DBDatabase::MaxValue(std::string_view table, std::string_view column) {
  DBRecordset maximum;
  // An empty column name falls back to ID, giving "MAX(ID) AS ___Max".
  const std::string columns = "MAX(" + std::string(column.empty() ? std::string_view("ID") : column) + ") AS ___Max";
  int result = -1;
  if (maximum.SelectReadOnlyA(this, table, {}, {}, columns)) {
    const int value = maximum.GetInt("___Max");
    if (maximum.ErrorText().empty()) result = value;
  }
  if (result < 0) m_errorText = maximum.ErrorText();
  maximum.Close();
  return result;
}

void DBDatabase::Close() { ReleaseConnection(); }

int DBDatabase::BeginTrans() {
  return OnConnection([](detail::OdbcConnection& connection) { connection.BeginTransaction(); });
}

int DBDatabase::CommitTrans() {
  // EndTransaction serves both ways out: true commits, false rolls back.
  return OnConnection([](detail::OdbcConnection& connection) { connection.EndTransaction(true); });
}

int DBDatabase::RollbackTrans() {
  return OnConnection([](detail::OdbcConnection& connection) { connection.EndTransaction(false); });
}

int DBDatabase::ExecuteA(std::string_view statement) { return ExecuteW(script::wideFromAnsi(statement)); }

int DBDatabase::ExecuteW(std::u16string_view statement) {
  return OnConnection([&](detail::OdbcConnection& connection) {
    // The statement object lives only for this call and takes the timeout that was last read on
    // connecting; a DbFailure from it becomes a return value of 0 in OnConnection.
    detail::OdbcStatement run(connection, m_commandTimeout);
    run.Execute(statement);
  });
}

}  // namespace script::db
