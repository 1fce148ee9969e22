/*
 * Keeps the drawing state of a device context (selected objects, colours, modes, mapping and clip)
 * and opens a QPainter on its target when one is asked for. The free functions check their
 * arguments, then read or change the DcState inside the context; painter() serves drawing, while
 * pixels() closes an open painter before handing out the image. SaveDC and RestoreDC keep whole
 * copies of the state on a stack. Each copy counts as one selection of every object in it, so code
 * that adds, drops or overwrites a state must retain or release to match.
 */
#include "platform/gdi/device_context.h"

#include <cmath>
#include <limits>

#include "platform/gdi/detail/device_context_impl.h"
#include "platform/gdi/detail/object_table.h"
#include "platform/gdi/detail/render_setup.h"
#include "platform/gdi/objects.h"

namespace platform::gdi {

namespace {

// A handle that findObject does not know is skipped, so a state with an empty slot can be retained
// and released like a full one.
void retainObject(HGDIOBJ handle) {
  if (auto* object = detail::findObject(handle)) ++object->selections;
}
void releaseObject(HGDIOBJ handle) {
  if (auto* object = detail::findObject(handle)) --object->selections;
}

// The bitmap slot is not set here; the constructor fills it for memory contexts.
DcState initialState() {
  DcState state;
  state.pen = HPEN(GetStockObject(BLACK_PEN));
  state.brush = HBRUSH(GetStockObject(WHITE_BRUSH));
  state.font = HFONT(GetStockObject(SYSTEM_FONT));
  state.palette = HPALETTE(GetStockObject(DEFAULT_PALETTE));
  return state;
}

}  // namespace

// Counts go per state: a pen that is current and also sits in two saved states has three
// selections from this context.
void retainStateObjects(const DcState& state) {
  for (HGDIOBJ h : {HGDIOBJ(state.pen), HGDIOBJ(state.brush), HGDIOBJ(state.font), HGDIOBJ(state.palette),
                    HGDIOBJ(state.bitmap)}) {
    retainObject(h);
  }
}

// Must visit the same slots as retainStateObjects; a slot handled in only one of the two would
// leave its object's count wrong for good.
void releaseStateObjects(const DcState& state) {
  for (HGDIOBJ h : {HGDIOBJ(state.pen), HGDIOBJ(state.brush), HGDIOBJ(state.font), HGDIOBJ(state.palette),
                    HGDIOBJ(state.bitmap)}) {
    releaseObject(h);
  }
}

DeviceContext::DeviceContext(Target target, QImage* image, QPainter* painter)
    : m_target(target), m_image(image), m_external(painter), m_state(initialState()) {
  // Set before the state is retained below, so that this bitmap is counted too.
  if (target == Target::Memory) m_state.bitmap = detail::defaultBitmap();
  // The single pixel only gives QPainter something to open on; surfaceSize reports a full screen
  // for this target.
  if (target == Target::Screen) {
    m_screen = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
    m_screen->fill(Qt::white);
  }
  if (target == Target::Painter) {
    // Paired with the restore in the destructor, so the caller gets its own transform and settings
    // back.
    m_external->save();
    m_external->resetTransform();
    detail::configurePainter(*m_external);
  }
  retainStateObjects(m_state);
}

DeviceContext::~DeviceContext() {
  // The painter has to end while the image under it still exists and before the bitmap is given
  // up.
  endPainting();
  if (m_external) m_external->restore();
  for (const DcState& saved : m_saved) releaseStateObjects(saved);
  // Gives up the claim taken in SelectObject, so that another memory context can select the
  // bitmap.
  if (auto* bitmap = detail::findBitmap(m_state.bitmap)) {
    if (!bitmap->stock) bitmap->selectedInto = nullptr;
  }
  releaseStateObjects(m_state);
}

QImage* DeviceContext::targetImage() {
  switch (m_target) {
    case Target::Image:
      return m_image;
    case Target::Screen:
      return m_screen.get();
    case Target::Memory: {
      auto* bitmap = detail::findBitmap(m_state.bitmap);
      // A stock bitmap yields no image, so painter() returns null while one is selected.
      return bitmap && !bitmap->stock ? &bitmap->image : nullptr;
    }
    case Target::Painter:
      return nullptr;
  }
  return nullptr;
}

// Ending the painter makes the pixels final before they are read. The next painter() call opens a
// new one on the same target.
QImage* DeviceContext::pixels() {
  if (m_target == Target::Painter) return nullptr;
  endPainting();
  return targetImage();
}

// Unlike targetImage, this counts a stock bitmap as well, so the size can be known where drawing
// is not possible.
QSize DeviceContext::surfaceSize() const {
  if (m_target == Target::Painter) {
    const QPaintDevice* device = m_external->device();
    return device ? QSize(device->width(), device->height()) : QSize();
  }
  if (m_target == Target::Memory) {
    auto* bitmap = detail::findBitmap(m_state.bitmap);
    return bitmap ? bitmap->image.size() : QSize();
  }
  if (m_target == Target::Screen) return QSize(1920, 1080);
  return m_image ? m_image->size() : QSize();
}

// Reuses the open painter until endPainting, and returns null when the target has no image, the
// image is 1-bit monochrome, or QPainter cannot begin on it. Callers must expect null.
QPainter* DeviceContext::painter() {
  QPainter* painter = m_external;
  if (!painter) {
    if (!m_own) {
      QImage* image = targetImage();
      if (!image || image->isNull() || image->format() == QImage::Format_Mono) return nullptr;
      m_own = std::make_unique<QPainter>();
      if (!m_own->begin(image)) {
        m_own.reset();
        return nullptr;
      }
      detail::configurePainter(*m_own);
      // A new painter starts without a clip, so the one in the state has to be set on it again.
      m_clipApplied = false;
    }
    painter = m_own.get();
  }
  if (!m_clipApplied) {
    if (m_state.hasClip) painter->setClipRegion(m_state.clip);
    else painter->setClipping(false);
    m_clipApplied = true;
  }
  return painter;
}

void DeviceContext::endPainting() {
  if (m_own) {
    m_own->end();
    m_own.reset();
  }
}

// A high byte of 1 marks a palette index in the low 16 bits: 0x01000005 takes entry 5, or the
// fixed out-of-palette colour when the palette has five entries or fewer. With any other high byte
// the low three bytes are taken as the colour itself.
QColor resolveColour(COLORREF colour, HPALETTE palette) {
  if ((colour >> 24) == 1) {
    const unsigned index = colour & 0xFFFF;
    const auto* object = detail::findPalette(palette);
    if (!object || index >= object->entries.size()) {
      return QColor(GetRValue(kOutOfPaletteColour), GetGValue(kOutOfPaletteColour), GetBValue(kOutOfPaletteColour));
    }
    const PALETTEENTRY& entry = object->entries[index];
    return QColor(entry.peRed, entry.peGreen, entry.peBlue);
  }
  return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

HDC createImageDC(QImage& image) { return new DeviceContext(DeviceContext::Target::Image, &image, nullptr); }

HDC createPainterDC(QPainter& painter, int technology) {
  // The constructor saves and configures the painter at once, which needs an active one.
  if (!painter.isActive()) return nullptr;
  auto* dc = new DeviceContext(DeviceContext::Target::Painter, nullptr, &painter);
  dc->technology = technology;
  return dc;
}

HDC createScreenDC() { return new DeviceContext(DeviceContext::Target::Screen, nullptr, nullptr); }

HDC CreateCompatibleDC(HDC reference) {
  auto* dc = new DeviceContext(DeviceContext::Target::Memory, nullptr, nullptr);
  // Only the resolution is taken over; pens, colours, mapping and clip start at their initial
  // values.
  if (reference) {
    dc->dpiX = reference->dpiX;
    dc->dpiY = reference->dpiY;
  }
  return dc;
}

bool DeleteDC(HDC dc) {
  if (!dc) return false;
  delete dc;
  return true;
}

void setLogicalDpi(HDC dc, int dpiX, int dpiY) {
  // Zero is refused because GetDeviceCaps divides by these values for the physical size.
  if (!dc || dpiX <= 0 || dpiY <= 0) return;
  dc->dpiX = dpiX;
  dc->dpiY = dpiY;
}

int GetDeviceCaps(HDC dc, int index) {
  if (!dc) return 0;
  const QSize size = dc->surfaceSize();
  switch (index) {
    case TECHNOLOGY:
      return dc->technology;
    case HORZRES:
    case PHYSICALWIDTH:
      return size.width();
    case VERTRES:
    case PHYSICALHEIGHT:
      return size.height();
    case HORZSIZE:
      // Pixels to millimetres with 25.4 mm to the inch, kept in integers by scaling both sides by
      // ten: 1920 pixels at 96 dpi give 1920 × 254 / 960 = 508.
      return MulDiv(size.width(), 254, dc->dpiX * 10);
    case VERTSIZE:
      return MulDiv(size.height(), 254, dc->dpiY * 10);
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;
    case CLIPCAPS:
      return CP_RECTANGLE;
    case RASTERCAPS:
      return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHDIB;
    case LOGPIXELSX:
      return dc->dpiX;
    case LOGPIXELSY:
      return dc->dpiY;
    default:
      return 0;
  }
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = std::int64_t{a} * b;
  // Works on magnitudes and puts the sign back afterwards, since adding half the divisor rounds
  // away from zero only for positive numbers: 5 × 1 / 2 becomes (5 + 1) / 2 = 3, and −5 × 1 / 2
  // becomes −3.
  std::int64_t magnitude = (product < 0 ? -product : product) + (c < 0 ? -std::int64_t{c} : c) / 2;
  magnitude /= (c < 0 ? -std::int64_t{c} : c);
  const std::int64_t result = ((product < 0) != (c < 0)) ? -magnitude : magnitude;
  if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) return -1;
  return static_cast<int>(result);
}

// Returns the new depth, which is the level that brings this state back; 0 means failure.
int SaveDC(HDC dc) {
  if (!dc) return 0;
  dc->savedStates().push_back(dc->state());
  retainStateObjects(dc->state());
  return static_cast<int>(dc->savedStates().size());
}

bool RestoreDC(HDC dc, int level) {
  if (!dc) return false;
  auto& saved = dc->savedStates();
  const int depth = static_cast<int>(saved.size());
  // With three states saved, −1 means level 3 and −3 means level 1. Restoring level 1 drops levels
  // 3 and 2 and leaves the stack empty.
  const int target = level < 0 ? depth + level + 1 : level;
  if (level == 0 || target < 1 || target > depth) return false;
  // Dropping the states above the one restored.
  while (static_cast<int>(saved.size()) > target) {
    releaseStateObjects(saved.back());
    saved.pop_back();
  }
  // The counts held by the saved copy pass to the current state with it, so only those of the
  // state being replaced are released below.
  DcState restored = std::move(saved.back());
  saved.pop_back();
  const HBITMAP oldBitmap = dc->state().bitmap;
  if (restored.bitmap != oldBitmap) {
    // An open painter still draws on the old bitmap, so it has to end before the state names
    // another one.
    dc->endPainting();
    if (auto* bitmap = detail::findBitmap(oldBitmap); bitmap && !bitmap->stock) bitmap->selectedInto = nullptr;
    if (auto* bitmap = detail::findBitmap(restored.bitmap); bitmap && !bitmap->stock) bitmap->selectedInto = dc;
  }
  // Setting a painter's clip is costly: it is set again only when it changes.
  const bool sameClip = restored.hasClip == dc->state().hasClip && (!restored.hasClip || restored.clip == dc->state().clip);
  releaseStateObjects(dc->state());
  dc->state() = std::move(restored);
  if (!sameClip) dc->clipChanged();
  return true;
}

bool SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  if (!dc) return false;
  if (previous) *previous = dc->state().viewportOrigin;
  dc->state().viewportOrigin = {x, y};
  return true;
}

bool GetViewportOrgEx(HDC dc, POINT* origin) {
  if (!dc || !origin) return false;
  *origin = dc->state().viewportOrigin;
  return true;
}

int SetMapMode(HDC dc, int mode) {
  if (!dc || (mode != MM_TEXT && mode != MM_ANISOTROPIC)) return 0;
  const int previous = dc->state().mapMode;
  dc->state().mapMode = mode;
  return previous;
}

int GetMapMode(HDC dc) { return dc ? dc->state().mapMode : 0; }

bool SetWindowExtEx(HDC dc, int x, int y, SIZE* previous) {
  // A zero extent is refused because mapping divides by the window extent in one direction and by
  // the viewport extent in the other.
  if (!dc || x == 0 || y == 0) return false;
  if (previous) *previous = dc->state().windowExtent;
  dc->state().windowExtent = SIZE{x, y};
  return true;
}

bool GetWindowExtEx(HDC dc, SIZE* extent) {
  if (!dc || !extent) return false;
  *extent = dc->state().windowExtent;
  return true;
}

bool SetViewportExtEx(HDC dc, int x, int y, SIZE* previous) {
  if (!dc || x == 0 || y == 0) return false;
  if (previous) *previous = dc->state().viewportExtent;
  dc->state().viewportExtent = SIZE{x, y};
  return true;
}

bool GetViewportExtEx(HDC dc, SIZE* extent) {
  if (!dc || !extent) return false;
  *extent = dc->state().viewportExtent;
  return true;
}

bool OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous) {
  if (!dc) return false;
  const POINT old = dc->state().viewportOrigin;
  if (previous) *previous = old;
  // The sum is made in 64 bits and narrowed, so an overflow wraps round instead of being
  // undefined.
  dc->state().viewportOrigin = {static_cast<std::int32_t>(std::int64_t{old.x} + dx),
                                static_cast<std::int32_t>(std::int64_t{old.y} + dy)};
  return true;
}

namespace {

// Clamps to the nearest 32-bit limit, so a far-off point stays on its own side instead of wrapping
// to the other.
std::int32_t saturate32(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Converts in place, to device units for a positive sign and to logical units otherwise. Going
// back, the origin is subtracted before scaling, the reverse of the order used going forward. A
// count of 0 succeeds even with null points.
bool shiftPoints(HDC dc, POINT* points, int count, int sign) {
  if (!dc || (count > 0 && !points) || count < 0) return false;
  const DcState& state = dc->state();
  const POINT origin = state.viewportOrigin;
  for (int i = 0; i < count; ++i) {
    if (sign > 0) {
      points[i].x = saturate32(dc->deviceX(points[i].x));
      points[i].y = saturate32(dc->deviceY(points[i].y));
      continue;
    }
    const auto x = saturate32(std::int64_t{points[i].x} - origin.x);
    const auto y = saturate32(std::int64_t{points[i].y} - origin.y);
    points[i].x = saturate32(dc->scaledLogical(x, state.windowExtent.cx, state.viewportExtent.cx));
    points[i].y = saturate32(dc->scaledLogical(y, state.windowExtent.cy, state.viewportExtent.cy));
  }
  return true;
}

// Swaps the handle of one kind in the state, keeping selection counts right.
template <typename Handle>
Handle swapSelected(Handle& slot, Handle replacement) {
  const Handle previous = slot;
  // The replacement is not checked for null here: callers look it up first. Counting it before the
  // old one is released keeps the count above zero when an object is selected over itself.
  ++detail::findObject(replacement)->selections;
  slot = replacement;
  releaseObject(previous);
  return previous;
}

}  // namespace

bool LPtoDP(HDC dc, POINT* points, int count) { return shiftPoints(dc, points, count, +1); }
bool DPtoLP(HDC dc, POINT* points, int count) { return shiftPoints(dc, points, count, -1); }

HPEN SelectObject(HDC dc, HPEN pen) {
  if (!dc || !detail::findPen(pen)) return nullptr;
  return swapSelected(dc->state().pen, pen);
}

HBRUSH SelectObject(HDC dc, HBRUSH brush) {
  if (!dc || !detail::findBrush(brush)) return nullptr;
  return swapSelected(dc->state().brush, brush);
}

HFONT SelectObject(HDC dc, HFONT font) {
  if (!dc || !detail::findObject(font, ObjectKind::Font)) return nullptr;
  return swapSelected(dc->state().font, font);
}

HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
  auto* object = detail::findBitmap(bitmap);
  if (!dc || !object || dc->target() != DeviceContext::Target::Memory) return nullptr;
  // Without this return, selecting the current bitmap again would fail below, because it is
  // already claimed by this very context.
  if (bitmap == dc->state().bitmap) return bitmap;
  // A bitmap is drawn on by one memory context at a time.
  DeviceContext* expected = nullptr;
  // Checks and claims in one atomic step, so of two contexts on different threads only one gets
  // the bitmap. Stock bitmaps are shared and take no claim.
  if (!object->stock && !object->selectedInto.compare_exchange_strong(expected, dc)) return nullptr;
  // Has to come before the swap, as the open painter belongs to the outgoing bitmap.
  dc->endPainting();
  const HBITMAP previous = swapSelected(dc->state().bitmap, bitmap);
  if (auto* old = detail::findBitmap(previous); old && !old->stock) old->selectedInto = nullptr;
  return previous;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  switch (kindOfHandle(object)) {
    case ObjectKind::Pen:
      return SelectObject(dc, HPEN(object));
    case ObjectKind::Brush:
      return SelectObject(dc, HBRUSH(object));
    case ObjectKind::Font:
      return SelectObject(dc, HFONT(object));
    case ObjectKind::Bitmap:
      return SelectObject(dc, HBITMAP(object));
    // Palettes end here as well; they are selected through SelectPalette.
    default:
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT objectType) {
  if (!dc) return nullptr;
  switch (objectType) {
    case OBJ_PEN:
      return dc->state().pen;
    case OBJ_BRUSH:
      return dc->state().brush;
    case OBJ_FONT:
      return dc->state().font;
    case OBJ_PAL:
      return dc->state().palette;
    case OBJ_BITMAP:
      return dc->state().bitmap;
    default:
      return nullptr;
  }
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool) {
  if (!dc || !detail::findPalette(palette)) return nullptr;
  return swapSelected(dc->state().palette, palette);
}

UINT RealizePalette(HDC dc) {
  if (!dc) return 0;
  const auto* palette = detail::findPalette(dc->state().palette);
  return palette ? static_cast<UINT>(palette->entries.size()) : 0;
}

namespace {

template <typename T>
T exchangeValue(T& slot, T value) {
  const T previous = slot;
  slot = value;
  return previous;
}

}  // namespace

// The value is stored as given, so a palette-index colour remains an index until it is resolved.
COLORREF SetTextColor(HDC dc, COLORREF colour) {
  return dc ? exchangeValue(dc->state().textColour, colour) : CLR_INVALID;
}
COLORREF GetTextColor(HDC dc) { return dc ? dc->state().textColour : CLR_INVALID; }
COLORREF SetBkColor(HDC dc, COLORREF colour) {
  return dc ? exchangeValue(dc->state().backgroundColour, colour) : CLR_INVALID;
}
COLORREF GetBkColor(HDC dc) { return dc ? dc->state().backgroundColour : CLR_INVALID; }

int SetBkMode(HDC dc, int mode) {
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return exchangeValue(dc->state().backgroundMode, mode);
}
int GetBkMode(HDC dc) { return dc ? dc->state().backgroundMode : 0; }

int SetPolyFillMode(HDC dc, int mode) {
  if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
  return exchangeValue(dc->state().polyFillMode, mode);
}
int GetPolyFillMode(HDC dc) { return dc ? dc->state().polyFillMode : 0; }

int SetROP2(HDC dc, int mode) {
  // Valid modes start at 1, which leaves 0 free to report failure.
  if (!dc || mode < R2_BLACK || mode > R2_WHITE) return 0;
  return exchangeValue(dc->state().mixMode, mode);
}
int GetROP2(HDC dc) { return dc ? dc->state().mixMode : 0; }

// Failure is all ones because 0 is a valid alignment (left and top).
UINT SetTextAlign(HDC dc, UINT align) { return dc ? exchangeValue(dc->state().textAlign, align) : 0xFFFFFFFF; }
UINT GetTextAlign(HDC dc) { return dc ? dc->state().textAlign : 0xFFFFFFFF; }

// The context only keeps the pointer, so the observer has to outlive its use here; null turns
// observation off.
void setPrimitiveObserver(HDC dc, PrimitiveObserver* observer) {
  if (dc) dc->observer = observer;
}

// Leaves open painters alone; pixels() or DeleteDC is what completes an image.
bool GdiFlush() { return true; }

}  // namespace platform::gdi
