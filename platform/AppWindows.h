// The window finder's store and the per-process control service.
//
// Every process built on this layer registers its top-level windows in the
// folder <runtime>/windows (mode 0700): one small file per window with its
// class name, title, visibility and owning process. Entries of processes
// that have ended are ignored and removed. Each process also serves
// <runtime>/proc/<pid> (frames as the DDE-style services): "PING" is
// answered "ACK" once the process is ready for input, "ACTIVATE <hwnd>"
// brings that window of the process to the front.
#pragma once

#include "SysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>

// A window handle of this layer; 0 is no window. The owning process id is
// in the high bits, so a handle is unique among all running processes.
using HWND = uint64_t;

struct TAppWindowInfo {
  HWND Handle = 0;
  AnsiString ClassName;
  AnsiString Title;
  bool Visible = false;
  int Pid = 0;
};

// The process that registered the window (from the handle alone).
int AppWindowProcess(HWND hwnd);

// A window's entry in the registry folder, as written and as read back.
// Reading fills Info (its Handle with hwnd) and StartTime (the owning
// process's start time, 0 when unknown); False for an entry without class,
// title or process id, or whose process is not the one in the handle.
std::string FormatAppWindowEntry(const TAppWindowInfo &Info, uint64_t StartTime);
bool ParseAppWindowEntry(const std::string &Text, HWND hwnd, TAppWindowInfo &Info, uint64_t &StartTime);

// 0 when the window registry is not usable.
HWND RegisterAppWindow(const AnsiString &ClassName, const AnsiString &Title, bool Visible = false);
bool SetAppWindowTitle(HWND hwnd, const AnsiString &Title);
bool SetAppWindowVisible(HWND hwnd, bool Visible);
void UnregisterAppWindow(HWND hwnd);
// False for an unknown window or one of a process that has ended.
bool GetAppWindowInfo(HWND hwnd, TAppWindowInfo &Info);

// Calls the callback for every registered window of a running process (by
// process, each process's in the order of registration) until it returns
// False.
using TEnumAppWindowsProc = bool (*)(HWND hwnd, const AnsiString &ClassName, const AnsiString &Title,
                                     intptr_t Param);
void EnumAppWindows(TEnumAppWindowsProc Proc, intptr_t Param);
void EnumAppWindows(const std::function<bool(HWND, const AnsiString &, const AnsiString &)> &Callback);

// Asks the owning process to restore and raise the window; True when it
// answered within the bound.
bool ActivateAppWindow(HWND hwnd, uint32_t TimeoutMs = 2000);

// True while the process exists and has not ended (a zombie has ended).
bool ProcessIsRunning(int pid);
// Pings <runtime>/proc/<pid> until it answers (True), the process has
// ended or the bound has passed (False).
bool WaitForProcessReady(int pid, uint32_t TimeoutMs);

// The control service of this process. Driven by the Qt event loop of the
// thread that calls Start; the GUI layer starts it once the program is ready
// for input and installs OnActivate.
class TProcessService {
public:
  TProcessService();
  ~TProcessService();
  TProcessService(const TProcessService &) = delete;
  TProcessService &operator=(const TProcessService &) = delete;

  // Restores a minimised window and brings it to the front; True when done.
  std::function<bool(HWND)> OnActivate;

  bool Start();
  void Stop();
  bool Active() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The socket of a process's control service (empty when unusable).
std::string ProcessServicePath(int pid);
