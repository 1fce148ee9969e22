#include "kwlib/maptool/cell/bcm_coding.h"

#include "kwlib/cell/bcm_layout.h"
#include "kwlib/cell/difference_code.h"
#include "kwlib/packed/scramble.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::maptool::bcm {
namespace {

constexpr std::int32_t kBcmNibbleStep = 7;

void putBcmWhole(std::vector<std::uint8_t>& out, std::int32_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i)
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

bool takeBcmWhole(std::span<const std::uint8_t> bytes, std::size_t& at, unsigned width, std::int32_t* value) {
  if (at > bytes.size() || bytes.size() - at < width) return false;
  *value = static_cast<std::int32_t>(platform::bytes::loadLe(bytes.data() + at, width));
  at += width;
  return true;
}

std::int32_t bcmNibble(std::uint8_t nibble) { return nibble & 0x8 ? std::int32_t(nibble) - 16 : nibble; }

bool isBcmSmallStep(std::int32_t dx, std::int32_t dy) {
  return dx >= -kBcmNibbleStep && dx <= kBcmNibbleStep && dy >= -kBcmNibbleStep && dy <= kBcmNibbleStep;
}

// Collects nibble bytes and writes them behind their lead byte once the run
// closes.
class BcmNibbleRun {
 public:
  explicit BcmNibbleRun(std::vector<std::uint8_t>& out) : m_out(out) {}
  void add(std::int32_t dx, std::int32_t dy) {
    m_bytes.push_back(static_cast<std::uint8_t>((dx & 0xF) | ((dy & 0xF) << 4)));
    if (m_bytes.size() == kNibbleRunMax) close();
  }
  void close() {
    if (m_bytes.empty()) return;
    m_out.push_back(static_cast<std::uint8_t>(kRunLead + m_bytes.size()));
    m_out.insert(m_out.end(), m_bytes.begin(), m_bytes.end());
    m_bytes.clear();
  }

 private:
  std::vector<std::uint8_t>& m_out;
  std::vector<std::uint8_t> m_bytes;
};

}  // namespace

bool putCountCode(std::vector<std::uint8_t>& out, std::uint32_t intermediate) {
  if (intermediate > kMaxCodedIntermediate) return false;
  if (intermediate < 128) {
    out.push_back(static_cast<std::uint8_t>(2 * intermediate));
    return true;
  }
  const std::uint32_t code = 2 * intermediate + 1;
  out.push_back(static_cast<std::uint8_t>(code));
  out.push_back(static_cast<std::uint8_t>(code >> 8));
  return true;
}

void putLinePoints(std::vector<std::uint8_t>& out, CellPoint first, std::span<const CellPoint> intermediate) {
  CellPoint previous = first;
  for (const CellPoint& p : intermediate) {
    cell::putDifferenceCode(out, p.x - previous.x, p.x);
    cell::putDifferenceCode(out, p.y - previous.y, p.y);
    previous = p;
  }
}

std::uint32_t putInlineShape(std::vector<std::uint8_t>& out, std::span<const CellPoint> points,
                             std::vector<std::uint32_t>& partCounts, bool shortCoordinates, bool dropRepeated) {
  const unsigned width = shortCoordinates ? 2 : 3;
  BcmNibbleRun run(out);
  std::uint32_t coded = 0;
  std::size_t next = 0;
  for (std::size_t part = 0; part < partCounts.size(); ++part) {
    const std::uint32_t n = partCounts[part];
    if (n == 0 || next + n > points.size()) {
      partCounts[part] = 0;
      next += n;
      continue;
    }
    run.close();
    if (coded > 0) out.push_back(kNewPart);
    CellPoint previous = points[next];
    putBcmWhole(out, previous.x, width);
    putBcmWhole(out, previous.y, width);
    std::uint32_t kept = 1;
    for (std::uint32_t i = 1; i < n; ++i) {
      const CellPoint p = points[next + i];
      const std::int32_t dx = p.x - previous.x, dy = p.y - previous.y;
      if (dropRepeated && dx == 0 && dy == 0) continue;
      if (isBcmSmallStep(dx, dy)) {
        run.add(dx, dy);
      } else {
        run.close();
        if (dx >= -cell::kDifferenceTwoBytes && dx <= cell::kDifferenceTwoBytes) {
          cell::putDifferenceCode(out, dx, p.x, width);
        } else {
          out.push_back(cell::kDifferenceAbsolute);
          putBcmWhole(out, p.x, width);
        }
        cell::putDifferenceCode(out, dy, p.y, width);
      }
      previous = p;
      ++kept;
    }
    next += n;
    partCounts[part] = kept;
    coded += kept;
  }
  run.close();
  return coded;
}

bool readInlineShape(std::span<const std::uint8_t> bytes, std::size_t& at, std::uint32_t count,
                     std::uint32_t partCapacity, bool shortCoordinates, std::vector<CellPoint>& points,
                     std::vector<std::uint32_t>& partCounts) {
  const unsigned width = shortCoordinates ? 2 : 3;
  points.clear();
  partCounts.clear();
  if (at > bytes.size()) return false;
  if (count == 0) return true;
  CellPoint p;
  if (!takeBcmWhole(bytes, at, width, &p.x) || !takeBcmWhole(bytes, at, width, &p.y)) return false;
  points.push_back(p);
  partCounts.push_back(1);
  while (points.size() < count) {
    if (at >= bytes.size()) return false;
    const std::uint8_t g = bytes[at];
    if (g == kNewPart) {
      ++at;
      if (partCounts.size() >= partCapacity) return false;
      if (!takeBcmWhole(bytes, at, width, &p.x) || !takeBcmWhole(bytes, at, width, &p.y)) return false;
      points.push_back(p);
      partCounts.push_back(1);
      continue;
    }
    if (g > kRunLead) {
      const std::uint32_t length = g & 0x3F;
      ++at;
      if (bytes.size() - at < length) return false;
      for (std::uint32_t i = 0; i < length && points.size() < count; ++i) {
        const std::uint8_t step = bytes[at + i];
        p.x += bcmNibble(step & 0xF);
        p.y += bcmNibble(step >> 4);
        points.push_back(p);
        ++partCounts.back();
      }
      at += length;
      continue;
    }
    if (g == kRunLead) {
      ++at;
      if (!takeBcmWhole(bytes, at, width, &p.x)) return false;
    } else if (!cell::takeDifferenceCode(bytes, at, p.x, width)) {
      return false;
    }
    if (!cell::takeDifferenceCode(bytes, at, p.y, width)) return false;
    points.push_back(p);
    ++partCounts.back();
  }
  return true;
}

bool putTriangleNumbers(std::vector<std::uint8_t>& out, std::span<const std::uint16_t> numbers) {
  if (numbers.empty()) return true;
  out.push_back(static_cast<std::uint8_t>(numbers[0]));
  out.push_back(static_cast<std::uint8_t>(numbers[0] >> 8));
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    const std::int32_t d = std::int32_t(numbers[i]) - numbers[i - 1];
    if (d >= -64 && d <= 63) {
      out.push_back(static_cast<std::uint8_t>((d * 2 + 1) & 0xFF));
    } else if (numbers[i] < 0x8000) {
      const std::uint32_t code = std::uint32_t(numbers[i]) << 1;
      out.push_back(static_cast<std::uint8_t>(code));
      out.push_back(static_cast<std::uint8_t>(code >> 8));
    } else {
      return false;
    }
  }
  return true;
}

void scrambleGroupTail(std::uint8_t* block, std::uint32_t length, const std::uint8_t* key) {
  const std::uint32_t third = length / 3;
  if (!key || third <= cell::bcm::kScrambleThirdAbove) return;
  Xor_Key31(key, block + (length - third), third);
}

}  // namespace kwlib::maptool::bcm
