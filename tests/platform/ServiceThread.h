// Test support for the local services: a Qt core application for the whole
// test program (event loops need one) and a thread that builds a service,
// runs its event loop and stops it again.
#pragma once

#include <QCoreApplication>
#include <QThread>

#include <QTimer>

#include <atomic>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>

class TQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "test";
      static char *argv[] = {name, nullptr};
      FApp = std::make_unique<QCoreApplication>(argc, argv);
    }
  }
  void TearDown() override { FApp.reset(); }

private:
  std::unique_ptr<QCoreApplication> FApp;
};

inline ::testing::Environment *const QtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

// Runs start() in a thread of its own; when it returns True the thread's
// event loop runs until the object is destroyed, then stop() runs there.
class TServiceThread : public QThread {
public:
  TServiceThread(std::function<bool()> start, std::function<void()> stop)
      : FStart(std::move(start)), FStop(std::move(stop)) {
    auto future = FStarted.get_future();
    QThread::start();
    FOk = future.get();
  }
  ~TServiceThread() override {
    // The loop ends itself on seeing the flag, so no other thread touches
    // its dispatcher while it goes down.
    FStopRequested = true;
    wait();
  }
  bool Started() const { return FOk; }

protected:
  void run() override {
    bool ok = FStart();
    FStarted.set_value(ok);
    if (ok) {
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, &poll, [this] {
        if (FStopRequested) exit(0);
      });
      poll.start(5);
      exec();
    }
    FStop();
  }

private:
  std::function<bool()> FStart;
  std::function<void()> FStop;
  std::promise<bool> FStarted;
  std::atomic<bool> FStopRequested{false};
  bool FOk = false;
};
