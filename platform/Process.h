// Starting another program from a single command-line text: the
// program path (quoted when it holds blanks) and its arguments. The line is
// split into argv (see SplitCommandLine) and the program is started
// directly, never through a shell.
#pragma once

#include "SysUtils.h"

#include <cstdint>
#include <string>
#include <vector>

struct TProcessInformation {
  int Pid = 0;
};

constexpr uint32_t DefaultProcessReadyTimeoutMs = 10000;

// argv of a command line, as UTF-8 texts. The program is everything up to
// the first blank, or between the first pair of quotes; the arguments follow
// the C runtime's rules (blanks separate outside quotes, "" and \" inside).
std::vector<std::string> SplitCommandLine(const AnsiString &CommandLine);

// Starts the program; False when the line is empty or the program could
// not be started (missing, not executable).
bool SpawnProcess(const AnsiString &CommandLine, TProcessInformation &Info);

// Starts the program and waits until it has finished its start-up (its
// control service answers), it has ended, or the bound has passed. True
// when the program was started, whatever the wait found.
bool StartProcessAndWait(const AnsiString &CommandLine, TProcessInformation &Info,
                         uint32_t ReadyTimeoutMs = DefaultProcessReadyTimeoutMs);

// Waits until a started program has ended (True, with its exit code, or
// 128 + signal) or the bound has passed (False).
bool WaitForProcessExit(const TProcessInformation &Info, uint32_t TimeoutMs, int *ExitCode = nullptr);

// Gives up the record: the program's end is collected in the background so
// that it leaves no zombie.
void ReleaseProcess(TProcessInformation &Info);

// Raises the process's scheduling priority (high) or sets it to normal;
// False when the system refused.
bool SetProcessPriorityHigh(bool high);
