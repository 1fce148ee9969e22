#pragma once
// The scratch folder of a benchmark run, "$TMPDIR/<benchmark>_<process id>"
// ("/tmp" without TMPDIR; the large layouts may want another disk). It goes
// when the run ends however it ends: at a normal exit (a return from main or
// exit()), and on SIGINT or SIGTERM, whose handler removes it and then lets
// the signal end the process as it would have. A run killed outright
// (SIGKILL, or the machine going down) cannot clean up after itself: its
// folder is removed at the benchmark's next start, with every other of the
// benchmark's folders whose process is gone.

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

namespace scratch_detail {

// Removes everything below the open folder, with system calls only: the
// signal handler runs it, where the library's directory walks (which
// allocate) may not run.
inline void removeBelow(int folder) {
  struct Entry {  // the kernel's linux_dirent64
    unsigned long long inode;
    long long offset;
    unsigned short length;
    unsigned char type;
    char name[1];
  };
  alignas(8) char buffer[4096];
  // Removing entries while reading the folder may skip some: read again from
  // the start until a pass removes nothing.
  for (bool removed = true; removed;) {
    removed = false;
    lseek(folder, 0, SEEK_SET);
    for (long got; (got = syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0;) {
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
        at += entry->length;
        const char* name = entry->name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (unlinkat(folder, name, 0) == 0) {
          removed = true;
          continue;
        }
        const int below = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below < 0) continue;
        removeBelow(below);
        close(below);
        if (unlinkat(folder, name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
  }
}

inline void removeTree(const char* path) {
  const int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  removeBelow(folder);
  close(folder);
  rmdir(path);
}

// The folders of this process to remove, in fixed storage the signal
// handler can read. A run has one or two. A child the benchmark forks (a
// writer of copies) inherits the list and the handlers: only the process
// that made a folder removes it.
struct Registered {
  char path[PATH_MAX];
  volatile std::sig_atomic_t used;
  bool keptAtExit;
  pid_t owner;
};
inline constexpr int kMaxFolders = 8;
inline Registered g_folders[kMaxFolders];

inline void removeRegistered(bool atExit) {
  for (Registered& folder : g_folders)
    if (folder.used && folder.owner == getpid() && !(atExit && folder.keptAtExit)) removeTree(folder.path);
}

inline void removeOnSignal(int number) {
  removeRegistered(false);
  // The handler was installed to run once (SA_RESETHAND): the signal, held
  // until the handler returns, ends the process as it would have.
  raise(number);
}

inline void removeAtExit() { removeRegistered(true); }

// Handlers go in once, and only over the default action: a signal the
// process was started ignoring (nohup) stays ignored.
inline void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(removeAtExit);
  for (const int number : {SIGINT, SIGTERM}) {
    struct sigaction previous {};
    if (sigaction(number, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = removeOnSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
  }
}

// The slot now holding the folder; -1 when all are taken (the folder is
// then only removed by its owner and at a later start).
inline int registerFolder(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int slot = 0; slot < kMaxFolders; ++slot) {
    if (g_folders[slot].used) continue;
    std::memcpy(g_folders[slot].path, path.c_str(), path.size() + 1);
    g_folders[slot].keptAtExit = false;
    g_folders[slot].owner = getpid();
    g_folders[slot].used = 1;
    installHandlers();
    return slot;
  }
  return -1;
}

// The process id in a folder name "<benchmark>_<digits>", 0 when the name
// is not one of the benchmark's.
inline pid_t folderProcess(const std::string& name, const std::string& benchmark) {
  const std::string prefix = benchmark + "_";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 || name.size() - prefix.size() > 9)
    return 0;
  pid_t pid = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// A process that is gone; one of another user's (EPERM) is alive.
inline bool processGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace scratch_detail

// Made when a path in it is first asked for. File names inside it are the
// same in every run, since the input's and the package's names go into the
// package.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& benchmark)
      : m_folder(temporaryFolder() + "/" + benchmark + "_" + std::to_string(getpid())) {
    removeStaleFolders(benchmark);
    m_slot = scratch_detail::registerFolder(m_folder);
  }
  ~ScratchFolder() {
    if (m_slot >= 0) scratch_detail::g_folders[m_slot].used = 0;
    if (!m_kept) {
      std::error_code ignored;
      std::filesystem::remove_all(m_folder, ignored);
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return m_folder; }
  std::string file(const std::string& name) const {
    std::filesystem::create_directories(m_folder);
    return m_folder + "/" + name;
  }
  // Leaves the folder in place when the run ends normally, for a look at
  // what it wrote; an interrupted run still removes it. The mark file tells
  // the benchmark's later starts that it was kept on purpose, not left by a
  // run that was killed.
  void keep() {
    m_kept = true;
    if (m_slot >= 0) scratch_detail::g_folders[m_slot].keptAtExit = true;
    std::ofstream mark(file(kKeptMark));
  }

 private:
  static std::string temporaryFolder() {
    const char* given = std::getenv("TMPDIR");
    return given && *given ? given : "/tmp";
  }

  // The folders of runs of this benchmark whose process is gone.
  static void removeStaleFolders(const std::string& benchmark) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(temporaryFolder(), error), end; !error && entry != end;
         entry.increment(error)) {
      const pid_t pid = scratch_detail::folderProcess(entry->path().filename().string(), benchmark);
      std::error_code ignored;
      if (pid > 0 && pid != getpid() && entry->is_directory(ignored) && scratch_detail::processGone(pid) &&
          !std::filesystem::exists(entry->path() / kKeptMark, ignored))
        std::filesystem::remove_all(entry->path(), ignored);
    }
  }

  static constexpr const char* kKeptMark = ".kept";

  std::string m_folder;
  int m_slot = -1;
  bool m_kept = false;
};

}  // namespace bench
