// Runs the KWMapTool program of the build with arguments, standard input
// closed, and collects its output and exit code.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/program_run.h"

namespace maptooltest {

using Result = kwtest::ProgramResult;

inline Result runMapTool(const std::vector<std::string>& arguments) { return kwtest::runProgram("KWMapTool", arguments); }

// The program run from another folder through a link placed there, so that
// it finds what lies beside it there ("Resources.rsr" ...).
inline Result runMapToolFrom(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment = {}) {
  const std::filesystem::path link = folder / "KWMapTool";
  std::error_code error;
  if (!std::filesystem::exists(link, error))
    std::filesystem::create_symlink(kwtest::binaryDir() / "bin/KWMapTool", link, error);
  return kwtest::runProgramAt(link.string(), arguments, environment);
}

}  // namespace maptooltest
