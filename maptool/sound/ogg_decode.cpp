// Decoding of Ogg Vorbis input into 16-bit samples, in the published
// sequence of libvorbis: the input goes to the sync layer in 4096-byte
// blocks; each logical stream starts with its three header packets, then its
// audio packets are synthesised until the page with the end-of-stream flag;
// chained streams follow one another. Every channel is kept, interleaved.

#include <vorbis/codec.h>

#include <cmath>

#include "kwlib/maptool/kwlib.h"
#include "maptool/sound/sound_coder.h"

using kwlib::maptool::KwStreamBinFile;

namespace {

constexpr int kOggReadBlock = 4096;

// The states of one logical stream, cleared in reverse order of set-up.
struct OggLogicalStream {
  ogg_stream_state stream{};
  vorbis_info info{};
  vorbis_comment comment{};
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  bool synthesising = false;
  explicit OggLogicalStream(int serial) {
    ogg_stream_init(&stream, serial);
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~OggLogicalStream() {
    if (synthesising) {
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ogg_stream_clear(&stream);
  }
  OggLogicalStream(const OggLogicalStream&) = delete;
  OggLogicalStream& operator=(const OggLogicalStream&) = delete;
};

struct OggSync {
  ogg_sync_state state{};
  OggSync() { ogg_sync_init(&state); }
  ~OggSync() { ogg_sync_clear(&state); }
  OggSync(const OggSync&) = delete;
  OggSync& operator=(const OggSync&) = delete;
};

// Reads the next block of input into the sync layer; the bytes read.
int feedOggSync(OggSync* sync, KwStream* in) {
  char* buffer = ogg_sync_buffer(&sync->state, kOggReadBlock);
  const std::int32_t read = in->Read(buffer, kOggReadBlock);
  const int bytes = read > 0 ? read : 0;
  ogg_sync_wrote(&sync->state, bytes);
  return bytes;
}

// The comment and codebook headers after the identification header; false
// when the input ends before them or a header is bad.
bool readOggHeaders(OggSync* sync, OggLogicalStream* s, KwStream* in) {
  int headers = 0;
  while (headers < 2) {
    ogg_page page;
    while (headers < 2) {
      const int result = ogg_sync_pageout(&sync->state, &page);
      if (result == 0) break;
      if (result < 0) continue;
      ogg_stream_pagein(&s->stream, &page);
      while (headers < 2) {
        ogg_packet packet;
        const int got = ogg_stream_packetout(&s->stream, &packet);
        if (got == 0) break;
        if (got < 0 || vorbis_synthesis_headerin(&s->info, &s->comment, &packet) < 0) return false;
        ++headers;
      }
    }
    if (headers < 2 && feedOggSync(sync, in) == 0) return false;
  }
  return true;
}

// Appends every sample the synthesis has ready, all channels interleaved.
void takeOggSamples(OggLogicalStream* s, std::vector<std::uint8_t>* samples) {
  const int channels = s->info.channels;
  const int most = kOggReadBlock / channels;
  float** pcm = nullptr;
  for (int ready; (ready = vorbis_synthesis_pcmout(&s->dsp, &pcm)) > 0;) {
    const int taken = ready < most ? ready : most;
    for (int i = 0; i < taken; ++i)
      for (int c = 0; c < channels; ++c) {
        const auto value = static_cast<std::uint16_t>(SoundSample_FromFloat(pcm[c][i]));
        samples->push_back(static_cast<std::uint8_t>(value));
        samples->push_back(static_cast<std::uint8_t>(value >> 8));
      }
    vorbis_synthesis_read(&s->dsp, taken);
  }
}

// The audio of one logical stream up to its end-of-stream page (or the end
// of the input).
void decodeOggAudio(OggSync* sync, OggLogicalStream* s, KwStream* in, std::vector<std::uint8_t>* samples) {
  bool ended = false;
  while (!ended) {
    ogg_page page;
    for (int result; !ended && (result = ogg_sync_pageout(&sync->state, &page)) != 0;) {
      if (result < 0) continue;  // a gap in the data: go on with the next page
      ogg_stream_pagein(&s->stream, &page);
      ogg_packet packet;
      for (int got; (got = ogg_stream_packetout(&s->stream, &packet)) != 0;) {
        if (got < 0) continue;
        if (vorbis_synthesis(&s->block, &packet) == 0) vorbis_synthesis_blockin(&s->dsp, &s->block);
        takeOggSamples(s, samples);
      }
      if (ogg_page_eos(&page)) ended = true;
    }
    if (!ended && feedOggSync(sync, in) == 0) ended = true;
  }
}

}  // namespace

std::int16_t SoundSample_FromFloat(float value) {
  if (value >= 0) return static_cast<std::int16_t>(std::fmin(32767.0f, value * 32767.0f + 0.5f));
  return static_cast<std::int16_t>(std::fmax(-32768.0f, value * 32768.0f - 0.5f));
}

bool cSoundCoder::DecodeOgg(KwStream* in) {
  Clear();
  if (!in) return false;
  OggSync sync;
  for (bool first = true;; first = false) {
    const int bytes = feedOggSync(&sync, in);
    ogg_page page;
    if (ogg_sync_pageout(&sync.state, &page) != 1) {
      // No further stream: a short tail ends the input; a full block of
      // something else is not Ogg data.
      return bytes < kOggReadBlock || !first;
    }
    OggLogicalStream s(ogg_page_serialno(&page));
    ogg_packet packet;
    if (ogg_stream_pagein(&s.stream, &page) < 0 || ogg_stream_packetout(&s.stream, &packet) != 1 ||
        vorbis_synthesis_headerin(&s.info, &s.comment, &packet) < 0 || !readOggHeaders(&sync, &s, in))
      return false;
    if (s.info.channels < 1 || s.info.channels > 255) return false;
    m_channels = static_cast<std::uint16_t>(s.info.channels);
    m_sampleRate = static_cast<std::int32_t>(s.info.rate);
    m_bitsPerSample = 16;
    if (vorbis_synthesis_init(&s.dsp, &s.info) != 0) return false;
    vorbis_block_init(&s.dsp, &s.block);
    s.synthesising = true;
    decodeOggAudio(&sync, &s, in, &m_samples);
  }
}

bool cSoundCoder::ReadOgg(const char* path) {
  KwStreamBinFile stream;
  stream.SetPath(path, false);
  if (!path || !stream.OpenRead()) {
    Clear();
    return false;
  }
  return DecodeOgg(&stream);
}
