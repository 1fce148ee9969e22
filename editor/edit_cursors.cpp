#include "editor/edit_cursors.h"

#include <QPainter>
#include <QPen>
#include <utility>

namespace editor {

namespace {

constexpr int kSize = 32;
constexpr QPoint kHotSpot{10, 10};

// What the sign beside the crosshair shows.
enum class Sign { None, NewNode, Node, Vertex, Edge, TwoEdges, Rectangle, Circle, Arc, Accept, Delete, Move, Link, Object, Rotate };

Sign signOf(int number) {
  switch (number) {
    case 162: case 166: return Sign::NewNode;
    case 165: case 167: case 170: case 176: case 180: case 183: case 184: case 190: return Sign::Node;
    case 163: case 164: case 168: case 169: case 177: case 178: case 179: case 185: case 186: case 189:
    case 192: case 193: case 194: case 205: return Sign::Vertex;
    case 175: case 187: case 191: case 196: case 197: case 199: case 200: case 203: return Sign::Edge;
    case 198: return Sign::TwoEdges;
    case 171: return Sign::Rectangle;
    case 172: return Sign::Circle;
    case 173: case 174: return Sign::Arc;
    case 181: case 188: case 204: return Sign::Accept;
    case 201: case 202: return Sign::Move;
    case 206: return Sign::Rotate;
    case 207: case 208: case 209: case 210: return Sign::Link;
    case 182: return Sign::Object;
    default: return Sign::Delete;  // 195 and the numbers no state shows yet
  }
}

void drawSign(QPainter& p, Sign sign) {
  const QRect box(18, 18, 12, 12);
  switch (sign) {
    case Sign::None: break;
    case Sign::NewNode: p.drawEllipse(box.adjusted(2, 2, -2, -2)); p.drawLine(24, 19, 24, 29); p.drawLine(19, 24, 29, 24); break;
    case Sign::Node: p.setBrush(Qt::black); p.drawEllipse(box.adjusted(3, 3, -3, -3)); break;
    case Sign::Vertex: p.drawRect(box.adjusted(3, 3, -3, -3)); break;
    case Sign::Edge: p.drawLine(box.bottomLeft(), box.topRight()); break;
    case Sign::TwoEdges: p.drawLine(18, 30, 24, 22); p.drawLine(24, 22, 30, 30); break;
    case Sign::Rectangle: p.drawRect(box); break;
    case Sign::Circle: p.drawEllipse(box); break;
    case Sign::Arc: p.drawArc(box, 0, 180 * 16); break;
    case Sign::Accept: p.drawLine(19, 24, 23, 28); p.drawLine(23, 28, 30, 19); break;
    case Sign::Delete: p.drawLine(box.topLeft(), box.bottomRight()); p.drawLine(box.bottomLeft(), box.topRight()); break;
    case Sign::Move: p.drawLine(24, 18, 24, 30); p.drawLine(18, 24, 30, 24); p.drawLine(24, 18, 22, 21); p.drawLine(24, 18, 26, 21); break;
    case Sign::Link: p.drawEllipse(QRect(18, 21, 7, 6)); p.drawEllipse(QRect(23, 21, 7, 6)); break;
    case Sign::Object: p.drawRect(box.adjusted(0, 2, 0, -2)); break;
    case Sign::Rotate: p.drawArc(box, 30 * 16, 300 * 16); break;
  }
}

// The crosshair around the hot spot, white under black so it shows on any map.
QImage crosshair() {
  QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  for (const auto& [colour, width] : {std::pair{Qt::white, 3}, std::pair{Qt::black, 1}}) {
    p.setPen(QPen(colour, width));
    p.drawLine(kHotSpot.x(), 1, kHotSpot.x(), kHotSpot.y() * 2 - 1);
    p.drawLine(1, kHotSpot.y(), kHotSpot.x() * 2 - 1, kHotSpot.y());
  }
  return image;
}

}  // namespace

bool IsEditCursorResource(int number) { return number >= kFirstEditCursor && number <= kLastEditCursor; }

EditCursor EditCursorOf(int number) {
  if (number == 0) return {};
  EditCursor cursor{crosshair(), kHotSpot};
  if (!IsEditCursorResource(number)) return cursor;
  QPainter p(&cursor.image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1.5));
  drawSign(p, signOf(number));
  return cursor;
}

}  // namespace editor
