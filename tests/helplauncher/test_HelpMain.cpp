// The help launcher's form: its design, the requests it serves, and when it
// ends. Timer ticks are driven by the tests (TimerTimer), so nothing here
// depends on time.
#include "GuiTestEnv.h"

#include "HelpMain.h"
#include "HtmlHelp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <functional>
#include <future>
#include <string>
#include <vector>

using HelpLauncher::NoHelpWindow;
using HelpLauncher::TMainForm;

namespace {

const char *const FixtureBook = R"(<helpbook title="Fixture Help">
<topic id="start" title="Start">start page</topic>
<topic id="main" context="10" title="Main window">main</topic>
<topic id="settings" context="12" title="Settings">settings</topic>
</helpbook>
)";

class HelpMainTest : public ::testing::Test {
protected:
  void SetUp() override {
    FBook = Write("book.chm", FixtureBook);
    FOther = Write("other.chm", FixtureBook);
    F = TCustomForm::Create<TMainForm>(nullptr);
    FDesignedTimerEnabled = F->Timer->Enabled();
    FDesignedInterval = F->Timer->Interval();
    // The ticks come from the tests.
    F->Timer->SetInterval(24 * 3600 * 1000);
    F->OnClose = TCloseEvent(std::function<void(TObject *, TCloseAction &)>([this](TObject *, TCloseAction &) { ++FClosed; }));
  }

  void TearDown() override {
    F->Free();
    HtmlHelpA(0, nullptr, HH_CLOSE_ALL, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::string Write(const char *name, const char *text) {
    const std::string path = FDir.File(name);
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
  }

  void Macro(const std::vector<std::string> &lines) {
    TStringList list;
    for (const std::string &l : lines) list.Add(l);
    F->QVHlpExecuteMacro(F, &list);
  }

  // The id of the topic the viewer of hwnd shows, "" when none.
  static std::string Shown(HWND hwnd) {
    THelpViewer *v = FindHelpViewer(hwnd);
    if (!v || v->CurrentTopic() < 0) return "";
    return v->Book().Topics()[v->CurrentTopic()].Id.toStdString();
  }

  void Tick() { F->TimerTimer(F->Timer); }

  TempDir FDir;
  std::string FBook, FOther;
  TMainForm *F = nullptr;
  int FClosed = 0;
  bool FDesignedTimerEnabled = false;
  unsigned FDesignedInterval = 0;
};

TEST_F(HelpMainTest, DesignAndCreation) {
  EXPECT_EQ(F->ClassName(), "TMainForm");
  EXPECT_EQ(F->BorderStyle(), bsNone);
  EXPECT_EQ(F->Caption(), "QV Help");
  EXPECT_EQ(F->WindowState(), wsMinimized);
  // The create logic shrinks the form to nothing; it is never shown.
  EXPECT_EQ(F->Width(), 0);
  EXPECT_EQ(F->Height(), 0);
  EXPECT_FALSE(F->Visible());

  ASSERT_EQ(F->FindComponent("Icon"), F->Icon);
  EXPECT_EQ(F->Icon->Width(), 32);
  EXPECT_EQ(F->Icon->Height(), 32);
  EXPECT_EQ(F->Icon->Picture()->Width(), 32);
  // The picture is drawn, not left blank.
  const QImage img = F->Icon->Picture()->Bitmap()->Image();
  EXPECT_NE(img.pixel(16, 16), img.pixel(0, 0));

  ASSERT_EQ(F->FindComponent("PopupMenu"), F->PopupMenu);
  ASSERT_EQ(F->PopupMenu->Items()->Count(), 1);
  EXPECT_EQ(F->PopupMenu->Items()->Items(0), F->ExitItem);
  EXPECT_EQ(F->ExitItem->Name(), "ExitItem");
  EXPECT_EQ(F->ExitItem->Caption(), "Exit");
  ASSERT_EQ(F->FindComponent("Timer"), F->Timer);

  EXPECT_EQ(F->OpenCount(), 0);
  EXPECT_EQ(F->HelpWindow(), NoHelpWindow);
  ASSERT_NE(F->ServerConv(), nullptr);
  EXPECT_EQ(F->ServerConv()->Owner(), F);
  EXPECT_EQ(F->ServerConv()->Name(), DdeMgr().AppName());
  EXPECT_TRUE(DdeMgr().Active());
}

TEST_F(HelpMainTest, DesignedTimerRunsEverySecond) {
  EXPECT_TRUE(FDesignedTimerEnabled);
  EXPECT_EQ(FDesignedInterval, 1000u);
}

TEST_F(HelpMainTest, DecimalIntegers) {
  const std::pair<const char *, bool> cases[] = {
      {"10", true}, {"0", true}, {"-3", true}, {"+7", true}, {"2147483647", true}, {"-2147483648", true},
      {"", false}, {"-", false}, {"ten", false}, {"10 ", false}, {" 10", false}, {"1e3", false},
      {"0x0A", false}, {"$0A", false}, {"1.0", false}, {"2147483648", false}, {"99999999999999999999", false},
  };
  for (const auto &[text, ok] : cases) {
    int32_t v = -99;
    EXPECT_EQ(HelpLauncher::IsDecimalInteger(text, v), ok) << text;
  }
  int32_t v = 0;
  ASSERT_TRUE(HelpLauncher::IsDecimalInteger("-2147483648", v));
  EXPECT_EQ(v, INT32_MIN);
}

// What each request does, starting from a viewer that shows context 12.
enum TEffect { Ignored, OpensMain, OpensStart, OpensNothing, ClosesAll };

struct TMacroCase {
  std::vector<std::string> Lines;  // "BOOK" stands for the fixture book
  TEffect Effect;
};

TEST_F(HelpMainTest, MacroTable) {
  const TMacroCase cases[] = {
      {{"BOOK", "10"}, OpensMain},
      {{"BOOK", "10", "more", "lines"}, OpensMain},
      {{"BOOK", "9999"}, OpensStart},
      {{"BOOK", "-3"}, OpensStart},
      {{"MISSING", "10"}, OpensNothing},
      {{"BOOK", "ten"}, Ignored},
      {{"BOOK", "10 "}, Ignored},
      {{"BOOK", ""}, Ignored},
      {{"BOOK", "0x0A"}, Ignored},
      {{"BOOK"}, Ignored},
      {{}, Ignored},
      {{""}, Ignored},
      {{"exit"}, Ignored},
      {{"EXIT"}, Ignored},
      {{"Exit "}, Ignored},
      {{" Exit"}, Ignored},
      {{"Exit"}, ClosesAll},
      {{"Exit", "anything"}, ClosesAll},
      {{"Exit", "10"}, ClosesAll},
  };
  for (const TMacroCase &c : cases) {
    std::string trace;
    for (const std::string &l : c.Lines) trace += "[" + l + "]";
    SCOPED_TRACE(trace);
    HtmlHelpA(0, nullptr, HH_CLOSE_ALL, 0);
    Macro({FBook, "12"});
    const HWND before = F->HelpWindow();
    ASSERT_TRUE(IsWindow(before));
    ASSERT_EQ(Shown(before), "settings");

    std::vector<std::string> lines = c.Lines;
    for (std::string &l : lines) {
      if (l == "BOOK") l = FBook;
      if (l == "MISSING") l = FDir.File("missing.chm");
    }
    Macro(lines);
    switch (c.Effect) {
      case Ignored:
        EXPECT_EQ(F->HelpWindow(), before);
        EXPECT_EQ(Shown(before), "settings");
        EXPECT_EQ(HelpViewers().size(), 1u);
        break;
      case OpensMain:
      case OpensStart:
        // The book is open: its window is reused and shows the new topic.
        EXPECT_EQ(F->HelpWindow(), before);
        EXPECT_EQ(Shown(before), c.Effect == OpensMain ? "main" : "start");
        break;
      case OpensNothing:
        EXPECT_FALSE(IsWindow(F->HelpWindow()));
        EXPECT_EQ(HelpViewers().size(), 1u);
        break;
      case ClosesAll:
        EXPECT_EQ(F->HelpWindow(), NoHelpWindow);
        EXPECT_FALSE(IsWindow(before));
        EXPECT_TRUE(HelpViewers().empty());
        break;
    }
  }
  EXPECT_EQ(FClosed, 0);
}

TEST_F(HelpMainTest, ConversationCountNeverGoesBelowZeroAndStopsTheTimer) {
  EXPECT_TRUE(F->Timer->Enabled());
  F->QVHlpClose(F);
  F->QVHlpClose(F);
  EXPECT_EQ(F->OpenCount(), 0);
  EXPECT_TRUE(F->Timer->Enabled());
  F->QVHlpOpen(F);
  EXPECT_FALSE(F->Timer->Enabled());
  F->QVHlpOpen(F);
  EXPECT_EQ(F->OpenCount(), 2);
  F->QVHlpClose(F);
  EXPECT_EQ(F->OpenCount(), 1);
  EXPECT_FALSE(F->Timer->Enabled());
  F->QVHlpClose(F);
  EXPECT_EQ(F->OpenCount(), 0);
  EXPECT_TRUE(F->Timer->Enabled());
  // After the stray closes above, one open is one conversation again.
  F->QVHlpOpen(F);
  F->QVHlpClose(F);
  EXPECT_EQ(F->OpenCount(), 0);
  EXPECT_TRUE(F->Timer->Enabled());
}

TEST_F(HelpMainTest, WithoutConversationOrHelpWindowTheFirstTickEnds) {
  Tick();
  EXPECT_EQ(FClosed, 1);
}

TEST_F(HelpMainTest, ServingWithoutHelpWindowTheTimerStaysStopped) {
  F->QVHlpOpen(F);
  Macro({FBook, "10"});
  const HWND h = F->HelpWindow();
  ASSERT_TRUE(IsWindow(h));
  // The user closes the help window; the conversation stays open.
  FindHelpViewer(h)->close();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(F->Timer->Enabled());
  // The conversation ends: the next tick ends the launcher.
  F->QVHlpClose(F);
  EXPECT_TRUE(F->Timer->Enabled());
  EXPECT_EQ(FClosed, 0);
  Tick();
  EXPECT_EQ(FClosed, 1);
}

TEST_F(HelpMainTest, LingersWhileItsHelpWindowIsOpen) {
  F->QVHlpOpen(F);
  Macro({FBook, "10"});
  F->QVHlpClose(F);
  Tick();
  Tick();
  EXPECT_EQ(FClosed, 0);
  // A new conversation while lingering serves again.
  F->QVHlpOpen(F);
  EXPECT_FALSE(F->Timer->Enabled());
  F->QVHlpClose(F);
  FindHelpViewer(F->HelpWindow())->close();
  Tick();
  EXPECT_EQ(FClosed, 1);
}

TEST_F(HelpMainTest, ExitWithAConversationOpenClosesTheHelpButNotTheLauncher) {
  F->QVHlpOpen(F);
  Macro({FBook, "10"});
  Macro({FOther, "12"});
  EXPECT_EQ(HelpViewers().size(), 2u);
  Macro({"Exit"});
  EXPECT_TRUE(HelpViewers().empty());
  EXPECT_EQ(F->HelpWindow(), NoHelpWindow);
  EXPECT_FALSE(F->Timer->Enabled());
  EXPECT_EQ(FClosed, 0);
  // Help opens again on the same conversation.
  Macro({FBook, "12"});
  EXPECT_EQ(Shown(F->HelpWindow()), "settings");
}

TEST_F(HelpMainTest, OnlyTheLastHelpWindowKeepsALingeringLauncherAlive) {
  F->QVHlpOpen(F);
  Macro({FBook, "10"});
  const HWND first = F->HelpWindow();
  Macro({FOther, "12"});
  const HWND second = F->HelpWindow();
  EXPECT_NE(first, second);
  EXPECT_EQ(Shown(second), "settings");
  F->QVHlpClose(F);

  // The first window still open does not count once the second is gone.
  FindHelpViewer(second)->close();
  ASSERT_TRUE(IsWindow(first));
  Tick();
  EXPECT_EQ(FClosed, 1);
}

TEST_F(HelpMainTest, ExitItemAndNotifyIconCloseTheForm) {
  F->ExitItemClick(F->ExitItem);
  EXPECT_EQ(FClosed, 1);

  // A right button press on the icon opens the popup menu; "Exit" there
  // closes. Other messages open nothing.
  int popups = 0;
  TPopupMenu::SetPopupHook([&](TPopupMenu *m) -> TMenuItem * {
    ++popups;
    return m == F->PopupMenu ? F->ExitItem : nullptr;
  });
  F->WMNotifyIcon(0x0201);               // left button down
  F->WMNotifyIcon(0x0205);               // right button up
  EXPECT_EQ(popups, 0);
  F->WMNotifyIcon(0x12340204);           // right button down, high word set
  TPopupMenu::SetPopupHook(nullptr);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(FClosed, 2);
}

// The form's topic served for real: a client in another thread, this
// thread's event loop running the server's callbacks.
TEST_F(HelpMainTest, ServesItsTopicThroughTheProgramsService) {
  const AnsiString service = DdeMgr().AppName();
  auto pumpUntil = [](std::future<bool> &f) {
    QElapsedTimer t;
    t.start();
    while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && t.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return f.get();
  };
  auto pumpWhile = [](const std::function<bool()> &cond) {
    QElapsedTimer t;
    t.start();
    while (cond() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  };

  TDdeClientLink client;
  std::future<bool> connected = std::async(std::launch::async, [&] { return client.Connect(service, service); });
  ASSERT_TRUE(pumpUntil(connected));
  pumpWhile([&] { return F->OpenCount() == 0; });
  EXPECT_EQ(F->OpenCount(), 1);
  EXPECT_FALSE(F->Timer->Enabled());

  const std::string macro = FBook + "\r\n10";
  std::future<bool> sent = std::async(std::launch::async, [&] { return client.ExecuteMacro(macro); });
  ASSERT_TRUE(pumpUntil(sent));
  pumpWhile([&] { return !IsWindow(F->HelpWindow()); });
  EXPECT_EQ(Shown(F->HelpWindow()), "main");

  // Acknowledged, and ignored.
  std::future<bool> junk = std::async(std::launch::async, [&] { return client.ExecuteMacro("exit"); });
  EXPECT_TRUE(pumpUntil(junk));

  std::future<bool> exitSent = std::async(std::launch::async, [&] { return client.ExecuteMacro("Exit"); });
  ASSERT_TRUE(pumpUntil(exitSent));
  pumpWhile([&] { return !HelpViewers().empty(); });
  EXPECT_EQ(F->HelpWindow(), NoHelpWindow);

  client.Close();
  pumpWhile([&] { return F->OpenCount() > 0; });
  EXPECT_EQ(F->OpenCount(), 0);
  EXPECT_TRUE(F->Timer->Enabled());
  EXPECT_EQ(FClosed, 0);
}

}  // namespace
