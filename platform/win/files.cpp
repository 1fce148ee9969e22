#include "platform/win/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace platform::win {
namespace {

std::mutex g_overrideLock;
fs::path g_programFolderOverride;
fs::path g_dataFolderOverride;

// Decodes one UTF-8 code point (invalid bytes pass through as themselves).
char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
  if (extra && pos + extra >= text.size()) extra = 0;
  char32_t cp = extra == 0 ? byte : byte & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const auto cont = static_cast<unsigned char>(text[pos + i]);
    if ((cont & 0xC0) != 0x80) {
      extra = 0;
      cp = byte;
      break;
    }
    cp = (cp << 6) | (cont & 0x3F);
  }
  pos += 1 + extra;
  return cp;
}

// Simple case folding for the scripts our data uses: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic.
char32_t foldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  // Latin Extended-A pairs upper/lower case on neighbouring code points.
  const bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
  const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if (evenUpper) return (c & 1) ? c : c + 1;
  if (oddUpper) return (c & 1) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (foldCase(nextCodePoint(a, i)) != foldCase(nextCodePoint(b, j))) return false;
  return i == a.size() && j == b.size();
}

// The folder's names are read as the system gives them, without a path
// made of each: every data file the program looks for and misses (a start
// misses a dozen, each in a folder of some hundred names) reads the folder.
std::optional<fs::path> matchComponent(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  const fs::path exact = folder / name;
  if (fs::exists(exact, ec)) return exact;
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!listing) return std::nullopt;
  std::optional<fs::path> found;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (equalIgnoringCase(candidate, name)) {
      found = folder / std::string(candidate);
      break;
    }
  }
  ::closedir(listing);
  return found;
}

fs::path installedDataFolder() {
  {
    std::lock_guard guard(g_overrideLock);
    if (!g_dataFolderOverride.empty()) return g_dataFolderOverride;
  }
  // <prefix>/bin/<program> → <prefix>/share/<program>
  return programFolder().parent_path() / "share" / programName();
}

}  // namespace

std::string toSlashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

fs::path pathFromText(std::string_view text) { return fs::path(toSlashes(text)); }

std::optional<fs::path> findExisting(std::string_view text) {
  const fs::path path = pathFromText(text);
  std::error_code ec;
  if (path.empty()) return std::nullopt;
  if (fs::exists(path, ec)) return path;
  fs::path current = path.has_root_directory() ? path.root_path() : fs::path();
  for (const fs::path& part : path.relative_path()) {
    const std::string name = part.string();
    if (name.empty() || name == "." || name == "..") {
      current /= part;
      continue;
    }
    auto next = matchComponent(current, name);
    if (!next) return std::nullopt;
    current = *next;
  }
  return current;
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
  // Iterative matcher with one back-tracking point for the last '*'.
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
      continue;
    }
    if (p < pattern.size()) {
      std::size_t pNext = p, nNext = n;
      const char32_t pc = nextCodePoint(pattern, pNext);
      const char32_t nc = nextCodePoint(name, nNext);
      if (pc == '?' || foldCase(pc) == foldCase(nc)) {
        p = pNext;
        n = nNext;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP;
    nextCodePoint(name, starN);
    n = starN;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // "*.*" also matches names without a dot, as the original directory search does.
  if (p < pattern.size() && pattern.substr(p) == ".*") return true;
  return p == pattern.size();
}

std::vector<FoundEntry> findFiles(const fs::path& folder, std::string_view pattern) {
  std::vector<FoundEntry> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!wildcardMatch(pattern, name)) continue;
    FoundEntry entry;
    entry.name = name;
    entry.isFolder = it->is_directory(ec);
    if (!entry.isFolder) entry.sizeBytes = it->file_size(ec);
    found.push_back(std::move(entry));
  }
  std::sort(found.begin(), found.end(), [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  return found;
}

// Read once: the program's file stays what it was started from, and a start
// asks for it some hundred times (each data file, setting and log path), each
// a stat and a read of the link.
fs::path programPath() {
  static const fs::path exe = [] {
    std::error_code ec;
    fs::path read = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : read;
  }();
  return exe;
}

fs::path programFolder() {
  {
    std::lock_guard guard(g_overrideLock);
    if (!g_programFolderOverride.empty()) return g_programFolderOverride;
  }
  return programPath().parent_path();
}

std::string programName() { return programPath().stem().string(); }

std::optional<fs::path> findDataFile(std::string_view name) {
  const fs::path given = pathFromText(name);
  if (given.has_parent_path()) return findExisting(given.string());
  for (const fs::path& folder : {programFolder(), installedDataFolder()}) {
    if (folder.empty()) continue;
    if (auto found = findExisting((folder / given).string())) return found;
  }
  return std::nullopt;
}

fs::path writableDataFolder() {
  const fs::path program = programFolder();
  if (!program.empty() && ::access(program.c_str(), W_OK) == 0) return program;
  fs::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".local" / "share";
  else base = fs::temp_directory_path();
  fs::path folder = base / programName();
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

void setProgramFolderForTesting(const fs::path& folder) {
  std::lock_guard guard(g_overrideLock);
  g_programFolderOverride = folder;
}

void setInstalledDataFolderForTesting(const fs::path& folder) {
  std::lock_guard guard(g_overrideLock);
  g_dataFolderOverride = folder;
}

std::string notARegularFile(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return "";
  if (S_ISDIR(status.st_mode)) return "a folder";
  if (S_ISFIFO(status.st_mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "a device";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  return "no regular file";
}

}  // namespace platform::win
