#include "support/dictionary/detail/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/win/files.h"

namespace dictionary::detail {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

int errorOr(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

int readFileBytes(const std::string& path, std::vector<std::byte>& data) {
  const auto found = platform::win::findExisting(path);
  if (!found) return ENOENT;
  errno = 0;
  FilePtr file(std::fopen(found->c_str(), "rb"));
  if (!file) return errorOr(ENOENT);
  data.clear();
  std::byte chunk[65536];
  for (;;) {
    errno = 0;
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    data.insert(data.end(), chunk, chunk + got);
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file.get())) return errorOr(1);
  return 0;
}

int writeFileBytes(const std::string& path, const std::vector<std::byte>& data) {
  errno = 0;
  std::FILE* raw = std::fopen(platform::win::pathFromText(path).c_str(), "wb");
  if (!raw) return errorOr(-1);
  errno = 0;
  const std::size_t put = std::fwrite(data.data(), 1, data.size(), raw);
  const bool writeFailed = put != data.size();
  const int writeError = errorOr(-1);
  errno = 0;
  const bool closeFailed = std::fclose(raw) != 0;
  if (writeFailed) return writeError;
  if (closeFailed) return errorOr(-1);
  return 0;
}

}  // namespace dictionary::detail
