// Forms, the screen and the application object.
#pragma once

#include "AppWindows.h"
#include "Controls.h"

#include <functional>
#include <vector>

class TMainMenu;
class QWidget;

enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
  poDesktopCenter, poMainFormCenter, poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

const TTypeInfo &TypeInfoTFormBorderStyle();
const TTypeInfo &TypeInfoTBorderIcons();
const TTypeInfo &TypeInfoTFormStyle();
const TTypeInfo &TypeInfoTPosition();
const TTypeInfo &TypeInfoTWindowState();

using TCloseEvent = TEvent<TObject *, TCloseAction &>;
using TCloseQueryEvent = TEvent<TObject *, bool &>;
using TWindowEnableEvent = TEvent<TObject *, bool>;

// ===========================================================================
// Forms
// ===========================================================================
class TCustomForm : public TWinControl {
  RIZU_CLASS(TCustomForm)
public:
  explicit TCustomForm(TComponent *owner);
  // Frees the owned components, then the window. OnDestroy is run by
  // Free, Release and the application's shutdown (not by a plain delete,
  // since the derived part is gone by then).
  ~TCustomForm() override;

  // Two-phase creation: construct, mark loading, CreateDesign, Loaded for
  // the tree, then OnCreate; a form designed visible is shown afterwards.
  template <class T> static T *Create(TComponent *owner) {
    T *f = new T(owner);
    f->InitializeForm();
    return f;
  }
  void InitializeForm();
  // Runs OnDestroy (once) and frees the form.
  void Free();
  // Frees the form once the events queued so far are handled.
  void Release();
  bool Created() const { return FCreated; }

  AnsiString GetText() const override;
  void SetText(const AnsiString &s) override;
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle b);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons b);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle s);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition p);
  TWindowState WindowState() const;
  void SetWindowState(TWindowState s);
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool k) { FKeyPreview = k; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult r) { FModalResult = r; }
  TWinControl *ActiveControl() const;
  void SetActiveControl(TWinControl *c);
  // The window this one stays above (its owner window); nullptr: none.
  TCustomForm *PopupParent() const { return FPopupParent; }
  void SetPopupParent(TCustomForm *f);
  TMainMenu *Menu() const { return FMenu; }
  void SetMenu(TMainMenu *m);
  bool Scaled() const { return FScaled; }
  void SetScaled(bool s) { FScaled = s; }
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int p) { FPixelsPerInch = p; }
  AnsiString IconFile() const { return FIconFile; }
  void SetIconFile(const AnsiString &f);
  TCanvas *Canvas() const { return SurfaceCanvas(); }
  int ClientWidth() const override;
  int ClientHeight() const override;
  void SetVisible(bool v) override;
  void Close();
  bool CloseQuery();
  // Shows the form modally; the others hear WindowEnabledChanged(False)
  // meanwhile and (True) afterwards. Returns the modal result.
  TModalResult ShowModal();
  bool IsModal() const { return FModal; }
  void BringToFront();
  void SetFocus() override;
  bool Active() const;
  // The state last reported by the window-enable notification.
  bool WindowEnabled() const { return FWindowEnabled; }
  // Sent when the window is disabled (by a modal window or box elsewhere)
  // and enabled again. Fires OnWindowEnable.
  virtual void WindowEnabledChanged(bool enabled);

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TWindowEnableEvent OnWindowEnable;

  void KeyDown(Word &key, TShiftState shift) override;
  void KeyPress(char &key) override;
  virtual void Activate();
  virtual void Deactivate();
  // Keys the form answers for its controls: Enter clicks the focused or
  // default button, Escape the cancel button, F1 asks for help on the help
  // context of the focused control (or its parents, or the form). True when
  // the key was used.
  virtual bool DialogKey(Word key);

protected:
  // Creates the components with their names and sets the property values a
  // form resource would give them.
  virtual void CreateDesign() {}
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction &action);
  void Paint() override;
  void AdjustClientRect(TRect &r) const override;
  void VisibleChanged() override;
  void BoundsChanged() override;

private:
  friend class TApplication;
  friend class TFormBridge;
  friend class TModalScope;
  friend class TScreen;
  void UpdateWindowFlags();
  void PlaceOnShow();
  void QtCloseRequested();
  void QtStateChanged();
  void QtActivationChanged();
  void SetWindowEnabled(bool enabled);
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  bool FKeyPreview = false;
  TModalResult FModalResult = mrNone;
  QPointer<QWidget> FActiveControlWidget;
  TWinControl *FActiveControl = nullptr;
  TCustomForm *FPopupParent = nullptr;
  TMainMenu *FMenu = nullptr;
  QPointer<QWidget> FMenuBar;
  bool FScaled = true;
  int FPixelsPerInch = ScreenPixelsPerInch;
  AnsiString FIconFile;
  bool FCreated = false;
  bool FDestroyRun = false;
  bool FModal = false;
  bool FWindowEnabled = true;
  bool FShownOnce = false;
  bool FClosing = false;
  bool FActive = false;
  std::unique_ptr<QObject> FFormBridge;
};

class TForm : public TCustomForm {
  RIZU_CLASS(TForm)
public:
  explicit TForm(TComponent *owner);
};

// ===========================================================================
// Message boxes
// ===========================================================================
constexpr int MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
              MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF, MB_ICONHAND = 0x10,
              MB_ICONSTOP = 0x10, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
              MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40,
              MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0, MB_DEFBUTTON1 = 0x0,
              MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00,
              MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000,
              MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// Shows message boxes; tests install their own to answer them.
class IMessageBoxes {
public:
  virtual ~IMessageBoxes() = default;
  // Returns IDOK, IDCANCEL, IDYES, ...
  virtual int Show(const AnsiString &text, const AnsiString &caption, int flags) = 0;
};
// Installs boxes (nullptr: the standard ones); returns the previous ones.
IMessageBoxes *SetMessageBoxes(IMessageBoxes *boxes);
IMessageBoxes *MessageBoxes();

// While alive, every visible and enabled form except `except` is told that
// its window is disabled; the destructor enables them again. Message boxes,
// file dialogs and ShowModal use it.
class TModalScope {
public:
  explicit TModalScope(TCustomForm *except = nullptr);
  ~TModalScope();
  TModalScope(const TModalScope &) = delete;
  TModalScope &operator=(const TModalScope &) = delete;

private:
  std::vector<QPointer<QWidget>> FWidgets;
};

// ===========================================================================
// Screen
// ===========================================================================
class TScreen : public TComponent {
  RIZU_CLASS(TScreen)
public:
  explicit TScreen(TComponent *owner);
  ~TScreen() override;

  // The forms in the order they were created (the first is usually the
  // main window).
  int FormCount() const { return static_cast<int>(FForms.size()); }
  TCustomForm *Forms(int index) const;
  int CustomFormCount() const { return FormCount(); }
  TCustomForm *CustomForms(int index) const { return Forms(index); }
  TCustomForm *ActiveForm() const;
  TWinControl *ActiveControl() const;

  // Setting a cursor other than crDefault overrides every control's cursor.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor c);
  // The registry of cursors by id (standard ids are always there).
  QCursor Cursors(int id) const;
  void SetCursors(int id, const QCursor &cursor);
  bool HasCursor(int id) const;

  int Width() const;
  int Height() const;
  int PixelsPerInch() const { return ScreenPixelsPerInch; }
  TFont *HintFont() const { return FHintFont.get(); }
  TNotifyEvent OnActiveFormChange;

private:
  friend class TCustomForm;
  void AddForm(TCustomForm *f);
  void RemoveForm(TCustomForm *f);
  std::vector<TCustomForm *> FForms;
  TCursor FCursor = crDefault;
  bool FOverride = false;
  std::unique_ptr<TFont> FHintFont;
};

extern TScreen *Screen;

// ===========================================================================
// Application
// ===========================================================================
struct TMsg {
  HWND hwnd = 0;
  uint32_t message = 0;
  intptr_t wParam = 0;
  intptr_t lParam = 0;
  uint32_t time = 0;
  TPoint pt;
};

constexpr Word HELP_CONTEXT = 0x0001, HELP_QUIT = 0x0002, HELP_CONTENTS = 0x0003,
               HELP_INDEX = 0x0003, HELP_FINDER = 0x000B;

using TMessageEvent = TEvent<TMsg &, bool &>;
using TIdleEvent = TEvent<TObject *, bool &>;
using TExceptionEvent = TEvent<TObject *, const Exception &>;
// Command, Data, CallHelp (set False when handled), Result.
using THelpEvent = TEvent<Word, intptr_t, bool &, bool &>;

class TApplication : public TComponent {
  RIZU_CLASS(TApplication)
public:
  explicit TApplication(TComponent *owner);
  ~TApplication() override;

  // Called once a QApplication exists (Run and CreateForm call it too):
  // installs the key hook and registers the hidden application window in
  // the window finder, titled with the program's name until SetTitle.
  void Initialize();

  AnsiString Title() const { return FTitle; }
  // Also renames the application's entry in the window finder.
  void SetTitle(const AnsiString &t);
  // The window-finder handle of the hidden application window (0: none).
  HWND Handle() const { return FHandle; }
  TForm *MainForm() const { return FMainForm; }
  void SetMainForm(TForm *f) { FMainForm = f; }
  AnsiString ExeName() const;
  AnsiString HelpFile() const { return FHelpFile; }
  void SetHelpFile(const AnsiString &f) { FHelpFile = f; }
  int HintPause() const { return FHintPause; }
  void SetHintPause(int ms);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool s) { FShowHint = s; }
  AnsiString Hint() const { return FHint; }
  void SetHint(const AnsiString &h);
  bool ShowMainForm() const { return FShowMainForm; }
  void SetShowMainForm(bool s) { FShowMainForm = s; }

  // Creates a form owned by the application: the reference is set before
  // its create logic runs; the first form becomes the main form.
  template <class T> void CreateForm(T *&ref) {
    Initialize();
    T *f = new T(this);
    ref = f;
    f->InitializeForm();
    if (!FMainForm)
      if (TForm *tf = dynamic_cast<TForm *>(f)) FMainForm = tf;
  }

  // Registers the application window, starts the process service, shows
  // the main form and handles messages until Terminate (or the main form
  // closes); then frees the forms.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Handles every pending event, without waiting.
  void ProcessMessages();
  // Handles pending events; when there are none, runs OnIdle and waits for
  // the next (unless the idle handler said it is not done).
  void HandleMessage();
  // Frees every form the application owns (OnDestroy first), last first.
  void DestroyForms();

  void Minimize();
  void Restore();
  bool IsMinimized() const { return FMinimized; }
  void BringToFront();

  int MessageBox(const AnsiString &text, const AnsiString &caption, int flags = MB_OK);
  // Hands the exception being handled to OnException or ShowException.
  void HandleException(TObject *sender);
  void ShowException(const Exception &e);
  // Asks for help on a context (OnHelp decides).
  bool HelpContext(THelpContext context);
  bool HelpCommand(Word command, intptr_t data);

  TMessageEvent OnMessage;
  TIdleEvent OnIdle;
  TNotifyEvent OnHint;
  THelpEvent OnHelp;
  TExceptionEvent OnException;
  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

  // Runs the key hook for a key-down; True when it was consumed. The
  // application's event filter calls it for each key before any widget.
  bool DispatchKeyMessage(uint32_t message, Word vk);
  // Runs the idle handler once; returns Done.
  bool Idle();

private:
  friend class TApplicationFilter;
  friend class TCustomForm;
  void RegisterAppWindow();
  void ActivateFromOutside();
  void MainFormMinimized(bool minimized);
  AnsiString FTitle;
  HWND FHandle = 0;
  TForm *FMainForm = nullptr;
  AnsiString FHelpFile;
  AnsiString FHint;
  int FHintPause = 500;
  bool FShowHint = true;
  bool FShowMainForm = true;
  bool FTerminated = false;
  bool FInitialized = false;
  bool FTitleSet = false;
  bool FMinimized = false;
  bool FRunning = false;
  bool FInIdle = false;
  std::unique_ptr<QObject> FFilter;
  std::unique_ptr<TProcessService> FProcessService;
};

extern TApplication *Application;
