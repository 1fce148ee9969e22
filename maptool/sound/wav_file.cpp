// WAV files of the sound coder.
//
//   offset  size  field (canonical header as written)
//   0       4     "RIFF"
//   4       4     file size - 8
//   8       4     "WAVE"
//   12      4     "fmt ", then u32 16
//   20      2     format tag 1 (PCM)
//   22      2     channels
//   24      4     sample rate
//   28      4     byte rate (bits / 8 x channels x rate)
//   32      2     block align ((bits >> 3) x channels)
//   34      2     bits per sample
//   36      4     "data", then u32 sample byte count and the samples
//
// Read: after "RIFF", size and "WAVE" come chunks {id, u32 size, data padded
// to an even length}, walked until a chunk header cannot be read; sizes are
// bounded by the bytes present.

#include <algorithm>
#include <cstring>

#include "kwlib/maptool/kwlib.h"
#include "maptool/sound/sound_coder.h"
#include "platform/bytes/byte_io.h"

using kwlib::maptool::KwStreamBinFile;

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

constexpr std::uint32_t kWavFormatBytes = 16;
constexpr std::uint16_t kWavFormatPcm = 1;
constexpr std::uint32_t kWavCopyBlock = 65536;

bool wavIdIs(const std::uint8_t* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

// Bytes left in the stream after the position.
std::uint64_t wavBytesLeft(KwStream* stream) {
  const std::uint32_t size = stream->GetSize(), at = stream->Tell();
  return size == kStreamFailure || at == kStreamFailure || at > size ? 0 : size - at;
}

// Appends up to n bytes of the stream to the samples; false when fewer came.
bool appendWavData(KwStream* stream, std::uint64_t n, std::vector<std::uint8_t>* samples) {
  std::uint8_t block[kWavCopyBlock];
  while (n > 0) {
    const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, sizeof block));
    if (!KwStream_ReadExact(stream, block, want)) return false;
    samples->insert(samples->end(), block, block + want);
    n -= want;
  }
  return true;
}

}  // namespace

void cSoundCoder::Clear() {
  m_samples.clear();
  m_sampleRate = -1;
  m_channels = 0;
  m_bitsPerSample = 0;
}

bool cSoundCoder::ParseWav(KwStream* stream) {
  Clear();
  std::uint8_t riff[12];
  if (!stream || !KwStream_ReadExact(stream, riff, sizeof riff) || !wavIdIs(riff, "RIFF") || !wavIdIs(riff + 8, "WAVE"))
    return false;
  for (;;) {
    std::uint8_t head[8];
    if (!KwStream_ReadExact(stream, head, sizeof head)) break;
    const std::uint64_t size = loadU32le(head + 4), padded = size + (size & 1);
    const std::uint64_t left = wavBytesLeft(stream);
    if (wavIdIs(head, "fmt ")) {
      std::uint8_t format[kWavFormatBytes];
      if (size < kWavFormatBytes || !KwStream_ReadExact(stream, format, sizeof format)) return false;
      if (loadU16le(format) != kWavFormatPcm || loadU16le(format + 2) != 1) return false;
      m_channels = 1;
      m_sampleRate = static_cast<std::int32_t>(loadU32le(format + 4));
      m_bitsPerSample = loadU16le(format + 14);
      if (padded - kWavFormatBytes > left - kWavFormatBytes) break;
      stream->Skip(static_cast<std::uint32_t>(padded - kWavFormatBytes));
    } else if (wavIdIs(head, "data")) {
      // A data chunk longer than the file keeps what is there.
      if (!appendWavData(stream, std::min(size, left), &m_samples) || size >= left) break;
      if (size & 1) stream->Skip(1);
    } else {
      if (padded > left) break;
      stream->Skip(static_cast<std::uint32_t>(padded));
    }
  }
  return m_sampleRate != -1 && !m_samples.empty();
}

bool cSoundCoder::ReadWav(const char* path) {
  KwStreamBinFile stream;
  stream.SetPath(path, false);
  if (!path || !stream.OpenRead()) {
    Clear();
    return false;
  }
  return ParseWav(&stream);
}

bool cSoundCoder::PutWav(KwStream* stream) {
  if (!stream || !HasSound()) return false;
  const auto bytes = static_cast<std::uint32_t>(m_samples.size());
  std::vector<std::uint8_t> head;
  auto add16 = [&](std::uint32_t v) { head.insert(head.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  auto add32 = [&](std::uint32_t v) {
    add16(v & 0xFFFF);
    add16(v >> 16);
  };
  auto addId = [&](const char* id) { head.insert(head.end(), id, id + 4); };
  addId("RIFF");
  add32(36 + bytes);
  addId("WAVE");
  addId("fmt ");
  add32(kWavFormatBytes);
  add16(kWavFormatPcm);
  add16(m_channels);
  add32(static_cast<std::uint32_t>(m_sampleRate));
  add32(m_bitsPerSample / 8u * m_channels * static_cast<std::uint32_t>(m_sampleRate));
  add16((m_bitsPerSample >> 3) * m_channels);
  add16(m_bitsPerSample);
  addId("data");
  add32(bytes);
  return stream->Write(head.data(), static_cast<std::uint32_t>(head.size())) &&
         (bytes == 0 || stream->Write(m_samples.data(), bytes)) && stream->Flush();
}

bool cSoundCoder::WriteWav(const char* path) {
  if (!path || !HasSound()) return false;
  KwStreamBinFile stream;
  stream.SetPath(path, false);
  if (!stream.OpenWrite()) return false;
  const bool written = PutWav(&stream);
  return cStdFile_Close(stream.file()) && written;
}
