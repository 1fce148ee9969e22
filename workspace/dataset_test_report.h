#pragma once
// What the two sections of the dataset geometry test share: the report (the
// message list, the verbosity read once, the error and warning counters, the
// repair state), the element descriptions and the location texts of
// findings, and the test dictionary's version.

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"
#include "chart/model/chart_types.h"

struct ChFeatureTable;
struct ChTopology;

namespace dataset_test {

// Verbosity a finding needs to be reported; counted at every verbosity.
inline constexpr int kReportedAlways = 0;
inline constexpr int kReportedLow = 1;
inline constexpr int kReportedHigh = 2;
inline constexpr int kNoElement = -1;

class Report {
 public:
  Report(void* list, std::uint32_t flags);

  // A plain line (code 0, no element).
  void Line(const std::string& text);
  // Counts the finding by its code's sign and reports it when the verbosity
  // reaches level.
  void Finding(int code, const std::string& text, int kind, int index, int extra, int level);
  // The same without counting (a line that heads a counted group).
  void Send(int code, const std::string& text, int kind, int index, int extra, int level);
  // A code-0 line that counts as an error.
  void ErrorLine(const std::string& text);
  // True when the host's message filter skips the code's checks.
  static bool Skipped(int code);

  bool Reported(int level) const { return m_verbosity >= level; }
  bool MayRepair() const;
  void NoteRepair() { m_repaired = true; }
  bool Repaired() const { return m_repaired; }
  std::uint32_t Flags() const { return m_flags; }
  void CountError() { ++m_errors; }
  int Errors() const { return m_errors; }
  int Warnings() const { return m_warnings; }

 private:
  void* m_list;
  std::uint32_t m_flags;
  int m_verbosity;
  int m_errors = 0;
  int m_warnings = 0;
  bool m_repaired = false;
};

// The version of the test dictionary: the chart's dictionary of version 2,
// else of version 3, else its first; 0 without one.
int TestDictionaryVersion(_chart_* chart);
inline bool IsEdition3Version(int version) { return version % 10 == 3; }
inline bool HasRecordNames(int version) { return version == 2 || IsEdition3Version(version); }

// " -- <latitude> : <longitude>" of the chart point, "" for the null point.
std::string LocationText(const _chart_* chart, _xy_ point);
// The element's problem point of the engine's checks (null point when none).
_xy_ ProblemPoint(const ChTopology* topology, std::uint32_t kind, std::int32_t index);
// A latitude or longitude as the test writes it (leading blanks removed).
std::string LatitudeText(double radians);
std::string LongitudeText(double radians);

// "Edge [VE-0000000012]", "3D Edge [%05d]" ... by the record-name style.
std::string DescribeEdge(const ChTopology* topology, std::int32_t index, std::uint32_t nameStyle);
// "[FE-000012] BOYLAT " and the like.
std::string DescribeFeature(ChFeatureTable* table, std::int32_t row);

// The record-name section: 1 when a repair changed a name.
void TestRecordNames(_chart_* chart, int version, Report& report);

}  // namespace dataset_test
