#include "formats/registry/file_kinds.h"

#include <array>
#include <cctype>

#include "platform/win/files.h"
#include "support/tool/path_utils.h"

namespace formats::registry {

namespace {

// Extensions longer than this (dot included) open as DCF, but for the two
// picture extensions of five characters.
constexpr std::size_t kLongestExtension = 4;

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Characters of UTF-8 text (continuation bytes not counted).
std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

struct ExtensionKind {
  const char* extension;
  unsigned kindBits;
};

constexpr std::array kChartExtensions = {
    ExtensionKind{".c00", LOAD_KIND_C00}, ExtensionKind{".dcf", LOAD_KIND_DCF},
    ExtensionKind{".@cn", LOAD_KIND_ATCN}, ExtensionKind{".c93", LOAD_KIND_C93},
};
constexpr std::array kPictureExtensions = {"._px", "._bp", ".tif", ".tiff", ".jpg", ".jpeg"};
constexpr std::array kS57Extensions = {".000", ".ddf"};

bool isLetterKind(char letter) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  return (upper >= 'A' && upper <= 'G') || upper == 'Z';
}

}  // namespace

ChartFileKind chooseFileKind(const std::string& path) {
  ChartFileKind choice;
  choice.path = path;
  // The extension of the file-name part: a dot in a folder name is no extension.
  const std::size_t nameAt = static_cast<std::size_t>(Tool_FileNamePart(path.c_str()) - path.c_str());
  const std::size_t dot = path.rfind('.');
  const std::string extension = dot == std::string::npos || dot < nameAt ? "" : lowerCase(path.substr(dot));
  const bool longPicture = extension == ".tiff" || extension == ".jpeg";
  if (extension.empty() || (characterCount(extension) > kLongestExtension && !longPicture)) {
    choice.route = ChartFileKind::kChart;
    choice.kindBits = LOAD_KIND_DCF;
    return choice;
  }
  for (const ExtensionKind& kind : kChartExtensions) {
    if (extension == kind.extension) {
      choice.route = ChartFileKind::kChart;
      choice.kindBits = kind.kindBits;
      return choice;
    }
  }
  if (extension.size() == 2 && isLetterKind(extension[1])) {
    choice.route = ChartFileKind::kChart;
    choice.kindBits = LOAD_KIND_LETTER;
    choice.path[dot + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(choice.path[dot + 1])));
    return choice;
  }
  for (const char* picture : kPictureExtensions) {
    if (extension == picture) {
      choice.route = ChartFileKind::kPicture;
      return choice;
    }
  }
  for (const char* s57 : kS57Extensions) {
    if (extension == s57) {
      choice.route = ChartFileKind::kChart;
      choice.kindBits = LOAD_KIND_S57;
      return choice;
    }
  }
  return choice;
}

std::string resolveChartPath(const std::string& path) {
  const std::string name = Tool_FileNamePart(path.c_str());
  const std::string folder = path.substr(0, path.size() - name.size());
  if (!name.empty()) {
    const auto folderPath = platform::win::pathFromText(folder.empty() ? "." : folder);
    for (const platform::win::FoundEntry& entry : platform::win::findFiles(folderPath, name)) {
      if (!entry.isFolder) return folder + entry.name;
    }
  }
  if (const auto existing = platform::win::findExisting(path)) return existing->string();
  return path;
}

}  // namespace formats::registry
