#pragma once
// Label requests collected while a chart's items are drawn and placed when
// its paint ends: point labels are placed clear of the labels placed before
// them (moved once vertically, or dropped), line labels are drawn along the
// longest stretch of their line that placed labels leave free. The newest
// request is placed first.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"
#include "presentation/draw/draw_context.h"
#include "presentation/draw/label_tree.h"
#include "presentation/draw/text_primitives.h"

// The text record of a label (the kind-10 record of its word).
struct LabelTextRecord {
  std::uint32_t colour = 0;
  std::int16_t dx = 0;
  std::int16_t dy = 0;
  std::uint32_t alignment = 0;  // device text-alignment flags
  std::uint32_t styleWord = 0;
  std::uint32_t stringWord = 0;
  std::uint16_t layout = 0;
};

// How a line label is laid along its line (the text-along-line effects, with
// the halo and the label tree filled in at drawing time).
struct LabelAlongLine {
  std::int32_t mode = 0;            // the effects' kind flag
  std::int32_t keepWhole = 0;       // the view's along-line flag: no shortening
  std::int32_t offsetFromLine = 0;
};

class CTextOnBase {
 public:
  CTextOnBase(std::u16string text, const LabelTextRecord& record, const platform::gdi::LOGFONTA& logFont)
      : m_text(std::move(text)), m_record(record), m_logFont(logFont) {}
  virtual ~CTextOnBase() = default;
  CTextOnBase(const CTextOnBase&) = delete;
  CTextOnBase& operator=(const CTextOnBase&) = delete;

  virtual void draw(const TextEffects& halo, LabelTree& tree, DrawContext& context) = 0;

  const std::u16string& text() const { return m_text; }
  const LabelTextRecord& record() const { return m_record; }
  const platform::gdi::LOGFONTA& logFont() const { return m_logFont; }

 protected:
  std::u16string m_text;
  LabelTextRecord m_record;
  platform::gdi::LOGFONTA m_logFont;
};

class CTextOnPoints : public CTextOnBase {
 public:
  CTextOnPoints(std::vector<DrawPoint> points, int dx, int dy, std::u16string text, const LabelTextRecord& record,
                const platform::gdi::LOGFONTA& logFont)
      : CTextOnBase(std::move(text), record, logFont), m_points(std::move(points)), m_dx(dx), m_dy(dy) {}
  void draw(const TextEffects& halo, LabelTree& tree, DrawContext& context) override;

 private:
  std::vector<DrawPoint> m_points;
  int m_dx;
  int m_dy;
};

class CTextAlongLine : public CTextOnBase {
 public:
  CTextAlongLine(std::vector<DrawPoint> points, int firstMode, int secondMode, const LabelAlongLine& along,
                 std::u16string text, const LabelTextRecord& record, const platform::gdi::LOGFONTA& logFont)
      : CTextOnBase(std::move(text), record, logFont),
        m_points(std::move(points)),
        m_firstMode(firstMode),
        m_secondMode(secondMode),
        m_along(along) {}
  void draw(const TextEffects& halo, LabelTree& tree, DrawContext& context) override;

 private:
  std::vector<DrawPoint> m_points;
  int m_firstMode;   // justification along the line
  int m_secondMode;  // vertical alignment
  LabelAlongLine m_along;
};

struct LabelPlacement {
  std::deque<std::unique_ptr<CTextOnBase>> requests;  // newest first
  LabelTree tree;
};

// A placement over the window, or over (-100000, -100000, 100000, 100000)
// without one; null without memory.
LabelPlacement* Draw_LabelCreatePlacement(const LabelRect* window);
void Draw_LabelFreePlacement(LabelPlacement* placement);
// Copies the text and the points into a new request at the front. Nothing
// happens without a placement or memory.
void Draw_LabelAddOnPoints(LabelPlacement* placement, const DrawPoint* points, std::int32_t count, int dx, int dy,
                           const char16_t* text, int length, const LabelTextRecord& record,
                           const platform::gdi::LOGFONTA& logFont);
void Draw_LabelAddAlongLine(LabelPlacement* placement, const DrawPoint* points, std::int32_t count, int firstMode,
                            int secondMode, const LabelAlongLine& along, const char16_t* text, int length,
                            const LabelTextRecord& record, const platform::gdi::LOGFONTA& logFont);

// The halo of placed texts: nine copies when the view asks for halos (view
// flag bit 11 for texts whose kind flag is set, bit 12 for the others), the
// label value as the halo colour.
inline constexpr std::uint32_t DRAW_VIEW_HALO_A = 1u << 11;
inline constexpr std::uint32_t DRAW_VIEW_HALO_B = 1u << 12;
TextEffects Draw_LabelHalo(std::uint32_t viewFlags, std::int32_t labelValue, DrawContext* context);

// Places and draws every request, newest first, with the halo: its colour,
// font and alignment applied per request. 0 (also without a placement).
int Draw_LabelDrawAllWith(LabelPlacement* placement, DrawContext* context, TextEffects halo);
// The same with the halo of the context's view: its flags and label value
// (no halo without a view).
int Draw_LabelDrawAll(LabelPlacement* placement, DrawContext* context);

// The rectangle a text takes at (x, y) with the alignment flags, its top
// trimmed by a fifth of its height; a point rectangle when the text cannot
// be measured.
LabelRect Draw_LabelTextRect(int x, int y, const char16_t* text, platform::gdi::HDC dc, int length,
                             platform::gdi::UINT alignment, int trim);
// 1 when the text may be placed at the position (which may move), its
// rectangle then taken in the tree; 0 when refused. Without a tree 1.
int Draw_LabelPlaceText(LabelTree* tree, DrawPoint* position, platform::gdi::HDC dc, const char16_t* text, int length,
                        platform::gdi::UINT alignment);
