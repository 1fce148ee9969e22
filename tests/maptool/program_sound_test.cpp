// Runs "CompileSounds", "Sound" and "SoundOgg" of the KWMapTool program on
// WAV files written here; the package is read back from its layout, its Ogg
// streams checked with oggdec and ogginfo (Debian vorbis-tools) and its bit
// rate against a direct libvorbis set-up at the same quality.

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bytes/byte_io.h"
#include "tests/common/program_run.h"
#include "tests/kwlib/test_support.h"
#include "tests/maptool/program_runner.h"
#include "tests/maptool/sound/sound_wav.h"

namespace {

using maptooltest::Result;
using maptooltest::runMapTool;
using platform::bytes::loadU16le;
using platform::bytes::loadU32le;
using namespace soundtest;

std::string utf16(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes.append({static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)});
  return bytes;
}

bool haveVorbisTools() { return std::system("oggdec --version > /dev/null 2>&1") == 0; }

using kwtest::commandOutput;

struct PackageEntry {
  std::string name;
  std::string ogg;
};

struct Package {
  std::string bytes;
  std::u16string ini;
  std::vector<PackageEntry> entries;
};

// The package as its layout gives it; the arrays must follow one another.
Package readPackage(const std::filesystem::path& path) {
  Package p;
  p.bytes = kwtest::readFile(path);
  const auto* b = reinterpret_cast<const std::uint8_t*>(p.bytes.data());
  EXPECT_EQ(p.bytes.substr(0, 4), "CSNC");
  EXPECT_EQ(loadU16le(b + 4), 1);
  EXPECT_EQ(loadU16le(b + 6), 60);
  EXPECT_EQ(loadU32le(b + 8), 0u);
  std::uint32_t at = 60;
  const std::uint32_t sizes[4] = {2, 16, 1, 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(loadU32le(b + 12 + 12 * k), at) << k;
    EXPECT_EQ(loadU32le(b + 20 + 12 * k), sizes[k]) << k;
    at += loadU32le(b + 16 + 12 * k) * sizes[k];
  }
  EXPECT_EQ(at, p.bytes.size());
  for (std::uint32_t i = 0; i < loadU32le(b + 16); ++i) p.ini.push_back(loadU16le(b + loadU32le(b + 12) + 2 * i));
  const std::uint32_t names = loadU32le(b + 36), sounds = loadU32le(b + 48);
  for (std::uint32_t i = 0; i < loadU32le(b + 28); ++i) {
    const std::uint8_t* e = b + loadU32le(b + 24) + 16 * i;
    PackageEntry entry;
    entry.name = p.bytes.substr(names + loadU32le(e), loadU32le(e + 4));
    entry.ogg = p.bytes.substr(sounds + loadU32le(e + 8), loadU32le(e + 12));
    p.entries.push_back(entry);
  }
  return p;
}

// The nominal bit rate of the identification header of an Ogg Vorbis stream.
std::int32_t nominalBitRate(const std::string& ogg) {
  const std::size_t at = ogg.find("\x01vorbis");
  if (at == std::string::npos || at + 24 > ogg.size()) return -1;
  return static_cast<std::int32_t>(loadU32le(ogg.data() + at + 20));
}

std::int32_t directNominalBitRate(float quality, long rate) {
  vorbis_info info;
  vorbis_info_init(&info);
  const std::int32_t nominal = vorbis_encode_init_vbr(&info, 1, rate, quality) == 0 ? info.bitrate_nominal : -2;
  vorbis_info_clear(&info);
  return nominal;
}

struct SoundFolder {
  kwtest::TempFolder folder;
  std::vector<std::int16_t> turn = tone(440, 22050, 22050), bell = tone(880, 22050, 11025, 8000);
  SoundFolder() {
    folder.write("w/pkg.ini", utf16(u"[Package]\r\nFileKwsnd=voice_en.new\r\n"));
    folder.write("w/turn.wav", monoWav(turn));
    folder.write("w/Bell.WAV", monoWav(bell));
    folder.write("w/notes.txt", "not a sound");
  }
  std::string in() const { return (folder.path() / "w").string(); }
};

TEST(MapToolSounds, CompileSoundsPacksEveryWavFileAsAnOggStream) {
  SoundFolder f;
  const Result result = runMapTool({"Type=CompileSounds", "InFolder=" + f.in()});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "Folder '" + f.in() + "' processing");
  const Package package = readPackage(f.folder.path() / "w/voice_en.kwsnd");
  EXPECT_EQ(package.ini, std::u16string(u"\uFEFF[Package]\r\nFileKwsnd=voice_en.new\r\n") + u'\0' + u'\0');
  ASSERT_EQ(package.entries.size(), 2u);
  EXPECT_EQ(package.entries[0].name, std::string("Bell.WAV") + '\0') << "sorted ignoring case";
  EXPECT_EQ(package.entries[1].name, std::string("turn.wav") + '\0');
  EXPECT_EQ(nominalBitRate(package.entries[0].ogg), directNominalBitRate(0.2f, 22050)) << "quality 0.2 by default";
  if (!haveVorbisTools()) GTEST_SKIP() << "vorbis-tools are not installed";
  const std::vector<std::int16_t>* sources[2] = {&f.bell, &f.turn};
  for (int k = 0; k < 2; ++k) {
    const auto ogg = f.folder.write("out" + std::to_string(k) + ".ogg", package.entries[k].ogg);
    const std::string info = commandOutput("ogginfo '" + ogg.string() + "' 2>&1");
    EXPECT_NE(info.find("Pellmark=Sounds"), std::string::npos) << info;
    const std::string wav = ogg.string() + ".wav";
    ASSERT_EQ(std::system(("oggdec -Q -o '" + wav + "' '" + ogg.string() + "'").c_str()), 0);
    const std::string decoded = kwtest::readFile(wav);
    ASSERT_GT(decoded.size(), 44u);
    const std::vector<std::int16_t> samples =
        samplesOf(std::vector<std::uint8_t>(decoded.begin() + 44, decoded.end()));
    EXPECT_EQ(samples.size(), sources[k]->size());
    EXPECT_GT(signalToNoise(*sources[k], samples), 15.0);
  }
}

TEST(MapToolSounds, CompressionChoosesTheEncoderQuality) {
  const struct {
    const char* key;
    float quality;
  } cases[] = {{"Compression=0.5", 0.5f}, {"Compression=0", 0.2f}, {"Compression=0,9", 0.9f}};
  for (const auto& c : cases) {
    SoundFolder f;
    const std::string out = (f.folder.path() / "o").string();
    std::filesystem::create_directories(out);
    const Result result = runMapTool({"Type=CompileSounds", "InFolder=" + f.in(), "OutFolder=" + out, c.key});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const Package package = readPackage(std::filesystem::path(out) / "voice_en.kwsnd");
    ASSERT_EQ(package.entries.size(), 2u);
    EXPECT_EQ(nominalBitRate(package.entries[1].ogg), directNominalBitRate(c.quality, 22050)) << c.key;
  }
  EXPECT_NE(directNominalBitRate(0.5f, 22050), directNominalBitRate(0.2f, 22050));
}

TEST(MapToolSounds, CompileSoundsNamesWhatFailed) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string message;  // after the folder's line; <in> stands for the folder
  };
  const std::string ini = utf16(u"FileKwsnd=v.x");
  const std::vector<Case> cases = {
      {"no pkg.ini", {{"a.wav", monoWav(tone(100, 8000, 800))}}, "File '<in>/pkg.ini' is not oppened"},
      {"no package name", {{"pkg.ini", utf16(u"Name=v")}}, "File '<in>/pkg.ini' has wrong structure"},
      {"no sound", {{"pkg.ini", ini}}, "Path '<in>' does not contain wav files"},
      {"stereo", {{"pkg.ini", ini}, {"s.wav", riff(formatChunk(1, 2, 8000, 16) + chunk("data", "1234"))}},
       "Wav file '<in>/s.wav' is not loaded"},
      {"not PCM", {{"pkg.ini", ini}, {"f.wav", riff(formatChunk(3, 1, 8000, 32) + chunk("data", "1234"))}},
       "Wav file '<in>/f.wav' is not loaded"},
      {"8 bits", {{"pkg.ini", ini}, {"e.wav", riff(formatChunk(1, 1, 8000, 8) + chunk("data", "1234"))}},
       "Wav file '<in>/e.wav' is not converted"},
  };
  for (const Case& c : cases) {
    kwtest::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "w");
    for (const auto& [name, bytes] : c.files) folder.write("w/" + name, bytes);
    const std::string in = (folder.path() / "w").string();
    const Result result = runMapTool({"Type=CompileSounds", "InFolder=" + in});
    EXPECT_EQ(result.exitCode, 1) << c.what;
    std::string message = c.message;
    message.replace(message.find("<in>"), 4, in);
    EXPECT_EQ(result.output, "Folder '" + in + "' processing" + message) << c.what;
  }
  const Result result = runMapTool({"Type=CompileSounds"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "No 'InFolder=' keyword in command line\r\n");
}

TEST(MapToolSounds, SoundAndSoundOggWriteBesideTheirInput) {
  kwtest::TempFolder folder;
  const std::vector<std::int16_t> source = tone(523, 16000, 16000);
  const std::string wav = folder.write("c.wav", monoWav(source, 16000)).string();
  Result result = runMapTool({"Type=Sound", "InFile=" + wav});
  EXPECT_EQ(result.exitCode, 1) << "always";
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(kwtest::readFile(folder.path() / "c._wav"), monoWav(source, 16000));
  EXPECT_EQ(kwtest::readFile(folder.path() / "c.ogg").substr(0, 4), "OggS");
  const std::string back = kwtest::readFile(folder.path() / "c.__wav");
  ASSERT_GT(back.size(), 44u);
  EXPECT_EQ(back.size(), 44 + 2 * source.size());

  result = runMapTool({"Type=SoundOgg", "InFile=" + (folder.path() / "c.ogg").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(kwtest::readFile(folder.path() / "c.wav").size(), 44 + 2 * source.size()) << "decoded over the source";

  // Not Ogg and shorter than a block: nothing decoded, the ".wav" removed.
  folder.write("n.ogg", "not ogg at all");
  folder.write("n.wav", "old");
  result = runMapTool({"Type=SoundOgg", "InFile=" + (folder.path() / "n.ogg").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "n.wav"));
  for (const char* type : {"Type=Sound", "Type=SoundOgg"}) {
    result = runMapTool({type});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "No 'InFile=' keyword in command line\r\n");
  }
}

}  // namespace
