#include "kwlib/files/c_path.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "kwlib/files/detail/split_path.h"
#include "kwlib/files/os_path.h"
#include "platform/win/files.h"

namespace kwlib::detail {

SplitPath splitPath(const std::string& path) {
  SplitPath parts;
  std::size_t at = 0;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = path.substr(0, 2);
    at = 2;
  }
  std::size_t nameStart = path.size();
  while (nameStart > at && path[nameStart - 1] != '/' && path[nameStart - 1] != '\\') --nameStart;
  parts.folder = path.substr(at, nameStart - at);
  const std::string file = path.substr(nameStart);
  const std::size_t dot = file.rfind('.');
  parts.name = dot == std::string::npos ? file : file.substr(0, dot);
  parts.extension = dot == std::string::npos ? std::string() : file.substr(dot);
  return parts;
}

}  // namespace kwlib::detail

using kwlib::detail::splitPath;
namespace win = platform::win;

struct cPath::SearchState {
  std::vector<FindData> results;
  std::size_t next = 0;
};

namespace {

bool endsWithSeparator(const std::string& text) {
  return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

std::uint32_t attributesOf(const std::filesystem::path& path, const std::string& name, bool* isFolder) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  *isFolder = S_ISDIR(info.st_mode);
  std::uint32_t attributes = *isFolder ? 0x10 : 0x20;
  if (!(info.st_mode & S_IWUSR)) attributes |= 0x01;
  if (!name.empty() && name[0] == '.') attributes |= 0x02;
  return attributes;
}

}  // namespace

cPath::cPath() { m_mask.SetText("*"); }

cPath::cPath(const char* text, bool isFolder) : cPath() { SetFolder(text, isFolder); }

cPath::~cPath() { CloseSearch(); }

void cPath::SetFolder(const char* text, bool isFolder) {
  if (!text) {
    Clear();
    return;
  }
  if (isFolder) {
    SetText(text);
    AddSlash();
    return;
  }
  const auto parts = splitPath(text);
  SetText((parts.drive + parts.folder).c_str());
}

void cPath::StripSeparator() { RemoveSlash(); }

char* cPath::ReplaceExt(const char* extension) { return ReplaceNameExt(nullptr, extension ? extension : ""); }

char* cPath::ReplaceName(const cPath& other) {
  const auto mine = splitPath(Text());
  const auto theirs = splitPath(other.Text());
  return SetText((mine.drive + mine.folder + theirs.name + theirs.extension).c_str());
}

char* cPath::ReplaceNameExt(const char* name, const char* extension) {
  if (Text()[0] == 0) return nullptr;
  const auto parts = splitPath(Text());
  const std::string rebuilt =
      parts.drive + parts.folder + (name ? name : parts.name) + (extension ? extension : parts.extension);
  return SetText(rebuilt.c_str());
}

const char* cPath::GetTitle() {
  const auto parts = splitPath(Text());
  if (parts.name.empty()) return nullptr;
  return m_name.SetText(parts.name.c_str());
}

const char* cPath::GetNameExt() {
  const auto parts = splitPath(Text());
  return m_mask.SetText((parts.name + parts.extension).c_str());
}

void cPath::SetModelMask() {
  CloseSearch();
  m_mask.SetText("*.kwm");
  m_requiredAttributes = 0x20;
  m_excludedAttributes = 0x02;
}

void cPath::CloseSearch() { m_search.reset(); }

std::string cPath::JoinFound(const std::string& name) const {
  std::string folder = Text();
  if (!endsWithSeparator(folder)) folder += '\\';
  return folder + name;
}

bool cPath::FindStep() {
  if (!m_search) {
    if (Text()[0] == 0 || m_mask.Text()[0] == 0) return false;
    const auto folder = win::findExisting(Text());
    if (!folder) return false;
    auto state = std::make_unique<SearchState>();
    for (const win::FoundEntry& entry : win::findFiles(*folder, m_mask.Text())) {
      FindData found;
      bool isFolder = false;
      found.name = entry.name;
      found.attributes = attributesOf(*folder / entry.name, entry.name, &isFolder);
      found.sizeBytes = entry.sizeBytes;
      state->results.push_back(std::move(found));
    }
    m_search = std::move(state);
  }
  if (m_search->next >= m_search->results.size()) {
    CloseSearch();
    return false;
  }
  m_findData = m_search->results[m_search->next++];
  return true;
}

bool cPath::SearchMatches(const FindData& found) const {
  if (found.attributes & 0x10) return false;
  return (found.attributes & m_requiredAttributes) == m_requiredAttributes &&
         (m_excludedAttributes == 0 || (found.attributes & m_excludedAttributes) != m_excludedAttributes);
}

bool cPath::FindNextFolder(cPath& search, cPath& output) {
  while (search.FindStep()) {
    const FindData& found = search.m_findData;
    if (!(found.attributes & 0x10) || found.name.empty() || found.name[0] == '.') continue;
    output.SetText(search.JoinFound(found.name).c_str());
    return true;
  }
  return false;
}
