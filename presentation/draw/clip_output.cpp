// Closing clipped ring pieces along the border of the paint box.

#include <algorithm>
#include <array>
#include <vector>

#include "presentation/draw/clipping.h"
#include "presentation/draw/detail/clip_box.h"
#include "presentation/draw/draw_codes.h"

namespace {

constexpr int kSideCount = 4;
// A walk from one piece to the next visits its own side and at most every
// other side once more.
constexpr int kSidesWalked = 5;

// A piece filed under its start side, so that the border walk can look up starts by position.
struct IndexedPiece {
  std::int32_t position;
  ClipPiece* piece;
};

class RingCloser {
 public:
  RingCloser(ClipPiece* pieces, DrawContext* context, DrawPartCallback part, DrawFinishCallback finish, void* user)
      : m_pieces(pieces), m_context(context), m_part(part), m_finish(finish), m_user(user) {}

  // Indexing comes first because it also clears the done marks that the later steps rely on. Each
  // ring output marks its first piece done, so the loop runs out of pieces.
  int run() {
    if (!m_pieces) return finish();
    indexPieces();
    if (const int result = outputSelfClosedPieces()) return result;
    while (ClipPiece* first = firstNotDone()) {
      if (const int result = outputRing(first)) return result;
    }
    return finish();
  }

 private:
  // A missing callback counts as success, since a non-zero result would stop the output.
  int part(DrawPart* part) const { return m_part ? m_part(part, m_user) : 0; }
  int finish() const { return m_finish ? m_finish(m_user, m_context) : 0; }

  void indexPieces() {
    for (ClipPiece* piece = m_pieces; piece; piece = piece->next) {
      piece->done = false;
      // Pieces that start inside the box have side 0 and no list here; nextInside finds them
      // through the chain instead. Sides 1 to 4 map to lists 0 to 3.
      if (piece->startSide >= DRAW_SIDE_TOP && piece->startSide <= DRAW_SIDE_RIGHT)
        m_bySide[static_cast<std::size_t>(piece->startSide - 1)].push_back({piece->startPosition, piece});
    }
    for (auto& side : m_bySide)
      std::stable_sort(side.begin(), side.end(),
                       [](const IndexedPiece& a, const IndexedPiece& b) { return a.position < b.position; });
  }

  // Pieces that leave the border where they met it are rings of their own.
  int outputSelfClosedPieces() {
    for (ClipPiece* piece = m_pieces; piece; piece = piece->next) {
      if (piece->startSide == DRAW_SIDE_NONE || piece->startSide != piece->endSide ||
          !(piece->startPoint == piece->endPoint))
        continue;
      if (const int result = part(&piece->part)) return result;
      // Marked done so that no border walk picks the piece up again as part of another ring.
      piece->done = true;
      if (const int result = finish()) return result;
    }
    return 0;
  }

  ClipPiece* firstNotDone() const {
    for (ClipPiece* piece = m_pieces; piece; piece = piece->next)
      if (!piece->done) return piece;
    return nullptr;
  }

  // Outputs the piece found, not the one it started from, so first comes last. With pieces A and B
  // the order is B, then A, then finish. As first is not done until then, the walk can find it
  // again and close the ring. A ring wholly inside the box finds itself at once.
  int outputRing(ClipPiece* first) {
    ClipPiece* current = first;
    ClipPiece* next = nullptr;
    do {
      int code = 0;
      next = nextPiece(current, first, &code);
      if (code) return code;
      // Only nextInside gives null without a code; the border walk sets its own.
      if (!next) return DRAW_ERR_UNCLOSED_RING;
      if (const int result = part(&next->part)) return result;
      next->done = true;
      current = next;
    } while (next != first);
    return finish();
  }

  ClipPiece* nextPiece(const ClipPiece* current, ClipPiece* first, int* code) {
    if (current->endSide == DRAW_SIDE_NONE) return nextInside(current, first);
    return nextAlongBorder(current, code);
  }

  // A piece ending inside the box goes on where another piece starts.
  static ClipPiece* nextInside(const ClipPiece* current, ClipPiece* first) {
    // Starting at first misses nothing, because every piece before it in the chain is done
    // already.
    for (ClipPiece* piece = first; piece; piece = piece->next)
      if (!piece->done && piece->startSide == DRAW_SIDE_NONE && piece->startPoint == current->endPoint) return piece;
    return nullptr;
  }

  // Needs a side from 1 to 4. The list is sorted, so the first match is the nearest start; one
  // exactly at fromPosition counts too.
  ClipPiece* firstOnSide(int side, std::int32_t fromPosition) const {
    for (const IndexedPiece& entry : m_bySide[static_cast<std::size_t>(side - 1)])
      if (entry.position >= fromPosition && !entry.piece->done) return entry.piece;
    return nullptr;
  }

  // Gives the corner where the walk leaves the side: the top is walked from right to left and so
  // ends at the top left.
  DrawPoint cornerEnding(int side) const {
    const DrawClipBox& box = m_context->device->clipBox;
    switch (side) {
      case DRAW_SIDE_TOP:
        return {Draw_Round(box.left), Draw_Round(box.top)};
      case DRAW_SIDE_LEFT:
        return {Draw_Round(box.left), Draw_Round(box.bottom)};
      case DRAW_SIDE_BOTTOM:
        return {Draw_Round(box.right), Draw_Round(box.bottom)};
      default:
        return {Draw_Round(box.right), Draw_Round(box.top)};
    }
  }

  // Walks the border from the piece's end to the next piece that starts on
  // it; the corners passed are output as a part of their own first.
  ClipPiece* nextAlongBorder(const ClipPiece* current, int* code) {
    int side = current->endSide;
    // A start further along the same side can be joined by a straight line on the border, so no
    // corner part is needed.
    if (ClipPiece* found = firstOnSide(side, current->endPosition)) return found;
    std::vector<DrawPoint> corners{current->endPoint};
    for (int walked = 1; walked < kSidesWalked; ++walked) {
      corners.push_back(cornerEnding(side));
      // Steps through 1, 2, 3, 4 and back to 1, the order of the walk around the box.
      side = side % kSideCount + 1;
      // A newly entered side is searched from its beginning. If a piece ends on top at 50 and the
      // only start left is on top at 20, the walk passes all four corners and finds it on the
      // fourth step.
      if (ClipPiece* found = firstOnSide(side, 0)) {
        // The points belong to a local vector, so the callback has to copy them before it returns.
        DrawPart cornerPart{static_cast<std::int32_t>(corners.size()), corners.data()};
        *code = part(&cornerPart);
        if (*code) Draw_SetError(*code, m_context);
        return found;
      }
    }
    *code = Draw_SetError(DRAW_ERR_UNCLOSED_RING, m_context);
    return nullptr;
  }

  ClipPiece* m_pieces;
  DrawContext* m_context;
  DrawPartCallback m_part;
  DrawFinishCallback m_finish;
  void* m_user;
  std::array<std::vector<IndexedPiece>, kSideCount> m_bySide;
};

}  // namespace

int Draw_OutputClipped(ClipPiece* pieces, DrawContext* context, DrawPartCallback part, DrawFinishCallback finish,
                       void* user) {
  if (!context || !context->state || !context->device) return DRAW_ERR_NULL;
  // Set beforehand so that the empty handler below leaves the right code when an index or corner
  // list cannot grow.
  int result = DRAW_ERR_NO_MEMORY;
  try {
    result = RingCloser(pieces, context, part, finish, user).run();
  } catch (const std::bad_alloc&) {
  }
  return Draw_SetError(result, context);
}
