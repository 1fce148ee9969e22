#pragma once
// The graphic libraries of the output engine's tests: the fixture library
// (tests/data/output/output_graphlib.shm) and the shipped default library.

#include <gtest/gtest.h>

#include <filesystem>

#include "presentation/graphdict/graph_dict.h"
#include "tests/common/test_paths.h"
#include "tests/presentation/graphdict/graph_dict_fixture.h"

namespace output::test {

using GraphDictHolder = graphdict::test::GraphDictPtr;

inline std::filesystem::path outputLibraryPath() { return kwtest::testDataDir() / "output" / "output_graphlib.shm"; }
inline std::filesystem::path shippedCityLibraryPath() {
  return kwtest::testDataDir().parent_path().parent_path() / "data" / "graphlib" / "GraphLibCity.shm";
}

inline GraphDictHolder openLibrary(const std::filesystem::path& path) {
  char message[DICT_ERROR_TEXT_SIZE] = {};
  GraphDictHolder dict(GraphDict_Open(path.c_str(), GRAPHDICT_POINT_SCALE, message));
  EXPECT_NE(dict, nullptr) << path << ": " << message;
  return dict;
}

}  // namespace output::test
