// Any bytes through the common load entry of the run-time chart (run-time
// chart files and DCF imports) and through the editable reader; whatever
// loads is written again. Nothing may be read or written outside an array.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "export/package_runtime/detail/run_chart_reader.h"
#include "export/package_runtime/run_chart.h"

namespace {

// The bytes as a forward-and-backward source, as a file is.
class MemoryLoadContext : public ChartLoadContext {
 public:
  MemoryLoadContext(const std::uint8_t* data, std::size_t size) : m_data(data) { m_size = size; }
  void Read(std::size_t n, void* buffer) override {
    if (n > Remaining()) Fail(kChartLoadReadFailure);
    std::memcpy(buffer, m_data + m_position, n);
    m_position += n;
  }
  void Skip(std::uint64_t n) override {
    if (n > Remaining()) Fail(kChartLoadReadFailure);
    m_position += n;
  }
  void SeekTo(std::uint64_t position) override {
    if (position > m_size) Fail(kChartLoadReadFailure);
    m_position = position;
  }
  bool IsOpen() const override { return true; }

 private:
  const std::uint8_t* m_data;
};

void loadAndWrite(const std::uint8_t* data, std::size_t size, bool editable) {
  jChart chart;
  MemoryLoadContext context(data, size);
  if (!context.HasTextBuffer()) return;
  try {
    if (editable) runtime::detail::loadEditableChart(chart, context);
    else runtime::detail::loadChartEntry(chart, context);
  } catch (const ChartLoadFailure&) {
    return;
  } catch (const std::bad_alloc&) {
    return;
  }
  static std::FILE* sink = std::fopen("/dev/null", "wb");
  if (sink) chart.Save(sink, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  loadAndWrite(data, size, false);
  loadAndWrite(data, size, true);
  return 0;
}
