/*
 * Runs child programs through posix_spawnp and collects their exit codes with waitpid. A positive
 * m_pid marks a child not yet collected; reap turns its wait status into m_exitCode and sets m_pid
 * back to -1, and wait, running, kill, the destructor and move assignment all go through it.
 * runProcess chains start, wait and, after a time-out, kill.
 */
#include "platform/win/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/win/sync.h"

extern char** environ;

namespace platform::win {

Process::Process(Process&& other) noexcept
    : m_pid(other.m_pid), m_exitCode(other.m_exitCode), m_error(std::move(other.m_error)) {
  // The source gives up the pid, so its destructor does not collect a child that now belongs to
  // this object.
  other.m_pid = -1;
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    if (m_pid > 0) reap(false);
    m_pid = other.m_pid;
    m_exitCode = other.m_exitCode;
    m_error = std::move(other.m_error);
    other.m_pid = -1;
  }
  return *this;
}

Process::~Process() {
  if (m_pid > 0) reap(false);
}

bool Process::start(const std::vector<std::string>& argv, const std::filesystem::path& workingFolder) {
  m_error.clear();
  m_exitCode.reset();
  if (argv.empty()) {
    m_error = "no program given";
    return false;
  }
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    m_error = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return false;
  }
  m_pid = pid;
  // posix_spawnp reports a missing program only through the child's exit code 127.
  return true;
}

bool Process::reap(bool block) {
  if (m_pid <= 0) return m_exitCode.has_value();
  int status = 0;
  pid_t rc;
  // EINTR says nothing about the child, so the call is repeated. A result of 0 comes only with
  // WNOHANG and means the child is still running.
  do rc = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
  while (rc < 0 && errno == EINTR);
  if (rc == 0) return false;
  // A pid that cannot be waited for counts as ended with code -1; otherwise the loop in wait would
  // poll it until the deadline.
  if (rc < 0) {
    m_pid = -1;
    m_exitCode = -1;
    return true;
  }
  // A child that returns 3 gives 3; one ended by SIGKILL (9) gives 137.
  m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  m_pid = -1;
  return true;
}

bool Process::wait(std::uint32_t timeoutMs) {
  if (m_pid <= 0) return m_exitCode.has_value();
  if (timeoutMs == kInfinite) return reap(true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The pause doubles from 200 µs up to 20 ms. Since reap runs before the deadline test, a
  // time-out of 0 still polls once.
  auto pause = std::chrono::microseconds(200);
  while (!reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  return true;
}

bool Process::running() { return m_pid > 0 && !reap(false); }

void Process::kill() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    reap(true);
  }
}

std::optional<int> runProcess(const std::vector<std::string>& argv, std::uint32_t timeoutMs,
                              const std::filesystem::path& workingFolder) {
  Process process;
  if (!process.start(argv, workingFolder)) return std::nullopt;
  if (!process.wait(timeoutMs)) {
    process.kill();
    return std::nullopt;
  }
  return process.exitCode();
}

}  // namespace platform::win
