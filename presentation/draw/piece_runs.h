#pragma once
// Clipped pieces joined end to end into runs, as texts, values and symbols
// on lines want them: a run takes a piece that starts or ends where the run
// starts or ends, turning the piece or the run round as needed. The joint
// point is kept twice.

#include <cstdint>
#include <vector>

#include "presentation/draw/clipping.h"

// Joins the piece to the run: true when it was taken (an empty run takes
// any piece), false when neither of its ends meets an end of the run.
bool Draw_JoinRun(std::vector<DrawPoint>* run, const ClipPiece& piece);
// Starts a new run with the pieces from the given one on, in list order,
// until one is refused; the refused piece (the rest of the list), or null.
const ClipPiece* Draw_NextRun(const ClipPiece* pieces, std::vector<DrawPoint>* run);
// Starts a new run and sweeps the pieces again and again, taking out every
// piece that joins, until a sweep joins none; the pieces left stay.
void Draw_JoinAllRuns(std::vector<const ClipPiece*>* pieces, std::vector<DrawPoint>* run);
void Draw_ReversePoints(DrawPoint* points, std::int32_t count);
