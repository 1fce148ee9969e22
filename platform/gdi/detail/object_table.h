#pragma once
// The objects behind the handles, and the table that maps handle values to
// them. Lookups take a shared lock, so device contexts on several threads
// can resolve handles side by side.

#include <QImage>
#include <QRegion>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

namespace platform::gdi::detail {

// A number no other object of the process gets: what is derived from an
// object may be kept under it, whatever handle value a later object reuses.
inline std::uint64_t nextObjectSerial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

struct GdiObject {
  explicit GdiObject(ObjectKind objectKind) : kind(objectKind), serial(nextObjectSerial()) {}
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  const ObjectKind kind;
  const std::uint64_t serial;
  bool stock = false;
  // Device contexts (and their saved states) that hold the object selected.
  std::atomic<int> selections{0};
};

struct PenObject final : GdiObject {
  PenObject() : GdiObject(ObjectKind::Pen) {}
  LOGPEN logPen;           // lopnStyle keeps the type, cap and join bits of extended pens
  bool extended = false;   // made by ExtCreatePen
};

struct BrushObject final : GdiObject {
  BrushObject() : GdiObject(ObjectKind::Brush) {}
  LOGBRUSH logBrush;
  QImage pattern;  // BS_PATTERN: a copy of the bitmap (Format_Mono or RGB32)
};

struct PaletteObject final : GdiObject {
  PaletteObject() : GdiObject(ObjectKind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

struct RegionObject final : GdiObject {
  RegionObject() : GdiObject(ObjectKind::Region) {}
  QRegion region;
};

struct FontObject final : GdiObject {
  FontObject() : GdiObject(ObjectKind::Font) {}
  LOGFONTA logFont;
};

struct BitmapObject final : GdiObject {
  BitmapObject() : GdiObject(ObjectKind::Bitmap) {}
  QImage image;  // Format_RGB32, or Format_Mono for 1-bit bitmaps
  std::uint16_t bitsPixel = 32;
  // The one memory device context the bitmap is selected into, if any.
  std::atomic<DeviceContext*> selectedInto{nullptr};
};

// Registers an object and returns its handle value (0 when the table is full).
HGDIOBJ registerObject(std::unique_ptr<GdiObject> object);
// The object of a handle when the handle is live and of the kind asked
// (ObjectKind::None accepts any kind); null otherwise.
GdiObject* findObject(HGDIOBJ handle, ObjectKind kind = ObjectKind::None);

template <typename T, ObjectKind Kind>
T* find(GdiHandle<Kind> handle) {
  return static_cast<T*>(findObject(handle, Kind));
}
inline PenObject* findPen(HPEN h) { return find<PenObject>(h); }
inline BrushObject* findBrush(HBRUSH h) { return find<BrushObject>(h); }
inline PaletteObject* findPalette(HPALETTE h) { return find<PaletteObject>(h); }
inline RegionObject* findRegion(HRGN h) { return find<RegionObject>(h); }
inline BitmapObject* findBitmap(HBITMAP h) { return find<BitmapObject>(h); }
inline FontObject* findFont(HFONT h) { return find<FontObject>(h); }

// Removes a non-stock, unselected object; false otherwise.
bool unregisterObject(HGDIOBJ handle);

// Registers a stock object once for the process (it is never removed).
HGDIOBJ registerStockObject(std::unique_ptr<GdiObject> object);
// The 1 × 1 monochrome bitmap every memory device context starts with.
HBITMAP defaultBitmap();

std::size_t liveCount();

}  // namespace platform::gdi::detail
