// The program ROdaVidi as the main program meets it: started without a
// client it ends by itself; a client opens and closes the help through its
// service and the launcher ends after the client has gone; a second copy
// ends at once while the first keeps serving, also from a folder with a
// long path. Each test waits for the events it checks (an exit, a window),
// with generous bounds, and asserts no times.
#include "ProgramTestEnv.h"

#include "AppWindows.h"
#include "Dde.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

constexpr int ExitBoundMs = 60000;

const char *const FixtureBook = R"(<helpbook title="Launcher Fixture Help">
<topic id="start" title="Start">start page</topic>
<topic id="main" context="10" title="Main window">main</topic>
</helpbook>
)";

class LauncherTest : public ::testing::Test {
protected:
  void SetUp() override {
    FBook = FData.File("book.chm");
    QFile f(QString::fromStdString(FBook));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(FixtureBook);
  }

  void TearDown() override {
    for (auto &l : FLinks) l->Close();
  }

  QProcess *Start(const std::string &exe = RIZU_HELP_LAUNCHER_EXE) {
    QProcess *p = FPrograms.Start(QString::fromStdString(exe));
    EXPECT_NE(p, nullptr);
    return p;
  }

  // A launcher with a client connected to it. A launcher that ends before
  // the client reached it (it does so when nobody connects within its first
  // tick) is started again.
  QProcess *StartServing(TDdeClientLink *&link, const std::string &exe = RIZU_HELP_LAUNCHER_EXE) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      QProcess *p = Start(exe);
      if (!p) break;
      const int pid = static_cast<int>(p->processId());
      auto l = std::make_unique<TDdeClientLink>();
      if (WaitForProcessReady(pid, 20000) && l->Connect("ROdaVidi", "ROdaVidi", 5000)) {
        link = l.get();
        FLinks.push_back(std::move(l));
        return p;
      }
      p->waitForFinished(ExitBoundMs);
    }
    ADD_FAILURE() << "no launcher could be reached";
    link = nullptr;
    return nullptr;
  }

  static bool WaitFor(const std::function<bool()> &cond, int ms = 20000) { return WaitForOtherProcess(cond, ms); }

  // Waits for a second copy to end and tells whether it ever showed itself
  // as a running launcher (its application window titled with its path)
  // meanwhile. One that failed to recognise its twin would, for the second
  // until its first tick.
  bool EndsWithoutServing(QProcess *p, const std::string &exe) {
    if (!p) return false;
    // The title holds the path the program reads of itself: links resolved.
    const QString title = QString::fromStdString(std::filesystem::canonical(exe).string());
    bool served = false;
    QElapsedTimer t;
    t.start();
    while (!p->waitForFinished(10) && t.elapsed() < ExitBoundMs)
      if (Windows(p->processId(), "TApplication").contains(title)) served = true;
    EXPECT_EQ(p->state(), QProcess::NotRunning);
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    return !served;
  }

  // Windows of class ClassName registered by pid, with their titles.
  static QStringList Windows(qint64 pid, const char *className) {
    QStringList out;
    EnumAppWindows([&](HWND h, const AnsiString &cls, const AnsiString &title) {
      if (cls == className && AppWindowProcess(h) == pid) out << QString::fromStdString(title);
      return true;
    });
    return out;
  }

  TempDir FData;
  // The window finder and the DDE client of this test process look into
  // the launcher's runtime folder. Declared after FData: the launchers end
  // before their folders go.
  TProgramTestEnv FPrograms;
  std::string FBook;
  std::vector<std::unique_ptr<TDdeClientLink>> FLinks;
};

TEST_F(LauncherTest, WithoutAClientItEndsByItself) {
  QProcess *p = Start();
  ASSERT_TRUE(p->waitForFinished(ExitBoundMs));
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 0);
}

TEST_F(LauncherTest, OpensAndClosesTheHelpForAClientAndEndsAfterIt) {
  TDdeClientLink *link = nullptr;
  QProcess *p = StartServing(link);
  ASSERT_NE(p, nullptr);
  const qint64 pid = p->processId();
  // Its application window is titled with its full path.
  EXPECT_EQ(Windows(pid, "TApplication"),
            QStringList{QString::fromStdString(std::filesystem::canonical(RIZU_HELP_LAUNCHER_EXE).string())});
  EXPECT_TRUE(Windows(pid, "THelpViewer").isEmpty());

  ASSERT_TRUE(link->ExecuteMacro(FBook + "\r\n10"));
  ASSERT_TRUE(WaitFor([&] { return Windows(pid, "THelpViewer") == QStringList{"Launcher Fixture Help"}; }));
  // A second request for the same book keeps the one window, and "exit"
  // in lower case closes nothing: once a request for another book (handled
  // in order, after them) has opened its window, there are exactly two.
  const std::string other = FData.File("other.chm");
  {
    QFile f(QString::fromStdString(other));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(FixtureBook).replace("Launcher Fixture Help", "Other Help"));
  }
  ASSERT_TRUE(link->ExecuteMacro(FBook + "\r\n11"));
  ASSERT_TRUE(link->ExecuteMacro("exit"));
  ASSERT_TRUE(link->ExecuteMacro(other + "\r\n10"));
  ASSERT_TRUE(WaitFor([&] { return Windows(pid, "THelpViewer").contains("Other Help"); }));
  QStringList viewers = Windows(pid, "THelpViewer");
  viewers.sort();
  EXPECT_EQ(viewers, (QStringList{"Launcher Fixture Help", "Other Help"}));
  ASSERT_TRUE(link->ExecuteMacro("Exit"));
  ASSERT_TRUE(WaitFor([&] { return Windows(pid, "THelpViewer").isEmpty(); }));
  // Without help windows it keeps serving while the conversation is open.
  EXPECT_EQ(p->state(), QProcess::Running);

  link->Close();
  ASSERT_TRUE(p->waitForFinished(ExitBoundMs));
  EXPECT_EQ(p->exitCode(), 0);
}

TEST_F(LauncherTest, ASecondCopyEndsAtOnceWhileTheFirstServes) {
  TDdeClientLink *link = nullptr;
  QProcess *first = StartServing(link);
  ASSERT_NE(first, nullptr);
  QProcess *second = Start();
  EXPECT_TRUE(EndsWithoutServing(second, std::filesystem::canonical(RIZU_HELP_LAUNCHER_EXE).string()));

  EXPECT_EQ(first->state(), QProcess::Running);
  ASSERT_TRUE(link->ExecuteMacro(FBook + "\r\n10"));
  EXPECT_TRUE(WaitFor([&] { return Windows(first->processId(), "THelpViewer").size() == 1; }));
}

TEST_F(LauncherTest, ALauncherInADeepFolderRecognisesItsTwin) {
  std::string folder = FData.Path();
  while (folder.size() <= 160) folder += "/a-folder-with-a-rather-long-name-for-the-launcher";
  std::filesystem::create_directories(folder);
  const std::string exe = folder + "/ROdaVidi";
  ASSERT_GT(exe.size(), 127u);
  if (link(RIZU_HELP_LAUNCHER_EXE, exe.c_str()) != 0) {
    std::filesystem::copy_file(RIZU_HELP_LAUNCHER_EXE, exe);
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  }

  TDdeClientLink *link = nullptr;
  QProcess *first = StartServing(link, exe);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Windows(first->processId(), "TApplication"),
            QStringList{QString::fromStdString(std::filesystem::canonical(exe).string())});

  QProcess *twin = Start(exe);
  EXPECT_TRUE(EndsWithoutServing(twin, exe));
  EXPECT_EQ(first->state(), QProcess::Running);
  ASSERT_TRUE(link->ExecuteMacro(FBook + "\r\n10"));
  EXPECT_TRUE(WaitFor([&] { return Windows(first->processId(), "THelpViewer").size() == 1; }));
}

}  // namespace
