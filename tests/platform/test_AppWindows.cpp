// The window registry and the per-process control service.
#include "AppWindows.h"

#include "AtomicFile.h"
#include "LocalIpc.h"
#include "Process.h"
#include "ServiceThread.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class AppWindowsTest : public ::testing::Test {
protected:
  void SetUp() override { setenv("XDG_RUNTIME_DIR", FDir.Path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
  std::vector<TAppWindowInfo> All() {
    std::vector<TAppWindowInfo> out;
    EnumAppWindows([&](HWND h, const AnsiString &, const AnsiString &) {
      TAppWindowInfo info;
      if (GetAppWindowInfo(h, info)) out.push_back(info);
      return true;
    });
    return out;
  }
  TempDir FDir;
};

// The id of a process that has ended and been collected.
int DeadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status;
  waitpid(pid, &status, 0);
  return pid;
}

TEST_F(AppWindowsTest, RegisterRetitleAndUnregister) {
  HWND a = RegisterAppWindow("TApplication", A("RIzu – Röntgen"));
  HWND b = RegisterAppWindow("TMainForm", "Main", true);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(AppWindowProcess(a), getpid());
  auto all = All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].Handle, a);
  EXPECT_EQ(all[0].ClassName, "TApplication");
  EXPECT_EQ(all[0].Title, A("RIzu – Röntgen"));
  EXPECT_FALSE(all[0].Visible);
  EXPECT_TRUE(all[1].Visible);
  EXPECT_EQ(all[1].Pid, getpid());

  EXPECT_TRUE(SetAppWindowTitle(a, "Line\r\nbreak=%"));
  EXPECT_TRUE(SetAppWindowVisible(a, true));
  TAppWindowInfo info;
  ASSERT_TRUE(GetAppWindowInfo(a, info));
  EXPECT_EQ(info.Title, "Line\r\nbreak=%");
  EXPECT_TRUE(info.Visible);

  // The callback ends the enumeration.
  int calls = 0;
  EnumAppWindows([&](HWND, const AnsiString &, const AnsiString &) { return ++calls < 1; });
  EXPECT_EQ(calls, 1);

  UnregisterAppWindow(a);
  EXPECT_FALSE(GetAppWindowInfo(a, info));
  EXPECT_FALSE(SetAppWindowTitle(a, "gone"));
  ASSERT_EQ(All().size(), 1u);
  UnregisterAppWindow(b);
  EXPECT_TRUE(All().empty());
}

TEST_F(AppWindowsTest, EntriesOfEndedProcessesAreIgnoredAndRemoved) {
  std::string dir = LocalIpc::RuntimeSubDir("windows");
  ASSERT_FALSE(dir.empty());
  int dead = DeadPid();
  HWND fake = (static_cast<HWND>(dead) << 24) | 1;
  std::string file = dir + "/" + std::to_string(fake);
  ASSERT_TRUE(WriteFileAtomic(file, "class=TApplication\ntitle=RIzu\nvisible=1\npid=" + std::to_string(dead) +
                                        "\nstart=0\n"));
  // An entry whose process id is alive but belongs to a later process.
  HWND reused = (static_cast<HWND>(getpid()) << 24) | 0xFFFFFF;
  ASSERT_TRUE(WriteFileAtomic(dir + "/" + std::to_string(reused),
                              "class=TApplication\ntitle=RIzu\nvisible=1\npid=" + std::to_string(getpid()) +
                                  "\nstart=1\n"));
  // Damaged files of an ended process.
  HWND damaged = (static_cast<HWND>(dead) << 24) | 2;
  ASSERT_TRUE(WriteFileAtomic(dir + "/" + std::to_string(damaged), "\x01\x02garbage"));
  HWND own = RegisterAppWindow("TApplication", "RIzu");

  auto all = All();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].Handle, own);
  EXPECT_NE(access(file.c_str(), F_OK), 0);
  EXPECT_NE(access((dir + "/" + std::to_string(damaged)).c_str(), F_OK), 0);
  TAppWindowInfo info;
  EXPECT_FALSE(GetAppWindowInfo(fake, info));
  EXPECT_FALSE(ActivateAppWindow(fake, 200));
}

TEST_F(AppWindowsTest, WindowLeftByAnEndedChildIsIgnored) {
  TProcessInformation pi;
  ASSERT_TRUE(SpawnProcess(std::string("\"") + RIZU_TEST_CHILD + "\" window TApplication ChildTitle", pi));
  int code = -1;
  ASSERT_TRUE(WaitForProcessExit(pi, 10000, &code));
  EXPECT_EQ(code, 0);
  // Its entry was left behind, but the process has ended.
  std::string dir = LocalIpc::RuntimeSubDir("windows");
  auto entries = [&] {
    int n = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
    return n;
  };
  EXPECT_EQ(entries(), 1);
  EXPECT_TRUE(All().empty());
  EXPECT_EQ(entries(), 0);
}

TEST_F(AppWindowsTest, ActivateReachesTheOwningProcessService) {
  std::atomic<HWND> activated{0};
  TProcessService service;
  service.OnActivate = [&](HWND h) {
    activated = h;
    return true;
  };
  TServiceThread thread([&] { return service.Start(); }, [&] { service.Stop(); });
  ASSERT_TRUE(thread.Started());
  EXPECT_TRUE(WaitForProcessReady(getpid(), 5000));
  HWND w = RegisterAppWindow("TApplication", "RIzu");
  EXPECT_TRUE(ActivateAppWindow(w));
  EXPECT_EQ(activated.load(), w);

  // Unknown or malformed requests are refused.
  LocalIpc::TFrameClient c;
  std::string reply;
  ASSERT_TRUE(c.Connect(ProcessServicePath(getpid()), 2000));
  EXPECT_TRUE(c.Request("ACTIVATE 12345", reply, 2000));
  EXPECT_EQ(reply, "NAK");
  EXPECT_TRUE(c.Request("ACTIVATE x1", reply, 2000));
  EXPECT_EQ(reply, "NAK");
  EXPECT_TRUE(c.Request("PING", reply, 2000));
  EXPECT_EQ(reply, "ACK");
  EXPECT_FALSE(c.Request("HELLO", reply, 2000));  // malformed: closed
  // A second service of the same process cannot start.
  TProcessService second;
  EXPECT_FALSE(second.Start());
}

TEST_F(AppWindowsTest, ReadinessOfProcessesThatCannotAnswer) {
  EXPECT_FALSE(WaitForProcessReady(DeadPid(), 5000));
  EXPECT_FALSE(WaitForProcessReady(getpid(), 50));  // alive, no service
  EXPECT_TRUE(ProcessIsRunning(getpid()));
  EXPECT_FALSE(ProcessIsRunning(0));
}

}  // namespace
