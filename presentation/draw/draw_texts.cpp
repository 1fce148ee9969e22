// Soundings, values and texts.

#include "presentation/draw/draw_texts.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/piece_runs.h"
#include "presentation/draw/presentation_library.h"
#include "presentation/draw/views.h"
#include "presentation/draw/word_support.h"
#include "support/tool/national_text.h"
#include "support/tool/tool_heap.h"

namespace gdi = platform::gdi;
using namespace draw::detail;

namespace {

constexpr int kWholeDigitBase = 88;   // "Digits" character of the digit 0
constexpr int kDryingDigitBase = 87;  // of the drying digit 0, counting down
// Size per character taken when the device cannot measure the text.
constexpr int kAssumedDigitWidth = 5;
constexpr int kAssumedDigitHeight = 7;

// Text justifications of the along-line modes.
constexpr int kAlongCentred = 1;
constexpr int kAlongFitted = 3;
constexpr int kAlongRunsVertical = 2;

// Null when the context has no view; callers then use a reference depth of 0 and no sounding
// limit.
const ViewDepthSettings* depthSettings(const DrawContext& context) {
  return context.view ? &context.view->depthSettings : nullptr;
}

// Null text or a failed conversion gives an empty string, which Draw_Text treats as nothing to
// draw.
std::u16string wideText(const char* national) {
  std::u16string text;
  if (!national) return text;
  char16_t* wide = Tool_NationalToWide(national, nullptr, 0);
  if (!wide) return text;
  // Longer texts are cut at DRAW_MAX_TEXT_UNITS.
  for (const char16_t* at = wide; *at && text.size() < static_cast<std::size_t>(DRAW_MAX_TEXT_UNITS); ++at)
    text.push_back(*at);
  // The converted buffer belongs to this function and goes back to the process heap once copied.
  Tool_HeapFree(Tool_ProcessHeap(), wide);
  return text;
}

// The anchors of a value or a symbol on the pieces: the middles of the
// runs for lines, else the area's anchors.
bool pieceAnchors(DrawContext& context, const PresItem& item, std::int32_t areaSize, int lineLimit,
                  std::vector<DrawPoint>* anchors) {
  // The geometry kind is packed into the item's flags.
  const std::uint32_t kind = (item.flags & PRES_ITEM_GEOMETRY_KIND_MASK) >> PRES_ITEM_GEOMETRY_KIND_SHIFT;
  if (kind == kChGeomLine) {
    // A line succeeds even when it yields no anchors, while an area without anchors returns false,
    // which Draw_Value reports as DRAW_ERR_NOT_FOUND.
    Draw_RunMiddlePoints(anchors, context.chart->geometry.head, lineLimit);
    return true;
  }
  return Draw_AreaLabelPoints(anchors, context.chart->geometry.head, &context, areaSize) > 0;
}

// What Draw_Text works with for one text.
struct TextJob {
  DrawContext* context = nullptr;
  const LabelTextRecord* record = nullptr;
  std::u16string text;
  gdi::LOGFONTA logFont;
  TextEffects halo;
  // True: the text is drawn at once; false: it is handed to the device's label collection.
  bool direct = false;
  // Shift from the anchor in device units, worked out from the record's offsets and the text
  // height.
  int dx = 0;
  int dy = 0;
};

void textsAtPoints(TextJob& job, const std::vector<DrawPoint>& points) {
  if (points.empty()) return;
  DrawDevice& device = *job.context->device;
  const int length = static_cast<int>(job.text.size());
  if (!job.direct) {
    Draw_LabelAddOnPoints(device.labels, points.data(), static_cast<std::int32_t>(points.size()), job.dx, job.dy,
                          job.text.c_str(), length, *job.record, job.logFont);
    return;
  }
  gdi::SetTextAlign(device.dc, job.record->alignment);
  for (const DrawPoint& p : points) {
    // A failure is recorded in the context and the remaining points are still drawn.
    if (!Draw_TextWithEffects(device.dc, p.x + job.dx, p.y + job.dy, job.text.c_str(), length, &job.halo, 1))
      Draw_SetError(DRAW_ERR_TEXT_OUTPUT, job.context);
  }
}

// Both branches carry the same mode, shortening and offset settings; they differ only in whether
// the text becomes a label or is drawn now.
void textAlong(TextJob& job, const std::vector<DrawPoint>& line, int firstMode, int secondMode,
               const LabelAlongLine& along) {
  if (line.empty()) return;
  DrawDevice& device = *job.context->device;
  if (!job.direct) {
    Draw_LabelAddAlongLine(device.labels, line.data(), static_cast<std::int32_t>(line.size()), firstMode, secondMode,
                           along, job.text.c_str(), static_cast<int>(job.text.size()), *job.record, job.logFont);
    return;
  }
  TextEffectsRef effects;
  effects.effects = &job.halo;
  effects.kindFlag = along.mode;
  effects.noShortening = along.keepWhole;
  effects.verticalOffset = along.offsetFromLine;
  Draw_TextAlongLine(device.dc, job.text.c_str(), firstMode, secondMode, line.data(),
                     static_cast<std::int32_t>(line.size()), &job.logFont, &effects);
}

void readLeftToRight(std::vector<DrawPoint>& run) {
  // Only the two ends are compared: a run from x 300 to x 100 is reversed, while a vertical or
  // closed run keeps its direction.
  if (run.size() > 1 && run.front().x > run.back().x) Draw_ReversePoints(run.data(), static_cast<std::int32_t>(run.size()));
}

// Area layouts drawing at once, or placing each piece of text as a label.
struct AreaTextOutput {
  // Reaches the callbacks below as their user pointer, so it has to outlive the Draw_AreaText
  // call.
  TextJob* job;
};

void drawAreaPiece(void* user, int x, int y, const char16_t* text, int length) {
  TextJob& job = *static_cast<AreaTextOutput*>(user)->job;
  Draw_TextWithEffects(job.context->device->dc, x, y, text, length, &job.halo, 0);
}

void placeAreaPiece(void* user, int x, int y, const char16_t* text, int length) {
  TextJob& job = *static_cast<AreaTextOutput*>(user)->job;
  const DrawPoint at[] = {{x, y}};
  // The layout has already fixed the position, so the label gets no further shift; the job's dx
  // and dy are not applied to area layouts.
  Draw_LabelAddOnPoints(job.context->device->labels, at, 1, 0, 0, text, length, *job.record, job.logFont);
}

}  // namespace

double Draw_SoundingReference(const DrawContext* context) {
  const ViewDepthSettings* depths = context ? depthSettings(*context) : nullptr;
  if (!depths) return 0;
  // One view flag switches between two of the view's depths, and both the colour and the sounding
  // limit follow it.
  return (viewFlags(*context) & DRAW_VIEW_ALTERNATIVE_REFERENCE) ? depths->depths[3] : depths->depths[0];
}

bool Draw_SoundingsByDepth(const DrawContext* context) {
  if (!context) return false;
  const ViewDepthSettings* depths = depthSettings(*context);
  // Either the view flag or a nonzero safety emphasis is enough.
  return (viewFlags(*context) & DRAW_VIEW_SOUNDINGS_BY_DEPTH) || (depths && depths->safetyEmphasis != 0);
}

void Draw_SoundingColour(DrawContext* context, std::int32_t depth) {
  if (!context) return;
  // The reference counts in units 100 times those of the depth. With a reference of 10, depth 1000
  // is still shallow and 1001 is deep. When colouring by depth is off, everything takes the
  // shallow colour.
  const bool deep = Draw_SoundingsByDepth(context) && Draw_SoundingReference(context) * 100 < depth;
  Draw_SetTextColour(deep ? DRAW_DEEP_SOUNDING_COLOUR : DRAW_SHALLOW_SOUNDING_COLOUR, context);
}

int Draw_SoundingDigits(std::int32_t value, std::string* whole, std::string* fraction) {
  // The last digit is dropped by rounding down, never up to a greater depth: 1239 gives 123
  // tenths, and -1234 gives -124.
  const auto tenths = static_cast<std::int64_t>(std::floor(value / 10.0));
  const std::int64_t n = tenths < 0 ? -tenths : tenths;
  // 123 tenths split into the whole part 12 and the fraction digit 3.
  const std::string digits = std::to_string(n / 10);
  const int fractionDigit = static_cast<int>(n % 10);
  if (whole) {
    whole->clear();
    // The sign is shown by the choice of characters: 12 becomes codes 89 and 90 when positive and
    // 86 and 85 when drying.
    for (const char c : digits)
      whole->push_back(static_cast<char>(tenths >= 0 ? kWholeDigitBase + (c - '0') : kDryingDigitBase - (c - '0')));
  }
  // The fraction uses the same characters for both signs and is empty when the digit is 0.
  if (fraction) *fraction = fractionDigit ? std::string(1, static_cast<char>(kWholeDigitBase + fractionDigit)) : "";
  return fractionDigit;
}

int Draw_SoundingText(DrawContext* context, const DrawPoint& point, const std::string& whole,
                      const std::string& fraction, int fractionDigit) {
  if (!context || !context->device || !context->device->dc) return DRAW_ERR_NULL;
  const gdi::HDC dc = context->device->dc;
  // Baseline alone implies left alignment, so x is the left edge and the centring is done by hand
  // below. This replaces whatever alignment the caller had set.
  gdi::SetTextAlign(dc, gdi::TA_BASELINE);
  // Selected again for every number, because the previous one may have left the fraction font
  // selected.
  Draw_SelectFont(context->device->digitsFonts[0], context);
  // At least 1, since it is a divisor below.
  const int characters = std::max<int>(1, static_cast<int>(whole.size()));
  gdi::SIZE size;
  if (!gdi::GetTextExtentPoint32A(dc, whole.data(), static_cast<int>(whole.size()), &size)) {
    size.cx = kAssumedDigitWidth * characters;
    size.cy = kAssumedDigitHeight;
  }
  bool drawn = gdi::TextOutA(dc, point.x - size.cx / 2, point.y, whole.data(), static_cast<int>(whole.size()));
  if (fractionDigit != 0) {
    Draw_SelectFont(context->device->digitsFonts[1], context);
    // The fraction starts a quarter of a digit to the right of the whole part and a third of its
    // height lower. With two digits, 12 wide and 9 high, the whole part starts at x - 6 and the
    // fraction at x + 7, y + 3.
    drawn = gdi::TextOutA(dc, point.x + size.cx / characters / 4 + size.cx / 2, point.y + size.cy / 3,
                          fraction.data(), static_cast<int>(fraction.size())) &&
            drawn;
  }
  // The fraction is attempted even if the whole part failed, and either failure is reported.
  if (!drawn) return Draw_SetError(DRAW_ERR_TEXT_OUTPUT, context);
  return DRAW_OK;
}

int Draw_Soundings(DrawContext* context, const void*, const std::uint8_t* tag, std::int32_t count) {
  if (const int status = checkWordContext(context)) return status;
  if (!Draw_PassesDeclutter(context, DRAW_DECLUTTER_VALUES)) return DRAW_OK;
  if (!tag || count <= 0 || *tag != DRAW_GEOMETRY_SOUNDINGS) return Draw_SetError(DRAW_ERR_BAD_ARGUMENT, context);
  const ViewDepthSettings* depths = depthSettings(*context);
  // The limit is brought to the units of the depths by the factor 100; a zero setting in the view
  // means no limit.
  const std::int32_t limit = depths && depths->soundingLimit != 0 ? Draw_Round(Draw_SoundingReference(context) * 100)
                                                                  : DRAW_NO_SOUNDING_LIMIT;
  const gdi::HDC dc = context->device->dc;
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::SetTextAlign(dc, gdi::TA_BASELINE | gdi::TA_CENTER);
  Draw_SelectFont(context->device->digitsFonts[0], context);
  const DrawGeomBuffer& geometry = context->chart->geometry;
  std::string whole;
  std::string fraction;
  // Points and depths run in parallel, and the loop ends with the shorter of the two.
  for (std::size_t i = 0; i < geometry.points.size() && i < geometry.depths.size(); ++i) {
    const std::int32_t depth = geometry.depths[i];
    // Soundings deeper than the limit are left out; one exactly at the limit is drawn.
    if (depth > limit) continue;
    Draw_SoundingColour(context, depth);
    const int digit = Draw_SoundingDigits(depth, &whole, &fraction);
    Draw_SoundingText(context, geometry.points[i], whole, fraction, digit);
  }
  return Draw_GetError(context);
}

int Draw_Value(DrawContext* context, std::int32_t value, const std::uint8_t* tag, std::int32_t count,
               const PresItem* item) {
  if (const int status = checkWordContext(context)) return status;
  if (!Draw_PassesDeclutter(context, DRAW_DECLUTTER_VALUES)) return DRAW_OK;
  if (!tag || count <= 0) return Draw_SetError(DRAW_ERR_BAD_ARGUMENT, context);
  const gdi::HDC dc = context->device->dc;
  std::vector<DrawPoint> anchors;
  // The tag tells which part of the gathered geometry is filled: points are anchors as they stand,
  // while anchors on pieces have to be derived from the item's kind.
  if (*tag == DRAW_GEOMETRY_POINTS) {
    anchors = context->chart->geometry.points;
    gdi::SetTextAlign(dc, gdi::TA_BASELINE | gdi::TA_CENTER);
  } else if (*tag == DRAW_GEOMETRY_PIECES) {
    gdi::SetTextAlign(dc, gdi::TA_BOTTOM);
    // Pieces need the item, as its flags say whether they form a line or an area.
    if (!item || !pieceAnchors(*context, *item, DRAW_VALUE_ANCHOR_SIZE, DRAW_MAX_ANCHORS, &anchors))
      return Draw_SetError(DRAW_ERR_NOT_FOUND, context);
  } else {
    return Draw_SetError(DRAW_ERR_BAD_ELEMENT, context);
  }
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  Draw_SelectFont(context->device->digitsFonts[0], context);
  std::string whole;
  std::string fraction;
  // Digits and colour depend only on the value, so they are worked out once for all anchors.
  const int digit = Draw_SoundingDigits(value, &whole, &fraction);
  Draw_SoundingColour(context, value);
  for (const DrawPoint& anchor : anchors) Draw_SoundingText(context, anchor, whole, fraction, digit);
  return Draw_GetError(context);
}

int Draw_AreaText(DrawContext* context, const char16_t* text, int length, const gdi::LOGFONTA& logFont,
                  DrawAreaLayout layout, DrawTextPlaced placed, void* user) {
  if (!context || !context->device || !context->device->dc || !context->chart || !layout) return DRAW_ERR_NULL;
  const gdi::HDC dc = context->device->dc;
  // This font bypasses Draw_SelectFont: it is selected and put back by hand, so the context's
  // record of the selected font still holds afterwards. If creation fails, the layout runs with
  // the font already selected.
  const gdi::HFONT font = gdi::CreateFontIndirectA(&logFont);
  const gdi::HGDIOBJ previous = font ? gdi::SelectObject(dc, font) : nullptr;
  // The parts are collected in the device's polygon buffer, which is tried only when there is
  // scratch memory.
  if (context->device->scratch && collectAreaParts(*context, context->chart->geometry.head) == DRAW_OK) {
    for (const AreaPart& part : separateParts(context->device->polyBuffer, context->device->polyBuffer.partCount)) {
      DrawPoint centre;
      // A part with two points or fewer encloses nothing; it is skipped, as is one without a
      // usable centre, and the other parts still get their text.
      if (part.count <= 2 || !Draw_PolygonCentroid(part.points, part.count, &centre, DRAW_TEXT_ANCHOR_SIZE)) continue;
      layout(dc, text, length, centre.x, centre.y, part.points, part.count, placed, user);
    }
  }
  // The earlier font goes back first, so that the new one is no longer selected when it is
  // deleted.
  if (previous) gdi::SelectObject(dc, previous);
  if (font) gdi::DeleteObject(font);
  return Draw_GetError(context);
}

// Checks the records, works out the size and offsets in device units, then picks one placement
// from the geometry tag, the item's flags and the layout. The first case that matches wins.
int Draw_Text(DrawContext* context, const LabelTextRecord* text, const std::uint8_t* tag, std::int32_t count,
              const PresItem* item) {
  if (const int status = checkWordContext(context)) return status;
  if (!Draw_PassesDeclutter(context, DRAW_DECLUTTER_TEXTS)) return DRAW_OK;
  if (!tag || count <= 0 || !text) return Draw_SetError(DRAW_ERR_BAD_ARGUMENT, context);
  PresentationLibrary* library = context->device->library;
  const char* national = library ? Draw_GetTextString(&library->tables, text->stringWord) : nullptr;
  const auto* style = library ? static_cast<const gdi::LOGFONTA*>(Draw_GetRecord(&library->tables, text->styleWord))
                              : nullptr;
  // The style's height is a size in points and a divisor further down, so 0 is refused.
  if (!national || !style || style->lfHeight == 0) return Draw_SetError(DRAW_ERR_BAD_ARGUMENT, context);
  TextJob job;
  job.context = context;
  job.record = text;
  job.text = wideText(national);
  const std::uint32_t flags = viewFlags(*context);
  const ViewDrawSettings* settings = context->view ? &context->view->drawSettings : nullptr;
  // A positive adjustment makes the text smaller: 10 points with an adjustment of 2 become 8.
  int points = style->lfHeight - (settings ? settings->textSizeAdjustment : 0);
  // A scale ratio of 2 halves the size; the lower bound on the ratio limits how far text can grow.
  if (flags & DRAW_VIEW_SCALE_SYMBOL_FONTS)
    points = Draw_Round(points / std::max(context->chart->scaleRatio, DRAW_SMALLEST_SCALE_RATIO));
  // A size that shrinks to 0 means no text, not an error.
  if (points == 0) return Draw_GetError(context);
  const gdi::HDC dc = context->device->dc;
  const int dpi = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY);
  // A negative height asks GDI for the character height without internal leading. 10 points at 96
  // dpi give -13.
  int deviceHeight = -gdi::MulDiv(points, dpi, 72);
  // Height 0 would make GDI choose a default size, so tiny text is held at one unit.
  if (deviceHeight == 0) deviceHeight = -1;
  const int h = std::abs(deviceHeight);
  // Offsets count in two-thirds of the text height: with h = 13, a dx of 1 moves the text by 26 /
  // 3 = 8 units.
  job.dx = 2 * text->dx * h / 3;
  job.dy = 2 * text->dy * h / 3;
  int lineShift = 0;
  // Vertical layout 0 shifts the text by a further third of its height, 4 units for h = 13. Text
  // along a line takes the same shift through its own offset.
  if (DRAW_LAYOUT_VERTICAL(text->layout) == 0) {
    job.dy += h / 3;
    lineShift = h / 3;
  }
  job.logFont = *style;
  job.logFont.lfHeight = deviceHeight;
  if (const int applied = Draw_ApplyTextStyle(&job.logFont, text->colour, context)) return applied;
  // Without a label collection the text has to be drawn directly, whatever the flag says.
  job.direct = (flags & DRAW_VIEW_DIRECT_TEXTS) || !context->device->labels;
  job.halo = Draw_LabelHalo(flags, settings ? settings->labelValue : 0, context);
  // Set after the halo is built, so the main colour is always that of the text record.
  job.halo.mainColour = text->colour;
  if (job.text.empty()) return Draw_GetError(context);

  const DrawGeomBuffer& geometry = context->chart->geometry;
  if (*tag == DRAW_GEOMETRY_POINTS) {
    textsAtPoints(job, geometry.points);
    return Draw_GetError(context);
  }
  const std::uint32_t itemFlags = item ? item->flags : 0;
  // Tested before the along-line and in-area flags, so it takes precedence when several are set.
  if (itemFlags & PRES_ITEM_TEXT_AT_LINE_MIDDLES) {
    std::vector<DrawPoint> anchors;
    Draw_RunMiddlePoints(&anchors, geometry.head, DRAW_MAX_TEXT_ANCHORS);
    textsAtPoints(job, anchors);
  } else if (itemFlags & PRES_ITEM_TEXT_ALONG_LINE) {
    LabelAlongLine along;
    along.mode = 0;
    along.keepWhole = (flags & DRAW_VIEW_ALONG_LINE_WHOLE) ? -1 : 0;
    // The record's offset shrinks or grows with the text before it becomes device units. For dy 6,
    // a style of 10 points drawn at 8 and 96 dpi: 6 * 8 / 10 rounds to 5, which gives 7, plus the
    // line shift.
    along.offsetFromLine = gdi::MulDiv(gdi::MulDiv(text->dy, points, style->lfHeight), dpi, 72) + lineShift;
    std::vector<const ClipPiece*> pieces;
    // The joining below removes pieces from its list, so it works on pointers and leaves the
    // gathered geometry intact.
    for (const ClipPiece* piece = geometry.head; piece; piece = piece->next) pieces.push_back(piece);
    std::vector<DrawPoint> run;
    while (!pieces.empty()) {
      const std::size_t before = pieces.size();
      Draw_JoinAllRuns(&pieces, &run);
      // Ends the loop if a pass takes no piece from the list; otherwise it would never finish.
      if (pieces.size() == before) break;
      readLeftToRight(run);
      textAlong(job, run, kAlongCentred, DRAW_LAYOUT_VERTICAL(text->layout), along);
    }
  } else if (itemFlags & PRES_ITEM_TEXT_IN_AREA) {
    const int spacing = DRAW_LAYOUT_SPACING(text->layout);
    // Spacing 1 and 3 choose the plain and the wrapped layout and 2 the area's anchors; any other
    // value places no text and sets no error.
    if (spacing == 1 || spacing == 3) {
      AreaTextOutput output{&job};
      // Needed only when drawing now, where the layout's positions are centred on the baseline.
      if (job.direct) gdi::SetTextAlign(dc, gdi::TA_BASELINE | gdi::TA_CENTER);
      Draw_AreaText(context, job.text.c_str(), static_cast<int>(job.text.size()), job.logFont,
                    spacing == 1 ? Draw_LayOutInArea : Draw_LayOutInAreaWrapped,
                    job.direct ? drawAreaPiece : placeAreaPiece, &output);
    } else if (spacing == 2) {
      std::vector<DrawPoint> anchors;
      Draw_AreaLabelPoints(&anchors, geometry.head, context, DRAW_TEXT_ANCHOR_SIZE);
      textsAtPoints(job, anchors);
    }
  } else if (DRAW_LAYOUT_SPACING(text->layout) == 1) {
    LabelAlongLine along;
    along.mode = 1;
    std::vector<DrawPoint> run;
    for (const ClipPiece* rest = geometry.head; rest;) {
      const ClipPiece* next = Draw_NextRun(rest, &run);
      // A call that does not move on would repeat forever, so it ends the loop.
      if (next == rest) break;
      rest = next;
      // Each run is turned on its own, as neighbouring runs may go in opposite directions.
      readLeftToRight(run);
      textAlong(job, run, kAlongFitted, kAlongRunsVertical, along);
    }
  } else if (item && item->geometry != 0) {
    LabelAlongLine along;
    along.mode = 1;
    std::int32_t n = 0;
    // The last choice takes the line from the item's own geometry instead of the gathered pieces.
    const DrawPoint* line = Draw_LinePoints(context, &item->geometry, 1, &n);
    if (line && n > 0) {
      // Turned like the runs above, so that a line drawn westwards does not
      // carry its text upside down.
      std::vector<DrawPoint> whole(line, line + n);
      // The points come back as constant data, hence the copy above for turning them.
      readLeftToRight(whole);
      textAlong(job, whole, DRAW_LAYOUT_HORIZONTAL(text->layout), DRAW_LAYOUT_VERTICAL(text->layout), along);
    }
  }
  return Draw_GetError(context);
}
