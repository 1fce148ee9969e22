#pragma once
// The per-paint drawing context, its state and its device. Every drawing
// function of the library reports through the state's last error and goes
// on with the next word or item. Paints fill the rest of these records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"
#include "presentation/draw/draw_geometry.h"
#include "presentation/draw/poly_buffer.h"
#include "support/tool/tool_heap.h"

struct PresentationLibrary;
struct DisplayGroupTable;
struct ChartDrawRecord;
struct ZizEdovive;
struct GeodProjection;
struct LabelPlacement;
struct ClipPiece;

// One edge of the chart being drawn in the per-paint edge cache: its
// clipped pieces are made once and handed to every feature that uses it.
inline constexpr std::uint8_t DRAW_EDGE_CACHED = 0x1;
inline constexpr std::uint8_t DRAW_EDGE_FORWARD = 0x2;  // the pieces run from the edge's first vertex
struct DrawEdgeCacheEntry {
  std::uint8_t flags = 0;
  std::int32_t pieceCount = 0;
  ClipPiece* head = nullptr;  // on the per-chart heap
};

struct DrawState {
  ToolHeap* heap = nullptr;  // the paint heap: clip pieces and indexes, freed whole
  // The presentation drawing's current object, copied into every clip piece.
  std::uint8_t objectKind = 0;
  std::int32_t clipPieceCount = 0;  // clip pieces made during the paint
  std::int32_t objectRow = 0;
  std::int32_t objectIndex = 0;
  std::uint32_t flags = 0;    // the paint target's flags
  std::int32_t lastError = 0;
  std::int32_t argument = 0;  // the paint target's argument
  const DisplayGroupTable* groups = nullptr;  // the display-group table in force
  // An area part was refused as too long: told once, after the paint.
  bool segmentTooLong = false;
};

inline constexpr int DRAW_DIGITS_FONTS = 2;
inline constexpr int DRAW_PATTERN_FONTS = 3;  // "tVEditor Patterns" at 24, 32 and 64 pixels
inline constexpr int DRAW_SYMBOL_FONTS = 7;   // "DX90-1" to "DX90-7"

struct DrawDevice {
  std::byte* scratch = nullptr;  // for the presentation drawing; not initialised
  std::size_t scratchBytes = 0;
  DrawClipBox clipBox;  // the paint rectangle
  platform::gdi::HDC dc = nullptr;
  std::array<platform::gdi::HFONT, DRAW_DIGITS_FONTS> digitsFonts{};
  std::array<platform::gdi::HFONT, DRAW_PATTERN_FONTS> patternFonts{};
  std::array<platform::gdi::HFONT, DRAW_SYMBOL_FONTS> symbolFonts{};
  LabelPlacement* labels = nullptr;  // the label placement of the chart being drawn
  DrawPolyBuffer polyBuffer;
  std::int16_t areaFlag = 0;  // -1 while an area item is drawn
  std::int32_t extra = 0;     // the paint target's extra word
  // The library of the chart being drawn: its styles' palette colours are
  // offset by its palette offset.
  PresentationLibrary* library = nullptr;
  std::uint8_t geometryTag = 0;  // what the last feature gathering left
};

// What the last made pen and brush were made from: the style record's 8
// bytes, the colour with the library's palette offset added.
struct DrawStyleDescriptor {
  std::uint32_t first = 0;   // the colour; 0xFFFFFFFF at paint start, so the first record makes an object
  std::uint32_t second = 0;  // style and width of a pen, pattern of a brush
  friend bool operator==(const DrawStyleDescriptor&, const DrawStyleDescriptor&) = default;
};

// The GDI objects of one kind a context works with.
template <typename Handle>
struct DrawObjectSlots {
  Handle made;      // made from the descriptor
  Handle selected;  // selected into the device context now
  Handle prior;     // what the device context had before the paint
  Handle stock;     // the null pen, the null brush, the system font
  // Made objects replaced since: deleted once another object is selected
  // (one still selected after a failed selection waits for a later one).
  std::vector<Handle> toDelete;
};

struct DrawContext {
  DrawState* state = nullptr;
  DrawDevice* device = nullptr;
  ChartDrawRecord* chart = nullptr;  // the chart being drawn
  ZizEdovive* view = nullptr;
  // The paint's own copy of the view projection: chart set-ups move its wrap
  // longitude, and paints side by side must not see each other's.
  GeodProjection* viewProjection = nullptr;
  DrawStyleDescriptor penDescriptor{0xFFFFFFFF, 0};
  DrawStyleDescriptor brushDescriptor{0xFFFFFFFF, 0};
  platform::gdi::LOGFONTA fontDescriptor;
  DrawObjectSlots<platform::gdi::HPEN> pens;
  DrawObjectSlots<platform::gdi::HBRUSH> brushes;
  DrawObjectSlots<platform::gdi::HFONT> fonts;
  std::uint32_t textColour = 0;
  std::int32_t edgeCount = 0;             // edge records of the chart being drawn
  DrawEdgeCacheEntry* edgeCache = nullptr;  // one entry per edge, on the per-chart heap
  ToolHeap* chartHeap = nullptr;          // destroyed after each chart
  std::int32_t pieceCount = 0;            // pieces gathered by one feature drawing
};

// The state's last error; DRAW_ERR_NULL for a null context.
int Draw_GetError(const DrawContext* context);
// Stores the code as the state's last error and returns it; DRAW_ERR_NULL
// for a null context.
int Draw_SetError(int code, DrawContext* context);
// The value at a 1-based index of the display-group table in force; 0 for an
// index of 0 or below, past the table, or without a table.
std::int32_t Draw_GetGroupValue(int index, const DrawContext* context);
