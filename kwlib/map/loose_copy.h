#pragma once
// What both programs' packaged maps share about their files: telling a map's
// kind by its extension, and the path of a member's loose copy beside the
// map, which either program may read instead of the member.

#include <cstdint>
#include <string>

class KwStream;

namespace kwlib::catalog {

// Whether the path ends with the extension (with its dot), ignoring the
// letter case of ASCII letters.
bool pathHasExtension(const char* path, const char* extension);

// folder + member name (converted from code page 1251) as UTF-8. A name that
// could leave the folder (absolute, a drive, "..", any separator) is refused,
// so nothing is read or created outside the map's folder; so are a null
// folder and a null name.
bool looseCopyPath(const char* folder, const char* name, std::string* path);

// How a program tells the newer of a member and its loose copy: by the
// first bytes of each (a search file's header), compared by its rule, which
// answers negative when the loose copy is older, 0 when they are alike.
struct LooseCopyRule {
  std::uint32_t headerBytes;  // at most kMaxLooseHeaderBytes
  int (*compare)(const std::uint8_t* member, const std::uint8_t* loose);
};
inline constexpr std::uint32_t kMaxLooseHeaderBytes = 512;

enum class LooseCopyChoice {
  kLooseCopy,  // the loose copy is as new as the member
  kMember,     // the loose copy is older, of another size or unreadable: replace it
  kFailed,     // the member's own header cannot be read
};

// Reads both headers from the streams' current positions (fresh streams: a
// zip member cannot be rewound) and chooses.
LooseCopyChoice chooseLooseCopy(KwStream* member, KwStream* loose, const LooseCopyRule& rule);

}  // namespace kwlib::catalog
