#include "kwlib/route/tagged_record.h"

#include "kwlib/route/detail/route_stream.h"

namespace {

using kwroute::detail::RouteIn;

std::uint32_t readTaggedSize(RouteIn& in) {
  const std::uint8_t small = in.u8();
  if (small < 0xFF) return small;
  const std::uint16_t middle = in.u16();
  if (middle < 0xFFFF) return middle;
  return in.u32();
}

}  // namespace

TaggedRecordWriter::TaggedRecordWriter(KwIo::CBinStream* stream) : m_stream(stream) {
  m_stream->Write(&kTaggedRecordOpen, 1);
}

void TaggedRecordWriter::field(std::uint8_t tag, const void* value, std::uint32_t size) {
  if (tag <= m_lastTag || tag == kTaggedRecordClose) {
    // Out of order: the record could not be read back.
    m_failed = true;
    m_stream->SetFailed();
    return;
  }
  m_lastTag = tag;
  KwIo::CBinStreamSize measure;
  measure.Write(value, size);
  std::uint32_t measured = 0;
  measure.GetSize(&measured);
  m_stream->Write(&tag, 1);
  BinStream_WriteCount(m_stream, measured);
  if (measured > 0) m_stream->Write(value, measured);
}

void TaggedRecordWriter::close() { m_stream->Write(&kTaggedRecordClose, 1); }

bool TaggedRecord_ReadBytes(KwIo::CBinStream* stream, std::uint8_t* values, int count) {
  RouteIn in(stream);
  if (in.u8() != kTaggedRecordOpen || !in.good()) return false;
  int lastTag = 0;
  bool closed = false;
  for (int k = 1; k <= count && !closed; ++k) {
    for (;;) {
      const std::uint8_t tag = in.u8();
      if (!in.good()) return false;
      if (tag == kTaggedRecordClose) {
        closed = true;
        break;
      }
      if (tag <= lastTag) return false;
      if (tag > k) {
        // A later field: this one keeps its value, the tag is read again.
        if (!in.back()) return false;
        break;
      }
      lastTag = tag;
      const std::uint32_t size = readTaggedSize(in);
      if (tag < k) {
        if (!in.skip(size)) return false;
        continue;
      }
      if (size > 0) {
        values[k - 1] = in.u8();
        if (!in.skip(size - 1)) return false;
      }
      break;
    }
  }
  // Fields beyond the known ones, up to the closing byte.
  while (!closed) {
    const std::uint8_t tag = in.u8();
    if (!in.good()) return false;
    if (tag == kTaggedRecordClose) break;
    if (tag <= lastTag) return false;
    lastTag = tag;
    if (!in.skip(readTaggedSize(in))) return false;
  }
  return in.good();
}
