#pragma once
// Orders of the driver's tables and the building writer's records, and the
// ternary grouping of weighted points into boxes.

#include <cstdint>
#include <vector>

#include "export/job/export_state.h"

// Category first (signed difference), then the 16 bytes of level, class,
// priority, scamin and scamax as stored little-endian, compared as unsigned
// bytes: groups equal records without a numeric order.
int CompareObjectRecordsBytes(const ExportObjectRecord& a, const ExportObjectRecord& b);
// Category, then level and class as signed 16-bit values, then priority,
// scamin and scamax, each as a signed difference.
int CompareObjectRecordsFields(const ExportObjectRecord& a, const ExportObjectRecord& b);
// The records in the order of `compare` (one of the two above), records it
// finds equal in their order before: what a stable sort gives, in time
// proportional to the records rather than n log n. Equal means every field
// but the row the same, and a map holds few such groups (its layers).
void OrderObjectRecords(std::vector<ExportObjectRecord>& records,
                        int (*compare)(const ExportObjectRecord&, const ExportObjectRecord&));

// The building writer's 40-byte record as its order reads it.
struct LayerRecordKey {
  std::uint32_t referenceWord = 0;
  double weight = 0;
};
// A reference word with bit 0 ranks by its index (word >> 8), without it as
// 0xFFFFFFFF; smaller ranks first, then larger (word & 6), then the smaller weight.
int CompareLayerRecords(const LayerRecordKey& a, const LayerRecordKey& b);

struct SplitPoint {
  std::int32_t x = 0, y = 0;
};
// Gives every point whose box code is `code` the code of a box whose weight
// stays within the limit: boxes are halved along their longer side (x when
// wider than high) at the integer middle, the first half (code 3c + 1, below
// the middle) split again while it is too heavy, the second (3c + 2)
// continued; the depth ends at codes of 3^19 or more.
void SplitPointsTernary(std::uint32_t count, const SplitPoint* points, std::uint32_t* codes, const double* weights,
                        std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax, double limit,
                        std::uint32_t code);
