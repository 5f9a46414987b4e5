#include "HtmlHelp.h"

#include "SysUtils.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPolygonF>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int TopicRole = Qt::UserRole;

// The open viewers of this process; a viewer leaves the list when its
// window closes, before it is deleted.
std::vector<QPointer<THelpViewer>> &OpenViewers() {
  static std::vector<QPointer<THelpViewer>> viewers;
  return viewers;
}

void Forget(THelpViewer *v) {
  auto &list = OpenViewers();
  list.erase(std::remove_if(list.begin(), list.end(), [v](const QPointer<THelpViewer> &p) { return !p || p == v; }),
             list.end());
}

// Two paths name the same file when their canonical forms agree (symbolic
// links resolved); a path that does not exist compares as written.
QString FileKey(const QString &path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// A small house for the home button; the styles' own home icon is a
// folder, which tells the user nothing here.
QIcon HomeIcon() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x3a, 0x3a, 0x3a), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(0xf4, 0xf4, 0xf4));
  p.drawPolygon(QPolygonF({QPointF(7, 15), QPointF(7, 28), QPointF(25, 28), QPointF(25, 15)}));
  p.setBrush(QColor(0xc0, 0x4a, 0x3a));
  p.drawPolygon(QPolygonF({QPointF(3, 16), QPointF(16, 4), QPointF(29, 16)}));
  p.setBrush(QColor(0x6a, 0x4a, 0x2a));
  p.drawRect(QRectF(13.5, 19, 5, 9));
  return QIcon(pm);
}

THelpViewer *ViewerOfFile(const QString &key) {
  for (const auto &v : OpenViewers())
    if (v && FileKey(v->Path()) == key) return v;
  return nullptr;
}

}  // namespace

// ===========================================================================
// The viewer window
// ===========================================================================

THelpViewer::THelpViewer(const THelpBook &Book, const QString &Path) : FBook(Book), FPath(Path) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::Window);
  const THelpLabels &labels = FBook.Labels();
  setWindowTitle(labels.Title);
  resize(760, 560);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  FToolBar = new QToolBar(this);
  FToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FToolBar->setMovable(false);
  FBack = FToolBar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), labels.Back);
  FForward = FToolBar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), labels.Forward);
  FHome = FToolBar->addAction(HomeIcon(), labels.Home);
  FBack->setShortcut(QKeySequence::Back);
  FForward->setShortcut(QKeySequence::Forward);
  connect(FBack, &QAction::triggered, this, [this] { GoBack(); });
  connect(FForward, &QAction::triggered, this, [this] { GoForward(); });
  connect(FHome, &QAction::triggered, this, [this] { GoHome(); });
  layout->addWidget(FToolBar);

  auto *splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setChildrenCollapsible(false);
  layout->addWidget(splitter, 1);

  FTabs = new QTabWidget(splitter);

  // Contents
  FContents = new QTreeWidget;
  FContents->setHeaderHidden(true);
  FContents->setColumnCount(1);
  FContents->setExpandsOnDoubleClick(true);
  connect(FContents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { ShowTopic(ItemTopic(item)); });
  connect(FContents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { ShowTopic(ItemTopic(item)); });
  FTabs->addTab(FContents, labels.Contents);

  // Index
  auto *indexPage = new QWidget;
  auto *indexLayout = new QVBoxLayout(indexPage);
  FIndexEdit = new QLineEdit;
  FIndexEdit->setClearButtonEnabled(true);
  FIndexList = new QTreeWidget;
  FIndexList->setHeaderHidden(true);
  FIndexList->setColumnCount(1);
  FIndexList->setRootIsDecorated(true);
  FIndexList->setExpandsOnDoubleClick(false);
  FIndexShow = new QPushButton(labels.Show);
  auto *indexButtons = new QHBoxLayout;
  indexButtons->addStretch(1);
  indexButtons->addWidget(FIndexShow);
  indexLayout->addWidget(FIndexEdit);
  indexLayout->addWidget(FIndexList, 1);
  indexLayout->addLayout(indexButtons);
  connect(FIndexEdit, &QLineEdit::textChanged, this, [this](const QString &t) { SetIndexFilter(t); });
  connect(FIndexEdit, &QLineEdit::returnPressed, this, [this] { ShowIndexSelection(); });
  connect(FIndexList, &QTreeWidget::itemActivated, this, [this] { ShowIndexSelection(); });
  connect(FIndexShow, &QPushButton::clicked, this, [this] { ShowIndexSelection(); });
  FTabs->addTab(indexPage, labels.Index);

  // Search
  auto *searchPage = new QWidget;
  auto *searchLayout = new QVBoxLayout(searchPage);
  auto *queryRow = new QHBoxLayout;
  FSearchEdit = new QLineEdit;
  FSearchEdit->setClearButtonEnabled(true);
  FSearchButton = new QPushButton(labels.Search);
  queryRow->addWidget(FSearchEdit, 1);
  queryRow->addWidget(FSearchButton);
  FSearchList = new QListWidget;
  FNotFound = new QLabel(labels.NotFound);
  FNotFound->setWordWrap(true);
  FNotFound->hide();
  FSearchShow = new QPushButton(labels.Show);
  auto *searchButtons = new QHBoxLayout;
  searchButtons->addStretch(1);
  searchButtons->addWidget(FSearchShow);
  searchLayout->addLayout(queryRow);
  searchLayout->addWidget(FNotFound);
  searchLayout->addWidget(FSearchList, 1);
  searchLayout->addLayout(searchButtons);
  connect(FSearchEdit, &QLineEdit::returnPressed, this, [this] { RunSearch(FSearchEdit->text()); });
  connect(FSearchButton, &QPushButton::clicked, this, [this] { RunSearch(FSearchEdit->text()); });
  connect(FSearchList, &QListWidget::itemActivated, this, [this] { ShowSearchSelection(); });
  connect(FSearchShow, &QPushButton::clicked, this, [this] { ShowSearchSelection(); });
  FTabs->addTab(searchPage, labels.Search);
  // The index and the search are typed into at once.
  connect(FTabs, &QTabWidget::currentChanged, this, [this](int tab) {
    if (tab == 1) FIndexEdit->setFocus();
    if (tab == 2) FSearchEdit->setFocus();
  });

  FBrowser = new QTextBrowser(splitter);
  FBrowser->setOpenLinks(false);
  FBrowser->setOpenExternalLinks(false);
  FBrowser->document()->setDefaultStyleSheet(
      QStringLiteral("h2 { margin-bottom: 8px; } table { border-collapse: collapse; margin: 4px 0px; } "
                     "td, th { padding: 2px 6px; border: 1px solid #b8b8b8; } th { text-align: left; background: #eeeeee; }"));
  connect(FBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) { FollowLink(url); });

  splitter->addWidget(FTabs);
  splitter->addWidget(FBrowser);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({250, 510});

  BuildContents();
  BuildIndex();
  UpdateActions();

  OpenViewers().emplace_back(this);
  FHandle = RegisterAppWindow("THelpViewer", FromQString(labels.Title), true);
}

THelpViewer::~THelpViewer() {
  Unregister();
  Forget(this);
}

void THelpViewer::Unregister() {
  if (FHandle) UnregisterAppWindow(FHandle);
  FHandle = 0;
}

void THelpViewer::closeEvent(QCloseEvent *Event) {
  QWidget::closeEvent(Event);
  if (!Event->isAccepted()) return;
  Unregister();
  Forget(this);
}

int THelpViewer::ItemTopic(const QTreeWidgetItem *Item) {
  if (!Item) return -1;
  const QVariant v = Item->data(0, TopicRole);
  return v.isValid() ? v.toInt() : -1;
}

void THelpViewer::BuildContents() {
  FContentsItems.assign(FBook.TopicCount(), nullptr);
  for (int t = 0; t < FBook.TopicCount(); ++t) {
    const THelpTopic &topic = FBook.Topics()[t];
    QTreeWidgetItem *item = topic.Parent >= 0 ? new QTreeWidgetItem(FContentsItems[topic.Parent])
                                              : new QTreeWidgetItem(FContents);
    item->setText(0, topic.Title);
    item->setData(0, TopicRole, t);
    FContentsItems[t] = item;
  }
  // The top level opens at once: a book with one start page above all
  // others would otherwise show a single line.
  for (int i = 0; i < FContents->topLevelItemCount(); ++i) FContents->topLevelItem(i)->setExpanded(true);
}

void THelpViewer::BuildIndex() {
  for (const THelpIndexEntry &entry : FBook.Index()) {
    auto *item = new QTreeWidgetItem(FIndexList);
    item->setText(0, entry.Keyword);
    if (entry.Topics.size() == 1) {
      item->setData(0, TopicRole, entry.Topics.front());
      continue;
    }
    for (int t : entry.Topics) {
      auto *child = new QTreeWidgetItem(item);
      child->setText(0, FBook.Topics()[t].Title);
      child->setData(0, TopicRole, t);
    }
  }
  if (FIndexList->topLevelItemCount() > 0) FIndexList->setCurrentItem(FIndexList->topLevelItem(0));
}

void THelpViewer::Display(int Topic) {
  const THelpTopic &topic = FBook.Topics()[Topic];
  FCurrent = Topic;
  FBrowser->setHtml(QStringLiteral("<h2>") + topic.Title.toHtmlEscaped() + QStringLiteral("</h2>\n") + topic.Body);
  // The contents tree follows the shown topic.
  QTreeWidgetItem *item = FContentsItems[Topic];
  for (QTreeWidgetItem *p = item->parent(); p; p = p->parent()) p->setExpanded(true);
  {
    const QSignalBlocker block(FContents);
    FContents->setCurrentItem(item);
  }
  FContents->scrollToItem(item);
  UpdateActions();
}

void THelpViewer::UpdateActions() {
  FBack->setEnabled(CanGoBack());
  FForward->setEnabled(CanGoForward());
  FHome->setEnabled(FBook.TopicCount() > 0);
}

bool THelpViewer::ShowTopic(int Topic) {
  if (Topic < 0 || Topic >= FBook.TopicCount()) return false;
  if (Topic != FCurrent) {
    FHistory.resize(FHistoryPos + 1);
    FHistory.push_back(Topic);
    FHistoryPos = static_cast<int>(FHistory.size()) - 1;
  }
  Display(Topic);
  return true;
}

void THelpViewer::ShowContext(long long Context) {
  const int t = FBook.TopicOfContext(Context);
  ShowTopic(t >= 0 ? t : 0);
}

bool THelpViewer::FollowLink(const QUrl &Url) {
  // Only links to topics of this book ("#id") are followed; anything that
  // leads out of the book is not.
  if (!Url.scheme().isEmpty() || !Url.host().isEmpty() || !Url.path().isEmpty() || !Url.hasFragment()) return false;
  return ShowTopic(FBook.TopicById(Url.fragment()));
}

void THelpViewer::GoBack() {
  if (!CanGoBack()) return;
  --FHistoryPos;
  Display(FHistory[FHistoryPos]);
}

void THelpViewer::GoForward() {
  if (!CanGoForward()) return;
  ++FHistoryPos;
  Display(FHistory[FHistoryPos]);
}

void THelpViewer::GoHome() { ShowTopic(0); }

void THelpViewer::SetIndexFilter(const QString &Text) {
  const QString key = THelpBook::SortKey(Text.trimmed());
  QTreeWidgetItem *first = nullptr, *prefix = nullptr;
  for (int i = 0; i < FIndexList->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = FIndexList->topLevelItem(i);
    const QString k = THelpBook::SortKey(item->text(0));
    const bool match = k.contains(key);
    item->setHidden(!match);
    if (!match) continue;
    if (!first) first = item;
    if (!prefix && k.startsWith(key)) prefix = item;
  }
  QTreeWidgetItem *select = prefix ? prefix : first;
  FIndexList->setCurrentItem(select);
  if (select) FIndexList->scrollToItem(select);
}

bool THelpViewer::ShowIndexSelection() {
  QTreeWidgetItem *item = FIndexList->currentItem();
  if (item && item->isHidden()) item = nullptr;
  if (!item) {
    for (int i = 0; i < FIndexList->topLevelItemCount() && !item; ++i)
      if (!FIndexList->topLevelItem(i)->isHidden()) item = FIndexList->topLevelItem(i);
    if (!item) return false;
  }
  if (item->childCount() > 0) {
    // A keyword of several topics: the user chooses one of its topics.
    item->setExpanded(true);
    FIndexList->setCurrentItem(item->child(0));
    FIndexList->setFocus();
    return false;
  }
  return ShowTopic(ItemTopic(item));
}

int THelpViewer::RunSearch(const QString &Query) {
  if (FSearchEdit->text() != Query) FSearchEdit->setText(Query);
  FSearchList->clear();
  const std::vector<THelpSearchHit> hits = FBook.Search(Query);
  for (const THelpSearchHit &hit : hits) {
    auto *item = new QListWidgetItem(FBook.Topics()[hit.Topic].Title, FSearchList);
    item->setData(TopicRole, hit.Topic);
  }
  FNotFound->setVisible(hits.empty());
  if (!hits.empty()) FSearchList->setCurrentRow(0);
  return static_cast<int>(hits.size());
}

bool THelpViewer::ShowSearchSelection() {
  QListWidgetItem *item = FSearchList->currentItem();
  if (!item) return false;
  return ShowTopic(item->data(TopicRole).toInt());
}

std::vector<THelpViewer *> HelpViewers() {
  std::vector<THelpViewer *> out;
  for (const auto &v : OpenViewers())
    if (v) out.push_back(v);
  return out;
}

THelpViewer *FindHelpViewer(HWND hwnd) {
  if (hwnd == 0) return nullptr;
  for (const auto &v : OpenViewers())
    if (v && v->Handle() == hwnd) return v;
  return nullptr;
}

// ===========================================================================
// The call
// ===========================================================================

bool IsWindow(HWND hwnd) {
  if (hwnd == 0 || hwnd == static_cast<HWND>(-1)) return false;
  TAppWindowInfo info;
  return GetAppWindowInfo(hwnd, info);
}

bool BringHelpViewerToFront(HWND hwnd) {
  THelpViewer *v = FindHelpViewer(hwnd);
  if (!v) return false;
  if (v->isMinimized()) v->showNormal();
  v->show();
  v->raise();
  v->activateWindow();
  return true;
}

HWND HtmlHelpA(HWND, const char *File, unsigned Command, uintptr_t Data) {
  if (Command == HH_CLOSE_ALL) {
    for (THelpViewer *v : HelpViewers()) v->close();
    return 0;
  }
  if (Command != HH_HELP_CONTEXT && Command != HH_DISPLAY_TOPIC) return 0;
  if (!File || !*File) return 0;
  const QString path = ToQString(File);
  THelpViewer *viewer = ViewerOfFile(FileKey(path));
  if (!viewer) {
    THelpBook book;
    if (!book.LoadFromFile(path)) return 0;
    viewer = new THelpViewer(book, path);
    if (!viewer->Handle()) {
      // Without an entry in the window finder nobody could tell the window
      // exists: it is not opened.
      viewer->close();
      return 0;
    }
  }
  if (Command == HH_HELP_CONTEXT) {
    viewer->ShowContext(static_cast<long long>(Data));
  } else {
    const char *id = reinterpret_cast<const char *>(Data);
    const int t = id ? viewer->Book().TopicById(QString::fromUtf8(id)) : -1;
    viewer->ShowTopic(t >= 0 ? t : 0);
  }
  const HWND handle = viewer->Handle();
  BringHelpViewerToFront(handle);
  return handle;
}
