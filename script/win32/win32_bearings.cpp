// kwxWin32's own drawing operations: an arc and a line given by bearings
// (degrees clockwise from screen north), and a polyline labelled along its
// course with a repeated text that interrupts the line.

#include <cmath>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "script/core/ansi_text.h"
#include "script/win32/kwx_win32.h"

namespace pg = platform::gdi;

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;

// Adds 0.5 with the value's sign and truncates: halves go away from zero.
int roundAway(double value) { return static_cast<int>(value + (value < 0 ? -0.5 : 0.5)); }

pg::POINT bearingPoint(int x, int y, double distance, double bearingDegrees) {
  const double radians = bearingDegrees * kRadiansPerDegree;
  return {x + roundAway(distance * std::sin(radians)), y - roundAway(distance * std::cos(radians))};
}

double distanceOf(pg::POINT a, pg::POINT b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y); }

// The point at a share of the way from a to b, offsets truncated toward zero.
pg::POINT along(pg::POINT a, pg::POINT b, double share) {
  return {a.x + static_cast<int>(share * (double(b.x) - a.x)), a.y + static_cast<int>(share * (double(b.y) - a.y))};
}

}  // namespace

int kwxWin32::Sector(pg::HDC dc, int x, int y, int radius, double from, double to) {
  // The platform draws counter-clockwise from the start radial: starting at
  // the "to" bearing makes the visible arc run clockwise from "from".
  const pg::POINT start = bearingPoint(x, y, radius, to);
  const pg::POINT end = bearingPoint(x, y, radius, from);
  return pg::Arc(dc, x - radius, y - radius, x + radius, y + radius, start.x, start.y, end.x, end.y) ? 1 : 0;
}

int kwxWin32::Vector(pg::HDC dc, int x, int y, int length, double bearing) {
  if (!pg::MoveToEx(dc, x, y, nullptr)) return 0;
  const pg::POINT end = bearingPoint(x, y, length, bearing);
  return pg::LineTo(dc, end.x, end.y) ? 1 : 0;
}

int kwxWin32::MarkerLine(std::string_view label, int first, int step, int arrayHandle) {
  pg::HDC dc = GetDC();
  const int count = LoadPoints(arrayHandle);
  const std::vector<pg::POINT> points(m_points.begin(), m_points.begin() + count);
  double length = 0;
  for (std::size_t k = 1; k < points.size(); ++k) length += distanceOf(points[k - 1], points[k]);

  const std::u16string labelText = script::wideFromAnsi(label);
  pg::SIZE size{};
  pg::GetTextExtentPoint32W(dc, labelText.c_str(), static_cast<int>(labelText.size()), &size);
  const double half = (size.cx + 6) / 2.0;
  const int halfHeight = size.cy / 2;
  if (first + half >= length) {
    pg::Polyline(dc, points.data(), count);
    return 1;
  }

  // A font turned with the line: a copy of the current one.
  pg::LOGFONTA logFont{};
  pg::GetObject(pg::HFONT(pg::GetCurrentObject(dc, pg::OBJ_FONT)), &logFont);
  pg::HFONT font = pg::CreateFontIndirectA(&logFont);
  const pg::HFONT previousFont = pg::SelectObject(dc, font);
  const pg::UINT previousAlign = pg::SetTextAlign(dc, pg::TA_CENTER);
  int orientation = logFont.lfEscapement;

  std::vector<pg::POINT> output{points.front()};
  pg::POINT c = points.front();
  double d = first;
  int i = 1;
  while (i < count) {
    const pg::POINT next = points[static_cast<std::size_t>(i)];
    const double s = distanceOf(c, next);
    const double gap = d - half;
    if (s < gap) {
      output.push_back(next);
      c = next;
      d -= s;
      ++i;
      continue;
    }
    const pg::POINT gapStart = s > 0 ? along(c, next, gap / s) : c;
    output.push_back(gapStart);
    pg::Polyline(dc, output.data(), static_cast<int>(output.size()));
    // Where the gap ends: on this segment, or carried over the following ones.
    const double gapEnd = d + half;
    pg::POINT end;
    if (s >= gapEnd) {
      end = along(c, next, gapEnd / s);
    } else {
      double rest = gapEnd - s;
      int j = i + 1;
      for (; j < count; ++j) {
        const pg::POINT from = points[static_cast<std::size_t>(j - 1)], to = points[static_cast<std::size_t>(j)];
        const double t = distanceOf(from, to);
        if (t > 0 && rest / t < 1) {
          end = along(from, to, rest / t);
          break;
        }
        rest -= t;
      }
      if (j >= count) {
        // The label does not fit before the end: the line runs to its end.
        output.back() = points.back();
        break;
      }
      i = j;
    }
    // The label reads left to right; its angle in tenths of a degree.
    const pg::POINT left = gapStart.x <= end.x ? gapStart : end;
    const pg::POINT right = gapStart.x <= end.x ? end : gapStart;
    const double angle = std::atan2(double(left.y) - right.y, double(right.x) - left.x);
    const int tenths = static_cast<int>(angle * 1800 / kPi);
    if (tenths != orientation) {
      logFont.lfEscapement = logFont.lfOrientation = tenths;
      const pg::HFONT turned = pg::CreateFontIndirectA(&logFont);
      pg::SelectObject(dc, turned);
      pg::DeleteObject(font);
      font = turned;
      orientation = tenths;
    }
    const double mx = (gapStart.x + end.x) / 2.0, my = (gapStart.y + end.y) / 2.0;
    pg::TextOutW(dc, static_cast<int>(mx - halfHeight * std::sin(angle) + 0.5),
                 static_cast<int>(my - halfHeight * std::cos(angle) + 0.5), labelText.c_str(),
                 static_cast<int>(labelText.size()));
    output.assign({end});
    c = end;
    d = step - half;
    if (step <= 0) {
      // Labels that do not move on would repeat for ever: one label, then
      // the rest of the line.
      output.insert(output.end(), points.begin() + i, points.end());
      break;
    }
  }
  pg::Polyline(dc, output.data(), static_cast<int>(output.size()));
  pg::SelectObject(dc, previousFont);
  pg::SetTextAlign(dc, previousAlign);
  pg::DeleteObject(font);
  return 1;
}
