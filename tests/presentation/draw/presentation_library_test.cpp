// Presentation libraries shared by name through the store, and the group
// names the procedures pass through.

#include <gtest/gtest.h>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/group_names.h"
#include "presentation/draw/presentation_library.h"
#include "support/tool/object_store.h"
#include "tests/support/tool/registry_lookup.h"

namespace {

// The container lives in the registry, so the registry is started first and stopped last. Stopping
// it before the start as well clears away whatever an earlier test left running.
class PresentationLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tool_RegStop();
    ASSERT_EQ(Tool_RegStart(), 0);
    ASSERT_EQ(Draw_CreatePresentationContainer(), 0);
  }
  void TearDown() override {
    Draw_RemovePresentationContainer();
    Tool_RegStop();
  }

  // Whether the container holds an entry of that name.
  static bool registered(const char* name) { return kwtest::findRegistered(DRAW_PRESENTATION_CONTAINER, name); }
};

// Names match without regard to case, so "s-52" and "S-52" are one library with a use count. Every
// successful open adds a use that needs its own close, and the last close takes the library out of
// the container.
TEST_F(PresentationLibraryTest, LibrariesAreSharedByNameAndCounted) {
  PresentationLibrary* s52 = Draw_OpenPresentationLibrary("s-52");
  ASSERT_NE(s52, nullptr);
  EXPECT_EQ(s52->paletteOffset, 0);
  EXPECT_EQ(Draw_OpenPresentationLibrary("S-52"), s52);
  EXPECT_EQ(s52->useCount, 2);
  PresentationLibrary* empty = Draw_OpenPresentationLibrary(DRAW_EMPTY_LIBRARY);
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(empty, s52);
  // 100 is also the palette index at which the derived entries begin, while S-52 uses the entries
  // from 0.
  EXPECT_EQ(empty->paletteOffset, 100);

  // Words made through one user are the words of every other.
  const std::uint8_t line[PRES_LINE_SIZE] = {3};
  EXPECT_EQ(Draw_EncodeLine(&s52->tables, line), 258u);
  // This opens the library a third time; the close on the next line gives that use back.
  EXPECT_EQ(Draw_EncodeLine(&Draw_OpenPresentationLibrary("S-52")->tables, line), 258u);
  EXPECT_EQ(Draw_ClosePresentationLibrary("S-52"), DRAW_OK);

  // The count goes from 2 to 1 here, so the entry must still be registered; the next close brings
  // it to 0 and removes it.
  EXPECT_EQ(Draw_ClosePresentationLibrary("S-52"), DRAW_OK);
  EXPECT_TRUE(registered("S-52"));
  EXPECT_EQ(Draw_ClosePresentationLibrary("S-52"), DRAW_OK);
  EXPECT_FALSE(registered("S-52"));
  EXPECT_EQ(Draw_ClosePresentationLibrary("S-52"), DRAW_ERR_NOT_FOUND);
  EXPECT_EQ(Draw_ClosePresentationLibrary("Unknown"), DRAW_ERR_NOT_FOUND);
  EXPECT_TRUE(registered(DRAW_EMPTY_LIBRARY));  // freed with the container
}

// The library is chosen by whether the chart has a feature table: both charts with one share S-52,
// and the raster chart, whose pointer stays null, gets the empty library.
TEST_F(PresentationLibraryTest, ChartsWithFeatureTablesShareTheS52Library) {
  ChFeatureTable* table = ch_CreateFeatureTable();
  _chart_ first{};
  _chart_ second{};
  _chart_ raster{};
  first.featureTable = table;
  second.featureTable = table;
  PresentationLibrary* library = Draw_OpenChartPresentation(&first);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(Draw_OpenChartPresentation(&second), library);
  EXPECT_EQ(library->useCount, 2);
  EXPECT_EQ(library->paletteOffset, 0);
  PresentationLibrary* empty = Draw_OpenChartPresentation(&raster);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->name, DRAW_EMPTY_LIBRARY);
  EXPECT_EQ(Draw_OpenChartPresentation(nullptr), nullptr);
  // One close for each of the two charts that opened the library.
  EXPECT_EQ(Draw_ClosePresentationLibrary(DRAW_S52_LIBRARY), DRAW_OK);
  EXPECT_EQ(Draw_ClosePresentationLibrary(DRAW_S52_LIBRARY), DRAW_OK);
  EXPECT_FALSE(registered(DRAW_S52_LIBRARY));
  // The table was made by the test and is still the test's to destroy; closing the libraries does
  // not free it.
  ch_DestroyFeatureTable(table);
}

TEST_F(PresentationLibraryTest, WithoutTheContainerNothingOpens) {
  ASSERT_EQ(Draw_RemovePresentationContainer(), 0);
  EXPECT_EQ(Draw_OpenPresentationLibrary("S-52"), nullptr);
  // A missing container has its own code, distinct from the DRAW_ERR_NOT_FOUND for a name missing
  // from an existing container.
  EXPECT_EQ(Draw_ClosePresentationLibrary("S-52"), DRAW_ERR_NO_FOLDER);
  EXPECT_EQ(Draw_OpenPresentationLibrary(nullptr), nullptr);
  // Puts the container back so that TearDown finds the state SetUp left.
  ASSERT_EQ(Draw_CreatePresentationContainer(), 0);
}

TEST(GroupNames, DefaultNamesApplyBelowTheClassLimit) {
  ASSERT_EQ(Draw_CreateGroupNameTable(), DRAW_OK);
  // Codes 0 to 1535 get the default name passed in, as the new table holds no other for them. 1536
  // and -1 lie just outside and get none.
  const struct {
    int code;
    const char* name;
  } cases[] = {{42, "Natural objects"}, {0, "Natural objects"}, {1535, "Natural objects"}, {1536, nullptr}, {-1, nullptr}};
  for (const auto& c : cases) {
    const char* name = Draw_GetGroupName(c.code, "Natural objects");
    if (c.name)
      EXPECT_STREQ(name, c.name) << c.code;
    else
      EXPECT_EQ(name, nullptr) << c.code;
  }
  Draw_FreeGroupNameTable();
  // With the table freed the caller's default still comes back.
  EXPECT_STREQ(Draw_GetGroupName(42, "Soundings"), "Soundings");
}

}  // namespace
