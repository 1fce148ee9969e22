/*
 * Collects text requests for labels and draws them later, keeping them apart through a tree of
 * occupied rectangles. Each request holds its own copy of points and text until the placement is
 * freed. Drawing builds the halo from the view's settings, sets font style and alignment for each
 * request, and then lets the request find its place. All requests of a placement share its tree,
 * so a text drawn earlier takes room from later ones.
 */
#include "presentation/draw/label_placement.h"

#include <new>

#include "platform/gdi/device_context.h"
#include "platform/gdi/text.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/draw/views.h"

namespace gdi = platform::gdi;

namespace {

// The alignments are compared as whole masked values, not bit by bit, because TA_CENTER (6)
// contains TA_RIGHT (2) and TA_BASELINE (24) contains TA_BOTTOM (8).
constexpr gdi::UINT kHorizontalAlignMask = 6;
constexpr gdi::UINT kVerticalAlignMask = 24;
constexpr int kHaloCopies = 9;
// The unshifted copy stands first, so a copy count of 1 draws just the plain text.
constexpr DrawPoint kHaloOffsets[kHaloCopies] = {{0, 0},   {1, -1}, {1, 0},  {1, 1},  {0, -1},
                                                 {0, 1},   {-1, -1}, {-1, 0}, {-1, 1}};

std::u16string copiedText(const char16_t* text, int length) {
  if (!text || length <= 0) return {};
  return std::u16string(text, static_cast<std::size_t>(length));
}

template <typename Request, typename... Arguments>
void pushRequest(LabelPlacement* placement, Arguments&&... arguments) {
  if (!placement) return;
  try {
    // New requests go to the front, so the last one added is drawn first and has first choice of
    // room. When memory runs out here the request is dropped.
    placement->requests.push_front(std::make_unique<Request>(std::forward<Arguments>(arguments)...));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

LabelPlacement* Draw_LabelCreatePlacement(const LabelRect* window) {
  auto* placement = new (std::nothrow) LabelPlacement;
  if (!placement) return nullptr;
  // The root rectangle bounds the tree; without a window it is made very wide instead.
  placement->tree.root.rect = window ? *window
                                     : LabelRect{-DRAW_LABEL_NO_WINDOW_EXTENT, -DRAW_LABEL_NO_WINDOW_EXTENT,
                                                 DRAW_LABEL_NO_WINDOW_EXTENT, DRAW_LABEL_NO_WINDOW_EXTENT};
  return placement;
}

void Draw_LabelFreePlacement(LabelPlacement* placement) { delete placement; }

void Draw_LabelAddOnPoints(LabelPlacement* placement, const DrawPoint* points, std::int32_t count, int dx, int dy,
                           const char16_t* text, int length, const LabelTextRecord& record,
                           const gdi::LOGFONTA& logFont) {
  if (!points || count <= 0) return;
  pushRequest<CTextOnPoints>(placement, std::vector<DrawPoint>(points, points + count), dx, dy, copiedText(text, length),
                             record, logFont);
}

void Draw_LabelAddAlongLine(LabelPlacement* placement, const DrawPoint* points, std::int32_t count, int firstMode,
                            int secondMode, const LabelAlongLine& along, const char16_t* text, int length,
                            const LabelTextRecord& record, const gdi::LOGFONTA& logFont) {
  if (!points || count <= 0) return;
  pushRequest<CTextAlongLine>(placement, std::vector<DrawPoint>(points, points + count), firstMode, secondMode, along,
                              copiedText(text, length), record, logFont);
}

TextEffects Draw_LabelHalo(std::uint32_t viewFlags, std::int32_t labelValue, DrawContext* context) {
  TextEffects halo;
  const bool halosA = viewFlags & DRAW_VIEW_HALO_A;
  const bool halosB = viewFlags & DRAW_VIEW_HALO_B;
  // Either flag asks for all nine copies; the main colour is left for Draw_LabelDrawAllWith to
  // fill in.
  halo.copyCount = halosA || halosB ? kHaloCopies : 1;
  halo.offsets = kHaloOffsets;
  halo.switchA = halosA ? -1 : 0;
  halo.switchB = halosB ? -1 : 0;
  halo.haloColour = static_cast<std::uint32_t>(labelValue);
  halo.context = context;
  return halo;
}

// The halo comes by value because its main colour changes with each request. The requests stay in
// the placement afterwards, so a second call would draw them against a tree already filled.
int Draw_LabelDrawAllWith(LabelPlacement* placement, DrawContext* context, TextEffects halo) {
  if (!placement || !context || !context->device) return DRAW_OK;
  for (const auto& request : placement->requests) {
    halo.mainColour = request->record().colour;
    // Style and alignment must be set before the request draws, since the text is measured with
    // the device context's current font.
    Draw_ApplyTextStyle(&request->logFont(), request->record().colour, context);
    gdi::SetTextAlign(context->device->dc, request->record().alignment);
    request->draw(halo, placement->tree, *context);
  }
  return DRAW_OK;
}

int Draw_LabelDrawAll(LabelPlacement* placement, DrawContext* context) {
  const ZizEdovive* view = context ? context->view : nullptr;
  const std::uint32_t flags = view ? view->drawSettings.flags : 0;
  const std::int32_t labelValue = view ? view->drawSettings.labelValue : 0;
  return Draw_LabelDrawAllWith(placement, context, Draw_LabelHalo(flags, labelValue, context));
}

LabelRect Draw_LabelTextRect(int x, int y, const char16_t* text, gdi::HDC dc, int length, gdi::UINT alignment, int trim) {
  LabelRect rect{x, y, x, y};
  gdi::SIZE size;
  // Empty or unmeasurable text gives a rectangle shrunk to the position itself.
  if (!text || length <= 0 || !gdi::GetTextExtentPoint32W(dc, text, length, &size)) return rect;
  switch (alignment & kHorizontalAlignMask) {
    case gdi::TA_RIGHT:
      rect.left -= size.cx;
      break;
    case gdi::TA_CENTER:
      // Each half is rounded down, so a width of 7 covers only 6 units.
      rect.left -= size.cx / 2;
      rect.right += size.cx / 2;
      break;
    default:
      rect.right += size.cx;
  }
  switch (alignment & kVerticalAlignMask) {
    case gdi::TA_BOTTOM:
      rect.top -= size.cy;
      break;
    case gdi::TA_BASELINE: {
      gdi::TEXTMETRIC metrics;
      // The position is the baseline, so the bottom lies lower by the font's descent; without
      // metrics the baseline itself serves as the bottom.
      if (gdi::GetTextMetrics(dc, &metrics)) rect.bottom += metrics.tmDescent;
      rect.top = rect.bottom - size.cy;
      break;
    }
    default:
      rect.bottom += size.cy;
  }
  const int inset = trim ? 1 : 2;
  // Cuts a fifth of the height and the inset off the top, and the inset off the bottom. Text from
  // 100 to 120 becomes 106 to 118, or 105 to 119 with trim.
  rect.top += (rect.bottom - rect.top) / 5 + inset;
  rect.bottom -= inset;
  // Very low text would otherwise turn the rectangle upside down: a height of 2 without trim gives
  // top 2 and bottom 0.
  if (rect.top > rect.bottom) rect.top = rect.bottom;
  return rect;
}

int Draw_LabelPlaceText(LabelTree* tree, DrawPoint* position, gdi::HDC dc, const char16_t* text, int length,
                        gdi::UINT alignment) {
  // Without a tree there is nothing to avoid, so the answer is to draw at the given position.
  if (!tree || !position) return 1;
  LabelRect rect = Draw_LabelTextRect(position->x, position->y, text, dc, length, alignment, tree->trim);
  DrawPoint shift{0, 0};
  if (!Draw_LabelCanPlace(tree->mode, &shift, &rect, tree)) return 0;
  // Entered at once, so that the next text tested already finds this place taken.
  Draw_LabelTreeInsert(rect, &tree->root);
  position->x += shift.x;
  position->y += shift.y;
  return 1;
}

void CTextOnPoints::draw(const TextEffects& halo, LabelTree& tree, DrawContext& context) {
  const gdi::HDC dc = context.device->dc;
  const int length = static_cast<int>(m_text.size());
  for (const DrawPoint& point : m_points) {
    DrawPoint position{point.x + m_dx, point.y + m_dy};
    // Each point is placed by itself; one without room is skipped and the others still get their
    // text.
    if (Draw_LabelPlaceText(&tree, &position, dc, m_text.data(), length, m_record.alignment))
      Draw_TextWithEffects(dc, position.x, position.y, m_text.data(), length, &halo, 1);
  }
}

void CTextAlongLine::draw(const TextEffects& halo, LabelTree& tree, DrawContext& context) {
  if (m_points.empty()) return;
  const auto count = static_cast<std::int32_t>(m_points.size());
  std::vector<LabelRect> taken;
  // An empty tree needs no search, and the text then has the whole line to run along.
  if (tree.root.children || !tree.root.rects.empty()) taken = Draw_LabelRectsOnLine(m_points.data(), count, tree);
  const std::vector<DrawPoint> run =
      taken.empty() ? m_points : Draw_LabelLongestRun(Draw_LabelFreeRuns(m_points.data(), count, taken));
  // A run needs two points to give the text a direction; with no free run left, nothing is drawn.
  if (run.size() < 2) return;
  TextEffects effects = halo;
  TextEffectsRef along;
  along.effects = &effects;
  along.kindFlag = m_along.mode;
  along.noShortening = m_along.keepWhole;
  along.verticalOffset = m_along.offsetFromLine;
  // This method enters no rectangle itself; it only hands the tree on with the call.
  along.decoration = &tree;
  Draw_TextAlongLine(context.device->dc, m_text.c_str(), m_firstMode, m_secondMode, run.data(),
                     static_cast<std::int32_t>(run.size()), &m_logFont, &along);
}
