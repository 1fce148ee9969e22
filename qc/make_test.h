#pragma once
// MakeTest: every test section of the checker over one map, in a fixed order,
// gathered into one report.

#include <cstdint>

#include "qc/test_context.h"

namespace qc {

// Runs the sections on the map; true when the report was produced (also
// after an exception inside the sections, which ends the report with a mark).
// False when the test cannot be carried out: no map, a container that lists
// no members, or a section that fails.
bool MakeTest(TestContext& context, QnmMap* map, std::int32_t index);

}  // namespace qc
