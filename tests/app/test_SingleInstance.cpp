// Single instance with real processes: a second start while the first has
// not yet shown its main window ends at once; later starts run normally.
#include "ProgramTestEnv.h"

#include "AppWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
  QProcess *Start(int pauseMs) {
    QProcessEnvironment env = FPrograms.Environment();
    if (pauseMs > 0) env.insert("RIZU_TEST_STARTUP_PAUSE_MS", QString::number(pauseMs));
    QProcess *p = FPrograms.Start(RIZU_EXE, &env);
    EXPECT_NE(p, nullptr);
    return p;
  }

  // The title of the application window of pid, "" while it has none.
  static bool FindTitle(qint64 pid, AnsiString &title) {
    bool found = false;
    EnumAppWindows([&](HWND h, const AnsiString &cls, const AnsiString &t) {
      if (cls == "TApplication" && AppWindowProcess(h) == pid) {
        title = t;
        found = true;
        return false;
      }
      return true;
    });
    return found;
  }

  static bool WaitFor(const std::function<bool()> &cond, int ms) { return WaitForOtherProcess(cond, ms); }

  // The window finder of this test process looks into the programs'
  // runtime folder.
  TProgramTestEnv FPrograms;
};

TEST_F(SingleInstanceTest, SecondStartBeforeTheMainWindowShowsEndsAndLaterStartsRun) {
  QProcess *first = Start(4000);
  AnsiString title;
  ASSERT_TRUE(WaitFor([&] { return FindTitle(first->processId(), title) && title == "RIzu"; }, 10000))
      << "the first instance never announced itself";

  // While the first has not shown its main window, a second start ends
  // silently, with success.
  QProcess *second = Start(0);
  ASSERT_TRUE(second->waitForFinished(10000)) << TProgramTestEnv::Backtrace(second->processId());
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(first->state(), QProcess::Running);

  // Once the first has shown its main window, its title is the caption and
  // it is no longer recognised: a third start runs as an instance of its own.
  ASSERT_TRUE(WaitFor([&] { return FindTitle(first->processId(), title) && title != "RIzu"; }, 15000));
  EXPECT_EQ(title, "R\xF6ntgenger\xE4t");
  QProcess *third = Start(0);
  AnsiString thirdTitle;
  EXPECT_TRUE(WaitFor([&] { return FindTitle(third->processId(), thirdTitle) && thirdTitle != "RIzu"; },
                      15000));
  EXPECT_EQ(third->state(), QProcess::Running);
  EXPECT_EQ(first->state(), QProcess::Running);
}

}  // namespace
