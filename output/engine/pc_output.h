#pragma once
// The paper-chart output engine of one chart (PCOutputI): it draws the
// chart's paper-chart features onto the device context of a view drawing in
// a fixed order, with display-level scale bands, extent tests and masks, and
// answers layout questions (text borders, masks, hit tests) for the
// documents. Single features are drawn by a PCDrawer the engine creates for
// each pass. The virtual operations keep the order of the engine's
// interface (slot numbers in the comments); the base answers are the
// defaults, and the application output answers from the settings.
//
// The engine borrows its chart, the view and the drawing context; the
// chart carries the engine's graphic dictionary (SetChartOutputObject).

#include <cstdint>
#include <memory>
#include <vector>

#include "appcore/chart_attachments.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "output/engine/mask_records.h"
#include "output/geometry/line_geometry.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"
#include "presentation/draw/draw_context.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/geodesy/projection_transform.h"
#include "support/tool/tool_heap.h"

struct ZizEdovive;

namespace output {

class PCDrawer;

// The handler name under which an engine draws its chart.
inline constexpr const char kPaperOutputEngineName[] = "PaperOutputEngine";
// Hundredths of a millimetre per typographic point: the unit factor of the
// engine's graphic libraries.
inline constexpr double kPaperUnitFactor = 35.27777777777778;
inline constexpr int kMaxDisplayLevels = 11;

class PCOutputI {
 public:
  explicit PCOutputI(_chart_* chart);
  PCOutputI(const PCOutputI&) = delete;
  PCOutputI& operator=(const PCOutputI&) = delete;
  virtual ~PCOutputI();                                                                   // 0

  virtual PCDrawer* CreateDrawer();                                                       // 1
  virtual int DrawFeature(DrawContext* context, _chart_* chart, ChFeature* feature, int highlight,
                          PCDrawer* drawer);                                              // 2
  virtual int GetFeaturePriority(ChFeatureTable* table, ChFeature* feature);              // 3
  virtual void PrepareDrawList(DrawContext* context, int code);                           // 4
  virtual int GetLevelBand(const GraphDict_t* dict, int level, std::int32_t* lower, std::int32_t* upper);  // 5
  virtual int DrawChart(DrawContext* context);                                            // 6
  // Appends the rows of the chart's paper-chart features; their number.
  virtual int CollectFeatures(std::vector<std::int32_t>* rows);                           // 7
  virtual double GetViewRotation();                                                       // 8
  virtual int IsDrawFullString();                                                         // 9
  virtual int IsRasterRendering();                                                        // 10
  virtual int IsDrawOutline();                                                            // 11
  virtual int UseMasks();                                                                 // 12
  virtual int IsWysiwyg();                                                                // 13
  virtual int ShowMaskBorders();                                                          // 14
  // Bits of the kinds drawn: 1 symbols, images and external objects; 2
  // strings and paragraphs; 4 lines, bearing lines and sectors; 8 regions;
  // 16 soundings.
  virtual int GetShowMode();                                                              // 15
  virtual platform::gdi::COLORREF GetSpatialColor();                                      // 16
  // The substitute colour of features whose colour text is one line feed.
  virtual platform::gdi::COLORREF GetEditColor();                                         // 17
  virtual int ChartToDevice(const PointD& in, PointD* out);                               // 18
  virtual int ChartToView(const PointD& in, PointD* out);                                 // 19
  virtual int ViewToChart(const PointD& in, PointD* out);                                 // 20
  virtual void GetVisibleRect(platform::gdi::RECT* rect);                                 // 21
  virtual double GetViewScale();                                                          // 22
  virtual double GetViewResolution();                                                     // 23
  virtual _chart_* GetActiveChart();                                                      // 24
  virtual int BeginViewTransform();                                                       // 25
  virtual void EndViewTransform();                                                        // 26
  virtual void BuildMaskAreas(ToolHeap* heap, std::vector<const CutterAreaPool*>* cutPools);           // 27
  virtual int DrawMaskBorders(platform::gdi::HDC dc, const std::vector<const CutterAreaPool*>& cutPools);  // 28
  virtual void WriteMessage(const char* text);                                            // 29
  // Margins of symbol and text masks, hundredths of a millimetre.
  virtual int GetSymbolMaskMarginX();                                                     // 30
  virtual int GetSymbolMaskMarginY();                                                     // 31
  virtual int GetTextMaskMarginX();                                                       // 32
  virtual int GetTextMaskMarginY();                                                       // 33
  virtual int IsWarnOnDraw();                                                             // 34
  virtual int GetHighlight(std::int32_t row);                                             // 35
  virtual int AcceptFeature(platform::gdi::HDC dc, _chart_* chart, std::int32_t row, int highlight,
                            PCDrawer* drawer);                                            // 36
  // A user drawing procedure of a graphic element; text is its 1024-byte
  // result buffer (null when no result is wanted). 1: draw as usual.
  virtual int CallUserDraw(platform::gdi::HDC dc, _chart_* chart, std::int32_t row, int highlight, PCDrawer* drawer,
                           const char* procedure, char* text);                            // 37

  // The borders a symbol, string or sounding feature masks with, measured in
  // hundredths of a millimetre; 1 when measured, 0 for other classes.
  // Without margins: the plain boxes the drawer gives each glyph (four
  // corners each), a symbol measured whole.
  int GetStringBorder(_chart_* chart, std::int32_t row, StringBorders* borders, bool withMargins = true);
  // The boxes of what is drawn for a symbol, string, sounding or paragraph
  // feature (plain glyph boxes, no mask margins): what a click on the drawn
  // object meets. 1 when measured, 0 for other classes.
  int GetDrawnBorders(_chart_* chart, std::int32_t row, StringBorders* borders);
  // The clip mask and the cut mask of a colour in the current pass, or null.
  const CutterAreaPool* FindClipMask(const char* name) const;
  const MaskCutter* FindCutMask(const char* name) const;
  const std::vector<CutterAreaPool>& featureMaskPools() const { return m_featureMaskPools; }
  const std::vector<CutterAreaPool>& clipMasks() const { return m_clipMasks; }
  const std::vector<MaskCutter>& cutMasks() const { return m_cutMasks; }

  _chart_* chart() const { return m_chart; }
  ZizEdovive* view() const { return m_view; }
  const std::vector<std::int32_t>& drawList() const { return m_drawList; }
  const std::vector<std::int32_t>& levels() const { return m_levels; }

 protected:
  // The drawer GetStringBorder measures with: hundredths of a millimetre,
  // points mapped unchanged, no direct mode.
  virtual std::unique_ptr<PCDrawer> CreateBorderDrawer();
  // Sets the view and the visible rectangle of a pass from its context.
  void takeViewFrom(const DrawContext* context);
  // Whether the feature is drawn at the view's scale outside WYSIWYG mode:
  // extent (when tested) and scale band.
  bool passesExtentAndScale(ChFeature* feature, const GraphDict_t* dict, const double* window, double viewScale,
                            double chartScale);
  // Draws the mask shape of a symbol feature (its inline "k{...}" part or
  // its symbol's linked element) into borders; false when the symbol has
  // none and is measured whole.
  bool measureSymbolShape(PCDrawer& drawer, _chart_* chart, ChFeature* feature, StringBorders* borders);
  // The mask window of a pass; false when it cannot be had.
  bool maskWindow(bool wysiwyg, double* window);
  // A mask polygon placed on the device from its anchor (factor f).
  bool placeOnDevice(const CutterArea& area, double factor, CutterArea* placed);

  std::vector<CutterAreaPool> m_featureMaskPools;
  // Chart to view and view to chart, prepared on first use in a pass.
  bool m_chartToViewReady = false;
  GeodTransformFunction m_chartToViewFunction = nullptr;
  GeodTransform m_chartToView;
  bool m_viewToChartReady = false;
  GeodTransformFunction m_viewToChartFunction = nullptr;
  GeodTransform m_viewToChart;
  std::int32_t m_drawListChecksum = 0;
  ZizEdovive* m_view = nullptr;
  // The view projection of the pass (the paint's own copy when it has one).
  const GeodProjection* m_viewProjection = nullptr;
  _chart_* m_chart;
  DrawClipBox m_visibleRect;
  std::vector<std::int32_t> m_drawList;  // rows + 1 in drawing order
  std::vector<std::int32_t> m_levels;    // at most kMaxDisplayLevels, ascending
  std::vector<CutterAreaPool> m_clipMasks;
  std::vector<MaskCutter> m_cutMasks;
};

// The plain engine the workbench names PCOutput: the interface's answers.
class PCOutput : public PCOutputI {
 public:
  using PCOutputI::PCOutputI;
};

// Whether the chart is a paper chart: the paper-chart dictionary is its only
// dictionary.
bool IsPaperChart(const _chart_* chart);

// The chart handler of an attached engine (the engine is the user data).
int PaperChartEngineHandler(void* context, void* engine, int code, int previous, int* status);

// Results of AttachOutputEngine besides 0 and the registration's code.
inline constexpr int kAttachNullArgument = 4001;
inline constexpr int kAttachLibraryNotOpened = 10017;

// Attaches an engine to a chart with the graphic library of path: the
// chart's previous dictionary is taken out and closed and its previous
// engine removed; the library is opened with the unit factor 35.2777…; the
// engine is registered as "PaperOutputEngine" with priority 0 and only then
// the dictionary stored in the chart. A refused registration frees both and
// returns the registration's code.
int AttachOutputEngine(_chart_* chart, const char* libraryPath, std::unique_ptr<PCOutputI> engine);

// Releases the objects that image and external-object features cache in
// attribute 1681 and removes the attribute; the feature table's change
// counter is left as it was, so this is no change of the chart. With
// deleteObjects false only the attributes are removed.
void ReleaseFeatureObjects(_chart_* chart, bool deleteObjects = true);

}  // namespace output
