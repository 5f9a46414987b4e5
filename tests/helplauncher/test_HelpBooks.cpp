// The help books in helplauncher/help/ as the launcher gets them: each one
// a book, every help context the main program asks for leading to a topic,
// every link to a topic of the same book, nothing the viewer must not load,
// and the copy next to the program the same as its source. Books not yet
// written are skipped.
#include "HelpBook.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TBookFile {
  const char *Source;
  const char *Installed;
};

const TBookFile Books[] = {
    {"help_de.html", "VEVE_ZE.CHM"}, {"help_en.html", "VORE_VI.CHM"}, {"help_fr.html", "ZEVO_DE.CHM"},
    {"help_it.html", "VUDU_ZU.CHM"}, {"help_es.html", "REZO_ZE.CHM"},
};

// The main window and its print items, the settings dialog's pages, and
// the popup-menu items of the table and the diagram.
const int Contexts[] = {10,  12,  15,  30,  100, 101, 102, 111, 112, 113, 114, 115, 116, 117,
                        118, 119, 120, 121, 122, 123, 124, 131, 132, 133, 134, 140, 150, 151, 160};

QString SourcePath(const char *name) {
  return QStringLiteral(RIZU_SOURCE_DIR "/helplauncher/help/") + QString::fromLatin1(name);
}

TEST(HelpBooks, EveryBookAnswersEveryContextAndLinksOnlyInsideItself) {
  int found = 0;
  for (const TBookFile &file : Books) {
    const QString path = SourcePath(file.Source);
    if (!QFile::exists(path)) continue;
    ++found;
    SCOPED_TRACE(file.Source);
    THelpBook book;
    ASSERT_TRUE(book.LoadFromFile(path)) << book.ErrorText().toStdString();
    for (int c : Contexts) EXPECT_GE(book.TopicOfContext(c), 0) << "context " << c;

    const QRegularExpression href(QStringLiteral("href\\s*=\\s*\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression forbidden(QStringLiteral("<\\s*(script|img|style|link|iframe|object)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    for (const THelpTopic &t : book.Topics()) {
      EXPECT_FALSE(forbidden.match(t.Body).hasMatch()) << t.Id.toStdString();
      for (auto m = href.globalMatch(t.Body); m.hasNext();) {
        const QString target = m.next().captured(1);
        EXPECT_TRUE(target.startsWith(u'#') && book.TopicById(target.mid(1)) >= 0)
            << t.Id.toStdString() << " links to " << target.toStdString();
      }
    }
  }
  if (found == 0) GTEST_SKIP() << "no help book written yet";
}

// The settings page offers every language of the language list by the name
// the list shows, in every book.
TEST(HelpBooks, TheSettingsPageNamesEveryLanguageOfTheList) {
  for (const TBookFile &file : Books) {
    SCOPED_TRACE(file.Source);
    THelpBook book;
    ASSERT_TRUE(book.LoadFromFile(SourcePath(file.Source))) << book.ErrorText().toStdString();
    const int topic = book.TopicOfContext(30);
    ASSERT_GE(topic, 0);
    const QString body = book.Topics()[topic].Body;
    for (const char *name : {"Deutsch", "English", "Français", "Italiano", "Español"})
      EXPECT_TRUE(body.contains(QString::fromUtf8(name))) << name;
  }
}

TEST(HelpBooks, TheCopiesNextToTheProgramAreTheSources) {
  int found = 0;
  for (const TBookFile &file : Books) {
    QFile source(SourcePath(file.Source));
    if (!source.exists()) continue;
    ++found;
    SCOPED_TRACE(file.Installed);
    QFile installed(QStringLiteral(RIZU_HELP_BOOK_DIR "/") + QString::fromLatin1(file.Installed));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(source.readAll(), installed.readAll());
  }
  if (found == 0) GTEST_SKIP() << "no help book written yet";
}

}  // namespace
