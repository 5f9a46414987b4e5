// The help launcher's one form. The launcher is an invisible program: it
// serves the DDE-style topic named after its own program file, opens the
// help viewer at the context the main program asks for, closes every
// viewer on "Exit", and ends by itself once no conversation is open and
// its last help window is gone. Its form is never shown.
#pragma once

#include "DdeConv.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"

#include <QImage>

#include <cstdint>

namespace HelpLauncher {

// The help window handle that never is a window.
constexpr HWND NoHelpWindow = static_cast<HWND>(-1);

class TMainForm : public TForm {
  RIZU_CLASS(TMainForm)
public:
  explicit TMainForm(TComponent *owner);

  TImage *Icon = nullptr;
  TPopupMenu *PopupMenu = nullptr;
  TMenuItem *ExitItem = nullptr;
  TTimer *Timer = nullptr;

  int OpenCount() const { return FOpenCount; }
  HWND HelpWindow() const { return FHelpWindow; }
  TDdeServerConv *ServerConv() const { return FServerConv; }

  // --- handlers (published) ---
  void FormCreate(TObject *Sender);
  void FormDestroy(TObject *Sender);
  void ExitItemClick(TObject *Sender);
  void TimerTimer(TObject *Sender);
  // A conversation opened or closed on the launcher's topic.
  void QVHlpOpen(TObject *Sender);
  void QVHlpClose(TObject *Sender);
  // The requests: "<help file>" CR LF "<context>" opens the help at that
  // context; "Exit" closes every help window; anything else is ignored.
  void QVHlpExecuteMacro(TObject *Sender, TStrings *Lines);

  // The notification-icon message (its LParam): a right button press opens
  // the popup menu at the cursor. Nothing sends it, since the launcher
  // shows no icon anywhere.
  void WMNotifyIcon(intptr_t LParam);

protected:
  void CreateDesign() override;

private:
  int FOpenCount = 0;
  HWND FHelpWindow = NoHelpWindow;
  TDdeServerConv *FServerConv = nullptr;
};

// True for a whole decimal number (an optional sign, then digits) that fits
// 32 bits.
bool IsDecimalInteger(const AnsiString &s, int32_t &Value);

// The picture of the launcher's icon: a question mark, Size × Size.
QImage LauncherIconImage(int Size);

extern TMainForm *MainForm;

}  // namespace HelpLauncher
