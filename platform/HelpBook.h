// A help book: one UTF-8 text file of HTML-like markup holding the labels of
// the help viewer and the topics with their contents tree, help-context
// numbers, index keywords and bodies (fragments of Qt rich text).
//
//   <helpbook title="..." contents="..." index="..." search="..." show="..."
//             back="..." forward="..." home="..." notfound="...">
//   <topic id="main" context="10 11" title="..." keywords="a; b">body</topic>
//   <topic id="print" parent="main" title="...">body</topic>
//   </helpbook>
//
// The reader is tolerant: unknown attributes are ignored, a topic without a
// usable id or without a title is skipped, a parent that is not an earlier
// topic makes a top-level topic, a context number claimed twice stays with
// the first topic, and a missing </topic> ends the body at the next <topic>
// or at the end of the book. Comments may stand between topics.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct THelpTopic {
  QString Id;
  QString Title;
  // Index of the parent topic in the book, -1 for a top-level topic.
  int Parent = -1;
  std::vector<int> Contexts;
  QStringList Keywords;
  // The body as written in the book (rich text).
  QString Body;
  // Title and body as plain text, case-folded, for the search.
  QString SearchText;
};

// One keyword of the index and the topics that list it, in contents order.
struct THelpIndexEntry {
  QString Keyword;
  std::vector<int> Topics;
};

struct THelpSearchHit {
  int Topic = -1;
  // How often the query's words occur in the topic's title and text.
  int Score = 0;
};

// The viewer's labels in the book's language; English unless the book
// gives its own.
struct THelpLabels {
  QString Title = QStringLiteral("Help");
  QString Contents = QStringLiteral("Contents");
  QString Index = QStringLiteral("Index");
  QString Search = QStringLiteral("Search");
  QString Show = QStringLiteral("Display");
  QString Back = QStringLiteral("Back");
  QString Forward = QStringLiteral("Forward");
  QString Home = QStringLiteral("Home");
  QString NotFound = QStringLiteral("No topic found.");
};

class THelpBook {
public:
  // The largest book LoadFromFile takes.
  static constexpr qsizetype MaxFileSize = qsizetype{32} << 20;
  // False (with ErrorText) for a file that is missing, unreadable, no
  // regular file or larger than MaxFileSize, not
  // UTF-8 text, not a help book or a book without topics; the book is
  // empty then.
  bool LoadFromFile(const QString &Path);
  bool LoadFromText(const QString &Text);
  bool LoadFromUtf8(const QByteArray &Bytes);

  bool Loaded() const { return !FTopics.empty(); }
  const QString &ErrorText() const { return FError; }
  const THelpLabels &Labels() const { return FLabels; }

  // In contents order; the first is the start page.
  const std::vector<THelpTopic> &Topics() const { return FTopics; }
  int TopicCount() const { return static_cast<int>(FTopics.size()); }
  // -1 when no topic has this id or context.
  int TopicById(const QString &Id) const;
  int TopicOfContext(long long Context) const;
  // The topics whose parent is Parent (-1: the top level), in order.
  std::vector<int> Children(int Parent) const;

  // Sorted by keyword, without regard to case and accents and independent
  // of any locale; keywords that differ only in case are one entry.
  const std::vector<THelpIndexEntry> &Index() const { return FIndex; }
  // Topics holding every word of Query in their title or text (case does
  // not matter, markup and entities are not text), most occurrences first,
  // then in contents order. No words, no hits.
  std::vector<THelpSearchHit> Search(const QString &Query) const;

  // The words of a query: runs of letters and digits.
  static QStringList SearchWords(const QString &Query);
  // A body's text without markup and with its entities replaced.
  static QString PlainText(const QString &Body);
  // The key the index sorts by: case-folded, accents removed.
  static QString SortKey(const QString &Keyword);

private:
  void Clear();
  void BuildIndex();
  std::vector<THelpTopic> FTopics;
  std::vector<THelpIndexEntry> FIndex;
  THelpLabels FLabels;
  QString FError;
};
