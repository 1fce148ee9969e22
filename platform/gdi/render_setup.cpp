#include "platform/gdi/detail/render_setup.h"

#include <QImage>
#include <QVector>

#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "platform/gdi/detail/object_table.h"

namespace platform::gdi::detail {

namespace {

// Cosmetic dash patterns in pixels (on, off, …), as one-pixel pens dash.
QVector<qreal> dashPatternOf(int style) {
  switch (style) {
    case PS_DASH:
      return {18, 6};
    case PS_DOT:
      return {3, 3};
    case PS_DASHDOT:
      return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
      return {9, 3, 3, 3, 3, 3};
    default:
      return {};
  }
}

// Whether pixel (x, y) of the 8 × 8 hatch cell is a line pixel.
bool hatchCovers(int hatch, int x, int y) {
  switch (hatch) {
    case HS_HORIZONTAL:
      return y == 0;
    case HS_VERTICAL:
      return x == 0;
    case HS_FDIAGONAL:
      return x == y;
    case HS_BDIAGONAL:
      return x + y == 7;
    case HS_CROSS:
      return x == 0 || y == 0;
    case HS_DIAGCROSS:
      return x == y || x + y == 7;
    default:
      return false;
  }
}

// The hatch as a texture; the painter tiles it from the device origin. Gaps
// are transparent, or the background colour in OPAQUE mode.
QImage hatchTexture(int hatch, QColor colour, QColor background, bool opaque) {
  QImage cell(8, 8, QImage::Format_ARGB32_Premultiplied);
  const QRgb line = colour.rgba();
  const QRgb gap = opaque ? background.rgba() : qRgba(0, 0, 0, 0);
  for (int y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<QRgb*>(cell.scanLine(y));
    for (int x = 0; x < 8; ++x) row[x] = hatchCovers(hatch, x, y) ? line : gap;
  }
  return cell;
}

// A pattern bitmap as a texture: a monochrome one in the context's text
// (0 bits) and background (1 bits) colours.
QImage patternTexture(const QImage& pattern, QColor text, QColor background) {
  if (pattern.format() != QImage::Format_Mono && pattern.format() != QImage::Format_MonoLSB)
    return pattern.convertToFormat(QImage::Format_RGB32);
  QImage texture = pattern.convertToFormat(QImage::Format_Mono);
  texture.setColorCount(2);
  texture.setColor(0, text.rgb());
  texture.setColor(1, background.rgb());
  return texture.convertToFormat(QImage::Format_RGB32);
}

QPainter::CompositionMode compositionFor(int mixMode) {
  switch (mixMode) {
    case R2_XORPEN:
      return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTXORPEN:
      return QPainter::RasterOp_NotSourceXorDestination;
    case R2_NOT:
      return QPainter::RasterOp_NotDestination;
    case R2_MASKPEN:
      return QPainter::RasterOp_SourceAndDestination;
    case R2_MERGEPEN:
      return QPainter::RasterOp_SourceOrDestination;
    case R2_NOTMERGEPEN:
      return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_MASKNOTPEN:
      return QPainter::RasterOp_NotSourceAndDestination;
    case R2_NOTCOPYPEN:
      return QPainter::RasterOp_NotSource;
    case R2_MASKPENNOT:
      return QPainter::RasterOp_SourceAndNotDestination;
    case R2_NOTMASKPEN:
      return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MERGENOTPEN:
      return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT:
      return QPainter::RasterOp_SourceOrNotDestination;
    default:
      return QPainter::CompositionMode_SourceOver;
  }
}

}  // namespace

void configurePainter(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setBrushOrigin(0, 0);
}

namespace {

Qt::PenCapStyle capOf(std::uint32_t style) {
  switch (style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE:
      return Qt::SquareCap;
    case PS_ENDCAP_FLAT:
      return Qt::FlatCap;
    default:
      return Qt::RoundCap;
  }
}

Qt::PenJoinStyle joinOf(std::uint32_t style) {
  switch (style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL:
      return Qt::BevelJoin;
    case PS_JOIN_MITER:
      return Qt::MiterJoin;
    default:
      return Qt::RoundJoin;
  }
}

}  // namespace

namespace {

// Palette colours follow the palette's entries, which may change: only
// plain colours are kept with the object.
bool isPlainColour(COLORREF colour) { return (colour >> 24) != 1; }

QPen makePen(const PenObject& pen, const DcState& state) {
  QColor colour = resolveColour(pen.logPen.lopnColor, state.palette);
  if (state.mixMode == R2_BLACK) colour = Qt::black;
  if (state.mixMode == R2_WHITE) colour = Qt::white;
  const int width = pen.logPen.lopnWidth.x;
  const int style = static_cast<int>(pen.logPen.lopnStyle & PS_STYLE_MASK);
  QPen qpen(colour);
  if (pen.extended && (pen.logPen.lopnStyle & PS_TYPE_MASK) == PS_GEOMETRIC) {
    // Geometric pens keep their ends, joins and dashes at any width.
    qpen.setWidth(std::max(1, width));
    qpen.setCapStyle(capOf(pen.logPen.lopnStyle));
    qpen.setJoinStyle(joinOf(pen.logPen.lopnStyle));
    const QVector<qreal> pattern = dashPatternOf(style);
    if (!pattern.isEmpty()) qpen.setDashPattern(pattern);
    return qpen;
  }
  if (width <= 1) {
    // One pixel: the line leaves out its last point, and dashes keep their
    // pixel lengths.
    qpen.setWidth(0);
    qpen.setCapStyle(Qt::FlatCap);
    qpen.setJoinStyle(Qt::MiterJoin);
    const QVector<qreal> pattern = dashPatternOf(style);
    if (!pattern.isEmpty()) qpen.setDashPattern(pattern);
  } else {
    // Wider pens draw solid with round ends and joins, whatever their style.
    qpen.setWidth(width);
    qpen.setCapStyle(Qt::RoundCap);
    qpen.setJoinStyle(Qt::RoundJoin);
  }
  return qpen;
}

// The painter brush last made from an object under a mix mode: a
// shape drawn piece by piece asks for the same one many times in a row.
template <typename Value>
struct MadeFromObject {
  std::uint64_t serial = 0;
  int mixMode = 0;
  Value value;
};

}  // namespace

QPen penFor(const DcState& state) {
  const auto* pen = findPen(state.pen);
  if (!pen || (pen->logPen.lopnStyle & PS_STYLE_MASK) == static_cast<std::uint32_t>(PS_NULL)) {
    return QPen(Qt::NoPen);
  }
  // Kept by what the pen is made of, its colour as resolved (a palette
  // index stands for the entry it names now), rather than by the object: a
  // chart's drawing makes a pen object for every line it styles, from a few
  // styles that take turns.
  using Description = std::tuple<std::uint32_t, std::int32_t, std::int32_t, QRgb, bool, int>;
  thread_local std::map<Description, QPen> made;
  constexpr std::size_t kMostKept = 256;
  const Description description{pen->logPen.lopnStyle, pen->logPen.lopnWidth.x, pen->logPen.lopnWidth.y,
                                resolveColour(pen->logPen.lopnColor, state.palette).rgb(), pen->extended,
                                state.mixMode};
  if (const auto known = made.find(description); known != made.end()) return known->second;
  if (made.size() >= kMostKept) made.clear();
  return made.emplace(description, makePen(*pen, state)).first->second;
}

QBrush brushFor(const DcState& state, HBRUSH handle) {
  const auto* brush = findBrush(handle);
  if (!brush) return QBrush(Qt::NoBrush);
  const LOGBRUSH& logBrush = brush->logBrush;
  const auto solidOf = [&] {
    QColor colour = resolveColour(logBrush.lbColor, state.palette);
    if (state.mixMode == R2_BLACK) colour = Qt::black;
    if (state.mixMode == R2_WHITE) colour = Qt::white;
    return QBrush(colour);
  };
  switch (logBrush.lbStyle) {
    case BS_SOLID: {
      if (!isPlainColour(logBrush.lbColor)) return solidOf();
      thread_local MadeFromObject<QBrush> last;
      if (last.serial != brush->serial || last.mixMode != state.mixMode) {
        last.value = solidOf();
        last.serial = brush->serial;
        last.mixMode = state.mixMode;
      }
      return last.value;
    }
    case BS_HATCHED: {
      QColor colour = resolveColour(logBrush.lbColor, state.palette);
      if (state.mixMode == R2_BLACK) colour = Qt::black;
      if (state.mixMode == R2_WHITE) colour = Qt::white;
      return QBrush(hatchTexture(static_cast<int>(logBrush.lbHatch), colour,
                                 resolveColour(state.backgroundColour, state.palette),
                                 state.backgroundMode == OPAQUE));
    }
    case BS_PATTERN:
      return QBrush(patternTexture(brush->pattern, resolveColour(state.textColour, state.palette),
                                   resolveColour(state.backgroundColour, state.palette)));
    default:
      return QBrush(Qt::NoBrush);
  }
}

bool preparePainter(QPainter& painter, const DcState& state, bool withPen, bool withBrush) {
  if (state.mixMode == R2_NOP) return false;
  painter.setCompositionMode(compositionFor(state.mixMode));
  painter.setPen(withPen ? penFor(state) : QPen(Qt::NoPen));
  painter.setBrush(withBrush ? brushFor(state) : QBrush(Qt::NoBrush));
  painter.setBackgroundMode(state.backgroundMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
  if (isPlainColour(state.backgroundColour)) {
    thread_local std::optional<std::pair<COLORREF, QBrush>> background;
    if (!background || background->first != state.backgroundColour)
      background.emplace(state.backgroundColour, QBrush(resolveColour(state.backgroundColour, state.palette)));
    painter.setBackground(background->second);
  } else {
    painter.setBackground(QBrush(resolveColour(state.backgroundColour, state.palette)));
  }
  return true;
}

}  // namespace platform::gdi::detail
