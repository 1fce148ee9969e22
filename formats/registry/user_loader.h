#pragma once
// The "UserLoader" handler of charts made empty in memory: the chart-opening
// library calls it with the chart and a creation record when the chart is
// first opened (1001), and again when it is last closed (1002). The creators
// of empty charts (the converters' working charts, the script's dataset
// creators) fill the record, add the handler to a chain of their own and
// open the chart through Load_OpenChart.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "support/geodesy/projection.h"

// How the handler sets the chart's projection up.
enum UserLoaderKind : std::uint8_t {
  USER_LOADER_COPY = 0,        // copy the prepared record whole
  USER_LOADER_MERCATOR = 1,    // Mercator again from the record's creation parameters
  USER_LOADER_GEOGRAPHIC = 2,  // geographic cells: the prepared record, bounded to ±85°
};

inline constexpr const char* kUserLoaderName = "UserLoader";
inline constexpr int kUserLoaderPriority = 40;
// The integer extent of a new empty chart, in both coordinates.
inline constexpr std::int32_t kUserLoaderExtentMin = -2147483638;
inline constexpr std::int32_t kUserLoaderExtentMax = 2147483637;

// Read only while the chart is being opened; lives on the creator's stack.
struct UserLoaderRecord {
  const char* name = nullptr;
  const char* dictionaryFile = nullptr;  // creators that take a dictionary file
  std::int32_t dictionaryNumber = 0;     // creators that take a dictionary identifier
  std::uint8_t kind = USER_LOADER_COPY;
  GeodProjection projection;             // prepared by the creator
};

// The geographic bounds every geographic chart made here starts with: 85° N
// to 85° S, the whole circle of longitude.
inline constexpr double kUserLoaderNorth = 1.4835298641951802;
inline constexpr double kUserLoaderWest = -3.1415925535897933;

// The handler for creators that take a dictionary identifier (record data:
// a UserLoaderRecord). 1001: empty topology, a feature table with the
// dictionary of that identifier, the projection by kind and the whole
// coordinate range as extent; 10027 (also in the chart's lastError) when
// the dictionary is unknown or memory fails. 1002: frees the feature table
// and the topology. -1 and -2 give 0, other messages 10027.
int UserLoaderFromRecord(void* chart, void* record, int message, int previousResult, int* status);

// The same for creators that take a dictionary file (record dictionaryFile):
// the dictionary is loaded by that name, and a plain geographic chart (kind
// 0) is bounded to the corners of its geographic bounds instead of the whole
// coordinate range. At 1002 the dictionary is released again.
int UserLoaderFromFile(void* chart, void* record, int message, int previousResult, int* status);

// Opens a new chart under name with the handler and the record (which must
// live until this returns). The chart, or null when it could not be opened or
// its loader failed (the chart is then closed again).
_chart_* UserLoaderOpenChart(const char* name, UserLoaderRecord& record,
                             int (*handler)(void*, void*, int, int, int*));
