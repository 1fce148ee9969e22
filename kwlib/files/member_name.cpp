#include "kwlib/files/member_name.h"

namespace {

template <typename Char>
bool isSafe(const Char* name) {
  if (!name || !name[0] || name[0] == '/' || name[0] == '\\') return false;
  std::uint32_t componentStart = 0;
  for (std::uint32_t i = 0;; ++i) {
    const Char c = name[i];
    if (c == ':') return false;
    if (c == 0 || c == '/' || c == '\\') {
      const std::uint32_t length = i - componentStart;
      if (length == 2 && name[componentStart] == '.' && name[componentStart + 1] == '.') return false;
      if (c == 0) return true;
      componentStart = i + 1;
    }
  }
}

}  // namespace

bool MemberName_IsSafe(const char* name) { return isSafe(name); }
bool MemberName_IsSafeW(const char16_t* name) { return isSafe(name); }

char* cStdFile_SetMemberName(cStdFile* file, const char* name) {
  return MemberName_IsSafe(name) ? cStdFile_SetName(file, name) : nullptr;
}

char16_t* cStdFile_SetMemberNameW(cStdFile* file, const char16_t* name) {
  return MemberName_IsSafeW(name) ? cStdFile_SetNameW(file, name) : nullptr;
}
