// The picture object of image features.

#include "output/engine/ext_objects.h"

#include "platform/gdi/picture.h"

namespace output {

namespace gdi = platform::gdi;

kwxPicture::kwxPicture() = default;

kwxPicture::~kwxPicture() { Release(); }

// The file is loaded into a new picture first, so a failed load leaves an earlier picture in
// place.
int kwxPicture::Load(std::string_view path) {
  auto picture = std::make_unique<gdi::CPicture>();
  if (!picture->Load(path)) return 0;
  m_picture = std::move(picture);
  return 1;
}

void kwxPicture::Release() { m_picture.reset(); }

void kwxPicture::Draw(gdi::HDC dc, int x, int y, double scale) {
  if (!m_picture) return;
  const gdi::SIZE size = m_picture->GetSize(dc);
  m_picture->Render(dc, x, y, static_cast<int>(size.cx * scale), static_cast<int>(size.cy * scale));
}

gdi::SIZE kwxPicture::GetSize(gdi::HDC dc) { return m_picture ? m_picture->GetSize(dc) : gdi::SIZE{0, 0}; }

}  // namespace output
