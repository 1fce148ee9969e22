/*
 * Judges a drawn picture against a stored PNG pixel by pixel and keeps evidence when they
 * disagree. The two matchers build the golden and output paths, read the environment switch and
 * turn the outcome into a gtest result. The work happens in compareWithGolden, which takes paths
 * and the update flag as arguments and so can run on any folder. There, rewriting comes first,
 * then the missing-file and size checks, and only then the pixel loop.
 */
#include "tests/platform/gdi/support/golden_image.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "tests/common/test_paths.h"

namespace kwtest::gdi {

namespace {

// The largest single channel difference, not the sum, with alpha counted too: (100,100,100)
// against (109,100,100) gives 9.
int channelDistance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                   std::abs(qAlpha(a) - qAlpha(b))});
}

// Squeezes the grey value into 192 to 255 (black gives 192, white 192 + 63), so unchanged pixels
// stay faintly visible and cannot be mistaken for the red marks.
QRgb paled(QRgb pixel) {
  const int grey = qGray(pixel);
  const int light = 192 + grey / 4;
  return qRgb(light, light, light);
}

// Unset, empty and exactly "0" mean no; any other value, even "false", means yes.
bool updateRequested() {
  const char* value = std::getenv("KW_UPDATE_GOLDENS");
  return value && *value && std::string_view(value) != "0";
}

}  // namespace

GoldenComparison compareWithGolden(const QImage& actualImage, const std::filesystem::path& golden,
                                   GoldenTolerance tolerance, const std::filesystem::path& outputFolder,
                                   bool update) {
  GoldenComparison result;
  // Both pictures are brought to one format, so an RGB32 drawing compares as fully opaque.
  const QImage actual = actualImage.convertToFormat(QImage::Format_ARGB32);
  const QString goldenName = QString::fromStdString(golden.string());
  if (update) {
    std::filesystem::create_directories(golden.parent_path());
    result.matches = actual.save(goldenName, "PNG");
    result.message = result.matches ? "golden rewritten: " + golden.string() : "cannot write " + golden.string();
    return result;
  }
  // A file that cannot be loaded gives a null image, which stays null through the conversion and
  // is caught below.
  const QImage expected = QImage(goldenName).convertToFormat(QImage::Format_ARGB32);
  std::ostringstream message;
  QImage diff;
  if (expected.isNull()) {
    message << "golden " << golden << " is missing or unreadable";
  } else if (expected.size() != actual.size()) {
    message << "size " << actual.width() << "x" << actual.height() << " differs from the golden's "
            << expected.width() << "x" << expected.height();
  } else {
    diff = QImage(actual.size(), QImage::Format_ARGB32);
    std::int64_t differing = 0;
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y) {
      for (int x = 0; x < actual.width(); ++x) {
        const int distance = channelDistance(actual.pixel(x, y), expected.pixel(x, y));
        worst = std::max(worst, distance);
        const bool off = distance > tolerance.channel;
        differing += off ? 1 : 0;
        diff.setPixel(x, y, off ? qRgb(255, 0, 0) : paled(actual.pixel(x, y)));
      }
    }
    const double share = static_cast<double>(differing) / (static_cast<double>(actual.width()) * actual.height());
    // The limit is inclusive, and a match returns before any file is written, leaving both result
    // paths empty.
    if (share <= tolerance.pixelShare) {
      result.matches = true;
      return result;
    }
    message << differing << " pixels (" << share * 100 << "%) differ by more than " << tolerance.channel
            << " (worst " << worst << ") from " << golden;
  }
  std::filesystem::create_directories(outputFolder);
  const std::string stem = golden.stem().string();
  result.actualPath = outputFolder / (stem + ".actual.png");
  actual.save(QString::fromStdString(result.actualPath.string()), "PNG");
  // The diff exists only if the pixel loop ran; a missing golden or another size leaves just the
  // actual picture.
  if (!diff.isNull()) {
    result.diffPath = outputFolder / (stem + ".diff.png");
    diff.save(QString::fromStdString(result.diffPath.string()), "PNG");
  }
  message << "; actual picture in " << result.actualPath;
  result.message = message.str();
  return result;
}

::testing::AssertionResult matchesGolden(const QImage& actual, std::string_view name, GoldenTolerance tolerance) {
  return matchesGoldenIn(actual, "gdi", name, tolerance);
}

::testing::AssertionResult matchesGoldenIn(const QImage& actual, std::string_view folder, std::string_view name,
                                           GoldenTolerance tolerance) {
  const auto golden = kwtest::testDataDir() / std::string(folder) / (std::string(name) + ".png");
  const auto output = kwtest::binaryDir() / "tests" / "golden-output";
  const GoldenComparison comparison = compareWithGolden(actual, golden, tolerance, output, updateRequested());
  if (comparison.matches) return ::testing::AssertionSuccess() << comparison.message;
  return ::testing::AssertionFailure() << comparison.message;
}

}  // namespace kwtest::gdi
