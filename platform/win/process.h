#pragma once
// Starting another program and waiting for it with a time-out.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform::win {

class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  // Reaps the child if it has finished; a running child is left running.
  ~Process();

  // Starts argv[0] (looked up on PATH when it has no '/'), optionally in
  // workingFolder. False, with error() set, when it cannot be started.
  bool start(const std::vector<std::string>& argv, const std::filesystem::path& workingFolder = {});

  // Waits up to timeoutMs (kInfinite for no limit). True once the child ended.
  bool wait(std::uint32_t timeoutMs);
  bool running();
  // The exit code once ended; a child killed by signal n gives 128 + n.
  std::optional<int> exitCode() const { return m_exitCode; }
  void kill();
  const std::string& error() const { return m_error; }

 private:
  bool reap(bool block);

  pid_t m_pid = -1;
  std::optional<int> m_exitCode;
  std::string m_error;
};

// Runs a program to its end (or the time-out) and returns its exit code;
// nullopt when it could not start or did not finish in time (it is killed then).
std::optional<int> runProcess(const std::vector<std::string>& argv, std::uint32_t timeoutMs,
                              const std::filesystem::path& workingFolder = {});

}  // namespace platform::win
