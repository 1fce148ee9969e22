#pragma once
// The export test kit: the libraries started, the program folder pointed at
// the build's bin/ (where the build compiles 'city_plan' and the paper-chart
// dictionary 1650), converter callbacks that record what the export prints
// and reports, working charts in Mercator, and a builder of nodes, edges,
// lines, areas and features with attributes of every stored type.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "convert/conversion_job.h"

class DictHandle;
struct DictNode;
struct GraphDict_t;

namespace export_kit {

inline constexpr int kPaperChartId = 1650;
inline constexpr int kCityPlanId = 64003;

// What the export told the host during one test.
struct ConverterRecord {
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, std::int32_t>> progressStarts;
  int steps = 0;
  int progressEnabled = 1;

  bool printed(const std::string& text) const;
  bool printedPrefix(const std::string& prefix) const;
};

// A job of the test's own: its printed lines and progress captions go to
// `lines` and `captions`, which must outlive it.
inline ConversionJob RecordingJob(std::vector<std::string>& lines, std::vector<std::string>& captions) {
  ConversionJob job;
  job.print = [&lines](const char* line) {
    lines.emplace_back(line);
    return 0;
  };
  job.progressStart = [&captions](const char* caption, std::int32_t) {
    captions.emplace_back(caption);
    return 0;
  };
  return job;
}

class ExportKit : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A working chart in Mercator (origin 47° N 9.5° E, true to scale at 47°,
  // 1:10000, 1000 units per millimetre: a unit is 1 cm) in the dictionary
  // of that identifier, with its loading marks cleared; closed at the end.
  _chart_* workChart(int dictionaryId, const std::string& name);
  // Hands the chart over to the code under test, which closes it: the kit
  // no longer closes it at the end.
  void handOver(_chart_* chart);
  // A chart the code under test made for the caller: the kit closes it at
  // the end. Returns it.
  _chart_* keep(_chart_* chart);
  // SaveQNM with the kit's job: the chart goes to the export, and `chart`
  // is the one it ended with afterwards, which the kit closes at the end
  // (with the one it was given, when the export did not close that).
  int saveQnm(_chart_*& chart, GraphDict_t* library, const std::string& output, const DictNode* rules,
              int codePage, int cellSize, std::uint32_t flags, int gridInfRouter = 1);
  // The program folder's dictionaries.
  DictHandle* paperChart() const { return m_paperChart; }
  DictHandle* cityPlan() const { return m_cityPlan; }
  // The kit's small graphic library (tests/data/export/kit_graphlib.shm):
  // level and road-class scales, symbols, lines, areas, colours and a
  // language list; closed at the end.
  GraphDict_t* graphLibrary();

  ConverterRecord m_record;
  // The test's conversion job: its lines and progress go to m_record.
  ConversionJob m_job;

 private:
  DictHandle* m_paperChart = nullptr;
  DictHandle* m_cityPlan = nullptr;
  GraphDict_t* m_library = nullptr;
  std::vector<_chart_*> m_charts;
};

// Builds elements and features of one chart through the chart engine.
class ChartBuilder {
 public:
  ChartBuilder(_chart_* chart, DictHandle* dictionary) : m_chart(chart), m_dictionary(dictionary) {}

  std::int32_t node(std::int32_t x, std::int32_t y);
  // A connected edge between two nodes with inner points.
  std::int32_t edge(std::int32_t from, std::int32_t to, const std::vector<_xy_>& inner = {});
  // A line over signed edges (negative: the edge reversed).
  std::int32_t line(const std::vector<std::int32_t>& edges);
  // An area over rings: positive a line, negative an edge.
  std::int32_t area(const std::vector<std::int32_t>& rings);
  // A feature of the class on the element (a 0 reference: no geometry); its row.
  std::int32_t feature(std::uint16_t objectClass, ChElementRef geometry);
  std::int32_t pointFeature(std::uint16_t objectClass, std::int32_t node) {
    return feature(objectClass, chMakeRef(node, kChKindNode));
  }
  std::int32_t lineFeature(std::uint16_t objectClass, std::int32_t line) {
    return feature(objectClass, chMakeRef(line, kChKindLine));
  }
  std::int32_t areaFeature(std::uint16_t objectClass, std::int32_t area) {
    return feature(objectClass, chMakeRef(area, kChKindArea));
  }

  // Attribute values in their stored form; each expects success.
  void setByte(std::int32_t row, std::int32_t code, std::uint8_t value);
  void setU16(std::int32_t row, std::int32_t code, std::uint16_t value);
  void setInt(std::int32_t row, std::int32_t code, std::int32_t value);
  void setDouble(std::int32_t row, std::int32_t code, double value);
  void setText(std::int32_t row, std::int32_t code, const std::string& text);
  // A wide national text: 27, 2, the UTF-16 units and a zero unit.
  void setWideText(std::int32_t row, std::int32_t code, const std::u16string& text);
  // A list of bytes (type 2): count byte and bytes.
  void setBytes(std::int32_t row, std::int32_t code, const std::vector<std::uint8_t>& values);
  // A list of 16-bit values (type 22): u16 count and values.
  void setShorts(std::int32_t row, std::int32_t code, const std::vector<std::uint16_t>& values);
  void setRaw(std::int32_t row, std::int32_t code, const void* data);

  _chart_* chart() const { return m_chart; }

 private:
  _chart_* m_chart;
  DictHandle* m_dictionary;
};

}  // namespace export_kit
