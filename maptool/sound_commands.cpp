// The sound commands: "CompileSounds" (a folder of WAV files into one sound
// set package), "Sound" and "SoundOgg" (one file through the coder and back,
// for listening tests; both end with 1 whatever happens).

#include <cstdio>

#include "kwlib/maptool/kwlib.h"
#include "maptool/command_paths.h"
#include "maptool/commands.h"
#include "maptool/console.h"
#include "maptool/sound/sound_coder.h"
#include "maptool/sound/sound_set.h"

using kwlib::maptool::str_ToDouble;

namespace maptool {

int runSound(const RunContext& context) {
  const char* inFile = GetKeyValue("InFile=", context.argc, context.argv, true);
  if (!inFile) return 1;
  cSoundCoder coder;
  if (!coder.ReadWav(inFile) || !coder.WriteWav(PathWithExtension(inFile, "._wav").c_str())) return 1;
  const std::string ogg = PathWithExtension(inFile, ".ogg");
  // The coder keeps the quality it was made with.
  if (coder.WriteOgg(ogg.c_str()) && coder.ReadOgg(ogg.c_str()))
    coder.WriteWav(PathWithExtension(inFile, ".__wav").c_str());
  return 1;
}

int runSoundOgg(const RunContext& context) {
  const char* inFile = GetKeyValue("InFile=", context.argc, context.argv, true);
  if (!inFile) return 1;
  cSoundCoder coder;
  if (!coder.ReadOgg(inFile)) return 1;
  const std::string wav = PathWithExtension(inFile, ".wav");
  if (!coder.WriteWav(wav.c_str())) std::remove(wav.c_str());
  return 1;
}

int runCompileSounds(const RunContext& context) {
  const char* folder = GetKeyValue("InFolder=", context.argc, context.argv, true);
  if (!folder) return 1;
  const char* outFolder = GetKeyValue("OutFolder=", context.argc, context.argv, false);
  const char* compression = GetKeyValue("Compression=", context.argc, context.argv, false);
  const float quality = compression ? static_cast<float>(str_ToDouble(compression)) : SoundSet_NoQuality();
  print("Folder '%s' processing", folder);
  SoundSetBuilder builder;
  if (CompileSoundSet(&builder, folder, outFolder, quality)) return 0;
  if (builder.message.empty()) {
    print("%s", "Error! Sound file is not created.");
  } else {
    print("%s", builder.message.c_str());
  }
  return 1;
}

}  // namespace maptool
