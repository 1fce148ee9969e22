#include "maptool/commands.h"

#include <cstring>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "maptool/console.h"
#include "maptool/conversion_context.h"
#include "platform/bytes/byte_io.h"

using kwlib::maptool::Crc32_Update;
using kwlib::maptool::cStdFile_ReadAll;

namespace maptool {
namespace {

// Layout facts of the container header that the checksum test reads.
constexpr std::uint32_t kChecksumOffset = 16;
constexpr std::uint32_t kConversionTimeOffset = 104;
constexpr char kContainerMagic[] = {'P', 'M', 'W', 'K'};

// The whole file, or false when it cannot be read.
bool readFile(const char* path, cArray* bytes) {
  if (!path) return false;
  cStdFile file;
  cStdFile_InitPath(&file, path, false);
  const bool read = cStdFile_ReadAll(&file, bytes, false);
  cStdFile_Free(&file);
  return read;
}

// A whole header that begins with the container's magic: anything else (a
// packaged map, a file cut short) has no checksum or time to test.
bool holdsContainerHeader(const cArray& bytes) {
  return bytes.count >= kwlib::maptool::kContainerHeaderSize &&
         std::memcmp(bytes.items, kContainerMagic, sizeof kContainerMagic) == 0;
}

int addressListNotCreated(const RunContext& context) {
  if (!GetKeyValue("InFile=", context.argc, context.argv, true)) return 1;
  GetKeyValue("OutFolder=", context.argc, context.argv, false);
  // The conversion context is created and released; no list is made.
  const ConversionContext conversion;
  (void)conversion;
  print("%s", "Error! Address list is not created.");
  return 1;
}

}  // namespace

int runKwMapTest(const RunContext& context) {
  // Without "InFile=" the test goes on and reports that no file is open.
  const char* inFile = GetKeyValue("InFile=", context.argc, context.argv, true);
  cArray bytes;
  if (!readFile(inFile, &bytes)) {
    cArray_Free(&bytes);
    print("File '%s' is not open.", inFile ? inFile : "");
    console().waitForKey();
    return 1;
  }
  if (!holdsContainerHeader(bytes)) {
    cArray_Free(&bytes);
    print("File '%s' is not a map container.", inFile);
    console().waitForKey();
    return 1;
  }
  auto* data = static_cast<std::uint8_t*>(bytes.items);
  const std::uint32_t stored = platform::bytes::loadU32le(data + kChecksumOffset);
  for (std::uint32_t i = 0; i < 4; ++i) data[kChecksumOffset + i] = 0;
  std::uint32_t computed = 0;
  Crc32_Update(bytes.count, &computed, data);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  PackedMinutes_Decode(platform::bytes::loadU32le(data + kConversionTimeOffset), &year, &month, &day, &hour, &minute);
  print("Map '%s' converted %d-%d-%d %d:%d has %s crc. ", inFile, day, month, year, hour, minute,
        stored == computed ? "correct" : "incorrect");
  cArray_Free(&bytes);
  console().waitForKey();
  // A checker that finds a fault says so in its exit code.
  return stored == computed ? 0 : 1;
}

int runCrtBcmx(const RunContext&) { return 1; }

int runCrtAddrList(const RunContext& context) { return addressListNotCreated(context); }
int runCrtPoiList(const RunContext& context) { return addressListNotCreated(context); }

}  // namespace maptool
