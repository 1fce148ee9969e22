#pragma once
// Held updates written back into the instruction form of update files, for
// the chain of updates a chart has applied; and the unattended application
// of a whole update, each record checked against the chart first.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chart/model/held_updates.h"

struct _chart_;

// Appends one record (4-byte head, then the body of its kind) to out and
// returns the size of out after it. A node modify that needs more than one
// plain coordinate is written in the 3D-edge layout with kind 34, and the
// record's kind becomes 34; a held length of 0 is filled in. The head always
// states the length of the body written.
std::size_t ch_EncodeUpdateRecord(_chart_* chart, ChUpdateRecord* record, std::vector<std::uint8_t>& out);

// Every record of the update, one after another, in a block on the chart
// topology's element heap (its length to *length when asked); null when
// memory runs out. A payload length of 0 in the update is filled in.
std::uint8_t* ch_EncodeUpdate(_chart_* chart, ChUpdateFile* update, std::size_t* length);
