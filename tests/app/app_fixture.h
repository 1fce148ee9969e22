#pragma once
// The workbench's libraries and dictionaries started as the program starts
// them (tests/common/library_start.h), the settings in a temporary INI file, the program folder of the
// build (city_plan.dic, paperchart.dic, the Polish scheme), and fake readers
// and writer that record what the document hands them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/conversion_backends.h"
#include "appcore/shell/settings_store.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "convert/conv_callbacks.h"
#include "convert/work_chart.h"
#include "platform/win/files.h"
#include "tests/common/library_start.h"
#include "tests/common/program_run.h"
#include "tests/common/test_paths.h"
#include "tests/common/widget_app.h"

namespace app_test {

// The bundled OpenStreetMap sample extract, packed as it ships.
inline std::filesystem::path PackedSampleExtract() {
  return kwtest::testDataDir().parent_path().parent_path() / "data" / "sample" / "liechtenstein-2013-08-03.osm.bz2";
}

// Unpacks the sample extract into the file `to`; true when it was.
inline bool UnpackSampleExtract(const std::filesystem::path& to) {
  return std::system(("bzip2 -dc " + kwtest::shellQuote(PackedSampleExtract().string()) + " > " +
                      kwtest::shellQuote(to.string())).c_str()) == 0;
}

inline constexpr std::int32_t kCityPlan = 64003;

// A folder of its own for each test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    static int counter = 0;
    m_path = std::filesystem::temp_directory_path() /
             ("app_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::create_directories(m_path);
  }
  ~TempFolder() { std::filesystem::remove_all(m_path); }
  std::string file(const std::string& name) const { return (m_path / name).string(); }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The value of a packaged map's catalogue key (the rest of its line),
// "<absent>" without one.
inline std::string catalogueValue(const std::string& catalogue, const std::string& key) {
  std::istringstream lines(catalogue);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return "<absent>";
}

// What the fake backends saw.
struct BackendLog {
  std::vector<std::string> polishPaths;
  std::vector<std::uint32_t> polishFlags;
  std::vector<double> polishScales;
  int polishCharts = 1;  // charts the fake Polish reader makes (0: none)
  struct OsmCall {
    std::string path;
    double scale;
    std::string language;  // "(null)" for none
    bool withBounds;
    double bounds[4];
    std::uint32_t options;
    int extra;
  };
  std::vector<OsmCall> osmCalls;
  std::vector<PackageWrite> writes;
  std::vector<std::string> writtenRules;  // the rules' first key of each write
  int writeResult = 1;
  std::function<void(const PackageWrite&)> onWrite;  // sees the chart before the document goes
  std::uint32_t chartSize = 0;
};

inline BackendLog*& backendLog() {
  static BackendLog* log = nullptr;
  return log;
}

// A working chart of 'city_plan' registered under the path.
inline _chart_* makeCityPlanChart(const std::string& path) {
  std::string error;
  _chart_* chart = ConvCreateWorkChart(47.1, 9.5, 47.0, 10000, 1000, kCityPlan, 1, 0, 0, 0, path.c_str(), error);
  EXPECT_NE(chart, nullptr) << error;
  return chart;
}

inline app::ConversionBackends fakeBackends() {
  app::ConversionBackends backends;
  backends.loadPolish = [](ConversionJob& job, const char* path, _chart_** charts, const DictNode*, double scale,
                           std::uint32_t flags) {
    BackendLog& log = *backendLog();
    log.polishPaths.emplace_back(path);
    log.polishFlags.push_back(flags);
    log.polishScales.push_back(scale);
    ConvPrint(job, "* fake Polish reader");
    for (int i = 0; i < log.polishCharts; ++i)
      charts[i] = makeCityPlanChart(std::string(path) + (i == 0 ? "" : "#" + std::to_string(i)));
    return log.polishCharts;
  };
  backends.loadOsm = [](ConversionJob&, const char* path, _chart_** chart, double scale, const char* language,
                        const double* bounds, std::uint32_t options, int extra) {
    BackendLog::OsmCall call{path, scale, language ? language : "(null)", bounds != nullptr, {}, options, extra};
    if (bounds) std::copy(bounds, bounds + 4, call.bounds);
    backendLog()->osmCalls.push_back(call);
    *chart = makeCityPlanChart(path);
    return *chart ? 1 : 0;
  };
  backends.saveQnm = [](ConversionJob&, PackageWrite& request) {
    backendLog()->writes.push_back(request);
    if (backendLog()->onWrite) backendLog()->onWrite(request);
    if (request.destination.size() > 0) std::ofstream(request.destination) << "package";
    return backendLog()->writeResult;
  };
  backends.estimateChartSize = [](const _chart_*) { return backendLog()->chartSize; };
  return backends;
}

class AppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(kwtest::StartLibrary("test_app_document", s_startup));
    // The readers load 'city_plan' themselves; the fake ones find it listed.
    ASSERT_NE(ch_LoadDictionary((kwtest::binaryDir() / "bin" / "city_plan.dic").c_str()), nullptr);
  }
  static void TearDownTestSuite() { kwtest::StopLibrary(s_startup); }
  void SetUp() override {
    m_previousSettings = appcore::SetAppSettings(appcore::SettingsStore::openIniFile(m_folder.file("settings.ini")));
    backendLog() = &m_backends;
    m_previousBackends = app::SetBackends(fakeBackends());
  }
  void TearDown() override {
    app::SetBackends(std::move(m_previousBackends));
    backendLog() = nullptr;
    appcore::SetAppSettings(std::move(m_previousSettings));
  }
  appcore::SettingsStore& settings() { return appcore::AppSettings(); }

  TempFolder m_folder;
  BackendLog m_backends;
  static inline std::unique_ptr<appcore::LibraryStartup> s_startup;

 private:
  std::unique_ptr<appcore::SettingsStore> m_previousSettings;
  app::ConversionBackends m_previousBackends;
};

}  // namespace app_test
