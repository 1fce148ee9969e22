#pragma once
// An open object/attribute dictionary: a tree plus tables that turn numeric
// codes and acronyms of up to six letters into items. An item is the index
// of a top-level node of the tree (-1: none); object classes and attributes
// are such items, found through the tree's "ListOfAllObjects" and
// "ListOfAllAttributes" lists.
//
// Lookups never fail loudly: each returns the default its comment names
// (also for a null handle). Texts point into the tree and stay valid until
// Dict_Close; a handle is never changed while open, so any number of readers
// may share it.

#include <cstddef>
#include <cstdint>

#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_tree.h"

class DictHandle;

inline constexpr int DICT_OPEN_NO_TREE = -3;  // no tree, or no object or attribute list

// Takes the tree, also when it fails (the tree is then freed). Error codes:
// DICT_OPEN_NO_TREE, DICT_LOAD_NO_MEMORY.
DictHandle* Dict_OpenTree(DictTree* tree, int* error);
// Dict_LoadDic, then Dict_OpenTree; the loader's codes pass through.
DictHandle* Dict_OpenFile(const char* path, int* error);
void Dict_Close(DictHandle* handle);

// Whole dictionary.
const char* Dict_GetFileTitle(const DictHandle* handle);           // "" when none
std::int32_t Dict_GetVersion(const DictHandle* handle);            // "version" when int4, else 0
// The "identifier" value at the root when it is an integer; -1 when absent
// or without a dictionary.
std::int32_t Dict_GetIdentifier(const DictHandle* handle);
// The tree the dictionary reads (its source text through Dict_TreeToText);
// null for a null handle.
const DictTree* Dict_GetTree(const DictHandle* handle);
const char* Dict_GetTitle(const DictHandle* handle);               // "title"; null when absent, "" for null
bool Dict_IsCaseSensitive(const DictHandle* handle);               // "casesensitive" present
const char* Dict_GetExchangeEdition(const DictHandle* handle);     // "" when absent
const char* Dict_GetProductEdition(const DictHandle* handle);      // "" when absent
const char* Dict_GetProductDescription(const DictHandle* handle);  // "" when absent
std::int32_t Dict_GetProductSpec(const DictHandle* handle);        // -1 when absent
std::int32_t Dict_GetWriteProfile(const DictHandle* handle);       // -1 when absent
std::int32_t Dict_GetReadProfile(const DictHandle* handle);        // -1 when absent
std::int32_t Dict_GetAltVersion(const DictHandle* handle);         // -1 when absent
// Data-set name patterns ("#" matches any character) and their numbers.
int Dict_GetPatternCount(const DictHandle* handle);                   // 0 when absent
std::int32_t Dict_GetPatternValue(int n, const DictHandle* handle);   // -1
const char* Dict_GetPattern(int n, const DictHandle* handle);         // ""
int Dict_GetDefaultListCount(const DictHandle* handle);               // 0 when absent
std::int32_t Dict_GetDefaultListValue(int n, const DictHandle* handle);  // -1
int Dict_GetSpatialAttrCount(const DictHandle* handle);               // 0 when absent
std::int16_t Dict_GetSpatialAttr(int n, const DictHandle* handle);    // -1

// Items and their keyed children.
// Count of the child with that key; 0 when absent; -1 for a null handle or an
// item outside the top level; -2 when the item is not a datum.
int Dict_GetListCount(std::uint32_t key, std::int16_t item, const DictHandle* handle);
// Element n of that child (as Dict_NodeItem); null when anything is missing.
const void* Dict_GetListItem(std::uint32_t key, int n, std::int16_t item, const DictHandle* handle);
// The item whose key is element n of that child, or -1.
std::int16_t Dict_GetListRef(std::uint32_t key, int n, std::int16_t item, const DictHandle* handle);
bool Dict_ItemHasKey(std::uint32_t key, std::int16_t item, const DictHandle* handle);
// The top-level node of an item, to read properties the lookups do not
// name (through dict_node_values.h); null for an item out of range.
const DictNode* Dict_GetItemNode(std::int16_t item, const DictHandle* handle);
const char* Dict_GetItemTitle(std::int16_t item, const DictHandle* handle);  // "" when none
// "dx90code"; item + 15000 when the item has none.
std::uint16_t Dict_GetItemCode(std::int16_t item, const DictHandle* handle);
const char* Dict_GetItemAcronym(std::int16_t item, const DictHandle* handle);  // the name, or ""
int Dict_GetItemGroup(std::int16_t item, const DictHandle* handle);            // signed byte, 0
std::uint16_t Dict_GetItemValueRef(int n, std::int16_t item, const DictHandle* handle);  // 0

// Object classes.
int Dict_GetObjectCount(const DictHandle* handle);
std::int16_t Dict_GetObjectItem(int n, const DictHandle* handle);
std::int16_t Dict_ObjectItemByCode(int code, const DictHandle* handle);  // -1 when none
bool Dict_IsObjectCode(int code, const DictHandle* handle);
// The first six characters are looked up in the sorted acronym table; when
// that misses, every class name is compared whole, from the last to the first.
// Letter case counts only when the dictionary has "casesensitive".
std::int16_t Dict_FindObjectByAcronym(const char* name, const DictHandle* handle);
int Dict_GetGeometryCount(int code, const DictHandle* handle);               // 0 when none
std::uint8_t Dict_GetGeometry(int n, int code, const DictHandle* handle);    // 1 point, 4 line, 8 area; 0
// The class's attributes through "group_A", "group_B", "group_C", "group_D".
int Dict_GetObjectAttrCount(std::int16_t item, const DictHandle* handle);
std::int16_t Dict_GetObjectAttr(int n, std::int16_t item, const DictHandle* handle);  // 0 past the end

// Attributes.
int Dict_GetAttrCount(const DictHandle* handle);
std::int16_t Dict_GetAttrItem(int n, const DictHandle* handle);
std::int16_t Dict_AttrItemByCode(int code, const DictHandle* handle);
bool Dict_IsAttrCode(int code, const DictHandle* handle);
std::int16_t Dict_FindAttrByAcronym(const char* name, const DictHandle* handle);
int Dict_GetAttrType(std::int16_t item, const DictHandle* handle);              // signed byte, 0
std::int32_t Dict_GetAttrShift(std::int16_t item, const DictHandle* handle);    // 0
std::int32_t Dict_GetAttrPrecision(std::int16_t item, const DictHandle* handle);  // rounding factor, 0
double Dict_GetAttrMin(std::int16_t item, const DictHandle* handle);  // smallest normalised double
double Dict_GetAttrMax(std::int16_t item, const DictHandle* handle);  // largest double
// The attribute's printf-style format: data, to be used only through
// Dict_FormatValue, which checks it. Null when absent.
const char* Dict_GetAttrFormat(std::int16_t item, const DictHandle* handle);
// Name (code) of enumerated value n + 1: "" for negative n, null when absent.
const char* Dict_GetValueName(int n, std::int16_t item, const DictHandle* handle);
const char* Dict_GetValueCode(int n, std::int16_t item, const DictHandle* handle);

// Agencies. One process-wide agency tree, loaded by Dict_LoadAgencyTable and
// freed by its next call (a null path only frees). A path ending in ".shm"
// (any letter case) is compiled: 1 on failure with the compiler's message;
// any other is read as .dic: 2 on failure with "errorcode %d". 0 on success.
int Dict_LoadAgencyTable(const char* path, char* errorText, std::size_t errorTextSize = DICT_ERROR_TEXT_SIZE);
// The "Agencies" list of the agency tree when one is loaded, else of the handle.
int Dict_GetAgencyCount(const DictHandle* handle);
const DictNode* Dict_GetAgency(int n, const DictHandle* handle);
// The first value of agency n's child with that key, or null.
const void* Dict_GetAgencyField(std::uint32_t fieldKey, int n, const DictHandle* handle);
