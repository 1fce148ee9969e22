// The sound set compiler.

#include "maptool/sound/sound_set.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "kwlib/maptool/kwlib.h"
#include "maptool/sound/sound_coder.h"
#include "platform/win/codepage.h"

using kwlib::maptool::cStdFile_ReadAll;
using kwlib::maptool::KwStreamMemory;

namespace {

constexpr float kSoundSetDefaultQuality = 0.2f;
constexpr char16_t kPackageKey[] = u"FileKwsnd=";
// The package name ends at the first of these.
constexpr char16_t kPackageNameEnds[] = u" \t#$%@&^-+|/(){}[].,\\\"\u00AB\r\n";

std::string joinFolder(std::string folder, const std::string& name) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + name;
}

bool failSoundSet(SoundSetBuilder* builder, const char* format, const std::string& text) {
  char line[2048];
  std::snprintf(line, sizeof line, format, text.c_str());
  builder->message += line;
  return false;
}

// "pkg.ini" as 16-bit units; false when it cannot be read.
bool readPackageIni(const std::string& path, std::vector<std::uint16_t>* units) {
  cStdFile file;
  cStdFile_InitPath(&file, path.c_str(), false);
  cArray bytes;
  cArray_Init(&bytes, 1, 4096);
  const bool read = cStdFile_ReadAll(&file, &bytes, false);
  cStdFile_Free(&file);
  units->clear();
  const auto* data = static_cast<const std::uint8_t*>(bytes.items);
  for (std::uint32_t at = 0; read && at + 1 < bytes.count; at += 2) units->push_back(data[at] | data[at + 1] << 8);
  cArray_Free(&bytes);
  return read;
}

// The package name after "FileKwsnd=", or false without the key.
bool packageName(const std::vector<std::uint16_t>& units, std::u16string* name) {
  const std::u16string text(units.begin(), units.end());
  const std::size_t key = text.find(kPackageKey);
  if (key == std::u16string::npos) return false;
  const std::size_t from = key + std::size(kPackageKey) - 1;
  const std::size_t end = text.find_first_of(kPackageNameEnds, from);
  *name = text.substr(from, end == std::u16string::npos ? std::u16string::npos : end - from);
  if (const std::size_t zero = name->find(u'\0'); zero != std::u16string::npos) name->resize(zero);
  return true;
}

void addU32(std::vector<std::uint8_t>* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The header with the four array descriptors {offset, count, item size}.
std::vector<std::uint8_t> packageHeader(const std::uint32_t (&arrays)[4][3]) {
  std::vector<std::uint8_t> head = {'C', 'S', 'N', 'C', 1, 0, kSoundSetHeaderBytes, 0, 0, 0, 0, 0};
  for (const auto& array : arrays)
    for (std::uint32_t value : array) addU32(&head, value);
  return head;
}

// The arrays after the header, each recorded by its descriptor.
bool writePackageArrays(cStdFile* file, const SoundSetBuilder& builder, std::uint32_t (&arrays)[4][3]) {
  std::vector<std::uint8_t> ini, entries;
  for (std::uint16_t unit : builder.iniText) ini.insert(ini.end(), {std::uint8_t(unit), std::uint8_t(unit >> 8)});
  for (const SoundSetEntry& e : builder.entries)
    for (std::uint32_t value : {e.nameOffset, e.nameLength, e.soundOffset, e.soundSize}) addU32(&entries, value);
  const std::vector<std::uint8_t> names(builder.names.begin(), builder.names.end());
  const std::vector<std::uint8_t>* parts[4] = {&ini, &entries, &names, &builder.sounds};
  const std::uint32_t itemSizes[4] = {2, 16, 1, 1};
  for (int k = 0; k < 4; ++k) {
    const std::uint32_t at = cStdFile_Tell(file);
    const auto bytes = static_cast<std::uint32_t>(parts[k]->size());
    if (at == kStdFileFailure || (bytes > 0 && !cStdFile_WriteAll(file, parts[k]->data(), bytes))) return false;
    arrays[k][0] = at;
    arrays[k][1] = bytes / itemSizes[k];
    arrays[k][2] = itemSizes[k];
  }
  return true;
}

// Encodes one WAV file and appends its entry.
bool addSound(SoundSetBuilder* builder, const std::string& folder, const KwFileAttr& item, float quality) {
  const std::string path = joinFolder(folder, item.name);
  cSoundCoder coder;
  if (!coder.ReadWav(path.c_str())) return failSoundSet(builder, "Wav file '%s' is not loaded", path);
  coder.m_quality = quality;
  cArray ogg;
  cArray_Init(&ogg, 1, 65536);
  bool encoded;
  {
    KwStreamMemory stream(&ogg);
    encoded = coder.EncodeOgg(&stream);
  }
  if (encoded) {
    // File names are UTF-8; the package keeps code page 1251.
    const std::string name = platform::win::fromUtf16(platform::win::utf8ToUtf16(item.name), 1251);
    SoundSetEntry entry;
    entry.nameOffset = static_cast<std::uint32_t>(builder->names.size());
    entry.nameLength = static_cast<std::uint32_t>(name.size() + 1);
    entry.soundOffset = static_cast<std::uint32_t>(builder->sounds.size());
    entry.soundSize = ogg.count;
    builder->names += name;
    builder->names.push_back('\0');
    const auto* bytes = static_cast<const std::uint8_t*>(ogg.items);
    builder->sounds.insert(builder->sounds.end(), bytes, bytes + ogg.count);
    builder->entries.push_back(entry);
  }
  cArray_Free(&ogg);
  return encoded || failSoundSet(builder, "Wav file '%s' is not converted", path);
}

}  // namespace

float SoundSet_NoQuality() { return std::numeric_limits<float>::max(); }

bool CompileSoundSet(SoundSetBuilder* builder, const char* inputFolder, const char* outputFolder, float quality) {
  *builder = SoundSetBuilder{};
  const std::string input = inputFolder ? inputFolder : "";
  const std::string iniPath = joinFolder(input, "pkg.ini");
  if (!readPackageIni(iniPath, &builder->iniText)) return failSoundSet(builder, "File '%s' is not oppened", iniPath);
  std::u16string name;
  if (!packageName(builder->iniText, &name)) return failSoundSet(builder, "File '%s' has wrong structure", iniPath);
  builder->iniText.insert(builder->iniText.end(), {0, 0});
  const std::string outPath =
      joinFolder(outputFolder ? outputFolder : input, platform::win::utf16ToUtf8(name) + ".kwsnd");
  KwFileAttrContWin listing;
  if (listing.ReadFolder(input.c_str(), "*.wav", nullptr) <= 0)
    return failSoundSet(builder, "Path '%s' does not contain wav files", input);
  cStdFile file;
  cStdFile_Init(&file);
  if (!cStdFile_OpenWrite(&file, outPath.c_str(), false)) {
    cStdFile_Free(&file);
    return failSoundSet(builder, "File '%s' is not created", outPath);
  }
  std::uint32_t arrays[4][3] = {};
  std::vector<std::uint8_t> head = packageHeader(arrays);
  bool ok = cStdFile_WriteAll(&file, head.data(), kSoundSetHeaderBytes) ||
            failSoundSet(builder, "File '%s' can not be written", outPath);
  const float used = quality == 0 || quality == SoundSet_NoQuality() ? kSoundSetDefaultQuality : quality;
  for (std::uint32_t i = 0; ok && i < listing.Count(); ++i)
    if (listing.IsFile(i)) ok = addSound(builder, input, *listing.GetItem(i), used);
  if (ok) {
    const std::string& names = builder->names;
    std::stable_sort(
        builder->entries.begin(), builder->entries.end(), [&](const SoundSetEntry& a, const SoundSetEntry& b) {
          return str_Compare(names.c_str() + a.nameOffset, names.c_str() + b.nameOffset, false, nullptr) < 0;
        });
    ok = writePackageArrays(&file, *builder, arrays);
    head = packageHeader(arrays);
    ok = (ok && cStdFile_Seek(&file, 0) && cStdFile_WriteAll(&file, head.data(), kSoundSetHeaderBytes) &&
          cStdFile_Close(&file)) ||
         failSoundSet(builder, "File '%s' can not be saved", outPath);
  }
  cStdFile_Close(&file);
  cStdFile_Free(&file);
  return ok;
}
