#pragma once
// A temporary folder with an SQLite database file per test, opened through
// the SQLite ODBC driver.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace db_test {

class DatabaseFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    m_folder = std::filesystem::temp_directory_path() / ("kw_db_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  std::string path(const std::string& name) const { return (m_folder / name).string(); }
  // The connection string of a database file of the folder.
  std::string connection(const std::string& name = "test.db") const {
    return "DRIVER=SQLite3;Database=" + path(name);
  }

  std::filesystem::path m_folder;
};

}  // namespace db_test
