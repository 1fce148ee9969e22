/*
 * Builds one cell: a new work chart holding copies of chosen rows of a source chart, with classes
 * and attributes recoded for the cell dictionary. CopyLayerCell sizes and creates the chart, has a
 * LayerCellCopy take the rows one by one, ends the loading state, and then tidies levels, unused
 * elements and bounds. For a row, the geometry is copied first, then its values are filtered and
 * written in one go, and only an object that shows something is tied to its geometry. The element
 * maps carry the new element numbers from row to row and may be handed on from cell to cell, so
 * they are left all zero afterwards.
 */
#include "export/cells/layer_cell_copy.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "appcore/export_options.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "codes/city_plan_codes.h"
#include "codes/paperchart_codes.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/object_classes.h"
#include "convert/work_chart.h"
#include "export/chart_edits/element_copy.h"
#include "export/job/export_codes.h"
#include "export/job/export_state.h"
#include "export/job/export_texts.h"
#include "formats/registry/load_library.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/heap.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"
#include "support/geodesy/projection.h"

namespace {

constexpr double kCopyRadiansToDegrees = 57.29577951308232;
// Longer texts are cut to this many UTF-16 units before the text rules see them.
constexpr std::size_t kCopyMostWideUnits = 65534;
// Stands for "no level" in trackLevel, so that a mix of levelled and unlevelled objects does not
// pass as uniform.
constexpr std::int32_t kCopyUnleveled = INT_MAX;

// Source classes with their own rules.
constexpr std::int32_t kCopyBuildingClass = city_plan::kClassBuilding;
constexpr std::int32_t kCopyBuildingPartClass = city_plan::kClassBuildingPart;
constexpr std::int32_t kCopyAddressClass = city_plan::kClassAddressPoint;
constexpr std::int32_t kCopyCityNameClass = city_plan::kClassPlaceLabel;
constexpr std::int32_t kCopyRoadLineClass = city_plan::kClassRoad;
constexpr std::uint16_t kCopyHeightMarkClass = city_plan::kClassElevationMark;

constexpr std::int16_t kCopyLevel = city_plan::kAttrDrawingPriority;
constexpr std::int16_t kCopyObjectName = city_plan::kAttrName;
constexpr std::int16_t kCopyWallColourValue = paper_chart::kAttrBuildingColour;
constexpr std::int16_t kCopyRoofColourValue = paper_chart::kAttrRoofColourNumber;
constexpr std::int16_t kCopyRoofColour = city_plan::kAttrRoofColour;

// The codes of the cell dictionary the copy keeps, ascending.
std::vector<std::int16_t> keptCodes(const DictHandle* cells, std::uint32_t options) {
  std::vector<std::int16_t> codes;
  for (int n = 0; n < Dict_GetAttrCount(cells); ++n) {
    const int code = Dict_GetItemCode(Dict_GetAttrItem(n, cells), cells);
    // Without multi-level output the level is not taken over from the source; copy() then adds one
    // of its own where a road style yields it.
    const bool dropped = code == 18 || code == 147 || code == 1651 || code == 1664 || code == 1665 ||
                         (code >= 1676 && code <= 1692) || (code >= 17511 && code <= 17515) ||
                         ((code == export_codes::kSourceTags || code == kCopyLevel) && !(options & export_options::kMultiLevel));
    if (!dropped) codes.push_back(static_cast<std::int16_t>(code));
  }
  // These three are kept even if the loop passed them over, because textRules turns them into
  // other codes or stores them as they are. One the cell dictionary lacks gets type -1 in
  // m_cellTypes.
  for (std::int16_t always : {kCopyRoofColour, static_cast<std::int16_t>(export_codes::kFacadeColour), kCopyObjectName})
    codes.push_back(always);
  // keptPlace searches by halving, and the type tables are indexed by place, so the codes must be
  // ascending and free of duplicates.
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}


// Number behind the first "w" that has a digit right after it: "#cw12x" gives 12, since the scan
// moves on from a "w" without digits. None if there is no such "w".
std::optional<std::int32_t> numberAfterW(std::u16string_view style) {
  for (std::size_t at = style.find(u'w'); at != std::u16string_view::npos; at = style.find(u'w', at + 1)) {
    std::size_t end = at + 1;
    std::int64_t value = 0;
    // The bound is tested before a digit is added: the largest value let through is 214748363,
    // which grows to at most 2147483639 and so still fits 32 bits. Further digits are ignored.
    while (end < style.size() && style[end] >= u'0' && style[end] <= u'9' && value < INT_MAX / 10)
      value = value * 10 + (style[end++] - u'0');
    if (end > at + 1) return static_cast<std::int32_t>(value);
  }
  return std::nullopt;
}

// A label's road-number prefix becomes a colour code; the other codes go.
std::u16string rewriteLabel(std::u16string label, bool* roadNumber) {
  if (label.rfind(u"~[0", 0) == 0) {
    const std::size_t close = label.find(u']');
    // The closing bracket must be among the first nine units; otherwise the text is taken as an
    // ordinary label. "~[0x01]E 40" has it at index 6, which leaves "E 40" behind the new colour
    // code.
    if (close != std::u16string::npos && close < 9) {
      const std::u16string rest = label.substr(close + 1);
      label = (HasEuropeanRoadNumber(rest) ? u"~r00C000~" : u"~r0000C0~") + rest;
      *roadNumber = true;
    }
  }
  // Runs after the prefix has been replaced, and for labels without a prefix too.
  StripLabelCodes(label);
  return label;
}

// The national UTF-16 form of text (27, 2, the units, a zero unit) into bytes,
// reusing their room.
void putNationalText(std::u16string_view text, std::vector<std::uint8_t>& bytes) {
  // Two lead bytes, two per unit and two for the zero unit: "A" becomes 27, 2, 65, 0, 0, 0. The
  // units go low byte first whatever the machine's order.
  bytes.resize(4 + 2 * text.size());
  std::uint8_t* out = bytes.data();
  *out++ = 27;
  *out++ = 2;
  for (const char16_t unit : text) {
    *out++ = static_cast<std::uint8_t>(unit & 0xFF);
    *out++ = static_cast<std::uint8_t>(unit >> 8);
  }
  out[0] = 0;
  out[1] = 0;
}

// Integer and real types, which a value changes by its number.
bool isNumberType(int type) {
  switch (type) {
    case 3: case 5: case 6: case 11: case 250: case 251: case 252: return true;
    default: return false;
  }
}

// One attribute value on its way into the cell.
struct CellValue {
  std::int16_t code = 0;
  std::vector<std::uint8_t> bytes;  // the stored value (national text for texts)
};

// Copies rows into one cell and remembers across them whether a copy failed and whether the levels
// differ. It keeps a reference to the maps, which must outlive it. The slots in m_values are
// reused, so one object must be written out before the next is begun.
class LayerCellCopy {
 public:
  LayerCellCopy(_chart_* source, _chart_* cell, DictHandle* cells, std::vector<std::int16_t> kept,
                std::int32_t minDefault, std::int32_t maxDefault, std::uint32_t options, LayerCellMaps& maps)
      : m_source(source), m_cell(cell), m_cells(cells), m_kept(std::move(kept)), m_minDefault(minDefault),
        m_maxDefault(maxDefault), m_options(options), m_maps(maps) {
    // Filled in the order of m_kept, so that a place from keptPlace serves both vectors.
    for (const std::int16_t code : m_kept) {
      const std::int16_t item = Dict_AttrItemByCode(static_cast<std::uint16_t>(code), m_cells);
      m_cellTypes.push_back(item < 0 ? -1 : Dict_GetAttrType(item, m_cells) & 0xFF);
    }
    // The maps come all clear: new ones, or ones the last cell cleared.
    const chart::model::Elements elements(&source->topology);
    // The highest element number must be a valid index, for which fit adds one entry beyond the
    // count.
    m_maps.nodes.fit(elements.nodes().count());
    m_maps.edges.fit(elements.edges().count());
    m_maps.lines.fit(elements.lines().count());
    m_maps.areas.fit(elements.areas().count());
  }
  // Sets back just the entries noted as written, so a small cell does not pay for clearing tables
  // sized for the whole source. It also runs when copy() throws, so the caller's maps are clean
  // for the next cell.
  ~LayerCellCopy() {
    for (const auto& [kind, index] : m_maps.written) {
      switch (kind) {
        case kChKindNode: m_maps.nodes[static_cast<std::size_t>(index)] = 0; break;
        case kChKindEdge: m_maps.edges[static_cast<std::size_t>(index)] = 0; break;
        case kChKindLine: m_maps.lines[static_cast<std::size_t>(index)] = 0; break;
        case kChKindArea: m_maps.areas[static_cast<std::size_t>(index)] = 0; break;
        default: break;
      }
    }
    m_maps.written.clear();
  }
  LayerCellCopy(const LayerCellCopy&) = delete;
  LayerCellCopy& operator=(const LayerCellCopy&) = delete;

  void copy(std::int32_t row);
  bool copyFailed() const { return m_copyError; }
  bool levelsUniform() const { return m_uniform; }

 private:
  // What the kept values of one object amounted to. copy() judges by the counts whether the object
  // shows anything, and takes from the rest the data for the white label colour and the inner
  // line.
  struct Counts {
    int styles = 0, colours = 0, labels = 0, buildingNames = 0;
    bool roadNumberLabel = false;
    std::optional<std::u16string> innerStyle;
    std::optional<std::int32_t> level, minScale, maxScale;
  };

  // The place of code among the kept codes, -1 when the copy drops it.
  int keptPlace(std::int16_t code) const {
    const auto at = std::lower_bound(m_kept.begin(), m_kept.end(), code);
    return at != m_kept.end() && *at == code ? static_cast<int>(at - m_kept.begin()) : -1;
  }
  // Whether the source dictionary stores the kept code at place as a text.
  bool sourceText(const DictHandle* dictionary, int place, std::int16_t code);
  // The bytes of a value that is no text as the cell stores it; false when
  // the cell's type cannot hold it.
  bool cellBytes(const DictHandle* sourceDictionary, const chart::model::AttrCursor& cursor, int place,
                 std::vector<std::uint8_t>& bytes) const;
  // Compares with the first level seen only: 3, 3, 5 clears m_uniform, and nothing sets it again.
  void trackLevel(std::int32_t value) {
    if (!m_levelSeen) {
      m_levelSeen = true;
      m_firstLevel = value;
    } else if (value != m_firstLevel) {
      m_uniform = false;
    }
  }
  void setText(ChFeature* object, std::int16_t code, std::u16string_view text) {
    const std::vector<std::uint8_t> bytes = NationalTextBytes(text);
    ch_EditSetAttr(object, code, bytes.data(), m_cells, m_cell->featureTable, kChSetReplace);
  }
  // The next value of the object, counted once kept (keepValue).
  CellValue& newValue(std::int16_t code) {
    // A slot counts only after keepValue, so a value that is skipped leaves its slot to the next
    // one. The reference lasts until the next call, which may grow the vector.
    if (m_valueCount == m_values.size()) m_values.emplace_back();
    CellValue& value = m_values[m_valueCount];
    value.code = code;
    value.bytes.clear();
    return value;
  }
  void keepValue() { ++m_valueCount; }
  void addInteger(std::int16_t code, std::int32_t number) {
    CellValue& value = newValue(code);
    value.bytes.resize(4);
    platform::bytes::storeU32le(value.bytes.data(), static_cast<std::uint32_t>(number));
    keepValue();
  }
  void writeValues(std::int32_t row);
  // The text rules of one value; false when the value is skipped.
  bool textRules(std::int32_t sourceClass, std::uint16_t cellClass, CellValue& value, std::u16string text,
                 Counts& counts);

  _chart_* m_source;
  _chart_* m_cell;
  DictHandle* m_cells;
  std::vector<std::int16_t> m_kept;
  // Types asked once per cell, not per value, by the place of the kept code:
  // the cell dictionary's (-1 without attribute), and whether the source
  // dictionary's is text (-1 not yet asked).
  std::vector<int> m_cellTypes;
  std::vector<std::int8_t> m_sourceTexts;
  const DictHandle* m_sourceDictionary = nullptr;
  std::int32_t m_minDefault, m_maxDefault;
  std::uint32_t m_options;
  LayerCellMaps& m_maps;
  bool m_copyError = false;
  bool m_uniform = true, m_levelSeen = false;
  std::int32_t m_firstLevel = 0;
  // The values of the object being copied: the first m_valueCount; the
  // slots keep their room from object to object.
  std::vector<CellValue> m_values;
  std::size_t m_valueCount = 0;
  std::vector<ChAttrSetting> m_settings;
};

bool LayerCellCopy::sourceText(const DictHandle* dictionary, int place, std::int16_t code) {
  // The answers belong to one dictionary; when a row brings another, they are all forgotten. Rows
  // in a run with the same dictionary ask about a code once.
  if (dictionary != m_sourceDictionary) {
    m_sourceDictionary = dictionary;
    m_sourceTexts.assign(m_kept.size(), -1);
  }
  std::int8_t& text = m_sourceTexts[static_cast<std::size_t>(place)];
  if (text < 0) {
    const std::int16_t item = Dict_AttrItemByCode(static_cast<std::uint16_t>(code), dictionary);
    // Type 8 is the text type. A code the source dictionary does not have counts as no text, so
    // its bytes go through cellBytes.
    text = item >= 0 && Dict_GetAttrType(item, dictionary) == 8 ? 1 : 0;
  }
  return text == 1;
}

// The cell stores a value in its own dictionary's type and reads as many
// bytes as that type holds: a number the source keeps in another width (a
// 16-bit speed the cell keeps in 32 bits) is stored anew by its number, a
// null as the cell's null, so that no byte beyond the source's value reaches
// the cell. A value of another kind than the cell's, or a number out of its
// range, is left out.
bool LayerCellCopy::cellBytes(const DictHandle* sourceDictionary, const chart::model::AttrCursor& cursor, int place,
                              std::vector<std::uint8_t>& bytes) const {
  const int cellType = m_cellTypes[static_cast<std::size_t>(place)];
  const std::uint8_t type = cursor.type();
  // With equal types, or a code the cell dictionary does not know, the bytes pass unchanged.
  if (cellType < 0 || cellType == type) {
    bytes.assign(cursor.data(), cursor.data() + cursor.length());
    return true;
  }
  if (!isNumberType(type) || !isNumberType(cellType)) return false;
  std::uint8_t stored[kConvNumberBytes] = {};
  const std::int16_t sourceItem = Dict_AttrItemByCode(static_cast<std::uint16_t>(cursor.code()), sourceDictionary);
  // The null test reads the bytes by the dictionary's type, so it is made only if the value really
  // is stored in that type; otherwise it is treated as a plain number.
  const bool null = sourceItem >= 0 && (Dict_GetAttrType(sourceItem, sourceDictionary) & 0xFF) == type &&
                    Dict_IsNullValue(sourceItem, sourceDictionary, cursor.data());
  std::size_t size = 0;
  if (null) {
    Dict_SetNullValue(Dict_AttrItemByCode(static_cast<std::uint16_t>(cursor.code()), m_cells), m_cells, stored);
    size = Dict_TypeSize(cellType);
  } else {
    const std::optional<double> number = ConvNumberValue(type, cursor.data());
    size = ConvEncodeNumberOfType(cellType, *number, stored);
    // The number is read back from its new form and must be unchanged. 70000 put into a 16-bit
    // type cannot come back as 70000, so the value is dropped instead of stored wrong.
    if (ConvNumberValue(static_cast<std::uint8_t>(cellType), stored) != number) return false;
  }
  bytes.assign(stored, stored + size);
  return true;
}

// An object's values go into its list in one write: rebuilding the list per
// value made the copy quadratic in the values of an object. The list is the
// one the same replacing writes one after the other leave.
void LayerCellCopy::writeValues(std::int32_t row) {
  // Turns the collected slots into settings that point into their bytes; m_values must not change
  // until the write is done.
  m_settings.clear();
  for (std::size_t k = 0; k < m_valueCount; ++k) {
    const CellValue& value = m_values[k];
    const int place = keptPlace(value.code);
    // A value without bytes is left out, as a write of no data is.
    const std::uint8_t* data = value.bytes.empty() ? nullptr : value.bytes.data();
    // A code that is not among the kept ones can still occur, such as the level added without
    // multi-level output; it goes in with type -1.
    m_settings.push_back({value.code, data, place < 0 ? -1 : m_cellTypes[static_cast<std::size_t>(place)]});
  }
  ChFeatureTable* table = m_cell->featureTable;
  const auto count = static_cast<std::int32_t>(m_settings.size());
  // Only -2 leads to the single writes below. These look the row up again each time, so no record
  // pointer is held across a write.
  if (ch_EditSetAttrs(ch_FeatureAt(table, row), m_settings.data(), count, m_cells, table) != -2) return;
  // Without room for the whole list each value that fits is still kept, as
  // writes one by one keep them.
  for (const ChAttrSetting& setting : m_settings)
    ch_EditSetAttr(ch_FeatureAt(table, row), setting.code, setting.data, m_cells, table, kChSetReplace);
}

// Sorts by the source code, may change value.code to the one the cell uses, and counts what can
// make the object visible. The text is stored at the end, except for a building colour, which is
// stored as a number and returns early.
bool LayerCellCopy::textRules(std::int32_t sourceClass, std::uint16_t cellClass, CellValue& value,
                              std::u16string text, Counts& counts) {
  switch (value.code) {
    case export_codes::kName:
      // A name survives only on a building that becomes an area, where it is enough to keep an
      // area without style or colour.
      if (sourceClass != kCopyBuildingClass || cellClass != export_codes::kAreaObject) return false;
      ++counts.buildingNames;
      break;
    case export_codes::kSourceTags:
      // Of the source tags only a text beginning with "longDist=" is kept.
      if (text.rfind(u"longDist=", 0) != 0) return false;
      break;
    case export_codes::kStyle: {
      if (text == u"#") return false;
      // A style that is just a colour becomes one: "#rFF8800" is stored as colour "#FF8800" and
      // counts as a colour, not a style.
      if (text.size() == 8 && text.rfind(u"#r", 0) == 0) {
        value.code = export_codes::kColour;
        text = u"#" + text.substr(2);
        ++counts.colours;
        break;
      }
      // A road style with two parts is split. "##w8c1#w4c2" has its third # at index 6: "#w8c1"
      // becomes the inner style and "#w4c2" stays on this object. If another # follows, as in
      // "##a#b#c", the rest keeps its double lead and becomes "##b#c". Without a third # the text
      // stays whole.
      if (sourceClass == kCopyRoadLineClass && text.rfind(u"##", 0) == 0) {
        const std::size_t third = text.find(u'#', 2);
        if (third != std::u16string::npos) {
          counts.innerStyle = text.substr(1, third - 1);
          const bool fourth = text.find(u'#', third + 1) != std::u16string::npos;
          text = (fourth ? u"#" : u"") + text.substr(third);
          // Without multi-level output the width in the inner style serves as this object's level,
          // 8 in the example above, while the inner line gets level 1. Clearing m_uniform keeps
          // CopyLayerCell from deleting these levels.
          if (!(m_options & export_options::kMultiLevel)) {
            if (const auto w = numberAfterW(*counts.innerStyle)) {
              counts.level = *w;
              m_uniform = false;
            }
          }
        }
      }
      ++counts.styles;
      break;
    }
    case export_codes::kColour:
      if (text.empty()) return false;
      ++counts.colours;
      break;
    case kCopyObjectName:
      // Only a city name turns its object name into a label and goes on through the label rules;
      // on other classes the name is stored under its own code.
      if (sourceClass != kCopyCityNameClass) break;
      value.code = export_codes::kLabel;
      [[fallthrough]];
    case export_codes::kLabel: {
      if (text.empty()) return false;
      bool roadNumber = false;
      text = rewriteLabel(std::move(text), &roadNumber);
      counts.roadNumberLabel = counts.roadNumberLabel || roadNumber;
      ++counts.labels;
      break;
    }
    case static_cast<std::int16_t>(export_codes::kFacadeColour):
    case kCopyRoofColour: {
      // The facade colour becomes a number on buildings and building parts, the roof colour on
      // parts only. On other classes, or if the text does not parse as a colour, it stays a text
      // under its own code.
      const bool colourOfBuilding = value.code == export_codes::kFacadeColour
                                        ? sourceClass == kCopyBuildingClass || sourceClass == kCopyBuildingPartClass
                                        : sourceClass == kCopyBuildingPartClass;
      std::int32_t colour = 0;
      if (colourOfBuilding && ColourTextToCellColour(text, &colour)) {
        value.code = value.code == kCopyRoofColour ? kCopyRoofColourValue : kCopyWallColourValue;
        value.bytes.assign(4, 0);
        platform::bytes::storeU32le(value.bytes.data(), static_cast<std::uint32_t>(colour));
        return true;
      }
      break;
    }
    default: break;
  }
  putNationalText(text, value.bytes);
  return true;
}

// Copies one row, or leaves it out without an error if it is dead, has no geometry or fits no cell
// class. Failures set m_copyError and let the following rows go on.
void LayerCellCopy::copy(std::int32_t row) {
  ChFeatureTable* table = m_source->featureTable;
  const ChFeature* record = ch_FeatureAt(table, row);
  if (!record || !chart::model::FeatureRow(record).isLive()) return;
  const std::int32_t sourceClass = ch_GetFeatureCode(record);
  // The low four bits of a reference are the element kind; 0 stands for no geometry.
  const ChElementRef geometry = ch_FeatureHasGeometry(record) ? chart::model::FeatureRow(record).geometry() : 0;
  const std::uint32_t kind = geometry & 0x0F;
  std::uint16_t cellClass = 0;
  // The order matters: height marks keep their class and texts and addresses become text objects
  // whatever their geometry, and only the remaining classes go by element kind.
  if (sourceClass == kCopyHeightMarkClass) cellClass = kCopyHeightMarkClass;
  else if (IsTextClass(sourceClass) || sourceClass == kCopyAddressClass) cellClass = export_codes::kTextObject;
  else if (kind == kChKindNode) cellClass = export_codes::kPointObject;
  else if (kind == kChKindLine) cellClass = export_codes::kLineObject;
  else if (kind == kChKindArea) cellClass = export_codes::kAreaObject;
  if (cellClass == 0 || geometry == 0) return;

  // The memo lets CopyElement find elements already brought over for earlier rows and note new
  // ones, so objects sharing an edge in the source can share it in the cell.
  const ElementMemo memo{m_maps.nodes.data(), m_maps.edges.data(), m_maps.lines.data(), m_maps.areas.data(),
                         &m_maps.written};
  const std::int32_t copied = CopyElement(&m_source->topology, kind, chRefIndex(geometry), &m_cell->topology, memo);
  ChFeature* object = copied ? ConvNewObject(m_cell->featureTable, cellClass) : nullptr;
  if (!object) {
    m_copyError = true;
    return;
  }
  // The row number, not the pointer, is carried past the writes below; the object is looked up
  // again after them.
  const std::int32_t cellRow = ch_FeatureRow(m_cell->featureTable, object);
  Counts counts;
  // The dictionary is the row's own, as rows of one chart may use different ones.
  const DictHandle* sourceDictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
  chart::model::AttrCursor cursor(ch_GetRowAttrList(row, table));
  m_valueCount = 0;
  while (cursor.next()) {
    CellValue& value = newValue(cursor.code());
    const int place = keptPlace(value.code);
    if (place < 0) continue;
    if (sourceText(sourceDictionary, place, value.code)) {
      std::u16string wide = ConvNationalToUtf16(reinterpret_cast<const char*>(cursor.data()), kConvAnsiCodePage);
      if (wide.size() > kCopyMostWideUnits) wide.resize(kCopyMostWideUnits);
      if (!textRules(sourceClass, cellClass, value, std::move(wide), counts)) continue;
    } else {
      // A value of another type is never read as text.
      if (!cellBytes(sourceDictionary, cursor, place, value.bytes)) continue;
      std::int32_t number = 0;
      // A value shorter than four bytes counts as 0 in the tests that follow, but its bytes are
      // stored as they are.
      if (value.bytes.size() >= 4) number = platform::bytes::loadI32le(value.bytes.data());
      if (value.code == export_codes::kMaxScale) {
        // A scale limit equal to the cell's default is left out of the object, and so is not
        // repeated on an inner line either.
        if (number == m_maxDefault) continue;
        counts.maxScale = number;
      } else if (value.code == export_codes::kMinScale) {
        if (number == m_minDefault) continue;
        counts.minScale = number;
      } else if (value.code == kCopyLevel) {
        counts.level = number;
      } else if (value.code == export_codes::kName) {
        if (sourceClass != kCopyBuildingClass || cellClass != export_codes::kAreaObject) continue;
        ++counts.buildingNames;
      }
    }
    keepValue();
  }
  // With multi-level output the level was already kept in the loop as an ordinary value; adding it
  // here as well would give it twice.
  if (counts.level && !(m_options & export_options::kMultiLevel)) addInteger(kCopyLevel, *counts.level);
  writeValues(cellRow);
  object = ch_FeatureAt(m_cell->featureTable, cellRow);
  // Taken before the test for visibility, so objects deleted just below have a say too. That can
  // only cause levels to be kept.
  trackLevel(counts.level.value_or(kCopyUnleveled));

  // Points need a style, lines a style or colour, texts a label. Areas also pass with a building
  // name or as a building part. Height marks are in none of the groups and stay in any case.
  const bool showsNothing =
      (cellClass == export_codes::kPointObject && counts.styles == 0) ||
      (cellClass == export_codes::kLineObject && counts.styles == 0 && counts.colours == 0) ||
      (cellClass == export_codes::kAreaObject && counts.styles == 0 && counts.colours == 0 &&
       counts.buildingNames == 0 && sourceClass != kCopyBuildingPartClass) ||
      (cellClass == export_codes::kTextObject && counts.labels == 0);
  if (showsNothing) {
    ch_DeleteFeature(m_cell, cellRow);
    return;
  }
  // Road-number labels get white text, replacing a colour the values may have brought.
  if (cellClass == export_codes::kTextObject && counts.roadNumberLabel) setText(object, export_codes::kColour, u"#FFFFFF");
  // The new element number is joined with the whole low byte of the source reference, so the bits
  // beside the kind carry over too.
  const ChElementRef cellGeometry = chMakeRef(copied, geometry & 0xFF);
  if (ch_SetFeatureGeometry(ch_FeatureAt(m_cell->featureTable, cellRow), 1, &cellGeometry, m_cell) != 0) {
    m_copyError = true;
    ch_DeleteFeature(m_cell, cellRow);
    return;
  }
  if (!counts.innerStyle) return;
  // The inner part of a split road style becomes a second object on the same element, with level 1
  // and the style cut off in textRules. It reuses the value slots, which is possible because the
  // outer object has been written.
  ChFeature* inner = ConvNewObject(m_cell->featureTable, cellClass);
  if (!inner) {
    m_copyError = true;
    return;
  }
  const std::int32_t innerRow = ch_FeatureRow(m_cell->featureTable, inner);
  m_valueCount = 0;
  addInteger(kCopyLevel, 1);
  putNationalText(*counts.innerStyle, newValue(export_codes::kStyle).bytes);
  keepValue();
  // The inner line repeats the outer one's scale limits only with multi-level output.
  if (m_options & export_options::kMultiLevel) {
    if (counts.minScale) addInteger(export_codes::kMinScale, *counts.minScale);
    if (counts.maxScale) addInteger(export_codes::kMaxScale, *counts.maxScale);
  }
  writeValues(innerRow);
  m_uniform = false;
  if (ch_SetFeatureGeometry(ch_FeatureAt(m_cell->featureTable, innerRow), 1, &cellGeometry, m_cell) != 0) m_copyError = true;
}

// Gives the sizes for creating the work chart. They are estimates: rows that copy() later drops
// are counted, and inner lines are not.
void countGeometries(const _chart_* source, std::int32_t count, const std::int32_t* rows, std::int64_t* points,
                     std::int64_t* lines, std::int64_t* areas) {
  for (std::int32_t k = 0; k < count; ++k) {
    const ChFeature* record = ch_FeatureAt(source->featureTable, rows[k]);
    if (!record || !ch_FeatureHasGeometry(record)) continue;
    switch (chart::model::FeatureRow(record).geometryElementKind()) {
      case kChKindNode: ++*points; break;
      case kChKindLine: ++*lines; break;
      case kChKindArea: ++*areas; break;
      default: break;
    }
  }
}

}  // namespace

std::vector<std::uint8_t> NationalTextBytes(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  putNationalText(text, bytes);
  return bytes;
}

// Swaps the lowest and third byte and leaves the other two: 0x112233 becomes 0x332211. On a text
// that does not parse, colour is left untouched.
bool ColourTextToCellColour(std::u16string_view text, std::int32_t* colour) {
  const std::optional<std::uint32_t> parsed = HashHexValue(text, true);
  if (!parsed) return false;
  const std::uint32_t value = *parsed;
  *colour = static_cast<std::int32_t>((value & 0xFF00FF00u) | (value >> 16 & 0xFF) | (value & 0xFF) << 16);
  return true;
}

_chart_* CreateCellWorkChart(const _chart_* source, const char* path, std::int64_t points, std::int64_t lines,
                             std::int64_t areas, std::string& error) {
  if (!source || !source->projection) {
    error = ConvFormat("***** cannot create '%s'", path ? path : "");
    return nullptr;
  }
  const GeodProjection& p = *source->projection;
  // The source projection holds its angles in radians while the new chart is given degrees. Units
  // per millimetre are rounded to the nearest whole, 9.6 to 10.
  _chart_* chart = ConvCreateWorkChart(p.initCentreLat * kCopyRadiansToDegrees, p.initCentreLon * kCopyRadiansToDegrees,
                                       p.initParam * kCopyRadiansToDegrees, p.scale,
                                       static_cast<std::int32_t>(p.unitsPerMm + 0.5), kCellDictionaryId, points,
                                       lines, areas, 0, path, error);
  // The same plane as the source, so that copied coordinates keep their place.
  if (chart && chart->projection && chart->projection->code == p.code) *chart->projection = p;
  return chart;
}

// To be called once the last object is in: it clears the loading marks of table and topology and
// then numbers the features. CopyLayerCell does so before it counts, edits or purges.
void EndWorkChartFill(_chart_* chart) {
  if (!chart || !chart->featureTable) return;
  chart->featureTable->flags &= ~kConvLoadingTableMark;
  chart->topology.flags &= ~kConvLoadingTopologyMark;
  ch_NumberFeatures(chart->featureTable);
}

ElementIndexTable::~ElementIndexTable() { platform::win::unmapZeroedTable(m_entries, m_count * sizeof(std::int32_t)); }

// Makes indexes 0 to last valid: 5 gives six entries, and a negative last still gives one. The
// table never shrinks, so one kept between cells settles at the largest need.
void ElementIndexTable::fit(std::int32_t last) {
  const std::size_t count = static_cast<std::size_t>(std::max(last, 0)) + 1;
  if (count <= m_count) return;
  // Not calloc: once glibc has raised its mapping threshold (it does when
  // large blocks are freed), calloc serves a table from its arena and writes
  // all of its zeros, so every table of every copy running at once would be
  // resident whole.
  auto* grown = static_cast<std::int32_t*>(platform::win::mapZeroedTable(count * sizeof(std::int32_t)));
  // Thrown before the old table is touched, so its entries and size still hold.
  if (!grown) throw std::bad_alloc();
  if (m_count > 0) std::memcpy(grown, m_entries, m_count * sizeof(std::int32_t));
  platform::win::unmapZeroedTable(m_entries, m_count * sizeof(std::int32_t));
  m_entries = grown;
  m_count = count;
}

// Returns the finished cell, to be closed by the caller, or null. Null comes with an error number
// if the dictionary, the chart or memory fails, but without one if the source is unusable or no
// object remains, so null alone does not mean failure.
_chart_* CopyLayerCell(ConversionJob& job, _chart_* source, const char* cellPath, std::int32_t count,
                       const std::int32_t* rows, std::int32_t minScaleDefault, std::int32_t maxScaleDefault,
                       std::uint32_t options, LayerCellMaps* maps) {
  const char* path = cellPath ? cellPath : "";
  DictHandle* cells = ch_DictionaryById(kCellDictionaryId);
  if (!cells) {
    SetExportErrorNumber(job, 12);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kDictionary, ConvFormat("no dictionary for cell %s", path));
    return nullptr;
  }
  if (!source || !source->featureTable || !chart::model::Elements(&source->topology).present()) return nullptr;
  std::int64_t points = 0, lines = 0, areas = 0;
  countGeometries(source, count, rows, &points, &lines, &areas);
  std::string error;
  _chart_* cell = CreateCellWorkChart(source, path, points, lines, areas, error);
  if (!cell) {
    SetExportErrorNumber(job, 15);
    ConvPrint(job, error.c_str());
    return nullptr;
  }
  bool copyError = false, uniform = true;
  // Either step failing ends the cell before a row is copied, with its own error number: 13 for
  // the text buffer, 14 for the element maps.
  for (const auto& [step, number] : {std::pair{ExportFaultStep::kCellTextBuffer, 13},
                                     std::pair{ExportFaultStep::kCellElementMaps, 14}}) {
    if (!ExportStepFails(job, step)) continue;
    Load_CloseChart(cell);
    SetExportErrorNumber(job, number);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kNoMemory, ConvFormat("no memory for cell %s", path));
    return nullptr;
  }
  try {
    // Declared before the copy so that it is destroyed after it; the copy's destructor still
    // writes to the maps. They serve only when the caller passes none.
    LayerCellMaps ownMaps;
    LayerCellCopy copy(source, cell, cells, keptCodes(cells, options), minScaleDefault, maxScaleDefault, options,
                       maps ? *maps : ownMaps);
    for (std::int32_t k = 0; k < count; ++k) copy.copy(rows[k]);
    copyError = copy.copyFailed();
    uniform = copy.levelsUniform();
  } catch (const std::bad_alloc&) {
    Load_CloseChart(cell);
    SetExportErrorNumber(job, 14);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kNoMemory, ConvFormat("no memory for cell %s", path));
    return nullptr;
  }
  // A failed object does not discard the cell: the error is recorded, and what was copied is
  // finished and returned.
  if (copyError) {
    SetExportErrorNumber(job, 16);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kGeneral, ConvFormat("error copying cell %s", path));
  }
  EndWorkChartFill(cell);
  ChFeatureTable* table = cell->featureTable;
  if (ch_FeatureCount(table) == 0) {
    Load_CloseChart(cell);
    return nullptr;
  }
  // If all objects had the same level, or none had one, the level tells nothing apart and is
  // removed. One split road style is enough to keep the levels of the whole cell.
  if (uniform) {
    for (const std::int32_t row : chart::model::FeatureRows(table).liveRows())
      ch_EditDeleteAttr(ch_FeatureAt(table, row), kCopyLevel, cells, table);
  }
  // Objects deleted in copy() leave their copied elements behind. They are purged first, so that
  // the bounds are worked out without them.
  ch_PurgeUnused(&cell->topology);
  ConvUpdateChartBounds(cell);
  return cell;
}
