// The content of visual tables and their rule container.

#include "app/visual_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <strings.h>

#include "app/torvane_doc.h"
#include "appcore/app_paths.h"
#include "chart/model/attr_list.h"
#include "chart/model/change_log.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/index_build.h"
#include "chart/model/topology_edit.h"
#include "codes/paperchart_codes.h"
#include "editor/editor_tree.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/mercator.h"

namespace app {

using editor::DraskQuery;
using chart::model::FeatureRow;

namespace {

// Converts degrees to radians for the circle points, which are stepped in whole degrees.
constexpr double kDegree = M_PI / 180.0;
// Upper bound, in characters, on the dictionary file name that ParseVisualTableDescriptor hands
// back; longer text is cut to this length.
constexpr std::size_t kDictionaryFileLimit = 256;

// A negative index means the record has no dictionary of its own, and the attribute calls then
// receive null.
DictHandle* featureDictionary(_chart_* chart, const ChFeature* record) {
  const int index = ch_GetFeatureDictIndex(record);
  return index < 0 ? nullptr : ch_ChartDictionary(chart->featureTable, index);
}

// Turns a row number into a record, giving null for a missing chart, a missing feature table or a
// freed row. The helpers below pass rows around and resolve them here at the moment of use, so a
// row whose feature has been deleted fails quietly instead of yielding a stale pointer.
ChFeature* liveRecord(_chart_* chart, std::int32_t row) {
  if (!chart || !chart->featureTable || ch_IsRowFree(chart->featureTable, row)) return nullptr;
  return ch_FeatureAt(chart->featureTable, row);
}

// Calling rfind with position 0 compares at the start of the text alone, so a mismatch doesn't
// cause a search through the whole string.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The descriptor feature shares kVisRuleClass with the rules, so this name test is what tells the
// two apart. A missing name counts as not being a descriptor.
bool isDescriptorText(const std::optional<std::string>& name) { return name && startsWith(*name, kDescriptorPrefix); }

ChTopology* topologyOf(_chart_* chart) { return &chart->topology; }

// The features whose geometry is the node.
std::span<const std::uint32_t> nodeFeatures(_chart_* chart, std::int32_t node) {
  return chart::model::Elements(&chart->topology).nodes().featureUsers(node);
}

bool nodeIsLive(_chart_* chart, std::int32_t node) {
  return chart::model::isLiveElement(&chart->topology, kChKindNode, node);
}

// Accepts both letter cases although EncodeRuleQuery writes lower case. A return of -1 marks a
// character that isn't a hex digit, and DecodeRuleQuery rejects the whole text on it.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// --- Attributes -------------------------------------------------------------------------------

std::optional<std::string> FeatureText(_chart_* chart, std::int32_t row, std::int16_t code) {
  // An empty optional covers both a dead row and an absent attribute, whereas an attribute that is
  // present but blank gives an empty string. The code must name a text attribute, because the
  // bytes are taken as a zero-terminated string without looking at the type.
  ChFeature* record = liveRecord(chart, row);
  if (!record) return std::nullopt;
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_GetFeatureAttr(record, code, featureDictionary(chart, record), &type, nullptr);
  if (!data) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data));
}

// Reads an integer attribute as a 32-bit value, whatever its stored width. An empty optional means
// a dead row or an absent attribute, which RuleOrder relies on to tell "no order" from order 0.
std::optional<std::int32_t> FeatureInt(_chart_* chart, std::int32_t row, std::int16_t code) {
  ChFeature* record = liveRecord(chart, row);
  if (!record) return std::nullopt;
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_GetFeatureAttr(record, code, featureDictionary(chart, record), &type, nullptr);
  if (!data) return std::nullopt;
  std::int32_t value = 0;
  // Type 4 is held in a single byte, so copying four bytes would pull in whatever follows it.
  // Other types are copied with memcpy because the attribute data need not be aligned for an
  // int32.
  if (type == 4) value = data[0];
  else std::memcpy(&value, data, sizeof value);
  return value;
}

// Returns 1 for a dead row, otherwise the result of the edit call. No size is passed along with
// the pointer, so the caller's variable must have the same type as the attribute: int32 for the
// order, double for the font size, one byte for the justifications.
int SetFeatureValue(_chart_* chart, std::int32_t row, std::int16_t code, const void* data) {
  ChFeature* record = liveRecord(chart, row);
  if (!record) return 1;
  return ch_EditSetAttr(record, code, data, featureDictionary(chart, record), chart->featureTable, kChSetReplace);
}

int SetFeatureText(_chart_* chart, std::int32_t row, std::int16_t code, const std::string& text) {
  return SetFeatureValue(chart, row, code, text.c_str());
}

// Returns a separate list, so callers can delete or clone the linked features while looping over
// it. A dead row or a feature without links gives an empty list.
std::vector<std::int32_t> LinkedRows(_chart_* chart, std::int32_t row, std::uint8_t role) {
  std::vector<std::int32_t> rows;
  ChFeature* record = liveRecord(chart, row);
  const std::uint32_t* links = record ? ch_GetFeatureLinks(record, chart->featureTable) : nullptr;
  if (!links) return rows;
  // A link word packs the role in its low 8 bits and the target row in the upper 24. For example
  // 0x00000502 is role 2 pointing at row 5.
  for (std::uint32_t k = 0; k < FeatureRow(record).linkCount(); ++k)
    if ((links[k] & 0xFF) == role) rows.push_back(static_cast<std::int32_t>(links[k] >> 8));
  return rows;
}

// --- The descriptor ---------------------------------------------------------------------------

std::string DictionaryFileName(const DictHandle* dictionary) {
  return std::string(Dict_GetFileTitle(dictionary)) + ".dic";
}

// Builds the name that marks a chart as a visual table, for example "Dictionary <Roads> :42".
// ParseVisualTableDescriptor reads it back by looking for "> :" and the digits behind it, so the
// two must change together. An empty or missing title is replaced by the file title.
std::string VisualTableDescriptorText(const DictHandle* dictionary) {
  const char* title = Dict_GetTitle(dictionary);
  char text[512];
  std::snprintf(text, sizeof text, "Dictionary <%s> :%d", title && *title ? title : Dict_GetFileTitle(dictionary),
                editor::DictionaryIdentity(dictionary));
  return text;
}

// Returns the dictionary identifier from the first readable descriptor, or 0 if the chart isn't a
// visual table. On a 0 from lack of a descriptor, dictionaryFile is left as the caller set it.
std::int32_t ParseVisualTableDescriptor(_chart_* chart, std::string* dictionaryFile) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  // A visual table holds exactly one dictionary, the paper chart one. Checking this first rejects
  // ordinary charts without scanning their features.
  if (!table || table->dictionaryCount != 1 ||
      Dict_GetVersion(ch_ChartDictionary(table, 0)) != paper_chart::kDictionaryId)
    return 0;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    if (ch_GetFeatureCode(record) != kVisRuleClass) continue;
    const std::int32_t row = ch_FeatureRow(table, record);
    const std::optional<std::string> name = FeatureText(chart, row, kVisAttrName);
    if (!isDescriptorText(name)) continue;
    // The search starts behind the prefix, and a descriptor without the closing mark is passed
    // over so that a later one can still match.
    const std::size_t mark = name->find("> :", std::strlen(kDescriptorPrefix));
    if (mark == std::string::npos) continue;
    std::int32_t identifier = 0;
    // The offset of 3 steps over "> :". Digits are gathered until the first other character, so
    // "Dictionary <Roads> :42" goes 4, then 4 * 10 + 2 = 42.
    for (std::size_t k = mark + 3; k < name->size() && name->at(k) >= '0' && name->at(k) <= '9'; ++k)
      identifier = identifier * 10 + (name->at(k) - '0');
    if (dictionaryFile) {
      *dictionaryFile = FeatureText(chart, row, kVisAttrInform).value_or("");
      if (dictionaryFile->size() > kDictionaryFileLimit) dictionaryFile->resize(kDictionaryFileLimit);
    }
    return identifier;
  }
  return 0;
}

// Picks a number one above the highest in use, rather than filling gaps. With VisualTable02 and
// VisualTable07 open the result is "VisualTable08.vis.dcf"; with none open it is
// "VisualTable01.vis.dcf".
std::string NextVisualTableName(const std::vector<std::string>& openNames) {
  int highest = 0;
  for (const std::string& path : openNames) {
    // Both separators are accepted, so the comparison sees the bare file name whichever style of
    // path is given.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() < 11 || strncasecmp(name.c_str(), "VisualTable", 11) != 0) continue;
    // atoi stops at the first character that isn't a digit, so the extension does no harm, and a
    // name with no number counts as 0.
    highest = std::max(highest, std::atoi(name.c_str() + 11));
  }
  char text[64];
  std::snprintf(text, sizeof text, "VisualTable%02d.vis.dcf", highest + 1);
  return text;
}

// The dictionary number set here is the same id that ParseVisualTableDescriptor demands before it
// accepts a chart as a visual table.
UserLoaderRecord VisualTableLoaderRecord(const char* name) {
  UserLoaderRecord record;
  record.name = name;
  record.dictionaryNumber = paper_chart::kDictionaryId;
  record.kind = USER_LOADER_COPY;
  Geod_InitMercator(0.7853981633974483, -1.5707963267948966, 0, 10000000, 100, "W84", 0, 0, &record.projection);
  return record;
}

// --- Rule queries and circles ------------------------------------------------------------------

std::vector<_xy_> RuleCirclePoints(std::int32_t cx, std::int32_t cy) {
  std::vector<_xy_> points;
  points.reserve(kRuleCirclePoints);
  // At 60 degrees the cosine is 0.5, so the first point lies half a radius below cx in x and about
  // 0.866 of a radius below cy in y. placeCircle compares this point exactly with existing nodes,
  // so changing the start angle or the truncation would make occupied cells look free.
  for (int degree = 60; degree < 60 + kRuleCirclePoints; ++degree) {
    const double angle = degree * kDegree;
    points.push_back({static_cast<std::int32_t>(std::trunc(cx - kRuleRadius * std::cos(angle))),
                      static_cast<std::int32_t>(std::trunc(cy - kRuleRadius * std::sin(angle)))});
  }
  return points;
}

// Stores the binary form of a query as text so that it fits a string attribute: the prefix, then
// two hex digits per byte, high half first. A byte of 0x3F becomes "3f". The prefix is also what
// RuleRows uses to recognise a rule.
std::string EncodeRuleQuery(const editor::DraskQuery& query) {
  std::vector<std::uint8_t> bytes;
  query.Serialize(bytes);
  static const char kDigits[] = "0123456789abcdef";
  std::string text = kRuleQueryPrefix;
  text.reserve(text.size() + 2 * bytes.size());
  for (std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

// Reverses EncodeRuleQuery. It returns false for a wrong prefix, an odd number of digits, a
// character that isn't hex, no bytes at all or data that Deserialize refuses; in each of these
// cases the caller's query is unchanged.
bool DecodeRuleQuery(std::string_view text, editor::DraskQuery& query) {
  if (text.substr(0, 4) != kRuleQueryPrefix) return false;
  text.remove_prefix(4);
  if (text.size() % 2 != 0) return false;
  std::vector<std::uint8_t> bytes(text.size() / 2);
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const int high = hexDigit(text[2 * k]);
    const int low = hexDigit(text[2 * k + 1]);
    if (high < 0 || low < 0) return false;
    bytes[k] = static_cast<std::uint8_t>(high << 4 | low);
  }
  // Decoding goes into a temporary that shares the target's dictionary slot. The fields are moved
  // over after success, so a failure halfway can't leave a half-filled query behind.
  editor::DraskQuery decoded(query.DictionarySlot());
  if (bytes.empty() || decoded.Deserialize(bytes.data(), bytes.size()) == 0) return false;
  query.name = decoded.name;
  query.modified = decoded.modified;
  query.checkFlag = decoded.checkFlag;
  query.inversed = decoded.inversed;
  query.intersect = decoded.intersect;
  query.combine = decoded.combine;
  query.items = std::move(decoded.items);
  return true;
}

// --- Representative points ---------------------------------------------------------------------

bool ElementLabelPoint(_chart_* chart, ChElementRef ref, _xy_* point) {
  const chart::model::Elements elements(chart ? &chart->topology : nullptr);
  if (!elements.present()) return false;
  const std::int32_t index = chRefIndex(ref);
  switch (chRefBits(ref) & 0x0F) {
    case kChKindNode:
      if (!nodeIsLive(chart, index)) return false;
      *point = elements.nodes()[index].position();
      return true;
    case kChKindEdge: {
      const auto edge = elements.edges().liveRow(index);
      // An edge without vertices has no middle. With five vertices the index is 5 / 2 = 2, the
      // third one.
      if (!edge || edge->vertices().empty()) return false;
      *point = edge->vertices()[edge->vertices().size() / 2];
      return true;
    }
    case kChKindLine:
    case kChKindArea: {
      // The middle of the box of every edge the element is made of.
      std::vector<std::int32_t> edges;
      // Adds the edges of one line and ignores a line index that doesn't exist, so a damaged
      // reference costs part of the box, not the whole result.
      auto addLine = [&](std::int32_t line) {
        if (!elements.lines().contains(line)) return;
        for (const ChElementRef edge : elements.lines()[line].refs()) edges.push_back(chRefIndex(edge));
      };
      if ((chRefBits(ref) & 0x0F) == kChKindLine) {
        addLine(index);
      } else {
        if (!elements.areas().contains(index)) return false;
        for (const ChElementRef ring : elements.areas()[index].refs()) {
          // Bit 2 in a ring reference says that it points straight at an edge; without it the
          // reference is to a line, which has to be expanded into its edges.
          if (ring & 2) edges.push_back(chRefIndex(ring));
          else addLine(chRefIndex(ring));
        }
      }
      // The limits start inverted, so xmin > xmax afterwards means that no vertex was seen. 64
      // bits are used so that adding two 32-bit extremes can't overflow; limits of 10 and 13 give
      // 11.5, rounded to 12.
      std::int64_t xmin = INT64_MAX, ymin = INT64_MAX, xmax = INT64_MIN, ymax = INT64_MIN;
      for (std::int32_t e : edges) {
        if (!elements.edges().contains(e)) continue;
        for (const _xy_& vertex : elements.edges()[e].vertices()) {
          xmin = std::min<std::int64_t>(xmin, vertex.x);
          xmax = std::max<std::int64_t>(xmax, vertex.x);
          ymin = std::min<std::int64_t>(ymin, vertex.y);
          ymax = std::max<std::int64_t>(ymax, vertex.y);
        }
      }
      if (xmin > xmax) return false;
      *point = {static_cast<std::int32_t>(std::llround((xmin + xmax) / 2.0)),
                static_cast<std::int32_t>(std::llround((ymin + ymax) / 2.0))};
      return true;
    }
    default:
      return false;
  }
}

// Returns a node at the representative point of the feature's geometry, reusing one that already
// sits at exactly that position. Zero means failure: a dead row, no geometry, no point, or a node
// that couldn't be created. AttachPrimitive uses it to put a point primitive in the centre of a
// rule circle.
std::int32_t FindOrCreateCentreNode(_chart_* chart, std::int32_t row) {
  ChFeature* record = liveRecord(chart, row);
  if (!record || !ch_FeatureHasGeometry(record)) return 0;
  _xy_ point{};
  if (!ElementLabelPoint(chart, FeatureRow(record).geometry(), &point)) return 0;
  const auto nodes = chart::model::Elements(&chart->topology).nodes();
  // The scan runs from the highest index down, so if several nodes share the position the one with
  // the highest index is returned.
  for (const std::int32_t node : nodes.liveIndicesDescending())
    if (nodes[node].position() == point) return node;
  std::int32_t node = 0;
  return ch_CreateNode(topologyOf(chart), &node, point) == 0 ? node : 0;
}

// --- Rules of a table ---------------------------------------------------------------------------

std::vector<std::int32_t> RuleRows(_chart_* table) {
  std::vector<std::int32_t> rows;
  ChFeatureTable* features = table ? table->featureTable : nullptr;
  if (!features) return rows;
  for (ChFeature* record = ch_NextFeature(features, nullptr); record; record = ch_NextFeature(features, record)) {
    if (ch_GetFeatureCode(record) != kVisRuleClass) continue;
    const std::int32_t row = ch_FeatureRow(features, record);
    if (isDescriptorText(FeatureText(table, row, kVisAttrName))) continue;
    const std::optional<std::string> query = FeatureText(table, row, kVisAttrInform);
    if (query && startsWith(*query, kRuleQueryPrefix)) rows.push_back(row);
  }
  return rows;
}

// A rule without an order attribute falls back to its row number, so it still has a definite
// place.
std::int32_t RuleOrder(_chart_* table, std::int32_t row) { return FeatureInt(table, row, kVisAttrOrder).value_or(row); }

// Loads the rules of a table into queries. m_queries and m_rows run in parallel: entry i of one
// belongs to entry i of the other, and the add and delete methods below must keep it so. If the
// dictionary or the table is missing, m_usable is not set and the container works without rows.
RuleContainer::RuleContainer(TorvaneDoc* document, _chart_* table, DictHandle* dictionary)
    : m_document(document), m_table(table) {
  nameFormat = "Rule #%03d";
  // Without a dictionary from the caller, the one named in the descriptor is used: first by
  // identifier, then by loading the file it records.
  if (!dictionary) {
    std::string file;
    const std::int32_t identifier = ParseVisualTableDescriptor(table, &file);
    if (identifier != 0) dictionary = ch_DictionaryById(identifier);
    if (!dictionary && !file.empty()) dictionary = ch_LoadDictionary(appcore::MakeAppFilePath(file).c_str());
  }
  if (!dictionary || !table || !table->featureTable) return;
  SetDictionary(dictionary);
  m_paper = ch_DictionaryById(paper_chart::kDictionaryId);
  if (!m_dictionary || !m_paper) return;
  // Must be set before the NewQuery call at the end, which otherwise would add a query with no
  // feature in the table.
  m_usable = true;
  // The deletions walk the element users.
  if (!chart::model::Elements(&table->topology).nodes().hasUserLists()) ch_BuildIndexes(table);
  for (std::int32_t row : RuleRows(table)) {
    // The base version is called on purpose: the feature already exists, and the override would
    // create a second one with another circle.
    const int index = QueryContainer::NewQuery();
    m_rows.push_back(row);
    const std::string text = FeatureText(table, row, kVisAttrInform).value_or("");
    DraskQuery& query = *m_queries[static_cast<std::size_t>(index)];
    // Text too short to hold a query is skipped, and a failed decode leaves the fresh query as it
    // was. The rule still appears under its name in either case.
    if (text.size() > 5) DecodeRuleQuery(text, query);
    if (const auto name = FeatureText(table, row, kVisAttrName)) query.name = *name;
  }
  // A table without rules gets a first one, complete with feature and circle, so opening such a
  // table changes it.
  if (m_queries.empty()) NewQuery();
}

// Maps a query index to its feature row, with -1 for an index out of range or a container that has
// no rows.
std::int32_t RuleContainer::RuleRow(int index) const {
  return index >= 0 && index < static_cast<int>(m_rows.size()) ? m_rows[static_cast<std::size_t>(index)] : -1;
}

// A true result also guarantees that m_document is set, which the callers depend on when they go
// on to use it.
bool RuleContainer::isActiveTable() const { return m_document && m_document->GetActiveChart() == m_table; }

void RuleContainer::presentationChanged() {
  if (!m_document) return;
  m_document->UpdateTablePresentation();
}

// Scans all features of the rule class, the descriptor included, and returns one more than the
// highest order. Orders 1 and 2 plus a feature in row 7 without an order give 8, because of the
// fallback in RuleOrder.
std::int32_t RuleContainer::nextOrder() const {
  std::int32_t highest = 0;
  ChFeatureTable* features = m_table->featureTable;
  for (ChFeature* record = ch_NextFeature(features, nullptr); record; record = ch_NextFeature(features, record))
    if (ch_GetFeatureCode(record) == kVisRuleClass)
      highest = std::max(highest, RuleOrder(m_table, ch_FeatureRow(features, record)));
  return highest + 1;
}

// Finds the first free cell of a grid, row by row, and builds a circle there: node, closed edge,
// line and area, each made from the one before. Returns 1 with the area index, or 0 if a creation
// step fails.
int RuleContainer::placeCircle(std::int32_t* area, int* cellNumber) {
  const ChTopology& topology = m_table->topology;
  const std::int64_t width = static_cast<std::int64_t>(topology.xmax) - topology.xmin;
  // Centres lie at multiples of the cell size starting from one, so a table 6 cells wide takes 5
  // columns. A narrow table still gets one column, and rows continue without limit, so a free cell
  // is always found in the end.
  const std::int32_t columns = static_cast<std::int32_t>(std::max<std::int64_t>(1, width / kRuleCell - 1));
  const auto nodes = chart::model::Elements(&topology).nodes();
  for (std::int32_t row = 1;; ++row) {
    for (std::int32_t column = 1; column <= columns; ++column) {
      const std::vector<_xy_> points = RuleCirclePoints(kRuleCell * column, kRuleCell * row);
      bool taken = false;
      for (const std::int32_t n : nodes.liveIndices()) {
        // A cell counts as taken when a live node sits exactly on the circle's first point.
        // DeleteQuery removes that node, which is how a cell becomes available again.
        taken = nodes[n].position() == points[0];
        if (taken) break;
      }
      if (taken) continue;
      *cellNumber = (column - 1) + (row - 1) * columns;
      std::int32_t node = 0, edge = 0, line = 0;
      if (ch_CreateNode(topologyOf(m_table), &node, points[0]) != 0) return 0;
      // The edge begins and ends at the same node, and the node's point is left out of the vertex
      // list, hence one point fewer and the pointer moved on by one.
      if (ch_CreateEdge(topologyOf(m_table), &edge, node, node, kRuleCirclePoints - 1, points.data() + 1, nullptr) !=
          0)
        return 0;
      const ChElementRef edgeRef = chMakeRef(edge, 0);
      if (ch_CreateLine(topologyOf(m_table), &line, 1, &edgeRef) != 0) return 0;
      ch_SetLineClosed(topologyOf(m_table), line, 0);
      const ChElementRef lineRef = chMakeRef(line, 0);
      return ch_CreateArea(topologyOf(m_table), area, 1, &lineRef) == 0 ? 1 : 0;
    }
  }
}

// Adds a rule as a feature, a circle and a query, and returns its index, or -1 if the feature
// can't be created. A failed circle doesn't stop it; the rule then has no geometry. The query text
// itself is written later by SaveRules.
int RuleContainer::NewQuery() {
  if (!m_usable) return QueryContainer::NewQuery();
  // Taken before the feature exists. Afterwards the new feature, still without an order, would be
  // counted by its row number and could push the result up.
  const std::int32_t order = nextOrder();
  ChFeature* record = ch_CreateFeature(kVisRuleClass, m_table->featureTable, m_paper);
  if (!record) return -1;
  const std::int32_t row = ch_FeatureRow(m_table->featureTable, record);
  SetFeatureValue(m_table, row, kVisAttrOrder, &order);
  std::int32_t area = 0;
  int cell = 0;
  if (placeCircle(&area, &cell)) {
    // The record is looked up again by row instead of reusing the pointer from before the topology
    // edits.
    const ChElementRef ref = chMakeRef(area, kChKindArea);
    ch_SetFeatureGeometry(ch_FeatureAt(m_table->featureTable, row), 1, &ref, m_table);
  }
  const int index = QueryContainer::NewQuery();
  char name[64];
  // The number comes from the grid cell, not from a count of rules, so a rule placed in a freed
  // cell gets that cell's number in its default name.
  std::snprintf(name, sizeof name, nameFormat.c_str(), cell);
  m_queries[static_cast<std::size_t>(index)]->name = name;
  m_rows.push_back(row);
  return index;
}

// Returns the area of a rule's circle, or 0 if the row is dead or its geometry is of another kind.
// circleContour and circleFirstNode build on this and pass the 0 on.
std::int32_t RuleContainer::circleArea(std::int32_t row) const {
  ChFeature* record = liveRecord(m_table, row);
  if (!record || FeatureRow(record).geometryElementKind() != kChKindArea) return 0;
  return FeatureRow(record).geometryIndex();
}

std::int32_t RuleContainer::circleContour(std::int32_t row) const {
  const std::int32_t area = circleArea(row);
  const auto areas = chart::model::Elements(&m_table->topology).areas();
  if (!areas.contains(area) || areas[area].refs().empty()) return 0;
  const ChElementRef ring = areas[area].refs()[0];
  // A ring made directly of an edge has no line to offer, so the answer is 0.
  return (ring & 2) ? 0 : chRefIndex(ring);
}

// Follows the circle from area to line to first edge and returns that edge's begin node. This is
// the node placeCircle created, and the one that carries the rule's label.
std::int32_t RuleContainer::circleFirstNode(std::int32_t row) const {
  const std::int32_t line = circleContour(row);
  const chart::model::Elements elements(&m_table->topology);
  if (!elements.lines().contains(line) || elements.lines()[line].refs().empty()) return 0;
  const std::int32_t edge = chRefIndex(elements.lines()[line].refs()[0]);
  if (!elements.edges().contains(edge)) return 0;
  return elements.edges()[edge].beginNode();
}

void RuleContainer::deleteWithGeometry(std::int32_t row) {
  ChFeature* record = liveRecord(m_table, row);
  if (!record) return;
  // The reference must be read before the feature is deleted, since the record can't be asked for
  // it afterwards.
  const ChElementRef geometry = ch_FeatureHasGeometry(record) ? FeatureRow(record).geometry() : 0;
  ch_DeleteFeature(m_table, row);
  if (geometry) ch_DeleteElement(topologyOf(m_table), geometry & 0x0F, chRefIndex(geometry), 15);
  // The tree is told about the change only while this table is the active chart.
  if (isActiveTable() && m_document->GetEditorTree()) m_document->GetEditorTree()->NotifyFeatureChanged(row);
}

// Removes the current rule together with its primitives, circle and label. Returns 0 if the base
// container refuses, in which case the table isn't touched, and 1 otherwise, including for a query
// that has no row.
int RuleContainer::DeleteQuery() {
  // Saved first, because the base deletion may change m_current, while m_rows must lose the entry
  // at the same place.
  const int index = m_current;
  if (!QueryContainer::DeleteQuery()) return 0;
  const std::int32_t row = RuleRow(index);
  if (index >= 0 && index < static_cast<int>(m_rows.size())) m_rows.erase(m_rows.begin() + index);
  if (row < 0) return 1;
  // Must be found while the circle still exists, as the way to the node leads through its area,
  // line and edge.
  const std::int32_t node = circleFirstNode(row);
  const bool active = isActiveTable();
  // The log has to run before the first deletion so that the later NotifyChangeLog covers them
  // all; it is stopped after the tree has been notified.
  if (active) ch_StartChangeLog(topologyOf(m_table));
  for (std::int32_t primitive : LinkedRows(m_table, row, kVisPrimitiveRole)) deleteWithGeometry(primitive);
  deleteWithGeometry(row);
  if (nodeIsLive(m_table, node)) {
    const auto users = nodeFeatures(m_table, node);
    // Copied because deleting a label alters the node's user list, which the span looks into.
    const std::vector<std::uint32_t> labels(users.begin(), users.end());
    for (std::uint32_t label : labels) ch_DeleteFeature(m_table, static_cast<std::int32_t>(label));
    // The features placed on the node go first, so that none is left referring to a deleted node.
    ch_DeleteNode(topologyOf(m_table), node);
    if (!active) {
      presentationChanged();
      return 1;
    }
    if (m_document->GetEditorTree()) m_document->GetEditorTree()->NotifyNodeChanged(node);
  }
  if (active) {
    if (m_document->GetEditorTree()) m_document->GetEditorTree()->NotifyChangeLog();
    ch_StopChangeLog(topologyOf(m_table));
  }
  presentationChanged();
  return 1;
}

// Makes a new rule with its own feature and circle, then copies the conditions and primitives into
// it. Returns the new index, or -1 for a source out of range or a feature that can't be created.
int RuleContainer::CopyQuery(int source) {
  if (source < 0 || source >= static_cast<int>(m_queries.size())) return -1;
  const int index = NewQuery();
  if (index < 0) return index;
  // Both references are taken after NewQuery, which adds to m_queries.
  const DraskQuery& from = *m_queries[static_cast<std::size_t>(source)];
  DraskQuery& to = *m_queries[static_cast<std::size_t>(index)];
  to.name = "Copy of " + from.name;
  to.items = from.items;
  for (std::size_t k = 0; k < from.items.size(); ++k)
    if (from.items[k].subquery) {
      // A subquery is rebuilt by writing it to bytes and reading it back, giving the copy one of
      // its own that can be edited without affecting the source.
      std::vector<std::uint8_t> bytes;
      from.items[k].subquery->Serialize(bytes);
      to.items[k].subquery = std::make_unique<DraskQuery>(to.DictionarySlot());
      to.items[k].subquery->Deserialize(bytes.data(), bytes.size());
    }
  for (std::int32_t primitive : LinkedRows(m_table, RuleRow(source), kVisPrimitiveRole)) {
    const ChFeature* record = liveRecord(m_table, primitive);
    const int kind = record && ch_FeatureHasGeometry(record) ? static_cast<int>(FeatureRow(record).geometryElementKind()) : 0;
    const std::int32_t clone = ch_CloneFeature(m_table, primitive);
    // Kind 0 tells AttachPrimitive to delete, so a primitive without geometry is passed as 1;
    // otherwise the new clone would be removed at once.
    if (clone >= 0) AttachPrimitive(index, clone, kind == 0 ? 1 : kind);
  }
  return index;
}

// Links a primitive to a rule and gives it geometry of the wanted kind from the rule's circle:
// centre node, contour line or area. Kind 0 deletes the primitive instead. Returns 1 if it was
// deleted or got new geometry. A 0 doesn't prove that nothing happened, since the link may have
// been added before a later step returned.
int RuleContainer::AttachPrimitive(int rule, std::int32_t primitive, int kind) {
  const std::int32_t ruleRow = RuleRow(rule);
  ChFeatureTable* features = m_table->featureTable;
  if (ruleRow < 0 || !liveRecord(m_table, primitive)) return 0;
  if (kind == 0) {
    ch_RemoveFeatureLink(ruleRow, primitive, kVisPrimitiveRole, features);
    deleteWithGeometry(primitive);
    return 1;
  }
  // Tested first so that repeated calls, for example when switching the kind, don't add the same
  // link twice.
  if (ch_GetLinkRole(ruleRow, primitive, kVisPrimitiveRole, features) == 0)
    ch_AddFeatureLink(ruleRow, primitive, kVisPrimitiveRole, features);
  kind &= 0x0F;
  ChFeature* record = ch_FeatureAt(features, primitive);
  if (ch_FeatureHasGeometry(record) && static_cast<int>(FeatureRow(record).geometryElementKind()) == kind) return 0;
  ChElementRef ref = 0;
  if (kind == kChKindNode) {
    const std::int32_t node = FindOrCreateCentreNode(m_table, ruleRow);
    if (node > 0) ref = chMakeRef(node, kChKindNode);
  } else if (kind == kChKindLine) {
    if (const std::int32_t line = circleContour(ruleRow)) ref = chMakeRef(line, kChKindLine);
  } else if (kind == kChKindArea) {
    if (const std::int32_t area = circleArea(ruleRow)) ref = chMakeRef(area, kChKindArea);
  }
  // The replacement must be known before the old geometry goes, so a failed lookup leaves the
  // primitive as it was.
  if (ref == 0) return 0;
  record = ch_FeatureAt(features, primitive);
  if (ch_FeatureHasGeometry(record)) {
    const ChElementRef old = FeatureRow(record).geometry();
    // The feature lets go of its old element before that element is deleted, so it isn't still
    // listed as a user.
    ch_UnlinkFeatureGeometry(record, nullptr, m_table);
    ch_DeleteElement(topologyOf(m_table), old & 0x0F, chRefIndex(old), 15);
  }
  ch_SetFeatureGeometry(ch_FeatureAt(features, primitive), 1, &ref, m_table);
  return 1;
}

// Writes names, query texts and labels back to the table. Values are compared first, so unchanged
// rules cause no edits or tree updates; an absent attribute compares as different and is therefore
// written.
void RuleContainer::SaveRules() {
  for (std::size_t index = 0; index < m_queries.size() && index < m_rows.size(); ++index) {
    const std::int32_t row = m_rows[index];
    const DraskQuery& query = *m_queries[index];
    if (FeatureText(m_table, row, kVisAttrName) != query.name) SetFeatureText(m_table, row, kVisAttrName, query.name);
    const std::string text = EncodeRuleQuery(query);
    if (FeatureText(m_table, row, kVisAttrInform) != text) {
      SetFeatureText(m_table, row, kVisAttrInform, text);
      if (isActiveTable() && m_document->GetEditorTree()) m_document->GetEditorTree()->NotifyFeatureChanged(row);
    }
    const std::int32_t node = circleFirstNode(row);
    // A rule without a usable circle has nowhere to put a label; its name and query are already
    // saved by this point.
    if (!nodeIsLive(m_table, node)) continue;
    std::int32_t label = -1;
    // The first feature on the circle's start node is taken to be the label. If there is none, one
    // is created below.
    if (const auto users = nodeFeatures(m_table, node); !users.empty()) label = static_cast<std::int32_t>(users[0]);

    if (label < 0) {
      ChFeature* record = ch_CreateFeature(kVisTextClass, m_table->featureTable, m_paper);
      if (!record) continue;
      label = ch_FeatureRow(m_table->featureTable, record);
      const ChElementRef ref = chMakeRef(node, kChKindNode);
      ch_SetFeatureGeometry(record, 1, &ref, m_table);
      const double fontSize = 12.0, value = -300.0;
      const std::uint8_t justH = 2, justV = 4;
      SetFeatureText(m_table, label, kVisAttrColour, "#000000");
      SetFeatureText(m_table, label, kVisAttrFont, "Arial");
      SetFeatureValue(m_table, label, kVisAttrFontSize, &fontSize);
      SetFeatureValue(m_table, label, kVisAttrValue, &value);
      SetFeatureValue(m_table, label, kVisAttrJustH, &justH);
      SetFeatureValue(m_table, label, kVisAttrJustV, &justV);
    }
    // Runs for new and existing labels alike, so renaming a rule also updates the text on its
    // circle.
    if (FeatureText(m_table, label, kVisAttrLabel) != query.name)
      SetFeatureText(m_table, label, kVisAttrLabel, query.name);
  }
  presentationChanged();
}

}  // namespace app
