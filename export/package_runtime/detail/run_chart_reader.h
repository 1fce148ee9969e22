#pragma once
// The readers of the run-time chart file and the common load entry. Each
// reads through a load context and ends the load with ChartLoadContext::Fail.

#include "export/package_runtime/load_context.h"
#include "export/package_runtime/run_chart.h"

namespace runtime::detail {

inline constexpr std::uint16_t kTableStoreMagic = 0x6274;
inline constexpr std::uint16_t kTableStoreVersion = 256;
inline constexpr std::uint16_t kRunChartVersion = 337;
inline constexpr std::uint32_t kRunChartMagicWord = 0x01006274;
inline constexpr std::size_t kIdentifierSize = 32;

// What the table-store header gives before the content.
struct ChartFileHeader {
  std::uint32_t sizeWord = 0;
  char identifier[kIdentifierSize] = {};
};

// The common load entry: a run-time chart file as one block (state 3), or a
// DCF chart file imported (state 1).
void loadChartEntry(jChart& chart, ChartLoadContext& context);
// A run-time chart file into separate arrays (state 5).
void loadEditableChart(jChart& chart, ChartLoadContext& context);

}  // namespace runtime::detail
