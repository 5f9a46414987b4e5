// Linked into every test program of a ThreadSanitizer build (RIZU_TSAN).
//
// Qt is not built with ThreadSanitizer: an event posted by a worker thread
// (TThread::Synchronize) reaches the GUI thread through Qt's own lock, which
// ThreadSanitizer does not see, so the GUI thread's first look at the event
// reads as a race with the event's allocation in the worker.
//
// Qt's raster painting and image conversions hand their parts to Qt's global
// thread pool and wait for them on Qt's own semaphores, which
// ThreadSanitizer does not see either: every such hand-over reads as a race
// between the painting thread and a pool thread. The program runs nothing in
// that pool, so its threads are left unwatched: they are all started here,
// before the tests, never expire, and each tells ThreadSanitizer to ignore
// what it does from then on. A race between the program's own threads stays.
#include <QThreadPool>

#include <latch>

extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

namespace {

// Ignoring from its making to the end of its thread (a thread must not end
// with an ignore still on).
struct TUnwatchedThread {
  TUnwatchedThread() { __tsan_ignore_thread_begin(); }
  ~TUnwatchedThread() { __tsan_ignore_thread_end(); }
};

void StartQtThreadPoolUnwatched() {
  QThreadPool *pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  const int threads = pool->maxThreadCount();
  // Every task holds its thread until all have one; never destroyed, as
  // the pool's threads may still leave them after the last count.
  static std::latch started(threads), finished(threads);
  for (int i = 0; i < threads; ++i)
    pool->start([] {
      thread_local TUnwatchedThread unwatched;
      started.arrive_and_wait();
      finished.count_down();
    });
  finished.wait();
}

const bool gPoolStarted = (StartQtThreadPoolUnwatched(), true);

}  // namespace

extern "C" const char *__tsan_default_suppressions() { return "race:QEvent::type\n"; }
