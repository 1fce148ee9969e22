/*
 * Checks KwHeightAnalyzer, which gathers contour lines and spot heights, builds a model that
 * answers heights at map positions, and can save it to a file and load it back. Input has an
 * order: startHeightLine announces a count, that many points must follow before another line or a
 * spot, and build closes the gathering. The file tests work in a temporary folder, compare the
 * saved bytes with the expected layout and then damage them one field at a time. PlaneHeight is
 * checked on its own.
 */
#include "kwlib/maptool/relief/height_analyzer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kwlib/maptool/relief/plane_height.h"
#include "platform/bytes/byte_io.h"

namespace {

namespace fs = std::filesystem;

// A hill: square contours at heights 10, 20 and 30 around (0, 0), a summit
// spot of 40, inside a box from -1000 to 1000.
void gatherHill(KwHeightAnalyzer* model) {
  for (int level = 1; level <= 3; ++level) {
    // Half the side of the square: 700, 400 and 100 for levels 1 to 3, so higher contours lie
    // inside lower ones. The ring repeats its first corner to close, which makes the announced
    // count 5.
    const int r = 1000 - 300 * level;
    const std::vector<std::pair<int, int>> ring{{-r, -r}, {r, -r}, {r, r}, {-r, r}, {-r, -r}};
    ASSERT_TRUE(model->startHeightLine(static_cast<std::uint32_t>(ring.size())));
    for (auto [x, y] : ring) ASSERT_TRUE(model->addHeightLinePoint(x, y, 10.0f * level));
  }
  ASSERT_TRUE(model->addHeightPoint(0, 0, 40));
  // These two spots stretch the box to 1000 on each side. The other two corners get none, which
  // the check at (990, -990) relies on.
  ASSERT_TRUE(model->addHeightPoint(-1000, -1000, 1));
  ASSERT_TRUE(model->addHeightPoint(1000, 1000, 1));
}

// Owns a temporary folder that the destructor removes with its contents. The process id in its
// name keeps test processes that run at the same time apart.
struct ElevationFileTest : ::testing::Test {
  ElevationFileTest() {
    folder = fs::temp_directory_path() / ("relief_test_" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  ~ElevationFileTest() override { fs::remove_all(folder); }
  std::string file(const char* name) const { return (folder / name).string(); }
  static std::vector<std::uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  fs::path folder;
};

TEST(HeightAnalyzer, GatheringRefusesOverlappingLinesAndLateInput) {
  KwHeightAnalyzer model;
  EXPECT_EQ(model.heightAt(0, 0), 0);
  ASSERT_TRUE(model.startHeightLine(2));
  EXPECT_FALSE(model.startHeightLine(3)) << "a line while another is pending";
  EXPECT_FALSE(model.addHeightPoint(1, 1, 5)) << "a point while a line is pending";
  EXPECT_TRUE(model.addHeightLinePoint(0, 0, 5));
  // pending counts the points still owed to the announced line: 2, then 1, then 0, after which
  // spots are accepted again.
  EXPECT_EQ(model.pending(), 1u);
  EXPECT_TRUE(model.addHeightLinePoint(100, 50, 5));
  EXPECT_EQ(model.pending(), 0u);
  EXPECT_TRUE(model.addHeightPoint(40, 20, 7));
  EXPECT_EQ(model.xmax(), 100);
  EXPECT_EQ(model.ymax(), 50);
  ASSERT_TRUE(model.build());
  EXPECT_FALSE(model.startHeightLine(2)) << "nothing is added after build";
  EXPECT_FALSE(model.addHeightPoint(1, 1, 5));
  model.reset();
  EXPECT_FALSE(model.built());
  EXPECT_EQ(model.xmin(), INT32_MAX);
  EXPECT_EQ(model.heightScale(), 1.0f);
}

TEST(HeightAnalyzer, HeightsFollowTheContoursAndFallTowardsTheFrame) {
  KwHeightAnalyzer model;
  gatherHill(&model);
  ASSERT_TRUE(model.build());
  struct Case {
    int x, y;
    float height;
  } cases[] = {{-700, -700, 10}, {700, 0, 10}, {0, 400, 20}, {-100, 100, 30}, {0, 0, 40},
               {-1000, -1000, 1}, {1000, 1000, 1}, {0, 1001, 0}, {-1001, 0, 0}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(model.heightAt(c.x, c.y), c.height) << c.x << "," << c.y;
  // Between the contours at 10 and 20 the plane runs between them.
  const float between = model.heightAt(0, -550);
  // y = -550 lies midway between the contour side at -700 (height 10) and the one at -400 (height
  // 20).
  EXPECT_GT(between, 10);
  EXPECT_LT(between, 20);
  // Towards a frame corner with height 0 the height falls.
  EXPECT_LT(model.heightAt(990, -990), 10);
  EXPECT_GT(model.heightAt(990, -990), 0);
}

TEST(HeightAnalyzer, ABoxWithoutWidthOrHeightCannotBuild) {
  KwHeightAnalyzer model;
  ASSERT_TRUE(model.startHeightLine(2));
  model.addHeightLinePoint(0, 5, 1);
  model.addHeightLinePoint(100, 5, 1);
  // Both points have y = 5, so the box is 100 wide but has no height.
  EXPECT_FALSE(model.build());
  EXPECT_FALSE(model.built());
  EXPECT_EQ(model.heightAt(50, 5), 0);
  KwHeightAnalyzer empty;
  EXPECT_FALSE(empty.build());
}

TEST(HeightAnalyzer, SpotsInATriangleIncludeItsEdgesWhenItRunsCounterClockwise) {
  KwHeightAnalyzer model;
  for (auto [x, y] : std::vector<std::pair<int, int>>{{10, 10}, {50, 0}, {0, 50}, {60, 60}, {25, 25}, {-5, 10}})
    ASSERT_TRUE(model.addHeightPoint(x, y, 1));
  const ReliefPoint clockwise[3] = {{0, 0, 0}, {0, 100, 0}, {100, 0, 0}};
  const ReliefPoint counterClockwise[3] = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
  // The sign test takes a point on an edge (one product 0) as inside only when
  // the other two are positive: the polygon job delivers its triangles so.
  auto positionsIn = [&](const ReliefPoint* triangle) {
    ReliefVector<ReliefPoint> found;
    // The spots are searched as gathered, without build. The result is true only when something
    // was found, as the distant triangle below shows.
    EXPECT_TRUE(model.spotsInTriangle(triangle, &found));
    std::vector<std::pair<int, int>> positions;
    for (const ReliefPoint& p : found) positions.emplace_back(p.x, p.y);
    return positions;
  };
  // (60, 60) lies beyond the slanted edge x + y = 100 and (-5, 10) left of the triangle. (50, 0)
  // and (0, 50) lie on edges, so they drop out when the same corners run clockwise. Matches keep
  // the order in which the spots were added.
  EXPECT_EQ(positionsIn(counterClockwise), (std::vector<std::pair<int, int>>{{10, 10}, {50, 0}, {0, 50}, {25, 25}}));
  EXPECT_EQ(positionsIn(clockwise), (std::vector<std::pair<int, int>>{{10, 10}, {25, 25}}));
  const ReliefPoint far[3] = {{500, 500, 0}, {500, 600, 0}, {600, 500, 0}};
  ReliefVector<ReliefPoint> none;
  EXPECT_FALSE(model.spotsInTriangle(far, &none));
}

TEST(HeightAnalyzer, PlanesAndVerticalPlanes) {
  const double xs[3] = {0, 10, 0}, ys[3] = {0, 0, 10}, zs[3] = {1, 3, 5};
  // The three corners fix the plane z = 1 + 0.2 x + 0.4 y, which is 4 at (5, 5).
  EXPECT_FLOAT_EQ(PlaneHeight(xs, ys, zs, 5, 5), 1 + 0.2f * 5 + 0.4f * 5);
  const double line[3] = {0, 5, 10};
  // The mean of 1, 3 and 5 is 3, whereas interpolating along the line would give 2.2 at (3, 3), so
  // the two cannot be confused.
  EXPECT_FLOAT_EQ(PlaneHeight(line, line, zs, 3, 3), 3) << "a vertical plane gives the mean";
}

TEST_F(ElevationFileTest, SaveWritesTheLayoutAndLoadGivesTheSameHeights) {
  KwHeightAnalyzer model;
  model.setHeightScale(2.5f);
  gatherHill(&model);
  ASSERT_TRUE(model.build());
  const std::string path = file("hill.elv");
  ASSERT_TRUE(model.save(path.c_str()));

  const std::vector<std::uint8_t> bytes = bytesOf(path);
  // Each call moves the reader on, so the checks must stay in file order. The header is 4
  // characters, nine integers and a float, 44 bytes in all; the points of 12 bytes each come next,
  // then the lines.
  platform::bytes::ByteReader in{std::span<const std::uint8_t>(bytes)};
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(in.bytes(4)), 4), "LEWK");
  EXPECT_EQ(in.u32le(), 1u);
  EXPECT_EQ(in.i32le(), -1000);  // xmin
  EXPECT_EQ(in.i32le(), 1000);   // xmax
  EXPECT_EQ(in.i32le(), -1000);  // ymin
  EXPECT_EQ(in.i32le(), 1000);   // ymax
  EXPECT_EQ(in.u32le(), 3u);     // lines
  EXPECT_EQ(in.u32le(), 44u + 3 * 12);
  EXPECT_EQ(in.u32le(), 3u);  // points
  EXPECT_EQ(in.u32le(), 44u);
  EXPECT_EQ(in.f32le(), 2.5f);
  EXPECT_EQ(in.i32le(), 0);  // the summit, first point
  EXPECT_EQ(in.i32le(), 0);
  EXPECT_EQ(in.f32le(), 40.0f);
  // Skips the other two spots to the line section at 44 + 36 = 80, where each line is a count
  // followed by its points.
  ASSERT_TRUE(in.seek(44 + 3 * 12));
  EXPECT_EQ(in.u32le(), 5u);
  EXPECT_EQ(in.i32le(), -700);
  EXPECT_EQ(bytes.size(), 44u + 3 * 12 + 3 * (4 + 5 * 12));

  KwHeightAnalyzer loaded;
  ASSERT_TRUE(loaded.load(path.c_str()));
  for (int x = -1000; x <= 1000; x += 125)
    for (int y = -1000; y <= 1000; y += 125) EXPECT_EQ(loaded.heightAt(x, y), model.heightAt(x, y)) << x << "," << y;
  // Only the mesh comes back.
  const ReliefPoint triangle[3] = {{-10, -10, 0}, {-10, 10, 0}, {10, -10, 0}};
  ReliefVector<ReliefPoint> found;
  EXPECT_FALSE(loaded.spotsInTriangle(triangle, &found));
  EXPECT_FALSE(loaded.save(file("again.elv").c_str()));
  EXPECT_FALSE(KwHeightAnalyzer().save(file("nothing.elv").c_str()));
}

TEST_F(ElevationFileTest, DamagedFilesAreRefused) {
  KwHeightAnalyzer model;
  gatherHill(&model);
  ASSERT_TRUE(model.build());
  const std::string path = file("good.elv");
  ASSERT_TRUE(model.save(path.c_str()));
  const std::vector<std::uint8_t> good = bytesOf(path);
  // Changes a copy, so each case differs from the good file in one field. The offsets follow the
  // header: xmax at 12, ymax at 20, line count and start at 24 and 28, point count and start at 32
  // and 36.
  auto patched = [&](std::size_t offset, std::uint32_t value) {
    std::vector<std::uint8_t> bytes = good;
    platform::bytes::storeU32le(bytes.data() + offset, value);
    return bytes;
  };
  // The line count 0x40000000 times 12 bytes a point is 0x300000000, which is 0 in 32 bits, so the
  // size check must not rely on a product of that width.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"another magic", patched(0, 0x4B57454D)},
      {"no width", patched(12, static_cast<std::uint32_t>(-1000))},
      {"no height", patched(20, static_cast<std::uint32_t>(-1000))},
      {"line section past the end", patched(28, 100000)},
      {"point section past the end", patched(36, 100000)},
      {"more lines than the file holds", patched(24, 4)},
      {"more points than the file holds", patched(32, 1000)},
      {"a line count past the end", patched(44 + 3 * 12, 0x40000000)},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    write(file("bad.elv"), c.bytes);
    KwHeightAnalyzer loaded;
    EXPECT_FALSE(loaded.load(file("bad.elv").c_str())) << c.name;
    EXPECT_FALSE(loaded.built()) << c.name;
  }
  // Every truncation is refused.
  for (std::size_t size = 0; size < good.size(); ++size) {
    KwHeightAnalyzer loaded;
    EXPECT_FALSE(loaded.loadBytes({good.data(), size})) << size;
  }
  EXPECT_FALSE(KwHeightAnalyzer().load(file("missing.elv").c_str()));
}

}  // namespace
