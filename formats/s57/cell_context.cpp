#include "formats/s57/cell_context.h"

#include "chart/model/element_ids.h"
#include "chart/model/feature_table.h"
#include "formats/s57log/s57_log.h"

namespace formats::s57 {

std::int32_t findNamedNode(const CellContext& cell, const std::uint8_t* identifier) {
  if (!cell.dx90) return ch_FindNodeById(cell.topology, identifier);
  const ChIdAttrRecord* record = ch_FindNodeIdRecord(cell.topology, identifier, kChElementIdSize);
  return record ? static_cast<std::int32_t>(record - cell.topology->tables->nodes.idAttrs) : 0;
}

std::int32_t findNamedEdge(const CellContext& cell, const std::uint8_t* identifier) {
  if (!cell.dx90) return ch_FindEdgeById(cell.topology, identifier);
  const ChIdAttrRecord* record = ch_FindEdgeIdRecord(cell.topology, identifier, kChElementIdSize);
  return record ? static_cast<std::int32_t>(record - cell.topology->tables->edges.idAttrs) : 0;
}

void reportAtRecord(const CellContext& cell, const Iso8211Record& record, int recordKind, std::uint32_t recordId,
                    int code, const std::string& text, int checkNumber) {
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
  S57Log_Report(nullptr, 0, S57LOG_KIND_PLAIN, 0, table && feature ? ch_FeatureRow(table, feature) : -1, 0);
  S57Log_ClearError();
}

}  // namespace formats::s57
