#pragma once
// Load contexts: the byte sources of the package run-time's chart loads (a
// file on disk, or one member of a zip archive the caller keeps open) with
// the shared state of one load. Readers read every value through the context
// and test nothing: a read that cannot be satisfied ends the whole load with
// its code, which the load's entry point returns.
//
// Load result codes of every chart load of the run-time:
//   0 success
//   1 the file could not be opened, or the zip member not found or opened
//   2 bad format (magic, version, a missing table, an unknown attribute type,
//     a value out of its bounds, a backward seek in a zip member)
//   3 read or seek failure (the source ended early)
//   4 out of memory
//   5 unsupported content (a projection other than Mercator)

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

enum ChartLoadResult : int {
  kChartLoadOk = 0,
  kChartLoadCannotOpen = 1,
  kChartLoadBadFormat = 2,
  kChartLoadReadFailure = 3,
  kChartLoadNoMemory = 4,
  kChartLoadUnsupported = 5,
};

// What ChartLoadContext::Fail throws; only the entry point of a load catches it.
struct ChartLoadFailure {
  int code;
};

// Option bits of a load.
inline constexpr std::uint32_t kLoadNumbersAsFloat = 1;
inline constexpr std::uint32_t kLoadCompactTopology = 2;

// The text buffer: 16383 UTF-16 units; a text keeps at most one unit less
// for its terminator.
inline constexpr std::size_t kLoadTextUnits = 16383;

struct LoadPoint {
  std::int32_t x = 0, y = 0;
};

class ChartLoadContext {
 public:
  ChartLoadContext();
  virtual ~ChartLoadContext();
  ChartLoadContext(const ChartLoadContext&) = delete;
  ChartLoadContext& operator=(const ChartLoadContext&) = delete;

  // Reads exactly n bytes.
  virtual void Read(std::size_t n, void* buffer) = 0;
  // Moves forward n bytes.
  virtual void Skip(std::uint64_t n) = 0;
  // Moves to an absolute position of the source.
  virtual void SeekTo(std::uint64_t position) = 0;
  // Ends the load in progress with the code; never returns.
  [[noreturn]] void Fail(int code);

  // Whether the source was opened (the entry point tests it first: a closed
  // source loads nothing and gives 1) and the text buffer allocated.
  virtual bool IsOpen() const = 0;
  bool HasTextBuffer() const { return m_text != nullptr; }
  // The read position and the bytes the source holds after it. Readers test
  // a count against them before they allocate for it: what the source
  // cannot hold ends the load as the short read would (3).
  std::uint64_t Position() const { return m_position; }
  std::uint64_t Remaining() const { return m_size > m_position ? m_size - m_position : 0; }
  // Fails with 3 unless n bytes remain.
  void Require(std::uint64_t n);

  // Little-endian fields.
  std::uint8_t ReadU8();
  std::uint16_t ReadU16();
  std::uint32_t ReadU24();
  std::uint32_t ReadU32();
  std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
  double ReadF64();
  // The low two bits of the first byte give k further bytes; the 1 + k bytes
  // form a little-endian number whose value shifted right by two is the result.
  std::uint32_t ReadVarint();
  // A national text up to its zero byte, decoded into the text buffer as
  // UTF-16 with a terminating 0; the number of units before the terminator.
  // A text longer than the buffer ends the load with 2.
  std::size_t ReadText();
  const char16_t* Text() const { return m_text.get(); }
  // Fills points[1..count] from point runs; points[0] is the start point.
  // Each run's header byte: bits 2-7 + 1 the length, bits 0-1 the coding (0
  // absolute i32 pairs, 1 signed 8-bit differences, 2 signed 16-bit
  // differences, 3 points passed over unwritten). Differences are taken from
  // the point before, as it stands in the array. A run past count gives 2.
  void ReadPointRun(std::uint32_t count, LoadPoint* points);

  std::uint32_t options = 0;
  std::int16_t version = 0;
  std::int16_t subversion = 0;

 protected:
  std::uint64_t m_position = 0;
  std::uint64_t m_size = 0;
  // Bytes a source holds read ahead of the load (from m_ahead up to
  // m_aheadEnd): the field readers take them in place, else they call Read.
  const std::uint8_t* m_ahead = nullptr;
  const std::uint8_t* m_aheadEnd = nullptr;

 private:
  // The n bytes of a field: in place when the source holds them ahead, else
  // read into spare.
  const std::uint8_t* fieldBytes(std::size_t n, std::uint8_t* spare);

  struct TextFree {
    void operator()(char16_t* text) const;
  };
  void storeTextUnit(std::size_t* length, char16_t unit);

  std::unique_ptr<char16_t[], TextFree> m_text;
};

// A file opened for binary reading (either separator; another letter case
// than on disk is found).
class FileLoadContext : public ChartLoadContext {
 public:
  explicit FileLoadContext(const char* path);
  ~FileLoadContext() override;

  void Read(std::size_t n, void* buffer) override;
  void Skip(std::uint64_t n) override;
  void SeekTo(std::uint64_t position) override;
  bool IsOpen() const override { return m_file != nullptr; }

 private:
  // Reads the next piece of the file into the buffer: false at its end.
  bool refill();
  // Forgets what the buffer holds (the stream has moved).
  void dropAhead();

  std::FILE* m_file = nullptr;
  // The file is read ahead in pieces (m_ahead .. m_aheadEnd is the unread
  // part): a load reads field by field, and a seek of the stream would drop
  // what the stream had read ahead.
  std::unique_ptr<std::uint8_t[]> m_buffer;
};

// One member of a zip archive (minizip's unzFile) that the caller opened and
// keeps; the member is found without regard to letter case. Its decoded data
// is read forwards only.
class ZipLoadContext : public ChartLoadContext {
 public:
  ZipLoadContext(void* zip, const char* member);
  // The CRC-32 and size the archive's directory gives the member a context
  // of the name would read; false when there is none.
  static bool MemberCrc(void* zip, const char* member, std::uint32_t* crc, std::uint64_t* size);
  ~ZipLoadContext() override;

  void Read(std::size_t n, void* buffer) override;
  void Skip(std::uint64_t n) override;
  void SeekTo(std::uint64_t position) override;
  bool IsOpen() const override { return m_zip != nullptr; }
  // Reads what the load left of the member and closes it: true when the
  // whole member inflated and matched its CRC-32.
  bool FinishIntact();

 private:
  void* m_zip = nullptr;
};
