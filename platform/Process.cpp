#include "Process.h"

#include <sys/resource.h>

#include "AppWindows.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::vector<std::string> SplitCommandLine(const AnsiString &CommandLine) {
  std::vector<std::string> argv;
  const std::string &s = CommandLine;
  size_t i = 0, n = s.size();
  while (i < n && IsBlank(s[i])) ++i;
  if (i >= n) return argv;
  // The program: no escapes, a quote only toggles blanks' meaning.
  std::string prog;
  bool quoted = false;
  while (i < n && (quoted || !IsBlank(s[i]))) {
    if (s[i] == '"')
      quoted = !quoted;
    else
      prog += s[i];
    ++i;
  }
  argv.push_back(Cp1252ToUtf8(prog));
  // The arguments.
  for (;;) {
    while (i < n && IsBlank(s[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool inQuotes = false;
    while (i < n && (inQuotes || !IsBlank(s[i]))) {
      if (s[i] == '\\') {
        size_t bs = 0;
        while (i < n && s[i] == '\\') {
          ++bs;
          ++i;
        }
        if (i < n && s[i] == '"') {
          arg.append(bs / 2, '\\');
          if (bs % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(bs, '\\');
        }
        continue;
      }
      if (s[i] == '"') {
        if (inQuotes && i + 1 < n && s[i + 1] == '"') {
          arg += '"';  // "" inside quotes is one quote
          i += 2;
          continue;
        }
        inQuotes = !inQuotes;
        ++i;
        continue;
      }
      arg += s[i++];
    }
    argv.push_back(Cp1252ToUtf8(arg));
  }
  return argv;
}

bool SpawnProcess(const AnsiString &CommandLine, TProcessInformation &Info) {
  Info = {};
  std::vector<std::string> args = SplitCommandLine(CommandLine);
  if (args.empty() || args[0].empty()) return false;
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // No handles of this process go to the new one beyond the standard three.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t pid = 0;
  bool hasSlash = args[0].find('/') != std::string::npos;
  int r = hasSlash ? posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ)
                   : posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (r != 0) return false;
  Info.Pid = pid;
  return true;
}

bool StartProcessAndWait(const AnsiString &CommandLine, TProcessInformation &Info, uint32_t ReadyTimeoutMs) {
  if (!SpawnProcess(CommandLine, Info)) return false;
  WaitForProcessReady(Info.Pid, ReadyTimeoutMs);
  return true;
}

bool WaitForProcessExit(const TProcessInformation &Info, uint32_t TimeoutMs, int *ExitCode) {
  if (Info.Pid <= 0) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(Info.Pid, &status, WNOHANG);
    if (r == Info.Pid) {
      if (ExitCode) *ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    if (r < 0 && errno != EINTR) return false;  // not a child of this process
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ReleaseProcess(TProcessInformation &Info) {
  if (Info.Pid > 0) {
    pid_t pid = Info.Pid;
    std::thread([pid] {
      int status;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  Info = {};
}

bool SetProcessPriorityHigh(bool high) { return ::setpriority(PRIO_PROCESS, 0, high ? -10 : 0) == 0; }
