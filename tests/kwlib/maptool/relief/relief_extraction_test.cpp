#include "kwlib/maptool/relief/relief_extraction.h"

#include <gtest/gtest.h>

#include <set>

#include "kwlib/maptool/map/map_catalog.h"
#include "tests/kwlib/maptool/relief/relief_map_fixture.h"

namespace {

namespace mt = kwlib::maptool;

struct ReliefExtraction : ::testing::Test {
  kwlib::maptool::QnmMap* map(bool relief) {
    const std::int32_t index = catalog.AddMap(relieffixture::writeReliefMap(folder, relief ? "r.qnm" : "n.qnm", relief).c_str());
    return catalog.OpenMap(index);
  }
  kwtest::TempFolder folder;
  mt::KwMapCatalog catalog;
};

TEST_F(ReliefExtraction, LinesAndPointsWithHeightsBuildTheModel) {
  mt::QnmMap* m = map(true);
  ASSERT_NE(m, nullptr);
  KwHeightAnalyzer model;
  bool found = false;
  ASSERT_TRUE(Relief_Extract(m, &model, nullptr, 2.0f, &found));
  EXPECT_TRUE(found);
  EXPECT_TRUE(model.built());
  EXPECT_EQ(model.heightScale(), 2.0f);
  // Two lines of 3 and 2 points (the line without a height adds nothing),
  // one point; heights times the factor.
  EXPECT_EQ(std::vector<std::uint32_t>(model.lineSizes().begin(), model.lineSizes().end()),
            (std::vector<std::uint32_t>{3, 2}));
  std::set<float> heights;
  for (const ReliefPoint& p : model.linePoints()) heights.insert(p.z);
  EXPECT_EQ(heights, (std::set<float>{200.0f, 400.0f}));
  ASSERT_EQ(model.spotPoints().size(), 1u);
  EXPECT_EQ(model.spotPoints()[0].z, 300.0f);
  // Points are geographic map coordinates: device y grows downwards, latitudes upwards.
  const ReliefPoint& first = model.linePoints()[0];
  const ReliefPoint& lower = model.linePoints()[3];  // the second line lies at device y 800
  EXPECT_GT(first.y, lower.y);
  EXPECT_LT(model.linePoints()[0].x, model.linePoints()[2].x);
  // The model answers heights inside its box.
  const ReliefPoint& spot = model.spotPoints()[0];
  EXPECT_NEAR(model.heightAt(spot.x, spot.y), 300.0f, 1e-3);

  // The elevation surface gets the height points.
  KwElevationTools surface;
  ASSERT_TRUE(Relief_Extract(m, nullptr, &surface, 1.0f, &found));
  EXPECT_TRUE(surface.pointMode());
  ASSERT_EQ(surface.spots().size(), 1u);
  EXPECT_EQ(surface.spots()[0].z, 150.0f);
}

TEST_F(ReliefExtraction, AMapWithoutReliefSucceedsWithoutFinding) {
  KwHeightAnalyzer model;
  bool found = true;
  EXPECT_TRUE(Relief_Extract(map(false), &model, nullptr, 1.0f, &found));
  EXPECT_FALSE(found);
  EXPECT_FALSE(model.built());
  EXPECT_FALSE(Relief_Extract(nullptr, &model, nullptr, 1.0f, &found));
}

TEST_F(ReliefExtraction, ABuiltModelRefusesFurtherRelief) {
  mt::QnmMap* m = map(true);
  KwHeightAnalyzer model;
  bool found = false;
  ASSERT_TRUE(Relief_Extract(m, &model, nullptr, 1.0f, &found));
  // A second extraction resets the model first; a pending line refuses points.
  EXPECT_TRUE(Relief_Extract(m, &model, nullptr, 1.0f, &found));
  KwHeightAnalyzer pending;
  ASSERT_TRUE(pending.startHeightLine(5));
  EXPECT_FALSE(pending.addHeightPoint(1, 1, 1.0f));
}

}  // namespace
