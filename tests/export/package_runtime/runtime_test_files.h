#pragma once
// Scratch files of the package run-time tests: a temporary folder per test
// program, byte strings written to files, and a load failure's code.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "export/package_runtime/load_context.h"
#include "tests/common/test_paths.h"

namespace runtime_test {

// One folder per test program, removed when the program ends.
inline std::filesystem::path scratchFolder() {
  static const kwtest::ScratchFolder folder("export_runtime");
  return folder.path();
}

inline std::string scratchPath(const std::string& name) { return (scratchFolder() / name).string(); }

inline std::string writeFile(const std::string& name, const std::string& bytes) {
  const std::string path = scratchPath(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The code a read through the context ends with, or 0 when it completes.
inline int failureOf(const std::function<void()>& read) {
  try {
    read();
    return 0;
  } catch (const ChartLoadFailure& failure) {
    return failure.code;
  }
}

}  // namespace runtime_test

#include "export/package_runtime/run_chart.h"

namespace runtime_test {

// The run-time chart file the chart writes, with the router grid descriptor
// when one is given (empty when the file cannot be made).
inline std::string savedBytes(jChart& chart, std::uint32_t flags, int* result = nullptr,
                              const std::int32_t* grid = nullptr) {
  const std::string path = scratchPath("saved.chart");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return {};
  const int code = chart.Save(file, flags, grid);
  std::fclose(file);
  if (result) *result = code;
  return readFile(path);
}

// Loads bytes through a file: the common entry, or the editable reader.
inline int loadBytes(jChart& chart, const std::string& bytes, bool editable = false) {
  const std::string path = writeFile(editable ? "edit.chart" : "load.chart", bytes);
  return editable ? chart.LoadForEdit(path.c_str()) : chart.Load(path.c_str());
}

}  // namespace runtime_test
