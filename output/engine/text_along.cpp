// Runs of characters laid out along a polyline (alignment, spreading,
// repetition, perpendicular offset, masking) and drawn as strings on straight
// lines or character by character.

#include <cmath>
#include <numbers>
#include <vector>

#include "output/engine/device_coords.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

// Stored in the angle slot of an entry to mark a character that is not drawn. Real angles stay
// below 360 in magnitude, so they cannot collide with it.
constexpr double kAlongHidden = -32000;
// Passed as the angle to keep characters unrotated while their positions still follow the line.
constexpr double kUprightAngle = 3600;
constexpr double kExtentGrowth = 300;
constexpr double kRepeatMinimum = 5;
// Largest total drift, in device units, accepted when spacing is rounded to whole units for a full
// string.
constexpr double kMaxSpacingError = 3;
constexpr std::size_t kMaxRunChars = 256;
constexpr std::size_t kAlongFaceChars = 32;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Values outside 1 to 4 are valid too: they make the text repeat along the line.
enum PlacementMode { kPlaceStart = 1, kPlaceCentre = 2, kPlaceEnd = 3, kPlaceSpread = 4 };

struct TextStyle {
  int weight = 0, italic = 0, strikeOut = 0, underline = 0;
};

// The first byte is the number of codes that follow, so {2, 1, 4} means bold and underlined. Codes
// 1 and 5 both set the weight, and the later one wins. Unknown codes are ignored.
TextStyle decodeStyle(const std::uint8_t* codes) {
  TextStyle style;
  if (!codes) return style;
  for (int i = 1; i <= codes[0]; ++i) {
    switch (codes[i]) {
      case 1: style.weight = gdi::FW_BOLD; break;
      case 2: style.italic = 1; break;
      case 3: style.strikeOut = 1; break;
      case 4: style.underline = 1; break;
      case 5: style.weight = 300; break;
      default: break;
    }
  }
  return style;
}

// A rectangle spanned by two points as they come, grown by the margin.
gdi::RECT grownRect(const PointD& a, const PointD& b) {
  return gdi::RECT{TruncatedDevice(a.x - kExtentGrowth), TruncatedDevice(a.y - kExtentGrowth),
                   TruncatedDevice(b.x + kExtentGrowth), TruncatedDevice(b.y + kExtentGrowth)};
}

// The sides are ordered first because a rectangle from grownRect can be reversed: x values 1000
// and 0 give left 700 and right 300.
bool rectHolds(const gdi::RECT& rect, const gdi::POINT& p) {
  return p.x >= std::min(rect.left, rect.right) && p.x <= std::max(rect.left, rect.right) &&
         p.y >= std::min(rect.top, rect.bottom) && p.y <= std::max(rect.top, rect.bottom);
}

}  // namespace

// When a hit point is set, text whose rectangle misses it is rejected before the clipping test.
bool PCDrawer::textAreaShows(gdi::HDC dc, const gdi::RECT& rect) {
  if (hitPoint && !rectHolds(rect, *hitPoint)) return false;
  return RectVisible(dc, &rect) != 0;
}

// Works in stages: scale the measures, find the start position for the mode, give each character a
// distance along the line, turn the distances into angle and device position, then hand the
// entries to a drawing method. Both input arrays must hold one value per character of the text.
void PCDrawer::PlaceTextAlongLine(gdi::HDC dc, const gdi::COLORREF* colour, std::u16string_view text,
                                  const double* widthsIn, const double* advancesIn, int count, const PointD* points,
                                  const char* face, double height, double start, double end, int first, int mode,
                                  double offset, double angle, const std::uint8_t* styleCodes, double slant,
                                  double spacing, StringBorders* borders) {
  const int n = static_cast<int>(text.size());
  if (n == 0 || count < 2 || !points || !widthsIn || !advancesIn) return;
  // Working copies sized from the text, whatever its length.
  std::vector<double> widths(widthsIn, widthsIn + n), advances(advancesIn, advancesIn + n);
  // The measures are brought to the scale of the points, on copies, so the caller's arrays stay
  // untouched.
  if (directMode) {
    for (double& w : widths) w *= paperFactor;
    for (double& a : advances) a *= paperFactor;
    start *= paperFactor;
    end *= paperFactor;
    offset *= paperFactor;
    height *= scaleFactor;
  }
  PointD low = points[0], high = points[0];
  double length = 0;
  for (int i = 1; i < count; ++i) {
    low = PointD{std::min(low.x, points[i].x), std::min(low.y, points[i].y)};
    high = PointD{std::max(high.x, points[i].x), std::max(high.y, points[i].y)};
    length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  }
  // Lines with several segments are rejected early by their bounding box. A two-point line is
  // tested later, by its character positions. If a corner cannot be mapped, the test is skipped
  // and placement goes on.
  if (deviceMode && count > 2) {
    PointD a, b;
    if (MapPoint(low, &a) && MapPoint(high, &b) && !textAreaShows(dc, grownRect(a, b))) return;
  }
  double total = 0;
  // Spreading computes its own advances from the gaps, so it needs the sum of bare widths.
  for (int i = 0; i < n; ++i) total += mode == kPlaceSpread ? widths[i] : advances[i];
  const bool repeat = mode < kPlaceStart || mode > kPlaceSpread;
  double position = start;
  std::size_t entryCount = static_cast<std::size_t>(n);
  switch (mode) {
    case kPlaceStart: break;
    // Centres the text between start and length + end. With length 100, start 10, end 0 and total
    // 40 the text begins at 35 and ends at 75, around the middle at 55.
    case kPlaceCentre: position = (start + end + length - total) / 2; break;
    case kPlaceEnd: position = length - total + end; break;
    case kPlaceSpread:
      // A single character has no gaps to share, and the general formula would divide by zero, so
      // it is centred instead.
      if (n == 1) {
        position = start + (end + length - start - widths[0]) / 2;
        advances[0] = 0;
      } else {
        // The room left after the widths is shared among the n - 1 gaps. Four characters of width
        // 10 on a length of 100 get gaps of 20 and advances of 30, so the last one runs from 90 to
        // 100. Text too long for the line gets a negative gap and overlaps.
        const double gap = (length - start + end - total) / (n - 1);
        for (int i = 0; i < n; ++i) advances[i] = widths[i] + gap;
        advances[static_cast<std::size_t>(n - 1)] = 0;
        spacing = gap;
      }
      break;
    default:
      // Very short runs are dropped before the next line divides by their total.
      if (total < kRepeatMinimum * paperFactor) return;
      // An upper bound; the placing loop stops earlier when the line is full. With length 100,
      // total 30 and 3 characters it is 3 * 4 + 1 = 13.
      entryCount = static_cast<std::size_t>(n) * static_cast<std::size_t>(std::trunc((length - start + end) / total + 1)) + 1;
      break;
  }
  // Entries: (position, half width, character index), then (angle, x, y).
  struct Entry {
    double position, halfWidth;
    int character;
  };
  std::vector<Entry> placed;
  placed.reserve(entryCount);
  // Brings any start index into 0 to n - 1, negative ones included: -1 with 5 characters gives 4.
  int character = ((first % n) + n) % n;
  for (std::size_t k = 0; k < entryCount; ++k) {
    // Repeated text ends before the character that would cross the end. In the other modes the
    // whole text is placed, even beyond the line.
    if (repeat && position + widths[static_cast<std::size_t>(character)] > length + end) break;
    placed.push_back(Entry{position, widths[static_cast<std::size_t>(character)] / 2, character});
    position += advances[static_cast<std::size_t>(character)];
    character = (character + 1) % n;
  }
  std::vector<double> entries;
  entries.reserve(placed.size() * 3);
  int segment = 0;
  double before = 0;
  const auto segmentLength = [&](int i) {
    return std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
  };
  for (const Entry& entry : placed) {
    // The middle of a character decides its segment. With two segments of 50, a character at 45 of
    // width 12 has its middle at 51 and takes the second one. The last segment is kept for
    // whatever lies beyond it.
    while (entry.position + entry.halfWidth > before + segmentLength(segment) && segment + 2 < count) {
      before += segmentLength(segment);
      ++segment;
    }
    const PointD& a = points[segment];
    const PointD& b = points[segment + 1];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double theta = std::atan2(dy, dx);
    // Font angles run counter-clockwise while y grows downwards, so the direction is negated: a
    // line pointing straight down, at 90 degrees, gives 270.
    double phi = std::fmod(kTwoPi - theta, kTwoPi);
    double degrees = 0;
    if (angle != kUprightAngle) {
      phi = std::fmod(kTwoPi - theta + angle * std::numbers::pi / 180, kTwoPi);
      degrees = phi * 180 / std::numbers::pi;
    }
    // The shift is at right angles to phi; at phi 0 it is (0, offset). For upright characters phi
    // still holds the line's direction, so they are moved off the line as well.
    const PointD shift = offset != 0 ? PointD{offset * std::sin(phi), offset * std::cos(phi)} : PointD{};
    const double segLength = segmentLength(segment);
    const auto pointAt = [&](double along) {
      // The fraction may fall outside 0 to 1, which extends the segment in a straight line. A
      // character at 45 on a segment from 50 to 100 gets -0.1. A segment of zero length yields its
      // first point.
      const double t = segLength > 0 ? (along - before) / segLength : 0;
      return PointD{a.x + t * dx + shift.x, a.y + t * dy + shift.y};
    };
    const PointD from = pointAt(entry.position);
    // A character is hidden when its start or its end lies in the mask. The hidden entry must
    // still be stored, because the drawing methods step through text and entries together.
    if (cutMask && cutMask->cutter) {
      const PointD to = pointAt(entry.position + 2 * entry.halfWidth);
      if (cutMask->cutter->Contains(Cutter::point{from.x, from.y}) ||
          cutMask->cutter->Contains(Cutter::point{to.x, to.y})) {
        entries.insert(entries.end(), {kAlongHidden, 0, 0});
        continue;
      }
    }
    PointD device;
    if (!MapPoint(from, &device)) {
      entries.insert(entries.end(), {kAlongHidden, 0, 0});
      continue;
    }
    entries.insert(entries.end(), {degrees, device.x, device.y});
  }
  if (placed.empty()) return;
  // The line is straight, so the first and last entries span the text.
  if (deviceMode && count == 2) {
    const std::size_t last = entries.size() - 3;
    const PointD lowEntry{std::min(entries[1], entries[last + 1]), std::min(entries[2], entries[last + 2])};
    const PointD highEntry{std::max(entries[1], entries[last + 1]), std::max(entries[2], entries[last + 2])};
    if (!textAreaShows(dc, grownRect(lowEntry, highEntry))) return;
  }
  const TextStyle style = decodeStyle(styleCodes);
  const int firstCharacter = ((first % n) + n) % n;
  const int placedCount = static_cast<int>(placed.size());
  // Full strings need one angle and even spacing, so this path is kept for a single segment
  // without repetition or borders. The spacing is converted to device units here.
  if (count == 2 && !borders && !repeat) {
    DrawPlacedChars(dc, colour, n, text.data(), placedCount, entries.data(), face, height, firstCharacter,
                    style.weight, style.italic, style.strikeOut, style.underline, slant, unitsPer001mm * spacing);
  } else {
    DrawCharsAlong(dc, colour, n, text.data(), placedCount, entries.data(), face, height, firstCharacter,
                   style.weight, style.italic, style.strikeOut, style.underline, slant, borders);
  }
}

// Draws neighbouring visible characters as one string from the position of the first, letting the
// font widths and the extra spacing place the others. Falls back to DrawCharsAlong where that
// would be too inexact or the style needs it.
void PCDrawer::DrawPlacedChars(gdi::HDC dc, const gdi::COLORREF* colour, int length, const char16_t* text,
                               int entryCount, const double* entries, const char* face, double height, int first,
                               int weight, int italic, int strikeOut, int underline, double slant, double spacing) {
  if (!text || length <= 0 || entryCount <= 0 || !entries) return;
  // GDI takes extra spacing in whole units, so the rounding error adds up over the text. A spacing
  // of 2.4 becomes 2: seven characters drift by 2.8 and are accepted, eight drift by 3.2 and are
  // drawn singly.
  const int extra = TruncatedDevice(spacing + 0.5);
  if (!outputEngine->IsDrawFullString() || std::fabs(spacing - extra) * length > kMaxSpacingError || strikeOut ||
      underline) {
    DrawCharsAlong(dc, colour, length, text, entryCount, entries, face, height, first, weight, italic, strikeOut,
                   underline, slant, nullptr);
    return;
  }
  int index = ((first % length) + length) % length;
  int entry = 0;
  // The font angle is taken from the first visible entry, since a hidden one holds the marker
  // instead. The character index moves along to stay matched with the entries.
  while (entry < entryCount && entries[entry * 3] == kAlongHidden) {
    ++entry;
    index = (index + 1) % length;
  }
  if (entry == entryCount) return;
  const double firstAngle = entries[entry * 3];
  const std::string_view faceName = face ? std::string_view(face) : std::string_view();
  const gdi::HFONT font = gdi::CreateFontA(-TruncatedDevice(height + 0.5), 0, TruncatedDevice(10 * firstAngle + 0.5),
                                           TruncatedDevice(10 * firstAngle + 0.5), weight, italic ? 1u : 0u, 0, 0,
                                           gdi::DEFAULT_CHARSET, 0, 0, 0, 0,
                                           faceName.substr(0, std::min(faceName.size(), kAlongFaceChars)));
  if (!font) return;
  const gdi::HGDIOBJ previousFont = gdi::SelectObject(dc, font);
  const gdi::UINT previousAlign = gdi::SetTextAlign(dc, gdi::TA_BASELINE);
  const gdi::COLORREF previousColour = gdi::SetTextColor(dc, colour ? *colour : 0);
  const int previousMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
  if (extra != 0) gdi::SetTextCharacterExtra(dc, extra);
  std::u16string run;
  gdi::POINT runStart{};
  // An empty run draws nothing, so this can be called at every break and once more after the loop.
  const auto flush = [&] {
    if (run.empty()) return;
    DrawGlyphs(dc, runStart.x, runStart.y, run.data(), static_cast<int>(run.size()), colour, firstAngle, slant, 0);
    run.clear();
  };
  const double reach = 3 * height;
  for (; entry < entryCount; ++entry, index = (index + 1) % length) {
    const double entryAngle = entries[entry * 3];
    const gdi::POINT at{TruncatedDevice(entries[entry * 3 + 1] + 0.5), TruncatedDevice(entries[entry * 3 + 2] + 0.5)};
    const gdi::RECT square{TruncatedDevice(at.x - reach), TruncatedDevice(at.y - reach), TruncatedDevice(at.x + reach),
                           TruncatedDevice(at.y + reach)};
    // A hidden or clipped character ends the run. The next visible one starts a new run at its own
    // position, so the gap keeps its width.
    if (entryAngle == kAlongHidden || !RectVisible(dc, &square)) {
      flush();
      continue;
    }
    if (run.empty()) runStart = at;
    run.push_back(text[index]);
    // The character after a full run also starts at its own entry, which drops the rounding drift
    // gathered so far.
    if (run.size() == kMaxRunChars) flush();
  }
  flush();
  if (extra != 0) gdi::SetTextCharacterExtra(dc, 0);
  gdi::SetBkMode(dc, previousMode);
  gdi::SetTextColor(dc, previousColour);
  gdi::SetTextAlign(dc, previousAlign);
  // The earlier font must be selected again before the new one is deleted, as GDI does not allow
  // deleting a selected font.
  gdi::SelectObject(dc, previousFont);
  gdi::DeleteObject(font);
}

}  // namespace output
