/*
 * Chains clip pieces into continuous runs wherever their end points match exactly, turning pieces
 * or the run round as needed.
 */
#include "presentation/draw/piece_runs.h"

#include <algorithm>

namespace {

void appendPiece(std::vector<DrawPoint>& run, const ClipPiece& piece, bool reversed) {
  const DrawPoint* first = piece.part.points;
  const DrawPoint* last = piece.part.points + piece.part.count;
  if (reversed)
    run.insert(run.end(), std::make_reverse_iterator(last), std::make_reverse_iterator(first));
  else
    run.insert(run.end(), first, last);
}

}  // namespace

bool Draw_JoinRun(std::vector<DrawPoint>* run, const ClipPiece& piece) {
  if (!run || piece.part.count <= 0 || !piece.part.points) return false;
  const DrawPoint begin = piece.part.points[0];
  const DrawPoint end = piece.part.points[piece.part.count - 1];
  if (run->empty()) {
    appendPiece(*run, piece, false);
    return true;
  }
  if (run->back() == begin || run->back() == end) {
    // The whole piece is appended, so the shared point appears twice: A, B joined with B, C gives
    // A, B, B, C.
    appendPiece(*run, piece, run->back() != begin);
    return true;
  }
  if (run->front() == begin || run->front() == end) {
    const bool reversed = run->front() != begin;
    // Turning the run makes its old front the back, so the piece can be appended instead of
    // inserted. The run's direction is therefore not preserved.
    std::reverse(run->begin(), run->end());
    appendPiece(*run, piece, reversed);
    return true;
  }
  return false;
}

// Returns the first piece that did not join, from which the next run can start, or null at the end
// of the list.
const ClipPiece* Draw_NextRun(const ClipPiece* pieces, std::vector<DrawPoint>* run) {
  if (!run) return nullptr;
  run->clear();
  const ClipPiece* piece = pieces;
  while (piece && Draw_JoinRun(run, *piece)) piece = piece->next;
  return piece;
}

void Draw_JoinAllRuns(std::vector<const ClipPiece*>* pieces, std::vector<DrawPoint>* run) {
  if (!pieces || !run) return;
  run->clear();
  bool joined = true;
  // A piece passed over early may fit once others have joined, so passes repeat until one adds
  // nothing. Pieces left in the vector belong to other runs.
  while (joined && !pieces->empty()) {
    joined = false;
    for (auto it = pieces->begin(); it != pieces->end();) {
      if (Draw_JoinRun(run, **it)) {
        it = pieces->erase(it);
        joined = true;
      } else {
        ++it;
      }
    }
  }
}

void Draw_ReversePoints(DrawPoint* points, std::int32_t count) {
  if (points && count > 1) std::reverse(points, points + count);
}
