#pragma once
// The feature table: one row per feature (record, attribute block,
// identifier, user value, link list), the chart's dictionaries, dataset
// parameters, held updates, named data blocks and the edit callback.
//
// Rows are numbered from 0 and grow in steps of 256; a creation that grows
// the table may move the record array, so record pointers taken before it
// are invalid afterwards (rows stay valid). Everything lives on the table's
// heap except the dataset parameters. No locks: one thread at a time.
//
// Feature status codes: 0 done, 1 bad or missing argument, 2 mismatch,
// 12 row absent, -1 refused.

#include <array>
#include <cstdint>
#include <string>

#include "chart/model/feature_types.h"

// ---- Table lifecycle -------------------------------------------------------------

// A new, empty table on its own heap (change counter 1), or null.
ChFeatureTable* ch_CreateFeatureTable();
// Frees the dataset parameters, releases every named block and destroys the
// heap. Nonzero on success, 0 for a null table. Dictionaries stay loaded.
int ch_DestroyFeatureTable(ChFeatureTable* table);
// Sizes an empty table for n features of one class at once (rows and blocks
// 0 to n-1, row i on block i, live bits left for the reader to set). 0; -1
// for a null table, n below 1 or no memory.
int ch_AllocFeatures(std::uint16_t classCode, ChFeatureTable* table, std::int32_t n, DictHandle* dictionary);

// ---- Rows and records ------------------------------------------------------------

// The record of a row (no live check), null past the end.
ChFeature* ch_FeatureAt(ChFeatureTable* table, std::int32_t row);
// The row of a record of the table.
std::int32_t ch_FeatureRow(const ChFeatureTable* table, const ChFeature* record);
// 1 when the row is past the end or not live.
int ch_IsRowFree(const ChFeatureTable* table, std::int32_t row);
// The next live record after record (the first with null); null at the end.
ChFeature* ch_NextFeature(ChFeatureTable* table, const ChFeature* record);
// Live count, 0 for null.
std::int32_t ch_FeatureCount(const ChFeatureTable* table);
// 1 when the pointer is one of the table's records (not an edit copy).
int ch_IsStoredFeature(const ChFeatureTable* table, const void* record);

// Record readers; they accept edit copies, whose first member is a record.
int ch_GetFeatureCode(const ChFeature* record);        // 0 without block or record
int ch_GetFeatureDictIndex(const ChFeature* record);   // -1 without block or record
int ch_GetFeatureGeomKind(const ChFeature* record);    // 0 to 3
int ch_FeatureHasGeometry(const ChFeature* record);
int ch_GetFeatureTG(const ChFeature* record);
void ch_SetFeatureTG(ChFeature* record, std::uint8_t group);
int ch_GetFeatureAttrCount(const ChFeature* record);   // 0 without list
ChAttrList* ch_GetFeatureAttrList(const ChFeature* record);
std::int32_t ch_GetFeatureLinkCount(const ChFeature* record);
int ch_GetFeatureVersion(const ChFeature* record);
// Increments the 16-bit version and returns the new value (-1 for null).
int ch_BumpFeatureVersion(ChFeature* record);

// Clears the writer mark of every row.
void ch_ClearWriterMarks(ChFeatureTable* table);

// ---- Creating and deleting ---------------------------------------------------------

// A new live feature of the class (taking the lowest free row unless the
// table forbids reuse), or null for a null table or no memory. The
// dictionary, when given, joins the table's dictionaries.
ChFeature* ch_CreateFeature(std::uint16_t classCode, ChFeatureTable* table, DictHandle* dictionary);
// ch_CreateFeature for a loader that keeps the largest user value of the
// table's rows itself: the new row's value is largestUserValue + 1. A table
// without user values yet numbers its rows as ch_CreateFeature does.
ChFeature* ch_CreateFeatureAfter(std::uint16_t classCode, ChFeatureTable* table, DictHandle* dictionary,
                                 std::uint32_t largestUserValue);
// 0 deleted (or already free); 12 row past the end; -1 refused by the host.
// Detaches the geometry and removes every link on both sides first.
int ch_DeleteFeature(_chart_* chart, std::int32_t row);
// Deletes many rows at once, taking the attribute-block use counts once for
// the whole table: per row the host is asked (a refusal skips the row), the
// feature callback told (2), the geometry detached and every link removed
// on both sides; a block's last user frees it, others lower its counts
// ("-B-" too); the row is cleared. The change counter rises once. Rows past
// the end or free are skipped. Line and area geometry stays for the caller
// to delete. The number deleted; -1 (nothing deleted) when the counts
// cannot be had or for a chart without table.
std::int32_t ch_DeleteFeaturesBulk(_chart_* chart, std::int32_t count, const std::int32_t* rows);
// Deletes the row's slaves first (recursively), then the row. With notify,
// the edit callback is told (2, the row's identifier, chart) before a live
// row is deleted. -1 when the row does not exist.
int ch_DeleteFeatureCascade(_chart_* chart, std::int32_t row, int notify);
// A free attribute block for a commit that must split a shared block: a new
// block at the end while there are fewer blocks than rows, else the first
// free one; null when none or no memory.
ChAttrBlock* ch_NewAttrBlock(ChFeatureTable* table);
// Gives the row a block of its own (class, dictionary and a copy of the
// list) when other live features share its block, so that the row's class
// can change alone. 0 (also when not shared); 1 a bad row; -1 no memory
// (nothing changed).
int ch_UnshareAttrBlock(ChFeatureTable* table, std::int32_t row);

// ---- User values -------------------------------------------------------------------

// 0 without array or for a free row.
std::uint32_t ch_GetFeatureUserValue(const ChFeatureTable* table, std::int32_t row);
// 0; 1 the record is not a live row of the table; -1 no memory.
int ch_SetFeatureUserValue(ChFeature* record, ChFeatureTable* table, std::uint32_t value);
// The live record of the lowest row with that value; null for key 0.
ChFeature* ch_FindFeatureByUserValue(ChFeatureTable* table, std::uint32_t key);
// Sets every row's value to row + 1; returns the row count (-1 no memory).
std::int32_t ch_NumberFeatures(ChFeatureTable* table);
// The largest value (unsigned) plus 1; 1 without rows. The table keeps its
// largest value; the rows are walked only when it is not known (at the
// first call, or after the values were written directly).
std::uint32_t ch_NextUserValue(const ChFeatureTable* table);

// ---- Identifiers -------------------------------------------------------------------

// The identifier slot of a live row, null otherwise.
ChFeatureId* ch_GetFeatureId(ChFeatureTable* table, std::int32_t row);
// The slot without the live check, null past the end.
ChFeatureId* ch_FeatureIdSlot(ChFeatureTable* table, std::int32_t row);
// The live record of the lowest row with that identifier, or null.
ChFeature* ch_FindFeatureById(ChFeatureTable* table, const ChFeatureId* id);
// 1 when any byte is non-zero (0 for null).
int ch_FeatureIdIsSet(const ChFeatureId* id);
// Bytes in an identifier: agency 2, number 4, subdivision 2, extra 2.
inline constexpr std::size_t kChFeatureIdBytes = 10;
// The identifier's bytes in stored order, little-endian; in S-57 edition 2
// they are the feature record's name.
std::array<char, kChFeatureIdBytes> ch_FeatureIdBytes(const ChFeatureId& id);
// The identifier those bytes hold (the reverse of ch_FeatureIdBytes).
ChFeatureId ch_FeatureIdFromBytes(const std::array<char, kChFeatureIdBytes>& bytes);
// The edition 2 name as text: the bytes up to the first zero byte (a zero
// cannot travel in a text line; shorter names are zero-padded).
std::string ch_Edition2Name(const ChFeatureId& id);

// ---- Named data blocks ---------------------------------------------------------------

// Stores data under the first three characters of name, replacing an entry
// of that name (its release callback runs and its owned copy is freed). With
// size > 0 the table keeps a copy, with 0 the pointer itself. Returns the
// stored pointer; null for a null table or data, or no memory (nothing
// changed then).
void* ch_SetBlock(ChFeatureTable* table, const char* name, void* data, std::uint32_t size,
                  ChBlockCopyCallback copy, ChBlockReleaseCallback release);
void* ch_PutBlock(ChFeatureTable* table, const char* name, void* data, std::uint32_t size);
// Sets the compare callback table comparisons use for the block (ch_SetBlock
// leaves it empty): 1, or 0 when the table has no block of that name.
int ch_SetBlockCompare(ChFeatureTable* table, const char* name, ChBlockCompareCallback compare);
void* ch_GetBlock(const ChFeatureTable* table, const char* name);
void ch_DropBlock(ChFeatureTable* table, const char* name);
void ch_DropAllBlocks(ChFeatureTable* table);
// Stores the number of live users of every block as the owned block "-B-".
// 1, or 0 without blocks or memory.
int ch_BuildUseCountBlock(ChFeatureTable* table);
void ch_DropUseCountBlock(ChFeatureTable* table);
// Live features pointing to the block (counted).
std::int32_t ch_AttrBlockUsers(const ChFeatureTable* table, const ChAttrBlock* block);
// Installs a process-wide counter ch_AttrBlockUsers asks first (null: none);
// it answers a count, or a negative number to have the rows counted. Returns
// the previous one. For a writer that keeps an index of block users while
// it is the table's only writer.
using ChBlockUsersCounter = std::int32_t (*)(const ChFeatureTable* table, const ChAttrBlock* block);
ChBlockUsersCounter ch_SetBlockUsersCounter(ChBlockUsersCounter counter);
// 1 when more than one live feature uses the block.
int ch_IsAttrBlockShared(const ChFeatureTable* table, const ChAttrBlock* block);

// ---- Held updates --------------------------------------------------------------------

// The number the next update of the chart must carry: the highest held
// update number + 1, else the dataset's UPDN + 1; 0 when there is neither.
std::uint32_t ch_NextUpdateNumber(const ChFeatureTable* table);

// ---- Callbacks -----------------------------------------------------------------------

// Installs the process-wide feature callback; returns the previous one.
ChFeatureCallback ch_SetFeatureCallback(ChFeatureCallback callback);
// Only kind 1 exists: 0; 1 another kind; -1 a null table.
int ch_SetEditCallback(ChFeatureTable* table, int kind, ChEditCallback callback);
ChEditCallback ch_GetEditCallback(const ChFeatureTable* table, int kind);

namespace chart::model {

// Calls the feature callback when one is installed.
void notifyFeatureChange(ChFeatureTable* table, std::int32_t row, std::uint32_t operation);
// Calls it for a stored record of the table only (edit copies report nothing).
void notifyRecordChange(ChFeatureTable* table, const ChFeature* record, std::uint32_t operation);

// The row of a stored record or of an edit copy's record; -1 for neither.
std::int32_t recordRow(const ChFeatureTable* table, const ChFeature* record);
// The "-B-" count of a block, null when there is none for it.
std::uint32_t* storedUseCount(const ChFeatureTable* table, const ChAttrBlock* block);
// A block just taken by one new feature: its "-B-" count, when the table
// keeps them, becomes 1 (the counts grow to cover a block array that grew),
// so the counts stay valid across creations. False when the counts could
// not grow; they are dropped then.
bool countNewBlockUser(ChFeatureTable* table, const ChAttrBlock* block);

// Numbers every row row + 1 (the array exists).
void numberRows(ChFeatureTable& table);
// Gives the row the value (the array exists) and keeps the table's largest
// user value.
void setUserValue(ChFeatureTable& table, std::int32_t row, std::uint32_t value);
// For code that writes the user values directly: the next creation finds
// the largest again by walking the rows.
void forgetLargestUserValue(ChFeatureTable* table);
inline void noteRowsVisited(const ChFeatureTable* table, std::int64_t rows) {
  table->rowsVisited += static_cast<std::uint64_t>(rows);
}

// True while the table keeps the use counts "-B-".
bool hasUseCounts(const ChFeatureTable* table);

// The use counts "-B-" while it lives, for work that deletes many features:
// without them each deletion walks the rows to learn whether the feature's
// block is shared. Creations keep them; work that reassigns blocks
// otherwise must not run meanwhile. Counts the table keeps already are used
// and left to their keeper: work that deletes rows around a cut counts the
// rows once for both instead of a walk over every row for each.
class ScopedUseCounts {
 public:
  explicit ScopedUseCounts(ChFeatureTable* table) : m_table(table), m_built(!hasUseCounts(table)) {
    if (m_built) ch_BuildUseCountBlock(table);
  }
  ~ScopedUseCounts() {
    if (m_built) ch_DropUseCountBlock(m_table);
  }
  ScopedUseCounts(const ScopedUseCounts&) = delete;
  ScopedUseCounts& operator=(const ScopedUseCounts&) = delete;

 private:
  ChFeatureTable* m_table;
  bool m_built;
};
// The link list of a stored record or the private list of an edit copy.
std::uint32_t* recordLinkList(ChFeatureTable* table, const ChFeature* record);

}  // namespace chart::model
