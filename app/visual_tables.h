#pragma once
// Visual tables: small paper charts whose rules (queries over the objects of
// a target dictionary) each own graphic primitives of the paper-chart
// dictionary. The table's content (descriptor, rules, their circles and
// labels) and the rule container the rule dialogs and the application of a
// table work on. Widget-free.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "codes/paperchart_codes.h"
#include "editor/query/drask_query.h"
#include "formats/registry/user_loader.h"

class DictHandle;

namespace app {

class TorvaneDoc;

// Classes of the paper-chart dictionary a visual table uses.
inline constexpr std::uint16_t kVisSymbolClass = paper_chart::kClassSymbol;
inline constexpr std::uint16_t kVisLineClass = paper_chart::kClassLineObject;
inline constexpr std::uint16_t kVisAreaClass = paper_chart::kClassAreaObject;
inline constexpr std::uint16_t kVisTextClass = paper_chart::kClassTextObject;
inline constexpr std::uint16_t kVisParagraphClass = paper_chart::kClassParagraph;
inline constexpr std::uint16_t kVisPatternAreaClass = 302;
inline constexpr std::uint16_t kVisRuleClass = paper_chart::kClassVisualTableRuleOrDescriptor;

// Attributes.
inline constexpr std::int16_t kVisAttrInform = paper_chart::kAttrInformation;      // rule query text, descriptor dictionary file
inline constexpr std::int16_t kVisAttrSize = paper_chart::kAttrMinimumDisplayScale;        // negative: per cent of the chart scale
inline constexpr std::int16_t kVisAttrOrder = paper_chart::kAttrClassNumberOrDrawingPriority;      // rule order
inline constexpr std::int16_t kVisAttrName = paper_chart::kAttrDrawingStyle;       // rule name, descriptor text
inline constexpr std::int16_t kVisAttrColour = paper_chart::kAttrColour;
inline constexpr std::int16_t kVisAttrValue = paper_chart::kAttrPrimitiveValue;
inline constexpr std::int16_t kVisAttrFontSize = paper_chart::kAttrFontSize;
inline constexpr std::int16_t kVisAttrJustH = paper_chart::kAttrHorizontalAlignment;
inline constexpr std::int16_t kVisAttrJustV = paper_chart::kAttrVerticalAlignment;
inline constexpr std::int16_t kVisAttrLabel = paper_chart::kAttrLabelText;
inline constexpr std::int16_t kVisAttrFont = paper_chart::kAttrFontName;

// The primitive link role (the rule or object is the master).
inline constexpr std::uint8_t kVisPrimitiveRole = 2;

// The rule circle: radius and the grid cell it is placed in.
inline constexpr std::int32_t kRuleRadius = 500;
inline constexpr std::int32_t kRuleCell = 2500;
inline constexpr int kRuleCirclePoints = 360;

inline constexpr const char* kRuleQueryPrefix = "0001";
inline constexpr const char* kDescriptorPrefix = "Dictionary <";

// The descriptor's target dictionary identifier (0 when the chart is no
// visual table: not exactly the paper-chart dictionary, or no descriptor);
// its dictionary file (at most 256 bytes) when asked.
std::int32_t ParseVisualTableDescriptor(_chart_* chart, std::string* dictionaryFile);
std::string VisualTableDescriptorText(const DictHandle* dictionary);
// The dictionary's file name as a descriptor stores it.
std::string DictionaryFileName(const DictHandle* dictionary);
// "VisualTable%02d.vis.dcf", numbered one above the highest number of the
// open tables' names (their file names, "VisualTable" compared ignoring case).
std::string NextVisualTableName(const std::vector<std::string>& openNames);
// The creation record of a new table (Mercator on "W84").
UserLoaderRecord VisualTableLoaderRecord(const char* name);

// The 360 points of a rule circle around the centre, from 60° on, each
// coordinate truncated toward zero.
std::vector<_xy_> RuleCirclePoints(std::int32_t cx, std::int32_t cy);
// "0001" and two lower-case hexadecimal digits per byte of the query's
// stored form; and back (false for a text without the prefix, odd or
// non-hexadecimal digits, or a damaged stored form; the query is then left
// as it was).
std::string EncodeRuleQuery(const editor::DraskQuery& query);
bool DecodeRuleQuery(std::string_view text, editor::DraskQuery& query);

// A representative point of an element: a node's own point, an edge's middle
// vertex, the middle of the box of a line or area.
bool ElementLabelPoint(_chart_* chart, ChElementRef ref, _xy_* point);
// The highest-numbered live node at the representative point of the
// feature's geometry, else a new node there; 0 when neither.
std::int32_t FindOrCreateCentreNode(_chart_* chart, std::int32_t row);

// Attribute reading and writing on stored features of a chart.
std::optional<std::string> FeatureText(_chart_* chart, std::int32_t row, std::int16_t code);
std::optional<std::int32_t> FeatureInt(_chart_* chart, std::int32_t row, std::int16_t code);
// 0 set; otherwise the engine's code.
int SetFeatureValue(_chart_* chart, std::int32_t row, std::int16_t code, const void* data);
int SetFeatureText(_chart_* chart, std::int32_t row, std::int16_t code, const std::string& text);
// The rows of the feature's links with the role, in link order.
std::vector<std::int32_t> LinkedRows(_chart_* chart, std::int32_t row, std::uint8_t role);

// Rule features of a table: class 1659 that is no descriptor and whose
// attribute 102 begins with "0001", in row order.
std::vector<std::int32_t> RuleRows(_chart_* table);
// A rule's order value: attribute 1653, else its row.
std::int32_t RuleOrder(_chart_* table, std::int32_t row);

// The bulk-insert mode of one chart at a time: the first runs of 1024 free
// feature records and attribute blocks noted, the engine's callbacks off and
// the reserved-rows mark set; new features take the next free record and
// block in order, the tables growing by 1024 when none is left. The
// document leaves the mode (TorvaneDoc::EndBulkInsert).
void BeginBulkInsert(_chart_* chart);
ChFeature* BulkCreateFeature(std::uint16_t classCode);
bool IsBulkInsertOn();
// Deletes the listed lines that no feature or element uses any more.
void DeleteUnusedLines(_chart_* chart, const std::vector<std::int32_t>& lines);

// The rules of a visual table as a query container: one query per rule
// feature, created, deleted and copied together with the features.
class RuleContainer : public editor::QueryContainer {
 public:
  // Over the table with the target dictionary, or (none given) the one its
  // descriptor names; empty when that dictionary cannot be had.
  RuleContainer(TorvaneDoc* document, _chart_* table, DictHandle* dictionary);
  int NewQuery() override;
  int DeleteQuery() override;
  // A rule copying the source's query and primitives, named "Copy of <name>";
  // its index.
  int CopyQuery(int source);
  // Kind 0 unlinks and deletes the primitive; 1 point, 4 contour and 8 area
  // give it the rule circle's centre node, contour or area. 1 when changed.
  int AttachPrimitive(int rule, std::int32_t primitive, int kind);
  // Writes names, query texts and labels into the rule features.
  void SaveRules();

  _chart_* Table() const { return m_table; }
  DictHandle* PaperDictionary() const { return m_paper; }
  // The rule feature of a query index (-1 when none).
  std::int32_t RuleRow(int index) const;
  bool IsUsable() const { return m_usable; }

 private:
  bool isActiveTable() const;
  void presentationChanged();
  std::int32_t nextOrder() const;
  int placeCircle(std::int32_t* area, int* cellNumber);
  std::int32_t circleFirstNode(std::int32_t row) const;
  std::int32_t circleArea(std::int32_t row) const;
  std::int32_t circleContour(std::int32_t row) const;
  void deleteWithGeometry(std::int32_t row);

  TorvaneDoc* m_document;
  _chart_* m_table;
  DictHandle* m_paper = nullptr;
  std::vector<std::int32_t> m_rows;
  bool m_usable = false;
};

}  // namespace app
