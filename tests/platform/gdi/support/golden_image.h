#pragma once
// Comparing a drawn picture with a golden PNG in tests/data/gdi/.
//
// A pixel differs when one of its channels is further off than the channel
// tolerance; the picture matches when the share of differing pixels stays
// within the pixel-share tolerance. A failed comparison writes the actual
// picture and a diff (differing pixels red over a pale copy) next to the
// test programs, in <build>/tests/golden-output/. With KW_UPDATE_GOLDENS=1 in
// the environment the golden is (re)written instead; look at it before
// committing it.

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>
#include <string_view>

namespace kwtest::gdi {

struct GoldenTolerance {
  int channel = 0;          // largest allowed difference of one channel (0-255)
  double pixelShare = 0.0;  // share of pixels (0-1) allowed to differ
};

struct GoldenComparison {
  bool matches = false;
  std::string message;
  std::filesystem::path actualPath;  // written on failure
  std::filesystem::path diffPath;    // written on failure
};

GoldenComparison compareWithGolden(const QImage& actual, const std::filesystem::path& golden,
                                   GoldenTolerance tolerance, const std::filesystem::path& outputFolder,
                                   bool update = false);

// The golden tests/data/gdi/<name>.png of the source tree.
::testing::AssertionResult matchesGolden(const QImage& actual, std::string_view name,
                                         GoldenTolerance tolerance = {});
// The golden tests/data/<folder>/<name>.png, for the drawing tests of other libraries.
::testing::AssertionResult matchesGoldenIn(const QImage& actual, std::string_view folder, std::string_view name,
                                           GoldenTolerance tolerance = {});

}  // namespace kwtest::gdi
