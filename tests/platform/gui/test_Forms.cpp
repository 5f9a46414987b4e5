#include "GuiTestEnv.h"

#include "AppWindows.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "StdCtrls.h"

#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

namespace {

std::vector<std::string> gLog;

class TDesignForm : public TForm {
  RIZU_CLASS(TDesignForm)
public:
  using TForm::TForm;
  TButton *Button1 = nullptr;
  static TDesignForm *Ref;

  void FormCreate(TObject *) {
    gLog.push_back(std::string("create ref=") + (Ref == this ? "set" : "unset") +
                   " button=" + (Button1 ? Button1->Caption() : "none") + (IsLoading() ? " loading" : ""));
  }

protected:
  void CreateDesign() override {
    gLog.push_back(std::string("design") + (IsLoading() ? " loading" : ""));
    SetCaption("Einstellungen");
    Button1 = new TButton(this);
    Button1->SetName("Button1");
    Button1->SetParent(this);
    Button1->SetCaption(A("Schließen"));
    OnCreate.Bind<&TDesignForm::FormCreate>(this);
  }
  void Loaded() override {
    TForm::Loaded();
    gLog.push_back("loaded");
  }
};
TDesignForm *TDesignForm::Ref = nullptr;

// Sends a key to a form's window as a key event of its window.
void SendKey(TCustomForm *form, int qtKey, Qt::KeyboardModifiers m = Qt::NoModifier, const QString &text = {}) {
  QWindow *w = form->Widget()->windowHandle();
  QKeyEvent press(QEvent::KeyPress, qtKey, m, text);
  QCoreApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, m, text);
  QCoreApplication::sendEvent(w, &release);
}

struct EnableLog {
  std::vector<bool> States;
  void Attach(TCustomForm *f) {
    f->OnWindowEnable = TWindowEnableEvent([this](TObject *, bool e) { States.push_back(e); });
  }
};

}  // namespace

RIZU_DEFINE_CLASS(TDesignForm, TClassBuilder<TDesignForm>("TDesignForm", &TForm::StaticClassInfo())
                                   .Method<&TDesignForm::FormCreate, TObject *>("FormCreate")
                                   .Build())

TEST(FormCreation, DesignStateComesBeforeTheCreateHandler) {
  gLog.clear();
  TForm *before = Application->MainForm();
  Application->CreateForm(TDesignForm::Ref);
  TDesignForm *f = TDesignForm::Ref;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(gLog, (std::vector<std::string>{"design loading", "loaded", A("create ref=set button=Schließen")}));
  EXPECT_EQ(f->Owner(), Application);
  EXPECT_EQ(f->FindComponent("button1"), f->Button1);
  EXPECT_EQ(f->Widget()->windowTitle(), "Einstellungen");
  EXPECT_FALSE(f->Visible());
  if (!before) {
    EXPECT_EQ(Application->MainForm(), f);
  }
  // The handler is published under its name.
  EXPECT_EQ(f->ClassInfo().MethodName(f->OnCreate.Method().Code), "FormCreate");
  int n = Screen->FormCount();
  f->Free();
  TDesignForm::Ref = nullptr;
  EXPECT_EQ(Screen->FormCount(), n - 1);
  if (!before) Application->SetMainForm(nullptr);

  gLog.clear();
  auto *g = TCustomForm::Create<TDesignForm>(nullptr);
  EXPECT_EQ(gLog.size(), 3u);
  g->Free();
}

TEST(FormCreation, DestroyRunsOnDestroyOnceBeforeTheParts) {
  int destroyed = 0;
  auto *f = new TForm(nullptr);
  auto *e = new TEdit(f);
  e->SetParent(f);
  f->OnDestroy = TNotifyEvent([&](TObject *) {
    ++destroyed;
    EXPECT_EQ(f->ComponentCount(), 1);  // still all there
  });
  f->Free();
  EXPECT_EQ(destroyed, 1);
}

TEST(KeyHook, SeesKeysBeforeTheFocusedControlAndConsumesThem) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto *edit = new TEdit(&form);
  edit->SetParent(&form);
  form.Show();
  QApplication::setActiveWindow(form.Widget());
  edit->SetFocus();
  std::vector<std::string> hook, control;
  Application->OnMessage = TMessageEvent([&](TMsg &msg, bool &handled) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    hook.push_back((ctrl ? "ctrl+" : "") + std::to_string(msg.wParam));
    if ((msg.wParam == VK_TAB && ctrl) || msg.wParam == VK_F9) handled = true;
  });
  edit->OnKeyDown = TKeyEvent([&](TObject *, Word &k, TShiftState) { control.push_back(std::to_string(k)); });
  SendKey(&form, Qt::Key_Tab, Qt::ControlModifier);
  SendKey(&form, Qt::Key_F9);
  SendKey(&form, Qt::Key_A, Qt::NoModifier, "a");
  Application->OnMessage = nullptr;
  EXPECT_EQ(hook, (std::vector<std::string>{"ctrl+9", std::to_string(VK_F9), "65"}));
  EXPECT_EQ(control, (std::vector<std::string>{"65"}));
  EXPECT_EQ(edit->Text(), "a");
  EXPECT_TRUE(edit->Focused());  // Ctrl+Tab did not move the focus
  form.Hide();
}

TEST(KeyHook, FormKeysClickDefaultAndCancelButtons) {
  TForm form(nullptr);
  auto *edit = new TEdit(&form);
  edit->SetParent(&form);
  auto *ok = new TButton(&form);
  ok->SetParent(&form);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto *cancel = new TButton(&form);
  cancel->SetParent(&form);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  form.Show();
  QApplication::setActiveWindow(form.Widget());
  edit->SetFocus();
  SendKey(&form, Qt::Key_Return);
  EXPECT_EQ(form.ModalResult(), mrOk);
  SendKey(&form, Qt::Key_Escape);
  EXPECT_EQ(form.ModalResult(), mrCancel);
  form.SetModalResult(mrNone);
  form.Hide();
}

TEST(Modal, OtherFormsHearTheirWindowsDisabledWhileAModalFormRuns) {
  TForm main(nullptr), hidden(nullptr), dialog(nullptr);
  main.Show();
  EnableLog mainLog, hiddenLog, dialogLog;
  mainLog.Attach(&main);
  hiddenLog.Attach(&hidden);
  dialogLog.Attach(&dialog);
  auto *ok = new TButton(&dialog);
  ok->SetParent(&dialog);
  ok->SetModalResult(mrOk);
  bool mainEnabledMeanwhile = true;
  int closeQueries = 0;
  dialog.OnCloseQuery = TCloseQueryEvent([&](TObject *, bool &can) { can = ++closeQueries > 1; });
  QTimer::singleShot(0, [&] {
    mainEnabledMeanwhile = main.WindowEnabled();
    EXPECT_TRUE(dialog.Showing());
    ok->Click();  // refused by the first close query
    QTimer::singleShot(0, [&] { ok->Click(); });
  });
  TModalResult r = dialog.ShowModal();
  EXPECT_EQ(r, mrOk);
  EXPECT_EQ(closeQueries, 2);
  EXPECT_FALSE(mainEnabledMeanwhile);
  EXPECT_TRUE(main.WindowEnabled());
  EXPECT_EQ(mainLog.States, (std::vector<bool>{false, true}));
  EXPECT_TRUE(hiddenLog.States.empty());  // invisible forms are left alone
  EXPECT_TRUE(dialogLog.States.empty());
  EXPECT_FALSE(dialog.Visible());
  EXPECT_THROW({
    dialog.Show();
    dialog.ShowModal();
  }, EInvalidOperation);
  dialog.Hide();
  main.Hide();
}

TEST(Modal, CloseOfAModalFormCancelsIt) {
  TForm dialog(nullptr);
  QTimer::singleShot(0, [&] { dialog.Close(); });
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
}

TEST(MessageBoxes, DisableTheOtherFormsAndReturnTheAnswer) {
  TForm main(nullptr);
  main.Show();
  EnableLog log;
  log.Attach(&main);
  TFakeMessageBoxes boxes;
  boxes.Watched = &main;
  boxes.Answer = IDNO;
  TMessageBoxesScope scope(&boxes);
  EXPECT_EQ(Application->MessageBox("Speichern?", "RIzu", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
  EXPECT_FALSE(boxes.WatchedEnabledDuringCall);
  EXPECT_TRUE(main.WindowEnabled());
  EXPECT_EQ(log.States, (std::vector<bool>{false, true}));
  EXPECT_EQ(boxes.LastFlags, MB_YESNOCANCEL | MB_ICONQUESTION);

  struct Case {
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    int Answer;
    const char *Caption;
    int Flags;
    int Result;
  } cases[] = {
      {mtConfirmation, mbYesNoCancel, IDYES, "Confirm", MB_YESNOCANCEL | MB_ICONQUESTION, mrYes},
      {mtWarning, TMsgDlgButtons{mbOK}, IDOK, "Warning", MB_OK | MB_ICONWARNING, mrOk},
      {mtError, mbOKCancel, IDCANCEL, "Error", MB_OKCANCEL | MB_ICONSTOP, mrCancel},
      {mtInformation, TMsgDlgButtons{mbYes, mbNo}, IDNO, "Information", MB_YESNO | MB_ICONINFORMATION, mrNo},
  };
  for (const auto &c : cases) {
    boxes.Answer = c.Answer;
    EXPECT_EQ(MessageDlg("Text", c.Type, c.Buttons, 0), c.Result);
    EXPECT_EQ(boxes.LastCaption, c.Caption);
    EXPECT_EQ(boxes.LastFlags, c.Flags);
  }
  main.Hide();
}

// A window that a message box, a file dialog or a modal form disables lets
// the mouse go, as a disabled window does on the platform the forms come
// from: a control that held it for a mouse mode (the diagram) would keep
// every click from the box. The control takes it again itself afterwards.
TEST(Modal, ADisabledWindowLetsTheMouseGo) {
  TForm main(nullptr);
  main.SetBounds(0, 0, 200, 100);
  auto *holder = new TPanel(&main);
  holder->SetParent(&main);
  holder->SetBounds(10, 10, 50, 50);
  main.Show();
  TForm other(nullptr);
  other.Show();
  QWidget *otherWidget = other.Widget();
  const struct {
    const char *name;
    QWidget *grabber;
    bool released;
  } cases[] = {{"a control of the disabled window", holder->Widget(), true},
               {"another window's own", otherWidget, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.grabber->grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), c.grabber);
    {
      TModalScope scope(&other);  // as a modal "other" disables the rest
      EXPECT_EQ(QWidget::mouseGrabber() == nullptr, c.released);
    }
    if (QWidget::mouseGrabber()) QWidget::mouseGrabber()->releaseMouse();
  }
  other.Hide();
  main.Hide();
}

TEST(MessageBoxes, UnhandledExceptionsShowAnErrorBoxCaptionedWithTheTitle) {
  TFakeMessageBoxes boxes;
  TMessageBoxesScope scope(&boxes);
  AnsiString oldTitle = Application->Title();
  Application->SetTitle(A("Röntgengerät"));
  try {
    throw EConvertError("'x' is not a valid integer value");
  } catch (...) {
    Application->HandleException(nullptr);
  }
  EXPECT_EQ(boxes.LastText, "'x' is not a valid integer value.");
  EXPECT_EQ(boxes.LastCaption, A("Röntgengerät"));
  EXPECT_EQ(boxes.LastFlags, MB_OK | MB_ICONSTOP);
  try {
    throw EAbort("");
  } catch (...) {
    Application->HandleException(nullptr);
  }
  EXPECT_EQ(boxes.Calls, 1);  // aborts are silent
  ShowMessage("Fertig.");
  EXPECT_EQ(boxes.LastText, "Fertig.");
  EXPECT_EQ(boxes.LastCaption, A("Röntgengerät"));
  Application->SetTitle(oldTitle);
}

TEST(FileDialogs, HookAnswersAndDefaultExtensionIsAdded) {
  TForm main(nullptr);
  main.Show();
  TSaveDialog dlg(nullptr);
  dlg.SetDefaultExt("xry");
  dlg.SetFilter(A("Röntgengerät (*.xry)|*.xry|Alle Dateien (*.*)|*.*"));
  std::vector<QString> filters = dlg.QtNameFilters();
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0], QString::fromUtf8("Röntgengerät (*.xry) (*.xry)"));
  EXPECT_EQ(filters[1], "Alle Dateien (*.*) (*)");
  bool mainEnabled = true;
  TOpenDialog::SetFileDialogHook([&](TOpenDialog &d) {
    mainEnabled = main.WindowEnabled();
    EXPECT_TRUE(d.IsSaveDialog());
    d.SetFileName("/tmp/messung");
    return true;
  });
  EXPECT_TRUE(dlg.Execute());
  EXPECT_FALSE(mainEnabled);
  EXPECT_TRUE(main.WindowEnabled());
  EXPECT_EQ(dlg.FileName(), "/tmp/messung.xry");
  TOpenDialog::SetFileDialogHook([&](TOpenDialog &d) {
    d.SetFileName("/tmp/a.txt");
    return true;
  });
  EXPECT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.FileName(), "/tmp/a.txt");
  TOpenDialog::SetFileDialogHook([](TOpenDialog &) { return false; });
  EXPECT_FALSE(dlg.Execute());
  TOpenDialog::SetFileDialogHook(nullptr);
  main.Hide();
}

TEST(Application, TitleRenamesTheWindowFinderEntry) {
  AnsiString old = Application->Title();
  ASSERT_NE(Application->Handle(), 0u);
  TAppWindowInfo info;
  Application->SetTitle("RIzu");
  ASSERT_TRUE(GetAppWindowInfo(Application->Handle(), info));
  EXPECT_EQ(info.ClassName, "TApplication");
  EXPECT_EQ(info.Title, "RIzu");
  Application->SetTitle("");
  ASSERT_TRUE(GetAppWindowInfo(Application->Handle(), info));
  EXPECT_EQ(info.Title, "");
  Application->SetTitle(old);
}

TEST(Application, IdleRunsWhenTheQueueIsEmpty) {
  int idles = 0;
  bool sawPending = false;
  QTimer::singleShot(0, [&] { sawPending = idles == 0; });
  Application->OnIdle = TIdleEvent([&](TObject *, bool &done) {
    ++idles;
    Application->OnIdle = nullptr;  // one shot
    done = true;
    QTimer::singleShot(0, [] {});  // wakes the wait that follows
  });
  for (int i = 0; i < 5 && idles == 0; ++i) Application->HandleMessage();
  EXPECT_EQ(idles, 1);
  EXPECT_TRUE(sawPending);  // pending events came first
}

TEST(Application, MinimizeAndRestoreFireTheirEvents) {
  TForm main(nullptr);
  main.Show();
  TForm *old = Application->MainForm();
  Application->SetMainForm(&main);
  std::vector<std::string> log;
  Application->OnMinimize = TNotifyEvent([&](TObject *) { log.push_back("min"); });
  Application->OnRestore = TNotifyEvent([&](TObject *) { log.push_back("restore"); });
  Application->Minimize();
  Application->Minimize();
  EXPECT_TRUE(Application->IsMinimized());
  Application->Restore();
  EXPECT_FALSE(Application->IsMinimized());
  Application->OnMinimize = nullptr;
  Application->OnRestore = nullptr;
  Application->SetMainForm(old);
  EXPECT_EQ(log, (std::vector<std::string>{"min", "restore"}));
  main.Hide();
}

TEST(Forms, CloseAsksAndActsOnTheCloseAction) {
  TForm f(nullptr);
  f.Show();
  bool allow = false;
  TCloseAction action = caHide;
  f.OnCloseQuery = TCloseQueryEvent([&](TObject *, bool &can) { can = allow; });
  f.OnClose = TCloseEvent([&](TObject *, TCloseAction &a) { a = action; });
  f.Close();
  EXPECT_TRUE(f.Visible());
  allow = true;
  action = caNone;
  f.Close();
  EXPECT_TRUE(f.Visible());
  action = caHide;
  f.Close();
  EXPECT_FALSE(f.Visible());
  // The window's close button goes the same way.
  f.Show();
  f.Widget()->close();
  EXPECT_FALSE(f.Visible());

  QPointer<QWidget> w;
  {
    auto *g = new TForm(nullptr);
    g->Show();
    g->OnClose = TCloseEvent([](TObject *, TCloseAction &a) { a = caFree; });
    w = g->Widget();
    g->Close();
  }
  EXPECT_FALSE(w.isNull());
  Application->ProcessMessages();
  EXPECT_TRUE(w.isNull());
}

TEST(Forms, ScreenKeepsFormsAndCursors) {
  int n = Screen->FormCount();
  auto *f = new TForm(nullptr);
  EXPECT_EQ(Screen->FormCount(), n + 1);
  EXPECT_EQ(Screen->Forms(n), f);
  f->Free();
  EXPECT_EQ(Screen->FormCount(), n);
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  Screen->SetCursor(crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(Screen->HasCursor(150));
  Screen->SetCursors(150, QCursor(Qt::PointingHandCursor));
  EXPECT_TRUE(Screen->HasCursor(150));
  EXPECT_EQ(ToQCursor(150).shape(), Qt::PointingHandCursor);
}
