/*
 * Checks where S57_CellArea takes a cell's area from: the catalogue entry's bounds if it has them,
 * else the first coordinate in the cell file, else nowhere. The return value tells which source
 * was used.
 */
#include "formats/s57/cell_area.h"

#include <gtest/gtest.h>

#include "tests/common/test_paths.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"

namespace {

using formats::s57::GeoArea;

TEST(S57CellArea, CatalogueBoundsFirstThenTheFirstCoordinate) {
  S57CatalogEntry bounded;
  bounded.slat = 0.8;
  bounded.wlon = -2.1;
  bounded.nlat = 0.81;
  bounded.elon = -2.09;
  GeoArea area;
  // No file is passed, so the bounds alone must be enough.
  EXPECT_EQ(formats::s57::S57_CellArea(&bounded, nullptr, 10000000, area), formats::s57::kAreaFromCatalog);
  EXPECT_EQ(area.north, 0.81);
  EXPECT_EQ(area.west, -2.1);
  EXPECT_EQ(area.south, 0.8);
  EXPECT_EQ(area.east, -2.09);

  const auto path = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  iso8211_test::FilePtr file(Iso8211_OpenFile(path.string().c_str()));
  ASSERT_TRUE(file);
  S57CatalogEntry unbounded;
  ASSERT_EQ(formats::s57::S57_CellArea(&unbounded, file.get(), 10000000, area), formats::s57::kAreaFromFirstPoint);
  // The cell lies in Puget Sound: about 47.3° N, 122.5° W.
  EXPECT_NEAR(area.north / 0.0174532925199433, 47.3, 0.3);
  // Areas are in radians and the divisor is pi / 180: about -2.138 gives -122.5 degrees.
  EXPECT_NEAR(area.west / 0.0174532925199433, -122.5, 0.3);
  // A single point has no extent, so both edges coincide.
  EXPECT_EQ(area.north, area.south);

  // This file has an FRID field but no coordinates, which leaves nothing to take an area from.
  iso8211_test::Bytes bytes = iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_CELL, {{{"FRID", "x\x1e"}}});
  iso8211_test::FilePtr noCoordinates = iso8211_test::openBytes(bytes);
  EXPECT_EQ(formats::s57::S57_CellArea(nullptr, noCoordinates.get(), 10000000, area), formats::s57::kNoArea);
}

}  // namespace
