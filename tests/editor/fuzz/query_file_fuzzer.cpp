// Bytes as a ".query" file and as the stored form of a query: reading never
// goes past the input, and what was read writes a form that reads back the same.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/query/drask_query.h"
#include "editor/query/query_file.h"

namespace {

void readAsFile(const std::uint8_t* data, std::size_t size) {
  char path[] = "/tmp/kw_query_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  editor::QueryFileContents contents;
  if (written) editor::ReadQueryFile(path, contents);
  unlink(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  readAsFile(data, size);
  DictHandle* none = nullptr;
  editor::DraskQuery query(&none);
  const std::size_t consumed = query.Deserialize(data, size);
  if (consumed > size) std::abort();
  if (consumed > 0) {
    // What was read writes a form that reads back to itself.
    std::vector<std::uint8_t> written;
    query.Serialize(written);
    editor::DraskQuery reread(&none);
    if (reread.Deserialize(written.data(), written.size()) != written.size()) std::abort();
    std::vector<std::uint8_t> again;
    reread.Serialize(again);
    if (again != written) std::abort();
  }
  return 0;
}
