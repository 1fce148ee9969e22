// Runs the KWMapTool program of the build with arguments, standard input
// closed, and collects its output and exit code.
#pragma once

#include <string>
#include <vector>

#include "tests/common/program_run.h"

namespace maptooltest {

using Result = kwtest::ProgramResult;

inline Result runMapTool(const std::vector<std::string>& arguments) { return kwtest::runProgram("KWMapTool", arguments); }

}  // namespace maptooltest
