// Applying a visual table: the first rule an object matches gives it copies
// of the rule's primitives, linked to it; the primitives of an earlier
// application go first. Large charts get their primitives in a bulk-insert
// mode that hands out free records in order without the engine's callbacks.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/torvane_doc.h"
#include "app/visual_tables.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_reserve.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/record_class.h"
#include "chart/model/topology.h"
#include "codes/paperchart_codes.h"
#include "convert/attr_text.h"
#include "editor/undo_scope.h"
#include "output/engine/application_output.h"
#include "output/engine/masks.h"
#include "output/engine/shaping.h"
#include "platform/gdi/device_context.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"
#include "support/geodesy/projection_ops.h"

using chart::model::FeatureRow;

namespace app {

namespace {

// Gives the objects of a chart the graphic primitives that a visual table's rules ask for.
// ApplyVisualTable serves the whole chart and ApplyVisualTableToObject one object; both delete old
// primitives, sort the rules and match, then hand each primitive to CreatePrimitiveForObject,
// which picks the geometry and lets CreatePrimitiveCopy make, fill and link the record. The
// whole-chart path creates records between BeginBulkInsert and EndBulkInsert. These share one
// static state and must be paired, because the engine's callbacks are off and a table flag is set
// in between; the end also refreshes texts and masks.
constexpr std::int32_t kBulkStep = 1024;
// Compared both with the dictionary's attribute type and with the type stored beside a value.
constexpr std::uint8_t kTextType = 8;

// The bulk-insert state: one chart at a time.
struct BulkInsert {
  bool on = false;
  _chart_* chart = nullptr;
  // The row handed out last; the search goes on one behind it, so -1 starts at row 0.
  // blockPosition works the same way for blocks.
  std::int32_t rowPosition = -1;
  std::int32_t blockPosition = -1;
  // The callbacks in force before the bulk insert, put back by EndBulkInsert.
  ChFeatureCallback featureCallback = nullptr;
  ChTopologyCallback topologyCallback = nullptr;
  std::uint32_t savedFlag = 0;
};

// One state serves the whole process, so bulk inserts must not nest: a second BeginBulkInsert
// would keep the null callbacks as the ones to put back.
BulkInsert& bulkState() {
  static BulkInsert state;
  return state;
}

bool rowIsFree(const ChFeatureTable* table, std::int32_t row) { return !chart::model::FeatureRows(table).isLive(row); }
bool blockIsFree(const ChFeatureTable* table, std::int32_t block) {
  return chart::model::FeatureRows(table).isBlockFree(block);
}

// The position before the first run of kBulkStep free entries (the last
// entry when there is none).
template <typename Free>
std::int32_t positionBeforeFreeRun(std::int32_t count, Free isFree) {
  // Counts free entries in a row and starts over at each used one. With entries 0 to 9 used and
  // the rest free, the run reaches 1024 at k = 1033 and the result is 9, so the next search begins
  // at 10. A table free from the start gives -1.
  std::int32_t run = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    run = isFree(k) ? run + 1 : 0;
    if (run == kBulkStep) return k - kBulkStep;
  }
  // Nothing lies behind the last entry, so the first creation finds no free one and reserves a new
  // step. An empty table gives -1.
  return count - 1;
}

// Text with this two-byte lead goes through ConvNationalToCodePage before it is used as plain
// text; a null pointer counts as unmarked.
bool isTextMarked(const std::uint8_t* data) { return data && data[0] == 27 && data[1] == 2; }

DictHandle* dictionaryOf(_chart_* chart, const ChFeature* record) {
  const int index = ch_GetFeatureDictIndex(record);
  return index < 0 ? nullptr : ch_ChartDictionary(chart->featureTable, index);
}

// The index of the chart's last dictionary with the identifier, -1 without.
int lastDictionaryIndex(ChFeatureTable* table, std::int32_t identifier) {
  // Counts down from the top, so the first hit is the last dictionary in the chart: three entries
  // are tried as 2, 1, 0.
  for (int k = table->dictionaryCount; k-- > 0;)
    if (Dict_GetVersion(ch_ChartDictionary(table, k)) == identifier) return k;
  return -1;
}

// Returns positions in rules.Queries(), not table rows. They are sorted by RuleOrder, the same
// number by which the "Sorted rules" dialog lists the rules, and an object takes the first rule
// that matches in this order.
std::vector<std::int32_t> rulesInOrder(RuleContainer& rules) {
  std::vector<std::int32_t> indices;
  for (int k = 0; k < static_cast<int>(rules.Queries().size()); ++k) indices.push_back(k);
  std::sort(indices.begin(), indices.end(), [&](std::int32_t a, std::int32_t b) {
    return RuleOrder(rules.Table(), rules.RuleRow(a)) < RuleOrder(rules.Table(), rules.RuleRow(b));
  });
  return indices;
}

}  // namespace

// --- Bulk insert -----------------------------------------------------------------------------

void BeginBulkInsert(_chart_* chart) {
  BulkInsert& state = bulkState();
  ChFeatureTable* table = chart->featureTable;
  state.on = true;
  state.chart = chart;
  const chart::model::FeatureRows rows(table);
  // Rows and blocks are searched separately, because a free row and a free block need not have the
  // same number.
  state.rowPosition = positionBeforeFreeRun(rows.rowCount(), [&](std::int32_t r) { return rowIsFree(table, r); });
  state.blockPosition =
      positionBeforeFreeRun(rows.blockCount(), [&](std::int32_t b) { return blockIsFree(table, b); });
  // The setter returns the callback it replaces, which EndBulkInsert needs.
  state.featureCallback = ch_SetFeatureCallback(nullptr);
  state.topologyCallback = ch_SetTopologyCallback(nullptr);
  // Only this one bit is kept, so that other flags changed during the insert survive its end.
  state.savedFlag = table->flags & kChReservedRowsMark;
  table->flags |= kChReservedRowsMark;
}

// Takes the next free row and block behind the last ones used. Gives null when no bulk insert is
// on, when the reservation fails or when the row cannot be taken.
ChFeature* BulkCreateFeature(std::uint16_t classCode) {
  BulkInsert& state = bulkState();
  if (!state.on) return nullptr;
  _chart_* chart = state.chart;
  ChFeatureTable* table = chart->featureTable;
  // Looks only behind the given position and never turns back to the start, so a whole run passes
  // over each table once instead of searching from 0 for each record.
  auto nextFree = [](std::int32_t from, std::int32_t count, auto isFree) {
    for (std::int32_t k = from + 1; k < count; ++k)
      if (isFree(k)) return k;
    return static_cast<std::int32_t>(-1);
  };
  const chart::model::FeatureRows rows(table);
  std::int32_t row = nextFree(state.rowPosition, rows.rowCount(), [&](std::int32_t r) { return rowIsFree(table, r); });
  std::int32_t block =
      nextFree(state.blockPosition, rows.blockCount(), [&](std::int32_t b) { return blockIsFree(table, b); });
  if (row < 0 || block < 0) {
    // Records and blocks grow together, by a whole step.
    const std::int32_t oldRows = rows.rowCount(), oldBlocks = rows.blockCount();
    // The old counts were read before this call because they are the first new entries: in a full
    // table of 5000 rows the next row is 5000. When only one of the two had run out, the other
    // keeps the free entry already found.
    if (ChartReserveObjects(chart, kBulkStep) != 0) return nullptr;
    if (row < 0) row = oldRows;
    if (block < 0) block = oldBlocks;
  }
  ChFeature* record = TakeReservedRow(table, row, block, classCode);
  if (!record) return nullptr;
  // The positions advance only after success, so a failed attempt does not skip entries.
  state.rowPosition = row;
  state.blockPosition = block;
  return record;

}

bool IsBulkInsertOn() { return bulkState().on; }

// Removes those of the given lines that nothing refers to any more. Without user lists the users
// of a line cannot be told, and then no line is deleted.
void DeleteUnusedLines(_chart_* chart, const std::vector<std::int32_t>& lines) {
  const auto table = chart::model::Elements(&chart->topology).lines();
  if (!table.hasUserLists()) return;
  for (std::int32_t line : lines) {
    // Two primitives may have shared a line, so the same index can occur twice, or the line may
    // already be gone.
    if (!table.isLive(line)) continue;
    // Both lists must be empty: a line may still serve another feature or be part of another
    // element.
    if (table.featureUsers(line).empty() && table.elementUsers(line).empty()) ch_DeleteLine(&chart->topology, line);
  }
}

// --- Attribute substitution ------------------------------------------------------------------

std::optional<std::string> TorvaneDoc::SubstituteObjectAttribute(const std::string& text, _chart_* chart,
                                                                  std::int32_t objectRow) {
  // Only text that begins with a percent sign is a reference; other text, the empty one included,
  // comes back unchanged.
  if (text.empty() || text[0] != '%') return text;
  ChFeature* object = ch_FeatureAt(chart->featureTable, objectRow);
  DictHandle* dictionary = object ? dictionaryOf(chart, object) : nullptr;
  // The acronym runs from behind the percent sign to the first space: in "%ABCDEF m" the space is
  // at 7, so six characters from 1 on give ABCDEF. What follows the space is no part of the name.
  const std::string acronym = text.substr(1, text.find(' ') == std::string::npos ? std::string::npos : text.find(' ') - 1);
  const std::int16_t item = dictionary ? Dict_FindAttrByAcronym(acronym.c_str(), dictionary) : -1;
  // An unknown acronym, or an object without a dictionary, leaves the text as it was written in
  // the rule.
  if (item < 0) return text;
  const auto code = static_cast<std::int16_t>(Dict_GetItemCode(item, dictionary));
  std::uint8_t type = 0;
  const std::uint8_t* value = ch_GetFeatureAttr(object, code, dictionary, &type, nullptr);
  // An attribute the object does not have gives an empty string, on which CreatePrimitiveCopy
  // leaves the primitive's text attribute out.
  if (!value) return std::string();
  if (Dict_GetAttrType(item, dictionary) == kTextType) {
    // The object's own text, national form kept.
    return std::string(reinterpret_cast<const char*>(value), chart::model::attrDataLength(type, value));
  }
  // Present but null differs from absent: this yields a visible word, while the absent value above
  // yields nothing.
  if (Dict_IsNullValue(item, dictionary, value)) return std::string("<empty>");
  // Lists: a byte count and byte entries (2), or 16-bit count and entries (22).
  const int listCount = type == 2 ? value[0] : type == 22 ? (value[0] | value[1] << 8) : 0;
  // Lists of one entry fall through to Dict_FormatValue like single values.
  if (listCount > 1) {
    std::string names;
    for (int k = 0; k < listCount; ++k) {
      // Value numbers count from 1, names from 0. Type 22 with the bytes 2 0 3 0 5 0 has two
      // entries, 3 and 5, whose names are asked for as 2 and 4 and joined by "; ". A number below
      // 1 or without a name leaves its place empty.
      const int number = type == 2 ? value[1 + k] : (value[2 + 2 * k] | value[3 + 2 * k] << 8);
      const char* name = number >= 1 ? Dict_GetValueName(number - 1, item, dictionary) : nullptr;
      names += (k ? "; " : "") + std::string(name ? name : "");
    }
    return names;
  }
  // Reached when the stored value is text although the dictionary gives the attribute another
  // type. Marked text is converted; with another byte behind the 27 the two lead bytes are cut
  // off.
  if (type == kTextType) {
    const char* stored = reinterpret_cast<const char*>(value);
    if (isTextMarked(value)) return ConvNationalToCodePage(stored, kConvAnsiCodePage);
    return static_cast<unsigned char>(stored[0]) == 27 ? std::string(stored + 2) : std::string(stored);
  }
  char formatted[1024] = {};
  Dict_FormatValue(formatted, item, dictionary, value, sizeof formatted);
  return std::string(formatted);
}

// --- Primitive copies ------------------------------------------------------------------------

std::int32_t TorvaneDoc::CreatePrimitiveCopy(ChElementRef geometry, _chart_* chart, std::int32_t objectRow,
                                             _chart_* table, std::int32_t primitiveRow, int primitiveIndex) {
  // Returns the row of the copy, or -1 when no record could be made. The copy goes into the
  // object's chart, while the primitive is read from the visual table.
  ChFeature* primitive = ch_FeatureAt(table->featureTable, primitiveRow);
  const auto classCode = static_cast<std::uint16_t>(ch_GetFeatureCode(primitive));
  DictHandle* paper = ch_ChartDictionary(chart->featureTable, primitiveIndex);
  ChFeature* copy = IsBulkInsertOn() ? BulkCreateFeature(classCode)
                                     : ch_CreateFeature(classCode, chart->featureTable, paper);
  if (!copy) return -1;
  // BulkCreateFeature is given no dictionary, so the index is stored here, for both ways of
  // creation.
  chart::model::setRecordDictIndex(copy, static_cast<std::uint8_t>(primitiveIndex));
  const std::int32_t copyRow = ch_FeatureRow(chart->featureTable, copy);
  const double scale = Geod_GetScale(*chart->projection);
  // The primitive's values are read before the copy changes the chart's tables.
  std::vector<std::pair<std::int16_t, std::string>> values;
  const std::uint8_t* at = ch_FirstRecordAttrValue(primitive);
  // ch_ReadAttrValue returns the place of the next value; the loop ends with the attribute count
  // or at a null place, whichever comes first.
  for (int k = ch_GetFeatureAttrCount(primitive); k-- > 0 && at;) {
    std::int16_t code = 0;
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint8_t type = 0;
    at = ch_ReadAttrValue(at, &code, &data, &length, &type);
    std::string bytes(reinterpret_cast<const char*>(data), length);
    if (type == kTextType) {
      std::string text = isTextMarked(data) ? ConvNationalToCodePage(reinterpret_cast<const char*>(data), kConvAnsiCodePage)
                                            : std::string(reinterpret_cast<const char*>(data));
      const std::optional<std::string> substituted = SubstituteObjectAttribute(text, chart, objectRow);
      // An empty text is left out rather than stored, so the copy has no such attribute at all.
      if (!substituted || substituted->empty()) continue;
      bytes = *substituted;
      // Stored text ends with a zero byte, which std::string does not count among its characters;
      // the reading above relies on it.
      bytes.push_back('\0');
    } else if (code == kVisAttrSize && length >= 4) {
      std::int32_t size = 0;
      // Copied byte by byte because the value need not be aligned for a 32-bit read.
      std::memcpy(&size, data, 4);
      if (size < 0) {
        // A negative size follows the chart's scale: -250 at scale 10000 becomes 10000 * -250 *
        // -0.01 = 25000. Zero and positive sizes are copied as they are.
        size = static_cast<std::int32_t>(std::round(scale * size * -0.01));
        bytes.assign(reinterpret_cast<const char*>(&size), 4);
      }
    }
    values.emplace_back(code, std::move(bytes));
  }
  for (const auto& [code, bytes] : values)
    ch_EditSetAttr(ch_FeatureAt(chart->featureTable, copyRow), code, bytes.data(), paper, chart->featureTable,
                   kChSetAppend);
  // The geometry itself is not copied: the primitive refers to the same element as the object, or
  // to the node or line found for it.
  ch_SetFeatureGeometry(ch_FeatureAt(chart->featureTable, copyRow), 1, &geometry, chart);
  // This link is how ApplyVisualTableToObject later finds the object's primitives to delete them.
  ch_AddFeatureLink(objectRow, copyRow, kVisPrimitiveRole, chart->featureTable);
  return copyRow;
}

// Chooses the place of a primitive from its class and the object's kind, and returns the number of
// copies made. Areas need an area; a symbol takes the object's point or else a centre node; a line
// takes a line, an edge or each ring of an area. A combination without a place gives 0.
int TorvaneDoc::CreatePrimitiveForObject(ChElementRef objectGeometry, _chart_* chart, std::int32_t objectRow,
                                         _chart_* table, std::int32_t primitiveRow, int primitiveIndex) {
  ChFeature* primitive = ch_FeatureAt(table->featureTable, primitiveRow);
  const int classCode = ch_GetFeatureCode(primitive);
  // The low four bits of a reference hold its kind; the other bits must be masked off before the
  // comparison.
  const std::uint32_t kind = objectGeometry & 0x0F;
  const bool isPoint = kind == kChKindNode;
  const bool isLine = kind == kChKindLine || kind == kChKindEdge;
  const bool isArea = kind == kChKindArea;
  auto copyOn = [&](ChElementRef ref) {
    return CreatePrimitiveCopy(ref, chart, objectRow, table, primitiveRow, primitiveIndex) >= 0 ? 1 : 0;
  };
  auto centreNode = [&]() -> ChElementRef {
    const std::int32_t node = FindOrCreateCentreNode(chart, objectRow);
    // Node numbers from 1 up count as found; otherwise the reference is 0, which stands for no
    // place and leads to no copy.
    return node > 0 ? chMakeRef(node, kChKindNode) : 0;
  };
  ChElementRef ref = 0;
  switch (classCode) {
    case kVisAreaClass:
    case kVisPatternAreaClass:
      if (isArea) ref = objectGeometry;
      break;
    case kVisSymbolClass:
      ref = isPoint ? objectGeometry : centreNode();
      break;
    case kVisLineClass: {
      if (isLine) {
        ref = objectGeometry;
        break;
      }
      if (!isArea) break;
      // One copy per ring: a contour as it is, an edge made a line of its own.
      const auto refs = chart::model::Elements(&chart->topology).areas()[chRefIndex(objectGeometry)].refs();
      // Copied out of the topology first, because ch_CreateLine below adds to that topology while
      // the rings are gone through.
      const std::vector<ChElementRef> rings(refs.begin(), refs.end());
      int made = 0;
      for (ChElementRef ring : rings) {
        ChElementRef line = 0;
        // This bit tells an edge from a contour. The edge's 0x10 bit is carried over into the
        // reference from which the new line is made. If the line cannot be made, this ring is
        // skipped and the others still get their copies.
        if (ring & 2) {
          std::int32_t index = 0;
          const ChElementRef edge = chMakeRef(chRefIndex(ring), ring & 0x10);
          if (ch_CreateLine(&chart->topology, &index, 1, &edge) == 0) line = chMakeRef(index, kChKindLine);
        } else {
          line = chMakeRef(chRefIndex(ring), kChKindLine);
        }
        if (line) made += copyOn(line);
      }
      return made;
    }
    case kVisTextClass: {
      // The rule's primitive decides by its own geometry: a text drawn as a point stands at the
      // centre of a line object, any other follows the line.
      const bool ownPoint = ch_FeatureHasGeometry(primitive) && FeatureRow(primitive).geometryElementKind() == kChKindNode;
      if (isPoint) ref = objectGeometry;
      else if (isLine) ref = ownPoint ? centreNode() : objectGeometry;
      else if (isArea) ref = centreNode();
      break;
    }
    default:
      break;
  }
  return ref ? copyOn(ref) : 0;
}

// --- Applying --------------------------------------------------------------------------------

int TorvaneDoc::ApplyVisualTable(_chart_* chart, _chart_* table) {
  // Returns 0 when nothing can be applied: no chart, no dictionary, or none in the chart that the
  // table's descriptor names. After that it returns 1, even if no rule matched. It opens no undo
  // step; OnApplyVisualTable does that around the call.
  ChFeatureTable* features = chart ? chart->featureTable : nullptr;
  if (!features || features->dictionaryCount == 0) return 0;
  const std::int32_t identifier = ParseVisualTableDescriptor(table, nullptr);
  const int targetIndex = identifier ? lastDictionaryIndex(features, identifier) : -1;
  if (targetIndex < 0) return 0;
  const int oldIndex = lastDictionaryIndex(features, paper_chart::kDictionaryId);
  RuleContainer rules(this, table, ch_ChartDictionary(features, targetIndex));
  std::vector<std::int32_t> targets, oldPrimitives;
  // The rows are gathered before anything is deleted or created, so new primitives cannot turn up
  // among the targets.
  for (ChFeature* record = ch_NextFeature(features, nullptr); record; record = ch_NextFeature(features, record)) {
    if (!ch_FeatureHasGeometry(record)) continue;
    const int index = ch_GetFeatureDictIndex(record);
    if (index == targetIndex) targets.push_back(ch_FeatureRow(features, record));
    else if (index == oldIndex) oldPrimitives.push_back(ch_FeatureRow(features, record));
  }
  ApplicationProc& host = ScriptHost();
  if (!oldPrimitives.empty()) {
    host.StartIndicator("Deleting old graphic primitives...", static_cast<int>(oldPrimitives.size()));
    WaitCursorScope wait(*this);
    const ChFeatureCallback featureCallback = ch_SetFeatureCallback(nullptr);
    const ChTopologyCallback topologyCallback = ch_SetTopologyCallback(nullptr);
    std::reverse(oldPrimitives.begin(), oldPrimitives.end());
    // Lines made for the primitives of area rings go with them: none else uses them.
    std::vector<std::int32_t> lines;
    // The line numbers must be read while the primitives still exist; afterwards their records no
    // longer tell the geometry.
    for (std::int32_t row : oldPrimitives) {
      const ChFeature* record = ch_FeatureAt(features, row);
      if (FeatureRow(record).geometryElementKind() == kChKindLine) lines.push_back(FeatureRow(record).geometryIndex());
    }
    ch_DeleteFeaturesBulk(chart, static_cast<std::int32_t>(oldPrimitives.size()), oldPrimitives.data());
    // Comes after the deletion, since a line still used by its primitive would be kept.
    DeleteUnusedLines(chart, lines);
    for (std::size_t k = 0; k < oldPrimitives.size(); ++k) host.StepIndicator();
    // Put back before BeginBulkInsert, which keeps whatever callbacks it finds: with these still
    // null, EndBulkInsert would put back null.
    ch_SetFeatureCallback(featureCallback);
    ch_SetTopologyCallback(topologyCallback);
  }
  const std::vector<std::int32_t> order = rulesInOrder(rules);
  host.StartIndicator("Applying Visual Table...", static_cast<int>(order.size()));
  BeginBulkInsert(chart);
  // Must precede the first copy: CreatePrimitiveCopy fetches the primitives' dictionary from the
  // chart by this index.
  const int primitiveIndex = ch_AddChartDictionary(features, ch_DictionaryById(paper_chart::kDictionaryId));
  for (std::int32_t rule : order) {
    host.StepIndicator();
    const editor::DraskQuery& query = *rules.Queries()[static_cast<std::size_t>(rule)];
    const std::vector<std::int32_t> primitives = LinkedRows(table, rules.RuleRow(rule), kVisPrimitiveRole);
    // Matched objects leave the list, so the first rule wins and later rules test only the rest:
    // if the first of two rules takes two of three objects, the second looks at one.
    for (auto it = targets.begin(); it != targets.end();) {
      if (!query.Matches(chart, *it)) {
        ++it;
        continue;
      }
      const ChElementRef geometry = FeatureRow(ch_FeatureAt(features, *it)).geometry();
      for (std::int32_t primitive : primitives)
        CreatePrimitiveForObject(geometry, chart, *it, table, primitive, primitiveIndex);
      // Erased even when the rule has no primitives; such a rule keeps its objects bare and away
      // from the later rules.
      it = targets.erase(it);
    }
  }
  EndBulkInsert();
  host.FinishIndicator();
  return 1;
}

void TorvaneDoc::EndBulkInsert() {
  BulkInsert& state = bulkState();
  if (!state.on) return;
  // Runs while the callbacks are still off. It switches them itself too, but puts back only the
  // null ones it finds, so the real ones must return below.
  RefreshPaperChartPrimitives(state.chart);
  ch_SetFeatureCallback(state.featureCallback);
  ch_SetTopologyCallback(state.topologyCallback);
  ChFeatureTable* table = state.chart->featureTable;
  // Clears the mark and then sets it again only if it was set before the insert.
  table->flags = (table->flags & ~kChReservedRowsMark) | state.savedFlag;
  // Turns the mode off and forgets the chart, so a second call returns at once.
  state = BulkInsert{};
}

// Works without the bulk insert, so unless one is on, the copies come from ch_CreateFeature with
// the callbacks in force. Returns 0 for a missing chart or a free row, before the undo step is
// opened.
int TorvaneDoc::ApplyVisualTableToObject(std::int32_t objectRow, _chart_* chart, _chart_* table) {
  ChFeatureTable* features = chart ? chart->featureTable : nullptr;
  ChFeature* object = features && !ch_IsRowFree(features, objectRow) ? ch_FeatureAt(features, objectRow) : nullptr;
  if (!object) return 0;
  WaitCursorScope wait(*this);
  RuleContainer rules(this, table, dictionaryOf(chart, object));
  const int paperIndex = lastDictionaryIndex(features, paper_chart::kDictionaryId);
  std::vector<std::int32_t> oldPrimitives;
  // Only linked features of the paper dictionary count as old primitives; others linked in the
  // same role are left alone.
  for (std::int32_t linked : LinkedRows(chart, objectRow, kVisPrimitiveRole))
    if (paperIndex >= 0 && ch_GetFeatureDictIndex(ch_FeatureAt(features, linked)) == paperIndex)
      oldPrimitives.push_back(linked);
  editor::UndoScope step(*this, "Apply visual table to object");
  ApplicationProc& host = ScriptHost();
  const std::vector<std::int32_t> order = rulesInOrder(rules);
  host.StartIndicator("Applying Visual Table...", static_cast<int>(order.size() + oldPrimitives.size()));
  std::vector<std::int32_t> lines;
  for (auto it = oldPrimitives.rbegin(); it != oldPrimitives.rend(); ++it) {
    const ChFeature* record = ch_FeatureAt(features, *it);
    // Noted before the deletion on the next line, for DeleteUnusedLines after the loop.
    if (FeatureRow(record).geometryElementKind() == kChKindLine) lines.push_back(FeatureRow(record).geometryIndex());
    ch_DeleteFeature(chart, *it);
    host.StepIndicator();
  }
  DeleteUnusedLines(chart, lines);
  const int primitiveIndex = ch_AddChartDictionary(features, ch_DictionaryById(paper_chart::kDictionaryId));
  for (std::int32_t rule : order) {
    host.StepIndicator();
    // Looked up again by row, because deletions and the added dictionary have changed the table
    // since the first lookup.
    object = ch_FeatureAt(features, objectRow);
    // Ends the whole loop and not just this rule: an object without geometry, or on a bare edge,
    // would get nothing from the later rules either.
    if (!ch_FeatureHasGeometry(object) || FeatureRow(object).geometryElementKind() == kChKindEdge) break;
    if (!rules.Queries()[static_cast<std::size_t>(rule)]->Matches(chart, objectRow)) continue;
    const ChElementRef geometry = FeatureRow(object).geometry();
    for (std::int32_t primitive : LinkedRows(table, rules.RuleRow(rule), kVisPrimitiveRole))
      CreatePrimitiveForObject(geometry, chart, objectRow, table, primitive, primitiveIndex);
    // The first matching rule is the only one applied, also when it has no primitives.
    break;
  }
  host.FinishIndicator();
  step.closeIfKept();
  UpdateChartPresentation(chart);
  UpdateViews(1);
  return 1;
}

bool TorvaneDoc::CanApplyVisualTable() {
  return GetActiveChart() && !m_visualTables.empty() && !IsEditModeActive() && !IsJavaBusy();
}

void TorvaneDoc::OnApplyVisualTable() {
  _chart_* table = SelectVisualTable(-1, true);
  _chart_* chart = GetActiveChart();
  if (!table || !chart) return;
  WaitCursorScope wait(*this);
  // Spans deletion and creation, so the old primitives and the new ones belong to one step.
  editor::UndoScope step(*this, "Apply visual table");
  ApplyVisualTable(chart, table);
  step.closeIfKept();
  RefreshPaperChartGroup();
  UpdateChartPresentation(chart);
  UpdateViews(1);
}

// --- Paper-chart primitives ------------------------------------------------------------------

int TorvaneDoc::RefreshPaperChartPrimitives(_chart_* chart) {
  ChFeatureTable* features = chart ? chart->featureTable : nullptr;
  const int index = features ? lastDictionaryIndex(features, paper_chart::kDictionaryId) : -1;
  if (index < 0) return 0;
  DictHandle* dictionary = ch_ChartDictionary(features, index);
  // Texts and masks are derived from the drawing, so their update must not count as a change of
  // the chart: both counters are kept here and put back at the end.
  const std::uint32_t counter = features->changeCounter;
  const std::uint32_t modifications = chart::model::Elements(&chart->topology).modifications();
  const ChFeatureCallback featureCallback = ch_SetFeatureCallback(nullptr);
  const ChTopologyCallback topologyCallback = ch_SetTopologyCallback(nullptr);
  platform::gdi::HDC dc = platform::gdi::createScreenDC();
  {
    // Texts first, then what is derived from the drawing: a masking
    // object's mask polygons follow its text, font and place.
    output::ApplicationOutput engine(&m_outputDocument, chart);
    for (ChFeature* record = ch_NextFeature(features, nullptr); record; record = ch_NextFeature(features, record)) {
      // Works on all primitives of the paper dictionary in the chart, not only on those made by
      // the last application.
      if (ch_GetFeatureDictIndex(record) != index) continue;
      const int classCode = ch_GetFeatureCode(record);
      if (classCode == kVisTextClass || classCode == kVisParagraphClass)
        output::PreparePaperChartText(dictionary, dc, record, features);
      // After the text of the same record is prepared, because its mask depends on that text;
      // records of other classes go through it too.
      output::UpdateMaskAttribute(engine, chart, ch_FeatureRow(features, record));
    }
  }
  // The engine's block has ended by now, so the engine is destroyed before the device context
  // goes.
  platform::gdi::DeleteDC(dc);
  ch_SetFeatureCallback(featureCallback);
  ch_SetTopologyCallback(topologyCallback);
  features->changeCounter = counter;
  chart::model::setModifications(&chart->topology, modifications);

  return 1;
}

}  // namespace app
