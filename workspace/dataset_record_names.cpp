// The record-name section of the dataset geometry test: the S-57 vector
// record names of nodes and edges (the RCNM kind that must match the
// element, and names used twice), kinds repaired when allowed.

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "chart/model/element_ids.h"
#include "chart/model/element_view.h"
#include "chart/model/topology.h"
#include "support/tool/host_callbacks.h"
#include "workspace/dataset_test_report.h"

namespace dataset_test {

namespace record_names {

// Bytes of a name that are compared: RCNM and RCID in edition 3, the whole
// ten-character name in edition 2.
constexpr std::size_t kEdition3NameBytes = 5;

std::uint32_t Rcid(const std::uint8_t* id) {
  return static_cast<std::uint32_t>(id[1] | id[2] << 8 | id[3] << 16) | static_cast<std::uint32_t>(id[4]) << 24;
}

void SetRcid(std::uint8_t* id, std::uint32_t rcid) {
  for (int byte = 0; byte < 4; ++byte) id[1 + byte] = static_cast<std::uint8_t>(rcid >> (8 * byte));
}

std::string Header(int version) {
  if (version == 13) return "Start testing CM-93/3 vector record names";
  if (version == 33) return "Start testing S-57/3.1 vector record names";
  if (version == 3) return "Start testing S-57/3 vector record names";
  if (version == 2) return "Start testing geometry identifiers according to S57 ver.2";
  return "Start testing S-57/3.x vector record names";
}

class RecordNameTest {
 public:
  RecordNameTest(_chart_* chart, int version, Report& report)
      : m_topology(&chart->topology), m_elements(&chart->topology), m_edition3(IsEdition3Version(version)),
        m_nameBytes(m_edition3 ? kEdition3NameBytes : kChElementIdSize), m_report(report),
        m_duplicateNode(static_cast<std::size_t>(m_elements.nodes().count()), false),
        m_duplicateEdge(static_cast<std::size_t>(m_elements.edges().count()), false) {}

  void Run(int version) {
    IndexNames();
    m_report.Line("");
    m_report.Line(Header(version));
    m_report.Line("");
    NodePass();
    EdgePass(true);
    EdgePass(false);
    m_report.Line("");
    m_report.Line("Testing finished");
    m_report.Line("");
  }

 private:
  bool LiveNode(std::int32_t n) const {
    return m_elements.nodes()[n].isLive() && !m_duplicateNode[static_cast<std::size_t>(n)];
  }
  bool LiveEdgeOf(std::int32_t e, bool threeD) const {
    const auto edge = m_elements.edges()[e];
    if (!edge.isLive() || m_duplicateEdge[static_cast<std::size_t>(e)]) return false;
    return threeD ? edge.is3D() : edge.isConnected();
  }
  std::array<std::uint8_t, kChElementIdSize> Name(std::uint32_t kind, std::int32_t index) const {
    std::array<std::uint8_t, kChElementIdSize> id{};
    ch_GetElementId(m_topology, kind, index, id.data());
    return id;
  }

  void NodePass() {
    for (const std::int32_t n : m_elements.nodes().liveIndicesDescending()) {
      if (!LiveNode(n)) continue;
      Tool_ProgressStep();
      std::array<std::uint8_t, kChElementIdSize> id = Name(kChKindNode, n);
      if (m_edition3) CheckNodeKind(n, id);
      if (!Report::Skipped(1012)) NodeDuplicates(n, id);
    }
  }

  void CheckNodeKind(std::int32_t n, std::array<std::uint8_t, kChElementIdSize>& id) {
    const bool used = !m_elements.nodes().elementUsers(n).empty();
    char text[96];
    if (id[0] == kChRecordIsolatedNode && used && !Report::Skipped(1011)) {
      std::string message = "(T0084) connected node marked as isolated";
      if (m_report.MayRepair()) message += Rename(n, id, kChRecordConnectedNode, false);
      m_report.Finding(1011, message, kChKindNode, n, 0, kReportedLow);
    } else if (id[0] == kChRecordConnectedNode && !used && !Report::Skipped(1011)) {
      std::string message = "(T0084) isolated node marked as connected";
      if (m_report.MayRepair()) message += Rename(n, id, kChRecordIsolatedNode, true);
      m_report.Finding(1011, message, kChKindNode, n, 0, kReportedLow);
    } else if (id[0] != kChRecordIsolatedNode && id[0] != kChRecordConnectedNode && !Report::Skipped(1010)) {
      std::snprintf(text, sizeof text, "(T0004) bad value of RCNM subfield: bin.%u", id[0]);
      m_report.Finding(1010, text, kChKindNode, n, 0, kReportedLow);
    }
  }

  // The node takes the other kind and the first free RCID from its own on.
  std::string Rename(std::int32_t n, std::array<std::uint8_t, kChElementIdSize>& id, std::uint8_t kind, bool edgesToo) {
    id[0] = kind;
    for (std::uint32_t rcid = Rcid(id.data());; ++rcid) {
      SetRcid(id.data(), rcid);
      if (ch_FindNodeById(m_topology, id.data()) > 0) continue;
      if (edgesToo && ch_FindEdgeById(m_topology, id.data()) > 0) continue;
      break;
    }
    ch_SetElementId(m_topology, kChKindNode, n, id.data());
    m_report.NoteRepair();
    return ",\tfixed...";
  }

  // Elements by their compared name, each list from the highest index down,
  // as the names stand before the section renames anything: a name is
  // looked up only by elements above it, which come first.
  using NameIndex = std::unordered_map<std::string, std::vector<std::int32_t>>;
  std::string Key(const std::array<std::uint8_t, kChElementIdSize>& id) const {
    return std::string(reinterpret_cast<const char*>(id.data()), m_nameBytes);
  }
  void IndexNames() {
    for (const std::int32_t n : m_elements.nodes().liveIndicesDescending())
      if (LiveNode(n)) m_nodeNames[Key(Name(kChKindNode, n))].push_back(n);
    for (const std::int32_t e : m_elements.edges().liveIndicesDescending()) {
      if (LiveEdgeOf(e, true)) m_edge3DNames[Key(Name(kChKindEdge, e))].push_back(e);
      if (LiveEdgeOf(e, false)) m_edgeNames[Key(Name(kChKindEdge, e))].push_back(e);
    }
  }
  // The elements of the name (none when no element has it).
  static const std::vector<std::int32_t>& Named(const NameIndex& names, const std::string& key) {
    static const std::vector<std::int32_t> none;
    const auto found = names.find(key);
    return found == names.end() ? none : found->second;
  }

  void NodeDuplicates(std::int32_t n, const std::array<std::uint8_t, kChElementIdSize>& id) {
    int repeats = 0;
    const std::string key = Key(id);
    for (std::int32_t m : Named(m_nodeNames, key))
      if (m < n && LiveNode(m)) Duplicate("", kChKindNode, n, kChKindNode, m, repeats);
    for (std::int32_t e : Named(m_edge3DNames, key))
      if (LiveEdgeOf(e, true)) Duplicate("", kChKindNode, n, kChKindEdge, e, repeats);
  }

  void Duplicate(const char* prefix, std::uint32_t kind, std::int32_t first, std::uint32_t repeatKind,
                 std::int32_t repeat, int& repeats) {
    char text[96];
    if (++repeats == 1) {
      std::snprintf(text, sizeof text, "%srecord NAME duplicates (1)", prefix);
      m_report.Send(1012, text, static_cast<int>(kind), first, 0, kReportedLow);
    }
    std::snprintf(text, sizeof text, "%srecord NAME duplicates (%d)", prefix, repeats + 1);
    m_report.Finding(1012, text, static_cast<int>(repeatKind), repeat, 0, kReportedLow);
    (repeatKind == kChKindNode ? m_duplicateNode : m_duplicateEdge)[static_cast<std::size_t>(repeat)] = true;
  }

  void EdgePass(bool threeD) {
    const std::uint8_t expected = threeD ? kChRecordIsolatedNode : kChRecordEdge;
    for (const std::int32_t e : m_elements.edges().liveIndicesDescending()) {
      if (!LiveEdgeOf(e, threeD)) continue;
      Tool_ProgressStep();
      const std::array<std::uint8_t, kChElementIdSize> id = Name(kChKindEdge, e);
      if (m_edition3 && !Report::Skipped(1010) && id[0] != expected) {
        char text[96];
        std::snprintf(text, sizeof text, "(T0004) bad value of RCNM subfield: bin.%u", id[0]);
        m_report.Finding(1010, text, kChKindEdge, e, 0, kReportedLow);
      }
      if (Report::Skipped(1012)) continue;
      int repeats = 0;
      for (std::int32_t f : Named(threeD ? m_edge3DNames : m_edgeNames, Key(id)))
        if (f < e && LiveEdgeOf(f, threeD)) Duplicate("(T0003) ", kChKindEdge, e, kChKindEdge, f, repeats);
    }
  }

  ChTopology* m_topology;
  chart::model::Elements m_elements;
  bool m_edition3;
  std::size_t m_nameBytes;
  Report& m_report;
  // Elements that repeat an earlier name: neither examined again nor the
  // first of another group. Kept for the run only, never as an element flag.
  std::vector<bool> m_duplicateNode;
  std::vector<bool> m_duplicateEdge;
  NameIndex m_nodeNames;
  NameIndex m_edge3DNames;
  NameIndex m_edgeNames;
};

}  // namespace record_names

void TestRecordNames(_chart_* chart, int version, Report& report) {
  if (!chart || !chart::model::Elements(&chart->topology).present()) return;
  record_names::RecordNameTest(chart, version, report).Run(version);

}

}  // namespace dataset_test
