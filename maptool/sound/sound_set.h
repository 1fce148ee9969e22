#pragma once
// The sound set package (".kwsnd") of a folder of mono 16-bit WAV files and
// its "pkg.ini": every sound encoded as one Ogg Vorbis stream.
//
//   offset  size  field
//   0       4     "CSNC"
//   4       2     version 1
//   6       2     header size 60
//   8       4     0
//   12      12    "pkg.ini" text: offset, count, item size 2 (its 16-bit
//                 units as read, then two units 0)
//   24      12    entries: offset, count, item size 16 (u32 name offset,
//                 u32 name length with its zero, u32 sound offset, u32
//                 sound size), sorted by name ignoring case
//   36      12    names: offset, count, item size 1 (file names with ".wav",
//                 code page 1251, zero-terminated, in encoding order)
//   48      12    sound data: offset, count, item size 1
//   60            the four arrays in this order

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint32_t kSoundSetHeaderBytes = 60;

struct SoundSetEntry {
  std::uint32_t nameOffset = 0, nameLength = 0, soundOffset = 0, soundSize = 0;
};

struct SoundSetBuilder {
  std::vector<std::uint16_t> iniText;
  std::vector<SoundSetEntry> entries;
  std::string names;
  std::vector<std::uint8_t> sounds;
  std::string message;  // the reason of a failure, for the caller
};

// The quality the command line passes when "Compression=" is absent.
float SoundSet_NoQuality();
// "CompileSounds": the package named by "FileKwsnd=" in the folder's
// "pkg.ini", written into the output folder (the input folder when null).
// Quality 0 or SoundSet_NoQuality() encodes at 0.2. On failure the message
// names what failed.
bool CompileSoundSet(SoundSetBuilder* builder, const char* inputFolder, const char* outputFolder, float quality);
