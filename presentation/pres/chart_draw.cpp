// Drawing a chart's presentation at a paint, the dispatch of one word to
// the drawing routines, the chart handlers and the library's start.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_library.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/draw_texts.h"
#include "presentation/draw/draw_words.h"
#include "presentation/draw/label_placement.h"
#include "presentation/draw/presentation_library.h"
#include "presentation/draw/symbol_objects.h"
#include "presentation/draw/views.h"
#include "presentation/pres/chart_presentation.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_transform.h"

namespace {

constexpr int kLabelWindowMargin = 20;
constexpr int kWordKindBits = 0xFF;
constexpr std::uint32_t kPointWordMark = 0x08;  // a first word whose kind has bit 3 passes the point filter

// The suppression bit of a word kind, 0 for kinds never suppressed.
std::uint32_t suppressionOf(int kind) {
  switch (kind) {
    case PRES_KIND_SYMBOL:
    case PRES_KIND_VECTOR:
    case PRES_KIND_ARC:
      return PRES_SUPPRESS_POINT_WORK;
    case PRES_KIND_LINE:
    case PRES_KIND_PATTERN_LINE:
      return PRES_SUPPRESS_LINES;
    case PRES_KIND_AREA_FILL:
      return PRES_SUPPRESS_FILLS;
    case PRES_KIND_SOUNDING_GROUP:
    case PRES_KIND_VALUE:
      return PRES_SUPPRESS_SOUNDINGS;
    case PRES_KIND_TEXT:
      return PRES_SUPPRESS_TEXTS;
    default:
      return 0;
  }
}

// The geometry-kind filter of the previous handler's result.
bool passesKindFilter(const PresItem& item, std::uint32_t previous) {
  const std::uint32_t geometry = item.geometry;
  // The three filter bits are compared as one value, so a single bit selects its filter, while no
  // bit or a combination such as 0x300000 lets every item through.
  switch (previous & PRES_KIND_FILTER_MASK) {
    case PRES_ONLY_AREAS:
      return (geometry & kChKindArea) != 0;
    case PRES_ONLY_LINES:
      return (geometry & (kChKindEdge | kChKindLine)) != 0;
    case PRES_ONLY_POINTS:
      // Kinds 8, 9 and 10 have bit 3 set, so an item that starts with a sounding group or a text
      // passes even when its geometry is not a node.
      return (geometry & kChKindNode) != 0 || (item.words && (item.words[0] & kPointWordMark));
    default:
      return true;
  }
}

bool passesGroup(const DrawContext& context, const PresItem& item, const _chart_& chart) {
  // The cast to a signed byte turns group values from 128 up negative, and they then fail the test
  // for a positive group.
  const int group = static_cast<std::int8_t>(item.groupAndMarks & PRES_ITEM_GROUP_MASK);
  if (group > 0 && Draw_GetGroupValue(group, &context) != 0) return true;
  // Items whose group is not shown get a second chance: with this view flag, features with TG byte
  // 1 are drawn anyway.
  if (!context.view || !(context.view->drawSettings.flags & PRES_VIEW_GROUP_ONE_SHOWN) || !chart.featureTable) return false;
  return ch_GetFeatureTG(ch_FeatureAt(chart.featureTable, item.row)) == 1;
}

// The view's minimum drawn size in chart units.
std::int32_t minimumDrawnSize(const DrawContext& context, const _chart_& chart) {
  if (!context.view || !context.viewProjection || !chart.projection) return 0;
  const double size = context.view->drawSettings.minimumDrawnSize;
  GeodTransformFunction function = nullptr;
  GeodTransform transform;
  if (Geod_MakeTransform(*context.viewProjection, *chart.projection, &function, &transform) != 0) return 0;
  GeodXY origin;
  GeodXY corner;
  // Two points are transformed and subtracted, so the offset between the two projections cancels
  // out. An origin at (100, 100) and a corner at (130, 60) give 30 and 40, and the larger, 40, is
  // returned. A failed transform gives 0.
  if (function({0, 0}, &origin, &transform) != 0 || function({size, size}, &corner, &transform) != 0) return 0;
  return Draw_Round(std::max(std::fabs(corner.x - origin.x), std::fabs(corner.y - origin.y)));
}

int g_useCount = 0;
int g_started = 0;
pres::VersionFunction g_drawVersion = Draw_GetVersion;

// Guards the acronym set, which is shared by the whole process; each DisabledAcronyms method takes
// it for its full duration.
std::mutex g_acronymLock;
// The transparent comparison lets contains search with a string_view without building a string.
std::set<std::string, std::less<>> g_disabledAcronyms;

}  // namespace

// Pres_DrawChart calls this for each word of an item. Suppression is tested before the record is
// looked up, so a suppressed word costs no table access and reports success.
int Pres_DrawWord(DrawContext* context, PresWord word, const std::uint8_t* geometry, std::int32_t count,
                  std::uint32_t mask, const PresItem* item) {
  if (!context || !context->device || !context->device->library) return DRAW_ERR_NULL;
  PresTables* tables = &context->device->library->tables;
  const int kind = static_cast<int>(word & kWordKindBits);
  if (mask & suppressionOf(kind)) return DRAW_OK;
  // Only kinds in this range have their record fetched here; symbol objects use their own lookup
  // below, and value words carry the number in the word itself.
  const void* record = kind >= PRES_KIND_SYMBOL && kind <= PRES_KIND_TEXT ? Draw_GetRecord(tables, word) : nullptr;
  switch (kind) {
    case PRES_KIND_SYMBOL:
      return Draw_Symbol(context, static_cast<const DrawSymbolStyle*>(record), geometry, count, item);
    case PRES_KIND_LINE:
      return Draw_LineStyle(context, static_cast<const DrawLineStyle*>(record), geometry, count, item);
    case PRES_KIND_PATTERN_LINE:
      return Draw_ComplexLine(context, static_cast<const DrawPatternLineStyle*>(record), geometry, count, item);
    case PRES_KIND_AREA_FILL:
      return Draw_AreaFill(context, static_cast<const DrawAreaStyle*>(record), geometry, count, item);
    case PRES_KIND_VECTOR:
      return Draw_PointLine(context, static_cast<const DrawVectorItem*>(record), geometry, count, item);
    case PRES_KIND_ARC: {
      if (!record) return Draw_Arcs(context, nullptr, geometry, count, item);
      // The record is read into a local copy, which exists only for the duration of the drawing
      // call.
      const DrawArcItem arcs = Draw_ReadArcItem(record);
      return Draw_Arcs(context, &arcs, geometry, count, item);
    }
    case PRES_KIND_TEXT_STYLE:
    case PRES_KIND_9:
      return Draw_NotDrawn(context, geometry, count);
    case PRES_KIND_SOUNDING_GROUP:
      return Draw_Soundings(context, record, geometry, count);
    case PRES_KIND_TEXT: {
      if (!record) return Draw_Text(context, nullptr, geometry, count, item);
      LabelTextRecord text;
      std::memcpy(static_cast<void*>(&text), record, PRES_TEXT_SIZE);  // the pool keeps 22 of its 24 bytes
      return Draw_Text(context, &text, geometry, count, item);
    }
    case PRES_KIND_SYMBOL_OBJECT:
      // The mask is passed along because no suppression bit covers this kind above.
      return Draw_DrawSymbolObject(context, Draw_GetSymbolObject(tables, static_cast<int>(Pres_WordIndex(word))),
                                   geometry, count, mask, const_cast<PresItem*>(item));
    case PRES_KIND_VALUE:
      // The value is in the upper 24 bits, and shifting as a signed number keeps its sign:
      // 0xFFFFFB82 has kind 0x82 (130) and value -5.
      return Draw_Value(context, static_cast<std::int32_t>(word) >> 8, geometry, count, item);
    default:
      return DRAW_ERR_NOT_IN_VIEW;
  }
}

// Applies the same suppression bit as a value word, so both ways of drawing a value obey the mask
// alike.
int Pres_DrawValue(DrawContext* context, std::int32_t value, const std::uint8_t* geometry, std::int32_t count,
                   std::uint32_t mask) {
  if (!context) return DRAW_ERR_NULL;
  if (mask & PRES_SUPPRESS_SOUNDINGS) return DRAW_OK;
  return Draw_Value(context, value, geometry, count, nullptr);
}

int Pres_DrawChart(DrawContext* context, _chart_* chart, int previous) {
  if (!context || !context->device || !chart || !context->chart) return DRAW_ERR_NULL;
  ViewChartPresentation* presentation = context->chart->presentation;
  if (!presentation || !context->device->dc) return previous;
  // The items point at features of the chart as it was when built. After a change nothing is
  // drawn, and the error tells the caller that a rebuild is due.
  if (presentation->stamp != Pres_ChartStamp(chart)) {
    Draw_SetError(DRAW_ERR_STALE, context);
    return previous;
  }
  // Taken after the stale check, so that error stays visible, whereas errors raised while drawing
  // words are replaced by this value at the end.
  const int keptError = Draw_GetError(context);
  const GeodProjection* viewProjection = context->viewProjection;
  // Negative scales are raised to 0 before the conversion to unsigned, which would otherwise turn
  // them into huge numbers.
  const auto viewScale = static_cast<std::uint32_t>(
      std::max<std::int64_t>(0, Draw_Round(viewProjection ? Geod_GetScale(*viewProjection) : 0)));
  // A full copy, put back at the end so that the paint leaves the chart's projection as it found
  // it.
  const GeodProjection savedChart = chart->projection ? *chart->projection : GeodProjection{};
  ChartDrawRecord& record = *context->chart;
  record.minimumDrawnSize = minimumDrawnSize(*context, *chart);

  const DrawClipBox& box = context->device->clipBox;
  // The clip box is widened by the margin on every side: a box from 0 to 800 gives a window from
  // -20 to 820.
  const LabelRect window{Draw_Round(box.left) - kLabelWindowMargin, Draw_Round(box.top) - kLabelWindowMargin,
                         Draw_Round(box.right) + kLabelWindowMargin, Draw_Round(box.bottom) + kLabelWindowMargin};
  LabelPlacement* placement = Draw_LabelCreatePlacement(&window);
  // The placement must be attached to the device while the items are drawn; its labels are drawn
  // after the last item, so they lie above the chart's other work.
  context->device->labels = placement;
  const bool allScales = context->view && (context->view->drawSettings.flags & PRES_VIEW_ALL_SCALES);
  const auto mask = static_cast<std::uint32_t>(previous);
  for (std::int32_t i = 0; i < presentation->itemCount; ++i) {
    const PresItem& item = presentation->items[i];
    if (!passesKindFilter(item, mask) || !passesGroup(*context, item, *chart)) continue;
    if (item.flags & PRES_ITEM_HIDDEN) continue;
    // An item is dropped when the view's scale number exceeds its minimum: at 50000 an item with
    // 22000 is skipped, and one with exactly 50000 is drawn.
    if (!allScales && item.minimumScale < viewScale) continue;
    const bool area = (item.groupAndMarks & PRES_ITEM_AREA_MARK) != 0;
    context->device->areaFlag = area ? -1 : 0;
    if (area) context->state->objectRow = item.row;
    record.currentItem = &item;
    // The lowest two bits are moved to the top of a signed byte and back, which extends the sign:
    // 1 stays 1, while 3 becomes 192, read as -64, and ends as -1.
    const std::int32_t count = static_cast<std::int8_t>(item.flags << 6) >> 6;  // signed 2-bit field
    // The geometry is gathered once and shared by all words of the item; without it the item is
    // skipped.
    const std::uint8_t* geometry = Draw_DrawFeature(context, &item.geometry, count, 0);
    if (!geometry) continue;
    // The loop relies on the kind 0 word that the build copies with each list. Results of single
    // words are ignored, so one failing word does not stop the rest.
    for (const PresWord* word = item.words; word && (*word & kWordKindBits) != 0; ++word)
      Pres_DrawWord(context, *word, geometry, count, mask, &item);
  }
  record.currentItem = nullptr;
  context->device->areaFlag = 0;
  Draw_LabelDrawAll(placement, context);
  // The device lets go of the placement before it is freed, so it never holds a dangling pointer.
  context->device->labels = nullptr;
  Draw_LabelFreePlacement(placement);
  Draw_SetError(keptError, context);
  if (chart->projection) *chart->projection = savedChart;
  return previous;
}

int Pres_ChartOutputEngine(void* object, void* chartData, int code, int previous, int*) {
  // Tested before the message code, so this result blocks builds as well as drawing.
  if (previous == DRAW_RESULT_SUPPRESS_ALL) return DRAW_RESULT_SUPPRESS_ALL;
  auto* chart = static_cast<_chart_*>(chartData);
  switch (code) {
    case DRAW_MESSAGE_ADDED:
      // For this message the object is the view itself, while a rebuild passes a drawing context
      // that holds the view; mixing up the two casts would read the wrong type.
      return Pres_BuildChart(chart, static_cast<ZizEdovive*>(object));
    case DRAW_MESSAGE_REBUILD: {
      auto* context = static_cast<DrawContext*>(object);
      return Pres_BuildChart(chart, context ? context->view : nullptr);
    }
    case DRAW_MESSAGE_DRAW: {
      const int result = Pres_DrawChart(static_cast<DrawContext*>(object), chart, previous);
      // Only the null error replaces the result; otherwise the next handler in the chain gets the
      // same mask as this one.
      return result == DRAW_ERR_NULL ? result : previous;
    }
    default:
      return previous;
  }
}

int EncOutputEngineHandler(void* object, void* chart, int code, int previous, int* status) {
  // This test must come before the translation below: in the other order a wrapped rebuild would
  // become a plain one and then be passed by.
  if (code == DRAW_MESSAGE_REBUILD) return previous;
  if (code == DRAW_MESSAGE_REBUILD_WRAPPED) code = DRAW_MESSAGE_REBUILD;
  return Pres_ChartOutputEngine(object, chart, code, previous, status);
}

int Pres_Init() {
  // Counted even when the version check fails, so each call can be paired with one Pres_Exit.
  ++g_useCount;
  if (g_drawVersion() != PRES_LIBRARY_DRAW_VERSION) {
    platform::ui::messageBox("Incorrect Draw.lib");
    return 0;
  }
  if (!g_started) g_started = 1;
  return g_started;
}

// Passing null puts Draw_GetVersion back, and the returned function lets a caller restore the
// former state.
pres::VersionFunction pres::setDrawVersionFunction(VersionFunction function) {
  const VersionFunction previous = g_drawVersion;
  g_drawVersion = function ? function : Draw_GetVersion;
  return previous;
}

void Pres_Exit() {
  // An exit without a matching start is held at 0, so the next Pres_Init counts from 1 again.
  if (--g_useCount <= 0) {
    g_useCount = 0;
    g_started = 0;
  }
}

void DisabledAcronyms::add(std::string_view semicolonSeparated) {
  const std::lock_guard lock(g_acronymLock);
  std::size_t from = 0;
  while (from <= semicolonSeparated.size()) {
    // A missing separator is mapped to the end of the text, so the last piece needs no semicolon.
    // For "AB;;CD" the pieces are 0 to 2, an empty one at 3, and 4 to 6; from then becomes 7, past
    // the size of 6, and the loop ends.
    const std::size_t end = std::min(semicolonSeparated.find(';', from), semicolonSeparated.size());
    if (end > from) g_disabledAcronyms.emplace(semicolonSeparated.substr(from, end - from));
    from = end + 1;
  }
}

void DisabledAcronyms::clear() {
  const std::lock_guard lock(g_acronymLock);
  g_disabledAcronyms.clear();
}

bool DisabledAcronyms::contains(std::string_view acronym) {
  const std::lock_guard lock(g_acronymLock);
  // The match is exact, including case, unlike the lookups of the cartographic tables.
  return g_disabledAcronyms.find(acronym) != g_disabledAcronyms.end();
}

std::string DisabledAcronyms::text() {
  const std::lock_guard lock(g_acronymLock);
  std::string joined;
  // The set is ordered, so the text is sorted and free of duplicates, and add accepts it again
  // unchanged.
  for (const std::string& acronym : g_disabledAcronyms) joined += acronym + ";";
  return joined;
}
