// WAV files and tones written by the sound tests from the WAV layout.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

inline void put16(std::string* out, std::uint32_t v) { out->append({char(v & 0xFF), char(v >> 8 & 0xFF)}); }
inline void put32(std::string* out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline std::string chunk(const std::string& id, const std::string& data, bool pad = true) {
  std::string out = id;
  put32(&out, static_cast<std::uint32_t>(data.size()));
  out += data;
  if (pad && data.size() % 2 == 1) out.push_back('\0');
  return out;
}

inline std::string formatChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                               std::uint32_t extra = 0) {
  std::string data;
  put16(&data, tag);
  put16(&data, channels);
  put32(&data, rate);
  put32(&data, rate * channels * bits / 8);
  put16(&data, channels * bits / 8);
  put16(&data, bits);
  data.append(extra, '\x55');
  return chunk("fmt ", data);
}

inline std::string riff(const std::string& chunks) {
  std::string out = "RIFF";
  put32(&out, static_cast<std::uint32_t>(4 + chunks.size()));
  return out + "WAVE" + chunks;
}

inline std::vector<std::int16_t> tone(double hertz, std::uint32_t rate, std::size_t count, double amplitude = 12000) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hertz * double(i) / rate)));
  return samples;
}

inline std::string sampleBytes(const std::vector<std::int16_t>& samples) {
  std::string out;
  for (std::int16_t s : samples) put16(&out, static_cast<std::uint16_t>(s));
  return out;
}

inline std::string monoWav(const std::vector<std::int16_t>& samples, std::uint32_t rate = 22050) {
  return riff(formatChunk(1, 1, rate, 16) + chunk("data", sampleBytes(samples)));
}

inline std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
  return out;
}

// Signal-to-noise ratio in decibels of a decoded signal against the source,
// over the middle of the signal (the coder's edges carry no information).
inline double signalToNoise(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded) {
  double signal = 0, noise = 0;
  const std::size_t n = std::min(source.size(), decoded.size());
  for (std::size_t i = n / 10; i < n - n / 10; ++i) {
    signal += double(source[i]) * source[i];
    noise += (double(decoded[i]) - source[i]) * (double(decoded[i]) - source[i]);
  }
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

}  // namespace soundtest
