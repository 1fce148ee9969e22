/*
 * Gives export tests a ready converter job, working charts and a builder for their contents. SetUp
 * starts the libraries, points the job's callbacks at a record of what the converter tells, and
 * loads two dictionaries; TearDown takes it all down again. The kit owns the charts in m_charts
 * and closes them at the end, so a chart must leave that list before other code may close it.
 * ChartBuilder reports a failed call as a test failure and goes on.
 */
#include "chart/model/detail/feature_rows.h"
#include "tests/export/kit/export_kit.h"

#include <cstring>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "convert/conv_text.h"
#include "export/qnm_export.h"
#include "convert/work_chart.h"
#include "formats/registry/load_library.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/files.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/tool/tool_library.h"
#include "tests/common/test_paths.h"

namespace export_kit {

namespace {

// The callbacks take no context argument, so they reach the running test's record through this one
// pointer. It allows one active kit at a time; while it is null the callbacks record nothing.
ConverterRecord*& activeRecord() {
  static ConverterRecord* record = nullptr;
  return record;
}

// A null line is kept as an empty one, since a std::string can't be built from null.
int recordPrint(const char* line) {
  if (activeRecord()) activeRecord()->lines.emplace_back(line ? line : "");
  return 0;
}
int recordProgressStart(const char* caption, std::int32_t total) {
  if (activeRecord()) activeRecord()->progressStarts.emplace_back(caption ? caption : "", total);
  return 0;
}
int recordProgressStep() {
  if (activeRecord()) ++activeRecord()->steps;
  return 0;
}
int recordProgressSet(std::int32_t) { return 0; }
int recordProgressEnd() { return 0; }
// Returns the flag that was set before, so a caller can put it back later.
int recordEnableProgress(int flag) {
  if (!activeRecord()) return 0;
  const int previous = activeRecord()->progressEnabled;
  activeRecord()->progressEnabled = flag;
  return previous;
}

}  // namespace

bool ConverterRecord::printed(const std::string& text) const {
  for (const std::string& line : lines)
    if (line == text) return true;
  return false;
}

// Searching backwards from position 0 can only match at the start of the line. An empty prefix
// matches as soon as one line was printed.
bool ConverterRecord::printedPrefix(const std::string& prefix) const {
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

// A failed ASSERT leaves this method early, yet TearDown still runs, so it must cope with a kit
// that is only partly set up.
void ExportKit::SetUp() {
  ASSERT_EQ(Tool_InitLibrary(), 1);
  ASSERT_EQ(Load_Init(), 1);
  // Set before the dictionaries are loaded, as they are expected in this bin/ folder.
  platform::win::setProgramFolderForTesting(kwtest::binaryDir() / "bin");
  activeRecord() = &m_record;
  m_job.print = recordPrint;
  m_job.progressStart = recordProgressStart;
  m_job.progressStep = recordProgressStep;
  m_job.progressSet = recordProgressSet;
  m_job.progressEnd = recordProgressEnd;
  m_job.enableProgress = recordEnableProgress;
  m_paperChart = ch_LoadDictionary(ConvAppFilePath("paperchart").c_str());
  ASSERT_NE(m_paperChart, nullptr) << "the build compiles paperchart.dic into bin/";
  m_cityPlan = ch_LoadDictionary(ConvAppFilePath("city_plan").c_str());
  ASSERT_NE(m_cityPlan, nullptr) << "the build compiles city_plan.dic into bin/";
}

void ExportKit::TearDown() {
  // Charts go before the graph library and the dictionaries they were made with.
  for (_chart_* chart : m_charts) Load_CloseChart(chart);
  m_charts.clear();
  if (m_library) GraphDict_Close(m_library);
  m_library = nullptr;
  // The record is a member of the fixture, so the static pointer must not outlive it.
  activeRecord() = nullptr;
  ch_UnloadAllDictionaries(nullptr);
  platform::win::setProgramFolderForTesting({});
  Load_Exit();
  Tool_ReleaseLibrary();
}

// Makes a chart that the kit closes in TearDown. Failure is reported without ending the test and
// gives null, so callers have to check.
_chart_* ExportKit::workChart(int dictionaryId, const std::string& name) {
  std::string error;
  _chart_* chart = ConvCreateWorkChart(47.0, 9.5, 47.0, 10000, kConvWorkChartResolution, dictionaryId, 100, 100, 100, 0,
                                       name.c_str(), error);
  EXPECT_NE(chart, nullptr) << error;
  if (!chart) return nullptr;
  m_charts.push_back(chart);
  // Only the two loading marks are cleared; the other flag bits stay as they were.
  chart->featureTable->flags &= ~kConvLoadingTableMark;
  chart->topology.flags &= ~kConvLoadingTopologyMark;
  return chart;
}

// The kit gives up the chart: TearDown no longer closes it, and the caller has to see to it. A
// chart that isn't in the list changes nothing.
void ExportKit::handOver(_chart_* chart) { std::erase(m_charts, chart); }

// The export may close the chart or put another in its place, so the kit lets go of it first and
// sorts out afterwards what it still has to close. With the pointer unchanged it is kept once;
// with a new one and no close counted, both are kept; with a close counted, only the new one is.
int ExportKit::saveQnm(_chart_*& chart, GraphDict_t* library, const std::string& output, const DictNode* rules,
                       int codePage, int cellSize, std::uint32_t flags, int gridInfRouter) {
  _chart_* given = chart;
  handOver(given);
  const int result = SaveQNM(m_job, chart, library, output.c_str(), rules, "EN", codePage, cellSize, nullptr, gridInfRouter,
                             flags);
  // A step a test puts in may give up the chart without closing it.
  if (m_job.workChartCloses == 0 && chart != given) keep(given);
  keep(chart);
  return result;
}

// Ignores null but doesn't look for duplicates: a chart kept twice would be closed twice in
// TearDown.
_chart_* ExportKit::keep(_chart_* chart) {
  if (chart) m_charts.push_back(chart);
  return chart;
}

// Opened on first use and shared until TearDown. A failed open isn't remembered, so the next call
// tries again.
GraphDict_t* ExportKit::graphLibrary() {
  if (m_library) return m_library;
  char message[DICT_ERROR_TEXT_SIZE] = "";
  const std::string path = (kwtest::testDataDir() / "export" / "kit_graphlib.shm").string();
  m_library = GraphDict_Open(path.c_str(), GRAPHDICT_POINT_SCALE, message);
  EXPECT_NE(m_library, nullptr) << message;
  return m_library;
}

std::int32_t ChartBuilder::node(std::int32_t x, std::int32_t y) {
  std::int32_t index = 0;
  EXPECT_EQ(ch_CreateNode(&m_chart->topology, &index, _xy_{x, y}), CH_OK);
  return index;
}

// The inner points shape the edge between its two end nodes; with none, a null pointer is passed
// along with the count 0.
std::int32_t ChartBuilder::edge(std::int32_t from, std::int32_t to, const std::vector<_xy_>& inner) {
  std::int32_t index = 0;
  EXPECT_EQ(ch_CreateEdge(&m_chart->topology, &index, from, to, static_cast<std::int32_t>(inner.size()),
                          inner.empty() ? nullptr : inner.data(), nullptr),
            CH_OK);
  return index;
}

// The sign gives the direction: {5, -7} runs along edge 5 and then edge 7 backwards. Zero has no
// sign, so it counts as forward.
std::int32_t ChartBuilder::line(const std::vector<std::int32_t>& edges) {
  std::vector<ChElementRef> refs;
  for (const std::int32_t e : edges) refs.push_back(chMakeRef(e < 0 ? -e : e, e < 0 ? kChRefReversed : 0));
  std::int32_t index = 0;
  EXPECT_EQ(ch_CreateLine(&m_chart->topology, &index, static_cast<std::int32_t>(refs.size()), refs.data()), CH_OK);
  return index;
}

// Here a minus sign means something else than in line(): -7 refers to edge 7 itself as a ring,
// while 7 is passed on without a kind flag.
std::int32_t ChartBuilder::area(const std::vector<std::int32_t>& rings) {
  std::vector<ChElementRef> refs;
  for (const std::int32_t r : rings) refs.push_back(r < 0 ? chMakeRef(-r, kChKindEdge) : chMakeRef(r, 0));
  std::int32_t index = 0;
  EXPECT_EQ(ch_CreateArea(&m_chart->topology, &index, static_cast<std::int32_t>(refs.size()), refs.data()), CH_OK);
  return index;
}

// Returns a row rather than the record, and the setters look the record up anew by that row. Gives
// -1 if the feature couldn't be created; geometry 0 leaves it without any.
std::int32_t ChartBuilder::feature(std::uint16_t objectClass, ChElementRef geometry) {
  ChFeature* record = ch_CreateFeature(objectClass, m_chart->featureTable, m_dictionary);
  EXPECT_NE(record, nullptr);
  if (!record) return -1;
  const std::int32_t row = ch_FeatureRow(m_chart->featureTable, record);
  if (geometry) {
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, m_chart), 0);
  }
  return row;
}

// No length goes with the data, so each setter must lay out its bytes in the form the attribute's
// type calls for. Codes above 32767 turn negative in the cast but keep their 16 bits: 60030
// becomes -5506.
void ChartBuilder::setRaw(std::int32_t row, std::int32_t code, const void* data) {
  EXPECT_EQ(ch_EditSetAttr(ch_FeatureAt(m_chart->featureTable, row), static_cast<std::int16_t>(code), data,
                           m_dictionary, m_chart->featureTable, kChSetReplace),
            0)
      << "attribute " << code;
}

void ChartBuilder::setByte(std::int32_t row, std::int32_t code, std::uint8_t value) { setRaw(row, code, &value); }

// Stored low byte first whatever the machine's own order: 258 becomes 2, 1.
void ChartBuilder::setU16(std::int32_t row, std::int32_t code, std::uint16_t value) {
  std::uint8_t bytes[2];
  platform::bytes::storeU16le(bytes, value);
  setRaw(row, code, bytes);
}

void ChartBuilder::setInt(std::int32_t row, std::int32_t code, std::int32_t value) {
  std::uint8_t bytes[4];
  platform::bytes::storeU32le(bytes, static_cast<std::uint32_t>(value));
  setRaw(row, code, bytes);
}

void ChartBuilder::setDouble(std::int32_t row, std::int32_t code, double value) {
  std::uint8_t bytes[8];
  platform::bytes::storeF64le(bytes, value);
  setRaw(row, code, bytes);
}

void ChartBuilder::setText(std::int32_t row, std::int32_t code, const std::string& text) {
  setRaw(row, code, text.c_str());
}

// The bytes 27 and 2 lead, then each unit goes low byte first, then a two-byte zero ends the text:
// "A" becomes 27, 2, 65, 0, 0, 0.
void ChartBuilder::setWideText(std::int32_t row, std::int32_t code, const std::u16string& text) {
  std::vector<std::uint8_t> bytes = {27, 2};
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  setRaw(row, code, bytes.data());
}

// A count byte comes before the values, so {7, 9} becomes 2, 7, 9. Pass at most 255 values, as the
// count has to fit in that byte.
void ChartBuilder::setBytes(std::int32_t row, std::int32_t code, const std::vector<std::uint8_t>& values) {
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(values.size())};
  bytes.insert(bytes.end(), values.begin(), values.end());
  setRaw(row, code, bytes.data());
}

// Like setBytes, but with count and values of two bytes each, low byte first: {1, 258} becomes 2,
// 0, 1, 0, 2, 1. The count limits it to 65535 values.
void ChartBuilder::setShorts(std::int32_t row, std::int32_t code, const std::vector<std::uint16_t>& values) {
  std::vector<std::uint8_t> bytes(2 + 2 * values.size());
  platform::bytes::storeU16le(bytes.data(), static_cast<std::uint16_t>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) platform::bytes::storeU16le(bytes.data() + 2 + 2 * i, values[i]);
  setRaw(row, code, bytes.data());
}

}  // namespace export_kit
