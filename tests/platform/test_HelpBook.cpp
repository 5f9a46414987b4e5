// The help book reader: labels, topics, contents tree, contexts, index and
// search, and the tolerance rules for books written by hand.
#include "OddFiles.h"
#include "TempDir.h"

#include "HelpBook.h"

#include <QFile>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QString Q(const char *s) { return QString::fromUtf8(s); }

// Ids of the topics in book order, "id<parent" for a child.
std::string Outline(const THelpBook &b) {
  std::string out;
  for (const THelpTopic &t : b.Topics()) {
    if (!out.empty()) out += ' ';
    out += t.Id.toStdString();
    if (t.Parent >= 0) out += "<" + b.Topics()[t.Parent].Id.toStdString();
  }
  return out;
}

const char *const Book = R"(<helpbook title="RIzu &#8211; Hilfe" contents="Inhalt" index="Index" search="Suchen" show="Anzeigen" back="Zur&uuml;ck" forward="Vor" home="Startseite" notfound="Kein Thema gefunden.">
<!-- the main window -->
<topic id="main" context="10" title="Das Hauptfenster" keywords="Hauptfenster; Messung starten; F9; Tabelle">
<p>Das <b>Hauptfenster</b> zeigt die Tabelle und das Diagramm. Siehe <a href="#print">Drucken</a>.</p>
</topic>
<topic id="print" parent="main" title="Drucken" keywords="Drucken; Diagramm drucken; tabelle">
<p>Drucken der Tabelle &amp; des Diagramms: Druck&nbsp;Knopf.</p>
</topic>
<topic id="settings" context="12 15   30" title="Einstellungen" keywords="Einstellungen; Ähnliches; aber">
<h3>Kristall</h3><p>Die Einstellungen des Ger&auml;ts.</p><table><tr><td>Tabelle</td><td>Tabelle</td></tr></table>
</topic>
<topic id="crystal" parent="settings" title="Kristall" keywords="Zählrohr">
<p>&lt;b&gt; ist kein Fettdruck hier.</p>
</topic>
</helpbook>
)";

TEST(HelpBook, ReadsLabelsTopicsContextsAndTree) {
  THelpBook b;
  ASSERT_TRUE(b.LoadFromText(Q(Book))) << b.ErrorText().toStdString();
  const THelpLabels &l = b.Labels();
  EXPECT_EQ(l.Title, Q("RIzu – Hilfe"));
  EXPECT_EQ(l.Contents, Q("Inhalt"));
  EXPECT_EQ(l.Show, Q("Anzeigen"));
  // &uuml; is no entity of the format: it stays as written.
  EXPECT_EQ(l.Back, Q("Zur&uuml;ck"));
  EXPECT_EQ(l.NotFound, Q("Kein Thema gefunden."));

  EXPECT_EQ(Outline(b), "main print<main settings crystal<settings");
  EXPECT_EQ(b.Topics()[0].Title, Q("Das Hauptfenster"));
  EXPECT_EQ(b.TopicOfContext(10), 0);
  for (int c : {12, 15, 30}) EXPECT_EQ(b.TopicOfContext(c), 2) << c;
  for (int c : {0, 11, 100, -1}) EXPECT_EQ(b.TopicOfContext(c), -1) << c;
  EXPECT_EQ(b.TopicById(Q("crystal")), 3);
  EXPECT_EQ(b.TopicById(Q("CRYSTAL")), -1);
  EXPECT_EQ(b.Children(-1), (std::vector<int>{0, 2}));
  EXPECT_EQ(b.Children(2), (std::vector<int>{3}));
  EXPECT_TRUE(b.Topics()[1].Body.startsWith(Q("<p>Drucken der Tabelle &amp;")));
  EXPECT_TRUE(b.Topics()[1].Body.endsWith(Q("</p>")));
}

TEST(HelpBook, LabelsDefaultToEnglish) {
  THelpBook b;
  ASSERT_TRUE(b.LoadFromText(Q(R"(<helpbook contents=""><topic id="a" title="A">x</topic></helpbook>)")));
  EXPECT_EQ(b.Labels().Title, Q("Help"));
  EXPECT_EQ(b.Labels().Contents, Q("Contents"));
  EXPECT_EQ(b.Labels().Search, Q("Search"));
  EXPECT_EQ(b.Labels().NotFound, Q("No topic found."));
}

// Books as people write them by hand: what each gives as outline, and the
// topic of context 7.
struct TToleranceCase {
  const char *Name;
  const char *Text;
  const char *Outline;
  int Context7;
};

const TToleranceCase ToleranceCases[] = {
    {"unknown attributes ignored",
     R"(<helpbook lang="de"><topic id="a" colour="red" title="A" context="7" x=y>a</topic></helpbook>)", "a", 0},
    {"topic without id skipped", R"(<helpbook><topic title="A" context="7">a</topic><topic id="b" title="B">b</topic></helpbook>)",
     "b", -1},
    {"topic without title skipped", R"(<helpbook><topic id="a" context="7">a</topic><topic id="b" title="  ">b</topic><topic id="c" title="C">c</topic></helpbook>)",
     "c", -1},
    {"id outside [a-z0-9_-] skipped", R"(<helpbook><topic id="Main" title="A">a</topic><topic id="a b" title="B">b</topic><topic id="ok_1-x" title="C">c</topic></helpbook>)",
     "ok_1-x", -1},
    {"second topic of an id skipped", R"(<helpbook><topic id="a" title="A">a</topic><topic id="a" title="B" context="7">b</topic></helpbook>)",
     "a", -1},
    {"parent not yet seen makes a top-level topic",
     R"(<helpbook><topic id="a" parent="b" title="A">a</topic><topic id="b" title="B">b</topic><topic id="c" parent="c" title="C">c</topic><topic id="d" parent="nobody" title="D">d</topic><topic id="e" parent="a" title="E">e</topic></helpbook>)",
     "a b c d e<a", -1},
    {"context claimed twice stays with the first",
     R"(<helpbook><topic id="a" title="A" context="7 7">a</topic><topic id="b" title="B" context="8 7">b</topic></helpbook>)", "a b", 0},
    {"context numbers other than decimal ignored",
     R"(<helpbook><topic id="a" title="A" context="x7 0x7 -7 7.0">a</topic><topic id="b" title="B" context=" 007 ">b</topic></helpbook>)",
     "a b", 1},
    {"missing </topic> ends at the next topic",
     R"(<helpbook><topic id="a" title="A">a <p>open<topic id="b" title="B" context="7">b</helpbook>)", "a b", 1},
    {"missing </topic> and </helpbook> end at the end", R"(<helpbook><topic id="a" title="A" context="7"><p>a)", "a", 0},
    {"comments between topics", R"(<helpbook><!-- <topic id="x" title="X"> --><topic id="a" title="A" context="7">a</topic><!--x--></helpbook>)",
     "a", 0},
    {"<topics> is no topic tag", R"(<helpbook><topics id="x" title="X"></topics><topic id="a" title="A">a</topic></helpbook>)",
     "a", -1},
    {"tags in any case, single quotes", R"(<HELPBOOK><TOPIC ID='a' Title='A' CONTEXT='7'>a</TOPIC></HELPBOOK>)", "a", 0},
    {"text before the book and after its end ignored",
     R"(preface <topic id="x" title="X">x</topic><helpbook><topic id="a" title="A">a</topic></helpbook><topic id="z" title="Z" context="7">z</topic>)",
     "a", -1},
};

TEST(HelpBook, ToleratesHandWrittenBooks) {
  for (const TToleranceCase &c : ToleranceCases) {
    SCOPED_TRACE(c.Name);
    THelpBook b;
    ASSERT_TRUE(b.LoadFromText(Q(c.Text))) << b.ErrorText().toStdString();
    EXPECT_EQ(Outline(b), c.Outline);
    EXPECT_EQ(b.TopicOfContext(7), c.Context7);
  }
}

TEST(HelpBook, BodyEndsAtTheRightPlace) {
  THelpBook b;
  ASSERT_TRUE(b.LoadFromText(Q(R"(<helpbook><topic id="a" title="A"><p>one</p></topic> between <topic id="b" title="B"><p>two</helpbook>)")));
  EXPECT_EQ(b.Topics()[0].Body, Q("<p>one</p>"));
  EXPECT_EQ(b.Topics()[1].Body, Q("<p>two"));
}

TEST(HelpBook, RefusesWhatIsNoBook) {
  const char *const cases[] = {
      "",
      "plain text, no markup",
      "<html><body><p>a web page</p></body></html>",
      "<helpbook title=\"empty\"></helpbook>",
      "<helpbook><topic title=\"no id\">x</topic></helpbook>",
      "<helpbook title=\"never closed",
  };
  for (const char *text : cases) {
    SCOPED_TRACE(text);
    THelpBook b;
    EXPECT_FALSE(b.LoadFromText(Q(text)));
    EXPECT_FALSE(b.Loaded());
    EXPECT_FALSE(b.ErrorText().isEmpty());
    EXPECT_EQ(b.TopicCount(), 0);
  }
}

TEST(HelpBook, FilesThatCannotBeReadFailCleanly) {
  TempDir dir;
  THelpBook b;
  EXPECT_FALSE(b.LoadFromFile(QString::fromStdString(dir.File("missing.chm"))));
  EXPECT_TRUE(b.ErrorText().contains(Q("missing.chm")));
  // What is no file or too large (refused without waiting on a pipe),
  // binary bytes, text in another code page.
  for (const TOddFile &f : OddFiles(dir, THelpBook::MaxFileSize + 1)) {
    SCOPED_TRACE(f.What);
    EXPECT_FALSE(b.LoadFromFile(QString::fromStdString(f.Path)));
    EXPECT_TRUE(b.ErrorText().contains(QString::fromStdString(f.Path)));
  }
  const std::pair<const char *, QByteArray> files[] = {
      {"binary.chm", QByteArray("ITSF\x03\x00\x00\x00<helpbook><topic id=\"a\" title=\"A\">", 40)},
      {"latin1.chm", QByteArray("<helpbook><topic id=\"a\" title=\"Zur\xfc" "ck\">x</topic></helpbook>")},
  };
  for (const auto &[name, bytes] : files) {
    SCOPED_TRACE(name);
    QFile f(QString::fromStdString(dir.File(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    EXPECT_FALSE(b.LoadFromFile(f.fileName()));
    EXPECT_FALSE(b.ErrorText().isEmpty());
  }
  // The same book in UTF-8, with a byte-order mark, reads.
  QFile f(QString::fromStdString(dir.File("good.chm")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\xEF\xBB\xBF<helpbook><topic id=\"a\" title=\"Zur\xC3\xBC" "ck\">x</topic></helpbook>");
  f.close();
  ASSERT_TRUE(b.LoadFromFile(f.fileName())) << b.ErrorText().toStdString();
  EXPECT_EQ(b.Topics()[0].Title, Q("Zurück"));
  // A failed load after a good one leaves no stale topics behind.
  EXPECT_FALSE(b.LoadFromText(Q("nothing")));
  EXPECT_EQ(b.TopicCount(), 0);
  EXPECT_EQ(b.Labels().Title, Q("Help"));
}

TEST(HelpBook, AttributeValuesDecodeTheirEntities) {
  THelpBook b;
  ASSERT_TRUE(b.LoadFromText(Q(R"(<helpbook title="A &amp; B &lt;1&gt; &quot;q&quot;"><topic id="a" title="Tom &amp; Jerry" keywords="x &amp; y; a&lt;b">a</topic></helpbook>)")));
  EXPECT_EQ(b.Labels().Title, Q("A & B <1> \"q\""));
  EXPECT_EQ(b.Topics()[0].Title, Q("Tom & Jerry"));
  EXPECT_EQ(b.Topics()[0].Keywords, (QStringList{Q("x & y"), Q("a<b")}));
}

TEST(HelpBook, IndexIsSortedWithoutCaseAndAccentsAndMergesSpellings) {
  THelpBook b;
  ASSERT_TRUE(b.LoadFromText(Q(Book)));
  std::vector<std::string> keywords;
  for (const THelpIndexEntry &e : b.Index()) keywords.push_back(e.Keyword.toStdString());
  // "Ähnliches" sorts as "ahnliches", between "aber" and "Diagramm"; "F9"
  // among the F's; "Tabelle" and "tabelle" are one entry of two topics.
  EXPECT_EQ(keywords, (std::vector<std::string>{"aber", "Ähnliches", "Diagramm drucken", "Drucken", "Einstellungen",
                                                "F9", "Hauptfenster", "Messung starten", "Tabelle", "Zählrohr"}));
  const auto &entries = b.Index();
  const auto tabelle = std::find_if(entries.begin(), entries.end(), [](const THelpIndexEntry &e) { return e.Keyword == Q("Tabelle"); });
  ASSERT_NE(tabelle, entries.end());
  EXPECT_EQ(tabelle->Topics, (std::vector<int>{0, 1}));
}

TEST(HelpBook, PlainTextDropsMarkupAndDecodesEntities) {
  const std::pair<const char *, const char *> cases[] = {
      {"<p>Dr<b>uck</b>en</p>", " Drucken "},
      {"a<br>b", "a b"},
      {"<td>x</td><td>y</td>", " x  y "},
      {"&lt;b&gt; &amp; &nbsp;&quot;", "<b> &  \""},
      {"<a href=\"#x>y\">link</a>", "link"},
      {"a<!-- hidden -->b", "a b"},
      {"1 < 2", "1 < 2"},
  };
  for (const auto &[body, text] : cases) EXPECT_EQ(THelpBook::PlainText(Q(body)), Q(text)) << body;
}

TEST(HelpBook, SearchNeedsEveryWordAndRanksByOccurrences) {
  THelpBook b;
  ASSERT_TRUE(b.LoadFromText(Q(Book)));
  auto ids = [&](const char *query) {
    std::vector<std::string> out;
    for (const THelpSearchHit &h : b.Search(Q(query))) out.push_back(b.Topics()[h.Topic].Id.toStdString());
    return out;
  };
  using V = std::vector<std::string>;
  // "tabelle": settings 2 (table cells), main 1, print 1 -> settings first,
  // then contents order.
  EXPECT_EQ(ids("Tabelle"), (V{"settings", "main", "print"}));
  EXPECT_EQ(ids("TABELLE drucken"), (V{"print", "main"}));
  // Words are found inside longer words ("Fettdruck"), and in titles.
  EXPECT_EQ(ids("druck"), (V{"print", "main", "crystal"}));
  EXPECT_EQ(ids("kristall"), (V{"settings", "crystal"}));
  // Markup and entities are not text: no topic holds the word "href" or
  // "nbsp", but "<b>" written as entities is text.
  EXPECT_EQ(ids("href"), V{});
  EXPECT_EQ(ids("nbsp"), V{});
  EXPECT_EQ(ids("amp"), V{});
  EXPECT_EQ(ids("fettdruck b"), (V{"crystal"}));
  // &nbsp; separates words; &auml; is no entity of the format.
  EXPECT_EQ(ids("Druck Knopf"), (V{"print"}));
  EXPECT_EQ(ids("tabelle nirgends"), V{});
  EXPECT_EQ(ids(""), V{});
  EXPECT_EQ(ids(" ;,. "), V{});
  const std::vector<THelpSearchHit> hits = b.Search(Q("tabelle"));
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].Score, 2);
  EXPECT_EQ(hits[1].Score, 1);
}

}  // namespace
