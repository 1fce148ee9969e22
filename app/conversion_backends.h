#pragma once
// The readers and the writer the main document converts with, as calls a
// test can replace: the Polish reader, the OpenStreetMap reader, the
// packaged-map writer and its size estimate. Each gets the job of the
// document run that calls it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ConversionJob;
struct _chart_;
struct DictNode;
struct GraphDict_t;

namespace app {

inline constexpr int kPolishResultCharts = 10;  // the Polish reader's chart slots

// What the packaged-map writer gets.
struct QnmWriteRequest {
  // The chart, with a reference the writer takes over; afterwards the chart
  // the writer ended with and the caller's reference to it (null: none).
  // The job's workChartCloses tells whether it is still the one given.
  _chart_* chart = nullptr;
  GraphDict_t* graphicDictionary = nullptr;
  std::string destination;
  const DictNode* rules = nullptr;  // the compiled rules' root
  std::string language;
  std::int32_t codePage = 0;
  std::int32_t cellSize = 0;
  // Count, then the excluded road classes; empty when none were given.
  std::vector<std::int32_t> excludedClasses;
  std::int32_t gridInfRouter = 0;
  std::uint32_t flags = 0;
};

struct ConversionBackends {
  // The number of charts placed in charts[0 ...], 0 when nothing was loaded.
  std::function<int(ConversionJob& job, const char* path, _chart_* charts[kPolishResultCharts], const DictNode* scheme,
                    double scale, std::uint32_t flags)>
      loadPolish;
  // 1 with the new chart, 0 otherwise.
  std::function<int(ConversionJob& job, const char* path, _chart_** chart, double scale, const char* language,
                    const double* bounds, std::uint32_t options, int extra)>
      loadOsm;
  // 1 when the package was written without error.
  std::function<int(ConversionJob& job, QnmWriteRequest& request)> saveQnm;
  std::function<std::uint32_t(const _chart_* chart)> estimateChartSize;
};

// The backends in use; replacing returns the previous set.
const ConversionBackends& Backends();
ConversionBackends SetBackends(ConversionBackends backends);
// The real readers and writer of this build.
ConversionBackends RealBackends();
// Whether this build's packaged-map writer is the real one.
bool PackageWriterAvailable();

}  // namespace app
