#include "Threads.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <deque>
#include <exception>

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// TAutoResetEvent
// ---------------------------------------------------------------------------

void TAutoResetEvent::SetEvent() {
  std::lock_guard<std::mutex> lock(FMutex);
  FSet = true;
  FCond.notify_one();
}

void TAutoResetEvent::ResetEvent() {
  std::lock_guard<std::mutex> lock(FMutex);
  FSet = false;
}

bool TAutoResetEvent::IsSet() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FSet;
}

TWaitResult TAutoResetEvent::WaitFor(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(FMutex);
  if (timeoutMs == INFINITE) {
    FCond.wait(lock, [this] { return FSet; });
  } else if (!FCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FSet; })) {
    return wrTimeout;
  }
  FSet = false;
  return wrSignaled;
}

// ---------------------------------------------------------------------------
// The GUI thread's queue of handed-over calls
// ---------------------------------------------------------------------------

namespace {

// Static initialisation runs on the thread of main().
const std::thread::id gMainThread = std::this_thread::get_id();

struct SyncItem {
  std::function<void()> Fn;
  bool Waited = false;
  bool Done = false;
  std::exception_ptr Error;
};

std::mutex &SyncMutex() {
  static std::mutex m;
  return m;
}
std::condition_variable &SyncCond() {
  static std::condition_variable c;
  return c;
}
std::deque<std::shared_ptr<SyncItem>> &SyncQueue() {
  static std::deque<std::shared_ptr<SyncItem>> q;
  return q;
}
int gRunning = 0;  // guarded by SyncMutex()
std::atomic<bool> gWakePosted{false};

// Lets a running Qt event loop pick the calls up.
void PostWake() {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || gWakePosted.exchange(true)) return;
  QMetaObject::invokeMethod(
      app,
      [] {
        gWakePosted.store(false);
        CheckSynchronize(0);
      },
      Qt::QueuedConnection);
}

// Runs every pending call; the lock is held on entry and on return.
bool RunPending(std::unique_lock<std::mutex> &lock) {
  bool ran = false;
  auto &queue = SyncQueue();
  while (!queue.empty()) {
    std::shared_ptr<SyncItem> item = queue.front();
    queue.pop_front();
    lock.unlock();
    try {
      item->Fn();
    } catch (...) {
      if (item->Waited) item->Error = std::current_exception();
      // A queued call has nobody to report to; its failure ends it.
    }
    lock.lock();
    item->Done = true;
    ran = true;
    SyncCond().notify_all();
  }
  return ran;
}

}  // namespace

bool TThread::IsMainThread() { return std::this_thread::get_id() == gMainThread; }

bool CheckSynchronize(uint32_t timeoutMs) {
  if (!TThread::IsMainThread()) return false;
  std::unique_lock<std::mutex> lock(SyncMutex());
  if (SyncQueue().empty() && timeoutMs > 0) {
    auto pred = [] { return !SyncQueue().empty(); };
    if (timeoutMs == INFINITE)
      SyncCond().wait(lock, pred);
    else
      SyncCond().wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
  }
  return RunPending(lock);
}

void TThread::Synchronize(const std::function<void()> &fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  auto item = std::make_shared<SyncItem>();
  item->Fn = fn;
  item->Waited = true;
  {
    std::unique_lock<std::mutex> lock(SyncMutex());
    SyncQueue().push_back(item);
    SyncCond().notify_all();
  }
  PostWake();
  std::unique_lock<std::mutex> lock(SyncMutex());
  SyncCond().wait(lock, [&] { return item->Done; });
  if (item->Error) std::rethrow_exception(item->Error);
}

void TThread::Queue(std::function<void()> fn) {
  auto item = std::make_shared<SyncItem>();
  item->Fn = std::move(fn);
  {
    std::lock_guard<std::mutex> lock(SyncMutex());
    SyncQueue().push_back(item);
    SyncCond().notify_all();
  }
  PostWake();
}

int RunningThreadCount() {
  std::lock_guard<std::mutex> lock(SyncMutex());
  return gRunning;
}

bool WaitForRunningThreads(int count, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(SyncMutex());
  auto pred = [count] { return gRunning <= count; };
  if (timeoutMs == INFINITE) {
    SyncCond().wait(lock, pred);
    return true;
  }
  return SyncCond().wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

// ---------------------------------------------------------------------------
// TThread
// ---------------------------------------------------------------------------

TThread::TThread() = default;

TThread::~TThread() {
  if (!FStarted) return;
  if (FThread.get_id() == std::this_thread::get_id()) {
    // Freed by itself at the end of its run.
    FThread.detach();
    return;
  }
  if (!Finished()) {
    Terminate();
    WaitFor(INFINITE);
  }
  if (FThread.joinable()) FThread.join();
}

void TThread::Start() {
  if (FStarted) return;
  FStarted = true;
  {
    std::lock_guard<std::mutex> lock(SyncMutex());
    ++gRunning;
  }
  FThread = std::thread(&TThread::Run, this);
}

void TThread::Terminate() {
  FTerminated.store(true, std::memory_order_release);
  TerminatedSet();
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    // An exception ends the thread; there is no one to hand it to.
  }
  bool selfFree;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FFinished.store(true, std::memory_order_release);
    selfFree = FFreeWhenFinished;
    FCond.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(SyncMutex());
    --gRunning;
    SyncCond().notify_all();
  }
  if (selfFree) delete this;
}

bool TThread::WaitFor(uint32_t timeoutMs) {
  if (!FStarted) return true;
  if (FThread.get_id() == std::this_thread::get_id()) return Finished();
  const bool limited = timeoutMs != INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
  if (IsMainThread()) {
    // Keep running handed-over calls so that a synchronizing thread can end.
    std::unique_lock<std::mutex> lock(SyncMutex());
    while (!Finished()) {
      if (RunPending(lock)) continue;
      auto pred = [this] { return Finished() || !SyncQueue().empty(); };
      if (!limited)
        SyncCond().wait(lock, pred);
      else if (!SyncCond().wait_until(lock, deadline, pred))
        return Finished();
    }
    return true;
  }
  std::unique_lock<std::mutex> lock(FMutex);
  auto pred = [this] { return Finished(); };
  if (!limited) {
    FCond.wait(lock, pred);
    return true;
  }
  return FCond.wait_until(lock, deadline, pred);
}

void TThread::FreeWhenFinished() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (!FStarted || !Finished()) {
      if (FStarted) {
        FFreeWhenFinished = true;
        return;
      }
    }
  }
  // Never started, or already done: free it here.
  delete this;
}
