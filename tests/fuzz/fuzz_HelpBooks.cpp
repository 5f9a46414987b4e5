// Feeds arbitrary bytes to the help book reader, then asks a loaded book
// everything the viewer asks: every topic's parent must be an earlier
// topic, every context must lead back to a topic that lists it, the index
// must point at topics, and a search for words of the input must name only
// topics of the book.
#include "HelpBook.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  THelpBook book;
  if (!book.LoadFromUtf8(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)))) return 0;
  const int n = book.TopicCount();
  for (int t = 0; t < n; ++t) {
    const THelpTopic &topic = book.Topics()[t];
    Check(topic.Parent < t && topic.Parent >= -1);
    Check(!topic.Id.isEmpty() && book.TopicById(topic.Id) == t);
    for (int c : topic.Contexts) Check(book.TopicOfContext(c) >= 0 && book.TopicOfContext(c) <= t);
    THelpBook::PlainText(topic.Body);
  }
  for (const THelpIndexEntry &e : book.Index())
    for (int t : e.Topics) Check(t >= 0 && t < n);
  const QString query = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size < 24 ? size : 24));
  for (const THelpSearchHit &hit : book.Search(query)) Check(hit.Topic >= 0 && hit.Topic < n && hit.Score > 0);
  return 0;
}
