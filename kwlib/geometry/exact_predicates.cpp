/*
 * Decides geometric predicates by sign alone, without rounding. Coordinates are widened to 64 bits
 * before they are subtracted, and cross and dot products are formed in 128 bits. Only inCircle
 * needs products of those, which compareProducts settles by sign first and by 256-bit magnitude
 * when the signs agree.
 */
#include "kwlib/geometry/exact_predicates.h"

namespace kwlib::exact {
namespace {

using U128 = unsigned __int128;

struct WideProduct {
  U128 high = 0;
  U128 low = 0;
};

WideProduct multiplyWide(U128 a, U128 b) {
  const std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
  const std::uint64_t b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
  const U128 p00 = U128(a0) * b0, p01 = U128(a0) * b1, p10 = U128(a1) * b0, p11 = U128(a1) * b1;
  // The sum of three 64-bit values cannot overflow 128 bits; its upper half is the carry into the
  // high word.
  const U128 middle = (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
  WideProduct product;
  product.low = (middle << 64) | static_cast<std::uint64_t>(p00);
  product.high = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
  return product;
}

int exactSign(__int128 value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

// Negating in unsigned arithmetic avoids signed overflow for the lowest value.
U128 magnitudeOf(__int128 value) { return value < 0 ? U128(0) - U128(value) : U128(value); }

// (u.x * v.y - u.y * v.x) of differences that fit 33 bits: at most 2^67.
__int128 crossOf(std::int64_t ux, std::int64_t uy, std::int64_t vx, std::int64_t vy) {
  return __int128(ux) * vy - __int128(uy) * vx;
}

}  // namespace

int compareProducts(__int128 a, __int128 b, __int128 c, __int128 d) {
  const int left = exactSign(a) * exactSign(b), right = exactSign(c) * exactSign(d);
  if (left != right) return left > right ? 1 : -1;
  if (left == 0) return 0;
  const WideProduct p = multiplyWide(magnitudeOf(a), magnitudeOf(b)), q = multiplyWide(magnitudeOf(c), magnitudeOf(d));
  int order = 0;
  if (p.high != q.high)
    order = p.high > q.high ? 1 : -1;
  else if (p.low != q.low)
    order = p.low > q.low ? 1 : -1;
  // For two negative products the larger magnitude is the smaller value: -6 against -10 gives
  // order -1 and the result 1.
  return left > 0 ? order : -order;
}

int orientVectors(Point p0, Point p1, Point p2, Point p3) {
  return exactSign(crossOf(std::int64_t(p1.x) - p0.x, std::int64_t(p1.y) - p0.y, std::int64_t(p3.x) - p2.x,
                           std::int64_t(p3.y) - p2.y));
}

int orientPoint(Point a, Point b, Point q) { return orientVectors(a, b, a, q); }

int inCircle(Point a, Point b, Point c, Point d) {
  const std::int64_t bax = std::int64_t(b.x) - a.x, bay = std::int64_t(b.y) - a.y;
  const std::int64_t dax = std::int64_t(d.x) - a.x, day = std::int64_t(d.y) - a.y;
  const std::int64_t bcx = std::int64_t(b.x) - c.x, bcy = std::int64_t(b.y) - c.y;
  const std::int64_t dcx = std::int64_t(d.x) - c.x, dcy = std::int64_t(d.y) - c.y;
  const __int128 dotA = __int128(bax) * dax + __int128(bay) * day;
  const __int128 dotC = __int128(bcx) * dcx + __int128(bcy) * dcy;
  // The dot signs tell whether the angles at a and c exceed 90 degrees; two such angles sum to
  // more than 180, so the edge must flip.
  if (dotA < 0 && dotC < 0) return 0;
  if (dotA >= 0 && dotC >= 0) return 1;
  const __int128 crossA = crossOf(dax, day, bax, bay), crossC = crossOf(dcx, dcy, bcx, bcy);
  // The sign of the sine of the angle sum decides, for a, b, c, d clockwise with y up. With (0,
  // 0), (0, 4), (3, 3), (4, 0) it compares 16 * -6 with -8 * 0 and returns 0, as c lies inside the
  // circle of the others. These products can exceed 128 bits.
  return compareProducts(crossA, dotC, crossC, dotA) >= 0 ? 1 : 0;
}

}  // namespace kwlib::exact
