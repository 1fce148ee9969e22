#pragma once
// Whole copies of a feature table and their comparison: what the chart
// editor's snapshots hold of a chart's features.

#include <cstdint>

#include "chart/model/feature_types.h"

// A deep copy of the table on a heap of its own: header fields and table
// flags, change counter, hints, edit callback, dictionary handles (shared:
// tables never unload them), held updates with all their records, named
// blocks, the dataset parameter record, attribute blocks with their lists,
// feature rows, identifiers, user values and link lists. A named block with
// a copy callback is copied by that callback; one the table owns a non-empty
// copy of is copied by value (with its callbacks); one it only points to
// (size 0) is left out. The copy stays whole when the original is
// destroyed. Run-time drawing objects are not the engine's to detach: the
// output engine does that. Null for a null table or when memory runs out
// (nothing of the copy remains then).
ChFeatureTable* CopyFeatureTable(const ChFeatureTable* table);

// True when the tables hold the same features: table flags and the header
// fields chart files store, dictionaries, dataset parameters (texts by
// content), attribute blocks (class, dictionary, list bytes), every row's
// live bit, identifier and user value, and of live rows the record fields
// and links, and the named blocks a copy carries pairwise (name, then the
// first table's compare callback, which answers 0 for equal, or else size
// and bytes). The change counter is not compared. A null table matches only
// null.
bool FeatureTableMatches(const ChFeatureTable* a, const ChFeatureTable* b);

namespace chart::model {

// What a chart file keeps of a table, copied into the fresh table to (of
// ch_CreateFeatureTable): the dictionaries, the header fields the file
// stores, the dataset parameter record, and the attribute blocks with their
// lists, rows, identifiers, user values and link lists. Every per-row array
// is made, zero where from has none, as a file's reader makes them. The
// table flags, held updates and named blocks stay behind. False when memory
// runs out; to then holds part of the copy for its owner to destroy. With
// leftOut, the blocks it names keep their slots without their lists.
struct LeftOut;
bool copyStoredFeatureTable(const ChFeatureTable& from, ChFeatureTable& to, const LeftOut* leftOut = nullptr);

// The header fields a chart file stores with the table (title to the four
// bytes), the reserved word and the table flags, all equal.
bool sameTableHeader(const ChFeatureTable& a, const ChFeatureTable& b);
// The same dictionary handles in the same order.
bool sameDictionaries(const ChFeatureTable& a, const ChFeatureTable& b);
// Row row of both tables (below both row counts) equal as
// FeatureTableMatches compares rows.
bool sameFeatureRow(const ChFeatureTable& a, const ChFeatureTable& b, std::int32_t row);
// Attribute block index of both tables (below both block counts) equal.
bool sameAttrBlock(const ChFeatureTable& a, const ChFeatureTable& b, std::int32_t index);
// The named blocks a copy carries, pairwise equal as FeatureTableMatches says.
bool sameNamedBlocks(const ChFeatureTable& a, const ChFeatureTable& b);

}  // namespace chart::model
