#pragma once
// A chart's presentation in a view: built once (one item per feature with
// geometry, holding the words its presentation procedure chose, sorted by
// layer, priority and category) and drawn at every paint with the group,
// scale, geometry-kind and suppression filters. Views reach it through the
// chart handler "ChartOutputEngine" (or the "ENCOutputEngine" wrapper).

#include <cstdint>
#include <string>
#include <string_view>

#include "presentation/draw/draw_context.h"
#include "presentation/draw/pres_records.h"

struct _chart_;
struct ZizEdovive;

inline constexpr const char* PRES_CHART_HANDLER_NAME = "ChartOutputEngine";
inline constexpr int PRES_CHART_HANDLER_PRIORITY = 100;
inline constexpr const char* PRES_ENC_HANDLER_NAME = "ENCOutputEngine";
inline constexpr int PRES_ENC_HANDLER_PRIORITY = 0;

// Suppression bits of the mask (the previous handler's result) by word kind.
inline constexpr std::uint32_t PRES_SUPPRESS_FILLS = 0x01;        // kind 4
inline constexpr std::uint32_t PRES_SUPPRESS_LINES = 0x02;        // kinds 2 and 3
inline constexpr std::uint32_t PRES_SUPPRESS_TEXTS = 0x04;        // kind 10
inline constexpr std::uint32_t PRES_SUPPRESS_SOUNDINGS = 0x08;    // kinds 8 and 130
inline constexpr std::uint32_t PRES_SUPPRESS_POINT_WORK = 0x10;   // kinds 1, 5 and 6
// Geometry-kind filter of the mask: bits 20 to 22.
inline constexpr std::uint32_t PRES_KIND_FILTER_MASK = 0x700000;
inline constexpr std::uint32_t PRES_ONLY_AREAS = 0x100000;
inline constexpr std::uint32_t PRES_ONLY_LINES = 0x200000;
inline constexpr std::uint32_t PRES_ONLY_POINTS = 0x400000;

// View flags the build and the chart drawing read.
inline constexpr std::uint32_t PRES_VIEW_ALL_SCALES = 1u << 1;          // minimum scales not tested
inline constexpr std::uint32_t PRES_VIEW_SIMPLIFIED_SYMBOLS = 1u << 3;
inline constexpr std::uint32_t PRES_VIEW_GROUP_ONE_SHOWN = 0x400000;    // features of TG byte 1 always drawn

inline constexpr double PRES_NO_CONTOUR = 12000.0;
inline constexpr std::int32_t PRES_LIBRARY_DRAW_VERSION = 1001;

// The chart handler: the chain's object (a DrawContext for 1000 and 2000,
// the view for 1003), the chart as user data, the message, the previous
// handler's result. 1003 and 2000 build, 1000 draws (returning previous);
// previous 8000 makes it do nothing but return 8000.
int Pres_ChartOutputEngine(void* object, void* chart, int code, int previous, int* status);
// The wrapper registered instead for charts rebuilt only by 2001: 2000 is
// passed by, 2001 becomes 2000, anything else goes on unchanged.
int EncOutputEngineHandler(void* object, void* chart, int code, int previous, int* status);

// Builds the chart's presentation in the view: 0 (also with nothing to
// build or no presentation library), DRAW_ERR_NULL, DRAW_ERR_NOT_IN_VIEW,
// DRAW_ERR_NO_EDITION, DRAW_ERR_NO_MEMORY. More features with geometry than
// counted leave DRAW_ERR_TOO_MANY_FEATURES as the chart's last error.
int Pres_BuildChart(_chart_* chart, ZizEdovive* view);
// Sorts items by display bucket, then rank, then sub-rank.
void Pres_SortItems(PresItem* items, std::int32_t count);
// Draws the chart's presentation in the context (its chart record set up);
// returns previous, or DRAW_ERR_NULL.
int Pres_DrawChart(DrawContext* context, _chart_* chart, int previous);

// One word with the geometry gathered for the item (may be null): 0 for a
// suppressed word, the drawing's result, DRAW_ERR_NULL without context or
// library, DRAW_ERR_NOT_SUPPORTED for kinds 7 and 9, DRAW_ERR_NOT_IN_VIEW
// for an unknown kind.
int Pres_DrawWord(DrawContext* context, PresWord word, const std::uint8_t* geometry, std::int32_t count,
                  std::uint32_t mask, const PresItem* item);
// A value word's value drawn without item.
int Pres_DrawValue(DrawContext* context, std::int32_t value, const std::uint8_t* geometry, std::int32_t count,
                   std::uint32_t mask);

// Counted start and release of the presentation library: 1, or 0 (with a
// message) when the drawing library is of another version.
int Pres_Init();
void Pres_Exit();

namespace pres {

// The drawing library's version function Pres_Init checks; tests replace
// it. Returns the previous one.
using VersionFunction = int (*)();
VersionFunction setDrawVersionFunction(VersionFunction function);

}  // namespace pres

// The object-class acronyms whose features the build skips, for the whole
// process: the ";"-separated acronyms are added (empty pieces ignored);
// the text lists them each followed by ";".
class DisabledAcronyms {
 public:
  static void add(std::string_view semicolonSeparated);
  static void clear();
  static bool contains(std::string_view acronym);
  static std::string text();
};
