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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A DDE service with the topics "System" and "Open", living in its own
// thread for the duration of a test; macros beginning with "[ok]" succeed.
class TDdeServer {
public:
  explicit TDdeServer(const AnsiString &service) : FService(service) {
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
