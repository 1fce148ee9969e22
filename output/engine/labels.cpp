// Line labels of street maps: names placed at the middle of the visible
// stretches of their lines, turned to read from left to right, only where
// their box crosses no earlier label's box; route numbers as coloured
// plates; and the clipping of polylines to the page that finds the stretches.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "chart/geometry/predicates.h"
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

// Counted in points, four to a label, so 4092 allows 1023 labels. The occupied buffer must hold
// two integers for each point.
constexpr std::int32_t kOccupiedPointLimit = 4092;
constexpr std::size_t kLabelFaceChars = 32;
constexpr gdi::COLORREF kPlateGreen = gdi::RGB(0, 192, 0);
constexpr gdi::COLORREF kPlateBlue = gdi::RGB(0, 0, 192);
constexpr gdi::COLORREF kLabelWhite = gdi::RGB(255, 255, 255);
constexpr std::uint32_t kLabelStyleBold = 0x01, kLabelStyleItalic = 0x02, kLabelStyleStrike = 0x04;
constexpr std::uint32_t kLabelStyleUnderline = 0x08, kLabelStyleHalo = 0x10;
// TA_CENTER is 6 and contains the bit of TA_RIGHT, which is 2, so the masked value must be
// compared whole and not bit by bit.
constexpr gdi::UINT kLabelHorizontalMask = 6;
constexpr gdi::UINT kLabelVerticalMask = 0x18;

// The bits combine: a point in a corner zone carries two of them. Above means smaller y, as on the
// device.
enum Outcode { kLeftOf = 1, kAbove = 2, kRightOf = 4, kBelow = 8 };

double lengthOf(int count, const PointD* points) {
  double length = 0;
  for (int i = 1; i < count; ++i) length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  return length;
}

// A plate shows a European route number ("E" or Cyrillic IE before "-" or a digit) in green.
bool isEuropeanRoute(std::u16string_view text) {
  // The letter may stand anywhere in the text: "M10/E105" matches at its E. Empty and
  // one-character texts skip the loop.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const bool letter = text[i] == u'E' || text[i] == u'\u0415';
    const bool next = text[i + 1] == u'-' || (text[i + 1] >= u'0' && text[i + 1] <= u'9');
    if (letter && next) return true;
  }
  return false;
}

_xy_ asXY(const gdi::POINT& p) { return _xy_{p.x, p.y}; }

}  // namespace

// Gives the zone of the point and its nearest point on or in the rectangle. For the rectangle 0,
// 0, 100, 50 the point (120, -10) yields kRightOf and kAbove, clamped to (100, 0). Points on an
// edge count as inside, with code 0.
int RectOutcode(const double* rect, PointD* clamped, const PointD& point) {
  int code = 0;
  *clamped = point;
  if (point.x < rect[0]) {
    code |= kLeftOf;
    clamped->x = rect[0];
  } else if (point.x > rect[2]) {
    code |= kRightOf;
    clamped->x = rect[2];
  }
  if (point.y < rect[1]) {
    code |= kAbove;
    clamped->y = rect[1];
  } else if (point.y > rect[3]) {
    code |= kBelow;
    clamped->y = rect[3];
  }
  return code;
}

// Parts outside are not cut away but pulled onto the rectangle's border, so the result stays one
// connected line. A step adds at most three points, the entry, the exit and the clamped end, and
// out must have room for them.
int ClipPolylineToRect(const double* rect, int count, const PointD* in, PointD* out) {
  if (count < 1) return 0;
  PointD candidate;
  int previous = RectOutcode(rect, &candidate, in[0]);
  out[0] = candidate;
  int n = 1;
  const auto keepUnlessRepeated = [&](const PointD& p) {
    if (!(p == out[n - 1])) out[n++] = p;
  };
  for (int i = 1; i < count; ++i) {
    const int code = RectOutcode(rect, &candidate, in[i]);
    const int shared = code & previous;
    if (code == 0 && previous == 0) {
      keepUnlessRepeated(candidate);
    } else if (shared == kLeftOf || shared == kRightOf) {
      // A run along one edge keeps only its ends. With points beyond the left edge at y 10, 20 and
      // 30, the third replaces the second, leaving the border points at 10 and 30.
      if (n < 2 || out[n - 1].x != out[n - 2].x) {
        out[n++] = candidate;
      } else {
        out[n - 1] = candidate;
      }
    } else if (shared == kAbove || shared == kBelow) {
      if (n < 2 || out[n - 1].y != out[n - 2].y) {
        out[n++] = candidate;
      } else {
        out[n - 1] = candidate;
      }
    } else if (shared != 0) {
      // Both in the same corner zone: nothing to add.
    } else {
      // Where the segment enters and leaves the rectangle (parametric clip).
      const PointD a = in[i - 1], b = in[i];
      // t0 and t1 bound the visible share of the segment. From (-50, 20) to (150, 20) across a
      // width of 0 to 100, the left edge raises t0 to 0.25 and the right edge lowers t1 to 0.75,
      // which gives x 0 and x 100.
      double t0 = 0, t1 = 1;
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double p[4] = {-dx, dx, -dy, dy};
      const double q[4] = {a.x - rect[0], rect[2] - a.x, a.y - rect[1], rect[3] - a.y};
      bool visible = true;
      for (int k = 0; k < 4 && visible; ++k) {
        // The segment runs parallel to this edge, so it is either wholly on the inner side or
        // wholly out, and there is nothing to divide by.
        if (p[k] == 0) {
          visible = q[k] >= 0;
        } else {
          const double t = q[k] / p[k];
          if (p[k] < 0) t0 = std::max(t0, t);
          if (p[k] > 0) t1 = std::min(t1, t);
        }
      }
      // When t0 passes t1 the segment misses the rectangle beside a corner, and only its clamped
      // end is added.
      visible = visible && t0 <= t1;
      if (visible) {
        const PointD entry{a.x + t0 * dx, a.y + t0 * dy}, exit{a.x + t1 * dx, a.y + t1 * dy};
        // An inside start is already in out, and an inside end follows as the candidate, so entry
        // and exit are added only for outer ends.
        if (previous != 0) keepUnlessRepeated(entry);
        if (code != 0) keepUnlessRepeated(exit);
      }
      keepUnlessRepeated(candidate);
    }
    previous = code;
  }
  return n;
}

// Setting the count to 0 forgets the boxes of earlier labels, so each labelling run begins with a
// free page.
int PCDrawer::SetLabelMode() {
  labelMode = 2;
  labelPointCount = 0;
  return 1;
}

void PCDrawer::ClearLabelMode() {
  labelMode = 0;
  labelPointCount = 0;
}

// Splits the clipped line at the page border and labels each stretch that crosses the page. Runs
// along the border are skipped.
void PCDrawer::LabelClippedLine(gdi::HDC dc, std::u16string_view text, int count, const PointD* points,
                                const char* face, double size, int alignment, std::uint32_t styleBits,
                                gdi::COLORREF colour) {
  if (count < 2 || !points) return;
  const double page[4] = {0, 0, double(viewWidth), double(viewHeight)};
  // The clipped line may hold three points per input point; the stretch is kept apart.
  std::vector<PointD> clipped(static_cast<std::size_t>(count) * 3 + 3);
  clipped.resize(static_cast<std::size_t>(ClipPolylineToRect(page, count, points, clipped.data())));
  if (clipped.size() < 2) return;
  std::vector<PointD> stretch;
  // All bits set: a first point on the border then counts as a continued run along it and only
  // opens a stretch.
  int previous = 15;
  for (const PointD& p : clipped) {
    // Clipped points do not lie beyond the page, so being on an edge marks a border point. These
    // bits are numbered differently from Outcode and are compared only with each other.
    const int code = (p.x <= 0 ? 4 : p.x >= page[2] ? 1 : 0) | (p.y <= 0 ? 2 : p.y >= page[3] ? 8 : 0);
    if (code == 0) {
      // The line reaches the border from inside or from another edge, which ends a stretch. On a
      // page 100 wide, (0, 20) then (100, 20) have codes 4 and 1 with no common bit, so the whole
      // crossing is labelled.
      stretch.push_back(p);
    } else if (previous == 0 || !(code & previous)) {
      stretch.push_back(p);
      PlaceLineLabel(dc, text, static_cast<int>(stretch.size()), stretch.data(), face, size, alignment, styleBits,
                     colour);
      stretch.clear();
    } else if (stretch.empty()) {
      stretch.push_back(p);
    } else {
      // While the line follows an edge only its latest point is kept; it becomes the start of the
      // next stretch.
      stretch.back() = p;
    }
    previous = code;
  }
  // The line ended inside the page. A single point left over from the border gets no label.
  if (stretch.size() > 1)
    PlaceLineLabel(dc, text, static_cast<int>(stretch.size()), stretch.data(), face, size, alignment, styleBits,
                   colour);
}

void PCDrawer::PlaceLineLabel(gdi::HDC dc, std::u16string_view text, int count, const PointD* points,
                              const char* face, double size, int alignment, std::uint32_t styleBits,
                              gdi::COLORREF colour) {
  if (count < 1 || !points) return;
  const double scaled = size * scaleFactor;
  const double length = lengthOf(count, points);
  // A rough text width: size 12 and ten characters give 69. The stretch must be longer than this,
  // or the name is left out.
  const double estimate = std::trunc(scaled * static_cast<double>(text.size()) * 2 / 3.5 + 0.5);
  if (estimate < length)
    DrawLineLabel(dc, colour, count, points, length / 2, face, scaled, alignment, styleBits, text);
}

// Half sizes guessed from the character count, without measuring a font: ten characters of size 13
// give a half width of about 36.1 and a half height of 6.
LabelBox EstimateLabelBox(double size, std::size_t characters) {
  return LabelBox{static_cast<double>(characters) * size / 3.6, size * 6 / 13};
}

// Finds the point at distance along the line, builds the label's box there, gives up if it crosses
// an earlier one, and otherwise records the box and draws.
void PCDrawer::DrawLineLabel(gdi::HDC dc, gdi::COLORREF colour, int count, const PointD* points, double distance,
                             const char* face, double size, int alignment, std::uint32_t styleBits,
                             std::u16string_view text) {
  int segment = 0;
  double length = 0;
  // The distance is used up segment by segment: 40 along segments of 30 and 50 ends in the second
  // with 10 left, so t becomes 0.2.
  for (; segment + 1 < count; ++segment) {
    length = std::hypot(points[segment + 1].x - points[segment].x, points[segment + 1].y - points[segment].y);
    if (distance <= length) break;
    distance -= length;
  }
  if (segment + 1 >= count) return;
  const PointD a = points[segment], b = points[segment + 1];
  // Exactly at a vertex there is no single direction, so the text stays level. This also catches a
  // zero-length segment with distance 0 before the division below.
  if (distance == length) {
    DrawLabelText(colour, TruncatedDevice(b.x), TruncatedDevice(b.y), face, size, 0, alignment, text, styleBits, dc);
    return;
  }
  const double t = distance / length;
  const PointD base{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
  const LabelBox half = EstimateLabelBox(size, text.size());
  bool plate = false;
  std::u16string_view shown = text;
  double phi = 0;
  int x = TruncatedDevice(base.x), y = TruncatedDevice(base.y);
  int escapement = 0;
  // A leading slash, or a bracketed prefix such as "~[a]" in "~[a]M10", asks for a plate and is
  // not shown. Plates stay level, with phi 0.
  if (!text.empty() && text[0] == u'/') {
    plate = true;
    shown = text.substr(1);
  } else if (text.size() >= 2 && text[0] == u'~' && text[1] == u'[') {
    plate = true;
    const std::size_t close = text.find(u']');
    if (close != std::u16string_view::npos) shown = text.substr(close + 1);
  } else {
    // Device y grows downwards while text angles turn counter-clockwise, hence the minus. A line
    // heading left and down gives -135 degrees, which is turned to 45 so that the name does not
    // stand on its head.
    phi = -std::atan2(b.y - a.y, b.x - a.x);
    if (phi < -std::numbers::pi / 2 || phi > std::numbers::pi / 2) phi += std::numbers::pi;
    escapement = static_cast<int>(std::trunc(phi * 1800 / std::numbers::pi));
    // Angles are in tenths of a degree: -300 becomes 3300.
    if (escapement < 0) escapement += 3600;
    // The base moves half a text height across the line, straight down when the line is level.
    x = TruncatedDevice(base.x + std::sin(phi) * half.halfHeight);
    y = TruncatedDevice(base.y + std::cos(phi) * half.halfHeight);
  }
  const double s = std::sin(phi), c = std::cos(phi);
  const auto tr = [](double v) { return static_cast<std::int32_t>(std::trunc(v)); };
  gdi::POINT p0{x, y}, p2{x, y};
  switch (static_cast<gdi::UINT>(alignment) & kLabelHorizontalMask) {
    // p0 and p2 are the ends of the box side at the base point. Centred at x 100 with a half width
    // of 36 on a level line they lie at 64 and 136.
    case gdi::TA_RIGHT: p2 = gdi::POINT{x - tr(2 * half.halfWidth * c), y + tr(2 * half.halfWidth * s)}; break;
    case gdi::TA_CENTER:
      p0 = gdi::POINT{x - tr(half.halfWidth * c), y + tr(half.halfWidth * s)};
      p2 = gdi::POINT{x + tr(half.halfWidth * c), y - tr(half.halfWidth * s)};
      break;
    default: p2 = gdi::POINT{x + tr(2 * half.halfWidth * c), y - tr(2 * half.halfWidth * s)}; break;
  }
  // One and a half times the estimated text height, which leaves some room between neighbouring
  // labels.
  const double across = 3 * half.halfHeight;
  gdi::POINT shift{tr(across * s), tr(across * c)};
  switch (static_cast<gdi::UINT>(alignment) & kLabelVerticalMask) {
    case gdi::TA_TOP: break;
    case gdi::TA_BOTTOM: shift = gdi::POINT{-shift.x, -shift.y}; break;
    // Other vertical alignments, such as the baseline, put three quarters of the depth above the
    // base point.
    default: shift = gdi::POINT{-tr(0.75 * across * s), -tr(0.75 * across * c)}; break;
  }
  const gdi::POINT p2e{p2.x + shift.x, p2.y + shift.y}, p0e{p0.x + shift.x, p0.y + shift.y};
  auto* occupiedPoints = static_cast<std::int32_t*>(occupied);
  if (!occupiedPoints) return;
  for (std::int32_t k = 0; k + 1 < labelPointCount; k += 2) {
    const _xy_ u{occupiedPoints[2 * k], occupiedPoints[2 * k + 1]};
    const _xy_ v{occupiedPoints[2 * k + 2], occupiedPoints[2 * k + 3]};
    // The points are stored in pairs, and a pair is one diagonal of an earlier box. Two labels
    // collide when any of their diagonals cross.
    if (ch_SegmentsCross(asXY(p0), asXY(p2e), u, v) || ch_SegmentsCross(asXY(p2), asXY(p0e), u, v)) return;
  }
  if (labelPointCount >= kOccupiedPointLimit) return;
  // The order matters: p0 with p2e and p2 with p0e are the diagonals that the loop above reads
  // back two points at a time.
  for (const gdi::POINT& p : {p0, p2e, p2, p0e}) {
    occupiedPoints[2 * labelPointCount] = p.x;
    occupiedPoints[2 * labelPointCount + 1] = p.y;
    ++labelPointCount;
  }
  if (plate) {
    const int previousMode = gdi::SetBkMode(dc, gdi::OPAQUE);
    const gdi::COLORREF previousBackground = gdi::SetBkColor(dc, isEuropeanRoute(shown) ? kPlateGreen : kPlateBlue);
    DrawLabelText(kLabelWhite, x, y, face, size, 0, alignment, shown, styleBits, dc);
    gdi::SetBkColor(dc, previousBackground);
    gdi::SetBkMode(dc, previousMode);
    return;
  }
  const int previousMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
  DrawLabelText(colour, x, y, face, size, escapement, alignment, text, styleBits, dc);
  gdi::SetBkMode(dc, previousMode);
}

void DrawLabelText(gdi::COLORREF colour, int x, int y, const char* face, double size, int escapement, int alignment,
                   std::u16string_view text, std::uint32_t styleBits, gdi::HDC dc) {
  const std::string_view faceName = face ? std::string_view(face) : std::string_view();
  // A negative height asks GDI for the character height without internal leading. Escapement and
  // orientation are equal, so the glyphs turn together with their baseline.
  const gdi::HFONT font = gdi::CreateFontA(
      -TruncatedDevice(size + 0.5), 0, escapement, escapement,
      (styleBits & kLabelStyleBold) ? gdi::FW_BOLD : gdi::FW_NORMAL, (styleBits & kLabelStyleItalic) ? 1u : 0u,
      (styleBits & kLabelStyleUnderline) ? 1u : 0u, (styleBits & kLabelStyleStrike) ? 1u : 0u, gdi::DEFAULT_CHARSET,
      0, 0, 0, 0, faceName.substr(0, std::min(faceName.size(), kLabelFaceChars)));
  if (!font) return;
  const gdi::HGDIOBJ previousFont = gdi::SelectObject(dc, font);
  const gdi::UINT previousAlign = gdi::SetTextAlign(dc, static_cast<gdi::UINT>(alignment));
  const gdi::COLORREF previousColour = gdi::GetTextColor(dc);
  const auto length = static_cast<int>(text.size());
  // The halo is the text in white, shifted by one unit to each diagonal. It must come first so
  // that the coloured text covers its middle.
  if (styleBits & kLabelStyleHalo) {
    gdi::SetTextColor(dc, kLabelWhite);
    for (const auto& [dx, dy] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}})
      gdi::TextOutW(dc, x + dx, y + dy, text.data(), length);
  }
  gdi::SetTextColor(dc, colour);
  gdi::TextOutW(dc, x, y, text.data(), length);
  gdi::SetTextColor(dc, previousColour);
  gdi::SetTextAlign(dc, previousAlign);
  // The font has to leave the context before it can be deleted.
  gdi::SelectObject(dc, previousFont);
  gdi::DeleteObject(font);
}

}  // namespace output
