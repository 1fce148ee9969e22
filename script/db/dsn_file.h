#pragma once
// ODBC file data sources (".dsn"): a section line "[ODBC]" and key=value
// lines, joined into a connection string.

#include <string>
#include <string_view>

namespace script::db {

// Every line that is not empty and does not contain "[ODBC]", each followed by
// ";": "[ODBC]", key1=a, key2=b give "key1=a;key2=b;". Lines end with CR LF or
// LF; a last line without an end is used too (the original lost it, and read
// a file of LF lines as empty). A zero byte ends the text.
std::string connectionStringOfDsn(std::string_view bytes);

}  // namespace script::db
