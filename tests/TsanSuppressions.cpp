// Linked into every test program of a ThreadSanitizer build (RIZU_TSAN).
//
// Qt is not built with ThreadSanitizer: an event posted by a worker thread
// (TThread::Synchronize) reaches the GUI thread through Qt's own lock, which
// ThreadSanitizer does not see, so the GUI thread's first look at the event
// reads as a race with the event's allocation in the worker.
extern "C" const char *__tsan_default_suppressions() { return "race:QEvent::type\n"; }
