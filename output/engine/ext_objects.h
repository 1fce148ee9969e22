#pragma once
// Drawable objects of image and external-object features: a file loaded
// once, then asked for its size and drawn into a device context at a scale
// any number of times. The feature object cache owns them.

#include <memory>
#include <string_view>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

namespace platform::gdi {
class CPicture;
}

namespace output {

class kwxExtObjectBase {
 public:
  virtual ~kwxExtObjectBase() = default;
  // 1 when the file is loaded, 0 when it is not (the object stays empty).
  virtual int Load(std::string_view path) = 0;
  virtual void Release() = 0;
  // Draws with the top-left corner at (x, y), the natural size times scale.
  virtual void Draw(platform::gdi::HDC dc, int x, int y, double scale) = 0;
  virtual platform::gdi::SIZE GetSize(platform::gdi::HDC dc) = 0;
};

// A picture file decoded by the picture wrapper.
class kwxPicture : public kwxExtObjectBase {
 public:
  kwxPicture();
  ~kwxPicture() override;
  int Load(std::string_view path) override;
  void Release() override;
  void Draw(platform::gdi::HDC dc, int x, int y, double scale) override;
  platform::gdi::SIZE GetSize(platform::gdi::HDC dc) override;

 private:
  std::unique_ptr<platform::gdi::CPicture> m_picture;
};

// The plain external object: it loads nothing and has no size.
class kwxExtObject : public kwxExtObjectBase {
 public:
  int Load(std::string_view) override { return 0; }
  void Release() override {}
  void Draw(platform::gdi::HDC, int, int, double) override {}
  platform::gdi::SIZE GetSize(platform::gdi::HDC) override { return {0, 0}; }
};

}  // namespace output
