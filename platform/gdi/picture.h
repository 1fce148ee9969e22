#pragma once
// CPicture: a picture file loaded whole and drawn scaled into a device
// context. Pictures are decoded by Qt's image readers (PNG, JPEG, BMP, GIF,
// icons); vector formats are refused like data that does not decode. The
// picture's size is kept in HIMETRIC units (0.01 mm) from its resolution
// (96 dots per inch when the file gives none).

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

namespace platform::gdi {

class CPicture {
 public:
  CPicture() = default;
  virtual ~CPicture() = default;

  // Releases a loaded picture first; false when the file cannot be read or
  // does not decode (nothing is loaded then).
  bool Load(std::string_view path);
  bool LoadFromBuffer(const void* bytes, std::size_t count);
  // The size in pixels of the context: the HIMETRIC size scaled by its
  // logical pixels per inch; 0 × 0 when nothing is loaded.
  SIZE GetSize(HDC dc) const;
  // Draws the whole picture upright into the rectangle; false when nothing is
  // loaded or drawing fails.
  bool Draw(HDC dc, int x, int y, int width, int height) const;
  bool Render(HDC dc, int x, int y, int width, int height) const;
  void Free();

  bool IsLoaded() const { return !m_image.isNull(); }
  SIZE HimetricSize() const { return m_himetric; }

 private:
  QImage m_image;
  SIZE m_himetric{};
};

}  // namespace platform::gdi
