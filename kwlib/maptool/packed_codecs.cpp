#include "kwlib/maptool/packed_codecs.h"

#include <lzf.h>
#include <zlib.h>

extern "C" {
#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kwlib/maptool/packed_stream.h"
#include "kwlib/packed/lzf_decode.h"

namespace kwlib::maptool {
namespace {

using packed::Fault;

void* sdkAlloc(void*, size_t size) { return size ? std::malloc(size) : nullptr; }
void sdkFree(void*, void* address) { std::free(address); }
ISzAlloc kSdkAlloc = {&sdkAlloc, &sdkFree};

constexpr std::uint32_t kLzmaPropsSize = LZMA_PROPS_SIZE;
// Deflate cannot expand one byte to more than 1032; LZMA's range coder
// cannot code a 273-byte repeat in much less than a third of a bit.
constexpr std::uint32_t kZlibMaxExpansion = 1032 + 8;
constexpr std::uint32_t kLzmaMaxExpansion = 1u << 14;

class LzfBlockDecoder final : public packed::BlockDecoder {
 public:
  Fault decode(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out, std::uint32_t raw,
               std::uint32_t) override {
    if (raw == 0) return length == 0 ? Fault::kNone : Fault::kFormat;
    return lzf_decompress(in, length, out, raw) == raw ? Fault::kNone : Fault::kFormat;
  }
  std::uint32_t maxExpansion() const override { return kLzfMaxExpansion; }
};

class LzmaBlockDecoder final : public packed::BlockDecoder {
 public:
  Fault decode(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out, std::uint32_t raw,
               std::uint32_t) override {
    if (length < kLzmaPropsSize) return Fault::kDecoder;
    SizeT outLength = raw, inLength = length - kLzmaPropsSize;
    ELzmaStatus status;
    const SRes result = LzmaDecode(out, &outLength, in + kLzmaPropsSize, &inLength, in, kLzmaPropsSize,
                                   LZMA_FINISH_END, &status, &kSdkAlloc);
    return result == SZ_OK && outLength == raw ? Fault::kNone : Fault::kDecoder;
  }
  std::uint32_t maxExpansion() const override { return kLzmaMaxExpansion; }
};

// One inflate state for all blocks of a stream: each block but the last ends
// at a sync-flush point, the last one ends the zlib stream.
class ZlibBlockDecoder final : public packed::BlockDecoder {
 public:
  ~ZlibBlockDecoder() override { end(); }
  Fault decode(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out, std::uint32_t raw,
               std::uint32_t toComeAfter) override {
    if (m_ended) return Fault::kDecoder;
    if (!m_started) {
      std::memset(&m_zs, 0, sizeof m_zs);
      if (inflateInit2(&m_zs, 15) != Z_OK) return Fault::kDecoder;
      m_started = true;
    }
    m_zs.next_in = const_cast<Bytef*>(in);
    m_zs.avail_in = length;
    m_zs.next_out = out;
    m_zs.avail_out = raw;
    const bool last = toComeAfter == 0;
    const int result = inflate(&m_zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool ok = last ? result == Z_STREAM_END : result == Z_OK;
    if (last || !ok) end();
    return ok && m_zs.avail_out == 0 ? Fault::kNone : Fault::kDecoder;
  }
  std::uint32_t maxExpansion() const override { return kZlibMaxExpansion; }

 private:
  void end() {
    if (m_started && !m_ended) inflateEnd(&m_zs);
    m_ended = m_started;
  }
  z_stream m_zs{};
  bool m_started = false;
  bool m_ended = false;
};

class LzfBlockEncoder final : public codecs::BlockEncoder {
 public:
  std::int64_t encode(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out, std::uint32_t capacity,
                      std::uint32_t blockSize, bool) override {
    const std::uint32_t limit = blockSize < capacity ? blockSize : capacity;
    return lzf_compress(in, length, out, limit);  // 0: it would not fit, store it
  }
};

// One encoder for all blocks of a stream: its match finder is allocated once
// and only cleared per block. Each block is encoded on its own with the
// block's length as the expected size, so the dictionary (and the match
// finder's tables) fit the block instead of level 9's 64 MiB; the property
// bytes record that dictionary. A block whose LZMA form would not be smaller
// is stored, which saves its readers the decoding too.
class LzmaBlockEncoder final : public codecs::BlockEncoder {
 public:
  ~LzmaBlockEncoder() override {
    if (m_encoder) LzmaEnc_Destroy(m_encoder, &kSdkAlloc, &kSdkAlloc);
  }
  std::int64_t encode(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out, std::uint32_t capacity,
                      std::uint32_t, bool) override {
    if (capacity <= kLzmaPropsSize) return -1;
    // Room for the properties and fewer packed bytes than the block has.
    if (length <= kLzmaPropsSize + 1) return 0;
    const std::uint32_t room = std::min(capacity, length - 1) - kLzmaPropsSize;
    if (!m_encoder && !(m_encoder = LzmaEnc_Create(&kSdkAlloc))) return -1;
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 9;
    props.reduceSize = length;
    SizeT outLength = room, propsSize = kLzmaPropsSize;
    if (LzmaEnc_SetProps(m_encoder, &props) != SZ_OK ||
        LzmaEnc_WriteProperties(m_encoder, out, &propsSize) != SZ_OK || propsSize != kLzmaPropsSize) {
      return -1;
    }
    const SRes result = LzmaEnc_MemEncode(m_encoder, out + kLzmaPropsSize, &outLength, in, length, 0, nullptr,
                                          &kSdkAlloc, &kSdkAlloc);
    if (result == SZ_ERROR_OUTPUT_EOF) return 0;
    if (result != SZ_OK) return -1;
    return static_cast<std::int64_t>(outLength + kLzmaPropsSize);
  }

 private:
  CLzmaEncHandle m_encoder = nullptr;
};

class ZlibBlockEncoder final : public codecs::BlockEncoder {
 public:
  ~ZlibBlockEncoder() override {
    if (m_started && !m_ended) deflateEnd(&m_zs);
  }
  std::int64_t encode(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out, std::uint32_t capacity,
                      std::uint32_t, bool last) override {
    if (m_ended) return -1;
    if (!m_started) {
      std::memset(&m_zs, 0, sizeof m_zs);
      if (deflateInit2(&m_zs, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
      m_started = true;
    }
    m_zs.next_in = const_cast<Bytef*>(in);
    m_zs.avail_in = length;
    m_zs.next_out = out;
    m_zs.avail_out = capacity;
    const int result = deflate(&m_zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    const std::int64_t produced = capacity - m_zs.avail_out;
    if (last) {
      m_ended = true;
      const bool ended = deflateEnd(&m_zs) == Z_OK;
      return result == Z_STREAM_END && ended ? produced : -1;
    }
    return result == Z_OK && m_zs.avail_in == 0 && m_zs.avail_out > 0 ? produced : -1;
  }

 private:
  z_stream m_zs{};
  bool m_started = false;
  bool m_ended = false;
};

}  // namespace

std::unique_ptr<packed::BlockDecoder> makeBlockDecoder(std::uint16_t method) {
  switch (method) {
    case packed::kMethodLzf: return std::make_unique<LzfBlockDecoder>();
    case packed::kMethodLzma: return std::make_unique<LzmaBlockDecoder>();
    case packed::kMethodZlib: return std::make_unique<ZlibBlockDecoder>();
    default: return nullptr;
  }
}

namespace codecs {

std::unique_ptr<BlockEncoder> makeBlockEncoder(std::uint16_t method) {
  switch (method) {
    case packed::kMethodLzf: return std::make_unique<LzfBlockEncoder>();
    case packed::kMethodLzma: return std::make_unique<LzmaBlockEncoder>();
    case packed::kMethodZlib: return std::make_unique<ZlibBlockEncoder>();
    default: return nullptr;
  }
}

}  // namespace codecs
}  // namespace kwlib::maptool
