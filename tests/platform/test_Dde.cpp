// DDE-style conversations: the server runs in a thread of its own with an
// event loop, the blocking client in the test's thread.
#include "Dde.h"

#include "LocalIpc.h"
#include "ServiceThread.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

extern char **environ;

namespace {

// A DDE service with the topics "System" and "Open", living in its own
// thread for the duration of a test; macros beginning with "[ok]" succeed.
class TDdeServer {
public:
  explicit TDdeServer(const AnsiString &service, uint32_t stallMs = 5000, uint32_t idleMs = 0, size_t maxUnread = 0)
      : FService(service) {
    FService.SetLimits(stallMs, 64, idleMs, maxUnread);
    FService.AddTopic("System");
    FService.AddTopic("Open");
    FService.OnExecute = [this](const AnsiString &topic, const AnsiString &macro) {
      std::lock_guard<std::mutex> lock(FMutex);
      FLog.push_back(topic + ":" + macro);
      if (macro == "throw") throw Exception("failed");
      return macro.rfind("[ok]", 0) == 0;
    };
    FThread = std::make_unique<TServiceThread>([this] { return FService.Start(); }, [this] { FService.Stop(); });
  }
  bool Started() const { return FThread->Started(); }
  std::vector<AnsiString> Log() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FLog;
  }

private:
  TDdeService FService;
  std::mutex FMutex;
  std::vector<AnsiString> FLog;
  std::unique_ptr<TServiceThread> FThread;
};

class DdeTest : public ::testing::Test {
protected:
  void SetUp() override { setenv("XDG_RUNTIME_DIR", FDir.Path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
  TempDir FDir;
};

TEST_F(DdeTest, ConnectAndExecute) {
  TDdeServer server("RIzu");
  ASSERT_TRUE(server.Started());
  TDdeClientLink link;
  ASSERT_TRUE(link.Connect("RIzu", "system"));  // topics ignore case
  EXPECT_TRUE(link.ExecuteMacro("[ok][open(\"C:\\a b\\x.xry\")]"));
  EXPECT_FALSE(link.ExecuteMacro("refused"));
  EXPECT_FALSE(link.ExecuteMacro("throw"));  // a failing handler is a refusal
  AnsiString bytes = A("[ok]ä\x01\r\n");
  EXPECT_TRUE(link.ExecuteMacro(bytes));
  EXPECT_TRUE(link.Connected());
  link.Close();
  auto log = server.Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "System:[ok][open(\"C:\\a b\\x.xry\")]");
  EXPECT_EQ(log[3], "System:" + bytes);
}

TEST_F(DdeTest, UnknownTopicOrServiceIsRefused) {
  TDdeServer server("RIzu");
  ASSERT_TRUE(server.Started());
  TDdeClientLink link;
  EXPECT_FALSE(link.Connect("RIzu", "Nothing"));
  EXPECT_FALSE(link.Connected());
  EXPECT_FALSE(link.ExecuteMacro("[ok]"));
  EXPECT_FALSE(link.Connect("Other", "System", 200));
  EXPECT_FALSE(link.Connect("../RIzu", "System", 200));
  EXPECT_TRUE(link.Connect("RIzu", "Open"));
}

// Sends raw bytes on a fresh connection and tells whether the server then
// closed it (reading gives end of file).
bool ServerCloses(const std::string &path, const std::string &bytes) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    close(fd);
    return false;
  }
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[64];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) {
  }
  close(fd);
  return n == 0;
}

std::string Frame(const std::string &payload) {
  uint32_t n = static_cast<uint32_t>(payload.size());
  std::string f{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                static_cast<char>(n)};
  return f + payload;
}

TEST_F(DdeTest, MalformedOrOversizedFramesCloseOnlyThatConnection) {
  TDdeServer server("RIzu");
  ASSERT_TRUE(server.Started());
  std::string path = DdeSocketPath("RIzu");
  struct {
    const char *What;
    std::string Bytes;
  } cases[] = {
      {"length above 65536", std::string("\x00\x01\x00\x01", 4) + "CONNECT System"},
      {"huge length", std::string("\xff\xff\xff\xff", 4)},
      {"empty frame", std::string(4, '\0')},
      {"first frame not CONNECT", Frame("EXECUTE x")},
      {"unknown command after CONNECT", Frame("CONNECT System") + Frame("POKE x")},
  };
  for (const auto &c : cases) {
    EXPECT_TRUE(ServerCloses(path, c.Bytes)) << c.What;
    TDdeClientLink link;  // the server still serves the next client
    ASSERT_TRUE(link.Connect("RIzu", "System")) << c.What;
    EXPECT_TRUE(link.ExecuteMacro("[ok]")) << c.What;
  }
  // The largest allowed frame is taken.
  TDdeClientLink link;
  ASSERT_TRUE(link.Connect("RIzu", "System"));
  EXPECT_TRUE(link.ExecuteMacro("[ok]" + std::string(65536 - 12, 'x')));
  EXPECT_FALSE(link.ExecuteMacro("[ok]" + std::string(65536, 'x')));  // too long to send
  EXPECT_TRUE(link.ExecuteMacro("[ok]"));
}

TEST_F(DdeTest, AStalledFrameIsDroppedWhileAnIdleConversationStays) {
  TDdeServer server("RIzu", 100);
  ASSERT_TRUE(server.Started());
  TDdeClientLink idle;
  ASSERT_TRUE(idle.Connect("RIzu", "System"));
  std::string path = DdeSocketPath("RIzu");
  struct {
    const char *What;
    std::string Bytes;
  } cases[] = {
      {"nothing", ""},
      {"half a length", std::string(2, '\0')},
      {"part of the first frame", Frame("CONNECT System").substr(0, 9)},
      {"part of a later frame", Frame("CONNECT System") + Frame("EXECUTE [ok]").substr(0, 6)},
  };
  for (const auto &c : cases) EXPECT_TRUE(ServerCloses(path, c.Bytes)) << c.What;
  // Idle for longer than the stalled ones, between whole frames.
  EXPECT_TRUE(idle.ExecuteMacro("[ok]"));
}

TEST_F(DdeTest, AConversationSilentForLongEnds) {
  TDdeServer server("RIzu", 5000, 300);
  ASSERT_TRUE(server.Started());
  TDdeClientLink link;
  ASSERT_TRUE(link.Connect("RIzu", "System"));
  // Spoken within the time, the conversation goes on.
  for (int i = 0; i < 3; ++i) {
    usleep(100000);
    EXPECT_TRUE(link.ExecuteMacro("[ok]")) << i;
  }
  usleep(800000);
  EXPECT_FALSE(link.ExecuteMacro("[ok]", 1000));
  EXPECT_TRUE(link.Connect("RIzu", "System"));
  EXPECT_TRUE(link.ExecuteMacro("[ok]"));
}

TEST_F(DdeTest, AClientThatNeverReadsItsAnswersIsDropped) {
  TDdeServer server("RIzu", 5000, 0, 4096);
  ASSERT_TRUE(server.Started());
  const std::string path = DdeSocketPath("RIzu");
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  const std::string execute = Frame("EXECUTE [ok]");
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += execute;
  bool refused = send(fd, Frame("CONNECT System").data(), 18, MSG_NOSIGNAL) != 18;
  // Sending without reading: the answers pile up until the server ends
  // the conversation (far below what is sent here).
  for (int i = 0; i < 1000 && !refused; ++i)
    refused = send(fd, burst.data(), burst.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(burst.size());
  close(fd);
  EXPECT_TRUE(refused);
  // The service goes on answering others.
  TDdeClientLink link;
  ASSERT_TRUE(link.Connect("RIzu", "System"));
  EXPECT_TRUE(link.ExecuteMacro("[ok]"));
}

// The service in a child process that may hold only a few file handles,
// flooded with connections from this process.
class TChildService {
public:
  TChildService(const std::string &service, int handles, int stallMs, int conversations) {
    std::vector<std::string> args{RIZU_TEST_CHILD, "dde", service, std::to_string(handles),
                                  std::to_string(stallMs), std::to_string(conversations)};
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&FPid, RIZU_TEST_CHILD, nullptr, nullptr, argv.data(), environ) != 0) FPid = -1;
  }
  ~TChildService() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  bool Running() const { return FPid > 0 && waitpid(FPid, nullptr, WNOHANG) == 0; }

private:
  pid_t FPid = -1;
};

// A connection that sends bytes and stays open; -1 when it was refused.
int Flooder(const std::string &path, const std::string &bytes) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return fd;
}

TEST_F(DdeTest, AFloodOfConnectionsBeyondTheFileHandlesLeavesTheServiceAnswering) {
  constexpr int Handles = 40;
  struct {
    const char *What;
    std::string Bytes;
    int Conversations;  // more than the handles allow, or fewer
  } cases[] = {
      {"silent connections", "", 1000},
      {"stalled frames", std::string("\0\0\0\x20", 4) + "CONN", 1000},
      {"open conversations", Frame("CONNECT System"), 8},
      {"idle conversations beyond the handles", Frame("CONNECT System") + Frame("EXECUTE [ok]"), 1000},
  };
  for (const auto &c : cases) {
    TChildService child("Flood", Handles, 200, c.Conversations);
    TDdeClientLink link;
    for (int i = 0; i < 1000 && child.Running() && !link.Connect("Flood", "System", 100); ++i) usleep(10000);
    ASSERT_TRUE(link.Connected()) << c.What;
    link.Close();
    std::string path = DdeSocketPath("Flood");
    std::vector<int> flood;
    for (int i = 0; i < 4 * Handles; ++i)
      if (int fd = Flooder(path, c.Bytes); fd >= 0) flood.push_back(fd);
    EXPECT_EQ(flood.size(), 4u * Handles) << c.What;
    // The next good client, behind the whole flood, is answered.
    EXPECT_TRUE(link.Connect("Flood", "System", 30000)) << c.What;
    EXPECT_TRUE(link.ExecuteMacro("[ok]", 30000)) << c.What;
    EXPECT_TRUE(child.Running()) << c.What;
    for (int fd : flood) close(fd);
  }
}

TEST_F(DdeTest, ALiveServiceCannotBeTakenTwice) {
  TDdeServer server("RIzu");
  ASSERT_TRUE(server.Started());
  TDdeService second("RIzu");
  second.AddTopic("System");
  EXPECT_FALSE(second.Start());
  TDdeClientLink link;
  EXPECT_TRUE(link.Connect("RIzu", "System"));  // the first one still answers
  TDdeServer other("ROdaVidi");
  EXPECT_TRUE(other.Started());
}

TEST_F(DdeTest, AStaleSocketFileIsReplaced) {
  std::string path = DdeSocketPath("RIzu");
  ASSERT_FALSE(path.empty());
  // A socket file whose server has gone.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  close(fd);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  {
    TDdeServer server("RIzu");
    ASSERT_TRUE(server.Started());
    TDdeClientLink link;
    ASSERT_TRUE(link.Connect("RIzu", "System"));
    EXPECT_TRUE(link.ExecuteMacro("[ok]"));
  }
  EXPECT_NE(stat(path.c_str(), &st), 0);  // a stopped server leaves no socket
  TDdeServer again("RIzu");
  EXPECT_TRUE(again.Started());
}

TEST_F(DdeTest, RuntimeFolderMustBePrivate) {
  std::string dde = FDir.Path() + "/dde";
  ASSERT_EQ(mkdir(dde.c_str(), 0755), 0);
  EXPECT_EQ(DdeSocketPath("RIzu"), "");
  TDdeService svc("RIzu");
  EXPECT_FALSE(svc.Start());
  ASSERT_EQ(chmod(dde.c_str(), 0700), 0);
  EXPECT_NE(DdeSocketPath("RIzu"), "");
  // A link in place of the folder is refused too.
  ASSERT_EQ(rmdir(dde.c_str()), 0);
  ASSERT_EQ(mkdir((FDir.Path() + "/elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(symlink((FDir.Path() + "/elsewhere").c_str(), dde.c_str()), 0);
  EXPECT_EQ(DdeSocketPath("RIzu"), "");
}

}  // namespace
