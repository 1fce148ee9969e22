#pragma once
// The readers and the writer the main document converts with, as calls a
// test can replace: the Polish reader, the OpenStreetMap reader, the
// packaged-map writer and its size estimate. Each gets the job of the
// document run that calls it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/package_export.h"

struct ConversionJob;
struct _chart_;
struct DictNode;

namespace app {

inline constexpr int kPolishResultCharts = 10;  // the Polish reader's chart slots

struct ConversionBackends {
  // The number of charts placed in charts[0 ...], 0 when nothing was loaded.
  std::function<int(ConversionJob& job, const char* path, _chart_* charts[kPolishResultCharts], const DictNode* scheme,
                    double scale, std::uint32_t flags)>
      loadPolish;
  // 1 with the new chart, 0 otherwise.
  std::function<int(ConversionJob& job, const char* path, _chart_** chart, double scale, const char* language,
                    const double* bounds, std::uint32_t options, int extra)>
      loadOsm;
  // 1 when the package was written without error (WritePackage).
  std::function<int(ConversionJob& job, PackageWrite& request)> saveQnm;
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
