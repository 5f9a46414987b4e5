// The help viewer as HtmlHelpA opens it: the topic of a context, the
// contents tree, index, search, links and history, one window per book, and
// the window's life in the window finder.
#include "GuiTestEnv.h"

#include "HtmlHelp.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QUrl>

#include <unistd.h>

#include <string>

namespace {

void PressReturn(QWidget *w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(w, &press);
}

const char *const FixtureBook = R"(<helpbook title="Fixture Help" contents="Inhalt" index="Stichwort" search="Suchen" show="Anzeigen" back="Zurück" forward="Vor" home="Start" notfound="Kein Thema gefunden.">
<topic id="start" title="Willkommen" keywords="Willkommen">
<p>Die Startseite. Weiter zum <a href="#main">Hauptfenster</a>, nach <a href="http://example.com/#main">draußen</a> oder <a href="other.chm#main">anderswo</a>.</p>
</topic>
<topic id="main" context="10" title="Das Hauptfenster" keywords="Hauptfenster; Drucken">
<p>Die Tabelle und das Diagramm. <a href="#print">Drucken</a>, <a href="#nothing">nichts</a>.</p>
</topic>
<topic id="print" parent="main" context="100 101" title="Diagramm drucken" keywords="Drucken; Diagramm">
<p>Druckt das Diagramm; Drucken, drucken.</p>
</topic>
<topic id="table" parent="print" context="102" title="Tabelle drucken" keywords="Tabelle">
<p>Druckt die Tabelle.</p>
</topic>
<topic id="settings" context="12" title="Einstellungen" keywords="Einstellungen">
<p>Gerät und Kristall.</p>
</topic>
</helpbook>
)";

class HtmlHelpTest : public ::testing::Test {
protected:
  void SetUp() override { FBook = Write("book.chm", FixtureBook); }

  void TearDown() override {
    HtmlHelpA(0, nullptr, HH_CLOSE_ALL, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::string Write(const char *name, const std::string &text) {
    const std::string path = FDir.File(name);
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
    return path;
  }

  THelpViewer *Open(const std::string &file, uintptr_t context) {
    const HWND h = HtmlHelpA(0, file.c_str(), HH_HELP_CONTEXT, context);
    return FindHelpViewer(h);
  }

  static QString Shown(THelpViewer *v) {
    return v->CurrentTopic() < 0 ? QString() : v->Book().Topics()[v->CurrentTopic()].Id;
  }

  TempDir FDir;
  std::string FBook;
};

TEST_F(HtmlHelpTest, ContextOpensItsTopicAndAnUnknownOneTheStartPage) {
  const std::pair<uintptr_t, const char *> cases[] = {
      {10, "main"}, {100, "print"}, {101, "print"}, {102, "table"}, {12, "settings"},
      {0, "start"}, {11, "start"}, {99999, "start"},
  };
  for (const auto &[context, id] : cases) {
    SCOPED_TRACE(context);
    THelpViewer *v = Open(FBook, context);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Shown(v), QString::fromLatin1(id));
    const QString html = v->Browser()->toPlainText();
    EXPECT_TRUE(html.startsWith(v->Book().Topics()[v->CurrentTopic()].Title)) << html.toStdString();
  }
  // Every request went to the one window of this book.
  EXPECT_EQ(HelpViewers().size(), 1u);
}

TEST_F(HtmlHelpTest, WindowCarriesTheBooksTitleAndLabels) {
  const HWND h = HtmlHelpA(0, FBook.c_str(), HH_HELP_CONTEXT, 10);
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(IsWindow(h));
  TAppWindowInfo info;
  ASSERT_TRUE(GetAppWindowInfo(h, info));
  EXPECT_EQ(info.ClassName, "THelpViewer");
  EXPECT_EQ(info.Title, "Fixture Help");
  EXPECT_EQ(info.Pid, getpid());

  THelpViewer *v = FindHelpViewer(h);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->windowTitle(), QStringLiteral("Fixture Help"));
  EXPECT_TRUE(v->isVisible());
  EXPECT_EQ(v->Tabs()->tabText(0), QStringLiteral("Inhalt"));
  EXPECT_EQ(v->Tabs()->tabText(1), QStringLiteral("Stichwort"));
  EXPECT_EQ(v->Tabs()->tabText(2), QStringLiteral("Suchen"));
  EXPECT_EQ(v->IndexShowButton()->text(), QStringLiteral("Anzeigen"));
  EXPECT_EQ(v->SearchShowButton()->text(), QStringLiteral("Anzeigen"));
  EXPECT_EQ(v->BackAction()->text(), QStringLiteral("Zurück"));
  EXPECT_EQ(v->ForwardAction()->text(), QStringLiteral("Vor"));
  EXPECT_EQ(v->HomeAction()->text(), QStringLiteral("Start"));
  EXPECT_EQ(v->NotFoundLabel()->text(), QStringLiteral("Kein Thema gefunden."));
  EXPECT_GE(v->width(), 600);
  EXPECT_GE(v->height(), 400);
}

TEST_F(HtmlHelpTest, ContentsTreeNestsAsTheBookAndFollowsTheShownTopic) {
  THelpViewer *v = Open(FBook, 0);
  ASSERT_NE(v, nullptr);
  QTreeWidget *tree = v->ContentsTree();
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Willkommen"));
  QTreeWidgetItem *main = tree->topLevelItem(1);
  EXPECT_EQ(main->text(0), QStringLiteral("Das Hauptfenster"));
  EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("Einstellungen"));
  ASSERT_EQ(main->childCount(), 1);
  QTreeWidgetItem *print = main->child(0);
  EXPECT_EQ(print->text(0), QStringLiteral("Diagramm drucken"));
  ASSERT_EQ(print->childCount(), 1);
  QTreeWidgetItem *table = print->child(0);
  EXPECT_EQ(table->text(0), QStringLiteral("Tabelle drucken"));

  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
  // The top level is open from the start, deeper branches are not.
  EXPECT_TRUE(main->isExpanded());
  EXPECT_FALSE(print->isExpanded());
  // Opening a deep topic by context selects it and opens its branch.
  HtmlHelpA(0, FBook.c_str(), HH_HELP_CONTEXT, 102);
  EXPECT_EQ(tree->currentItem(), table);
  EXPECT_TRUE(print->isExpanded());
  // A click in the tree shows that topic.
  emit tree->itemClicked(tree->topLevelItem(2), 0);
  EXPECT_EQ(Shown(v), QStringLiteral("settings"));
}

TEST_F(HtmlHelpTest, IndexFiltersShowsAndLetsTheUserChooseAmongTopics) {
  THelpViewer *v = Open(FBook, 0);
  ASSERT_NE(v, nullptr);
  QTreeWidget *list = v->IndexList();
  auto visible = [&] {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (!list->topLevelItem(i)->isHidden()) out << list->topLevelItem(i)->text(0);
    return out;
  };
  EXPECT_EQ(visible(), (QStringList{"Diagramm", "Drucken", "Einstellungen", "Hauptfenster", "Tabelle", "Willkommen"}));

  // Typing narrows the list and selects the first keyword beginning with
  // the text; Enter shows its topic.
  v->IndexEdit()->setText("TAB");
  EXPECT_EQ(visible(), (QStringList{"Tabelle"}));
  EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("Tabelle"));
  PressReturn(v->IndexEdit());
  EXPECT_EQ(Shown(v), QStringLiteral("table"));

  // "e" is in several keywords; the first beginning with it is chosen.
  v->IndexEdit()->setText("E");
  EXPECT_EQ(visible(), (QStringList{"Drucken", "Einstellungen", "Hauptfenster", "Tabelle", "Willkommen"}));
  EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("Einstellungen"));

  // "Drucken" belongs to two topics: showing it opens their list, choosing
  // one shows it.
  v->IndexEdit()->setText("druck");
  QTreeWidgetItem *drucken = list->currentItem();
  ASSERT_NE(drucken, nullptr);
  EXPECT_EQ(drucken->text(0), QStringLiteral("Drucken"));
  EXPECT_FALSE(v->ShowIndexSelection());
  EXPECT_EQ(Shown(v), QStringLiteral("table"));
  EXPECT_TRUE(drucken->isExpanded());
  ASSERT_EQ(drucken->childCount(), 2);
  EXPECT_EQ(drucken->child(0)->text(0), QStringLiteral("Das Hauptfenster"));
  EXPECT_EQ(drucken->child(1)->text(0), QStringLiteral("Diagramm drucken"));
  EXPECT_EQ(list->currentItem(), drucken->child(0));
  list->setCurrentItem(drucken->child(1));
  v->IndexShowButton()->click();
  EXPECT_EQ(Shown(v), QStringLiteral("print"));

  // Nothing matches: nothing to show.
  v->IndexEdit()->setText("xyz");
  EXPECT_TRUE(visible().isEmpty());
  EXPECT_FALSE(v->ShowIndexSelection());
  EXPECT_EQ(Shown(v), QStringLiteral("print"));
}

TEST_F(HtmlHelpTest, SearchListsHitsBestFirstOrSaysNothingWasFound) {
  THelpViewer *v = Open(FBook, 0);
  ASSERT_NE(v, nullptr);
  auto hits = [&] {
    QStringList out;
    for (int i = 0; i < v->SearchList()->count(); ++i) out << v->SearchList()->item(i)->text();
    return out;
  };
  v->SearchEdit()->setText("drucken");
  PressReturn(v->SearchEdit());
  // "Diagramm drucken": title 1 + body 2; the main window's link 1; "Tabelle
  // drucken": title 1.
  EXPECT_EQ(hits(), (QStringList{"Diagramm drucken", "Das Hauptfenster", "Tabelle drucken"}));
  EXPECT_TRUE(v->NotFoundLabel()->isHidden());
  EXPECT_EQ(v->SearchList()->currentRow(), 0);
  v->SearchList()->setCurrentRow(2);
  v->SearchShowButton()->click();
  EXPECT_EQ(Shown(v), QStringLiteral("table"));

  // Markup is no text: "href" is in every link, but in no topic's text.
  EXPECT_EQ(v->RunSearch("href"), 0);
  EXPECT_TRUE(hits().isEmpty());
  EXPECT_FALSE(v->NotFoundLabel()->isHidden());
  EXPECT_FALSE(v->ShowSearchSelection());
  EXPECT_EQ(Shown(v), QStringLiteral("table"));

  EXPECT_EQ(v->RunSearch("GERÄT kristall"), 1);
  EXPECT_TRUE(v->NotFoundLabel()->isHidden());
  emit v->SearchList()->itemActivated(v->SearchList()->item(0));
  EXPECT_EQ(Shown(v), QStringLiteral("settings"));
}

TEST_F(HtmlHelpTest, LinksInsideTheBookAreFollowedWithBackAndForward) {
  THelpViewer *v = Open(FBook, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(v->BackAction()->isEnabled());
  EXPECT_FALSE(v->ForwardAction()->isEnabled());

  emit v->Browser()->anchorClicked(QUrl("#main"));
  EXPECT_EQ(Shown(v), QStringLiteral("main"));
  emit v->Browser()->anchorClicked(QUrl("#print"));
  EXPECT_EQ(Shown(v), QStringLiteral("print"));
  // Links that leave the book, or name no topic, change nothing.
  for (const char *url : {"http://example.com/#main", "other.chm#main", "#nothing", "#", "main", "file:///etc/passwd"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(v->FollowLink(QUrl(url)));
    EXPECT_EQ(Shown(v), QStringLiteral("print"));
  }
  EXPECT_TRUE(v->BackAction()->isEnabled());
  EXPECT_FALSE(v->ForwardAction()->isEnabled());

  v->BackAction()->trigger();
  EXPECT_EQ(Shown(v), QStringLiteral("main"));
  EXPECT_EQ(v->ContentsTree()->currentItem()->text(0), QStringLiteral("Das Hauptfenster"));
  v->BackAction()->trigger();
  EXPECT_EQ(Shown(v), QStringLiteral("start"));
  EXPECT_FALSE(v->BackAction()->isEnabled());
  v->BackAction()->trigger();
  EXPECT_EQ(Shown(v), QStringLiteral("start"));
  v->ForwardAction()->trigger();
  v->ForwardAction()->trigger();
  EXPECT_EQ(Shown(v), QStringLiteral("print"));
  EXPECT_FALSE(v->ForwardAction()->isEnabled());

  // A new way from the middle of the history drops the old way forward.
  v->BackAction()->trigger();
  v->HomeAction()->trigger();
  EXPECT_EQ(Shown(v), QStringLiteral("start"));
  EXPECT_FALSE(v->ForwardAction()->isEnabled());
  v->BackAction()->trigger();
  EXPECT_EQ(Shown(v), QStringLiteral("main"));
  v->BackAction()->trigger();
  EXPECT_EQ(Shown(v), QStringLiteral("start"));
}

TEST_F(HtmlHelpTest, OneWindowPerBookAndCloseAllClosesThemAll) {
  const std::string second = Write("second.chm", FixtureBook);
  ASSERT_EQ(symlink(FBook.c_str(), FDir.File("link.chm").c_str()), 0);

  const HWND a = HtmlHelpA(0, FBook.c_str(), HH_HELP_CONTEXT, 10);
  const HWND again = HtmlHelpA(0, (FDir.Path() + "/./book.chm").c_str(), HH_HELP_CONTEXT, 12);
  const HWND linked = HtmlHelpA(0, FDir.File("link.chm").c_str(), HH_HELP_CONTEXT, 102);
  const HWND b = HtmlHelpA(0, second.c_str(), HH_HELP_CONTEXT, 12);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(again, a);
  EXPECT_EQ(linked, a);
  EXPECT_NE(b, a);
  EXPECT_EQ(Shown(FindHelpViewer(a)), QStringLiteral("table"));
  EXPECT_EQ(HelpViewers().size(), 2u);
  EXPECT_TRUE(IsWindow(a));
  EXPECT_TRUE(IsWindow(b));

  EXPECT_EQ(HtmlHelpA(0, nullptr, HH_CLOSE_ALL, 0), 0u);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(IsWindow(b));
  EXPECT_TRUE(HelpViewers().empty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(FindHelpViewer(a), nullptr);

  // Opened again after closing: a new window.
  const HWND c = HtmlHelpA(0, FBook.c_str(), HH_HELP_CONTEXT, 10);
  EXPECT_NE(c, 0u);
  EXPECT_NE(c, a);
}

TEST_F(HtmlHelpTest, TheUserClosingTheWindowEndsIt) {
  const HWND h = HtmlHelpA(0, FBook.c_str(), HH_HELP_CONTEXT, 10);
  THelpViewer *v = FindHelpViewer(h);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->close());
  EXPECT_FALSE(IsWindow(h));
  EXPECT_TRUE(HelpViewers().empty());
}

TEST_F(HtmlHelpTest, WhatIsNoBookOpensNothing) {
  const std::string web = Write("page.html", "<html><body>no book</body></html>");
  const std::string binary = Write("bin.chm", std::string("ITSF\0\0\0\1", 8));
  for (const std::string &file : {FDir.File("missing.chm"), web, binary, FDir.Path(), std::string()}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(HtmlHelpA(0, file.c_str(), HH_HELP_CONTEXT, 10), 0u);
  }
  EXPECT_EQ(HtmlHelpA(0, nullptr, HH_HELP_CONTEXT, 10), 0u);
  EXPECT_TRUE(HelpViewers().empty());
}

TEST_F(HtmlHelpTest, DisplayTopicOpensTheTopicByIdOrTheStartPage) {
  THelpViewer *v = FindHelpViewer(HtmlHelpA(0, FBook.c_str(), HH_DISPLAY_TOPIC, reinterpret_cast<uintptr_t>("print")));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Shown(v), QStringLiteral("print"));
  HtmlHelpA(0, FBook.c_str(), HH_DISPLAY_TOPIC, 0);
  EXPECT_EQ(Shown(v), QStringLiteral("start"));
}

TEST(HtmlHelpHandles, NoHandleIsAWindow) {
  EXPECT_FALSE(IsWindow(0));
  EXPECT_FALSE(IsWindow(static_cast<HWND>(-1)));
  // A handle of a process that does not exist (pid 0 in the high bits is
  // no process of this layer).
  EXPECT_FALSE(IsWindow(static_cast<HWND>(12345)));
  EXPECT_FALSE(BringHelpViewerToFront(static_cast<HWND>(-1)));
}

}  // namespace
