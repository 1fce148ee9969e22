#pragma once
// Handles of the device-context layer. An object handle is a small number
// (kind, generation and slot packed into 31 bits), so scripts can hold it as
// an integer and a stale or foreign number is refused instead of followed.
// A device context is an opaque pointer: its creator owns it.

#include <cstddef>
#include <cstdint>

namespace platform::gdi {

enum class ObjectKind : std::uint8_t { None = 0, Pen = 1, Brush = 2, Font = 3, Bitmap = 4, Palette = 5, Region = 6 };

// Any object.
struct HGDIOBJ {
  std::uint32_t value = 0;

  constexpr HGDIOBJ() = default;
  constexpr HGDIOBJ(std::nullptr_t) {}
  constexpr explicit HGDIOBJ(std::uint32_t handleValue) : value(handleValue) {}
  constexpr explicit operator bool() const { return value != 0; }
  friend constexpr bool operator==(HGDIOBJ, HGDIOBJ) = default;
};

// An object of one kind; converts to HGDIOBJ, and back only explicitly (the
// kind is checked where the handle is used).
template <ObjectKind Kind>
struct GdiHandle {
  std::uint32_t value = 0;

  constexpr GdiHandle() = default;
  constexpr GdiHandle(std::nullptr_t) {}
  constexpr explicit GdiHandle(HGDIOBJ object) : value(object.value) {}
  constexpr operator HGDIOBJ() const { return HGDIOBJ(value); }
  constexpr explicit operator bool() const { return value != 0; }
  friend constexpr bool operator==(GdiHandle, GdiHandle) = default;
};

using HPEN = GdiHandle<ObjectKind::Pen>;
using HBRUSH = GdiHandle<ObjectKind::Brush>;
using HFONT = GdiHandle<ObjectKind::Font>;
using HBITMAP = GdiHandle<ObjectKind::Bitmap>;
using HPALETTE = GdiHandle<ObjectKind::Palette>;
using HRGN = GdiHandle<ObjectKind::Region>;

class DeviceContext;
using HDC = DeviceContext*;

// The kind a handle value names (None for 0 or a malformed value).
ObjectKind kindOfHandle(HGDIOBJ object);

}  // namespace platform::gdi
