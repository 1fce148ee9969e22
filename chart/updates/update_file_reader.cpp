// Reading update files into one buffer of updates, with their checks.

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "chart/model/chart_digests.h"
#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_table.h"
#include "chart/updates/detail/instruction_form.h"
#include "chart/updates/update_files.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/files.h"
#include "support/tool/path_utils.h"
#include "support/tool/tool_heap.h"

namespace {

// Collects the updates of a chart's update files in one process-heap buffer, file headers
// stripped, and checks the updates before they count. ch_ReadUpdateFiles builds the base name,
// reads the unnumbered file, then the numbered ones in rising order, handing the same buffer, size
// and count through ch_ReadUpdateFile. That function appends a file's bytes, has checkUpdates walk
// them, and raises size and count last. The buffer belongs to the call it is passed to: it comes
// back at a new address, or it is freed and null comes back.
constexpr const char* kUpdateExtension = ".upd";
// The file suffix and numberOfFile both work with three digits, so the search ends here.
constexpr int kLastNumberedFile = 999;

using platform::bytes::ByteReader;

void freeBuffer(std::uint8_t* buffer) {
  if (buffer) Tool_HeapFree(Tool_ProcessHeap(), buffer);
}

// Ends a reading: the buffer goes, the error is set, null is returned.
std::uint8_t* failReading(std::uint8_t* buffer, int* error, int code) {
  freeBuffer(buffer);
  if (error) *error = code;
  return nullptr;
}

bool endsWithUpdateExtension(const std::string& name) {
  const std::size_t n = std::strlen(kUpdateExtension);
  // The length test comes first so that the pointer cannot start before the name.
  return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, kUpdateExtension) == 0;
}

// The number a numbered file's first update must carry: its last three
// characters read as a number (0 when they are none).
std::uint32_t numberOfFile(const std::string& name) {
  if (name.size() < 3) return 0;
  // Base 10 is stated so that leading zeros are not taken as octal: "x.upd.012" gives 12.
  return static_cast<std::uint32_t>(std::strtoul(name.c_str() + name.size() - 3, nullptr, 10));
}

struct UpdateHead {
  std::uint16_t number;
  std::uint32_t payloadLength;
  std::uint32_t instructionCount;
  std::uint32_t crc;
};

UpdateHead readHead(const std::uint8_t* head) {
  ByteReader in(std::span<const std::uint8_t>(head, kChUpdateHeadBytes));
  UpdateHead fields{};
  // The skips pass over the form, the edition and the issue date, so the reads land at offsets 2,
  // 12, 16 and 20.
  in.skip(2);
  fields.number = in.u16le();
  in.skip(8);
  fields.payloadLength = in.u32le();
  fields.instructionCount = in.u32le();
  fields.crc = in.u32le();
  return fields;
}

// Checks count updates at bytes: every head and payload lies inside, every
// payload holds its instructions exactly, every CRC matches. Returns 0, 3 or
// 241 and the bytes they fill.
int checkUpdates(const std::uint8_t* bytes, std::size_t size, std::uint32_t count, std::size_t* used) {
  ch_Crc32Init();
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (size - at < kChUpdateHeadBytes) return kChUpdateErrShort;
    const UpdateHead head = readHead(bytes + at);
    const std::uint8_t* payload = bytes + at + kChUpdateHeadBytes;
    // at stays within size, so subtracting cannot wrap, while adding a huge payload length to at
    // might. With 100 bytes left, a payload may have up to 72.
    if (head.payloadLength > size - at - kChUpdateHeadBytes) return kChUpdateErrShort;
    // The call takes no length, so the payload must be known to lie inside the buffer before this
    // point.
    if (ch_UpdateRecordCrc(bytes + at, payload) != head.crc) return kChUpdateErrCrc;
    if (!chart::updates::detail::payloadIsWellFormed(std::span<const std::uint8_t>(payload, head.payloadLength),
                                                     head.instructionCount)) {
      return kChUpdateErrShort;
    }
    at += kChUpdateHeadBytes + head.payloadLength;
  }
  *used = at;
  return 0;
}

bool fileExists(const std::string& path) { return platform::win::findExisting(path).has_value(); }

// The base name of a chart's update files.
std::string updateBaseName(const _chart_* chart, const char* folder) {
  const std::string name = chart->name ? chart->name : "";
  if (!folder) return name;
  std::string base = folder;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') {
    // A folder written with forward slashes alone gets '/', as in "/data/charts"; one with a
    // backslash or with no separator gets '\\'.
    base += base.find('/') != std::string::npos && base.find('\\') == std::string::npos ? '/' : '\\';
  }
  const std::size_t cut = name.find_last_of("\\/");
  return base + (cut == std::string::npos ? name : name.substr(cut + 1));
}

}  // namespace

std::uint8_t* ch_ReadUpdateFile(const char* path, std::uint8_t* buffer, std::size_t* size, std::int32_t* count,
                                int* error) {
  if (error) *error = 0;
  // Bad arguments free the buffer too, so a caller must not touch it after any failure.
  if (!path || !size || !count) return failReading(buffer, error, EINVAL);
  if (!buffer) {
    *size = 0;
    *count = 0;
  }
  const std::string name = path;
  // Cleared so that an older error is not reported; if the name is not found and errno stays 0,
  // ENOENT stands in.
  errno = 0;
  const bool numbered = !endsWithUpdateExtension(name);
  const std::uint32_t expected = numbered ? numberOfFile(name) : 0;
  if (numbered && expected == 0) return failReading(buffer, error, kChUpdateErrNumber);

  const auto found = platform::win::findExisting(name);
  std::FILE* file = found ? std::fopen(found->c_str(), "rb") : nullptr;
  if (!file) return failReading(buffer, error, errno != 0 ? errno : ENOENT);
  std::uint8_t header[kChUpdateFileHeaderBytes];
  const bool haveHeader = std::fread(header, 1, sizeof header, file) == sizeof header;
  ByteReader fields(std::span<const std::uint8_t>(header, sizeof header));
  fields.skip(8);
  const std::uint32_t updates = fields.u32le();
  const std::uint32_t byteCount = fields.u32le();
  if (!haveHeader || updates == 0) {
    std::fclose(file);
    return failReading(buffer, error, 0);
  }
  // The header's byte count includes its last field; less than that, or more
  // than the file holds, is damage, found before anything is allocated.
  std::error_code sizeError;
  const std::uintmax_t fileBytes = std::filesystem::file_size(*found, sizeError);
  // The count covers the bytes from offset 4 on. One update with a 40-byte payload fills 68 bytes,
  // so the field holds 80 and the file has 84. The sum is widened so that it cannot wrap.
  if (byteCount < 12 || sizeError || static_cast<std::uintmax_t>(byteCount) + 4 > fileBytes) {
    std::fclose(file);
    return failReading(buffer, error, kChUpdateErrShort);
  }
  // Cannot go below zero after the test above; 80 gives the 68 bytes of the updates.
  const std::size_t newBytes = byteCount - 12;
  auto* grown = static_cast<std::uint8_t*>(Tool_HeapAlloc(Tool_ProcessHeap(), *size + newBytes));
  if (!grown) {
    std::fclose(file);
    return failReading(buffer, error, kChUpdateErrNoMemory);
  }
  if (*size > 0) std::memcpy(grown, buffer, *size);
  freeBuffer(buffer);
  buffer = grown;
  const bool complete = std::fread(buffer + *size, 1, newBytes, file) == newBytes;
  std::fclose(file);
  if (!complete) return failReading(buffer, error, kChUpdateErrShort);

  // The updates may fill less than newBytes. Size grows by used, so the next file's updates follow
  // the last one directly and a tail stays uncounted.
  std::size_t used = 0;
  if (const int status = checkUpdates(buffer + *size, newBytes, updates, &used); status != 0) {
    return failReading(buffer, error, status);
  }
  // A count above 0 and a passed check mean that at least one whole head is there to read.
  if (numbered && readHead(buffer + *size).number != expected) return failReading(buffer, error, kChUpdateErrNumber);
  *size += used;
  *count += static_cast<std::int32_t>(updates);
  return buffer;
}

std::uint8_t* ch_ReadUpdateFiles(_chart_* chart, const char* folder, std::int32_t* count, int* error,
                                 std::size_t* size) {
  if (error) *error = 0;
  if (!count || !size) return nullptr;
  *count = 0;
  *size = 0;
  if (!chart) return nullptr;
  const std::string base = updateBaseName(chart, folder);
  std::uint8_t* buffer = nullptr;
  if (fileExists(base + kUpdateExtension)) {
    buffer = ch_ReadUpdateFile((base + kUpdateExtension).c_str(), nullptr, size, count, error);
  }
  const ChFeatureTable* table = chart->featureTable;
  const char* updn = table && table->datasetParams ? table->datasetParams->updn : nullptr;
  // Without a stored update number the chart counts as being at 0, and the search starts at 1.
  const long current = updn ? std::strtol(updn, nullptr, 10) : 0;
  // The updates just read from the unnumbered file are passed over: at update 4, with three
  // updates in that file, the first name tried ends in 008.
  for (long n = current + *count + 1; n <= kLastNumberedFile; ++n) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".upd.%03ld", n);
    const std::string path = base + suffix;
    if (!fileExists(path)) break;
    buffer = ch_ReadUpdateFile(path.c_str(), buffer, size, count, error);
    if (!buffer) break;
  }
  // ch_ReadUpdateFile leaves both values as they were when it fails, so they are cleared here to
  // match the missing buffer.
  if (!buffer) {
    *count = 0;
    *size = 0;
  }
  return buffer;
}
