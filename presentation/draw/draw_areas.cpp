// Area fills and the anchors of areas, from the pieces closed into parts.

#include <algorithm>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_words.h"
#include "presentation/draw/text_primitives.h"
#include "presentation/draw/word_support.h"

namespace gdi = platform::gdi;
using namespace draw::detail;

namespace {

// Pattern bits 21 and 22: how the pattern fill lays its rows.
constexpr int kPatternModeShift = 21;
// Two bits give modes 0 to 3, but only the lowest is tested below, so modes 1 and 3 fill alike and
// so do 0 and 2.
constexpr std::uint32_t kPatternModeMask = 0x3;
constexpr std::uint32_t kPatternModeWithSpace = 0x1;

// Both callbacks of Draw_OutputClipped receive the same pointer to this record: finishPart reads
// it as an AreaOutput, Draw_CollectSegment as a bare DrawAreaCollector. The collector must
// therefore stay the first member.
struct AreaOutput {
  DrawAreaCollector collector;
  const DrawAreaStyle* fill = nullptr;  // null: the parts are only gathered
};

DrawPoint* scratchPoints(DrawContext& context) { return reinterpret_cast<DrawPoint*>(context.device->scratch); }

// A collected part becomes one polygon of the poly buffer; the call after
// the last part (nothing collected) fills them all when asked.
int finishPart(void* user, DrawContext* context) {
  auto* output = static_cast<AreaOutput*>(user);
  DrawPolyBuffer& polygons = context->device->polyBuffer;
  const std::int32_t n = output->collector.collected;
  if (n > 0) {
    // The points move from the scratch memory behind those of the parts already stored. The
    // collector goes back to zero before the part is added, so the next part starts again at the
    // front of the scratch memory.
    DrawPoint* room = Draw_PolyReserve(&polygons, n);
    if (!room) return DRAW_ERR_NO_MEMORY;
    std::copy(scratchPoints(*context), scratchPoints(*context) + n, room);
    output->collector.collected = 0;
    return Draw_PolyAddPart(&polygons, n);
  }
  if (!output->fill || polygons.partCount == 0) return DRAW_OK;
  const gdi::HDC dc = context->device->dc;
  Draw_ApplyAreaStyle(output->fill, context);
  // The low 16 bits count as a signed number: 1 to 0x7FFF fill with a character of the pattern
  // font, while 0 and 0x8000 upwards go on to the polygon fill below. A pattern of 0x200005 gives
  // character 5 and mode 1.
  const std::uint32_t pattern = output->fill->pattern & 0xFFFF;
  if (pattern != 0 && static_cast<std::int16_t>(pattern) > 0) {
    const std::uint32_t mode = (output->fill->pattern >> kPatternModeShift) & kPatternModeMask;
    // GetClipRgn copies into a region that must already exist, hence the dummy one. A result other
    // than 1 means no clip region was obtained, and the pattern fill then gets null.
    gdi::HRGN clip = gdi::CreateRectRgn(0, 0, 1, 1);
    if (gdi::GetClipRgn(dc, clip) != 1) {
      gdi::DeleteObject(clip);
      clip = nullptr;
    }
    const int result = Draw_TextPatternFill(dc, static_cast<char>(pattern), Draw_ColourValue(output->fill->colour, context),
                                            polygons.partCount, polygons.points, polygons.partSizes, clip,
                                            (mode & kPatternModeWithSpace) != 0, 0);
    if (clip) gdi::DeleteObject(clip);
    return result;
  }
  // With the alternate mode a ring inside another ring cuts a hole, which works only because all
  // parts go out in one PolyPolygon call.
  gdi::SetPolyFillMode(dc, gdi::ALTERNATE);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  const std::vector<gdi::POINT> points = devicePoints(polygons.points, polygons.pointTotal);
  return gdi::PolyPolygon(dc, points.data(), polygons.partSizes, polygons.partCount) ? DRAW_OK : DRAW_ERR_TEXT_OUTPUT;
}

// The pieces closed into parts in the poly buffer (filled when asked).
int outputArea(DrawContext& context, ClipPiece* pieces, const DrawAreaStyle* fill) {
  // The poly buffer belongs to the device and is shared by fills and label anchors, so each run
  // drops the parts of the run before.
  Draw_PolyReset(&context.device->polyBuffer);
  AreaOutput output;
  output.collector.context = &context;
  output.fill = fill;
  const int result = Draw_OutputClipped(pieces, &context, Draw_CollectSegment, finishPart, &output);
  // The done marks are cleared even after an error, so that the same pieces can be output again,
  // for instance once for the fill and once for the label anchors.
  for (ClipPiece* piece = pieces; piece; piece = piece->next) piece->done = false;
  return result;
}

}  // namespace

// Appends one segment to the part being collected. The sum is made in 64 bits so that it cannot
// wrap before it is compared. With 800 scratch bytes there is room for 100 points of 8 bytes: 90
// collected and 20 more make 110, which is refused with nothing copied and the count unchanged.
int Draw_CollectSegment(DrawPart* part, void* user) {
  auto* collector = static_cast<DrawAreaCollector*>(user);
  if (!part || !collector || !collector->context) return DRAW_ERR_NULL;
  DrawContext& context = *collector->context;
  const std::int64_t total = std::int64_t(collector->collected) + part->count;
  const std::int64_t room = static_cast<std::int64_t>(context.device->scratchBytes / sizeof(DrawPoint));
  if (total > DRAW_MAX_PART_POINTS || total > room) {
    context.state->segmentTooLong = true;
    return DRAW_ERR_SEGMENT_TOO_LONG;
  }
  std::copy(part->points, part->points + part->count, scratchPoints(context) + collector->collected);
  collector->collected = static_cast<std::int32_t>(total);
  return DRAW_OK;
}

// The pieces must have been gathered into the chart's geometry buffer beforehand; tag and count
// are only checked, not read for geometry. The result is the state's last error, which a
// successful fill does not reset here.
int Draw_AreaFill(DrawContext* context, const DrawAreaStyle* fill, const std::uint8_t* tag, std::int32_t count,
                  const PresItem*) {
  if (const int status = checkWordContext(context)) return status;
  if (!tag || count <= 0 || !fill) return Draw_SetError(DRAW_ERR_BAD_ARGUMENT, context);
  if (!context->device->scratch) return Draw_SetError(DRAW_ERR_NO_MEMORY, context);
  const int result = outputArea(*context, context->chart->geometry.head, fill);
  if (result != DRAW_OK) Draw_SetError(result, context);
  return Draw_GetError(context);
}

// The early returns before the clear leave the caller's list as it was, so the returned count
// decides, not the list's size. The call replaces the contents of the device's poly buffer.
int Draw_AreaLabelPoints(std::vector<DrawPoint>* anchors, ClipPiece* pieces, DrawContext* context,
                         std::int32_t minSize) {
  if (!anchors || !context || !context->device || !context->device->scratch) return 0;
  if (!(viewFlags(*context) & DRAW_VIEW_CENTRE_LABELS)) return 0;
  anchors->clear();
  if (collectAreaParts(*context, pieces) != DRAW_OK) return 0;
  for (const AreaPart& part : separateParts(context->device->polyBuffer, DRAW_MAX_ANCHORS)) {
    DrawPoint centre;
    if (Draw_PolygonCentroid(part.points, part.count, &centre, minSize)) anchors->push_back(centre);
  }
  return static_cast<int>(anchors->size());
}

namespace draw::detail {

int collectAreaParts(DrawContext& context, ClipPiece* pieces) { return outputArea(context, pieces, nullptr); }

// Keeps the parts whose first point lies in no other part, so holes get no anchor of their own.
// The results point into the poly buffer and hold only until it is next reset or grows.
std::vector<AreaPart> separateParts(const DrawPolyBuffer& polygons, std::int32_t limit) {
  std::vector<AreaPart> all;
  const DrawPoint* at = polygons.points;
  for (std::int32_t p = 0; p < polygons.partCount; ++p) {
    all.push_back({at, polygons.partSizes[p]});
    at += polygons.partSizes[p];
  }
  std::vector<AreaPart> separate;
  // The limit bounds the parts that may be returned, not those they are tested against: with 5
  // parts and a limit of 2, part 1 is still compared with all four others.
  const std::int32_t parts = std::min<std::int32_t>(polygons.partCount, limit);
  for (std::int32_t p = 0; p < parts; ++p) {
    const AreaPart& part = all[static_cast<std::size_t>(p)];
    bool outside = true;
    // Part 0 skips the test and is kept in every case.
    for (std::int32_t q = 0; p > 0 && q < polygons.partCount && outside; ++q) {
      const AreaPart& other = all[static_cast<std::size_t>(q)];
      if (q != p && Draw_PointInPolyline(other.points, other.count, part.points[0], nullptr)) outside = false;
    }
    if (outside) separate.push_back(part);
  }
  return separate;
}

}  // namespace draw::detail
