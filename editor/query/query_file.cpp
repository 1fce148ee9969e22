#include "editor/query/query_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "editor/query/drask_query.h"
#include "support/dictionary/dict_handle.h"

namespace editor {

namespace {

constexpr char kMagic[4] = {'Q', '0', '0', '1'};
constexpr std::int32_t kTagVersion = 1;
constexpr std::int32_t kTagTitle = 2;
constexpr std::int32_t kTagQuery = 3;
constexpr std::int32_t kMaxTitle = 255;
constexpr std::int32_t kMaxQuery = 65535;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool writeInt32(std::FILE* file, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                 static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
  return std::fwrite(bytes, 1, 4, file) == 4;
}

bool writeBytes(std::FILE* file, const void* data, std::size_t size) {
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

bool readInt32(std::FILE* file, std::int32_t& value) {
  std::uint8_t bytes[4];
  if (std::fread(bytes, 1, 4, file) != 4) return false;
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                    static_cast<std::uint32_t>(bytes[2]) << 16 |
                                    static_cast<std::uint32_t>(bytes[3]) << 24);
  return true;
}

bool readBytes(std::FILE* file, std::vector<std::uint8_t>& into, std::int32_t length) {
  into.assign(static_cast<std::size_t>(length), 0);
  return length == 0 || std::fread(into.data(), 1, into.size(), file) == into.size();
}

// Skips a record's body: a length running past the end of the file fails.
bool skip(std::FILE* file, std::int32_t length) {
  if (length < 0) return false;
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file);
  if (end < at || length > end - at) return false;
  return std::fseek(file, at + length, SEEK_SET) == 0;
}

// The records after the magic, in any order, until no record head can be read.
bool readRecords(std::FILE* file, QueryFileContents& contents, bool& hasQuery) {
  std::int32_t tag = 0;
  std::int32_t length = 0;
  while (readInt32(file, tag)) {
    if (!readInt32(file, length)) break;
    std::vector<std::uint8_t> body;
    if (tag == kTagVersion && length == 4) {
      if (!readInt32(file, contents.version)) return false;
    } else if (tag == kTagTitle && length >= 0 && length <= kMaxTitle) {
      if (!readBytes(file, body, length)) return false;
      contents.dictionaryTitle.assign(body.begin(), std::find(body.begin(), body.end(), 0));
    } else if (tag == kTagQuery && length >= 0 && length < kMaxQuery) {
      if (!readBytes(file, contents.query, length)) return false;
      hasQuery = true;
    } else if (!skip(file, length)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string ProposedQueryFileName(const std::string& queryName) {
  std::string name = queryName;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name + ".query";
}

std::string WriteQueryFile(const std::string& path, const DraskQuery& query, const DictHandle* dictionary) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return "Cannot create file " + path;
  std::vector<std::uint8_t> stored;
  query.Serialize(stored);
  const std::string title = Dict_GetFileTitle(dictionary);
  std::FILE* out = file.get();
  const bool written =
      writeBytes(out, kMagic, sizeof kMagic) && writeInt32(out, kTagVersion) && writeInt32(out, 4) &&
      writeInt32(out, Dict_GetVersion(dictionary)) && writeInt32(out, kTagTitle) &&
      writeInt32(out, static_cast<std::int32_t>(title.size())) && writeBytes(out, title.data(), title.size()) &&
      writeInt32(out, kTagQuery) && writeInt32(out, static_cast<std::int32_t>(stored.size())) &&
      writeBytes(out, stored.data(), stored.size());
  const bool closed = std::fclose(file.release()) == 0;
  return written && closed ? std::string() : "Error saving " + path;
}

std::string ReadQueryFile(const std::string& path, QueryFileContents& contents) {
  contents = QueryFileContents{};
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return "Cannot open file " + path;
  char magic[4];
  if (std::fread(magic, 1, 4, file.get()) != 4) return "Error reading " + path;
  if (std::memcmp(magic, kMagic, 4) != 0) return "Wrong file format";
  bool hasQuery = false;
  const bool read = readRecords(file.get(), contents, hasQuery);
  file.reset();
  if (!read || !hasQuery || contents.version == 0) return "Error reading " + path;
  // The stored query must end within its record: a damaged length is
  // refused here rather than read past.
  DictHandle* none = nullptr;
  DraskQuery probe(&none);
  if (probe.Deserialize(contents.query.data(), contents.query.size()) == 0) return "Error reading " + path;
  return {};
}

}  // namespace editor
