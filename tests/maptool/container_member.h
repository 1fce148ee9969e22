// Members of maps as the tests read them back: a written container's member
// of one kind through the map tool's map, and a packaged map's member by
// name through the unzip program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "kwlib/maptool/map/qnm_map.h"
#include "tests/common/program_run.h"

namespace maptooltest {

// Empty when the container has no member of that kind.

inline std::string memberOf(const std::filesystem::path& map, std::uint32_t kind) {
  kwlib::maptool::QnmMap opened;
  int openedKind = 0;
  if (!opened.Open(map.string().c_str(), nullptr, nullptr, &openedKind)) return "";
  KwStream* stream = opened.OpenMemberStream("", kind, true, false, false, true);
  if (!stream) return "";
  std::uint32_t size = 0;
  const std::uint8_t* bytes = stream->ReadAll(&size, false);
  std::string out = bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string();
  KwStreamPtr_Delete(&stream);
  return out;
}

// Empty when the archive has no such member.
inline std::string unzipMember(const std::string& archive, const std::string& member) {
  std::string bytes;
  FILE* pipe = ::popen(("unzip -p " + kwtest::shellQuote(archive) + " " + member + " 2>/dev/null").c_str(), "r");
  if (!pipe) return bytes;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.append(buffer, n);
  ::pclose(pipe);
  return bytes;
}

}  // namespace maptooltest
