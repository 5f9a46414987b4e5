// Threads: auto-reset events, a thread class with
// Synchronize and Queue onto the GUI thread, and the GUI thread's side of
// that hand-over.
//
// The GUI thread is the one that ran the program's static initialisation
// (the thread of main()). Calls handed over by Synchronize or Queue run
// there when it calls CheckSynchronize: the Qt event loop does so by
// itself (each hand-over posts a wake-up to the application object), a
// GUI thread that waits for a thread in WaitFor does so while it waits,
// and tests call it directly.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

constexpr uint32_t INFINITE = 0xFFFFFFFFu;

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// An event that wakes one waiter and then resets itself. Setting an event
// that is already set changes nothing (it does not count).
class TAutoResetEvent {
public:
  explicit TAutoResetEvent(bool initiallySet = false) : FSet(initiallySet) {}
  TAutoResetEvent(const TAutoResetEvent &) = delete;
  TAutoResetEvent &operator=(const TAutoResetEvent &) = delete;

  void SetEvent();
  void ResetEvent();
  // Waits until the event is set (and resets it) or the time-out passes;
  // INFINITE waits without limit.
  TWaitResult WaitFor(uint32_t timeoutMs);
  bool IsSet() const;

private:
  mutable std::mutex FMutex;
  std::condition_variable FCond;
  bool FSet;
};

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// A worker thread. Derive, implement Execute, and check Terminated() in
// its loop. A class whose Execute uses its own members must end the thread
// in its own destructor (Terminate, wake it, WaitFor): the base destructor
// runs after those members are gone.
class TThread {
public:
  // The thread is created suspended: the derived constructor calls Start
  // once its members are in place (a thread running before that would see
  // a half-built object).
  TThread();
  TThread(const TThread &) = delete;
  TThread &operator=(const TThread &) = delete;
  // Terminates and waits for a thread that still runs; a thread freed by
  // itself (FreeOnTerminate) is not waited for.
  virtual ~TThread();

  // Starts a thread created suspended; does nothing once started.
  void Start();
  // Asks the thread to end (sets Terminated and calls TerminatedSet).
  void Terminate();
  bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
  bool Started() const { return FStarted; }
  // Execute has returned.
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }
  // Waits until Execute has returned. On the GUI thread, calls handed over
  // by Synchronize run meanwhile, so a thread that synchronizes does not
  // deadlock its waiting owner. False when the time-out passed first.
  bool WaitFor(uint32_t timeoutMs = INFINITE);

  // The priority is recorded; Linux grants real-time classes only to
  // privileged processes, so threads run at the normal level.
  TThreadPriority Priority() const { return FPriority; }
  void SetPriority(TThreadPriority p) { FPriority = p; }

  // Hands the object to its own thread: when Execute has returned, the
  // object frees itself. If Execute has already returned, the object is
  // freed at once. The caller must not touch the object afterwards.
  void FreeWhenFinished();

  // Runs fn on the GUI thread and waits until it has run (at once when
  // called on the GUI thread). An exception thrown by fn is raised again
  // in the caller.
  static void Synchronize(const std::function<void()> &fn);
  // Hands fn to the GUI thread without waiting.
  static void Queue(std::function<void()> fn);
  static bool IsMainThread();

protected:
  virtual void Execute() = 0;
  // Called by Terminate (on the terminating thread), so that a derived
  // class can wake its thread.
  virtual void TerminatedSet() {}

private:
  void Run();

  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  bool FStarted = false;
  bool FFreeWhenFinished = false;  // guarded by FMutex
  TThreadPriority FPriority = tpNormal;
  std::mutex FMutex;
  std::condition_variable FCond;
};

// On the GUI thread: runs the calls handed over by Synchronize and Queue.
// Waits up to timeoutMs for a first call when none is pending. True when
// at least one ran. Does nothing on any other thread.
bool CheckSynchronize(uint32_t timeoutMs = 0);

// Number of TThread objects whose Execute has started and not yet returned
// (all of the process). Tests use it to see that threads have ended.
int RunningThreadCount();
// Waits until RunningThreadCount() is at most count; False on time-out.
bool WaitForRunningThreads(int count, uint32_t timeoutMs);
