// A full or read-only folder for a program a test runs, without root rights
// or a file system of its own: the environment that preloads
// tests/common/disk_fault_shim.c (runProgramAt's environment).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/test_paths.h"

namespace kwtest {

enum class DiskFault { kFull, kReadOnly };

inline std::vector<std::string> diskFaultEnvironment(DiskFault fault, const std::filesystem::path& folder) {
  const std::string variable = fault == DiskFault::kFull ? "DISK_FAULT_FULL=" : "DISK_FAULT_READONLY=";
  return {"LD_PRELOAD=" + (binaryDir() / "tests" / "disk_fault_shim.so").string(),
          variable + std::filesystem::absolute(folder).lexically_normal().string(),
          // Under the address sanitizer the preloaded library comes first.
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}

}  // namespace kwtest
