#include "kwlib/search/street_split.h"

#include <algorithm>

namespace {

struct EndOf {
  std::int32_t x, y;
  std::uint32_t object;
};

bool samePoint(const EndOf& p, const EndOf& q) { return p.x == q.x && p.y == q.y; }

// The objects of each connected group (objects linked by a shared end), each
// in the order a breadth-first walk from its first object meets them; the
// groups in the order of their first objects. Every shared point is passed
// once: thousands of objects can end at one junction.
std::vector<std::vector<std::uint32_t>> connectedWalks(const std::vector<std::vector<StreetEnd>>& ends) {
  std::vector<EndOf> points;
  for (std::uint32_t k = 0; k < ends.size(); ++k)
    for (const StreetEnd& end : ends[k]) points.push_back(EndOf{end.x, end.y, k});
  std::sort(points.begin(), points.end(), [](const EndOf& p, const EndOf& q) {
    return p.y != q.y ? p.y < q.y : p.x != q.x ? p.x < q.x : p.object < q.object;
  });
  // The shared points as ranges of the sorted ends; each object's points.
  std::vector<std::size_t> pointStart;
  std::vector<std::vector<std::uint32_t>> pointsOf(ends.size());
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (k == 0 || !samePoint(points[k - 1], points[k])) pointStart.push_back(k);
    pointsOf[points[k].object].push_back(static_cast<std::uint32_t>(pointStart.size() - 1));
  }
  pointStart.push_back(points.size());
  std::vector<bool> objectSeen(ends.size(), false), pointSeen(pointStart.size() - 1, false);
  std::vector<std::vector<std::uint32_t>> walks;
  for (std::uint32_t first = 0; first < ends.size(); ++first) {
    if (objectSeen[first]) continue;
    objectSeen[first] = true;
    std::vector<std::uint32_t> walk{first};
    for (std::size_t next = 0; next < walk.size(); ++next)
      for (const std::uint32_t point : pointsOf[walk[next]]) {
        if (pointSeen[point]) continue;
        pointSeen[point] = true;
        for (std::size_t k = pointStart[point]; k < pointStart[point + 1]; ++k) {
          if (objectSeen[points[k].object]) continue;
          objectSeen[points[k].object] = true;
          walk.push_back(points[k].object);
        }
      }
    walks.push_back(std::move(walk));
  }
  return walks;
}

}  // namespace

std::vector<std::vector<std::uint32_t>> SplitLargeStreet(const std::vector<std::vector<StreetEnd>>& ends,
                                                         std::size_t limit) {
  limit = std::max<std::size_t>(limit, 1);
  std::vector<std::vector<std::uint32_t>> streets;
  std::vector<std::uint32_t> current;
  const auto close = [&] {
    if (current.empty()) return;
    std::sort(current.begin(), current.end());
    streets.push_back(std::move(current));
    current.clear();
  };
  for (const std::vector<std::uint32_t>& walk : connectedWalks(ends)) {
    if (current.size() + walk.size() > limit) close();
    // A group over the limit: whole streets of its walk's chunks, the last
    // chunk left open for the groups after it.
    for (std::size_t start = 0; start < walk.size(); start += limit) {
      const std::size_t end = std::min(walk.size(), start + limit);
      if (current.size() + (end - start) > limit) close();
      current.insert(current.end(), walk.begin() + static_cast<std::ptrdiff_t>(start),
                     walk.begin() + static_cast<std::ptrdiff_t>(end));
    }
  }
  close();
  return streets;
}
