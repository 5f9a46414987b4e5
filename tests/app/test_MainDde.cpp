// The main window's conversations: files handed over on the topic "RIzu"
// (by macro, through the service, and by a separate client process), and
// the help requests sent to the help launcher.
#include "MainWindowOnBench.h"
#include "QueuedBoxes.h"

#include "Dde.h"
#include "DdeConv.h"
#include "Process.h"
#include "Settings.h"

#include "About.h"
#include "OddFiles.h"
#include "TextFile.h"

#include <QDialog>
#include <QTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <sys/stat.h>

namespace {

// A stand-in for the help launcher: the service "ROdaVidi" with its topic,
// served by a thread of its own, keeping every macro it is sent.
class TFakeLauncher : public QThread {
public:
  TFakeLauncher() {
    auto started = FStarted.get_future();
    start();
    FOk = started.get();
  }
  ~TFakeLauncher() override {
    FStop = true;
    wait();
  }
  bool Ok() const { return FOk; }
  std::vector<AnsiString> Macros() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FMacros;
  }
  int Opened() const { return FOpened; }
  // Waits (processing nothing: the service has its own thread) until Count
  // macros have arrived.
  bool WaitForMacros(size_t count) {
    for (int i = 0; i < 2000; ++i) {
      if (Macros().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

protected:
  void run() override {
    TDdeService service("ROdaVidi");
    service.AddTopic("ROdaVidi");
    service.OnOpen = [this](const AnsiString &) { ++FOpened; };
    service.OnExecute = [this](const AnsiString &, const AnsiString &macro) {
      std::lock_guard<std::mutex> lock(FMutex);
      FMacros.push_back(macro);
      return true;
    };
    const bool ok = service.Start();
    FStarted.set_value(ok);
    if (!ok) return;
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [this] {
      if (FStop) QThread::currentThread()->quit();
    });
    stop.start(10);
    exec();
    service.Stop();
  }

private:
  std::promise<bool> FStarted;
  bool FOk = false;
  std::atomic<bool> FStop{false};
  std::atomic<int> FOpened{0};
  std::mutex FMutex;
  std::vector<AnsiString> FMacros;
};

class MainDde : public MainWindowOnBench {
protected:
  MainDde() : MainWindowOnBench("Anode=Mo\r\nCrystal=NaCl\r\n", 11) {}
  void SetUp() override {
    // A runtime folder of this test alone, so that the services it starts
    // meet nobody else's.
    FRuntime = FFiles.File("run");
    mkdir(FRuntime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", FRuntime.c_str(), 1);
    MainWindowOnBench::SetUp();
    FPrevBoxes = SetMessageBoxes(&Boxes);
  }
  void TearDown() override {
    SetMessageBoxes(FPrevBoxes);
    MainWindowOnBench::TearDown();
    unsetenv("XDG_RUNTIME_DIR");
  }
  // What the first idle moment does, without the splash.
  void FinishStart() {
    Form->Show();  // as the program starts: the window is shown first
    Form->AboutTimer->SetEnabled(false);
    AboutBox->Hide();
    Application->OnIdle.Clear();
    QTimer::singleShot(0, [] {
      if (AboutBox->Visible()) AboutBox->Close();
    });
    bool done = false;
    Form->AppIdle(nullptr, done);
    ASSERT_TRUE(Form->Started());
    Boxes.Texts.clear();
  }
  void Macro(const AnsiString &text) {
    TStringList lines;
    SplitMacroLines(text, &lines);
    Form->RIzuExecuteMacro(Form->RIzu, &lines);
  }
  bool LoadArmed() const { return Application->OnIdle.Method().Data == Form; }
  // The idle moment that an accepted open armed.
  void RunIdle() {
    ASSERT_TRUE(LoadArmed());
    bool done = false;
    Application->OnIdle(Form, done);
  }
  void Scan(double first, double last) {
    ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, first, last));
    EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, VK_F9));
    ASSERT_TRUE(TickUntil([&] { return Form->StartButton->Down(); }));
    ASSERT_TRUE(TickUntil([&] { return !Form->StartButton->Down(); }));
  }
  // A measurement file with one series from Rows scan points.
  std::string SavedFile(const char *name, double last) {
    Scan(5, last);
    const std::string path = FFiles.File(name);
    TOpenDialog::SetFileDialogHook([path](TOpenDialog &d) {
      d.SetFileName(path);
      return true;
    });
    EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, VK_F2));
    TOpenDialog::SetFileDialogHook(nullptr);
    EXPECT_FALSE(Form->IsModified());
    EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, VK_F4));
    EXPECT_EQ(Form->FRates->Count(), 0);
    Boxes.Texts.clear();
    return path;
  }
  // Events are handled until Done holds (at most about ten seconds).
  static bool ProcessUntil(const std::function<bool()> &done) {
    for (int i = 0; i < 2000; ++i) {
      if (done()) return true;
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }

  TempDir FFiles;
  std::string FRuntime;
  TQueuedBoxes Boxes;
  IMessageBoxes *FPrevBoxes = nullptr;
};

TEST_F(MainDde, OpenMacrosAreTakenOnlyInTheirExactForm) {
  FinishStart();
  struct Case {
    const char *macro;
    const char *stored;  // nullptr: ignored, the stored name stays
    bool armed;
  } cases[] = {
      {"[open(C:\\Daten\\a.xry)]", "C:\\Daten\\a.xry", true},
      {"[OPEN(/home/x/b.xry)]", "/home/x/b.xry", true},
      {"[OPEN(/home/x/b.xry)] ", nullptr, false},     // a blank behind the bracket
      {"[OPEN/home/x/b.xry)]", nullptr, false},       // no opening parenthesis
      {"OPEN(/home/x/b.xry)]", nullptr, false},
      {"[OPEN(/home/x/b.xry)", nullptr, false},
      {"", nullptr, false},                           // no lines at all
      {"[OPEN()]", "", false},                        // an empty name loads nothing
      {"[Open( \"a b.xry\" )]", " \"a b.xry\" ", true},  // taken unchanged
      {"[OPEN(/x/c.xry)]\r\n[OPEN(/x/d.xry)]", "/x/c.xry", true},  // only the first line counts
  };
  for (const Case &c : cases) {
    Form->SetOpenFileName("kept");
    Application->OnIdle.Clear();
    Macro(c.macro);
    EXPECT_EQ(Form->OpenFileName(), c.stored ? AnsiString(c.stored) : AnsiString("kept")) << c.macro;
    EXPECT_EQ(LoadArmed(), c.armed) << c.macro;
  }
  // A name with a NUL is refused: the bytes before it name another file.
  Form->SetOpenFileName("kept");
  Application->OnIdle.Clear();
  Macro(AnsiString("[OPEN(/x/a.xry\0/b.xry)]", 23));
  EXPECT_EQ(Form->OpenFileName(), "kept");
  EXPECT_FALSE(LoadArmed());
  EXPECT_TRUE(Boxes.Texts.empty());
}

TEST_F(MainDde, WhatIsNoFileIsRefusedAtOnceWithTheBadFileMessage) {
  FinishStart();
  for (const TOddFile &f : OddFiles(FFiles, static_cast<long long>(TTextFile::MaxFileSize) + 1)) {
    SCOPED_TRACE(f.What);
    Boxes.Texts.clear();
    Macro("[OPEN(" + f.Path + ")]");
    RunIdle();
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], "Datei '" + f.Path + "' konnte nicht geladen werden.");
    EXPECT_EQ(Form->FRates->Count(), 0);
  }
}

TEST_F(MainDde, AnOpenBeforeTheFirstIdleMomentWaitsForIt) {
  ASSERT_FALSE(Form->Started());
  Application->OnIdle.Clear();
  Macro("[OPEN(/x/early.xry)]");
  Macro("[OPEN()]");
  EXPECT_EQ(Form->OpenFileName(), "/x/early.xry") << "an empty open does not replace the waiting one";
  EXPECT_FALSE(LoadArmed());
  EXPECT_TRUE(Boxes.Texts.empty());
}

// A file handed over while the splash asks the apparatus for its name ends
// the splash's loop; the next idle moment closes the splash and loads it.
TEST_F(MainDde, AnOpenDuringTheSplashEndsItAndLoadsTheFile) {
  FinishStart();
  const std::string file = SavedFile("splash.xry", 6);
  Application->OnIdle.Clear();
  Form->AboutTimer->SetEnabled(false);  // the splash stays until the file comes
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(AboutBox->Visible());
    Macro("[OPEN(" + file + ")]");
  });
  bool done = false;
  Form->AppIdle(nullptr, done);
  EXPECT_TRUE(LoadArmed());
  EXPECT_EQ(Form->FRates->Count(), 0);
  RunIdle();
  EXPECT_FALSE(AboutBox->Visible());
  ASSERT_EQ(Form->FRates->Count(), 1);
  EXPECT_EQ(Form->FRates->Items(0)->Count(), 11);
  EXPECT_TRUE(Boxes.Texts.empty());
}

// During the splash a dialog holds a file up as at any other time; once it
// is closed the file ends the splash as above.
TEST_F(MainDde, AnOpenDuringTheSplashWaitsForADialog) {
  FinishStart();
  const std::string file = SavedFile("splash2.xry", 6);
  Application->OnIdle.Clear();
  Form->AboutTimer->SetEnabled(false);
  QDialog dialog;
  dialog.setModal(true);
  QTimer::singleShot(0, [&] {
    dialog.show();
    Macro("[OPEN(" + file + ")]");
    EXPECT_TRUE(Form->OpenQueued());
    EXPECT_FALSE(LoadArmed());
    QTimer::singleShot(300, [&] { dialog.hide(); });
  });
  bool done = false;
  Form->AppIdle(nullptr, done);  // ends once the file is taken
  EXPECT_FALSE(Form->OpenQueued());
  EXPECT_TRUE(LoadArmed());
  RunIdle();
  EXPECT_FALSE(AboutBox->Visible());
  ASSERT_EQ(Form->FRates->Count(), 1);
  EXPECT_EQ(Form->FRates->Items(0)->Count(), 11);
}

TEST_F(MainDde, UnsavedWorkIsAskedAboutAndACancelKeepsIt) {
  FinishStart();
  const std::string file = SavedFile("one.xry", 6);
  Scan(5, 7);  // new, unsaved work
  ASSERT_TRUE(Form->IsModified());
  const int rows = Form->FRates->Items(0)->Count();

  Boxes.Answers = {IDCANCEL};
  Macro("[OPEN(" + file + ")]");
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_FALSE(LoadArmed());
  ASSERT_EQ(Form->FRates->Count(), 1);
  EXPECT_EQ(Form->FRates->Items(0)->Count(), rows);
  EXPECT_TRUE(Form->IsModified());

  Boxes.Answers = {IDNO};  // not saved: the file comes in its place
  Macro("[OPEN(" + file + ")]");
  EXPECT_EQ(Boxes.Texts.size(), 2u);
  RunIdle();
  ASSERT_EQ(Form->FRates->Count(), 1);
  EXPECT_EQ(Form->FRates->Items(0)->Count(), 11);
  EXPECT_FALSE(Form->IsModified());
  EXPECT_EQ(Form->OpenFileName(), "");
  EXPECT_EQ(Form->SaveDialog->FileName(), "");  // a later save asks for a name
  EXPECT_EQ(Boxes.Texts.size(), 2u);
}

TEST_F(MainDde, AnOpenWaitsWhileADialogIsShownOrAnOperationRuns) {
  FinishStart();
  const std::string file = SavedFile("two.xry", 6);
  Scan(5, 7);
  Boxes.Answers = {IDNO};

  {
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(QApplication::activeModalWidget());
    Macro("[OPEN(" + file + ")]");
    EXPECT_TRUE(Form->OpenQueued());
    // An empty open meanwhile loads nothing and leaves the waiting one.
    Macro("[OPEN()]");
    EXPECT_TRUE(Form->OpenQueued());
    EXPECT_EQ(Form->OpenFileName(), file);
    EXPECT_TRUE(Boxes.Texts.empty());  // no question on top of the dialog
    EXPECT_FALSE(LoadArmed());
    Form->HandleQueuedOpen();
    EXPECT_TRUE(Form->OpenQueued());
    dialog.hide();
  }
  // Once the dialog is gone the open goes on by itself: question first.
  ASSERT_TRUE(ProcessUntil([&] { return !Form->OpenQueued(); }));
  EXPECT_EQ(Boxes.Texts.size(), 1u);
  RunIdle();
  EXPECT_EQ(Form->FRates->Items(0)->Count(), 11);

  // The hourglass of a running operation holds it up the same way.
  Scan(5, 7);
  Boxes.Texts.clear();
  Boxes.Answers = {IDNO};
  Application->OnIdle.Clear();
  Screen->SetCursor(crHourGlass);
  Macro("[OPEN(" + file + ")]");
  EXPECT_TRUE(Form->OpenQueued());
  EXPECT_TRUE(Boxes.Texts.empty());
  Screen->SetCursor(crDefault);
  ASSERT_TRUE(ProcessUntil([&] { return !Form->OpenQueued(); }));
  EXPECT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_TRUE(LoadArmed());
}

TEST_F(MainDde, TheServiceAcknowledgesEveryExecuteAndHandsTheMacroOn) {
  FinishStart();
  const std::string file = SavedFile("three.xry", 7);
  ASSERT_TRUE(DdeMgr().Active());
  const AnsiString service = DdeMgr().AppName();

  // The client blocks, so it runs beside the event loop that serves it.
  auto client = std::async(std::launch::async, [&] {
    std::vector<std::string> log;
    TDdeClientLink other;
    log.push_back(other.Connect(service, "Elsewhere", 3000) ? "connected" : "refused");
    TDdeClientLink link;
    if (!link.Connect(service, "rizu", 3000)) return log;  // topics are compared without case
    log.push_back(link.ExecuteMacro("something else", 3000) ? "ACK" : "NAK");
    log.push_back(link.ExecuteMacro("[OPEN(" + file + ")]", 3000) ? "ACK" : "NAK");
    return log;
  });
  ASSERT_TRUE(ProcessUntil([&] {
    return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready && LoadArmed();
  }));
  EXPECT_EQ(client.get(), (std::vector<std::string>{"refused", "ACK", "ACK"}));
  EXPECT_EQ(Form->OpenFileName(), AnsiString(file));
  RunIdle();
  ASSERT_EQ(Form->FRates->Count(), 1);
  EXPECT_EQ(Form->FRates->Items(0)->Count(), 21);
}

#ifdef RIZU_DDE_OPEN_SCRIPT
// The script that other programs (or a user's shell) use to hand a file to
// the running program, run as a process of its own.
TEST_F(MainDde, ASeparateClientProcessOpensAFile) {
  FinishStart();
  const std::string file = SavedFile("four.xry", 8);
  AnsiString line = AnsiString("python3 ") + RIZU_DDE_OPEN_SCRIPT + " --service " + DdeMgr().AppName() + " \"" +
                    file + "\"";
  TProcessInformation info;
  ASSERT_TRUE(SpawnProcess(line, info));
  int exitCode = -1;
  ASSERT_TRUE(ProcessUntil([&] { return WaitForProcessExit(info, 0, &exitCode); }));
  EXPECT_EQ(exitCode, 0);
  ASSERT_TRUE(ProcessUntil([&] { return LoadArmed(); }));
  RunIdle();
  ASSERT_EQ(Form->FRates->Count(), 1);
  EXPECT_EQ(Form->FRates->Items(0)->Count(), 31);
}
#endif

TEST_F(MainDde, HelpRequestsGoToTheLauncherWithTheHelpFileAndContext) {
  TFakeLauncher launcher;
  ASSERT_TRUE(launcher.Ok());
  Application->SetHelpFile("/opt/rizu/VEVE_ZE.CHM");

  EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, VK_F1));
  ASSERT_TRUE(launcher.WaitForMacros(1));
  EXPECT_TRUE(Form->ROdaVidi->Connected());
  Application->HelpContext(121);
  ASSERT_TRUE(launcher.WaitForMacros(2));
  EXPECT_EQ(launcher.Opened(), 1);  // one conversation for all requests
  EXPECT_EQ(launcher.Macros(), (std::vector<AnsiString>{"/opt/rizu/VEVE_ZE.CHM\r\n10", "/opt/rizu/VEVE_ZE.CHM\r\n121"}));

  // A language switch closes the help; its new file serves the next request.
  SettingsForm->SetLanguage(2);
  ASSERT_TRUE(launcher.WaitForMacros(3));
  EXPECT_EQ(launcher.Macros()[2], "Exit");
  Application->HelpContext(30);
  ASSERT_TRUE(launcher.WaitForMacros(4));
  const AnsiString last = launcher.Macros()[3];
  EXPECT_EQ(last.substr(last.rfind('/') + 1), "VORE_VI.CHM\r\n30") << last;
}

TEST_F(MainDde, WithoutALauncherHelpFailsSilently) {
  Application->SetHelpFile("/opt/rizu/VEVE_ZE.CHM");
  bool callHelp = true, result = false;
  Form->AppHelp(HELP_CONTEXT, 10, callHelp, result);
  EXPECT_FALSE(callHelp);
  EXPECT_FALSE(Form->ROdaVidi->Connected());
  EXPECT_TRUE(Boxes.Texts.empty());
  // Nothing is sent on a language switch while no conversation is open.
  SettingsForm->SetLanguage(1);
  EXPECT_FALSE(Form->ROdaVidi->Connected());
}

}  // namespace
