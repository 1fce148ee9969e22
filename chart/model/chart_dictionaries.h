#pragma once
// The dictionaries of the chart engine: one process-wide list with use
// counts, so every chart shares one copy of each dictionary, and per feature
// table a short array of the dictionaries its features name by index. A
// dictionary's identity is its title (the file name without folder and
// extension), compared case-insensitively.

#include <cstdint>
#include <string>

#include "chart/model/feature_types.h"

class DictHandle;

// A node of the process-wide list, newest first.
struct ChDictionaryNode {
  DictHandle* dictionary;
  std::int32_t useCount;
  ChDictionaryNode* next;  // older
  ChDictionaryNode* prev;  // newer
};

// ---- The process-wide list -------------------------------------------------------

// The listed dictionary whose title equals the file name's name part without
// extension (one more use), or the file opened and listed with use count 1;
// null when the file cannot be opened.
DictHandle* ch_LoadDictionary(const char* fileName);
// Lists an already open dictionary (when not yet listed) and counts one use.
DictHandle* ch_AddDictionary(DictHandle* dictionary);
// One use less of the dictionary whose title equals the file name's name part
// (the extension is kept, so "S57_3Eng.dic" does not match "S57_3Eng");
// closed at 0 uses. 0, or 2 when none matches.
int ch_UnloadDictionary(const char* fileName);
// The listed dictionary of that title (extension kept), or null; no use counted.
DictHandle* ch_FindDictionary(const char* fileName);
int ch_DictionaryCount();
// By position from the newest (0); null past the end.
DictHandle* ch_DictionaryAt(int position);
ChDictionaryNode* ch_FirstLoadedDictionary();
// Closes every listed dictionary whatever its uses and frees the agency table.
void ch_UnloadAllDictionaries(DictHandle* dictionary);
// The oldest listed dictionary of that version, else the standard S-57
// dictionary of the version loaded from the program's data folder (2, 3, 33
// and their auxiliaries -2, -3, -33); null for other versions.
DictHandle* ch_DictionaryById(int version);

// ---- Per table ----------------------------------------------------------------------

// The table's dictionary at index, or null.
DictHandle* ch_ChartDictionary(const ChFeatureTable* table, int index);
// The index of the table's dictionary of the same title, else of the
// dictionary appended; 0 for a null table or dictionary (or no memory).
int ch_AddChartDictionary(ChFeatureTable* table, DictHandle* dictionary);
// The index of the first table dictionary of that version when a live
// feature uses it; -1 otherwise (also for a null table or version 0).
int ch_ChartDictionaryIndex(const ChFeatureTable* table, int version);
// Without out, the table's dictionary count; else the versions of the used
// dictionaries in table order, returning how many were written.
int ch_UsedDictionaryIds(const ChFeatureTable* table, std::int32_t* out);

// ---- Agencies -------------------------------------------------------------------------

// The agency code ("dx90code") of a two-letter acronym, or -1.
int ch_AgencyCode(const char* acronym);
// The acronym of the agency with that code, or "??". The text stays valid for
// the rest of the process.
const char* ch_AgencyAcronym(int code);

namespace chart::model {

// The compiled dictionary of that name among the program's data files.
std::string programDictionaryPath(const char* name);

}  // namespace chart::model
