#pragma once
// The libraries started for an import test, the built 'city_plan'
// dictionary found through the program folder, and converter callbacks that
// record what the converters print and report, as lines and as records.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "formats/registry/load_library.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/tool_library.h"
#include "tests/common/test_paths.h"

namespace import_test {

// What the converters told the host during one test.
struct ConverterLog {
  std::vector<std::string> lines;
  std::vector<ConversionMessage> records;  // what went to the structured sink
  std::vector<std::pair<std::string, std::int32_t>> progressStarts;
  int steps = 0;
  int progressEnabled = 1;

  bool printed(const std::string& text) const {
    for (const auto& line : lines)
      if (line == text) return true;
    return false;
  }
  bool printedPrefix(const std::string& prefix) const {
    for (const auto& line : lines)
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

inline ConverterLog*& activeLog() {
  static ConverterLog* log = nullptr;
  return log;
}

inline int logPrint(const char* line) {
  activeLog()->lines.emplace_back(line ? line : "");
  return 0;
}
inline void logRecord(const ConversionMessage& message) { activeLog()->records.push_back(message); }
inline int logProgressStart(const char* caption, std::int32_t total) {
  activeLog()->progressStarts.emplace_back(caption ? caption : "", total);
  return 0;
}
inline int logProgressStep() {
  ++activeLog()->steps;
  return 0;
}
inline int logProgressSet(std::int32_t) { return 0; }
inline int logProgressEnd() { return 0; }
inline int logEnableProgress(int flag) {
  const int previous = activeLog()->progressEnabled;
  activeLog()->progressEnabled = flag;
  return previous;
}

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    platform::win::setProgramFolderForTesting(kwtest::binaryDir() / "bin");
    activeLog() = &m_log;
    m_job.print = logPrint;
    m_job.report = logRecord;
    m_job.progressStart = logProgressStart;
    m_job.progressStep = logProgressStep;
    m_job.progressSet = logProgressSet;
    m_job.progressEnd = logProgressEnd;
    m_job.enableProgress = logEnableProgress;
  }
  void TearDown() override {
    activeLog() = nullptr;
    platform::win::setProgramFolderForTesting({});
    Load_Exit();
    Tool_ReleaseLibrary();
  }

  // The built 'city_plan' dictionary, loaded as the readers load it.
  static DictHandle* cityPlan() { return ch_LoadDictionary(ConvAppFilePath("city_plan").c_str()); }

  ConverterLog m_log;
  // Handed to the readers and the writer: they report to no other job.
  ConversionJob m_job;
};

// An import test over a working chart on the 'city_plan' dictionary, made
// by openWorkChart from a subclass's SetUp and closed after the test.
class WorkChartImportTest : public ImportTest {
 protected:
  void TearDown() override {
    if (m_chart) Load_CloseChart(m_chart);
    m_chart = nullptr;
    ImportTest::TearDown();
  }

  // The chart at the given origin, main latitude and scale, with room for
  // the given counts of points, lines and areas; path is its registered name.
  void openWorkChart(double originLat, double originLon, double mainLat, double scale, std::int64_t points,
                     std::int64_t lines, std::int64_t areas, const char* path) {
    m_dictionary = cityPlan();
    ASSERT_NE(m_dictionary, nullptr);
    std::string error;
    m_chart = ConvCreateWorkChart(originLat, originLon, mainLat, scale, 1000, 64003, points, lines, areas, 0, path,
                                  error);
    ASSERT_NE(m_chart, nullptr) << error;
  }

  DictHandle* m_dictionary = nullptr;
  _chart_* m_chart = nullptr;
};

// An import test with a folder of its own for the files it writes; prefix
// names the folder ("halvern_<prefix>_<process>_<test>").
class FileImportTest : public ImportTest {
 protected:
  explicit FileImportTest(const char* prefix) : m_prefix(prefix) {}
  void SetUp() override {
    ImportTest::SetUp();
    m_folder = std::filesystem::temp_directory_path() /
               ("halvern_" + m_prefix + "_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(m_folder);
    ImportTest::TearDown();
  }
  std::string write(const std::string& name, const std::string& text) {
    const auto path = m_folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  std::string m_prefix;
  std::filesystem::path m_folder;
};

}  // namespace import_test
