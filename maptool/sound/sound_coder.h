#pragma once
// cSoundCoder: one sound in memory as PCM samples (as a WAV data chunk holds
// them), read from and written to WAV files, encoded to and decoded from Ogg
// Vorbis streams. The encoder takes mono 16-bit sound only; the decoder
// gives 16-bit samples of every channel, interleaved.

#include <cstdint>
#include <vector>

class KwStream;

// The encoder quality a new coder has (the lowest Vorbis quality).
inline constexpr float kSoundDefaultQuality = -0.1f;

// A 16-bit sample as the encoder takes it: the negative range over 32768, the
// positive over 32767, so both ends reach exactly -1 and +1.
float SoundSample_ToFloat(std::int16_t sample);
// A decoded value as a 16-bit sample, rounded half away from zero in single
// precision and clamped to the 16-bit range.
std::int16_t SoundSample_FromFloat(float value);

class cSoundCoder {
 public:
  cSoundCoder() = default;
  virtual ~cSoundCoder() = default;

  // Empties the samples and forgets the format (no sound loaded).
  void Clear();
  bool HasSound() const { return m_sampleRate != -1; }

  // A WAV file: "RIFF", size, "WAVE", then chunks; the "fmt " chunk must
  // describe mono PCM; every "data" chunk is appended. True when a sample
  // rate was found and samples were read.
  bool ReadWav(const char* path);
  bool ParseWav(KwStream* stream);
  // The canonical 44-byte header and the samples; false without a sound.
  bool WriteWav(const char* path);
  bool PutWav(KwStream* stream);
  // One Ogg Vorbis stream (variable bit rate at the coder's quality, the
  // comment "Pellmark=Sounds"); false unless the sound is mono 16-bit.
  bool WriteOgg(const char* path);
  bool EncodeOgg(KwStream* stream);
  // Decodes every logical stream of the input one after the other. A short
  // input (under 4096 bytes) without an Ogg page gives true and no sound.
  bool ReadOgg(const char* path);
  bool DecodeOgg(KwStream* stream);

  std::vector<std::uint8_t> m_samples;
  std::int32_t m_sampleRate = -1;
  std::uint16_t m_channels = 0;
  std::uint16_t m_bitsPerSample = 0;
  float m_quality = kSoundDefaultQuality;
};
