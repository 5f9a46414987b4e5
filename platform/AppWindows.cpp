#include "AppWindows.h"

#include "AtomicFile.h"
#include "LocalIpc.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int HandleShift = 24;
std::atomic<uint32_t> gNextWindow{1};

// The process's start time in clock ticks since boot (0 when unknown) and
// its state letter; together with the id they tell a reused id apart.
bool ReadProcStat(int pid, uint64_t &startTime, char &state) {
  std::string text;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", text)) return false;
  std::string::size_type close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return false;
  // Fields after the name: state is the 3rd field, starttime the 22nd.
  std::vector<std::string> f;
  std::string::size_type pos = close + 2;
  while (pos < text.size() && f.size() < 20) {
    std::string::size_type sp = text.find(' ', pos);
    f.push_back(text.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos));
    if (sp == std::string::npos) break;
    pos = sp + 1;
  }
  if (f.size() < 20 || f[0].empty()) return false;
  state = f[0][0];
  startTime = std::strtoull(f[19].c_str(), nullptr, 10);
  return true;
}

uint64_t ProcessStartTime(int pid) {
  uint64_t t = 0;
  char s = 0;
  return ReadProcStat(pid, t, s) ? t : 0;
}

std::string WindowsDir() { return LocalIpc::RuntimeSubDir("windows"); }

std::string EntryFile(const std::string &dir, HWND hwnd) { return dir + "/" + std::to_string(hwnd); }

struct TEntry {
  TAppWindowInfo Info;
  uint64_t StartTime = 0;
};

std::string FormatEntry(const TEntry &e) { return FormatAppWindowEntry(e.Info, e.StartTime); }

bool ParseEntry(const std::string &text, HWND hwnd, TEntry &e) {
  return ParseAppWindowEntry(text, hwnd, e.Info, e.StartTime);
}

}  // namespace

std::string FormatAppWindowEntry(const TAppWindowInfo &Info, uint64_t StartTime) {
  const TEntry e{Info, StartTime};
  return "class=" + PercentEscape(e.Info.ClassName) + "\n" + "title=" + PercentEscape(e.Info.Title) + "\n" +
         "visible=" + (e.Info.Visible ? "1" : "0") + "\n" + "pid=" + std::to_string(e.Info.Pid) + "\n" +
         "start=" + std::to_string(e.StartTime) + "\n";
}

bool ParseAppWindowEntry(const std::string &text, HWND hwnd, TAppWindowInfo &Info, uint64_t &StartTime) {
  TEntry e;
  e.Info.Handle = hwnd;
  bool haveClass = false, haveTitle = false, havePid = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "class")
      haveClass = PercentUnescape(value, e.Info.ClassName);
    else if (key == "title")
      haveTitle = PercentUnescape(value, e.Info.Title);
    else if (key == "visible")
      e.Info.Visible = value == "1";
    else if (key == "pid")
      havePid = TryStrToInt(value, e.Info.Pid) && e.Info.Pid > 0;
    else if (key == "start")
      e.StartTime = std::strtoull(value.c_str(), nullptr, 10);
  }
  Info = e.Info;
  StartTime = e.StartTime;
  return haveClass && haveTitle && havePid && e.Info.Pid == AppWindowProcess(hwnd);
}

namespace {

// An entry is live while its process runs and is the same process that
// wrote it (not a later one that got the same id).
bool EntryIsLive(const TEntry &e) {
  if (!ProcessIsRunning(e.Info.Pid)) return false;
  if (e.StartTime == 0) return true;
  uint64_t now = ProcessStartTime(e.Info.Pid);
  return now == 0 || now == e.StartTime;
}

bool LoadEntry(const std::string &dir, HWND hwnd, TEntry &e) {
  std::string text;
  return ReadWholeFile(EntryFile(dir, hwnd), text) && ParseEntry(text, hwnd, e);
}

bool ChangeOwnEntry(HWND hwnd, const std::function<void(TEntry &)> &change) {
  if (AppWindowProcess(hwnd) != ::getpid()) return false;
  std::string dir = WindowsDir();
  TEntry e;
  if (dir.empty() || !LoadEntry(dir, hwnd, e)) return false;
  change(e);
  return WriteFileAtomic(EntryFile(dir, hwnd), FormatEntry(e), 0600);
}

// The live entries in registration order; files of ended processes and
// damaged files are removed.
std::vector<TAppWindowInfo> LiveWindows() {
  std::vector<TAppWindowInfo> out;
  std::string dir = WindowsDir();
  if (dir.empty()) return out;
  std::vector<HWND> handles;
  if (DIR *d = ::opendir(dir.c_str())) {
    while (dirent *de = ::readdir(d)) {
      std::string name = de->d_name;
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      handles.push_back(std::strtoull(name.c_str(), nullptr, 10));
    }
    ::closedir(d);
  }
  // Registration order: by process, then by the process's own counter.
  std::sort(handles.begin(), handles.end());
  for (HWND h : handles) {
    TEntry e;
    std::string text;
    if (!ReadWholeFile(EntryFile(dir, h), text)) continue;  // just unregistered
    if (!ParseEntry(text, h, e)) {
      // Damaged; only its own process could still rewrite it.
      if (!ProcessIsRunning(AppWindowProcess(h))) ::unlink(EntryFile(dir, h).c_str());
      continue;
    }
    if (!EntryIsLive(e)) {
      ::unlink(EntryFile(dir, h).c_str());
      continue;
    }
    out.push_back(e.Info);
  }
  return out;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int AppWindowProcess(HWND hwnd) { return static_cast<int>(hwnd >> HandleShift); }

HWND RegisterAppWindow(const AnsiString &ClassName, const AnsiString &Title, bool Visible) {
  std::string dir = WindowsDir();
  if (dir.empty()) return 0;
  uint32_t n = gNextWindow.fetch_add(1) & ((1u << HandleShift) - 1);
  if (n == 0) n = gNextWindow.fetch_add(1) & ((1u << HandleShift) - 1);
  HWND hwnd = (static_cast<HWND>(::getpid()) << HandleShift) | n;
  TEntry e;
  e.Info.Handle = hwnd;
  e.Info.ClassName = ClassName;
  e.Info.Title = Title;
  e.Info.Visible = Visible;
  e.Info.Pid = ::getpid();
  e.StartTime = ProcessStartTime(::getpid());
  if (!WriteFileAtomic(EntryFile(dir, hwnd), FormatEntry(e), 0600)) return 0;
  return hwnd;
}

bool SetAppWindowTitle(HWND hwnd, const AnsiString &Title) {
  return ChangeOwnEntry(hwnd, [&](TEntry &e) { e.Info.Title = Title; });
}

bool SetAppWindowVisible(HWND hwnd, bool Visible) {
  return ChangeOwnEntry(hwnd, [&](TEntry &e) { e.Info.Visible = Visible; });
}

void UnregisterAppWindow(HWND hwnd) {
  if (hwnd == 0 || AppWindowProcess(hwnd) != ::getpid()) return;
  std::string dir = WindowsDir();
  if (!dir.empty()) ::unlink(EntryFile(dir, hwnd).c_str());
}

bool GetAppWindowInfo(HWND hwnd, TAppWindowInfo &Info) {
  std::string dir = WindowsDir();
  TEntry e;
  if (hwnd == 0 || dir.empty() || !LoadEntry(dir, hwnd, e) || !EntryIsLive(e)) return false;
  Info = e.Info;
  return true;
}

void EnumAppWindows(TEnumAppWindowsProc Proc, intptr_t Param) {
  if (!Proc) return;
  for (const auto &w : LiveWindows())
    if (!Proc(w.Handle, w.ClassName, w.Title, Param)) return;
}

void EnumAppWindows(const std::function<bool(HWND, const AnsiString &, const AnsiString &)> &Callback) {
  if (!Callback) return;
  for (const auto &w : LiveWindows())
    if (!Callback(w.Handle, w.ClassName, w.Title)) return;
}

bool ProcessIsRunning(int pid) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  uint64_t t;
  char state = 0;
  if (ReadProcStat(pid, t, state)) return state != 'Z' && state != 'X' && state != 'x';
  return true;
}

std::string ProcessServicePath(int pid) {
  if (pid <= 0) return {};
  std::string dir = LocalIpc::RuntimeSubDir("proc");
  if (dir.empty()) return {};
  return dir + "/" + std::to_string(pid);
}

bool ActivateAppWindow(HWND hwnd, uint32_t TimeoutMs) {
  TAppWindowInfo info;
  if (!GetAppWindowInfo(hwnd, info)) return false;
  std::string path = ProcessServicePath(info.Pid);
  LocalIpc::TFrameClient c;
  std::string reply;
  return !path.empty() && c.Connect(path, TimeoutMs) &&
         c.Request("ACTIVATE " + std::to_string(hwnd), reply, TimeoutMs) && reply == "ACK";
}

bool WaitForProcessReady(int pid, uint32_t TimeoutMs) {
  std::string path = ProcessServicePath(pid);
  if (path.empty()) return false;
  int64_t deadline = NowMs() + TimeoutMs;
  for (;;) {
    if (!ProcessIsRunning(pid)) return false;
    int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    LocalIpc::TFrameClient c;
    std::string reply;
    uint32_t step = static_cast<uint32_t>(std::min<int64_t>(left, 500));
    if (c.Connect(path, step) && c.Request("PING", reply, step) && reply == "ACK") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(10, std::max<int64_t>(left, 1))));
  }
}

// ---------------------------------------------------------------------------
// TProcessService
// ---------------------------------------------------------------------------

struct TProcessService::TImpl {
  std::unique_ptr<LocalIpc::TFrameServer> Server;
};

TProcessService::TProcessService() : FImpl(std::make_unique<TImpl>()) {}
TProcessService::~TProcessService() { Stop(); }

bool TProcessService::Active() const { return FImpl->Server && FImpl->Server->Listening(); }

bool TProcessService::Start() {
  if (Active()) return true;
  std::string path = ProcessServicePath(::getpid());
  if (path.empty()) return false;
  using TReply = LocalIpc::TFrameServer::TReply;
  auto handler = [this](uint64_t, const std::string &frame) -> TReply {
    if (frame == "PING") return {"ACK", false, false};
    static const std::string activate = "ACTIVATE ";
    if (frame.compare(0, activate.size(), activate) == 0) {
      std::string num = frame.substr(activate.size());
      if (num.empty() || num.size() > 20 || num.find_first_not_of("0123456789") != std::string::npos)
        return {"NAK", false, false};
      HWND hwnd = std::strtoull(num.c_str(), nullptr, 10);
      TAppWindowInfo info;
      bool ok = false;
      if (AppWindowProcess(hwnd) == ::getpid() && GetAppWindowInfo(hwnd, info) && OnActivate) {
        try {
          ok = OnActivate(hwnd);
        } catch (...) {
          ok = false;
        }
      }
      return {ok ? "ACK" : "NAK", false, false};
    }
    return {{}, false, true};
  };
  auto server = std::make_unique<LocalIpc::TFrameServer>(handler);
  if (!server->Listen(path)) return false;
  FImpl->Server = std::move(server);
  return true;
}

void TProcessService::Stop() {
  if (FImpl->Server) {
    FImpl->Server->Close();
    FImpl->Server.reset();
  }
}
