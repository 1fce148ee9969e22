/*
 * Connects the drawing engine for one chart to the document that owns the view, the settings and
 * the scripts. For a redraw, CollectFeatures chooses the rows, PrepareDrawList filters and wraps
 * the base class's preparation, and DrawFeature picks the drawer operation for a single feature.
 * Settings are asked of the document at each call and not kept here, so a change shows at the next
 * question. The document pointer is used unchecked throughout and must outlive this object.
 */
#include "output/engine/application_output.h"

#include <algorithm>
#include <cstring>

#include "appcore/named_items.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "codes/city_plan_codes.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/engine/masks.h"
#include "output/engine/pc_drawer.h"
#include "support/dictionary/dict_handle.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

// The application's start values of the settings.
constexpr int kStartShowMode = 31;
constexpr int kStartSymbolMargin = 20;
constexpr int kStartTextMargin = 30;
// Size that CallUserDraw assumes for its text buffer, terminator included. The buffer comes
// without a length, so callers must provide at least this much.
constexpr std::size_t kUserTextSize = 1024;
// Appended to the procedure name, so "Foo" is run as "Foo*3".
constexpr char kUserFunctionArity[] = "*3";
// The attribute list every presentable class has (the last of the four lists of a class).
constexpr std::uint32_t kPresentationListKey = 0x89760929;
// The name a line feature may show besides its drawing.
constexpr std::int16_t kAttrStreetName = static_cast<std::int16_t>(static_cast<std::uint16_t>(city_plan::kAttrStreetName));
constexpr int kMessagePrepareEdit = 2003;
constexpr int kMessagePrepareOverlay = 2004;

// A class unknown to the dictionary gives a negative item; the first test keeps it from reaching
// the key query.
bool isPresentable(ChFeatureTable* table, const ChFeature* feature) {
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(feature));
  const std::int16_t item = Dict_ObjectItemByCode(ch_GetFeatureCode(feature), dictionary);
  return item >= 0 && Dict_ItemHasKey(kPresentationListKey, item, dictionary);
}

}  // namespace

int ApplicationOutput::IsDrawFullString() { return m_document->Setting("DrawFullString", 0); }
int ApplicationOutput::IsRasterRendering() { return m_document->IsRasterRendering() ? 1 : 0; }
int ApplicationOutput::IsDrawOutline() { return m_document->Setting("DrawOutline", 0); }
int ApplicationOutput::UseMasks() { return m_document->Setting("UseMasquer", 0); }
int ApplicationOutput::IsWysiwyg() { return m_document->Setting("WYSIWYG", 0); }
// Raster rendering suppresses the borders even when the setting is on.
int ApplicationOutput::ShowMaskBorders() {
  return m_document->Setting("MasquerBorder", 0) && !IsRasterRendering() ? 1 : 0;
}
int ApplicationOutput::GetShowMode() { return m_document->Setting("PCShowMode", kStartShowMode); }
gdi::COLORREF ApplicationOutput::GetSpatialColor() { return m_document->SpatialColour(); }
gdi::COLORREF ApplicationOutput::GetEditColor() { return m_document->EditColour(); }
int ApplicationOutput::ChartToView(const PointD& in, PointD* out) { return m_document->ProjectPoint(in, out); }
int ApplicationOutput::ViewToChart(const PointD& in, PointD* out) { return m_document->UnprojectPoint(in, out); }

void ApplicationOutput::GetVisibleRect(gdi::RECT* rect) {
  *rect = m_document->ChartViewRect().value_or(kDefaultVisibleRect);
}

double ApplicationOutput::GetViewScale() { return m_document->ViewScale(); }
double ApplicationOutput::GetViewResolution() { return m_document->ViewResolution(); }
_chart_* ApplicationOutput::GetActiveChart() { return m_document->ActiveChart(); }

// Pushes a projection that EndViewTransform pops, so the two calls must be paired.
int ApplicationOutput::BeginViewTransform() {
  m_document->PushChartProjection(chart());
  return 0;
}

void ApplicationOutput::EndViewTransform() { m_document->PopChartProjection(); }
void ApplicationOutput::WriteMessage(const char* text) { m_document->WriteMessage(text); }
int ApplicationOutput::GetSymbolMaskMarginX() { return m_document->Setting("MasquerSymbX", kStartSymbolMargin); }
int ApplicationOutput::GetSymbolMaskMarginY() { return m_document->Setting("MasquerSymbY", kStartSymbolMargin); }
int ApplicationOutput::GetTextMaskMarginX() { return m_document->Setting("MasquerTextX", kStartTextMargin); }
int ApplicationOutput::GetTextMaskMarginY() { return m_document->Setting("MasquerTextY", kStartTextMargin); }
int ApplicationOutput::IsWarnOnDraw() { return m_document->Setting("WarnOnDraw", 0); }

// The queried marks belong to the active chart, and the same row number in another chart is a
// different feature, hence -1 there. The null test comes first because a missing chart would
// otherwise equal a missing active chart.
int ApplicationOutput::GetHighlight(std::int32_t row) {
  return chart() && chart() == m_document->ActiveChart() ? m_document->QueriedMark(row) : -1;
}

// Gives 1 when the chart has no script host, when text was copied into the buffer or when the
// value is a nonzero number. A failed run or a zero gives 0.
int ApplicationOutput::CallUserDraw(gdi::HDC dc, _chart_* chart, std::int32_t row, int highlight, PCDrawer*,
                                    const char* procedure, char* text) {
  if (!m_document->HasUserDrawHost(chart)) return 1;
  // Any name length: the function name is built as a string.
  const std::string function = std::string(procedure ? procedure : "") + kUserFunctionArity;
  // Rows count from 0 and feature numbers from 1, so row 0 is passed as 1.
  const std::optional<UserDrawValue> value = m_document->RunUserDraw(chart, dc, function, row + 1, highlight);
  if (!value) return 0;
  // A text of 2000 characters is cut to 1023, which leaves room for the terminator.
  if (value->isText && text) {
    // Results that do not fit the buffer are cut, always terminated.
    const std::size_t length = std::min(value->text.size(), kUserTextSize - 1);
    std::memcpy(text, value->text.data(), length);
    text[length] = '\0';
    return 1;
  }
  // Text that arrives without a buffer to hold it is read as a number: "12" gives 1, while "abc"
  // parses as 0 and gives 0.
  const std::int64_t number = value->isText ? std::strtoll(value->text.c_str(), nullptr, 10) : value->number;
  return number != 0 ? 1 : 0;
}

// Classes with a drawer operation of their own go to the base class. The others are drawn by the
// kind of their first geometry element, and a feature without geometry is skipped with 0.
int ApplicationOutput::DrawFeature(DrawContext* context, _chart_* chart, ChFeature* feature, int highlight,
                                   PCDrawer* drawer) {
  if (!context || !feature || !drawer) return 0;
  const int objectClass = ch_GetFeatureCode(feature);
  // The class range has a hole: codes from kClassFirstUndrawn to kClassLastUndrawn lie inside it
  // but are drawn by geometry.
  const bool ownDrawer = objectClass >= kClassSymbol && objectClass <= kClassExternalObject &&
                         (objectClass < kClassFirstUndrawn || objectClass > kClassLastUndrawn);
  if (ownDrawer) return PCOutputI::DrawFeature(context, chart, feature, highlight, drawer);
  const ChElementRef* geometry = ch_GetFeatureGeomRef(feature);
  if (!geometry) return 0;
  const gdi::HDC dc = context->device ? context->device->dc : nullptr;
  try {
    // The low byte of a reference is the element kind.
    switch (*geometry & 0xFF) {
      case kChKindNode: {
        // The order of the tests sets the priority: 1668 wins over a sector, and a sector over
        // 127. A point with only one of 1672 and 1673 is no sector and falls through to the later
        // cases.
        const PointPresFlags flags = GetPointPresFlags(ch_GetFeatureAttrList(feature));
        if (flags.has1668) {
          drawer->DrawString(dc, chart, feature, highlight, nullptr);
        } else if (flags.has1672 && flags.has1673) {
          drawer->DrawSector(dc, chart, feature, highlight, nullptr);
        } else if (flags.has127) {
          drawer->DrawBline(dc, chart, feature, highlight, nullptr);
        } else {
          drawer->DrawSymbol(dc, chart, feature, highlight, nullptr);
        }
        break;
      }
      case kChKindLine: {
        if (FindFeatureAttr(feature, kAttrLabelText)) {
          drawer->DrawString(dc, chart, feature, highlight, nullptr);
        } else {
          drawer->DrawLineParts(dc, chart, feature, highlight, nullptr);
        }
        char name[kAttrTextSize];
        // The name is drawn in addition to the line or its label. The document's flag is tested
        // first, so the attribute is not read when names are off.
        if (m_document->DrawStreetNames() && GetAttrTextAnsi(kAttrStreetName, feature, name, sizeof name))
          drawer->DrawNameText(dc, chart, feature, name, highlight);
        break;
      }
      case kChKindArea:
        drawer->DrawAreaFeature(context, chart, feature, highlight);
        break;
      default:
        break;
    }
  } catch (...) {
    // The drawer outlives this call, so a mask left by the interrupted feature would still be set
    // for the next one. The exception ends here and is reported as 1.
    drawer->cutMask = nullptr;
    return 1;
  }
  return 0;
}

// Rows are appended to the vector, and the result is its whole size, including entries it held
// before.
int ApplicationOutput::CollectFeatures(std::vector<std::int32_t>* rows) {
  ChFeatureTable* table = chart() ? chart()->featureTable : nullptr;
  if (!table || !rows) return 0;
  if (chart() == m_document->ActiveChart()) {
    // A set that exists but is empty still ends the search with no features added; only a missing
    // set leads on to the whole table.
    if (const auto set = m_document->QueriedPresentationSet()) {
      // The set is walked from its end, so references to rows 4 and 7 come out as 7 and 4.
      for (auto ref = set->rbegin(); ref != set->rend(); ++ref) {
        // The row sits above the kind byte: 0x0705 gives row 7.
        const auto row = static_cast<std::int32_t>(*ref >> 8);
        // A row may have been freed while the set still refers to it.
        if (ch_IsRowFree(table, row)) continue;
        ChFeature* feature = ch_FeatureAt(table, row);
        if (feature && isPresentable(table, feature)) rows->push_back(ch_FeatureRow(table, feature));
      }
      return static_cast<int>(rows->size());
    }
  }
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    if (isPresentable(table, record)) rows->push_back(ch_FeatureRow(table, record));
  }
  return static_cast<int>(rows->size());
}

// The edit message passes over the edit chart itself, and the overlay message is meant for the
// overlay chart alone. Other codes always reach the base class.
void ApplicationOutput::PrepareDrawList(DrawContext* context, int code) {
  _chart_* overlay = m_document->OverlayChart();
  if (code == kMessagePrepareEdit && chart() && chart() == m_document->EditChart()) return;
  if (code == kMessagePrepareOverlay && chart() != overlay) return;
  // Mask attributes are updated for each feature of the overlay before the base class prepares the
  // list.
  if (code == kMessagePrepareOverlay && UseMasks() && chart() && chart()->featureTable) {
    ChFeatureTable* table = chart()->featureTable;
    for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record))
      UpdateMaskAttribute(*this, chart(), ch_FeatureRow(table, record));
  }
  // Preparing a whole chart can take a while; the edit overlay is quick.
  class WaitCursorWhile {
   public:
    // The destructor takes the cursor away even if preparing throws. When switched off, the stored
    // document is null and both ends do nothing.
    WaitCursorWhile(OutputDocument* document, bool on) : m_document(on ? document : nullptr) {
      if (m_document) m_document->SetWaitCursor(true);
    }
    ~WaitCursorWhile() {
      if (m_document) m_document->SetWaitCursor(false);
    }
    // A copy would take the wait cursor away a second time.
    WaitCursorWhile(const WaitCursorWhile&) = delete;
    WaitCursorWhile& operator=(const WaitCursorWhile&) = delete;

   private:
    OutputDocument* m_document;
  } waiting(m_document, chart() != overlay);
  PCOutputI::PrepareDrawList(context, code);
}

}  // namespace output
