/*
 * Joins a folder and a member name into a path, matches extensions, and decides by header whether
 * a loose copy can stand in for the packed member.
 */
#include "kwlib/map/loose_copy.h"

#include <cstring>

#include "kwlib/files/member_name.h"
#include "kwlib/stream/stream.h"
#include "kwlib/text/text.h"
#include "platform/win/codepage.h"

namespace kwlib::catalog {

bool pathHasExtension(const char* path, const char* extension) {
  const std::size_t n = std::strlen(path), e = std::strlen(extension);
  // The length test keeps the start of the compared tail inside the path.
  return n >= e && str_Compare(path + n - e, extension, false, nullptr) == 0;
}

bool looseCopyPath(const char* folder, const char* name, std::string* path) {
  if (!folder || !name || !MemberName_IsSafe(name) || std::strchr(name, '/') || std::strchr(name, '\\')) return false;
  *path = folder;
  // "maps" and "a.ndx" give "maps/a.ndx"; an empty folder gives the bare name.
  if (!path->empty() && path->back() != '/' && path->back() != '\\') *path += '/';
  *path += platform::win::toUtf8(name, 1251);
  return true;
}

LooseCopyChoice chooseLooseCopy(KwStream* member, KwStream* loose, const LooseCopyRule& rule) {
  std::uint8_t memberHeader[kMaxLooseHeaderBytes], looseHeader[kMaxLooseHeaderBytes];
  // The size is checked before reading, since both buffers hold 512 bytes.
  if (rule.headerBytes > kMaxLooseHeaderBytes || !KwStream_ReadExact(member, memberHeader, rule.headerBytes))
    return LooseCopyChoice::kFailed;
  if (!KwStream_ReadExact(loose, looseHeader, rule.headerBytes)) return LooseCopyChoice::kMember;
  const int order = rule.compare(memberHeader, looseHeader);
  // Size counts when the headers are alike; a loose copy that compares newer stays whatever its
  // size.
  const bool replace = order < 0 || (order == 0 && loose->GetSize() != member->GetSize());
  return replace ? LooseCopyChoice::kMember : LooseCopyChoice::kLooseCopy;
}

}  // namespace kwlib::catalog
