#pragma once
// Drawing the presentation words of kinds 1 to 6 with the geometry gathered
// for their feature: point symbols, line styles, lines of glyphs, area
// fills, lines hanging from points and arcs around them; and the anchors
// that symbols and values use on lines and areas.
//
// Every routine takes the drawing context, the word's library record, the
// geometry tag (feature_geometry.h), the geometry reference count and the
// item (may be null) and returns the context's last error: DRAW_ERR_NULL
// without context, device or chart record, DRAW_ERR_BAD_ARGUMENT without
// geometry. Errors are stored in the context; drawing goes on.

#include <cstdint>
#include <vector>

#include "chart/model/feature_types.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/draw/feature_geometry.h"
#include "presentation/draw/pres_records.h"
#include "presentation/draw/word_records.h"

// The declutter limits of the view (ViewDrawSettings::declutterLimits).
inline constexpr int DRAW_DECLUTTER_SYMBOLS = 0;  // symbols, lines from points, arcs
inline constexpr int DRAW_DECLUTTER_VALUES = 1;   // soundings and values
inline constexpr int DRAW_DECLUTTER_LINES = 2;    // line styles and lines of glyphs
inline constexpr int DRAW_DECLUTTER_TEXTS = 3;

// View flags the word drawing reads.
inline constexpr std::uint32_t DRAW_VIEW_CENTRE_LABELS = 1u << 2;  // symbols and values at area centres

// Symbol words: bits 13 to 21 turn the glyph (degrees), bit 22 with the view.
inline constexpr int DRAW_SYMBOL_ROTATION_SHIFT = 13;
inline constexpr std::uint32_t DRAW_SYMBOL_ROTATION_MASK = 0x1FF;
inline constexpr std::uint32_t DRAW_SYMBOL_TURNS_WITH_VIEW = 1u << 22;
inline constexpr std::uint32_t DRAW_SYMBOL_NOT_DRAWN = 1u << 23;

// Sizes scaled with the chart are divided by the scale ratio, at least this.
inline constexpr double DRAW_SMALLEST_SCALE_RATIO = 0.6;

// At most this many anchors per word, and points per area part.
inline constexpr int DRAW_MAX_ANCHORS = 1024;
inline constexpr std::int32_t DRAW_MAX_PART_POINTS = 0xBFFFF;
inline constexpr const char* DRAW_SEGMENT_TOO_LONG_TEXT = "Segment too long";

// Minimum sizes of areas that get anchors.
inline constexpr std::int32_t DRAW_SYMBOL_ANCHOR_SIZE = 80;

// Feature classes whose shared outline pieces an area's line style leaves
// to them.
inline constexpr std::uint16_t DRAW_OUTLINE_OWNER_CLASSES[] = {30, 122, 24, 115};
inline constexpr std::int32_t DRAW_MAX_OUTLINE_USERS = 5120;
// True while an area is drawn (the context's area flag) and a feature other
// than the row's, of one of those classes, uses the piece's edge: the piece
// is that feature's to draw.
bool Draw_OutlineLeftToOwner(const DrawContext* context, const ClipPiece* piece, std::int32_t row);

// Kind 1.
int Draw_Symbol(DrawContext* context, const DrawSymbolStyle* symbol, const std::uint8_t* tag, std::int32_t count,
                const PresItem* item);
// Kind 2; without item no special contours.
int Draw_LineStyle(DrawContext* context, const DrawLineStyle* style, const std::uint8_t* tag, std::int32_t count,
                   const PresItem* item);
// Kind 3.
int Draw_ComplexLine(DrawContext* context, const DrawPatternLineStyle* style, const std::uint8_t* tag,
                     std::int32_t count, const PresItem* item);
// Kind 4.
int Draw_AreaFill(DrawContext* context, const DrawAreaStyle* fill, const std::uint8_t* tag, std::int32_t count,
                  const PresItem* item);
// Kind 5: from every point a line by the offset (points only).
int Draw_PointLine(DrawContext* context, const DrawVectorItem* vector, const std::uint8_t* tag, std::int32_t count,
                   const PresItem* item);
// Kind 6: arcs around every point (points only).
int Draw_Arcs(DrawContext* context, const DrawArcItem* arcs, const std::uint8_t* tag, std::int32_t count,
              const PresItem* item);
// Kinds 7 and 9: DRAW_ERR_NOT_SUPPORTED (DRAW_ERR_BAD_ARGUMENT without geometry).
int Draw_NotDrawn(DrawContext* context, const std::uint8_t* tag, std::int32_t count);

// The line through the points in the style: a pen for styles up to 0, its
// character repeated along the line in the glyph-line font otherwise. 0, or
// DRAW_ERR_BAD_ARGUMENT for fewer than 2 points.
int Draw_Polyline(const DrawLineStyle* style, const DrawPoint* points, std::int32_t count, DrawContext* context);

// The anchors of an area's pieces for symbols and values (view flag bit 2
// only): the centroid of its first part and of every part lying outside
// the others, for parts at least minSize wide and high. Their number.
int Draw_AreaLabelPoints(std::vector<DrawPoint>* anchors, ClipPiece* pieces, DrawContext* context,
                         std::int32_t minSize);
// The middle points of the runs the pieces join into, at most limit.
int Draw_RunMiddlePoints(std::vector<DrawPoint>* anchors, const ClipPiece* pieces, int limit);

// An arc of the circle about the centre from the start angle to the end
// angle (radians); a tick when they meet with the end behind the start. 0,
// or 1 when the output failed.
int Draw_ArcAround(const DrawLineStyle* style, const DrawPoint& centre, int radius, double startAngle,
                   double endAngle, DrawContext* context);

// The part appender of the area output: the part's points added to the part
// being collected in the scratch buffer; DRAW_ERR_SEGMENT_TOO_LONG when the
// part would pass DRAW_MAX_PART_POINTS (told once after the paint).
struct DrawAreaCollector {
  DrawContext* context = nullptr;
  std::int32_t collected = 0;  // points of the part being collected
};
int Draw_CollectSegment(DrawPart* part, void* collector);

// The font of glyph lines: "DX90-1" at the view's symbol size (scaled with
// the chart when the view asks), 12 points without a chart record.
platform::gdi::LOGFONTA Draw_GlyphLineFont(const DrawContext* context);

// Whether the declutter limit of the kind lets the words through at the
// chart's scale ratio.
bool Draw_PassesDeclutter(const DrawContext* context, int limitIndex);

// A width or distance scaled with the chart: divided by max(ratio, 0.6) and
// rounded.
int Draw_ScaleWithChart(double value, const DrawContext* context);
