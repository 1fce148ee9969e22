// Dict_LoadDic and Dict_WriteDic: the compiled file on disk. The bytes are
// read whole and decoded from memory, so a file cut short is found by the
// decoder's length checks and never by a read past the end.

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "support/dictionary/detail/byte_io.h"
#include "support/dictionary/detail/dic_format.h"
#include "support/dictionary/detail/file_bytes.h"
#include "support/dictionary/detail/flat_tree.h"
#include "support/dictionary/detail/guarded.h"
#include "support/dictionary/dict_tree.h"

namespace {

using namespace dictionary::detail;

// Paths are held to the 260 bytes of the platform path limit the format was made for.
constexpr std::size_t kMaxPathBytes = 260;

// The path as it is opened: ".dic" is added when the file-name part (after
// the last separator) has no ".".
std::string dicPath(const char* path) {
  std::string result = path;
  const std::size_t slash = result.find_last_of("\\/");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (result.find('.', nameStart) == std::string::npos) result += ".dic";
  return result;
}

int loadCode(const char* path, DictTree** tree) {
  if (!path) return EINVAL;
  const std::string fullPath = dicPath(path);
  if (fullPath.size() >= kMaxPathBytes) return ENAMETOOLONG;
  std::vector<std::byte> data;
  if (const int code = readFileBytes(fullPath, data); code != 0) return code;
  // A file without a top-level item answers as the original did: as if memory ran out.
  const FailureCodes codes{.noMemory = DICT_LOAD_NO_MEMORY,
                           .damaged = DICT_LOAD_DAMAGED,
                           .shortData = DICT_LOAD_SHORT,
                           .badBanner = DICT_LOAD_BAD_BANNER,
                           .noTopLevelItem = DICT_LOAD_NO_MEMORY};
  return guarded(codes, [&] {
    *tree = materialise(decodeDic(data));
    return 0;
  });
}

}  // namespace

DictTree* Dict_LoadDic(const char* path, int* error) {
  DictTree* tree = nullptr;
  const int code = loadCode(path, &tree);
  if (error) *error = code;
  return tree;
}

int Dict_WriteDic(const DictTree* tree) {
  if (!tree) return EINVAL;
  return guarded({.noMemory = ENOMEM, .damaged = EINVAL}, [&] {
    const FlatTree flat = flatten(*tree);
    // The title names a file, never a folder: a title read from a damaged or
    // crafted file must not send the write elsewhere.
    if (flat.title.empty() || flat.title.find_first_of("\\/") != std::string::npos) return EINVAL;
    return writeFileBytes(flat.folder + flat.title + ".dic", encodeDic(flat));
  });
}
