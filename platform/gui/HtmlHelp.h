// The help viewer and the call that opens it.
//
// HtmlHelpA opens a help book (see HelpBook.h) in a viewer window at the
// topic of a help context, or closes every viewer of this process. Each
// viewer is registered in the window finder (class "THelpViewer", titled
// with the book's title), so other processes see it and IsWindow knows it;
// closing the window removes it from there.
#pragma once

#include "AppWindows.h"
#include "HelpBook.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;
class QUrl;

// Shows the book's start page, or the topic whose id Data points to (a
// zero-terminated text) when Data is not 0.
constexpr unsigned HH_DISPLAY_TOPIC = 0;
// Shows the topic of the help context Data (the start page when no topic
// has that context).
constexpr unsigned HH_HELP_CONTEXT = 15;
// Closes every viewer of this process.
constexpr unsigned HH_CLOSE_ALL = 18;

// A viewer for File, opened or (for a file already open in this process)
// reused, shown and raised; its window handle, 0 when the file cannot be
// read as a help book (nothing opens then). HH_CLOSE_ALL returns 0. Caller
// is not used: the viewer is a window of its own.
HWND HtmlHelpA(HWND Caller, const char *File, unsigned Command, uintptr_t Data);

// True for a registered window of a running process; 0 and (HWND)-1 never
// are windows.
bool IsWindow(HWND hwnd);

// Brings a viewer of this process to the front; False when hwnd is none.
bool BringHelpViewerToFront(HWND hwnd);

class THelpViewer : public QWidget {
public:
  // The viewer takes a loaded book; Path is the file it came from.
  THelpViewer(const THelpBook &Book, const QString &Path);
  ~THelpViewer() override;

  const THelpBook &Book() const { return FBook; }
  const QString &Path() const { return FPath; }
  HWND Handle() const { return FHandle; }

  // Shows a topic (by its index in the book) and records it in the history;
  // False for an index out of range.
  bool ShowTopic(int Topic);
  // The topic of a context, the start page for an unknown one.
  void ShowContext(long long Context);
  int CurrentTopic() const { return FCurrent; }
  // Follows a link of the shown topic: "#id" of this book only; True when
  // a topic was shown.
  bool FollowLink(const QUrl &Url);

  bool CanGoBack() const { return FHistoryPos > 0; }
  bool CanGoForward() const { return FHistoryPos + 1 < static_cast<int>(FHistory.size()); }
  void GoBack();
  void GoForward();
  void GoHome();

  // Index tab: narrows the list to the keywords containing Text (without
  // regard to case and accents) and selects the first beginning with it.
  void SetIndexFilter(const QString &Text);
  // Shows the selected index entry: its topic, or, for a keyword of several
  // topics, opens the entry's list of topics for the user to choose from
  // (a chosen topic is shown). True when a topic was shown.
  bool ShowIndexSelection();
  // Search tab: fills the result list (best first), or shows the not-found
  // text. Returns the number of hits.
  int RunSearch(const QString &Query);
  // Shows the selected search hit; True when a topic was shown.
  bool ShowSearchSelection();

  // The parts, for the window's users and for tests.
  QTabWidget *Tabs() const { return FTabs; }
  QTreeWidget *ContentsTree() const { return FContents; }
  QLineEdit *IndexEdit() const { return FIndexEdit; }
  QTreeWidget *IndexList() const { return FIndexList; }
  QPushButton *IndexShowButton() const { return FIndexShow; }
  QLineEdit *SearchEdit() const { return FSearchEdit; }
  QListWidget *SearchList() const { return FSearchList; }
  QPushButton *SearchShowButton() const { return FSearchShow; }
  QLabel *NotFoundLabel() const { return FNotFound; }
  QTextBrowser *Browser() const { return FBrowser; }
  QToolBar *ToolBar() const { return FToolBar; }
  QAction *BackAction() const { return FBack; }
  QAction *ForwardAction() const { return FForward; }
  QAction *HomeAction() const { return FHome; }

  // Topic index of an item of the contents tree, the index list or the
  // search list (-1 for an index keyword of several topics).
  static int ItemTopic(const QTreeWidgetItem *Item);

protected:
  void closeEvent(QCloseEvent *Event) override;

private:
  void BuildContents();
  void BuildIndex();
  void Display(int Topic);
  void UpdateActions();
  void Unregister();

  THelpBook FBook;
  QString FPath;
  HWND FHandle = 0;
  int FCurrent = -1;
  std::vector<int> FHistory;
  int FHistoryPos = -1;
  std::vector<QTreeWidgetItem *> FContentsItems;

  QTabWidget *FTabs = nullptr;
  QTreeWidget *FContents = nullptr;
  QLineEdit *FIndexEdit = nullptr;
  QTreeWidget *FIndexList = nullptr;
  QPushButton *FIndexShow = nullptr;
  QLineEdit *FSearchEdit = nullptr;
  QPushButton *FSearchButton = nullptr;
  QListWidget *FSearchList = nullptr;
  QPushButton *FSearchShow = nullptr;
  QLabel *FNotFound = nullptr;
  QTextBrowser *FBrowser = nullptr;
  QToolBar *FToolBar = nullptr;
  QAction *FBack = nullptr;
  QAction *FForward = nullptr;
  QAction *FHome = nullptr;
};

// The viewers of this process that are open, in the order they opened.
std::vector<THelpViewer *> HelpViewers();
// The viewer of a handle of this process, nullptr when none.
THelpViewer *FindHelpViewer(HWND hwnd);
