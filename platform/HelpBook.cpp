#include "HelpBook.h"

#include "AtomicFile.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <map>

namespace {

bool IsNameChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u':' || c == u'.';
}

// True when a tag <Name (or </Name with Closing) starts at Pos: the name
// must be followed by a blank, '>' or '/', so that <topics is no <topic.
bool IsTagAt(const QString &s, qsizetype pos, const QString &name, bool closing = false) {
  qsizetype p = pos + 1;
  if (closing) {
    if (p >= s.size() || s[p] != u'/') return false;
    ++p;
  }
  if (s.mid(p, name.size()).compare(name, Qt::CaseInsensitive) != 0) return false;
  p += name.size();
  return p >= s.size() || s[p].isSpace() || s[p] == u'>' || s[p] == u'/';
}

// The next tag <Name (or </Name) at or after From, -1 when none.
qsizetype FindTag(const QString &s, const QString &name, qsizetype from, bool closing = false) {
  const QString lead = closing ? QStringLiteral("</") + name : QStringLiteral("<") + name;
  for (qsizetype p = s.indexOf(lead, from, Qt::CaseInsensitive); p >= 0;
       p = s.indexOf(lead, p + 1, Qt::CaseInsensitive))
    if (IsTagAt(s, p, name, closing)) return p;
  return -1;
}

// Replaces the entities of the text: the named ones of the format and
// numeric character references. Anything else stays as written.
QString DecodeEntities(const QString &s, bool nbspAsSpace = false) {
  if (!s.contains(u'&')) return s;
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] != u'&') {
      out += s[i];
      continue;
    }
    // An entity's name is short: the ';' is looked for only that far, so
    // that a text of many '&' is not searched to its end for each.
    qsizetype semi = -1;
    for (qsizetype j = i + 1; j < s.size() && j - i <= 10; ++j)
      if (s[j] == u';') {
        semi = j;
        break;
      }
    if (semi < 0) {
      out += s[i];
      continue;
    }
    const QString name = s.mid(i + 1, semi - i - 1);
    QString rep;
    if (name == u"amp") rep = QStringLiteral("&");
    else if (name == u"lt") rep = QStringLiteral("<");
    else if (name == u"gt") rep = QStringLiteral(">");
    else if (name == u"quot") rep = QStringLiteral("\"");
    else if (name == u"apos") rep = QStringLiteral("'");
    else if (name == u"nbsp") rep = nbspAsSpace ? QStringLiteral(" ") : QString(QChar(0xA0));
    else if (name.startsWith(u'#') && name.size() > 1) {
      bool ok = false;
      const uint code = (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
      if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
        const char32_t c = code;
        rep = QString::fromUcs4(&c, 1);
      }
    }
    if (rep.isNull()) {
      out += s[i];
      continue;
    }
    out += rep;
    i = semi;
  }
  return out;
}

// Reads the attributes of a tag whose name ends before Pos, up to its '>'.
// Returns the position behind the '>', or -1 when the tag never ends.
qsizetype ParseAttributes(const QString &s, qsizetype pos, QHash<QString, QString> &attrs) {
  const qsizetype n = s.size();
  qsizetype p = pos;
  while (p < n) {
    const QChar c = s[p];
    if (c.isSpace() || c == u'/') {
      ++p;
      continue;
    }
    if (c == u'>') return p + 1;
    if (!IsNameChar(c)) {
      ++p;
      continue;
    }
    const qsizetype start = p;
    while (p < n && IsNameChar(s[p])) ++p;
    const QString name = s.mid(start, p - start).toLower();
    while (p < n && s[p].isSpace()) ++p;
    QString value;
    if (p < n && s[p] == u'=') {
      ++p;
      while (p < n && s[p].isSpace()) ++p;
      if (p < n && (s[p] == u'"' || s[p] == u'\'')) {
        const QChar quote = s[p];
        const qsizetype close = s.indexOf(quote, p + 1);
        if (close < 0) return -1;
        value = s.mid(p + 1, close - p - 1);
        p = close + 1;
      } else {
        const qsizetype vs = p;
        while (p < n && !s[p].isSpace() && s[p] != u'>') ++p;
        value = s.mid(vs, p - vs);
      }
    }
    if (!attrs.contains(name)) attrs.insert(name, DecodeEntities(value));
  }
  return -1;
}

bool IsValidId(const QString &id) {
  if (id.isEmpty()) return false;
  for (QChar c : id)
    if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-')) return false;
  return true;
}

// Tags that stand inside a word's run of text; every other tag separates
// words.
bool IsInlineTag(const QString &name) {
  static const QStringList inlineTags = {"b", "i", "u", "tt", "a", "em", "strong", "span", "sub", "sup", "code", "font", "small", "big"};
  return inlineTags.contains(name, Qt::CaseInsensitive);
}

}  // namespace

void THelpBook::Clear() {
  FTopics.clear();
  FIndex.clear();
  FLabels = THelpLabels();
}

bool THelpBook::LoadFromFile(const QString &Path) {
  Clear();
  if (!QFile::exists(Path)) {
    FError = QStringLiteral("The help file %1 does not exist.").arg(Path);
    return false;
  }
  std::string bytes;
  switch (ReadRegularFile(QFile::encodeName(Path).toStdString(), bytes, MaxFileSize)) {
    case TFileReadResult::Ok:
      break;
    case TFileReadResult::NotRegular:
      FError = QStringLiteral("The help file %1 is no file.").arg(Path);
      return false;
    case TFileReadResult::TooLarge:
      FError = QStringLiteral("The help file %1 is too large.").arg(Path);
      return false;
    default:
      FError = QStringLiteral("The help file %1 cannot be read.").arg(Path);
      return false;
  }
  if (!LoadFromUtf8(QByteArray::fromStdString(bytes))) {
    FError = QStringLiteral("%1: %2").arg(Path, FError);
    return false;
  }
  return true;
}

bool THelpBook::LoadFromUtf8(const QByteArray &Bytes) {
  Clear();
  auto decoder = QStringDecoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(Bytes);
  if (decoder.hasError() || text.contains(QChar(0))) {
    FError = QStringLiteral("not UTF-8 text, so no help book.");
    return false;
  }
  return LoadFromText(text);
}

bool THelpBook::LoadFromText(const QString &Text) {
  Clear();
  FError.clear();
  const QString &s = Text;
  const qsizetype n = s.size();
  const QString bookTag = QStringLiteral("helpbook"), topicTag = QStringLiteral("topic");
  QHash<QString, int> ids;
  QHash<long long, int> contexts;
  bool inBook = false;
  qsizetype closeAt = -2, bookEndAt = -2;  // -2: not looked for yet, -1: none
  qsizetype i = 0;
  while (i < n) {
    const qsizetype lt = s.indexOf(u'<', i);
    if (lt < 0) break;
    if (s.mid(lt, 4) == u"<!--") {
      const qsizetype end = s.indexOf(QStringLiteral("-->"), lt + 4);
      i = end < 0 ? n : end + 3;
      continue;
    }
    if (!inBook) {
      if (IsTagAt(s, lt, bookTag)) {
        QHash<QString, QString> a;
        const qsizetype end = ParseAttributes(s, lt + 1 + bookTag.size(), a);
        if (end < 0) break;
        auto label = [&](const char *name, QString &field) {
          const QString v = a.value(QString::fromLatin1(name)).trimmed();
          if (!v.isEmpty()) field = v;
        };
        label("title", FLabels.Title);
        label("contents", FLabels.Contents);
        label("index", FLabels.Index);
        label("search", FLabels.Search);
        label("show", FLabels.Show);
        label("back", FLabels.Back);
        label("forward", FLabels.Forward);
        label("home", FLabels.Home);
        label("notfound", FLabels.NotFound);
        inBook = true;
        i = end;
      } else {
        i = lt + 1;
      }
      continue;
    }
    if (IsTagAt(s, lt, bookTag, true)) break;
    if (!IsTagAt(s, lt, topicTag)) {
      i = lt + 1;
      continue;
    }
    QHash<QString, QString> a;
    const qsizetype bodyStart = ParseAttributes(s, lt + 1 + topicTag.size(), a);
    if (bodyStart < 0) break;
    // The body ends at </topic>, else at the next topic or the book's end.
    qsizetype bodyEnd = n, next = n;
    // The closing tags are looked for again only once the reading has
    // passed the one found before, so that a book of many topics is read
    // in one pass.
    if (closeAt != -1 && closeAt < bodyStart) closeAt = FindTag(s, topicTag, bodyStart, true);
    if (bookEndAt != -1 && bookEndAt < bodyStart) bookEndAt = FindTag(s, bookTag, bodyStart, true);
    const qsizetype close = closeAt;
    const qsizetype nextTopic = FindTag(s, topicTag, bodyStart);
    const qsizetype bookEnd = bookEndAt;
    for (qsizetype candidate : {nextTopic, bookEnd})
      if (candidate >= 0 && candidate < bodyEnd) bodyEnd = next = candidate;
    if (close >= 0 && close <= bodyEnd) {
      bodyEnd = close;
      const qsizetype gt = s.indexOf(u'>', close);
      next = gt < 0 ? n : gt + 1;
    }
    i = next;

    THelpTopic topic;
    topic.Id = a.value(QStringLiteral("id")).trimmed();
    topic.Title = a.value(QStringLiteral("title")).simplified();
    if (!IsValidId(topic.Id) || topic.Title.isEmpty() || ids.contains(topic.Id)) continue;
    const int index = static_cast<int>(FTopics.size());
    topic.Parent = ids.value(a.value(QStringLiteral("parent")).trimmed(), -1);
    for (const QString &token : a.value(QStringLiteral("context")).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
      bool ok = token.size() <= 18 && std::all_of(token.begin(), token.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
      const long long number = ok ? token.toLongLong(&ok) : 0;
      if (!ok || contexts.contains(number)) continue;
      contexts.insert(number, index);
      topic.Contexts.push_back(number);
    }
    QSet<QString> keywordsSeen;
    for (const QString &keyword : a.value(QStringLiteral("keywords")).split(u';')) {
      const QString k = keyword.simplified();
      if (k.isEmpty()) continue;
      const QString lower = k.toCaseFolded();
      if (keywordsSeen.contains(lower)) continue;
      keywordsSeen.insert(lower);
      topic.Keywords << k;
    }
    topic.Body = s.mid(bodyStart, bodyEnd - bodyStart).trimmed();
    topic.SearchText = (topic.Title + QLatin1Char('\n') + PlainText(topic.Body)).toCaseFolded();
    ids.insert(topic.Id, index);
    FTopics.push_back(std::move(topic));
  }
  if (!inBook) {
    FError = QStringLiteral("no help book (no <helpbook> tag).");
    Clear();
    return false;
  }
  if (FTopics.empty()) {
    FError = QStringLiteral("the help book holds no topic.");
    Clear();
    return false;
  }
  BuildIndex();
  return true;
}

int THelpBook::TopicById(const QString &Id) const {
  for (int i = 0; i < TopicCount(); ++i)
    if (FTopics[i].Id == Id) return i;
  return -1;
}

int THelpBook::TopicOfContext(long long Context) const {
  for (int i = 0; i < TopicCount(); ++i)
    if (std::find(FTopics[i].Contexts.begin(), FTopics[i].Contexts.end(), Context) != FTopics[i].Contexts.end())
      return i;
  return -1;
}

std::vector<int> THelpBook::Children(int Parent) const {
  std::vector<int> out;
  for (int i = 0; i < TopicCount(); ++i)
    if (FTopics[i].Parent == Parent) out.push_back(i);
  return out;
}

QString THelpBook::SortKey(const QString &Keyword) {
  const QString decomposed = Keyword.normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  for (QChar c : decomposed)
    if (!c.isMark()) out += c;
  return out.toCaseFolded();
}

void THelpBook::BuildIndex() {
  FIndex.clear();
  std::map<QString, size_t> byFolded;
  for (int t = 0; t < TopicCount(); ++t)
    for (const QString &k : FTopics[t].Keywords) {
      const QString folded = k.toCaseFolded();
      auto it = byFolded.find(folded);
      if (it == byFolded.end()) {
        byFolded.emplace(folded, FIndex.size());
        FIndex.push_back({k, {t}});
      } else {
        FIndex[it->second].Topics.push_back(t);
      }
    }
  // Code-unit order of the keys: the same on every machine, whatever the
  // locale. The keys are made once per entry, not once per comparison.
  struct TKeyed {
    QString Key, Folded;
    size_t Entry;
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(FIndex.size());
  for (const auto &[folded, entry] : byFolded) keyed.push_back({SortKey(FIndex[entry].Keyword), folded, entry});
  std::stable_sort(keyed.begin(), keyed.end(), [this](const TKeyed &a, const TKeyed &b) {
    const int c = a.Key.compare(b.Key);
    if (c != 0) return c < 0;
    const int f = a.Folded.compare(b.Folded);
    if (f != 0) return f < 0;
    return FIndex[a.Entry].Keyword < FIndex[b.Entry].Keyword;
  });
  std::vector<THelpIndexEntry> sorted;
  sorted.reserve(FIndex.size());
  for (const TKeyed &k : keyed) sorted.push_back(std::move(FIndex[k.Entry]));
  FIndex = std::move(sorted);
}

QStringList THelpBook::SearchWords(const QString &Query) {
  QStringList words;
  QString word;
  auto flush = [&] {
    if (word.isEmpty()) return;
    const QString folded = word.toCaseFolded();
    if (!words.contains(folded)) words << folded;
    word.clear();
  };
  for (QChar c : Query) {
    if (c.isLetterOrNumber() || (c.isMark() && !word.isEmpty()))
      word += c;
    else
      flush();
  }
  flush();
  return words;
}

QString THelpBook::PlainText(const QString &Body) {
  QString out;
  out.reserve(Body.size());
  const qsizetype n = Body.size();
  qsizetype i = 0;
  while (i < n) {
    const qsizetype lt = Body.indexOf(u'<', i);
    const qsizetype textEnd = lt < 0 ? n : lt;
    out += DecodeEntities(Body.mid(i, textEnd - i), true);
    if (lt < 0) break;
    if (Body.mid(lt, 4) == u"<!--") {
      const qsizetype end = Body.indexOf(QStringLiteral("-->"), lt + 4);
      out += QLatin1Char(' ');
      i = end < 0 ? n : end + 3;
      continue;
    }
    qsizetype p = lt + 1;
    if (p < n && Body[p] == u'/') ++p;
    const qsizetype nameStart = p;
    while (p < n && IsNameChar(Body[p])) ++p;
    if (p == nameStart) {
      // A lone '<' is text.
      out += QLatin1Char('<');
      i = lt + 1;
      continue;
    }
    const QString name = Body.mid(nameStart, p - nameStart);
    // Skip to the tag's end, past quoted attribute values.
    QChar quote;
    while (p < n) {
      const QChar c = Body[p];
      if (!quote.isNull()) {
        if (c == quote) quote = QChar();
      } else if (c == u'"' || c == u'\'') {
        quote = c;
      } else if (c == u'>') {
        break;
      }
      ++p;
    }
    if (!IsInlineTag(name)) out += QLatin1Char(' ');
    i = p + 1;
  }
  return out;
}

std::vector<THelpSearchHit> THelpBook::Search(const QString &Query) const {
  std::vector<THelpSearchHit> hits;
  const QStringList words = SearchWords(Query);
  if (words.isEmpty()) return hits;
  for (int t = 0; t < TopicCount(); ++t) {
    const QString &text = FTopics[t].SearchText;
    int score = 0;
    bool all = true;
    for (const QString &w : words) {
      int count = 0;
      for (qsizetype p = text.indexOf(w); p >= 0; p = text.indexOf(w, p + w.size())) ++count;
      if (count == 0) {
        all = false;
        break;
      }
      score += count;
    }
    if (all) hits.push_back({t, score});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const THelpSearchHit &a, const THelpSearchHit &b) { return a.Score > b.Score; });
  return hits;
}
