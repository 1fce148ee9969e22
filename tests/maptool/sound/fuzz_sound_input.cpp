// Any bytes as a WAV file and as Ogg Vorbis input of the sound coder.

#include <cstddef>
#include <cstdint>

#include "kwlib/maptool/kwlib.h"
#include "maptool/sound/sound_coder.h"

using kwlib::maptool::KwStreamMemory;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cArray array;
  cArray_Init(&array, 1, 16);
  cArray_Assign(&array, static_cast<std::uint32_t>(size), data);
  {
    KwStreamMemory stream(&array);
    cSoundCoder coder;
    coder.ParseWav(&stream);
    stream.Rewind();
    coder.DecodeOgg(&stream);
  }
  cArray_Free(&array);
  return 0;
}
