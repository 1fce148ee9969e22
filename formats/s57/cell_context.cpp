/*
 * Gives the record readers one way to find, create and name elements and features and to report
 * messages. A lookup goes to the load's index when the context holds one and otherwise to the
 * engine's own search, so callers need not know which is in use. The indices stay right only if
 * new names and changed keys are passed on through nameCellElement and notedFeature.
 */
#include "formats/s57/cell_context.h"

#include "chart/model/element_ids.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_table.h"
#include "formats/s57/element_names.h"
#include "formats/s57/feature_keys.h"
#include "formats/s57log/s57_log.h"

namespace formats::s57 {

std::int32_t findNamedElement(const CellContext& cell, std::uint32_t table, const std::uint8_t* identifier,
                              std::size_t compareBytes) {
  if (cell.names) return cell.names->find(table, identifier, compareBytes);
  // Without an index, a table other than kChKindNode is searched as edges.
  return chart::model::findElementByIdBytes(cell.topology, table == kChKindNode ? kChKindNode : kChKindEdge, identifier,
                                            compareBytes);
}

std::int32_t findNamedNode(const CellContext& cell, const std::uint8_t* identifier) {
  return findNamedElement(cell, kChKindNode, identifier, cell.dx90 ? kChElementIdSize : kRecordNameBytes);
}

std::int32_t findNamedEdge(const CellContext& cell, const std::uint8_t* identifier) {
  return findNamedElement(cell, kChKindEdge, identifier, cell.dx90 ? kChElementIdSize : kRecordNameBytes);
}

void nameCellElement(CellContext& cell, std::uint32_t kind, std::int32_t index, const std::uint8_t* identifier) {
  // The identifier is stored first because the index is told only the table and index of the
  // element, not the identifier's bytes.
  ch_SetElementId(cell.topology, kind, index, identifier);
  if (cell.names) cell.names->named(chart::model::tableKind(kind), index);
}

ChFeature* createCellFeature(const CellContext& cell, std::uint16_t classCode) {
  // The context holds the dictionary as const, but the creating functions take a pointer to a
  // non-const one.
  auto* dictionary = const_cast<DictHandle*>(cell.dictionary);
  if (cell.features) return cell.features->create(classCode, dictionary);
  return ch_CreateFeature(classCode, cell.chart->featureTable, dictionary);
}

ChFeature* findFeatureByUserValue(const CellContext& cell, std::uint32_t key) {
  if (cell.features) return cell.features->byUserValue(key);
  return ch_FindFeatureByUserValue(cell.chart->featureTable, key);
}

ChFeature* findFeatureById(const CellContext& cell, const ChFeatureId& id) {
  if (cell.features) return cell.features->byId(id);
  return ch_FindFeatureById(cell.chart->featureTable, &id);
}

void notedFeature(const CellContext& cell, std::int32_t row) {
  if (cell.features) cell.features->noted(row);
}

void reportAtRecord(const CellContext& cell, const Iso8211Record& record, int recordKind, std::uint32_t recordId,
                    int code, const std::string& text, int checkNumber) {
  // The report call takes no message code, so the error must be set before it; clearing it
  // afterwards keeps a later report from repeating it. Empty text is passed as null.
  S57Log_SetError(code, text.empty() ? nullptr : text.c_str(), checkNumber);
  S57Log_Report(cell.fileName.c_str(), record.fileOffset, recordKind, recordId, -1, 0);
  S57Log_ClearError();
}

void reportAtCell(const CellContext& cell, int code, const std::string& text, int checkNumber) {
  S57Log_ReportNow(code, text.c_str(), checkNumber, cell.fileName.c_str(), -1);
}

void reportWithFeature(const CellContext& cell, const ChFeature* feature, int code, const std::string& text,
                       int checkNumber) {
  const ChFeatureTable* table = cell.chart ? cell.chart->featureTable : nullptr;
  S57Log_SetError(code, text.empty() ? nullptr : text.c_str(), checkNumber);
  // The row is -1 when the chart, its feature table or the feature is missing, so the message
  // still goes out, only without a place.
  S57Log_Report(nullptr, 0, S57LOG_KIND_PLAIN, 0, table && feature ? ch_FeatureRow(table, feature) : -1, 0);
  S57Log_ClearError();
}

}  // namespace formats::s57
