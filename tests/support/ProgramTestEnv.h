// What a test that starts one of the programs as a process of its own
// needs: a private runtime folder (its services and window registry, seen
// by the test process as well), a settings store of its own, and the
// environment for the program (offscreen, no software apparatus).
#pragma once

#include "TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

// Polls Cond (the state of another process) until it holds (True) or Ms
// have passed (False).
inline bool WaitForOtherProcess(const std::function<bool()> &cond, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (cond()) return true;
    QThread::msleep(20);
  }
  return cond();
}

class TProgramTestEnv {
public:
  TProgramTestEnv() {
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    chmod(FRuntime.Path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", FRuntime.Path().c_str(), 1);
    FEnv = QProcessEnvironment::systemEnvironment();
    FEnv.insert("XDG_RUNTIME_DIR", QString::fromStdString(FRuntime.Path()));
    FEnv.insert("RIZU_REGISTRY_DIR", QString::fromStdString(FRegistry.Path()));
    FEnv.insert("QT_QPA_PLATFORM", "offscreen");
    FEnv.remove("RIZU_SIMULATE");
  }
  // Programs still running at the end are killed.
  ~TProgramTestEnv() {
    for (QProcess *p : FProcesses) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
      delete p;
    }
  }
  TProgramTestEnv(const TProgramTestEnv &) = delete;
  TProgramTestEnv &operator=(const TProgramTestEnv &) = delete;

  // Starts the program in the environment (by default the one above); its
  // output goes to the test's. Null when it could not be started.
  QProcess *Start(const QString &program, const QProcessEnvironment *env = nullptr) {
    auto *p = new QProcess;
    FProcesses.push_back(p);
    p->setProcessEnvironment(env ? *env : FEnv);
    p->setProgram(program);
    p->setProcessChannelMode(QProcess::ForwardedChannels);  // no pipe left unread
    p->start();
    return p->waitForStarted(10000) ? p : nullptr;
  }

  // Every thread's stack of a running process, for the message of a test
  // whose program did not end in time ("" where gdb cannot tell).
  static std::string Backtrace(qint64 pid) {
    QProcess gdb;
    gdb.start("gdb", {"-p", QString::number(pid), "-batch", "-ex", "thread apply all bt"});
    if (!gdb.waitForStarted(5000) || !gdb.waitForFinished(30000)) return {};
    return "\n" + gdb.readAllStandardOutput().toStdString();
  }

  const QProcessEnvironment &Environment() const { return FEnv; }
  const std::string &Runtime() const { return FRuntime.Path(); }
  const std::string &Registry() const { return FRegistry.Path(); }

private:
  TempDir FRuntime, FRegistry;
  QProcessEnvironment FEnv;
  std::vector<QProcess *> FProcesses;
};
