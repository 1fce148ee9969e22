// Encoding of the coder's samples as one Ogg Vorbis stream, in the published
// sequence of libvorbis: variable bit rate set up at the coder's quality,
// the three header packets flushed onto their own pages, then the samples in
// chunks of at most 2048, every analysed block through the bit-rate manager
// until the page with the end-of-stream flag is out.

#include <vorbis/vorbisenc.h>

#include "kwlib/maptool/kwlib.h"
#include "maptool/sound/sound_coder.h"

using kwlib::maptool::KwStreamBinFile;

namespace {

constexpr int kOggChunkSamples = 2048;

// Every state of one encoding, cleared in reverse order of set-up.
struct OggEncoder {
  vorbis_info info{};
  vorbis_comment comment{};
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  ogg_stream_state stream{};
  bool analysing = false;
  OggEncoder() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~OggEncoder() {
    if (analysing) {
      ogg_stream_clear(&stream);
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  OggEncoder(const OggEncoder&) = delete;
  OggEncoder& operator=(const OggEncoder&) = delete;
};

bool writeOggPage(KwStream* out, const ogg_page& page) {
  return out->Write(page.header, static_cast<std::uint32_t>(page.header_len)) &&
         out->Write(page.body, static_cast<std::uint32_t>(page.body_len));
}

// Analyses every block ready and writes the pages they fill; sets the end
// flag once the last page is written.
bool drainOggBlocks(OggEncoder* e, KwStream* out, bool* ended) {
  while (vorbis_analysis_blockout(&e->dsp, &e->block) == 1) {
    vorbis_analysis(&e->block, nullptr);
    vorbis_bitrate_addblock(&e->block);
    ogg_packet packet;
    while (vorbis_bitrate_flushpacket(&e->dsp, &packet) == 1) {
      ogg_stream_packetin(&e->stream, &packet);
      ogg_page page;
      while (!*ended && ogg_stream_pageout(&e->stream, &page) != 0) {
        if (!writeOggPage(out, page)) return false;
        if (ogg_page_eos(&page)) *ended = true;
      }
    }
  }
  return true;
}

}  // namespace

float SoundSample_ToFloat(std::int16_t sample) { return sample < 0 ? sample / 32768.0f : sample / 32767.0f; }

bool cSoundCoder::EncodeOgg(KwStream* out) {
  if (!out || !HasSound() || m_channels != 1 || m_bitsPerSample != 16) return false;
  OggEncoder e;
  if (vorbis_encode_init_vbr(&e.info, 1, m_sampleRate, m_quality) != 0) return false;
  vorbis_comment_add_tag(&e.comment, "Pellmark", "Sounds");
  if (vorbis_analysis_init(&e.dsp, &e.info) != 0) return false;
  vorbis_block_init(&e.dsp, &e.block);
  ogg_stream_init(&e.stream, 0);
  e.analysing = true;
  ogg_packet header, comment, codebooks;
  vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &comment, &codebooks);
  ogg_stream_packetin(&e.stream, &header);
  ogg_stream_packetin(&e.stream, &comment);
  ogg_stream_packetin(&e.stream, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&e.stream, &page) != 0)
    if (!writeOggPage(out, page)) return false;
  const std::size_t total = m_samples.size() / 2;
  bool ended = false;
  for (std::size_t at = 0; at < total;) {
    const int n = static_cast<int>(std::min<std::size_t>(kOggChunkSamples, total - at));
    float** buffer = vorbis_analysis_buffer(&e.dsp, n);
    for (int i = 0; i < n; ++i, ++at)
      buffer[0][i] = SoundSample_ToFloat(static_cast<std::int16_t>(m_samples[2 * at] | m_samples[2 * at + 1] << 8));
    vorbis_analysis_wrote(&e.dsp, n);
    if (!drainOggBlocks(&e, out, &ended)) return false;
  }
  vorbis_analysis_wrote(&e.dsp, 0);
  return drainOggBlocks(&e, out, &ended) && ended && out->Flush();
}

bool cSoundCoder::WriteOgg(const char* path) {
  if (!path) return false;
  KwStreamBinFile stream;
  stream.SetPath(path, false);
  if (!stream.OpenWrite()) return false;
  const bool written = EncodeOgg(&stream);
  return cStdFile_Close(stream.file()) && written;
}
