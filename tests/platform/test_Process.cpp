// Splitting command lines and starting programs that report their start-up
// through their control service.
#include "Process.h"

#include "AppWindows.h"
#include "AtomicFile.h"
#include "LocalIpc.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace {

TEST(SplitCommandLineTest, PlatformRules) {
  struct {
    const char *Line;
    std::vector<std::string> Argv;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog", {"prog"}},
      {"  prog  a   b ", {"prog", "a", "b"}},
      {"\"/opt/My Programs/ro da\" \"C:\\Help Files\\x.chm\" 10",
       {"/opt/My Programs/ro da", "C:\\Help Files\\x.chm", "10"}},
      {"\"C:\\dir\\\" arg", {"C:\\dir\\", "arg"}},  // no escapes in the program
      {"p a\\\\b \\\\\"c d\"", {"p", "a\\\\b", "\\c d"}},
      {"p \\\"q\\\"", {"p", "\"q\""}},
      {"p \"a \"\" b\"", {"p", "a \" b"}},
      {"p \"\"", {"p", ""}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p\ta\tb", {"p", "a", "b"}},
      {"p $(rm -rf x) ; `y` | z", {"p", "$(rm", "-rf", "x)", ";", "`y`", "|", "z"}},
  };
  for (const auto &c : cases) EXPECT_EQ(SplitCommandLine(c.Line), c.Argv) << c.Line;
  // cp1252 becomes the file system's UTF-8.
  EXPECT_EQ(SplitCommandLine(A("\"/tmp/Größe\" ä")), (std::vector<std::string>{"/tmp/Größe", "ä"}));
}

class ProcessTest : public ::testing::Test {
protected:
  void SetUp() override { setenv("XDG_RUNTIME_DIR", FDir.Path().c_str(), 1); }
  void TearDown() override {
    for (auto &pi : FStarted) {
      kill(pi.Pid, SIGKILL);
      WaitForProcessExit(pi, 5000);
    }
    unsetenv("XDG_RUNTIME_DIR");
  }
  std::string Child(const std::string &args) { return std::string("\"") + RIZU_TEST_CHILD + "\" " + args; }
  void Track(const TProcessInformation &pi) { FStarted.push_back(pi); }
  static bool Answers(int pid) {
    LocalIpc::TFrameClient c;  // one attempt, no retries
    std::string reply;
    return c.Connect(ProcessServicePath(pid), 0) && c.Request("PING", reply, 2000) && reply == "ACK";
  }
  TempDir FDir;
  std::vector<TProcessInformation> FStarted;
};

TEST_F(ProcessTest, ArgumentsArriveAsSplit) {
  std::string out = FDir.File("args.txt");
  TProcessInformation pi;
  ASSERT_TRUE(SpawnProcess(Child("args \"" + out + "\" \"a b\" c\\\"d ;x"), pi));
  int code = -1;
  ASSERT_TRUE(WaitForProcessExit(pi, 10000, &code));
  EXPECT_EQ(code, 0);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(out, text));
  EXPECT_EQ(text, "a b\nc\"d\n;x\n");
}

TEST_F(ProcessTest, ReturnsOnceTheChildAnswers) {
  TProcessInformation pi;
  ASSERT_TRUE(StartProcessAndWait(Child("serve 300"), pi, 10000));
  Track(pi);
  EXPECT_GT(pi.Pid, 0);
  EXPECT_TRUE(Answers(pi.Pid));
}

TEST_F(ProcessTest, GivesUpAfterItsBoundWhenTheChildNeverAnswers) {
  TProcessInformation pi;
  ASSERT_TRUE(StartProcessAndWait(Child("silent 20000"), pi, 300));
  Track(pi);
  EXPECT_TRUE(ProcessIsRunning(pi.Pid));  // still running: the wait ended by its bound
  EXPECT_FALSE(Answers(pi.Pid));
}

TEST_F(ProcessTest, AChildThatEndsAtOnceEndsTheWait) {
  TProcessInformation pi;
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(StartProcessAndWait(Child("exit 3"), pi, 120000));
  auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(waited, std::chrono::seconds(60));  // far below the bound
  int code = -1;
  ASSERT_TRUE(WaitForProcessExit(pi, 10000, &code));
  EXPECT_EQ(code, 3);
}

TEST_F(ProcessTest, ProgramsThatCannotStartReportFailure) {
  TProcessInformation pi;
  EXPECT_FALSE(SpawnProcess("", pi));
  EXPECT_FALSE(SpawnProcess("\"" + FDir.File("no such program") + "\" x", pi));
  EXPECT_FALSE(StartProcessAndWait(FDir.File("missing"), pi, 100));
  EXPECT_EQ(pi.Pid, 0);
  std::string plain = FDir.File("not-executable");
  ASSERT_TRUE(WriteFileAtomic(plain, "#!/bin/sh\n", 0644));
  EXPECT_FALSE(SpawnProcess(plain, pi));
}

}  // namespace
