// The main window's conversations with other programs: files handed over
// on the topic "RIzu", and the help launcher that shows the help.
#include "RIzuMain.h"

#include "Utility.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

// How often a waiting open looks whether the dialog or operation holding it
// up has ended.
constexpr int kOpenRetryMs = 250;

}  // namespace

void TMainForm::RIzuExecuteMacro(TObject *, TStrings *macro) {
  if (!macro || macro->Count() == 0) return;
  const AnsiString line = macro->Get(0);
  if (line.size() < 8 || UpperCase(line.substr(0, 6)) != "[OPEN(" || line.substr(line.size() - 2) != ")]") return;
  // A file name holds no NUL: the system would take the bytes before it
  // for the name, another file than the one named.
  if (line.find('\0') != AnsiString::npos) return;
  const AnsiString name = line.substr(6, line.size() - 8);
  // An empty name loads nothing; it does not take the place of a file that
  // waits for the first idle moment or for a dialog to end.
  if (name.empty() && (FOpenQueued || !FStarted)) return;
  FOpenFileName = name;
  // Before the first idle moment the name only waits: that moment loads it
  // instead of showing the splash.
  if (!FStarted || FOpenFileName.empty()) return;
  if (OpenCanRunNow()) {
    StartOpen();
    return;
  }
  // A dialog is open or an operation runs: the open waits until it ends,
  // so that the save question neither stacks on a dialog nor runs inside
  // an operation.
  FOpenQueued = true;
  if (!FOpenRetry) {
    FOpenRetry = std::make_unique<QTimer>();
    FOpenRetry->setInterval(kOpenRetryMs);
    QObject::connect(FOpenRetry.get(), &QTimer::timeout, [this] { HandleQueuedOpen(); });
  }
  FOpenRetry->start();
}

bool TMainForm::OpenCanRunNow() const {
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
  if (Screen)
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (Screen->Forms(i)->IsModal()) return false;
  // The splash's identification loop hands a new file over at once: the
  // loop ends when the idle handler is armed again.
  if (FIdentifying) return true;
  if (Screen && Screen->Cursor() == crHourGlass) return false;
  // A nested event loop (a menu or dialog of Qt's own) is a modal moment
  // too; the program's own loop runs none.
  return QThread::currentThread()->loopLevel() == 0;
}

void TMainForm::HandleQueuedOpen() {
  if (!FOpenQueued || !OpenCanRunNow()) return;
  StartOpen();
}

void TMainForm::StartOpen() {
  FOpenQueued = false;
  if (FOpenRetry) FOpenRetry->stop();
  if (FOpenFileName.empty()) return;
  // Unsaved work is asked about first; a cancel loads nothing (the name
  // stays until the next open).
  if (!ClearMeasurement()) return;
  Application->OnIdle.Bind<&TMainForm::AppIdle>(this);
}

void TMainForm::AppHelp(Word, intptr_t data, bool &callHelp, bool &) {
  callHelp = false;
  if (!ROdaVidi) return;
  // A launcher that runs already ends the new copy at once.
  AnsiString launcher = ExtractFilePath(Application->ExeName()) + ROdaVidi->ServiceApplication();
  if (launcher.find(' ') != AnsiString::npos) launcher = "\"" + launcher + "\"";
  StartProcess(launcher, nullptr);
  if (!ROdaVidi->Connected()) ROdaVidi->OpenLink();
  const AnsiString macro = Application->HelpFile() + "\r\n" + IntToStr(static_cast<int>(data));
  if (ROdaVidi->ExecuteMacro(macro, false)) return;
  // The conversation had ended on the launcher's side (it was closed from
  // outside): once more with a new one.
  ROdaVidi->CloseLink();
  if (ROdaVidi->OpenLink()) ROdaVidi->ExecuteMacro(macro, false);
}
