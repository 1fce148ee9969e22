// kwxWin32's drawing built-ins: each hands its arguments to the device
// context layer unchanged, with the drawing target, and pushes the platform's
// result (1/0 for success flags, the value itself otherwise).

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "script/core/ansi_text.h"
#include "script/win32/detail/win32_builtins.h"
#include "script/win32/kwx_win32.h"

namespace pg = platform::gdi;

namespace {

namespace B = script::win32::detail;


std::int32_t handleNumber(pg::HGDIOBJ object) { return static_cast<std::int32_t>(object.value); }
pg::HGDIOBJ objectOfNumber(std::int32_t number) { return pg::HGDIOBJ(static_cast<std::uint32_t>(number)); }
pg::COLORREF colourOf(std::int32_t number) { return static_cast<pg::COLORREF>(number); }
std::int32_t flag(bool value) { return value ? 1 : 0; }

}  // namespace

int kwxWin32::RunDrawing(int position) {
  pg::HDC dc = GetDC();
  // The four corners and the two radial points of Arc, ArcTo, Chord and Pie.
  const auto popArcPoints = [&](int (&values)[8]) {
    for (int i = 7; i >= 0; --i) values[i] = PopInt();
  };
  switch (position) {
    case B::RGB_3: {
      const int blue = PopInt(), green = PopInt(), red = PopInt();
      PushInt((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
      return 0;
    }
    case B::DeleteObject_1: PushInt(flag(pg::DeleteObject(objectOfNumber(PopInt())))); return 0;
    case B::SelectObject_1: PushInt(handleNumber(pg::SelectObject(dc, objectOfNumber(PopInt())))); return 0;
    case B::CreatePen_3: {
      const int colour = PopInt(), width = PopInt(), style = PopInt();
      PushInt(handleNumber(pg::CreatePen(style, width, colourOf(colour))));
      return 0;
    }
    case B::CreateSolidBrush_1: PushInt(handleNumber(pg::CreateSolidBrush(colourOf(PopInt())))); return 0;
    case B::CreateHatchBrush_2: {
      const int colour = PopInt(), hatch = PopInt();
      PushInt(handleNumber(pg::CreateHatchBrush(hatch, colourOf(colour))));
      return 0;
    }
    case B::MoveTo_2: case B::LineTo_2: {
      const int y = PopInt(), x = PopInt();
      PushInt(flag(position == B::MoveTo_2 ? pg::MoveToEx(dc, x, y, nullptr) : pg::LineTo(dc, x, y)));
      return 0;
    }
    case B::Arc_8: case B::ArcTo_8: case B::Chord_8: case B::Pie_8: {
      int v[8];
      popArcPoints(v);
      const auto draw = position == B::Arc_8 ? pg::Arc : position == B::ArcTo_8 ? pg::ArcTo : position == B::Chord_8 ? pg::Chord
                                                                                                         : pg::Pie;
      PushInt(flag(draw(dc, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7])));
      return 0;
    }
    case B::AngleArc_5: {
      const double sweep = PopDouble(), start = PopDouble();
      const int radius = PopInt(), y = PopInt(), x = PopInt();
      PushInt(flag(pg::AngleArc(dc, x, y, static_cast<std::uint32_t>(radius), static_cast<float>(start),
                                static_cast<float>(sweep))));
      return 0;
    }
    case B::Polygon_1: case B::Polyline_1: case B::PolylineTo_1: {
      const int count = LoadPoints(PopInt());
      const auto draw = position == B::Polygon_1 ? pg::Polygon : position == B::Polyline_1 ? pg::Polyline : pg::PolylineTo;
      PushInt(flag(draw(dc, m_points.data(), count)));
      return 0;
    }
    case B::Rectangle_4: case B::Ellipse_4: {
      const int bottom = PopInt(), right = PopInt(), top = PopInt(), left = PopInt();
      PushInt(flag(position == B::Rectangle_4 ? pg::Rectangle(dc, left, top, right, bottom)
                                          : pg::Ellipse(dc, left, top, right, bottom)));
      return 0;
    }
    case B::DrawText_6: {
      const int format = PopInt();
      pg::RECT rect;
      rect.bottom = PopInt(), rect.right = PopInt(), rect.top = PopInt(), rect.left = PopInt();
      const std::u16string text(PopStringView());
      PushInt(pg::DrawTextW(dc, text.c_str(), -1, &rect, static_cast<pg::UINT>(format)));
      return 0;
    }
    case B::SetBkColor_1: PushInt(static_cast<std::int32_t>(pg::SetBkColor(dc, colourOf(PopInt())))); return 0;
    case B::SetBkMode_1: PushInt(pg::SetBkMode(dc, PopInt())); return 0;
    case B::SetPixel_3: {
      const int colour = PopInt(), y = PopInt(), x = PopInt();
      PushInt(static_cast<std::int32_t>(pg::SetPixel(dc, x, y, colourOf(colour))));
      return 0;
    }
    case B::SetPolyFillMode_1: PushInt(pg::SetPolyFillMode(dc, PopInt())); return 0;
    case B::SetROP2_1: PushInt(pg::SetROP2(dc, PopInt())); return 0;
    case B::SetTextAlign_1: PushInt(static_cast<std::int32_t>(pg::SetTextAlign(dc, static_cast<pg::UINT>(PopInt()))));
      return 0;
    case B::SetTextColor_1: PushInt(static_cast<std::int32_t>(pg::SetTextColor(dc, colourOf(PopInt())))); return 0;
    case B::SetTextJustification_2: {
      const int breaks = PopInt(), extra = PopInt();
      PushInt(flag(pg::SetTextJustification(dc, extra, breaks)));
      return 0;
    }
    case B::TextOut_3: {
      const std::u16string text(PopStringView());
      const int y = PopInt(), x = PopInt();
      PushInt(flag(pg::TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()))));
      return 0;
    }
    case B::GetTextExtentPoint_3: {
      kwxVariant& height = PopVarRef();
      kwxVariant& width = PopVarRef();
      const std::u16string text(PopStringView());
      pg::SIZE size{};
      const bool measured = pg::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      if (measured) {
        width.InitInt(size.cx);
        height.InitInt(size.cy);
      }
      PushInt(flag(measured));
      return 0;
    }
    case B::FillRect_5: {
      const pg::HBRUSH brush(objectOfNumber(PopInt()));
      pg::RECT rect;
      rect.bottom = PopInt(), rect.right = PopInt(), rect.top = PopInt(), rect.left = PopInt();
      PushInt(pg::FillRect(dc, &rect, brush));
      return 0;
    }
    case B::Sector_5: {
      const double to = PopDouble(), from = PopDouble();
      const int radius = PopInt(), y = PopInt(), x = PopInt();
      PushInt(Sector(dc, x, y, radius, from, to));
      return 0;
    }
    case B::Vector_4: {
      const double bearing = PopDouble();
      const int length = PopInt(), y = PopInt(), x = PopInt();
      PushInt(Vector(dc, x, y, length, bearing));
      return 0;
    }
    case B::GetClipBox_4: {
      kwxVariant* corners[4];
      for (int i = 3; i >= 0; --i) corners[i] = &PopVarRef();
      pg::RECT box{};
      const int type = pg::GetClipBox(dc, &box);
      if (type == pg::ERROR) box = pg::RECT{};
      const std::int32_t values[4] = {box.left, box.top, box.right, box.bottom};
      for (int i = 0; i < 4; ++i) corners[i]->InitInt(values[i]);
      PushInt(type);
      return 0;
    }
    case B::GetStockObject_1: PushInt(handleNumber(pg::GetStockObject(PopInt()))); return 0;
    case B::CreateFont_14: case B::CreateFont_7: case B::CreateFont_5: {
      // height, width, escapement, orientation, weight, italic, underline,
      // strike-out, character set, output, clip, quality, pitch and family.
      int v[13] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
      const std::string face = script::ansiFromWide(PopStringView());
      if (position == B::CreateFont_14) {
        for (int i = 12; i >= 0; --i) v[i] = PopInt();
      } else {
        if (position == B::CreateFont_7) v[12] = PopInt();
        for (const int i : {7, 6, 5}) v[i] = PopInt();
        if (position == B::CreateFont_7) v[4] = PopInt();
        v[0] = PopInt();
      }
      const auto u = [&](int i) { return static_cast<unsigned>(v[i]); };
      PushInt(handleNumber(pg::CreateFontA(v[0], v[1], v[2], v[3], v[4], u(5), u(6), u(7), u(8), u(9), u(10),
                                           u(11), u(12), face)));
      return 0;
    }
    case B::SymbolOut_3: {
      const char16_t code = static_cast<char16_t>(PopInt() & 0xFFFF);
      const int y = PopInt(), x = PopInt();
      PushInt(flag(pg::TextOutW(dc, x, y, &code, code == 0 ? 0 : 1)));
      return 0;
    }
    case B::AddFontResource_1:
      PushInt(pg::AddFontResourceExA(script::ansiFromWide(PopStringView()), 0, nullptr));
      return 0;
    case B::RemoveFontResource_1:
      PushInt(flag(pg::RemoveFontResourceExA(script::ansiFromWide(PopStringView()), 0, nullptr)));
      return 0;
    case B::GetDeviceCaps_1: PushInt(pg::GetDeviceCaps(dc, PopInt())); return 0;
    default:
      return -1;
  }
}
