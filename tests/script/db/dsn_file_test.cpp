#include "script/db/dsn_file.h"

#include <gtest/gtest.h>

#include <string>

namespace dsn_file_test {

TEST(DsnFile, LinesBecomeAConnectionString) {
  struct Case {
    std::string bytes, connection;
  };
  const Case cases[] = {
      {"[ODBC]\r\nkey1=a\r\nkey2=b\r\n", "key1=a;key2=b;"},
      {"[ODBC]\nkey1=a\nkey2=b\n", "key1=a;key2=b;"},  // LF lines (read as empty before)
      {"[ODBC]\r\nkey1=a\r\nkey2=b", "key1=a;key2=b;"},  // the last line kept
      {"\r\n\r\nDRIVER=SQLite3\r\n\r\n", "DRIVER=SQLite3;"},
      {"x[ODBC]y\r\nk=v\r\n", "k=v;"},  // any line holding the section name
      {std::string("k=v\r\n\0rest=x\r\n", 15), "k=v;"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(script::db::connectionStringOfDsn(c.bytes), c.connection) << c.bytes;
}

}  // namespace dsn_file_test
