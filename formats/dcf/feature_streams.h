#pragma once
// The streams of a DCF file that hold a chart's feature table, in the two
// record forms written and the older forms still read. Each writer puts the
// bytes of one stream (the header's comes back whole, it is small); the
// readers fill a fresh, empty table and check every count, offset and length
// against the stream they read, taken a part at a time or whole.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "chart/model/feature_table.h"
#include "formats/dcf/dcf_title.h"
#include "platform/bytes/byte_io.h"

namespace formats::dcf {

using StreamBytes = std::vector<std::uint8_t>;
using StreamView = std::span<const std::uint8_t>;

// Where a stream's writer puts its bytes: gathered in a buffer of fixed size
// that is handed to drain whenever the next bytes would not fit, and at the
// end. A stream of any size then passes through that one buffer, never whole.
class StreamPutter {
 public:
  using Drain = std::function<void(StreamView part)>;
  StreamPutter(std::span<std::uint8_t> buffer, Drain drain) : m_buffer(buffer), m_drain(std::move(drain)) {}

  // A record of at most size bytes (no more than the buffer holds), written
  // by fill through a putter.
  template <class Fill>
  void record(std::size_t size, Fill&& fill) {
    if (m_used + size > m_buffer.size()) drain();
    platform::bytes::BytePutter out(m_buffer.data() + m_used);
    fill(out);
    m_used += out.written();
  }
  // Bytes of any length.
  void bytes(const std::uint8_t* data, std::size_t size);
  void bytes(StreamView data) { bytes(data.data(), data.size()); }
  // Hands on what the buffer still holds.
  void drain();

 private:
  std::span<std::uint8_t> m_buffer;
  Drain m_drain;
  std::size_t m_used = 0;
};

// The bytes a writer puts, gathered whole.
StreamBytes collectStream(const std::function<void(StreamPutter&)>& put);

// The bytes of a stream taken in order: from a view of them all, or a part at
// a time into a buffer that refill fills (returning how many bytes it gave,
// 0 at a failure), so a large stream is never held whole.
class StreamTaker {
 public:
  using Refill = std::function<std::size_t(std::span<std::uint8_t> into)>;
  StreamTaker(StreamView whole) : m_part(whole), m_left(whole.size()) {}  // NOLINT: a view is a stream
  StreamTaker(std::size_t size, std::span<std::uint8_t> buffer, Refill refill)
      : m_buffer(buffer), m_refill(std::move(refill)), m_left(size) {}

  bool empty() const { return remaining() == 0; }
  // Bytes not yet taken.
  std::size_t remaining() const { return m_left - m_at; }
  // False once a take ran past the end (or a refill failed).
  bool ok() const { return m_ok; }
  // count bytes into out; false (and not ok) when fewer are left.
  bool take(std::uint8_t* out, std::size_t count);
  std::uint8_t u8();
  std::uint16_t u16le();
  std::uint32_t u32le();
  // A record of size bytes (at most kMostRecordBytes) read through a reader
  // over them; false (and not ok) when fewer are left.
  template <class Read>
  bool record(std::size_t size, Read&& read) {
    if (m_ok && m_part.size() - m_at >= size) {
      platform::bytes::ByteReader in(m_part.subspan(m_at, size));
      m_at += size;
      read(in);
      return true;
    }
    std::array<std::uint8_t, kMostRecordBytes> bytes;
    if (size > bytes.size()) return m_ok = false;
    if (!take(bytes.data(), size)) return false;
    platform::bytes::ByteReader in(StreamView(bytes.data(), size));
    read(in);
    return true;
  }

  static constexpr std::size_t kMostRecordBytes = 32;

 private:
  bool refill();

  std::span<std::uint8_t> m_buffer;
  Refill m_refill;
  StreamView m_part;      // the bytes at hand
  std::size_t m_left;     // bytes of the stream from the start of m_part
  std::size_t m_at = 0;   // taken of m_part
  bool m_ok = true;
};

// (1, 3) unless the table has 65535 rows or more, or a live feature has an
// attribute list of 65535 bytes or 255 values or more, or over 255 links.
RecordForm chooseRecordForm(const ChFeatureTable& table);

StreamBytes writeHdr(const ChFeatureTable& table);
void putObjb(const ChFeatureTable& table, StreamPutter& out);
void putObjs(const ChFeatureTable& table, RecordForm form, StreamPutter& out);
void putAttr(const ChFeatureTable& table, RecordForm form, StreamPutter& out);
void putObID(const ChFeatureTable& table, StreamPutter& out);
void putOb2O(const ChFeatureTable& table, StreamPutter& out);
void putRcid(const ChFeatureTable& table, StreamPutter& out);

// Results of the readers besides success.
enum class StreamResult { kOk, kDamaged, kNoMemory, kNoDictionary };

// "Hdr": the header block and the dictionaries, each loaded by its title from
// the program folder.
StreamResult readHdr(StreamView stream, ChFeatureTable& table);
// "Objb", "Objs" and "Attr" of the forms (1, 3) and (2, 0).
StreamResult readObjects(StreamTaker objb, StreamTaker objs, StreamTaker attr, RecordForm form, ChFeatureTable& table);
// "Obj" with "AHep" and its index streams "AtrA" to "AtrS", and "Ob2M", of
// the forms with A = 1 and B at most 2.
struct OlderAttributeStreams {
  StreamView heap;
  std::array<StreamView, 4> parts;  // AtrA, AtrB, AtrC, AtrS
};
StreamResult readOlderObjects(StreamView obj, const OlderAttributeStreams& attributes, StreamView ob2m,
                              RecordForm form, ChFeatureTable& table);
// "Ob2O": 4-byte link words, or 5-byte links (role, row) for A = 1, B ≤ 1.
StreamResult readOb2O(StreamTaker stream, RecordForm form, ChFeatureTable& table);
StreamResult readObID(StreamTaker stream, ChFeatureTable& table);
StreamResult readRcid(StreamTaker stream, ChFeatureTable& table);

}  // namespace formats::dcf
