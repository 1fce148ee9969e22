// The main document following its charts: the active chart with its own
// modified and read-only state, the callbacks of an edited paper chart, the
// visibility of a chart, coordinates on the clipboard; and the small display
// switches of the View and Tools menus (hair-cross, chart border and grid,
// the paper-chart show mask).

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>

#include "app/meas_dialog.h"
#include "app/torvane_doc.h"
#include "appcore/app_paths.h"
#include "appcore/coordinate_text.h"
#include "appcore/shell/settings_store.h"
#include "appcore/uni_string.h"
#include "chart/model/attr_list.h"
#include "chart/model/change_log.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/paperchart_codes.h"
#include "editor/editor_settings.h"
#include "formats/registry/chart_border.h"
#include "output/engine/object_cache.h"
#include "output/engine/paper_changes.h"
#include "platform/ui/file_dialog.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/views.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/options.h"
#include "workspace/resource.h"

namespace app {
namespace {

constexpr const char* kNoActiveChartTitle = "<no active chart>";
constexpr std::int16_t kObjectAttr = paper_chart::kAttrExternalDrawingObject;
// The low three bits of the operation tell the kind of edit; PaperChartEditCallback ignores the
// others.
constexpr std::uint32_t kEditKindMask = 0x07;
constexpr std::uint32_t kEditKindDeleted = 2;
constexpr std::uint32_t kEditKindWrittenBack = 4;
constexpr std::uint32_t kLogFeature = 64;
constexpr std::size_t kLongestClipboardText = 128;
constexpr int kFormatOnlyFlag = 0x200;
constexpr int kFormatFlagKept = 0x400;
constexpr int kFormatFallback = 0x10;

// The two classes whose features can have a drawn object to release.
bool objectClass(const ChFeature* record) {
  const std::uint16_t code = ch_GetFeatureCode(record);
  return code == paper_chart::kClassImage || code == paper_chart::kClassExternalObject;
}

// The attribute is looked up with the dictionary of the feature itself, since a table can hold
// several dictionaries.
bool hasObjectAttr(ChFeatureTable* table, const ChFeature* record) {
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
  return ch_GetFeatureAttr(record, kObjectAttr, dictionary, nullptr, nullptr) != nullptr;
}

// The row of a feature the engine names by its identifier before deleting
// it: the table's own identifier of the row, or the identifier of the edit
// copy whose commit deletes it (identifiers need not be unique, so the row
// is never looked up by the identifier's value).
std::int32_t rowOfIdentifier(ChFeatureTable* table, const ChFeatureId* id) {
  if (!id) return -1;
  if (const std::int32_t row = chart::model::FeatureRows(table).rowOfId(id); row >= 0) return row;

  // The identifier is a member of the edit record, so its address less the member's offset is the
  // record's address. The caller must therefore pass either an identifier of the table or one
  // inside an edit record, as the record's table is read to decide.
  const auto* edit = reinterpret_cast<const ChFeatureEdit*>(reinterpret_cast<const char*>(id) -
                                                            offsetof(ChFeatureEdit, id));
  return edit->table == table ? edit->row : -1;
}

// Both kinds of separator count; a path without one is already the name.
std::string fileNameOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string toUtf8(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)).toStdString(); }

}  // namespace

// --- The active chart ------------------------------------------------------------------------

_chart_* TorvaneDoc::SetActiveChart(_chart_* chart) {
  _chart_* old = GetActiveChart();
  if (chart == old) return nullptr;
  // The measuring dialog and the address tool are closed while the old chart is still the active
  // one.
  if (m_measuringTool) m_measuringTool->reject();
  CloseAddressTool();
  // Each chart carries its own modified state in its change counter.
  if (old && old->featureTable) old->featureTable->changeCounter = IsModified() ? 1 : 0;
  // Whatever projection the new chart brings, the view keeps its scale and centre.
  const double scale = GetScale();
  const platform::ui::Rect rect = GetViewRect();
  // The view's middle is kept as a pixel and as a geographic point. Both are needed below to put
  // the same place back under the same pixel.
  const _xy_ middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  GeodGeoPoint centre{};
  const bool haveCentre = ViewToGeo(middle, centre) != 0;
  // The steps above read the state of the old chart, the steps below that of the new one. Moving
  // the modified state, the scale or the centre past this call would take them from the wrong
  // chart.
  DraskEditorDoc::SetActiveChart(chart);
  // A chart that is not of an edited kind also counts as read-only here; no chart at all does not.
  m_activeChartReadOnly = chart && !CanSaveChart(chart);
  // The default projection steps in only when no chart supplies the display's projection.
  if (!m_projectionChart && m_haveDefaultProjection) SetDisplayProjection(m_defaultProjection);
  RebuildTreeGroups();
  GetTestList()->messages.clear();
  InstallEditCallbacks(chart);
  if (chart && IsPCChart(chart)) PreparePaperChart(chart);
  SetTitle(chart && chart->name ? fileNameOf(chart->name) : kNoActiveChartTitle);
  // Reads back the counter that was stored when this chart was last left, so the document's
  // modified flag follows the chart.
  SetModifiedFlag(chart && chart->featureTable && chart->featureTable->changeCounter != 0);
  // Runs after PreparePaperChart, which may set another projection with a centre of its own. The
  // centre is restored only if the old view could be converted.
  if (haveCentre && scale > 0) SetScale(scale, &centre, middle.x, middle.y);
  // The hint points to a member, which outlives the call. Views get the old chart first and the
  // new one second; with m_redraw off they are told nothing.
  if (m_redraw) {
    m_hintCharts = {old, chart};
    UpdateAllViews(nullptr, kHintActiveChartChanged, &m_hintCharts);
  }
  return old;
}

// A paper chart, or with "EditAll" any chart with features, gets the engine
// callbacks that keep its drawn objects current while it is edited.
void TorvaneDoc::InstallEditCallbacks(_chart_* chart) {
  // SetPaperChangeCallbacks is also called with false, so changing to a chart that is not edited
  // switches the callbacks off again.
  const bool paper = chart && IsPCChart(chart);
  const bool edited = paper || (chart && chart->featureTable && m_settings.editAll);
  SetPaperChangeCallbacks(edited);
  if (edited) ch_SetEditCallback(chart->featureTable, 1, &TorvaneDoc::PaperChartEditCallback);
}

void TorvaneDoc::PreparePaperChart(_chart_* chart) {
  // A display that already follows a chart keeps its projection; otherwise the paper chart sets it
  // before the other charts are placed as insets.
  if (!m_projectionChart) SetScreenProjectionFromChart(chart);
  for (_chart_* other = GetNextChart(nullptr); other; other = GetNextChart(other))
    if (other != chart) PlaceInsetChart(other);
  if (editor::Settings().autoInset) LoadInsetCharts();
}

namespace {

// The charts the workbench edits and saves: paper charts, and with
// "EditAll" every chart with features.
bool isEditedKind(const _chart_* chart, bool editAll) {
  return chart && (DraskEditorDoc::IsPCChart(chart) || (editAll && chart->featureTable));
}

bool isMarkedReadOnly(const _chart_* chart) {
  // A chart without a feature table or without dataset parameters carries no mark and so is not
  // read-only.
  const ChDatasetParams* params = chart->featureTable ? chart->featureTable->datasetParams : nullptr;
  return params && chart::model::readOnlyMark(*params) == chart::model::kReadOnlyMark;
}

}  // namespace

bool TorvaneDoc::CanSaveChart(const _chart_* chart) const {
  return isEditedKind(chart, m_settings.editAll) && !isMarkedReadOnly(chart);
}

bool TorvaneDoc::SetChartWritable(_chart_* chart, bool writable) {
  // Past this test the feature table is used without another check.
  if (!isEditedKind(chart, m_settings.editAll)) return false;
  ChFeatureTable* table = chart->featureTable;
  // A chart without dataset parameters is writable; marking it read-only
  // gives it an empty record to carry the mark.
  if (!table->datasetParams && !writable) table->datasetParams = chart::model::newDatasetParams();
  // Without parameters the chart is writable already, so asking for that succeeds with nothing to
  // store; asking for read-only fails if no record could be made.
  if (!table->datasetParams) return writable;
  chart::model::setReadOnlyMark(*table->datasetParams,
                                writable ? chart::model::kWritableMark : chart::model::kReadOnlyMark);
  // The read-only state of the active chart is held a second time in the document and must follow
  // the mark.
  if (chart == GetActiveChart()) m_activeChartReadOnly = !writable;
  return true;
}

// The feature-table edit callback of an edited chart: the drawn object of
// a deleted or rewritten feature is released through the engine's object
// cache, which knows objects by table and row; a stored attribute value is
// never taken for an address.
int TorvaneDoc::PaperChartEditCallback(std::uint32_t operation, void* first, void* second) {
  const std::uint32_t kind = operation & kEditKindMask;
  // The meaning of the two pointers depends on the kind: for a deletion they are the feature's
  // identifier and the chart, otherwise the first one is the edit record and the second is not
  // used.
  if (kind == kEditKindDeleted) {
    auto* chart = static_cast<_chart_*>(second);
    ChFeatureTable* table = chart ? chart->featureTable : nullptr;
    const std::int32_t row = table ? rowOfIdentifier(table, static_cast<const ChFeatureId*>(first)) : -1;
    if (row < 0) return 0;
    // The change is logged for any deleted feature, whether or not it has a drawn object.
    ch_LogChange(&chart->topology, kLogFeature, row);
    ChFeature* record = ch_FeatureAt(table, row);
    const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
    // The object attribute and the two classes have their meaning only in the paper chart
    // dictionary, so features of other dictionaries are left alone.
    if (Dict_GetVersion(dictionary) == paper_chart::kDictionaryId && objectClass(record) &&
        hasObjectAttr(table, record))
      output::ReleaseFeatureObject(table, record, false);
    return 0;
  }
  auto* edit = static_cast<ChFeatureEdit*>(first);
  if (!edit || !edit->table || !edit->chart) return 0;
  ch_LogChange(&edit->chart->topology, kLogFeature, edit->row);
  // Other kinds of edit are only logged; the drawn object is released when the edit copy is
  // written back.
  if (kind != kEditKindWrittenBack) return 0;
  // The object is released through the feature stored in the table, not through the edit copy,
  // because the cache knows it by table and row.
  ChFeature* stored = ch_FeatureAt(edit->table, edit->row);
  if (stored && objectClass(stored) && hasObjectAttr(edit->table, stored))
    output::ReleaseFeatureObject(edit->table, stored, false);
  // The edit copy then loses the attribute, so that it does not carry a reference to the released
  // object. The flag marks the attributes as edited.
  edit->flags |= kChEditAttributes;
  ch_EditDeleteAttr(&edit->record, kObjectAttr, edit->dictionary, edit->table);
  return 0;
}

// --- Visibility ------------------------------------------------------------------------------

int TorvaneDoc::ToggleChartVisibility(_chart_* chart) {
  // The foreground is searched first, and the background only when the chart has no entry there.
  ViewChartEntry* entry = GetForegroundContext() ? Draw_FindViewChartEntry(GetForegroundContext(), chart) : nullptr;
  if (!entry && GetBackgroundContext()) entry = Draw_FindViewChartEntry(GetBackgroundContext(), chart);
  if (!entry) return 0;
  // A chart is shown while its minimum scale is below its maximum, so swapping the two hides it
  // and keeps the range: 1000 and 50000 become 50000 and 1000, and a second call restores them.
  // The result is the new visibility, or 0 when the chart has no entry.
  std::swap(entry->maximumScale, entry->minimumScale);
  return entry->minimumScale < entry->maximumScale ? 1 : 0;
}

int TorvaneDoc::IsChartVisible(_chart_* chart) {
  ViewChartEntry* entry = GetForegroundContext() ? Draw_FindViewChartEntry(GetForegroundContext(), chart) : nullptr;
  if (!entry && GetBackgroundContext()) entry = Draw_FindViewChartEntry(GetBackgroundContext(), chart);
  // The same test as in ToggleChartVisibility; a chart without an entry is not visible.
  return entry && entry->minimumScale < entry->maximumScale ? 1 : 0;
}

// --- Coordinates on the clipboard ------------------------------------------------------------

std::string TorvaneDoc::CoordinateText(double latitude, double longitude) {
  int format = Tool_GetOption(TOOL_OPT_COORD_FORMAT);
  // With the 0x200 flag set, only the 0x400 bit survives and 0x10 is added: 0x605 becomes 0x410,
  // and 0x203 becomes 0x10.
  if (format & kFormatOnlyFlag) format = (format & kFormatFlagKept) | kFormatFallback;
  CUniString lat, lon;
  lat.FormatLatitude(latitude, format, -1);
  lon.FormatLongitude(longitude, format, -1, true);
  return toUtf8(lat.Text()) + " " + toUtf8(lon.Text());
}

bool TorvaneDoc::CopyCoordinateToClipboard(double latitude, double longitude) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setText(QString::fromStdString(CoordinateText(latitude, longitude)));
  return true;
}

int TorvaneDoc::PasteCoordinateFromClipboard(double* latitude, double* longitude) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return 0;
  const std::string text = clipboard->text().toStdString();
  if (text.empty()) return 0;
  // The text is cut to its first 128 bytes before it is read. When it holds no pair, the caller's
  // values stay untouched.
  return ReadCoordinatePair(text.substr(0, kLongestClipboardText), latitude, longitude) ? 1 : 0;
}

bool ReadCoordinatePair(const std::string& text, double* latitude, double* longitude) {
  // Each word holds 64 characters and the terminating zero, matching the widths in the format.
  char words[3][65] = {};
  const int count = std::sscanf(text.c_str(), "%64s%64s%64s", words[0], words[1], words[2]);
  // An empty text makes sscanf return a negative number, which this test covers as well.
  if (count < 2) return false;
  // A colon standing alone between the values is skipped: "54.5 : 18.6" takes the third word,
  // while "54.5 18.6 note" takes the second and ignores the rest.
  const char* second = count == 3 && std::strcmp(words[1], ":") == 0 ? words[2] : words[1];
  double lat = 0, lon = 0;
  // Both words must parse before either result is written, so a failure never leaves half a pair.
  if (!ParseCoordinateText(words[0], &lat) || !ParseCoordinateText(second, &lon)) return false;
  *latitude = lat;
  *longitude = lon;
  return true;
}

// --- Display switches ------------------------------------------------------------------------

void TorvaneDoc::SetHairCross(const HairCross& values) {
  // Compared before the values are stored; setting the same values again does not disturb the
  // views.
  const bool changed = values.enable != m_hairCross.enable || values.width != m_hairCross.width ||
                       values.colour != m_hairCross.colour;
  m_hairCross = values;
  if (changed) UpdateAllViews(nullptr, kHintHairCrossChanged, nullptr);
}

void TorvaneDoc::OnToggleHairCross() {
  // Works on a copy, so that SetHairCross still sees the old value and notices the change.
  HairCross values = m_hairCross;
  values.enable = values.enable ? 0 : 1;
  SetHairCross(values);
}

void TorvaneDoc::ToggleShowMask(std::int32_t bit) {
  // Flips the given bit and leaves the others, so bit 4 turns a mask of 5 into 1 and back. The
  // editor settings hold a second copy that has to stay equal.
  m_settings.pcShowMode ^= bit;
  editor::Settings().pcShowMode = m_settings.pcShowMode;
  UpdateViews(1);
}

void TorvaneDoc::ToggleChartBorder() {
  editor::Settings().mapBorder = !editor::Settings().mapBorder;
  UpdateViews(1);
}

void TorvaneDoc::ToggleChartGrid() {
  editor::Settings().mapGrid = !editor::Settings().mapGrid;
  UpdateViews(1);
}

void TorvaneDoc::ToggleMarkerCrosshair() {
  m_markerShown = !m_markerShown;
  UpdateViews(0);
}

bool TorvaneDoc::GoToMarker() {
  // DBL_MAX in either coordinate means that no marker has been placed.
  if (m_marker.lat == DBL_MAX || m_marker.lon == DBL_MAX) return false;
  if (CentreOnGeoPoint(m_marker)) UpdateViews(0);
  // True says that there is a marker, even when the view could not be centred on it.
  return true;
}

GeodGeoPoint TorvaneDoc::MarkerStartPoint() {
  GeodGeoPoint point = m_marker;
  GeodGeoPoint centre{0, 0};
  double border[4] = {};  // north, west, south, east
  // A border that cannot be read leaves the centre at 0, 0. Otherwise it is the middle of the
  // border: north 56 and south 54 give latitude 55.
  if (_chart_* chart = GetActiveChart(); chart && Load_GetChartGeoBorder(chart, border) == 0)
    centre = {(border[0] + border[2]) / 2, (border[1] + border[3]) / 2};
  // The coordinates are replaced one by one, so a marker coordinate that is set is kept.
  if (point.lat == DBL_MAX) point.lat = centre.lat;
  if (point.lon == DBL_MAX) point.lon = centre.lon;
  return point;
}

// Whether this is the first marker must be tested before the new point is stored, as the old point
// alone tells it.
void TorvaneDoc::PlaceMarker(const GeodGeoPoint& point) {
  // The first marker shows its crosshair; later ones leave it as it is.
  if (m_marker.lat == DBL_MAX || m_marker.lon == DBL_MAX) m_markerShown = true;
  m_marker = point;
}

}  // namespace app

namespace app {
namespace {

bool editionTwo(std::int32_t id) { return id == 2 || id == 12 || id == 22; }
bool editionThree(std::int32_t id) { return id == 3 || id == 13 || id == 33 || id == 303; }

// Sets a switch to the value unless the value is negative or the same.
bool setSwitch(std::int16_t& field, int value) {
  // A negative value lets a caller change one edition and leave the other as it is.
  if (value < 0 || field == value) return false;
  field = static_cast<std::int16_t>(value);
  return true;
}

}  // namespace

bool TorvaneDoc::SetS57Display(_chart_* chart, int edition2, int edition3) {
  // Only charts in the foreground are switched; for others nothing changes.
  ViewChartEntry* entry = GetForegroundContext() ? Draw_FindViewChartEntry(GetForegroundContext(), chart) : nullptr;
  if (!entry || !chart->featureTable) return false;
  int second = 0, third = 0;
  for (int i = 0; i < chart->featureTable->dictionaryCount; ++i) {
    const std::int32_t id = Dict_GetVersion(ch_ChartDictionary(chart->featureTable, i));
    second += editionTwo(id) ? 1 : 0;
    third += editionThree(id) ? 1 : 0;
  }
  ViewChartPresentation& shown = entry->presentation;
  // With two or more dictionaries of the same edition, such as ids 3 and 13, both switches are
  // turned on whatever was asked for. It counts as a change only if one of them was off.
  if (second > 1 || third > 1) {
    const bool wasOff = shown.edition2 == 0 || shown.edition3 == 0;
    shown.edition2 = shown.edition3 = 1;
    return wasOff;
  }
  bool changed = false;
  // The call stands before the "or" so that it runs even when something has changed already. A
  // switch is touched only if the chart has a dictionary of that edition.
  if (second > 0) changed = setSwitch(shown.edition2, edition2) || changed;
  if (third > 0) changed = setSwitch(shown.edition3, edition3) || changed;
  return changed;
}

void TorvaneDoc::OnToggleS57Display(int command) {
  bool changed = false;
  // This command leaves edition 3 alone by passing -1; the other one sets both editions to the
  // same value.
  if (command == kCmdShowEdition2Objects) {
    m_showEdition2 = !m_showEdition2;
    for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart))
      changed = SetS57Display(chart, m_showEdition2 ? 1 : 0, -1) || changed;
  } else {
    m_showEnc = !m_showEnc;
    const int value = m_showEnc ? 1 : 0;
    for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart))
      changed = SetS57Display(chart, value, value) || changed;
  }
  // When no chart was affected, the costly rebuild is skipped, though the switch itself has been
  // flipped.
  if (!changed) return;
  // The S-57 presentations are built anew for the editions now shown.
  DrawContexts(nullptr, DRAW_MESSAGE_REBUILD_WRAPPED);
  UpdateViews(1);
}

}  // namespace app

namespace app {

bool TorvaneDoc::SetInterfaceFont(const std::string& face, int points) {
  if (face.empty() || points <= 0) return false;
  // Face and size are stored as one text, so face "Sans" with 10 points becomes "Sans;10".
  appcore::AppSettings().writeString("Settings", "FontName", face + ";" + std::to_string(points));
  DeleteTextFont();
  CreateTextFont(nullptr);
  // The hint object is the new font's handle, read during the call.
  platform::gdi::HFONT font = GetTextFont();
  // The pointer is to a local variable: a view has to use the handle during the update and must
  // not keep the pointer.
  UpdateAllViews(nullptr, kHintInterfaceFont, &font);
  return true;
}

}  // namespace app

namespace app {

std::int32_t TorvaneDoc::SetChartPriority(_chart_* chart, std::int32_t priority) {
  // No chart stands for the active one. The base call still gets the original argument, while the
  // check afterwards needs the chart itself.
  _chart_* target = chart ? chart : GetActiveChart();
  const std::int32_t old = DraskEditorDoc::SetChartPriority(chart, priority);
  // Views are told only when the chart really has the priority asked for, so a request that was
  // not carried out causes no update.
  if (target && HasChart(target) && GetChartPriority(target) == priority) NoteChartMoved(target);
  return old;
}

int TorvaneDoc::MoveChartToBackground(_chart_* chart) {
  const int moved = DraskEditorDoc::MoveChartToBackground(chart);
  // A move that did not happen sends no hint.
  if (moved) NoteChartMoved(chart);
  return moved;
}

int TorvaneDoc::MoveChartToForeground(_chart_* chart) {
  const int moved = DraskEditorDoc::MoveChartToForeground(chart);
  if (moved) NoteChartMoved(chart);
  return moved;
}

int TorvaneDoc::ProjectPoints(const _xy_* points, _xy_* view, int count) {
  int projected = 0;
  // A point that fails does not stop the rest, so the result may be below count without telling
  // which points failed. The view array needs room for count points.
  for (int k = 0; k < count; ++k) projected += ProjectPointInt(points[k], view[k]) ? 1 : 0;
  return projected;
}

void TorvaneDoc::NoteChartMoved(_chart_* chart) {
  // Uses the hint of a changed active chart, but with a single chart in the list instead of the
  // old and the new one.
  m_hintCharts = {chart};
  UpdateAllViews(nullptr, kHintActiveChartChanged, &m_hintCharts);
}

double TorvaneDoc::GetPresentationScale(_chart_* chart) {
  if (m_settings.wysiwyg) return 1.0;
  if (!chart) chart = GetActiveChart();
  // The chart's own projection comes first, then that of the foreground; with neither, the scale
  // below is 0 and the result is 1.
  const GeodProjection* projection = chart && chart->projection ? chart->projection
                                     : GetForegroundContext()     ? &GetForegroundContext()->projection
                                                                  : nullptr;
  const double chartScale = projection ? Geod_GetScale(*projection) : 0;
  // The display's scale divided by the chart's: 50000 shown for a chart of 25000 gives 2. A chart
  // scale of 0 never becomes a divisor.
  return chartScale > 0 ? GetScale() / chartScale : 1.0;
}

void TorvaneDoc::WriteConsole(const std::string& text) {
  // Without a console function the text is dropped.
  if (m_console) m_console(text);
}

// --- The screen projection from a chart -------------------------------------------------------------

namespace {

// The n-th parameter of a projection record (the doubles of its parameter area).
double projectionParameter(const GeodProjection& record, int n) { return record.params.f64(48 + 8 * (n - 1)); }

}  // namespace

bool ScreenProjectionFor(const GeodProjection& own, const GeodGeoPoint& centre, double scale, double unitsPerMm,
                         GeodProjection* out) {
  // Kept in a string for the whole function, because the calls below take a pointer to its
  // characters.
  const std::string datum(geodDatumText(own));
  GeodProjection record{};
  int failed = 0;
  switch (own.code) {
    case kGeodCodeMU: {
      const double meridian = projectionParameter(own, 1);
      // Parameter 4 lies at byte 48 + 8 * 3 = 72 of the parameter area. The factor 0.9996 is the
      // scale of UTM on its central meridian: 500000 becomes 499800.
      const double easting = projectionParameter(own, 4) * 0.9996;
      failed = Geod_InitUTM(centre.lat, centre.lon, &meridian, nullptr, &easting, scale, unitsPerMm, datum.c_str(), 0,
                            0, &record);
      break;
    }
    case kGeodCodeSg: {
      const double meridian = projectionParameter(own, 1);
      // Passed on without a factor, since Gauss-Kruger has scale 1 on its central meridian.
      const double easting = projectionParameter(own, 4);
      failed = Geod_InitGaussKruger(centre.lat, centre.lon, &meridian, nullptr, &easting, scale, unitsPerMm,
                                    datum.c_str(), 0, 0, &record);
      break;
    }
    case kGeodCodeMc:
    case kGeodCodeSd:
      // These two codes take the middle of bounds 0 and 2 of the projection; kGeodCodeRm below
      // uses its own second parameter instead.
      failed = Geod_InitMercator(centre.lat, centre.lon, (own.geoBounds[0] + own.geoBounds[2]) / 2, scale,
                                 unitsPerMm, datum.c_str(), 0, 0, &record);
      break;
    case kGeodCodeRm:
      failed = Geod_InitMercator(centre.lat, centre.lon, projectionParameter(own, 2), scale, unitsPerMm,
                                 datum.c_str(), 0, 0, &record);
      break;
    default:
      // Other projections are copied whole and get only a new scale and centre. If the scale
      // fails, the centre is not tried.
      record = own;
      failed = Geod_SetScale(scale, &record) != 0 || Geod_SetCentre(centre, &record) != 0;
      break;
  }
  // The caller's record is written only on success.
  if (failed != 0) return false;
  *out = record;
  return true;
}

int TorvaneDoc::SetScreenProjectionFromChart(_chart_* chart) {
  // A chart without a usable projection, or a document without a foreground, leaves the display as
  // it is.
  if (!chart || !chart->projection || chart->projection->code == 0 || !GetForegroundContext()) return 0;
  CtxGeoRect extent;
  if (!GetChartGeoExtent(extent, chart)) return 0;
  const GeodGeoPoint centre{(extent.north + extent.south) / 2, (extent.west + extent.east) / 2};
  const double current = GetScale();
  GeodProjection record{};
  // The scale in use is kept; only when there is none does the chart's own scale take its place.
  if (!ScreenProjectionFor(*chart->projection, centre, current > 0 ? current : Geod_GetScale(*chart->projection),
                           GetScreenPixelsPerMm(), &record) ||
      !SetDisplayProjection(record))
    return 0;
  // Centred after the projection has been accepted, since the point is placed with the new
  // projection.
  CentreViewOn(centre);
  UpdateViews(1);
  return 1;
}

// --- The scale guard ---------------------------------------------------------------------------

namespace {

constexpr double kFullTurn = 2 * std::numbers::pi;
constexpr int kSpanStepPixels = 8;

// Brings an angle into the range from minus half a turn to half a turn. In degrees, a step from
// 179.9 to -179.9 is -359.8 and becomes 0.2.
double normalisedTurn(double angle) { return std::remainder(angle, kFullTurn); }

}  // namespace

// The middle line is walked in short steps so that no step crosses half a
// turn and the date line does not fold the sum.
double TorvaneDoc::ViewLongitudeSpan() {
  const platform::ui::Rect rect = GetViewRect();
  const int y = (rect.top + rect.bottom) / 2;
  GeodGeoPoint last;
  // The result 0 also means that the width could not be measured, here or at a later step.
  // SetScale then accepts the view and ZoomToGeoRect stops its search.
  if (!ViewToGeo({rect.left, y}, last)) return 0;
  double span = 0;
  for (int x = rect.left; x < rect.right;) {
    // The last step is shortened to end on the right edge: a view from 0 to 20 is measured at 8,
    // 16 and 20.
    x = std::min(x + kSpanStepPixels, rect.right);
    GeodGeoPoint next;
    if (!ViewToGeo({x, y}, next)) return 0;
    span += normalisedTurn(next.lon - last.lon);
    last = next;
  }
  return span;
}

int TorvaneDoc::SetScale(double scale, const GeodGeoPoint* point, int x, int y) {
  // Taken before the change, as it is what the view returns to when the new one is too wide.
  const CtxViewRecord before = CurrentView();
  if (!DraskEditorDoc::SetScale(scale, point, x, y)) return 0;
  // Documents without a map view have no view to measure.
  if (!GetSheetView() || std::fabs(ViewLongitudeSpan()) <= kFullTurn) return 1;
  TakeBackViewChange(before);
  // Tells ZoomToGeoRect that the width was the reason, not some other failure.
  m_refusedWideView = true;
  return 0;
}

int TorvaneDoc::ZoomToGeoRect(const CtxGeoRect& rect) {
  // Cleared first, so that a refusal from an earlier call is not mistaken for one of this zoom.
  m_refusedWideView = false;
  if (DraskEditorDoc::ZoomToGeoRect(rect)) return 1;
  // Failures for other reasons are passed on; only a view refused for its width is worth a second
  // try.
  if (!m_refusedWideView || !GetSheetView()) return 0;
  const platform::ui::Rect view = GetViewRect();
  const GeodGeoPoint centre{(rect.north + rect.south) / 2, (rect.west + rect.east) / 2};
  // The span grows about as the scale does (a Mercator display refits its
  // main latitude, so a few steps close in); a little under one turn is kept.
  constexpr double kWidestShare = 0.99;
  constexpr int kSteps = 4;
  int shown = 0;
  for (int step = 0; step < kSteps; ++step) {
    const double span = std::fabs(ViewLongitudeSpan());
    // Stops when the span cannot be measured or has reached 0.99 * 0.99, about 98 percent of a
    // turn. Further steps would gain little.
    if (span <= 0 || span >= kFullTurn * kWidestShare * kWidestShare) break;
    // Scales up by the share still free: at 1000000 with a span of half a turn, the next try is
    // 1000000 * 2 * 0.99 = 1980000.
    const double widest = GetScale() * kFullTurn / span * kWidestShare;
    // A refused step has been taken back by SetScale, so the view of the last good step remains
    // and decides the result.
    if (!SetScale(widest, &centre, (view.left + view.right) / 2, (view.top + view.bottom) / 2)) break;
    shown = 1;
  }
  return shown;
}

// --- The active chart's graphic library -------------------------------------------------------------

bool TorvaneDoc::CanRefreshGraphicLibrary() {
  return CanRepairActiveChart() && !AttachedGraphicLibrary(GetActiveChart()).empty();
}

void TorvaneDoc::OnSetGraphicLibrary() {
  _chart_* chart = GetActiveChart();
  if (!chart) return;
  platform::ui::CFileDialogEx dialog(true, "shm", "", "Dictionary Scheme (*.shm)|*.shm|All Files  (*.*)|*.*||");
  // Starts in the folder of the last library chosen, or in the application's own folder the first
  // time.
  dialog.Request().folder = m_graphLibFolder.empty() ? appcore::MakeAppFilePath("") : m_graphLibFolder;
  if (dialog.DoModal() != platform::ui::kFileDialogOk) return;
  const std::string path = dialog.GetPathName();
  // Reached only after a file was chosen; cancelling the dialog leaves the edited chart open.
  CloseEditChart();
  AttachGraphicLibrary(chart, path);
  if (const std::size_t slash = path.find_last_of("\\/"); slash != std::string::npos)
    m_graphLibFolder = path.substr(0, slash);
  UpdateChartPresentation(chart);
  UpdateViews(1);
}

void TorvaneDoc::OnRefreshGraphicLibrary() {
  _chart_* chart = GetActiveChart();
  const std::string library = chart ? AttachedGraphicLibrary(chart) : std::string();
  // Covers both a missing chart and a chart without a library.
  if (library.empty()) return;
  CloseEditChart();
  // Attaches the same library again, then updates the presentation and the views as after a new
  // choice.
  AttachGraphicLibrary(chart, library);
  UpdateChartPresentation(chart);
  UpdateViews(1);
}

}  // namespace app
