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
  // Tags come in increasing order; a known field takes its first byte, the
  // rest and unknown fields are passed over, missing fields keep their value.
  // Read strictly forward, so member streams that cannot seek serve too.
  RouteIn in(stream);
  if (in.u8() != kTaggedRecordOpen || !in.good()) return false;
  int lastTag = 0;
  for (;;) {
    const std::uint8_t tag = in.u8();
    if (!in.good()) return false;
    if (tag == kTaggedRecordClose) break;
    if (tag <= lastTag) return false;
    lastTag = tag;
    std::uint32_t size = readTaggedSize(in);
    if (!in.good()) return false;
    if (tag <= count && size > 0) {
      values[tag - 1] = in.u8();
      --size;
    }
    if (!in.skip(size)) return false;
  }
  return in.good();
}
