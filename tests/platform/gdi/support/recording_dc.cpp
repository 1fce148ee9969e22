/*
 * Runs drawing code against a real context over an in-memory image while logging what it draws.
 * The constructor registers the object as observer of its own context, onPrimitive then stores
 * each reported call with the drawing state of that moment, and describe turns a record into one
 * line of text. Tests compare those lines literally, so a change to the format in describe changes
 * their expected strings.
 */
#include "tests/platform/gdi/support/recording_dc.h"

#include <cstdio>
#include <sstream>

#include "platform/win/codepage.h"

namespace kwtest::gdi {

namespace {

// Red sits in the low byte, so RGB(255, 0, 0) reads 0x000000FF; the top byte shows palette
// colours, as in 0x01000003.
std::string hexColour(pg::COLORREF colour) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", colour);
  return text;
}

// The table is indexed by the pen style value, so its order must follow the PS_ constants from
// PS_SOLID on.
const char* penStyleName(unsigned style) {
  static const char* const kNames[] = {"solid", "dash", "dot", "dashdot", "dashdotdot", "null", "insideframe"};
  return style < std::size(kNames) ? kNames[style] : "?";
}

const char* brushStyleName(unsigned style) {
  switch (style) {
    case pg::BS_SOLID:
      return "solid";
    case pg::BS_NULL:
      return "null";
    case pg::BS_HATCHED:
      return "hatch";
    default:
      return "?";
  }
}

}  // namespace

std::string RecordedPrimitive::describe() const {
  std::ostringstream out;
  out << name;
  for (const pg::POINT& p : points) out << " (" << p.x << "," << p.y << ")";
  if (!counts.empty()) {
    out << " counts=";
    for (std::size_t i = 0; i < counts.size(); ++i) out << (i ? "," : "") << counts[i];
  }
  // Text calls print their quotes even around an empty string, so drawing nothing still shows in
  // the line.
  if (!text.empty() || name.find("Text") != std::string::npos) {
    out << " \"" << platform::win::utf16ToUtf8(text) << "\"";
  }
  out << " pen=" << ((pen.lopnStyle & pg::PS_TYPE_MASK) == pg::PS_GEOMETRIC ? "geometric-" : "")
      << penStyleName(pen.lopnStyle & pg::PS_STYLE_MASK) << "/" << pen.lopnWidth.x << "/" << hexColour(pen.lopnColor);
  out << " brush=" << brushStyleName(brush.lbStyle);
  // The hatch number is joined to the word, as in "hatch4"; a null brush prints no colour.
  if (brush.lbStyle == pg::BS_HATCHED) out << brush.lbHatch;
  if (brush.lbStyle != pg::BS_NULL) out << "/" << hexColour(brush.lbColor);
  out << " font=" << pg::faceNameOf(font) << "/" << font.lfHeight << "/" << font.lfWeight << "/" << font.lfEscapement;
  out << " bk=" << (backgroundMode == pg::TRANSPARENT ? "transparent" : "opaque") << "/"
      << hexColour(backgroundColour);
  out << " text=" << hexColour(textColour) << " align=" << textAlign;
  if (clipBox) {
    out << " clip=(" << clipBox->left << "," << clipBox->top << "," << clipBox->right << "," << clipBox->bottom << ")";
  } else {
    out << " clip=none";
  }
  return out.str();
}

RecordingDC::RecordingDC(int width, int height) : m_image(width, height, QImage::Format_RGB32) {
  // A new QImage has undefined contents, so it is filled before the context draws on it.
  m_image.fill(Qt::white);
  m_dc = pg::createImageDC(m_image);
  pg::setPrimitiveObserver(m_dc, this);
}

// The context is deleted while m_image, its drawing surface, still exists; members are destroyed
// after this body.
RecordingDC::~RecordingDC() { pg::DeleteDC(m_dc); }

QImage RecordingDC::image() const {
  // Reading a pixel ends the context's painting, so the copy is complete.
  pg::GetPixel(m_dc, 0, 0);
  return m_image.copy();
}

std::vector<std::string> RecordingDC::lines() const {
  std::vector<std::string> out;
  for (const RecordedPrimitive& p : m_primitives) out.push_back(p.describe());
  return out;
}

std::vector<RecordedPrimitive> RecordingDC::named(std::string_view name) const {
  std::vector<RecordedPrimitive> out;
  for (const RecordedPrimitive& p : m_primitives) {
    if (p.name == name) out.push_back(p);
  }
  return out;
}

// Everything is copied by value, so a record stays correct after the caller reselects or deletes
// its pen, brush or font.
void RecordingDC::onPrimitive(pg::HDC dc, const pg::PrimitiveCall& call) {
  RecordedPrimitive record;
  record.name = std::string(call.name);
  record.points.assign(call.points.begin(), call.points.end());
  record.counts.assign(call.counts.begin(), call.counts.end());
  record.text = std::u16string(call.text);
  pg::GetObject(pg::HPEN(pg::GetCurrentObject(dc, pg::OBJ_PEN)), &record.pen);
  pg::GetObject(pg::HBRUSH(pg::GetCurrentObject(dc, pg::OBJ_BRUSH)), &record.brush);
  pg::GetObject(pg::HFONT(pg::GetCurrentObject(dc, pg::OBJ_FONT)), &record.font);
  record.textAlign = pg::GetTextAlign(dc);
  record.backgroundMode = pg::GetBkMode(dc);
  record.textColour = pg::GetTextColor(dc);
  record.backgroundColour = pg::GetBkColor(dc);
  // GetClipRgn fills an existing region and returns 1 only if the context clips; otherwise clipBox
  // stays empty. The scratch region is deleted after each call so that none pile up.
  pg::HRGN clip = pg::CreateRectRgn(0, 0, 0, 0);
  if (pg::GetClipRgn(dc, clip) == 1) {
    pg::RECT box;
    pg::GetClipBox(dc, &box);
    record.clipBox = box;
  }
  pg::DeleteObject(clip);
  m_primitives.push_back(std::move(record));
}

}  // namespace kwtest::gdi
