// File dialogs without a toolkit: the pipe filters turned into toolkit
// filters, and the answers of the presenter (or of nobody).

#include "platform/ui/file_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::ui {
namespace {

TEST(FileDialogFilter, PipeListsBecomeToolkitFiltersWithTheirRealPatterns) {
  struct Case {
    const char* pipes;
    const char* qt;
  };
  const Case cases[] = {
      {"Digital Chart Format  (*.dcf)|*.dcf||", "Digital Chart Format (*.dcf)"},
      // Patterns come from the pattern part, whatever the text shows.
      {"OSM Format  (*.osm,*.xml)|*.osm;*.xml|All files  (*.*)|*.*||", "OSM Format (*.osm *.xml);;All files (*.*)"},
      {"GeoTIFF files (*.tif; *.tiff)|*.tif;*.tiff||", "GeoTIFF files (*.tif *.tiff)"},
      {"Plain|*.txt||", "Plain (*.txt)"},
      // An empty entry ends the list, as a doubled bar does.
      {"A (*.a)|*.a|||B (*.b)|*.b||", "A (*.a)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(toQtFilter(c.pipes), c.qt) << c.pipes;
}

TEST(FileDialogEx, AnswersComeFromThePresenterAndNobodyMeansCancel) {
  const FileDialogPresenter previous = setFileDialogPresenter({});
  CFileDialogEx nobody(true, "", "", "A (*.a)|*.a||");
  EXPECT_FALSE(canAskForFileNames());
  EXPECT_EQ(nobody.DoModal(), kFileDialogCancel);
  EXPECT_TRUE(nobody.GetPaths().empty());

  std::vector<FileDialogRequest> seen;
  FileDialogAnswer next;
  setFileDialogPresenter([&](const FileDialogRequest& request) {
    seen.push_back(request);
    return next;
  });
  EXPECT_TRUE(canAskForFileNames());
  CFileDialogEx dialog(false, "dcf", "/maps/x.dcf", "A (*.a)|*.a|B (*.b)|*.b||");
  dialog.Request().filterIndex = 2;
  next = {kFileDialogOk, {"/maps/y.b"}, 2};
  EXPECT_EQ(dialog.DoModal(), kFileDialogOk);
  EXPECT_EQ(dialog.GetPathName(), "/maps/y.b");
  EXPECT_EQ(dialog.GetFilterIndex(), 2);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].open);
  EXPECT_EQ(seen[0].fileName, "/maps/x.dcf");
  EXPECT_EQ(seen[0].filterIndex, 2);

  // OK without a file counts as cancelled.
  next = {kFileDialogOk, {}, 1};
  EXPECT_EQ(dialog.DoModal(), kFileDialogCancel);
  EXPECT_TRUE(dialog.GetPathName().empty());
  setFileDialogPresenter(previous);
}

}  // namespace
}  // namespace platform::ui
