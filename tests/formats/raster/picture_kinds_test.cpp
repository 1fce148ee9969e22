// Readers by extension, without regard to case, and the message boxes of
// the picture module: shown with the caption "Image Loader" only when the
// load asked for messages.

#include "formats/raster/picture_kinds.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "formats/raster/picture_files.h"
#include "formats/raster/picture_messages.h"
#include "tests/formats/raster/raster_fixtures.h"

namespace {

using raster_test::PicturePtr;
namespace fs = std::filesystem;

TEST(PictureKinds, ExtensionsChooseTheReaderWithoutRegardToCase) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const fs::path folder = fs::temp_directory_path() / ("raster_kinds_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // The bytes are the same BMP each time, so only the name can make a load fail; "._BP" must lead
  // to the BMP reader too.
  for (const char* name : {"UPPER.BMP", "own._BP", "lower.bmp"}) {
    fs::copy_file(raster_test::fixture("bmp8.bmp"), folder / name, fs::copy_options::overwrite_existing);
    PicturePtr picture(Pic_LoadPicture((folder / name).string().c_str(), 0));
    EXPECT_TRUE(picture) << name;
  }
  fs::copy_file(raster_test::fixture("pcx1.pcx"), folder / "scan._PX", fs::copy_options::overwrite_existing);
  EXPECT_TRUE(PicturePtr(Pic_LoadPicture((folder / "scan._PX").string().c_str(), 0)));
  fs::remove_all(folder);
}

TEST(PictureKinds, MessagesShowOnlyWhenAsked) {
  raster_test::MessageRecorder messages;
  EXPECT_EQ(Pic_LoadPicture("picture.png", 0), nullptr);
  EXPECT_TRUE(messages.texts.empty());
  // The extension is judged before the file is opened: the complaint is about the format, not
  // about reading.
  EXPECT_EQ(Pic_LoadPicture("picture.png", 1), nullptr);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Format no supported");
  EXPECT_EQ(messages.captions[0], "Image Loader");

  Pic_SetErrorPrefix("scan.bmp: ");
  EXPECT_EQ(Pic_LoadPicture("/no/such/scan.bmp", 1), nullptr);
  ASSERT_EQ(messages.texts.size(), 2u);
  EXPECT_EQ(messages.texts[1], "scan.bmp: Error reading file");
  // A prefix that is too long is cut, not refused: 251 of the 300 characters stay.
  Pic_SetErrorPrefix(std::string(300, 'x').c_str());
  EXPECT_EQ(std::string(Pic_GetErrorPrefix()).size(), 251u);
  // Prefix and message switch are shared by the whole module, so both are reset for later tests.
  Pic_SetErrorPrefix("");
  Pic_SetShowMessages(0);
}

TEST(PictureKinds, PathHelpers) {
  char buffer[PIC_PATH_BUFFER];
  EXPECT_STREQ(Pic_FileExtension("/a/b/chart._bp", buffer), "._bp");
  // Only a dot after the last slash starts an extension; the one in the folder name "a.b" does not
  // count.
  EXPECT_STREQ(Pic_FileExtension("/a.b/chart", buffer), "");
  EXPECT_STREQ(Pic_ReplaceExtension("/a/chart.jpg", "._bg", buffer), "/a/chart._bg");
  EXPECT_STREQ(Pic_WithExtension("chart", ".bmp"), "chart.bmp");
  EXPECT_EQ(Pic_LowerExtension("C:\\maps\\X.TIFF"), ".tiff");
}

}  // namespace
