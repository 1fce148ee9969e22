/*
 * Builds the document's pair of drawing contexts and manages the charts in them. The view creation
 * functions prepare a projection and end in InitContexts, which pairs the foreground with a
 * background context. Charts enter through AddChart into the foreground and may later move between
 * the two, while lookups search the foreground first. Display settings are changed on the
 * foreground and copied across by SyncBackgroundContext; palette and display groups are set on
 * each context separately. A null chart is resolved to the active one, so removing or closing
 * charts has to keep that pointer valid.
 */
#include "workspace/ctx_sheet_doc.h"

#include <strings.h>

#include <QObject>
#include <QThread>

#include <algorithm>
#include <string>

#include "appcore/app_paths.h"
#include "chart/model/element_marks.h"
#include "chart/model/feature_types.h"
#include "formats/opener/chart_opener.h"
#include "formats/opener/update_loading.h"
#include "raster_view/raster_charts.h"
#include "formats/registry/load_library.h"
#include "platform/ui/message_box.h"
#include "platform/ui/screen_metrics.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/presentation_library.h"
#include "presentation/draw/views.h"
#include "presentation/pres/chart_presentation.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/path_utils.h"
#include "workspace/sheet_view.h"

namespace {

constexpr int kChartHandlerPriority = 100;
constexpr double kDefaultScale = 100000.0;
// The view a new document starts with.
constexpr GeodGeoPoint kStartPoint{1.0466703221361553, 0.5270964503258806};

// Only the ending of the name decides, without regard to case; the file is not opened to find out.
bool isRasterPath(const std::string& path) {
  return appcore::EndsWithNoCase(path, ".tif") || appcore::EndsWithNoCase(path, ".tiff") ||
         appcore::EndsWithNoCase(path, "._bp");
}

// A Mercator display projection for a geographic or raster chart projection:
// centred on its reference centre, true to scale at the mean latitude of the
// two, at the given resolution.
bool mercatorFor(const GeodProjection& source, double resolution, GeodProjection* out) {
  const double mainLatitude = (source.initCentreLat + source.centreLat) / 2;
  return Geod_InitMercator(source.initCentreLat, source.initCentreLon, mainLatitude, Geod_GetScale(source), resolution,
                           std::string(geodDatumText(source)).c_str(), 0, 0, out) == 0;
}

// CreateViewForChart and SetDisplayProjection both ask this, so a chart gets the same kind of
// display projection by either way. Other projections are displayed as they are.
bool needsMercatorDisplay(const GeodProjection& projection) {
  return projection.code == kGeodCodeSd || projection.code == kGeodCodeMc;
}

}  // namespace

CtxSheetDoc::CtxSheetDoc() : m_tileRelay(std::make_unique<QObject>()) { RegisterCommands(); }

// The presentations the document opened are libraries shared by name with
// every other user in the process (the drawing procedures keep their tables),
// so the document lets them live on rather than freeing them under another user.
CtxSheetDoc::~CtxSheetDoc() {
  // In a destructor the virtual call reaches this class's version, not an override of a derived
  // document. After OnCloseDocument the context pointers are already null, so no view is closed
  // twice.
  ShutdownContexts();
  DeleteTextFont();
}

void CtxSheetDoc::OnCloseDocument() { ShutdownContexts(); }

// Takes over a non-null context. If the background cannot be opened the context is closed here, so
// the caller must not close it again after a 0.
int CtxSheetDoc::InitContexts(ZizEdovive* context) {
  if (!context) return 0;
  m_foreground = context;
  const std::string name = context->name + " Transparent";
  m_background = Draw_OpenView(name.c_str(), nullptr, &context->projection, nullptr, 0, nullptr);
  if (!m_background) {
    m_foreground = nullptr;
    Draw_CloseView(context);
    return 0;
  }
  SyncBackgroundContext();
  SetPalette(0);
  m_tileState = 0;
  SetScaleAndOrigin(kDefaultScale, kStartPoint);
  return 1;
}

// Copies projection, drawing settings and centre only. Charts, palette and display groups are not
// carried over, so code that changes those has to handle both contexts itself.
void CtxSheetDoc::SyncBackgroundContext() {
  if (!m_foreground || !m_background) return;
  m_background->projection = m_foreground->projection;
  m_background->drawSettings = m_foreground->drawSettings;
  m_background->centre = m_foreground->centre;
}

double CtxSheetDoc::GetScreenPixelsPerMm() {
  const platform::ui::ScreenMetrics screen = platform::ui::screenMetrics();
  // An axis that reports no size in millimetres counts as 0, and the result is 0 when neither
  // does. 1920 pixels on 480 mm and 1050 on 300 mm give 4 and 3.5, so 4 is returned.
  const double horizontal = screen.widthMm > 0 ? screen.widthPixels / screen.widthMm : 0;
  const double vertical = screen.heightMm > 0 ? screen.heightPixels / screen.heightMm : 0;
  return std::max(horizontal, vertical);
}

void CtxSheetDoc::ShutdownContexts() {
  // The tile thread is stopped before the views are closed, because it works on the view's state.
  StopTileThread();
  if (m_foreground) Draw_CloseView(m_foreground);
  if (m_background) Draw_CloseView(m_background);
  m_foreground = m_background = nullptr;
  m_activeChart = nullptr;
  m_transformChart = nullptr;
  m_forwardFunction = m_inverseFunction = nullptr;
  m_selection.clear();
}

int CtxSheetDoc::CreateViewByName(const GeodProjection& projection, const char* name) {
  ZizEdovive* view = Draw_OpenView(name ? name : "DefaultZizEdovive", nullptr, &projection, nullptr, 0, nullptr);
  return view ? InitContexts(view) : 0;
}

int CtxSheetDoc::CreateDefaultView(double scale, const GeodGeoPoint* centre, double mainLatitude, double resolution,
                                   const char* datum, const char* name) {
  GeodProjection projection{};
  if (scale == 0) scale = kDefaultScale;
  if (resolution == 0) resolution = GetScreenPixelsPerMm();
  const GeodGeoPoint at = centre ? *centre : GeodGeoPoint{};
  if (Geod_InitMercator(at.lat, at.lon, mainLatitude, scale, resolution, datum ? datum : "W84", 0, 0, &projection) != 0)
    return 0;
  return CreateViewByName(projection, name);
}

int CtxSheetDoc::CreateViewForChart(_chart_* chart) {
  if (!chart || !chart->projection) return 0;
  GeodProjection projection = *chart->projection;
  if (needsMercatorDisplay(projection)) {
    // The chart's own projection is the source and the local copy receives the result, so the
    // chart is not altered.
    if (!mercatorFor(*chart->projection, GetScreenPixelsPerMm(), &projection)) return 0;
  } else if (Geod_SetUnits(GetScreenPixelsPerMm(), &projection) != 0) {
    return 0;
  }
  if (!CreateViewByName(projection, chart->name)) return 0;
  SetActiveChart(chart);
  // SetActiveChart returns the chart that was active before, not whether it succeeded, so the
  // outcome is read back here.
  _chart_* active = GetActiveChart();
  if (!active) return 0;
  CtxGeoRect extent;
  if (!GetChartGeoExtent(extent, 0.01, active)) return 0;
  // History is off while the first position is set, so placing the chart does not count as a step
  // the user can go back to. The view starts at the chart's own scale, with the north-west corner
  // of its extent, widened by 1 percent, at the upper-left pixel.
  m_recordHistory = 0;
  const int result = SetScaleAndOrigin(Geod_GetScale(*active->projection), {extent.north, extent.west});
  m_recordHistory = 1;
  return result;
}

int CtxSheetDoc::SetDisplayProjection(const GeodProjection& projection) {
  if (!m_foreground) return 0;
  // Origin and scale are read before the projection is replaced, since both are worked out from
  // the old one.
  GeodGeoPoint origin;
  if (!ViewOrigin(origin)) return 0;
  const double scale = GetScale();
  GeodProjection display = projection;
  if (needsMercatorDisplay(projection) && !mercatorFor(projection, GetScreenPixelsPerMm(), &display)) return 0;
  Draw_LockView(m_foreground, DRAW_LOCK_EXCLUSIVE, DRAW_VIEW_LOCK_TIMEOUT_MS);
  m_foreground->projection = display;
  // The view lock is released before SetScaleAndOrigin, because that path takes the tile lock,
  // which must be taken before any context lock.
  Draw_UnlockView(m_foreground, DRAW_LOCK_EXCLUSIVE);
  SyncBackgroundContext();
  SetScaleAndOrigin(scale, origin);
  return 1;
}

_chart_* CtxSheetDoc::OpenChartFile(const char* path, void* messageList, int applyUpdates) {
  if (!path) return nullptr;
  // Raster charts return at once: the load error check, the update files and the resetting of the
  // change counters below apply only to the chart opener's files.
  if (isRasterPath(path)) return Pic_OpenChart(path);
  _chart_* chart = Load_OpenChartFileEx(path, messageList);
  if (!chart) return nullptr;
  // The opener can return a chart that carries a load error. It is closed here, so the caller gets
  // either a usable chart or null and has nothing to release.
  if (chart->lastError != 0) {
    Load_CloseChart(chart);
    return nullptr;
  }
  const std::uint32_t kind = chart->featureTable ? chart->featureTable->flags & kChFormatTypeMask : 0;
  // A failed update is shown to the user by ApplyUpdates, but the chart is still returned without
  // it.
  if (applyUpdates && (kind == kChFormatS57 || kind == kChFormatOwn || kind == kChFormatHeaderRecord))
    ApplyUpdates(chart, nullptr);
  // A chart just opened, its updates applied, is as its files give it: what
  // the reader and the updates counted is no change of the user's.
  if (chart->featureTable) chart->featureTable->changeCounter = 0;
  chart::model::setModifications(&chart->topology, 0);

  return chart;
}

int CtxSheetDoc::ApplyUpdates(_chart_* chart, const char* folder) {
  if (Load_ApplyUpdateFiles(chart, folder) == 0) return 1;
  platform::ui::messageBox("Error applying update", {}, platform::ui::kOk);
  return 0;
}

// Nothing checks for duplicates, so a presentation is listed again each time a chart is added or
// moved with it.
void CtxSheetDoc::KeepPresentation(PresentationLibrary* presentation) {
  if (presentation) m_presentations.push_back(presentation);
}

// A result of 0 leaves the caller's reference with the caller; a result of 1 means it has been
// closed here, after the chart was handed to the foreground context.
int CtxSheetDoc::AddChart(_chart_* chart, const char*) {
  if (!m_foreground || !chart) return 0;
  if (Draw_AddChartHandler(chart, kChartHandlerPriority, chart, Pres_ChartOutputEngine, "ChartOutputEngine") != 0)
    return 0;
  PresentationLibrary* presentation = Draw_OpenChartPresentation(chart);
  KeepPresentation(presentation);
  // Each new chart goes one below the lowest in either context: the first gets 0x3FFFFFFE, the
  // second 0x3FFFFFFD.
  AddChartToContext(m_foreground, chart, LowestChartPriority() - 1, presentation);
  Load_CloseChart(chart);
  return 1;
}

// A chart is drawn at every scale: zoomed out beyond its own scale, the
// presentation leaves out the objects whose minimum scale the view passed,
// while its areas stay, so the chart is still seen (an entry limited to the
// chart's own scale left the view empty after every overview of a chart).
int CtxSheetDoc::AddChartToContext(ZizEdovive* context, _chart_* chart, std::int32_t priority,
                                   PresentationLibrary* presentation) {
  // The library's code is passed on, so 0 means success here, unlike the 1/0 methods around it.
  return Draw_AddChartToView(context, chart, 0, 0, priority, presentation);
}

// The foreground's entry decides when there is one, and both scale limits are included.
bool CtxSheetDoc::IsChartShownAt(_chart_* chart, double scale) const {
  const ViewChartEntry* entry = m_foreground ? Draw_FindViewChartEntry(m_foreground, chart) : nullptr;
  if (!entry && m_background) entry = Draw_FindViewChartEntry(m_background, chart);
  return entry && scale >= entry->minimumScale && scale <= entry->maximumScale;
}

bool CtxSheetDoc::InContext(ZizEdovive* context, const _chart_* chart) const {
  return context && chart && Draw_FindViewChartEntry(context, chart) != nullptr;
}

int CtxSheetDoc::RemoveChart(_chart_* chart) {
  chart = ChartOrActive(chart);
  ZizEdovive* context = InContext(m_foreground, chart) ? m_foreground : InContext(m_background, chart) ? m_background
                                                                                                      : nullptr;
  if (!context) return 0;
  // The successor is chosen while the chart is still listed, because GetNextChart finds its place
  // by looking for it. With charts A, B and C, removing B activates C and removing C activates A;
  // removing the only chart finds that chart itself and leaves null.
  if (chart == m_activeChart) {
    _chart_* next = GetNextChart(chart);
    if (!next) next = GetNextChart(nullptr);
    m_activeChart = next == chart ? nullptr : next;
  }
  // The transform moves to the new active chart, so it has to follow the choice above.
  if (chart == m_transformChart) SetTransformChart(m_activeChart);
  Draw_RemoveChartFromView(context, chart);
  // Selection entries hold a plain pointer to their chart, so they must go with it.
  std::erase_if(m_selection, [chart](const CtxObjSelection& entry) { return entry.chart == chart; });
  return 1;
}

// Returns the earlier active chart in every case. If the new chart cannot be added, the active
// chart stays as it was.
_chart_* CtxSheetDoc::SetActiveChart(_chart_* chart) {
  _chart_* previous = m_activeChart;
  if (!chart) {
    m_activeChart = nullptr;
  } else if (HasChart(chart) || AddChart(chart, nullptr)) {
    m_activeChart = chart;
  }
  return previous;
}

// The list is gathered afresh on each call, so a loop that removes charts must fetch the next one
// before removing the current one.
_chart_* CtxSheetDoc::GetNextChart(_chart_* chart) {
  std::vector<_chart_*> charts;
  for (ZizEdovive* context : {m_foreground, m_background})
    if (context)
      for (const auto& entry : context->charts) charts.push_back(entry->chart);
  if (!chart) return charts.empty() ? nullptr : charts.front();
  const auto at = std::find(charts.begin(), charts.end(), chart);
  return at == charts.end() || at + 1 == charts.end() ? nullptr : *(at + 1);
}

double CtxSheetDoc::GetScale() { return m_foreground ? Draw_GetViewScale(m_foreground) : 0; }

bool CtxSheetDoc::HasChart(_chart_* chart) { return InContext(m_foreground, chart) || InContext(m_background, chart); }

ViewChartEntry* CtxSheetDoc::FindChartEntry(_chart_* chart) {
  chart = ChartOrActive(chart);
  for (ZizEdovive* context : {m_foreground, m_background})
    if (ViewChartEntry* entry = context && chart ? Draw_FindViewChartEntry(context, chart) : nullptr) return entry;
  return nullptr;
}

ViewChartPresentation* CtxSheetDoc::GetChartViewSettings(_chart_* chart) {
  chart = ChartOrActive(chart);
  for (ZizEdovive* context : {m_foreground, m_background})
    if (ViewChartPresentation* found = context && chart ? Draw_FindViewChart(context, chart) : nullptr) return found;
  return nullptr;
}

std::int32_t CtxSheetDoc::GetChartPriority(_chart_* chart) {
  const ViewChartEntry* entry = FindChartEntry(chart);
  return entry ? entry->priority : 0;
}

std::int32_t CtxSheetDoc::SetChartPriority(_chart_* chart, std::int32_t priority) {
  chart = ChartOrActive(chart);
  const std::int32_t old = GetChartPriority(chart);
  // Only the foreground context is changed. A returned 0 can mean a refusal or an old priority of
  // 0.
  return m_foreground && chart && Draw_SetChartPriority(m_foreground, chart, priority) == 0 ? old : 0;
}

std::int32_t CtxSheetDoc::LowestChartPriority() {
  std::int32_t lowest = kTopChartPriority;
  for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart))
    lowest = std::min(lowest, GetChartPriority(chart));
  return lowest;
}

int CtxSheetDoc::GetChartFileName(_chart_* chart, std::string& name) {
  chart = ChartOrActive(chart);
  if (!chart || !chart->name) return 0;
  name = Tool_FileNamePart(chart->name);
  return 1;
}

int CtxSheetDoc::DrawContexts(const PaintTarget* target, int message) {
  if (m_background) Draw_DrawView(m_background, target, message);
  // Only the foreground's result is returned; that of the background is dropped.
  return m_foreground ? Draw_DrawView(m_foreground, target, message) : 0;
}

bool CtxSheetDoc::IsInBackground(_chart_* chart) { return InContext(m_background, ChartOrActive(chart)); }

int CtxSheetDoc::MoveChartToBackground(_chart_* chart) {
  chart = ChartOrActive(chart);
  if (!chart || IsInBackground(chart) || !InContext(m_foreground, chart)) return 0;
  // Blending needs true colour.
  if (platform::ui::screenMetrics().numColors >= 0) return 0;
  return MoveChartBetweenContexts(chart, m_foreground, m_background);
}

int CtxSheetDoc::MoveChartToForeground(_chart_* chart) {
  chart = ChartOrActive(chart);
  if (!IsInBackground(chart)) return 0;
  return MoveChartBetweenContexts(chart, m_background, m_foreground);
}

int CtxSheetDoc::MoveChartBetweenContexts(_chart_* chart, ZizEdovive* from, ZizEdovive* to) {
  const ViewChartEntry* entry = Draw_FindViewChartEntry(from, chart);
  if (!entry) return 0;
  // The values are copied out because the entry belongs to the source context and does not outlive
  // the removal below.
  const std::int32_t priority = entry->priority;
  const std::int16_t edition2 = entry->presentation.edition2;
  const std::int16_t edition3 = entry->presentation.edition3;
  // A hidden chart stays hidden: its scale limits go along.
  const double maximumScale = entry->maximumScale;
  const double minimumScale = entry->minimumScale;
  PresentationLibrary* presentation = Draw_OpenChartPresentation(chart);
  KeepPresentation(presentation);
  // The chart joins the target before it leaves the source, so it is never without a context, and
  // a failed addition leaves it where it was.
  if (AddChartToContext(to, chart, priority, presentation) != 0) return 0;
  Draw_RemoveChartFromView(from, chart);
  Draw_SetChartPriority(to, chart, priority);
  // AddChartToContext makes an entry drawn at every scale, so the saved editions and scale limits
  // have to be written into the new entry afterwards.
  if (ViewChartEntry* moved = Draw_FindViewChartEntry(to, chart)) {
    moved->presentation.edition2 = edition2;
    moved->presentation.edition3 = edition3;
    moved->maximumScale = maximumScale;
    moved->minimumScale = minimumScale;
  }
  return 1;
}

DictHandle* CtxSheetDoc::GetNewestDictionary(_chart_* chart) {
  const int count = GetDictionaryCount(chart);
  DictHandle* newest = nullptr;
  std::int32_t newestVersion = 0;
  for (int index = 0; index < count; ++index) {
    DictHandle* dictionary = GetDictionary(index, chart);
    if (!dictionary) continue;
    const std::int32_t version = Dict_GetVersion(dictionary);
    // The first dictionary found is taken whatever its version. After that an equal version also
    // wins: versions 3, 5, 5 give the one at index 2.
    if (!newest || version >= newestVersion) {
      newest = dictionary;
      newestVersion = version;
    }
  }
  return newest;
}

int CtxSheetDoc::GetDictionaryCount(_chart_* chart) {
  chart = ChartOrActive(chart);
  return chart && chart->featureTable ? chart->featureTable->dictionaryCount : 0;
}

DictHandle* CtxSheetDoc::GetDictionary(int index, _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!chart || !chart->featureTable || !chart->featureTable->dictionaries) return nullptr;
  // The index is checked against the table's count, so an index out of range gives null just as a
  // chart without dictionaries does.
  if (index < 0 || index >= chart->featureTable->dictionaryCount) return nullptr;
  return chart->featureTable->dictionaries[index];
}

void CtxSheetDoc::PrintMessage(const std::string&) {}

int CtxSheetDoc::SetPalette(int palette) {
  if (palette < 0 || palette > 6) return m_palette;
  if (m_background) Draw_SetViewPalette(m_background, palette);
  // The number is remembered even while no context is open.
  m_palette = palette;
  if (m_foreground) Draw_SetViewPalette(m_foreground, palette);
  return m_palette;
}

void CtxSheetDoc::SetDisplayFlag(std::uint32_t bits, int on) {
  if (!m_foreground) return;
  std::uint32_t& flags = m_foreground->drawSettings.flags;
  // Any non-zero on sets all the given bits and 0 clears them, leaving the other flags alone:
  // clearing 0x4 in 0x5 leaves 0x1.
  flags = on ? flags | bits : flags & ~bits;
  SyncBackgroundContext();
}

namespace {
constexpr std::uint32_t kFlagMagnify = 0x1;
constexpr std::uint32_t kFlagCentreSymbol = 0x4;
constexpr std::uint32_t kFlagTextsA = 0x8000;
constexpr std::uint32_t kFlagTextsB = 0x4000;
}  // namespace

void CtxSheetDoc::SetMagnify(int on) { SetDisplayFlag(kFlagMagnify, on); }

int CtxSheetDoc::GetMagnify() { return m_foreground && (m_foreground->drawSettings.flags & kFlagMagnify) ? 1 : 0; }

// Only the lowest bit of on counts, so 1 and 3 set both text flags while 0 and 2 clear both.
void CtxSheetDoc::SetGenerateTexts(int on) { SetDisplayFlag(kFlagTextsA | kFlagTextsB, on & 1); }

int CtxSheetDoc::GetGenerateTexts() {
  if (!m_foreground) return 0;
  const std::uint32_t flags = m_foreground->drawSettings.flags;
  // The two flags are reported as separate bits, 1 and 2, so 3 means both are on.
  return ((flags & kFlagTextsA) ? 1 : 0) + ((flags & kFlagTextsB) ? 2 : 0);
}

void CtxSheetDoc::SetGenerateCentreSymbol(int on) { SetDisplayFlag(kFlagCentreSymbol, on); }

int CtxSheetDoc::GetGenerateCentreSymbol() {
  return m_foreground && (m_foreground->drawSettings.flags & kFlagCentreSymbol) ? 1 : 0;
}

void CtxSheetDoc::SetContextValueA(std::int16_t value) {
  if (!m_foreground) return;
  m_foreground->drawSettings.minimumDrawnSize = value;
  SyncBackgroundContext();
}

void CtxSheetDoc::SetContextValueB(std::int16_t value) {
  if (!m_foreground) return;
  m_foreground->drawSettings.textSizeAdjustment = value;
  SyncBackgroundContext();
}

void CtxSheetDoc::SetContextValuePair(std::int16_t first, std::int16_t second) {
  if (!m_foreground) return;
  m_foreground->drawSettings.digitsSize = first;
  m_foreground->drawSettings.smallDigitsSize = second;
  SyncBackgroundContext();
}

int CtxSheetDoc::FindDisplayGroup(const char* name, ZizEdovive* context) {
  if (!context) context = m_foreground;
  if (!context || !name) return -1;
  ViewGroupList* groups = Draw_GetViewGroups(context);
  if (!groups) return -1;
  int value = -1;
  // The value is taken out and the loop left with break, not return, because the list has to be
  // freed below. The first matching name wins.
  for (std::size_t i = 0; i < groups->names.size(); ++i)
    if (strcasecmp(groups->names[i].c_str(), name) == 0) {
      value = groups->values[i];
      break;
    }
  Draw_FreeViewGroups(groups);
  return value;
}

void CtxSheetDoc::SetDisplayGroup(const char* name, int on) {
  for (ZizEdovive* context : {m_foreground, m_background}) {
    if (!context || !context->displayGroups) continue;
    Draw_LockView(context, DRAW_LOCK_EXCLUSIVE, -1);
    // Setting fails for a name the list does not have, and the group is then added with the value.
    // Both contexts are visited because SyncBackgroundContext does not copy the groups.
    if (Load_GroupSet(context->displayGroups, name, on) != 0) Load_GroupAdd(context->displayGroups, name, on);
    Draw_UnlockView(context, DRAW_LOCK_EXCLUSIVE);
  }
}

std::uint32_t CtxSheetDoc::SetHighlightColour(std::uint32_t colour) {
  const std::uint32_t previous = m_highlightColour;
  m_highlightColour = colour;
  return previous;
}

SheetView* CtxSheetDoc::GetSheetView() {
  // The document may have views of other kinds; the cast passes over them.
  for (platform::ui::View* view : Views())
    if (auto* sheet = dynamic_cast<SheetView*>(view)) return sheet;
  return nullptr;
}

platform::ui::Rect CtxSheetDoc::GetViewRect() {
  if (SheetView* view = GetSheetView()) return view->GetClientRect();
  return {0, 0, 640, 480};
}

platform::ui::View* CtxSheetDoc::GetViewAt(std::size_t position) {
  return position < Views().size() ? Views()[position] : nullptr;
}

std::size_t CtxSheetDoc::NextViewPosition(std::size_t position) {
  // A walk must stop at kNoViewPosition: adding 1 to it wraps to 0, so another call would start
  // again at the first view.
  return position + 1 < Views().size() ? position + 1 : kNoViewPosition;
}

int CtxSheetDoc::IsViewDirty() {
  SheetView* view = GetSheetView();
  return view && view->IsDirty() ? 1 : 0;
}

void CtxSheetDoc::SetViewsDirty() {
  for (platform::ui::View* view : Views())
    if (auto* sheet = dynamic_cast<SheetView*>(view)) sheet->SetDirty();
}

int CtxSheetDoc::UpdateViews(int invalidate) {
  // Every view is marked before the first one is repainted. Without invalidate the views repaint
  // with whatever marks they already have.
  if (invalidate) SetViewsDirty();
  for (platform::ui::View* view : Views())
    if (auto* sheet = dynamic_cast<SheetView*>(view)) sheet->RepaintNow();
  return 0;
}
