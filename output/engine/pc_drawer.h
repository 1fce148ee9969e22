#pragma once
// The drawer of paper-chart features (PCDrawer): draws single features, and
// the primitives they are made of, onto a device context for one output
// engine, its owner. The engine makes one drawer per drawing pass; documents
// and script operations make drawers of their own for measuring and previews
// (the local drawers below). The virtual operations keep the order of the
// drawer's interface (slot numbers in the comments); the outline drawer
// replaces some of them.
//
// Colours: a "highlight" or "colour" argument of int type is -1 for the
// feature's own colours, otherwise a Windows colour in which the whole
// feature is drawn. Border lists: null to draw, else the text and symbol
// outlines are collected instead.

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "output/core/colour_text.h"
#include "output/core/drawing_messages.h"
#include "output/core/feature_attrs.h"
#include "output/engine/mask_records.h"
#include "output/engine/sounding_fonts.h"
#include "output/geometry/line_geometry.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"
#include "presentation/draw/draw_context.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_tree.h"
#include "support/tool/tool_heap.h"

namespace output {

class PCOutputI;
class InlineDescription;
struct StyledLineJob;

// Bytes of the occupied-label list.
inline constexpr std::size_t kDrawerScratchBytes = 32768;
// Bytes of one log line, terminator included.
inline constexpr std::size_t kDrawerMessageSize = 1024;

// Ways collected text borders are widened.
inline constexpr std::uint32_t kBorderNone = 0;
inline constexpr std::uint32_t kBorderScale = 1;    // scaled by (borderX, borderY)
inline constexpr std::uint32_t kBorderWiden = 2;    // widened by (borderX, borderY)
inline constexpr std::uint32_t kBorderOutline = 3;  // the outline of the glyph itself

// Text-alignment codes of labels: horizontal and vertical parts.
inline constexpr int kLabelLeft = 0;
inline constexpr int kLabelRight = 2;
inline constexpr int kLabelCentre = 6;
inline constexpr int kLabelTop = 0;
inline constexpr int kLabelBottom = 8;
inline constexpr int kLabelBaseline = 0x18;

// Half the width and half the height of a label of that size and length.
struct LabelBox {
  double halfWidth, halfHeight;
};
LabelBox EstimateLabelBox(double size, std::size_t characters);
// The outcode of a point against the rectangle (xmin, ymin, xmax, ymax):
// 1 left, 4 right, 2 above, 8 below; the point clamped to it.
int RectOutcode(const double* rect, PointD* clamped, const PointD& point);
// The polyline clipped to the rectangle, outside parts running along its
// border; out needs room for three points per input point. The output count.
int ClipPolylineToRect(const double* rect, int count, const PointD* in, PointD* out);
// A wide text with a new font (bold, italic, strike-out, underline and white
// halo from the style bits) at (x, y) in the colour.
void DrawLabelText(platform::gdi::COLORREF colour, int x, int y, const char* face, double size, int escapement,
                   int alignment, std::u16string_view text, std::uint32_t styleBits, platform::gdi::HDC dc);

// The font of single characters: height rounded half up (negative: the em
// height), escapement and orientation alike, the default character set, at
// most 32 characters of the face.
platform::gdi::HFONT makeCharFont(double height, int escapement, int weight, int italic, int underline,
                                  int strikeOut, std::string_view face);

// 1 when both boxes are given and the double box (x1, y1, x2, y2) overlaps
// the integer one, edges included.
int BoxesOverlap(const double* box, const std::int32_t* rect);

struct StringLayout;

class PCDrawer : public PCDrawerBase {
 public:
  explicit PCDrawer(PCOutputI* owner);
  PCDrawer(const PCDrawer&) = delete;
  PCDrawer& operator=(const PCDrawer&) = delete;

  // ---- Services: mapping, chart set-up, visibility, messages
  virtual int ChartToDevice(double x, double y, PointD* out);                                     // 0
  virtual int MapPoint(const PointD& in, PointD* out);                                            // 1
  virtual int UnmapPoint(const PointD& in, PointD* out);                                          // 2
  virtual int IsVisible(platform::gdi::HDC dc, _chart_* chart, const ChElementRef* geometry);     // 3
  virtual int RectVisible(platform::gdi::HDC dc, const platform::gdi::RECT* rect);                // 4
  virtual void PutMessage(const char* text);                                                      // 5
  // Formats and passes the line on when the owner wants draw warnings; 1
  // when passed on, else 0.
  virtual int Message(const char* format, ...) __attribute__((format(printf, 2, 3)));             // 6

  // ---- Primitives
  virtual int DrawPolyPolygon(platform::gdi::HDC dc, const platform::gdi::COLORREF* colour,
                              const platform::gdi::POINT* points, const std::int32_t* ringSizes, int ringCount);  // 7
  virtual void DrawGlyphs(platform::gdi::HDC dc, int x, int y, const char16_t* text, int count,
                          const platform::gdi::COLORREF* colour, double orientation, double slant, int mirror);  // 8
  virtual int DrawCharAt(platform::gdi::HDC dc, const char* face, double height, double angle, int italic,
                         double slant, int flags, const PointD& position, const GraphColour* colour,
                         char16_t character, StringBorders* borders);                                     // 9
  virtual int DrawSymbolChar(platform::gdi::HDC dc, int featureNumber, const char* styleName, GraphDict_t* dict,
                             const DictNode* part, _xy_ anchor, const GraphColour* colour, double offsetX,
                             double offsetY, double size, double orientation, int mirror, double slant,
                             StringBorders* borders);                                                     // 10
  virtual int DrawPolyline(platform::gdi::HDC dc, const platform::gdi::COLORREF* colour, double width, int count,
                           const PointD* points, int dashCount, const double* dashes, int lineFlags);     // 11
  virtual void DrawCharsAlong(platform::gdi::HDC dc, const platform::gdi::COLORREF* colour, int length,
                              const char16_t* text, int entryCount, const double* entries, const char* face,
                              double height, int first, int weight, int italic, int strikeOut, int underline,
                              double slant, StringBorders* borders);                                      // 12
  virtual void DrawPlacedChars(platform::gdi::HDC dc, const platform::gdi::COLORREF* colour, int length,
                               const char16_t* text, int entryCount, const double* entries, const char* face,
                               double height, int first, int weight, int italic, int strikeOut, int underline,
                               double slant, double spacing);                                             // 13
  // The clip region when the mask of that colour is subtracted, else null.
  virtual platform::gdi::HRGN ClipToMask(platform::gdi::HDC dc, const char* colourName);        // 14
  virtual void EndClip(platform::gdi::HDC dc, platform::gdi::HRGN region);                      // 15
  virtual int DrawStyledLine(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, int count,
                             const PointD* points, int highlight, double phase, double partLength,
                             StringBorders* borders);                                                     // 16
  virtual void DrawSounding(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, int count,
                            const PointD* points, int colour, StringBorders* borders);                    // 17
  virtual void BeginChart(platform::gdi::HDC dc, _chart_* chart);                                // 18

  // ---- Features and samples
  virtual void DrawSymbolAt(platform::gdi::HDC dc, GraphDict_t* dict, const char* name, int x, int y);      // 19
  virtual int DrawSymbol(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour,
                         StringBorders* borders);                                                         // 20
  virtual int PC_DrawLine(platform::gdi::HDC dc, GraphDict_t* dict, const char* styleName, int count,
                          const _xy_* points);                                                            // 21
  virtual void DrawLineParts(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour,
                             StringBorders* borders);                                                     // 22
  virtual void DrawBline(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour,
                         StringBorders* borders);                                                         // 23
  virtual void DrawString(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour,
                          StringBorders* borders);                                                        // 24
  virtual void DrawNameText(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, const char* text,
                            int colour);                                                                  // 25
  virtual void DrawSector(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour,
                          StringBorders* borders);                                                        // 26
  virtual void DrawSoundingFeature(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour,
                                   StringBorders* borders);                                               // 27
  virtual void DrawParagraph(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour,
                             StringBorders* borders);                                                     // 28
  virtual int DrawRegionSample(platform::gdi::HDC dc, GraphDict_t* dict, const char* styleName, int width,
                               int height);                                                               // 29
  virtual void DrawRegion(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, platform::gdi::HRGN clip,
                          const platform::gdi::POINT* points, const std::int32_t* ringSizes, int ringCount,
                          int colour, int checkVisibility);                                               // 30
  virtual void DrawAreaFeature(DrawContext* context, _chart_* chart, ChFeature* feature, int colour);       // 31
  virtual void DrawImage(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, int highlight);         // 32
  virtual void DrawExtObject(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, int highlight);     // 33
  virtual void DrawOffsetLeader(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature,
                                platform::gdi::COLORREF colour);                                          // 34
  virtual ~PCDrawer();                                                                            // 35

  // Trims the polyline to the stretch the lengths occupy (start and end
  // offsets, alignment 1 to 3 with room to spare), maps it to the device in
  // place and tests it against the inclusive rectangle (x1, y1, x2, y2): any
  // point inside or a segment across a diagonal, or with allInside every
  // point. 1 when the test passes.
  int FitAndTestPolyline(platform::gdi::HDC dc, int lengthCount, double* lengths, int count, PointD* points,
                         double start, double end, int alignment, const std::int32_t* rect, int allInside);
  // Strokes one polyline (chart coordinates, device units in direct mode):
  // start and end offsets (positive start trims, negative extends; negative
  // end trims, positive extends), placement mode 1 to 3 with room to spare,
  // broken at the cut mask with the pattern's phase kept, offset to the side
  // segment by segment, and drawn with DrawPolyline.
  int StrokeDashedPolyline(platform::gdi::HDC dc, platform::gdi::COLORREF colour, int dashCount,
                           const double* dashes, double width, int count, const PointD* points, double start,
                           double end, double side, int mode, std::uint32_t flags);
  // Lays a run of characters out along a polyline (placement mode 1 start,
  // 2 centre, 3 end, 4 spread, other repeat; perpendicular offset; angle
  // 3600 keeps characters upright; characters under the cut mask hidden)
  // and draws them, or collects their borders. styleCodes is a counted byte
  // list (1 bold, 2 italic, 3 strike-out, 4 underline, 5 light) or null.
  virtual void PlaceTextAlongLine(platform::gdi::HDC dc, const platform::gdi::COLORREF* colour,
                                  std::u16string_view text, const double* widths, const double* advances, int count,
                                  const PointD* points, const char* face, double height, double start, double end,
                                  int first, int mode, double offset, double angle, const std::uint8_t* styleCodes,
                                  double slant, double spacing, StringBorders* borders);
  // DrawGlyphs honouring the context's text alignment (glyph drawing puts
  // each origin at the point).
  void DrawGlyphsAligned(platform::gdi::HDC dc, int x, int y, const char16_t* text, int count,
                         const platform::gdi::COLORREF* colour, double orientation, double slant, int mirror);
  // Glyphs filled from their outline in the text colour; 1 when a glyph cannot be had.
  int DrawFilledGlyphs(const char16_t* text, int count, int x, int y, double orientation, double slant, int mirror,
                       platform::gdi::HDC dc);
  int DrawBitmapGlyphs(platform::gdi::HDC dc, const char16_t* text, int count, int x, int y, double orientation,
                       double slant, int mirror);
  // Borders of characters at (x, y) turned by angle (radians), by the
  // drawer's border mode, appended to borders instead of drawing.
  void CollectGlyphBorders(platform::gdi::HDC dc, double x, double y, double angle, int flags, double slant,
                           const char16_t* text, int count, StringBorders* borders);
  // Whether any of the box spanned by two device points, grown by margin, is visible.
  int IsBoxVisible(platform::gdi::HDC dc, double x1, double y1, double x2, double y2, double margin);

  // ---- Hit tests: 1 when the feature as drawn touches the inclusive device
  // rectangle rect (x1, y1, x2, y2) in mode 0, or lies inside it in any
  // other mode; else 0. smallest is the minSize of the measurement.
  int HitTestImage(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, const std::int32_t* rect, int mode);
  int HitTestPolyline(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, int count, const PointD* points,
                      double phase, double smallest, const std::int32_t* rect, int mode);
  int HitTestLine(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, double smallest,
                  const std::int32_t* rect, int mode);
  int HitTestBline(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, double smallest,
                   const std::int32_t* rect, int mode);
  int HitTestSector(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, double smallest,
                    const std::int32_t* rect, int mode);

  PCOutputI* owner() const { return outputEngine; }

  // ---- Frame fields, in the drawer's order
  std::int32_t outlineMode = 0;      // the current feature is drawn hollow
  std::int32_t extentWidth = 0;      // device size of the chart's extent
  std::int32_t extentHeight = 0;
  std::int32_t viewWidth = 0;        // device size of the visible rectangle
  std::int32_t viewHeight = 0;
  ToolHeap* heap = nullptr;          // scratch memory of all operations
  double minSize = 4.0;              // device sizes below it are left out
  double unitsPer001mm = 1.0;        // device units per 0.01 mm of paper at the chart's scale
  double unitsPerPoint = 1.0;        // device units per typographic point at the chart's scale
  double paperFactor = 1.0;          // paper offsets to device units in direct mode, else 1
  double scaleFactor = 1.0;          // display scale / chart scale in direct mode, else 1
  double borderX = 1.0;              // widening of collected borders (see borderMode)
  double borderY = 1.0;
  std::int32_t deviceMode = 1;       // 1 in a drawing pass, 0 for local drawers
  std::int32_t directMode = 0;       // map points by identity, offsets in device units
  std::int32_t visibilityTest = 1;   // IsVisible tests the device rectangle only when set
  std::uint32_t borderMode = kBorderNone;
  const platform::gdi::POINT* hitPoint = nullptr;  // the point under the cursor of a hit test
  const MaskCutter* cutMask = nullptr;             // the cut mask of the colour being drawn
  std::string nameText;              // shown in the drawing-exception log line
  std::int32_t usePlainPens = 1;     // polylines may use a plain system pen
  PCOutputI* outputEngine;
  std::uint32_t labelMode = 0;       // line-label mode
  std::int32_t labelPointCount = 0;  // points in the occupied label list
  void* occupied = nullptr;          // kDrawerScratchBytes on heap, or null

 protected:
  // The colour record of the colour a style or symbol part is drawn in,
  // while it draws (null otherwise): the primitives receive only its Windows
  // colour; drawers that write colours as text read its name and CMYK here.
  const GraphColour* drawnColour = nullptr;
  // The chart's graphic dictionary, or null.
  static GraphDict_t* dictionaryOf(const _chart_* chart);
  // The colour of a text drawn in its style's colour (colour < 0 only; a
  // given colour is taken as it is): the colour text of the attributes, the
  // edit colour drawn hollow for "\n", the default with a log line when there
  // is none, red with a log line when the text names no colour.
  // With record, the record of the colour read from a text (its name buffer
  // receives the name, or the colour code); its rgb is -1 otherwise.
  platform::gdi::COLORREF textColour(std::int32_t colour, const char* colourText, const GraphDict_t* dict,
                                     int number, DrawingMessage noColour, DrawingMessage unknownColour,
                                     const char* defaultColour, GraphColour* record = nullptr);
  // Makes a colour record the drawn colour for the scope's lifetime.
  class DrawnColourScope {
   public:
    DrawnColourScope(PCDrawer& drawer, const GraphColour* record)
        : m_drawer(drawer), m_outer(drawer.drawnColour) {
      drawer.drawnColour = record;
    }
    ~DrawnColourScope() { m_drawer.drawnColour = m_outer; }
    DrawnColourScope(const DrawnColourScope&) = delete;
    DrawnColourScope& operator=(const DrawnColourScope&) = delete;

   private:
    PCDrawer& m_drawer;
    const GraphColour* m_outer;
  };
  // Start, end and side offset of one style part.
  struct PartPlacement {
    double start, end, side;
  };
  int drawPlainLine(const StyledLineJob& job);
  int drawStyle(const StyledLineJob& job, const DictNode* style, InlineDescription& description);
  int drawStylePart(const StyledLineJob& job, const DictNode* style, const DictNode* part);
  int drawCharacterPart(const StyledLineJob& job, const DictNode* part, platform::gdi::COLORREF colour,
                        PartPlacement placement, const char* face, double fontHeight, std::int16_t codePage);
  int drawDashPart(const StyledLineJob& job, const DictNode* part, bool main, platform::gdi::COLORREF colour,
                   PartPlacement placement);
  // The polyline offset for a part's side offset and the feature's parallel
  // distance; the side offset left for the stroke.
  std::vector<PointD> sideAdjusted(const std::vector<PointD>& points, const DictNode* part, double side,
                                   double distance, double* remainingSide);
  int strokeSideSegments(platform::gdi::HDC dc, platform::gdi::COLORREF colour, double width,
                         const std::vector<PointD>& piece, double side, const std::vector<double>& pattern,
                         std::uint32_t flags);
  int drawSamplePart(platform::gdi::HDC dc, GraphDict_t* dict, const DictNode* part, const std::vector<PointD>& line);
 public:
  // Line labels: the mode of road maps and the list of labels drawn.
  int SetLabelMode();
  void ClearLabelMode();
  // Labels each visible stretch of a device polyline on the page.
  void LabelClippedLine(platform::gdi::HDC dc, std::u16string_view text, int count, const PointD* points,
                        const char* face, double size, int alignment, std::uint32_t styleBits,
                        platform::gdi::COLORREF colour);
  // One label at half the polyline's length when the line is long enough.
  void PlaceLineLabel(platform::gdi::HDC dc, std::u16string_view text, int count, const PointD* points,
                      const char* face, double size, int alignment, std::uint32_t styleBits,
                      platform::gdi::COLORREF colour);
  // One label at a distance along the polyline unless it crosses an earlier one.
  void DrawLineLabel(platform::gdi::HDC dc, platform::gdi::COLORREF colour, int count, const PointD* points,
                     double distance, const char* face, double size, int alignment, std::uint32_t styleBits,
                     std::u16string_view text);

 protected:
  template <typename PartDrawer>
  bool forEachLinePart(_chart_* chart, std::int32_t line, PartDrawer&& drawPart);
  void drawStringText(const StringLayout& layout, ChElementRef geometry);
  void placeStringLabels(const StringLayout& layout, ChElementRef geometry);
  void hatchRegionPart(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, const DictNode* part,
                       const RegionAttrs& attrs, platform::gdi::COLORREF colour, platform::gdi::HRGN clip, int number);
  // Makes the region's rings (logical points) the clip, within the current
  // one (clip, restored on failure): false when nothing of the region is left
  // to draw, else true with the region made for it in area (the caller
  // restores clip and deletes it; null: nothing to restore).
  virtual bool ClipToRegionArea(platform::gdi::HDC dc, platform::gdi::HRGN clip, const platform::gdi::POINT* points,
                                const std::int32_t* ringSizes, int ringCount, platform::gdi::HRGN* area);
  void drawStyledRegion(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, platform::gdi::HRGN clip,
                        const platform::gdi::POINT* points, const std::int32_t* ringSizes, int ringCount, int colour,
                        const DictNode* style, const RegionAttrs& attrs, InlineDescription& description);
  // The rings of an area in device units, clipped to the page; 0 when its
  // first ring collapses.
  int BuildAreaRings(_chart_* chart, std::int32_t area, const double* page, std::vector<platform::gdi::POINT>* points,
                     std::vector<std::int32_t>* ringSizes);
  // A text's device rectangle passes the hit point (when one is held) and
  // is visible on the device context.
  bool textAreaShows(platform::gdi::HDC dc, const platform::gdi::RECT& rect);
  // Runs a user procedure of a symbol or part; 0 suppresses it and a "#"
  // answer replaces the element (when replacement is given).
  int runSymbolProcedure(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour, const char* name,
                         InlineDescription* replacement, const DictNode** element);
  // The node of a bearing line or sector feature when it is drawn at all
  // (lines shown or a colour given, point geometry).
  bool arcFeatureAnchor(_chart_* chart, ChFeature* feature, int colour, PointD* anchor);
  // The two ends of a bearing line from the node (device units in direct mode).
  bool bearingLineEnds(_chart_* chart, const PointD& node, double angle, double length, PointD* line);
  // Calls part with each connected part of the line (device units in
  // direct mode), the length walked before it (skipped edges included) and
  // its own length, until part answers true.
  bool walkLineParts(_chart_* chart, std::int32_t line,
                     const std::function<bool(std::vector<PointD>& part, double before, double length)>& part);

 private:
  SoundingFonts soundingFonts;  // measured once per drawer
};

// A drawer that works in hundredths of a millimetre without a view: one
// device unit per 0.01 mm, 35.2777… per point, points mapped unchanged. The
// text-border measurements of the engine (direct mode off) and of the
// script operation (direct mode = not WYSIWYG) use it.
class BorderLocalDrawer : public PCDrawer {
 public:
  BorderLocalDrawer(PCOutputI* owner, std::int32_t direct);
  int MapPoint(const PointD& in, PointD* out) override;
};

// A drawer at the device context's own resolution: points given in 0.01 mm
// are scaled to device units (the style samples).
class DeviceLocalDrawer : public PCDrawer {
 public:
  DeviceLocalDrawer(PCOutputI* owner, platform::gdi::HDC dc);
  int MapPoint(const PointD& in, PointD* out) override;
};

}  // namespace output
