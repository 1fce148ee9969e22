#pragma once
// Shared helpers of the picture tests: fixture files, the pixels convert
// decoded from them (binary PPM), colours of picture pixels, a recorder
// of the message boxes the picture module shows, a test with the libraries
// started and a folder of its own, and the output of a tool run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "formats/raster/raster_picture.h"
#include "platform/ui/message_box.h"
#include "support/geodesy/geod_library.h"
#include "support/tool/tool_library.h"
#include "tests/common/program_run.h"
#include "tests/common/test_paths.h"

namespace raster_test {

inline std::string fixture(const std::string& name) { return (kwtest::testDataDir() / "raster" / name).string(); }

inline std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A binary PPM of 8-bit channels.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // red, green, blue per pixel, rows top-down
  std::uint32_t at(int x, int y) const {
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
    return std::uint32_t{pixels[i]} << 16 | std::uint32_t{pixels[i + 1]} << 8 | pixels[i + 2];
  }
};

inline std::optional<Rgb> readPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  Rgb rgb;
  in >> magic >> rgb.width >> rgb.height >> maximum;
  in.get();
  if (magic != "P6" || maximum != 255) return std::nullopt;
  rgb.pixels.resize(3 * static_cast<std::size_t>(rgb.width) * static_cast<std::size_t>(rgb.height));
  in.read(reinterpret_cast<char*>(rgb.pixels.data()), static_cast<std::streamsize>(rgb.pixels.size()));
  if (!in) return std::nullopt;
  return rgb;
}

// The colour (0xRRGGBB) a picture pixel shows: its table entry up to 8
// bits (a stored 1-bit b takes entry b), else its own bytes.
inline std::uint32_t colourAt(const RasterPicture* picture, int x, int y) {
  const int bits = Pic_BitCount(picture);
  std::uint32_t value = Pic_GetPixel(picture, x, y);
  if (bits > 8) return value & 0xFFFFFF;
  if (bits == 1) value = 1 - value;
  const std::uint8_t* entry = Pic_ColourTable(picture) + 4 * value;
  return std::uint32_t{entry[2]} << 16 | std::uint32_t{entry[1]} << 8 | entry[0];
}

// Pixels whose colour differs between a decoded image and a picture of its size.
inline int differingPixels(const Rgb& rgb, const RasterPicture* picture) {
  int differing = 0;
  for (int y = 0; y < picture->height; ++y) {
    for (int x = 0; x < picture->width; ++x) differing += rgb.at(x, y) != colourAt(picture, x, y) ? 1 : 0;
  }
  return differing;
}

// Records the message boxes shown while it lives (texts and captions).
class MessageRecorder {
 public:
  MessageRecorder()
      : m_previous(platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& request) {
          texts.push_back(request.text);
          captions.push_back(request.caption);
          return platform::ui::kIdOk;
        })) {}
  ~MessageRecorder() { platform::ui::setMessageBoxPresenter(m_previous); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  std::vector<std::string> texts;
  std::vector<std::string> captions;

 private:
  platform::ui::MessageBoxPresenter m_previous;
};

struct PictureDeleter {
  void operator()(RasterPicture* picture) const { Pic_FreePicture(picture); }
};
using PicturePtr = std::unique_ptr<RasterPicture, PictureDeleter>;

// The tool and geodesy libraries started and a temporary folder of the
// test's own (named by prefix), removed afterwards.
class RasterFilesTest : public ::testing::Test {
 protected:
  explicit RasterFilesTest(const char* prefix) : m_prefix(prefix) {}
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Geod_InitLibrary(), 1);
    m_folder = std::filesystem::temp_directory_path() / (m_prefix + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(m_folder);
    Geod_ReleaseLibrary();
    Tool_ReleaseLibrary();
  }
  std::string path(const std::string& name) const { return (m_folder / name).string(); }
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path(name);
  }

  std::string m_prefix;
  std::filesystem::path m_folder;
};

using kwtest::commandOutput;

}  // namespace raster_test
