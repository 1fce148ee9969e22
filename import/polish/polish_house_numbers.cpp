// Address points along a road from its Numbers1= line (switch
// "lineaddress"): the odd, even and consecutive groups are spread evenly
// along the road's first edge, each position standing for one or more house
// numbers, and every position gets an address point marked as made here.

#include <algorithm>

#include "chart/model/attr_list.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_table.h"
#include "convert/attr_values.h"
#include "convert/conv_text.h"
#include "import/polish/detail/polish_reader.h"
#include "import/polish/polish_geometry.h"

namespace polish_detail {

namespace {

constexpr std::int32_t kGroupCountMax = 65535;

struct NumberRun {
  std::int32_t count = 0;
  std::int32_t smallest = 0;
  bool descending = false;
};

// The run of a group: odd and even groups step by 2 between bounds moved
// inwards to their parity; a negative number or an oversized run counts 0.
NumberRun runOf(const PolishNumberGroup& group, int parity) {
  NumberRun run;
  if (!group.present || group.first < 0 || group.last < 0) return run;
  std::int32_t low = std::min(group.first, group.last), high = std::max(group.first, group.last);
  run.descending = group.last < group.first;
  if (parity >= 0) {
    if ((low & 1) != parity) ++low;
    if ((high & 1) != parity) --high;
    run.count = high >= low ? (high - low) / 2 + 1 : 0;
  } else {
    run.count = high - low + 1;
  }
  if (run.count > kGroupCountMax) run.count = 0;
  run.smallest = low;
  return run;
}

bool sameRun(const NumberRun& a, const NumberRun& b) { return a.count == b.count && a.descending == b.descending; }

struct Placed {
  std::vector<PolishHousePosition> positions;
  std::vector<std::int32_t> nodes;
};

// Sets the HouseNumber= line of the record to the text.
void setHouseNumber(PolishObjectRecord& record, const std::string& line) {
  const int index = record.keyIndex[static_cast<std::size_t>(PolishKey::kHouseNumber)];
  if (index >= 0) record.keyLines[static_cast<std::size_t>(index)] = line;
}

class HouseNumbers {
 public:
  HouseNumbers(Reader& r, _chart_* chart, int level, std::int32_t lastShown, std::int32_t edge)
      : m_r(r), m_chart(chart), m_level(level), m_lastShown(lastShown), m_edge(edge) {}

  Placed positions(const NumberRun& run) {
    Placed placed;
    placed.positions = HouseNumberPositions(m_edge, &m_chart->topology, run.descending, run.count);
    return placed;
  }
  void makeNodes(Placed& placed) {
    placed.nodes.clear();
    for (const PolishHousePosition& p : placed.positions) {
      std::int32_t node = 0;
      ch_CreateNode(&m_chart->topology, &node, {p.x, p.y});
      placed.nodes.push_back(node);
    }
  }
  // The addresses of a run at the placed nodes; arrow joins a first and a
  // last number.
  void addresses(const NumberRun& run, const Placed& placed, int step, const char* arrow) {
    const std::vector<std::string> values = HouseNumberValues(run.smallest, step, arrow, placed.positions);
    for (std::size_t i = 0; i < values.size() && i < placed.nodes.size(); ++i) {
      setHouseNumber(m_r.record, "HouseNumber=" + values[i]);
      if (placed.nodes[i] <= 0) continue;
      const std::int32_t row = makeAddress(m_r, m_chart, m_level, m_lastShown, placed.nodes[i]);
      if (row < 0) continue;
      ChFeatureTable* table = m_chart->featureTable;
      const std::vector<std::uint8_t> marker =
          ConvEncodeNumber(m_r.dictionary, city_plan::kAttrExternalRoadNumber, kAddressMarker);
      ch_EditSetAttr(ch_FeatureAt(table, row), city_plan::kAttrExternalRoadNumber, marker.data(), m_r.dictionary, table,
                     kChSetReplace);
    }
  }

 private:
  Reader& m_r;
  _chart_* m_chart;
  int m_level;
  std::int32_t m_lastShown;
  std::int32_t m_edge;
};

}  // namespace

void addLineHouseNumbers(Reader& r, _chart_* chart, int level, std::int32_t lastShown) {
  PolishObjectRecord& record = r.record;
  if (!(r.flags & kPolishFlagLineAddress) || !record.hasHouseNumbers || record.houseNumbers.startIndex != level)
    return;
  const auto& parts = record.levelGeometry[static_cast<std::size_t>(level)];
  if (parts.empty() || (chRefBits(parts[0]) & 0x0F) != kChKindEdge) return;
  if (!record.hasKey(PolishKey::kHouseNumber)) record.addLine("HouseNumber=");
  if (!record.hasKey(PolishKey::kStreetDesc) && record.hasKey(PolishKey::kLabel))
    record.addLine(std::string("StreetDesc=") + record.keyValue(PolishKey::kLabel));
  if (!record.hasKey(PolishKey::kHouseNumber) || !record.hasKey(PolishKey::kStreetDesc)) return;
  const NumberRun odd = runOf(record.houseNumbers.odd, 1);
  const NumberRun even = runOf(record.houseNumbers.even, 0);
  const NumberRun consecutive = runOf(record.houseNumbers.consecutive, -1);
  if (std::max({odd.count, even.count, consecutive.count}) == 0) return;
  HouseNumbers numbers(r, chart, level, lastShown, chRefIndex(parts[0]));

  Placed oddPlaced = numbers.positions(odd);
  numbers.makeNodes(oddPlaced);
  numbers.addresses(odd, oddPlaced, 2, "->");

  const bool evenOnOdd = sameRun(even, odd);
  Placed evenPlaced = evenOnOdd ? oddPlaced : numbers.positions(even);
  if (!evenOnOdd) numbers.makeNodes(evenPlaced);
  numbers.addresses(even, evenPlaced, 2, "->");

  Placed consecutivePlaced;
  if (evenOnOdd && sameRun(consecutive, odd)) {
    consecutivePlaced = oddPlaced;
  } else {
    const bool onEven = !evenOnOdd && sameRun(consecutive, even);
    consecutivePlaced = onEven ? evenPlaced : numbers.positions(consecutive);
    numbers.makeNodes(consecutivePlaced);
  }
  numbers.addresses(consecutive, consecutivePlaced, 1, "=>");
}

}  // namespace polish_detail
