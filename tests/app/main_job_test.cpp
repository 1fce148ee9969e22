// The README's main job as a user runs it, without a display: the sample
// OpenStreetMap extract becomes a packaged map through the sample script,
// the archive tests sound, and the quality checker accepts it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/app/app_fixture.h"
#include "tests/common/program_run.h"

namespace {

namespace fs = std::filesystem;
using app_test::readText;
using app_test::TempFolder;

int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MainJob, TheSampleExtractBecomesACheckedPackage) {
  if (!app::PackageWriterAvailable()) GTEST_SKIP() << "the packaged-map writer is not in this build yet";
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  TempFolder folder;
  setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
  const fs::path sample = kwtest::testDataDir().parent_path().parent_path() / "data/sample/liechtenstein-2013-08-03.osm.bz2";
  const std::string osm = folder.file("liechtenstein.osm");
  ASSERT_EQ(shell("bzip2 -dc " + kwtest::shellQuote(sample.string()) + " > " + kwtest::shellQuote(osm)), 0);

  const std::string log = folder.file("main_job.log");
  const auto run = kwtest::runProgram("Halvern", {"-script:main_job.d", "-srcpath:" + osm, "-log:" + log});
  unsetenv("XDG_CONFIG_HOME");
  const std::string lines = readText(log);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(lines.find("\n*** "), std::string::npos) << lines;
  EXPECT_NE(lines.rfind("*** ", 0), 0u) << lines;

  const std::string package = folder.file("liechtenstein.qnm");
  ASSERT_TRUE(fs::exists(package));
  EXPECT_EQ(shell("unzip -tq " + kwtest::shellQuote(package) + " > /dev/null"), 0);
  const auto check = kwtest::runProgram("QNM_QC", {"MapFile=" + package});
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

}  // namespace
