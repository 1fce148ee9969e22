#pragma once
// A device context that draws into its own image and also lists every
// primitive drawn, in order, with the pen, brush, modes, alignment, colours
// and clip in force. Tests of drawing code compare these lists instead of
// pixels where the question is what was drawn, not how it looks.

#include <QImage>

#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/primitive_observer.h"

namespace kwtest::gdi {

namespace pg = platform::gdi;

struct RecordedPrimitive {
  std::string name;
  std::vector<pg::POINT> points;  // logical
  std::vector<int> counts;
  std::u16string text;
  pg::LOGPEN pen;
  pg::LOGBRUSH brush;
  pg::LOGFONTA font;
  pg::UINT textAlign = 0;
  int backgroundMode = 0;
  pg::COLORREF textColour = 0;
  pg::COLORREF backgroundColour = 0;
  std::optional<pg::RECT> clipBox;  // logical; none when the context does not clip

  // One line: name, points, text, then the state ("Polyline (0,0) (9,0)
  // pen=solid/1/0x000000FF brush=null font=Arial/-10/400/0 bk=transparent/0x00FFFFFF
  // text=0x00000000 align=0 clip=none"; the font as face/height/weight/escapement).
  std::string describe() const;
};

class RecordingDC final : public pg::PrimitiveObserver {
 public:
  explicit RecordingDC(int width = 256, int height = 256);
  ~RecordingDC() override;
  RecordingDC(const RecordingDC&) = delete;
  RecordingDC& operator=(const RecordingDC&) = delete;

  pg::HDC dc() const { return m_dc; }
  // The picture so far.
  QImage image() const;
  const std::vector<RecordedPrimitive>& primitives() const { return m_primitives; }
  std::vector<std::string> lines() const;
  // Primitives of one name only.
  std::vector<RecordedPrimitive> named(std::string_view name) const;
  void clear() { m_primitives.clear(); }

  void onPrimitive(pg::HDC dc, const pg::PrimitiveCall& call) override;

 private:
  QImage m_image;
  pg::HDC m_dc = nullptr;
  std::vector<RecordedPrimitive> m_primitives;
};

}  // namespace kwtest::gdi
