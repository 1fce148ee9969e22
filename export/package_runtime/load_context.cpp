/*
 * Delivers little-endian fields, texts and point runs to the chart loaders from a disk file or a
 * zip member. Field reads take their bytes from the look-ahead window between m_ahead and
 * m_aheadEnd when it holds enough, and otherwise go through the derived class's Read. Constructors
 * do not report a source that cannot be opened; they return with the handle unset. Later failures
 * throw ChartLoadFailure. A zip member can only be read forwards, and FinishIntact ends it with a
 * test of the whole member.
 */
#include "export/package_runtime/load_context.h"

#include <unzip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "export/package_runtime/chart_memory.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/files.h"

namespace {

using platform::bytes::loadLe;

constexpr std::uint8_t kNationalEscape = 27;
constexpr std::uint8_t kNationalWide = 2;
constexpr std::uint8_t kNationalCyrillicUpper = 'R';
constexpr std::uint8_t kNationalCyrillicLower = 'r';
constexpr std::size_t kZipSkipPiece = 256;
constexpr std::size_t kZipRestPiece = 1 << 16;
// unzReadCurrentFile returns the byte count as an int, so a piece has to stay below 2 GiB.
constexpr unsigned kZipReadPiece = 1u << 30;
constexpr std::size_t kFileReadPiece = 1 << 16;

// DOS Cyrillic (code page 866) as the run-time reads it: only the letters.
char16_t cyrillicUnit(std::uint8_t byte) {
  // The code page splits the lower-case letters around its line-drawing characters, while Unicode
  // keeps them together: 0xAF gives 0x043F and 0xE0 gives 0x0440. The letter pair at 0xF0 and 0xF1
  // lies outside that run in Unicode and needs its own cases.
  if (byte < 0x80) return byte;
  if (byte <= 0xAF) return static_cast<char16_t>(0x0410 + (byte - 0x80));
  if (byte >= 0xE0 && byte <= 0xEF) return static_cast<char16_t>(0x0440 + (byte - 0xE0));
  if (byte == 0xF0) return 0x0401;
  if (byte == 0xF1) return 0x0451;
  return u'?';
}

std::int32_t addWrapped32(std::int32_t a, std::int32_t d) {
  // Unsigned addition wraps, where signed overflow would be undefined: the largest value plus 1
  // gives the smallest.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(d));
}

}  // namespace

// The buffer comes from jChartMem_Alloc, so it has to go back through the matching call.
void ChartLoadContext::TextFree::operator()(char16_t* text) const { jChartMem_Free(text); }

// A failed allocation is not reported here; the derived constructors ask HasTextBuffer and open
// nothing without it.
ChartLoadContext::ChartLoadContext()
    : m_text(static_cast<char16_t*>(jChartMem_Alloc(kLoadTextUnits * sizeof(char16_t), __FILE__, __LINE__))) {}

ChartLoadContext::~ChartLoadContext() = default;

void ChartLoadContext::Fail(int code) { throw ChartLoadFailure{code}; }

void ChartLoadContext::Require(std::uint64_t n) {
  // Only tests; nothing is consumed.
  if (n > Remaining()) Fail(kChartLoadReadFailure);
}

// The result points either into the window or at `spare`, so it must be used before the next read.
const std::uint8_t* ChartLoadContext::fieldBytes(std::size_t n, std::uint8_t* spare) {
  if (static_cast<std::size_t>(m_aheadEnd - m_ahead) >= n) {
    const std::uint8_t* at = m_ahead;
    m_ahead += n;
    m_position += n;
    return at;
  }
  // The window holds too little, so Read gathers the field, partly from what is left and partly
  // from the source.
  Read(n, spare);
  return spare;
}

std::uint8_t ChartLoadContext::ReadU8() {
  std::uint8_t b[1];
  return *fieldBytes(1, b);
}

std::uint16_t ChartLoadContext::ReadU16() {
  std::uint8_t b[2];
  return static_cast<std::uint16_t>(loadLe(fieldBytes(2, b), 2));
}

std::uint32_t ChartLoadContext::ReadU24() {
  std::uint8_t b[3];
  return static_cast<std::uint32_t>(loadLe(fieldBytes(3, b), 3));
}

std::uint32_t ChartLoadContext::ReadU32() {
  std::uint8_t b[4];
  return static_cast<std::uint32_t>(loadLe(fieldBytes(4, b), 4));
}

double ChartLoadContext::ReadF64() {
  std::uint8_t b[8];
  Read(8, b);
  return platform::bytes::loadF64le(b);
}

std::uint32_t ChartLoadContext::ReadVarint() {
  std::uint8_t b[4] = {ReadU8()};
  // The low two bits of the first byte tell how many bytes follow, and the remaining bits are the
  // value. The bytes 0x91 0x01 have one further byte and give 0x0191 >> 2 = 100. Four bytes reach
  // 2^30 - 1.
  const std::size_t further = b[0] & 3u;
  if (further > 0) {
    std::uint8_t spare[3];
    std::memcpy(b + 1, fieldBytes(further, spare), further);
  }
  return static_cast<std::uint32_t>(loadLe(b, 1 + further) >> 2);
}

void ChartLoadContext::storeTextUnit(std::size_t* length, char16_t unit) {
  // One unit is kept for the closing 0. A text that is too long fails the load and is not cut.
  if (*length + 1 >= kLoadTextUnits) Fail(kChartLoadBadFormat);
  m_text[(*length)++] = unit;
}

// Fills the shared buffer, so a text lasts only until the next call. The length leaves out the
// closing 0.
std::size_t ChartLoadContext::ReadText() {
  std::size_t length = 0;
  std::uint8_t first = ReadU8();
  if (first == kNationalEscape) {
    const std::uint8_t code = ReadU8();
    if (code == kNationalWide) {
      // This form ends at a zero 16-bit unit, the other forms at a zero byte.
      for (std::uint16_t unit = ReadU16(); unit != 0; unit = ReadU16()) storeTextUnit(&length, unit);
      m_text[length] = 0;
      return length;
    }
    if (code == kNationalCyrillicUpper || code == kNationalCyrillicLower) {
      for (std::uint8_t byte = ReadU8(); byte != 0; byte = ReadU8()) storeTextUnit(&length, cyrillicUnit(byte));
      m_text[length] = 0;
      return length;
    }
    // Another code byte: what follows it is plain text (a zero code byte
    // already ends the text).
    first = code == 0 ? 0 : ReadU8();
  }
  // A plain byte becomes the code unit with the same number, so values above 127 read as Latin-1.
  for (std::uint8_t byte = first; byte != 0; byte = ReadU8()) storeTextUnit(&length, byte);
  m_text[length] = 0;
  return length;
}

// The array needs count + 1 entries: points[0] is supplied by the caller as the base of the first
// difference, and the results go to entries 1 to count.
void ChartLoadContext::ReadPointRun(std::uint32_t count, LoadPoint* points) {
  std::uint32_t done = 0;
  while (done < count) {
    const std::uint8_t header = ReadU8();
    // One header byte covers 1 to 64 points. 0x0D has the upper bits 3 and the lower bits 1: four
    // points, each stored as two signed byte differences.
    const std::uint32_t n = (header >> 2) + 1u;
    const unsigned coding = header & 3u;
    // Tested before the group is decoded, so a damaged header cannot write past points[count].
    if (n > count - done) Fail(kChartLoadBadFormat);
    for (std::uint32_t k = 0; k < n; ++k, ++done) {
      LoadPoint& p = points[done + 1];
      const LoadPoint& previous = points[done];
      switch (coding) {
        case 0:
          p.x = ReadI32();
          p.y = ReadI32();
          break;
        case 1: {
          const auto dx = static_cast<std::int8_t>(ReadU8());
          const auto dy = static_cast<std::int8_t>(ReadU8());
          p = {addWrapped32(previous.x, dx), addWrapped32(previous.y, dy)};
          break;
        }
        case 2: {
          const auto dx = static_cast<std::int16_t>(ReadU16());
          const auto dy = static_cast<std::int16_t>(ReadU16());
          p = {addWrapped32(previous.x, dx), addWrapped32(previous.y, dy)};
          break;
        }
        default:
          break;  // passed over: the point keeps what the array holds
      }
    }
  }
}

FileLoadContext::FileLoadContext(const char* path) {
  if (path == nullptr || !HasTextBuffer()) return;
  const auto found = platform::win::findExisting(path);
  const std::string name = found ? found->string() : platform::win::toSlashes(path);
  m_file = std::fopen(name.c_str(), "rb");
  struct stat status {};
  if (m_file && fstat(fileno(m_file), &status) == 0) m_size = static_cast<std::uint64_t>(status.st_size);
  if (!m_file) return;
  m_buffer = std::make_unique<std::uint8_t[]>(kFileReadPiece);
  // Sets both window pointers to the start of the buffer, so that the first read refills it.
  dropAhead();
}

FileLoadContext::~FileLoadContext() {
  if (m_file) std::fclose(m_file);
}

// Called with an empty window, as bytes still waiting there would be lost. A short read is normal
// near the end of the file; false means that nothing came.
bool FileLoadContext::refill() {
  const std::size_t held = std::fread(m_buffer.get(), 1, kFileReadPiece, m_file);
  m_ahead = m_buffer.get();
  m_aheadEnd = m_ahead + held;
  return held > 0;
}

// Has to follow a seek, or bytes from the old place would be handed out next.
void FileLoadContext::dropAhead() { m_ahead = m_aheadEnd = m_buffer.get(); }

void FileLoadContext::Read(std::size_t n, void* buffer) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  // With 100 bytes ahead, a read of 70000 takes those 100 first; the remaining 69900 exceed a
  // piece and are read directly. A smaller remainder goes through the buffer.
  for (std::size_t done = 0; done < n;) {
    if (m_ahead == m_aheadEnd) {
      // What fills whole pieces goes straight to the caller.
      if (n - done >= kFileReadPiece) {
        if (std::fread(out + done, 1, n - done, m_file) != n - done) Fail(kChartLoadReadFailure);
        break;
      }
      if (!refill()) Fail(kChartLoadReadFailure);
    }
    const std::size_t piece = std::min(n - done, static_cast<std::size_t>(m_aheadEnd - m_ahead));
    std::memcpy(out + done, m_ahead, piece);
    m_ahead += piece;
    done += piece;
  }
  m_position += n;
}

void FileLoadContext::Skip(std::uint64_t n) {
  // off_t is signed, so a larger value would turn negative in the cast.
  if (n > static_cast<std::uint64_t>(LLONG_MAX)) Fail(kChartLoadReadFailure);
  // The stream is already past the bytes in the window, so a seek covers only what lies beyond
  // them: skipping 150 with 100 ahead moves the stream by 50.
  const auto ahead = static_cast<std::uint64_t>(m_aheadEnd - m_ahead);
  if (n <= ahead) {
    m_ahead += n;
  } else {
    // The stream stands at the end of what the buffer holds.
    if (fseeko(m_file, static_cast<off_t>(n - ahead), SEEK_CUR) != 0) Fail(kChartLoadReadFailure);
    dropAhead();
  }
  m_position += n;
}

void FileLoadContext::SeekTo(std::uint64_t position) {
  if (position > static_cast<std::uint64_t>(LLONG_MAX)) Fail(kChartLoadReadFailure);
  const std::uint8_t* start = m_buffer.get();
  const std::uint64_t bufferStart = m_position - static_cast<std::uint64_t>(m_ahead - start);
  if (position >= bufferStart && position - bufferStart <= static_cast<std::uint64_t>(m_aheadEnd - start)) {
    m_ahead = start + (position - bufferStart);
  } else {
    if (fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0) Fail(kChartLoadReadFailure);
    dropAhead();
  }
  m_position = position;
}

namespace {

// Makes the member (any letter case) the archive's current one.
bool locateMember(void* zip, const char* member, unz_file_info64* info) {
  constexpr int kCaseInsensitive = 2;
  return zip && member && unzLocateFile(static_cast<unzFile>(zip), member, kCaseInsensitive) == UNZ_OK &&
         unzGetCurrentFileInfo64(static_cast<unzFile>(zip), info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
}

}  // namespace

// Takes both values from the archive's directory without unpacking anything. When the member is
// not found, crc and size stay untouched.
bool ZipLoadContext::MemberCrc(void* zip, const char* member, std::uint32_t* crc, std::uint64_t* size) {
  unz_file_info64 info{};
  if (!locateMember(zip, member, &info)) return false;
  *crc = static_cast<std::uint32_t>(info.crc);
  *size = info.uncompressed_size;
  return true;
}

ZipLoadContext::ZipLoadContext(void* zip, const char* member) {
  if (zip == nullptr || member == nullptr || !HasTextBuffer()) return;
  unz_file_info64 info{};
  if (!locateMember(zip, member, &info)) return;
  if (unzOpenCurrentFile(static_cast<unzFile>(zip)) != UNZ_OK) return;
  // Set only after the member is open, so the destructor closes nothing that this context did not
  // open.
  m_zip = zip;
  m_size = info.uncompressed_size;
}

ZipLoadContext::~ZipLoadContext() {
  if (m_zip) unzCloseCurrentFile(static_cast<unzFile>(m_zip));
}

void ZipLoadContext::Read(std::size_t n, void* buffer) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (n > 0) {
    const unsigned piece = static_cast<unsigned>(std::min<std::size_t>(n, kZipReadPiece));
    // A short count at the end of the member is a failure just like a negative error code.
    if (unzReadCurrentFile(static_cast<unzFile>(m_zip), out, piece) != static_cast<int>(piece))
      Fail(kChartLoadReadFailure);
    out += piece;
    n -= piece;
    // FinishIntact adds the unread rest to this position, so it has to count each byte unpacked,
    // skipped ones included.
    m_position += piece;
  }
}

// Compressed data cannot be jumped over, so the bytes are unpacked into a small buffer and
// dropped.
void ZipLoadContext::Skip(std::uint64_t n) {
  std::uint8_t discard[kZipSkipPiece];
  while (n > 0) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(n, kZipSkipPiece));
    Read(piece, discard);
    n -= piece;
  }
}

bool ZipLoadContext::FinishIntact() {
  if (!m_zip) return false;
  auto* zip = static_cast<unzFile>(m_zip);
  // Cleared before the close, so that the destructor does not close the member a second time. A
  // second call returns false, and nothing can be read afterwards.
  m_zip = nullptr;
  std::vector<std::uint8_t> rest(kZipRestPiece);
  std::uint64_t total = m_position;
  int got = 0;
  while ((got = unzReadCurrentFile(zip, rest.data(), static_cast<unsigned>(rest.size()))) > 0) total += got;
  // The CRC-32 is checked only when the data is as long as the headers say.
  const int closed = unzCloseCurrentFile(zip);
  // A negative `got` is an unpacking error, while 0 is the regular end. A CRC mismatch shows up in
  // the result of the close.
  return got == 0 && total == m_size && closed == UNZ_OK;
}

void ZipLoadContext::SeekTo(std::uint64_t position) {
  // Going back would mean unpacking the member from its start again, so an earlier position ends
  // the load.
  if (position < m_position) Fail(kChartLoadBadFormat);
  Skip(position - m_position);
}
