#pragma once
// What the record readers of one S-57 cell share: the chart's topology, the
// cell's catalogue entry and factors, and the DSSI counters of what was made.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_types.h"
#include "chart/model/topology.h"
#include "formats/iso8211/iso8211.h"
#include "formats/s57catalog/s57_catalog.h"

class DictHandle;

namespace formats::s57 {

class ElementNames;
class FeatureKeys;

// A feature pointer read, made into a link after the last cell.
struct PendingLink {
  std::int32_t sourceRow = 0;
  ChFeatureId target{};
  std::uint8_t rind = 0;  // 0 for DX90 pointers
};

// Indices of the eight DSSI record counts.
enum DssiCount : int { kNomr, kNocr, kNogr, kNolr, kNoin, kNocn, kNoed, kNofa, kDssiCountSize };

struct CellContext {
  _chart_* chart = nullptr;                // the chart features go into (records of features need it)
  ChTopology* topology = nullptr;
  const DictHandle* dictionary = nullptr;  // types the attributes; null reads none
  std::string fileName;                    // names the file in messages
  const S57CatalogEntry* entry = nullptr;  // the cell's catalogue entry, or null
  std::uint32_t comf = 1;                  // coordinate multiplication factor
  std::uint32_t somf = 10;                 // sounding multiplication factor
  std::uint8_t aall = 0;                   // lexical levels of ATTF and NATF
  std::uint8_t nall = 0;
  std::uint16_t agency = 0;                // AGEN of DSID
  bool baseCell = true;                    // UPDN 0: record versions must be 1
  bool dx90 = false;                       // character-coded DX90 records (OBPT pointers)
  std::array<std::uint32_t, kDssiCountSize> counts{};
  std::vector<PendingLink>* pendingLinks = nullptr;  // kept by the loader across its cells
  ElementNames* names = nullptr;  // the load's name index; null: the engine's lookups
  FeatureKeys* features = nullptr;  // the load's feature index; null: the engine's lookups
};

// A new feature of the class in the chart (through the load's index when it has one).
ChFeature* createCellFeature(const CellContext& cell, std::uint16_t classCode);
// The live feature with that user value (record number) or identifier, as
// the engine finds it; null when none.
ChFeature* findFeatureByUserValue(const CellContext& cell, std::uint32_t key);
ChFeature* findFeatureById(const CellContext& cell, const ChFeatureId& id);
// After a feature's identifier or user value was set.
void notedFeature(const CellContext& cell, std::int32_t row);

// The live node (edge) named by an identifier: by its first 5 bytes (record
// name and number) in edition 3 cells, by all 10 in DX90 cells; 0 when none.
std::int32_t findNamedNode(const CellContext& cell, const std::uint8_t* identifier);
std::int32_t findNamedEdge(const CellContext& cell, const std::uint8_t* identifier);
// The lowest live element of the table (kChKindNode or kChKindEdge) whose
// identifier matches in the first compareBytes bytes; 0 when none.
std::int32_t findNamedElement(const CellContext& cell, std::uint32_t table, const std::uint8_t* identifier,
                              std::size_t compareBytes);
// Gives the element of that kind its identifier and enters it in the index.
void nameCellElement(CellContext& cell, std::uint32_t kind, std::int32_t index, const std::uint8_t* identifier);

// Reports a message about the cell (its file, no place) and clears it.
void reportAtCell(const CellContext& cell, int code, const std::string& text, int checkNumber);

// Reports a message with a feature (its row locates it) and clears it.
void reportWithFeature(const CellContext& cell, const ChFeature* feature, int code, const std::string& text,
                       int checkNumber);

// Reports a message at a record of the cell (its place and kind and id) and clears it.
void reportAtRecord(const CellContext& cell, const Iso8211Record& record, int recordKind, std::uint32_t recordId,
                    int code, const std::string& text, int checkNumber);

}  // namespace formats::s57
