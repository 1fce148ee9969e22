#include "kwlib/maptool/geometry/detail/tin_predicates.h"

namespace kwgeom::detail {
namespace {

// Arithmetic of one tier: Diff holds a coordinate difference, Product a sum of
// two products of differences; compareFinal gives the sign of a*b - c*d for
// Products a..d.
struct Tier32 {
  using Diff = std::int32_t;
  using Product = std::int32_t;
  static int compareFinal(Product a, Product b, Product c, Product d) {
    const std::int64_t left = std::int64_t(a) * b, right = std::int64_t(c) * d;
    return left > right ? 1 : left < right ? -1 : 0;
  }
};

struct Tier64 {
  using Diff = std::int64_t;
  using Product = std::int64_t;
  static int compareFinal(Product a, Product b, Product c, Product d) {
    const __int128 left = __int128(a) * b, right = __int128(c) * d;
    return left > right ? 1 : left < right ? -1 : 0;
  }
};

struct TierExact {
  using Diff = std::int64_t;
  using Product = __int128;
  static int compareFinal(Product a, Product b, Product c, Product d) { return compareProducts(a, b, c, d); }
};

template <class Tier>
typename Tier::Product crossInTier(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t px,
                               std::int32_t py) {
  using Diff = typename Tier::Diff;
  using Product = typename Tier::Product;
  const Diff ux = Diff(bx) - Diff(ax), uy = Diff(by) - Diff(ay);
  const Diff vx = Diff(px) - Diff(bx), vy = Diff(py) - Diff(by);
  return Product(ux) * vy - Product(uy) * vx;
}

template <class Tier>
int turnInTier(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t px, std::int32_t py) {
  const auto cross = crossInTier<Tier>(ax, ay, bx, by, px, py);
  return cross > 0 ? 1 : cross < 0 ? -1 : 0;
}

template <class Tier>
int locateCodeInTier(const TinTriangle* triangle, std::int32_t x, std::int32_t y) {
  int code = 0;
  for (int i = 0; i < 3; ++i) {
    const TinVertex* from = triangle->c[(i + 1) % 3];
    const TinVertex* to = triangle->c[(i + 2) % 3];
    const auto side = crossInTier<Tier>(from->x, from->y, to->x, to->y, x, y);
    if (side > 0) code |= (0x10 | 1) << i;
    else if (side == 0) code |= 1 << i;
  }
  return code;
}

template <class Tier>
bool keepEdgeInTier(const TinVertex* a, const TinVertex* b, const TinVertex* c, const TinVertex* d) {
  using Diff = typename Tier::Diff;
  using Product = typename Tier::Product;
  const Diff bax = Diff(b->x) - Diff(a->x), bay = Diff(b->y) - Diff(a->y);
  const Diff dax = Diff(d->x) - Diff(a->x), day = Diff(d->y) - Diff(a->y);
  const Diff bcx = Diff(b->x) - Diff(c->x), bcy = Diff(b->y) - Diff(c->y);
  const Diff dcx = Diff(d->x) - Diff(c->x), dcy = Diff(d->y) - Diff(c->y);
  const Product cosA = Product(bax) * dax + Product(bay) * day;
  const Product cosC = Product(bcx) * dcx + Product(bcy) * dcy;
  if (cosA < 0 && cosC < 0) return false;
  if (cosA >= 0 && cosC >= 0) return true;
  const Product sinA = Product(bay) * dax - Product(day) * bax;
  const Product sinC = Product(bcy) * dcx - Product(dcy) * bcx;
  return Tier::compareFinal(sinA, cosC, cosA, sinC) >= 0;
}

// The exact tier is the stream library's exact flip test.
template <>
bool keepEdgeInTier<TierExact>(const TinVertex* a, const TinVertex* b, const TinVertex* c, const TinVertex* d) {
  return kwlib::exact::inCircle({a->x, a->y}, {b->x, b->y}, {c->x, c->y}, {d->x, d->y}) == 1;
}

template <class Tier>
constexpr TinPredicates predicatesOfTier() {
  return TinPredicates{&locateCodeInTier<Tier>, &turnInTier<Tier>, &keepEdgeInTier<Tier>};
}

constexpr TinPredicates kPredicates32 = predicatesOfTier<Tier32>();
constexpr TinPredicates kPredicates64 = predicatesOfTier<Tier64>();
constexpr TinPredicates kPredicatesExact = predicatesOfTier<TierExact>();

}  // namespace

const TinPredicates& predicatesFor(TinTier tier) {
  switch (tier) {
    case TinTier::Bits32: return kPredicates32;
    case TinTier::Bits64: return kPredicates64;
    case TinTier::Exact: break;
  }
  return kPredicatesExact;
}

TinTier tierForFrame(std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax) {
  const std::int64_t width = std::int64_t(xmax) - xmin, height = std::int64_t(ymax) - ymin;
  constexpr std::int64_t kBits64Bound = std::int64_t(1) << 31;
  if (width <= 0 || height <= 0 || width >= kBits64Bound || height >= kBits64Bound) return TinTier::Exact;
  if (width < 0x8000 && height < 0x8000) return TinTier::Bits32;
  return TinTier::Bits64;
}

}  // namespace kwgeom::detail
