// Auto-reset events and the thread class with its hand-over onto the GUI
// thread.
#include "Threads.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

TEST(AutoResetEvent, WakesOneWaiterAndResetsItself) {
  TAutoResetEvent e;
  EXPECT_EQ(e.WaitFor(0), wrTimeout);
  e.SetEvent();
  e.SetEvent();  // does not count
  EXPECT_EQ(e.WaitFor(0), wrSignaled);
  EXPECT_EQ(e.WaitFor(5), wrTimeout);
  e.SetEvent();
  e.ResetEvent();
  EXPECT_EQ(e.WaitFor(0), wrTimeout);
  TAutoResetEvent set(true);
  EXPECT_TRUE(set.IsSet());
  EXPECT_EQ(set.WaitFor(INFINITE), wrSignaled);

  // Two waiters, one signal: exactly one goes.
  TAutoResetEvent gate, oneWoke;
  std::atomic<int> woken{0};
  auto waiter = [&] {
    if (gate.WaitFor(5000) == wrSignaled) {
      ++woken;
      oneWoke.SetEvent();
    }
  };
  std::thread a(waiter), b(waiter);
  gate.SetEvent();
  ASSERT_EQ(oneWoke.WaitFor(5000), wrSignaled);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(woken.load(), 1);
  gate.SetEvent();
  a.join();
  b.join();
  EXPECT_EQ(woken.load(), 2);
}

class LambdaThread : public TThread {
public:
  // A class derived further starts the thread itself, once it is built.
  explicit LambdaThread(std::function<void(LambdaThread &)> body, bool start = true) : FBody(std::move(body)) {
    if (start) Start();
  }
  ~LambdaThread() override {
    Terminate();
    WaitFor(INFINITE);
  }
  TAutoResetEvent Wake;
  using TThread::Synchronize;

protected:
  void Execute() override { FBody(*this); }
  void TerminatedSet() override { Wake.SetEvent(); }

private:
  std::function<void(LambdaThread &)> FBody;
};

TEST(Thread, SynchronizeRunsOnTheGuiThreadWhileItWaitsForTheThread) {
  ASSERT_TRUE(TThread::IsMainThread());
  std::thread::id ranOn;
  int result = 0;
  LambdaThread t([&](LambdaThread &) {
    TThread::Synchronize([&] {
      ranOn = std::this_thread::get_id();
      result = 42;
    });
  });
  EXPECT_TRUE(t.WaitFor(5000)) << "WaitFor on the GUI thread runs the hand-over";
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(t.Finished());
}

TEST(Thread, SynchronizeRaisesTheCallsExceptionInTheThread) {
  std::atomic<bool> caught{false};
  LambdaThread t([&](LambdaThread &) {
    try {
      TThread::Synchronize([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error &) {
      caught = true;
    }
  });
  t.WaitFor(5000);
  EXPECT_TRUE(caught.load());
}

TEST(Thread, QueuedCallsWaitForTheGuiThread) {
  std::atomic<int> calls{0};
  TAutoResetEvent queued;
  LambdaThread t([&](LambdaThread &) {
    TThread::Queue([&] { ++calls; });
    queued.SetEvent();
  });
  ASSERT_EQ(queued.WaitFor(5000), wrSignaled);
  EXPECT_EQ(calls.load(), 0) << "nothing runs before the GUI thread looks";
  EXPECT_TRUE(CheckSynchronize(1000));
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(CheckSynchronize(0));
  bool elsewhere = true;
  std::thread other([&] { elsewhere = CheckSynchronize(0); });
  other.join();
  EXPECT_FALSE(elsewhere) << "only the GUI thread runs them";
}

TEST(Thread, TheQtEventLoopRunsHandedOverCalls) {
  int argc = 1;
  char name[] = "test";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QEventLoop loop;
  bool done = false;
  LambdaThread t([&](LambdaThread &) {
    TThread::Synchronize([&] {
      done = true;
      loop.quit();
    });
  });
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_TRUE(done);
}

TEST(Thread, TerminateWakesTheThreadAndAFreedThreadFreesItself) {
  const int before = RunningThreadCount();
  {
    LambdaThread t([](LambdaThread &self) {
      while (!self.Terminated()) self.Wake.WaitFor(INFINITE);
    });
    EXPECT_EQ(RunningThreadCount(), before + 1);
    EXPECT_FALSE(t.WaitFor(20));
  }  // the destructor terminates and joins
  EXPECT_EQ(RunningThreadCount(), before);

  TAutoResetEvent release, ended;
  struct Marked : LambdaThread {
    Marked(std::function<void(LambdaThread &)> body, TAutoResetEvent *ended)
        : LambdaThread(std::move(body), false), Ended(ended) {
      Start();
    }
    TAutoResetEvent *Ended;
    ~Marked() override { Ended->SetEvent(); }
  };
  auto *m = new Marked([&](LambdaThread &) { release.WaitFor(INFINITE); }, &ended);
  m->FreeWhenFinished();  // the owner lets go while it still runs
  EXPECT_FALSE(ended.IsSet());
  release.SetEvent();
  EXPECT_EQ(ended.WaitFor(5000), wrSignaled) << "freed by its own thread";
  EXPECT_TRUE(WaitForRunningThreads(before, 5000));
}

}  // namespace
