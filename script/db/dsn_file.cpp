/*
 * Turns the lines of an ODBC file data source into one connection string, walking the text with
 * views and copying only the lines it keeps.
 */
#include "script/db/dsn_file.h"

namespace script::db {

std::string connectionStringOfDsn(std::string_view bytes) {
  // Without a zero byte find gives npos, and substr then keeps the whole text.
  bytes = bytes.substr(0, bytes.find('\0'));
  std::string connection;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.find("[ODBC]") != std::string_view::npos) continue;
    connection.append(line).push_back(';');
  }
  return connection;
}

}  // namespace script::db
