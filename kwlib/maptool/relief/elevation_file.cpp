// The elevation file ".elv" of the relief model (little-endian):
//
//   offset  size  field
//   0       4     magic "LEWK"
//   4       4     version, 1
//   8       4     xmin
//   12      4     xmax
//   16      4     ymin
//   20      4     ymax
//   24      4     number of height lines
//   28      4     file offset of the height-line section
//   32      4     number of height points
//   36      4     file offset of the height-point section
//   40      4     height scale (float)
//   44            height points: count x (int32 x, int32 y, float z)
//                 height lines: per line a u32 point count n and n points
//
// The writer puts the points right after the header and the lines after them;
// the reader follows the offsets and checks every count against the bytes
// that are there.

#include <algorithm>
#include <new>
#include <vector>

#include "kwlib/maptool/geometry/result_error.h"
#include "kwlib/maptool/relief/height_analyzer.h"
#include "kwlib/files/std_file.h"
#include "platform/bytes/byte_io.h"

namespace {

constexpr std::uint8_t kElevationMagic[4] = {'L', 'E', 'W', 'K'};
constexpr std::uint32_t kElevationVersion = 1;
constexpr std::uint32_t kElevationHeaderBytes = 44;
constexpr std::uint32_t kElevationPointBytes = 12;
constexpr std::uint32_t kElevationNoSection = 0xFFFFFFFFu;

struct ElevationHeader {
  std::int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  std::uint32_t lineCount = 0, lineOffset = kElevationNoSection;
  std::uint32_t pointCount = 0, pointOffset = kElevationNoSection;
  float heightScale = 1.0f;
};

void writeElevationHeader(platform::bytes::ByteWriter& out, const ElevationHeader& header) {
  out.bytes(kElevationMagic, 4);
  out.u32le(kElevationVersion);
  out.i32le(header.xmin);
  out.i32le(header.xmax);
  out.i32le(header.ymin);
  out.i32le(header.ymax);
  out.u32le(header.lineCount);
  out.u32le(header.lineOffset);
  out.u32le(header.pointCount);
  out.u32le(header.pointOffset);
  out.f32le(header.heightScale);
}

void writeElevationPoint(platform::bytes::ByteWriter& out, const ReliefPoint& point) {
  out.i32le(point.x);
  out.i32le(point.y);
  out.f32le(point.z);
}

ReliefPoint readElevationPoint(platform::bytes::ByteReader& in) {
  ReliefPoint point;
  point.x = in.i32le();
  point.y = in.i32le();
  point.z = in.f32le();
  return point;
}

bool writeElevationBlock(cStdFile* file, const platform::bytes::ByteWriter& block) {
  return block.data().empty() ||
         cStdFile_WriteAll(file, block.data().data(), static_cast<std::uint32_t>(block.data().size()));
}

}  // namespace

bool KwHeightAnalyzer::save(const char* path) const {
  if (!m_built || (m_spotPoints.empty() && m_linePoints.empty())) return false;
  ElevationHeader header;
  header.xmin = m_xmin;
  header.xmax = m_xmax;
  header.ymin = m_ymin;
  header.ymax = m_ymax;
  header.heightScale = m_heightScale;
  platform::bytes::ByteWriter first, body;
  writeElevationHeader(first, header);
  header.pointCount = static_cast<std::uint32_t>(m_spotPoints.size());
  header.pointOffset = kElevationHeaderBytes;
  for (const ReliefPoint& point : m_spotPoints) writeElevationPoint(body, point);
  header.lineCount = static_cast<std::uint32_t>(m_lineSizes.size());
  header.lineOffset = static_cast<std::uint32_t>(kElevationHeaderBytes + body.data().size());
  std::size_t next = 0;
  for (std::uint32_t size : m_lineSizes) {
    const std::size_t n = std::min<std::size_t>(size, m_linePoints.size() - next);
    body.u32le(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) writeElevationPoint(body, m_linePoints[next + i]);
    next += n;
  }
  platform::bytes::ByteWriter last;
  writeElevationHeader(last, header);
  cStdFile file;
  cStdFile_Init(&file);
  bool ok = cStdFile_OpenWrite(&file, path) && writeElevationBlock(&file, first) && writeElevationBlock(&file, body) &&
            cStdFile_Seek(&file, 0) && writeElevationBlock(&file, last);
  ok = cStdFile_Close(&file) && ok;
  cStdFile_Free(&file);
  return ok;
}

bool KwHeightAnalyzer::load(const char* path) {
  reset();
  cStdFile file;
  cStdFile_Init(&file);
  std::vector<std::uint8_t> bytes;
  bool ok = cStdFile_OpenRead(&file, path);
  const std::uint32_t size = ok ? cStdFile_GetSize(&file) : kStdFileFailure;
  ok = ok && size != kStdFileFailure;
  if (ok) {
    try {
      bytes.resize(size);
      ok = size == 0 || cStdFile_ReadExact(&file, bytes.data(), size);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  cStdFile_Close(&file);
  cStdFile_Free(&file);
  return ok && loadBytes(bytes);
}

bool KwHeightAnalyzer::loadBytes(std::span<const std::uint8_t> bytes) {
  const bool ok = readElevation(bytes);
  if (!ok) m_built = false;
  return ok;
}

bool KwHeightAnalyzer::readElevation(std::span<const std::uint8_t> bytes) {
  reset();
  platform::bytes::ByteReader in(bytes);
  const std::uint8_t* magic = in.bytes(4);
  if (magic == nullptr || !std::equal(magic, magic + 4, kElevationMagic)) return false;
  in.u32le();  // version: not checked
  ElevationHeader header;
  header.xmin = in.i32le();
  header.xmax = in.i32le();
  header.ymin = in.i32le();
  header.ymax = in.i32le();
  header.lineCount = in.u32le();
  header.lineOffset = in.u32le();
  header.pointCount = in.u32le();
  header.pointOffset = in.u32le();
  if (!in.ok() || !setBounds(0, header.xmin, header.ymin, header.xmax, header.ymax)) return false;
  try {
    std::vector<ReliefPoint> line;
    if (header.lineCount > 0 && !in.seek(header.lineOffset)) return false;
    for (std::uint32_t l = 0; l < header.lineCount; ++l) {
      const std::uint32_t n = in.u32le();
      // The count comes from the file: it must fit the bytes that are left.
      if (!in.ok() || n > in.remaining() / kElevationPointBytes) return false;
      line.resize(n);
      for (ReliefPoint& point : line) point = readElevationPoint(in);
      insertChain(line.data(), n);
    }
    if (header.pointCount > 0) {
      if (!in.seek(header.pointOffset) || header.pointCount > in.remaining() / kElevationPointBytes) return false;
      for (std::uint32_t p = 0; p < header.pointCount; ++p) insertPoint(readElevationPoint(in));
    }
  } catch (const kwgeom::ResultError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return in.ok();
}
