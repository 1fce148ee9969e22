// The sound coder: WAV chunk walks built here, its Ogg Vorbis streams read
// back by itself, Ogg files of sox decoded.

#include "maptool/sound/sound_coder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kwlib/maptool/kwlib.h"
#include "tests/kwlib/test_support.h"
#include "tests/maptool/sound/sound_wav.h"

using kwlib::maptool::KwStreamMemory;

namespace {

using namespace soundtest;

// Runs ParseWav over bytes held in memory, so a row of the chunk table needs no file on disk. The
// result waits in a local because the array must still be freed before returning.
bool parse(cSoundCoder* coder, const std::string& bytes) {
  cArray array;
  cArray_Init(&array, 1, 16);
  cArray_Assign(&array, static_cast<std::uint32_t>(bytes.size()), bytes.data());
  bool parsed;
  {
    // The stream is built on the array's address, so the inner block ends its life before
    // cArray_Free runs.
    KwStreamMemory stream(&array);
    parsed = coder->ParseWav(&stream);
  }
  cArray_Free(&array);
  return parsed;
}

// The rows that load pin the walk by the sample bytes it leaves behind. A data chunk may announce
// more than there is: FF FF 00 00 means 65535 bytes, four follow, and those four are kept. A
// skipped chunk announcing 7FFFFFFF bytes ends the walk, but the samples gathered before it still
// count. The overlong data header gets its length of 8 spelled out because a plain literal would
// stop at its first zero byte.
TEST(SoundCoder, WavChunksAreWalkedAsTheyStand) {
  const std::string fmt = formatChunk(1, 1, 8000, 16);
  const std::string a = "\x01\x02\x03\x04", b = "\x05\x06";
  struct Case {
    const char* what;
    std::string file;
    bool loads;
    // Raw bytes, not 16-bit values; compared only for rows that load.
    std::string samples;
  } cases[] = {
      {"plain", riff(fmt + chunk("data", a)), true, a},
      {"an odd chunk before the data is padded", riff(chunk("LIST", "abc") + fmt + chunk("data", a)), true, a},
      {"a longer format chunk", riff(formatChunk(1, 1, 8000, 16, 3) + chunk("data", a)), true, a},
      {"several data chunks are appended", riff(fmt + chunk("data", a) + chunk("junk", "x") + chunk("data", b)), true,
       a + b},
      {"an unreadable chunk header ends the walk", riff(fmt + chunk("data", a)) + "dat", true, a},
      {"a data chunk longer than the file keeps what is there", riff(fmt) + std::string("data\xFF\xFF\x00\x00", 8) + a, true, a},
      {"a skipped chunk longer than the file ends the walk",
       riff(fmt + chunk("data", a)) + "junk\xFF\xFF\xFF\x7F" + "xx", true, a},
      {"stereo", riff(formatChunk(1, 2, 8000, 16) + chunk("data", a)), false, ""},
      {"not PCM", riff(formatChunk(3, 1, 8000, 32) + chunk("data", a)), false, ""},
      {"a format chunk too short", riff(chunk("fmt ", "\x01\x00\x01\x00") + chunk("data", a)), false, ""},
      {"no format", riff(chunk("data", a)), false, ""},
      {"no data", riff(fmt), false, ""},
      {"not RIFF", "RIFX" + riff(fmt + chunk("data", a)).substr(4), false, ""},
      {"empty", "", false, ""},
  };
  for (const Case& c : cases) {
    // A new coder for each row, so samples left by an earlier row cannot pass for this one's.
    cSoundCoder coder;
    EXPECT_EQ(parse(&coder, c.file), c.loads) << c.what;
    if (!c.loads) continue;
    EXPECT_EQ(std::string(coder.m_samples.begin(), coder.m_samples.end()), c.samples) << c.what;
    // Constants suffice here because every row that loads is built with 8000 and 16.
    EXPECT_EQ(coder.m_sampleRate, 8000) << c.what;
    EXPECT_EQ(coder.m_bitsPerSample, 16) << c.what;
  }
}

TEST(SoundCoder, WavFilesAreWrittenWithTheCanonicalHeader) {
  kwtest::TempFolder folder;
  cSoundCoder coder;
  const std::string path = (folder.path() / "a.wav").string();
  EXPECT_FALSE(coder.WriteWav(path.c_str())) << "no sound";
  EXPECT_FALSE(std::filesystem::exists(path));
  // The source has a LIST chunk ahead of the format; the file expected below has none, so the
  // writer builds its header anew instead of copying the input's chunks.
  ASSERT_TRUE(parse(&coder, riff(chunk("LIST", "abc") + formatChunk(1, 1, 11025, 16) + chunk("data", "\x01\x02\x03\x04"))));
  ASSERT_TRUE(coder.WriteWav(path.c_str()));
  EXPECT_EQ(kwtest::readFile(path), riff(formatChunk(1, 1, 11025, 16) + chunk("data", "\x01\x02\x03\x04")));
  cSoundCoder again;
  EXPECT_TRUE(again.ReadWav(path.c_str()));
  EXPECT_EQ(again.m_samples, coder.m_samples);
}

// Both ends must be hit exactly, which one divisor cannot do: 32767 / 32768 is about 0.99997, not
// 1. On the way back, values beyond the range are clamped, so 1.5 gives 32767 instead of
// overflowing 16 bits.
TEST(SoundCoder, SamplesMapToTheFullFloatRangeAndBack) {
  const struct {
    std::int16_t sample;
    float value;
  } in[] = {{-32768, -1.0f}, {32767, 1.0f}, {0, 0.0f}, {-16384, -0.5f}};
  for (const auto& c : in) EXPECT_EQ(SoundSample_ToFloat(c.sample), c.value) << c.sample;
  const struct {
    float value;
    std::int16_t sample;
  } out[] = {{-1.0f, -32768}, {1.0f, 32767}, {1.5f, 32767}, {-2.0f, -32768}, {0.5f, 16384}, {-0.5f, -16384},
             {0.0f, 0},       {1e-6f, 0}};
  for (const auto& c : out) EXPECT_EQ(SoundSample_FromFloat(c.value), c.sample) << c.value;
}

TEST(SoundCoder, OggStreamsDecodeToTheSourceLength) {
  kwtest::TempFolder folder;
  const std::vector<std::int16_t> source = tone(440, 22050, 30000);
  const std::string wav = folder.write("t.wav", monoWav(source)).string();
  const std::string ogg = (folder.path() / "t.ogg").string();
  cSoundCoder coder;
  ASSERT_TRUE(coder.ReadWav(wav.c_str()));
  EXPECT_EQ(coder.m_quality, kSoundDefaultQuality);
  ASSERT_TRUE(coder.WriteOgg(ogg.c_str()));
  EXPECT_EQ(kwtest::readFile(ogg).substr(0, 4), "OggS");
  // The coder still holds the source sound here, so the length check below also shows that reading
  // replaces the samples and does not append to them.
  ASSERT_TRUE(coder.ReadOgg(ogg.c_str()));
  EXPECT_EQ(coder.m_channels, 1);
  EXPECT_EQ(coder.m_sampleRate, 22050);
  const std::vector<std::int16_t> decoded = samplesOf(coder.m_samples);
  EXPECT_EQ(decoded.size(), source.size());
  // Vorbis is lossy: the length must match exactly, the samples only closely.
  EXPECT_GT(signalToNoise(source, decoded), 15.0);

  // Chained streams follow one another.
  folder.write("two.ogg", kwtest::readFile(ogg) + kwtest::readFile(ogg));
  ASSERT_TRUE(coder.ReadOgg((folder.path() / "two.ogg").string().c_str()));
  // m_samples counts bytes: two streams times two bytes per sample make the factor 4.
  EXPECT_EQ(coder.m_samples.size(), 4 * source.size());
}

TEST(SoundCoder, OnlyMonoSixteenBitSoundIsEncoded) {
  kwtest::TempFolder folder;
  const std::string ogg = (folder.path() / "x.ogg").string();
  cSoundCoder coder;
  EXPECT_FALSE(coder.WriteOgg(ogg.c_str())) << "no sound";
  // Eight-bit sound passes the parser, unlike stereo, so the refusal has to come from WriteOgg.
  ASSERT_TRUE(parse(&coder, riff(formatChunk(1, 1, 8000, 8) + chunk("data", std::string(800, '\x80')))));
  EXPECT_FALSE(coder.WriteOgg(ogg.c_str())) << "8 bits";
}

TEST(SoundCoder, InputThatIsNotOggDecodesToNothingOrFails) {
  kwtest::TempFolder folder;
  cSoundCoder coder;
  const std::string small = folder.write("small.ogg", std::string(4095, 'x')).string();
  // Success does not prove that there is sound: 4095 bytes without an Ogg page give true and no
  // samples, while 5000 such bytes fail. Callers need HasSound as well.
  EXPECT_TRUE(coder.ReadOgg(small.c_str()));
  EXPECT_FALSE(coder.HasSound());
  const std::string large = folder.write("large.ogg", std::string(5000, 'x')).string();
  EXPECT_FALSE(coder.ReadOgg(large.c_str()));
  EXPECT_FALSE(coder.ReadOgg((folder.path() / "none.ogg").string().c_str()));
  const std::vector<std::int16_t> source = tone(300, 8000, 8000);
  const std::string wav = folder.write("t.wav", monoWav(source, 8000)).string();
  ASSERT_TRUE(coder.ReadWav(wav.c_str()));
  ASSERT_TRUE(coder.WriteOgg((folder.path() / "t.ogg").string().c_str()));
  // The first Ogg page of a Vorbis stream takes 58 bytes, so 100 bytes end inside the next page,
  // before the three headers are complete. This input is shorter than the 4095 bytes above and
  // still fails.
  std::string cut = kwtest::readFile(folder.path() / "t.ogg");
  EXPECT_FALSE(coder.ReadOgg(folder.write("cut.ogg", cut.substr(0, 100)).string().c_str()))
      << "the input ends inside the headers";
}

TEST(SoundCoder, EveryChannelOfAStereoStreamIsDecoded) {
  if (std::system("sox --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  kwtest::TempFolder folder;
  const std::string ogg = (folder.path() / "stereo.ogg").string();
  // A tone on the left, silence on the right.
  const std::string make = "sox -n -r 16000 -c 2 '" + ogg + "' synth 0.5 sine 500 sine 0 remix 1 2v0 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  cSoundCoder coder;
  ASSERT_TRUE(coder.ReadOgg(ogg.c_str()));
  EXPECT_EQ(coder.m_channels, 2);
  const std::vector<std::int16_t> samples = samplesOf(coder.m_samples);
  // Half a second at 16000 Hz is 8000 samples for each of the two channels.
  ASSERT_EQ(samples.size(), 2u * 8000);
  double left = 0, right = 0;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    left += std::abs(samples[i]);
    right += std::abs(samples[i + 1]);
  }
  // Swapped or mixed channels would fail the factor of 100; the added 1000 keeps two silent
  // channels from passing.
  EXPECT_GT(left, 100 * right + 1000) << "interleaved: left, right";
}

}  // namespace
