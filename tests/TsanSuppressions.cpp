// Linked into every test program of a ThreadSanitizer build (RIZU_TSAN).
//
// Qt is not built with ThreadSanitizer: an event posted by a worker thread
// (TThread::Synchronize) reaches the GUI thread through Qt's own lock, which
// ThreadSanitizer does not see, so the GUI thread's first look at the event
// reads as a race with the event's allocation in the worker.
//
// Qt's raster painting hands parts of large fills, scalings and image
// conversions to Qt's own thread pool and waits for them on Qt's own
// semaphores, which ThreadSanitizer does not see either: every such hand-over
// reads as a race between the painting thread and a pool thread. The
// program itself runs nothing in that pool, so a race with a pool thread on
// one side is Qt's.
extern "C" const char *__tsan_default_suppressions() {
  return "race:QEvent::type\n"
         "race:QThreadPoolThread::run\n";
}
