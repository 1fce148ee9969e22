#include "app/xor_draw.h"

#include <cmath>
#include <cstring>

#include "app/measuring_tool.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "workspace/ctx_sheet_doc.h"

namespace gdi = platform::gdi;

namespace app {

namespace {
constexpr double kCircleLimit = 10000.0;
}

void DXorDraw::Move(const void* geometry, gdi::HDC dc, CtxSheetDoc& document) {
  const int previous = gdi::SetROP2(dc, m_rop);
  if (m_drawn) Draw(dc, document);
  SetGeometry(geometry);
  Draw(dc, document);
  m_drawn = 1;
  gdi::SetROP2(dc, previous);
}

int DXorDraw::Forget() {
  const int drawn = m_drawn;
  m_drawn = 0;
  return drawn;
}

void DXorDrawKline::Draw(gdi::HDC dc, CtxSheetDoc& document) {
  const platform::ui::Rect view = document.GetViewRect();
  DrawMeasLine(dc, document, m_line.start, m_line.end, {view.left, view.top, view.right, view.bottom});
}

void DXorDrawKline::SetGeometry(const void* geometry) { std::memcpy(&m_line, geometry, sizeof m_line); }

void DXorDrawCircle::Draw(gdi::HDC dc, CtxSheetDoc&) {
  if (std::abs(m_circle.x) > kCircleLimit || std::abs(m_circle.y) > kCircleLimit) return;
  const int x = static_cast<int>(m_circle.x + 0.5);
  const int y = static_cast<int>(m_circle.y + 0.5);
  const int r = static_cast<int>(m_circle.radius + 0.5);
  const gdi::HBRUSH old = gdi::SelectObject(dc, gdi::HBRUSH(gdi::GetStockObject(gdi::NULL_BRUSH)));
  gdi::Ellipse(dc, x - r, y - r, x + r, y + r);
  gdi::SelectObject(dc, old);
}

void DXorDrawCircle::SetGeometry(const void* geometry) { std::memcpy(&m_circle, geometry, sizeof m_circle); }

}  // namespace app
