#include "Forms.h"

#include "FormStreams.h"
#include "Menus.h"
#include "Resources.h"
#include "StdCtrls.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>

TScreen *Screen = new TScreen(nullptr);
TApplication *Application = new TApplication(nullptr);

// ===========================================================================
// Type identities
// ===========================================================================
const TTypeInfo &TypeInfoTFormBorderStyle() {
  static const TTypeInfo t = MakeEnumType(
      "TFormBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"});
  return t;
}
static const TTypeInfo &TypeInfoTBorderIcon() {
  static const TTypeInfo t = MakeEnumType("TBorderIcon", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"});
  return t;
}
const TTypeInfo &TypeInfoTBorderIcons() {
  static const TTypeInfo t = MakeSetType("TBorderIcons", TypeInfoTBorderIcon());
  return t;
}
const TTypeInfo &TypeInfoTFormStyle() {
  static const TTypeInfo t = MakeEnumType("TFormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"});
  return t;
}
const TTypeInfo &TypeInfoTPosition() {
  static const TTypeInfo t =
      MakeEnumType("TPosition", {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                                 "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"});
  return t;
}
const TTypeInfo &TypeInfoTWindowState() {
  static const TTypeInfo t = MakeEnumType("TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"});
  return t;
}

// ===========================================================================
// The window part of a form: close requests, state and activation.
// ===========================================================================
class TFormBridge : public QObject {
public:
  explicit TFormBridge(TCustomForm *f) : FForm(f) {}
  TCustomForm *FForm;
  bool eventFilter(QObject *obj, QEvent *ev) override {
    if (!FForm || obj != FForm->Widget()) return false;
    switch (ev->type()) {
      case QEvent::Close:
        if (FForm->FClosing) return false;
        ev->ignore();
        FForm->QtCloseRequested();
        return true;
      case QEvent::WindowStateChange:
        FForm->QtStateChanged();
        return false;
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        FForm->QtActivationChanged();
        return false;
      default:
        return false;
    }
  }
};

// ===========================================================================
// TCustomForm
// ===========================================================================
RIZU_DEFINE_CLASS(
    TCustomForm,
    TClassBuilder<TCustomForm>("TCustomForm", &TWinControl::StaticClassInfo())
        .Prop("Caption", TypeInfoTCaption(), &TCustomForm::Caption, &TCustomForm::SetCaption)
        .Prop("BorderStyle", TypeInfoTFormBorderStyle(), &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle, bsSizeable)
        .Custom("BorderIcons", TypeInfoTBorderIcons(),
                [](const TCustomForm &f) -> TPropValue { return static_cast<int64_t>(f.BorderIcons().ToInt()); },
                [](TCustomForm &f, const TPropValue &v) {
                  f.SetBorderIcons(TBorderIcons::FromInt(static_cast<uint32_t>(std::get<int64_t>(v))));
                },
                7)
        .Prop("ClientWidth", TypeInfoInteger(), &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth)
        .Prop("ClientHeight", TypeInfoInteger(), &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight)
        .Prop("FormStyle", TypeInfoTFormStyle(), &TCustomForm::FormStyle, &TCustomForm::SetFormStyle, fsNormal)
        .Prop("KeyPreview", TypeInfoBoolean(), &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview, 0)
        .Prop("Position", TypeInfoTPosition(), &TCustomForm::Position, &TCustomForm::SetPosition, poDesigned)
        .Prop("WindowState", TypeInfoTWindowState(), &TCustomForm::WindowState, &TCustomForm::SetWindowState, wsNormal)
        .Prop("Scaled", TypeInfoBoolean(), &TCustomForm::Scaled, &TCustomForm::SetScaled, 1)
        .Prop("PixelsPerInch", TypeInfoInteger(), &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch)
        .Custom("ActiveControl", TWinControl::StaticClassInfo().Type,
                [](const TCustomForm &f) -> TPropValue { return static_cast<TObject *>(f.ActiveControl()); },
                [](TCustomForm &f, const TPropValue &v) {
                  f.SetActiveControl(dynamic_cast<TWinControl *>(std::get<TObject *>(v)));
                })
        .Custom("Menu", TMainMenu::StaticClassInfo().Type,
                [](const TCustomForm &f) -> TPropValue { return static_cast<TObject *>(f.Menu()); },
                [](TCustomForm &f, const TPropValue &v) { f.SetMenu(dynamic_cast<TMainMenu *>(std::get<TObject *>(v))); })
        .Event("OnCreate", &TCustomForm::OnCreate)
        .Event("OnDestroy", &TCustomForm::OnDestroy)
        .Event("OnShow", &TCustomForm::OnShow)
        .Event("OnHide", &TCustomForm::OnHide)
        .Event("OnClose", &TCustomForm::OnClose, "TCloseEvent")
        .Event("OnCloseQuery", &TCustomForm::OnCloseQuery, "TCloseQueryEvent")
        .Event("OnActivate", &TCustomForm::OnActivate)
        .Event("OnDeactivate", &TCustomForm::OnDeactivate)
        .Event("OnPaint", &TCustomForm::OnPaint)
        .NoFactory()
        .Build())

TCustomForm::TCustomForm(TComponent *owner) : TWinControl(owner, nullptr, true) {
  FVisible = false;
  QWidget *w = Widget();
  w->setWindowFlags(Qt::Window);
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  FFormBridge = std::make_unique<TFormBridge>(this);
  w->installEventFilter(FFormBridge.get());
  SetParentFont(false);
  SetColor(clBtnFace);
  SetBounds(0, 0, 320, 240);
  UpdateWindowFlags();
  if (Screen) Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
  Destroying();
  if (FFormBridge) static_cast<TFormBridge *>(FFormBridge.get())->FForm = nullptr;
  if (Screen) {
    Screen->RemoveForm(this);
    // Windows owned by this one become free-standing, so that they live on.
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (Screen->Forms(i)->FPopupParent == this) Screen->Forms(i)->SetPopupParent(nullptr);
  }
  if (Application && Application->FMainForm == this) Application->FMainForm = nullptr;
  DestroyComponents();
  if (Widget()) Widget()->removeEventFilter(FFormBridge.get());
}

void TCustomForm::InitializeForm() {
  if (FCreated) return;
  SetLoading(true);
  // The design state: components, names and property values.
  CreateDesign();
  // Its form stream becomes the class's design resource, which restoring
  // the design texts after a translation reads.
  if (!Name().empty()) ProgramModule().Add(RT_RCDATA, "", ClassName(), WriteComponentStream(this));
  LoadedTree(this);
  FCreated = true;
  Guard([&] { DoCreate(); });
  Realign();
}

void TCustomForm::Free() {
  if (!FDestroyRun) {
    FDestroyRun = true;
    Guard([&] { DoDestroy(); });
  }
  delete this;
}

void TCustomForm::Release() {
  QPointer<QWidget> w = Widget();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [w] {
        if (!w) return;
        if (auto *f = dynamic_cast<TCustomForm *>(TControl::FromWidget(w))) f->Free();
      },
      Qt::QueuedConnection);
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}
void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}
void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TCustomForm::DoClose(TCloseAction &action) {
  if (OnClose) OnClose(this, action);
}

AnsiString TCustomForm::GetText() const { return TWinControl::GetText(); }

void TCustomForm::SetText(const AnsiString &s) {
  TWinControl::SetText(s);
  if (Widget()) Widget()->setWindowTitle(ToQString(s));
}

void TCustomForm::SetBorderStyle(TFormBorderStyle b) {
  FBorderStyle = b;
  UpdateWindowFlags();
}
void TCustomForm::SetBorderIcons(TBorderIcons b) {
  FBorderIcons = b;
  UpdateWindowFlags();
}
void TCustomForm::SetFormStyle(TFormStyle s) {
  FFormStyle = s;
  UpdateWindowFlags();
}
void TCustomForm::SetPosition(TPosition p) { FPosition = p; }

void TCustomForm::SetIconFile(const AnsiString &f) {
  FIconFile = f;
  if (Widget()) Widget()->setWindowIcon(QIcon(ToQString(f)));
}

void TCustomForm::UpdateWindowFlags() {
  QWidget *w = Widget();
  if (!w) return;
  Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  switch (FBorderStyle) {
    case bsNone: f = Qt::Window | Qt::FramelessWindowHint; break;
    case bsDialog: f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint; break;
    case bsToolWindow:
    case bsSizeToolWin: f = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint; break;
    default: break;
  }
  if (FBorderStyle != bsNone) {
    if (FBorderIcons.Contains(biSystemMenu)) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (FBorderStyle != bsDialog && FBorderStyle != bsToolWindow && FBorderStyle != bsSizeToolWin) {
      if (FBorderIcons.Contains(biMinimize)) f |= Qt::WindowMinimizeButtonHint;
      if (FBorderIcons.Contains(biMaximize)) f |= Qt::WindowMaximizeButtonHint;
    }
    if (FBorderIcons.Contains(biHelp)) f |= Qt::WindowContextHelpButtonHint;
  }
  if (FFormStyle == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
  bool visible = w->isVisible();
  QWidget *parent = FPopupParent ? FPopupParent->Widget() : nullptr;
  if (w->parentWidget() != parent)
    w->setParent(parent, f);
  else
    w->setWindowFlags(f);
  if (visible) w->show();
}

void TCustomForm::SetPopupParent(TCustomForm *f) {
  if (f == this) f = nullptr;
  if (f == FPopupParent) return;
  FPopupParent = f;
  QWidget *w = Widget();
  if (!w) return;
  QRect g = w->geometry();
  UpdateWindowFlags();
  w->setGeometry(g);
}

void TCustomForm::SetMenu(TMainMenu *m) {
  FMenu = m;
  if (FMenuBar) delete FMenuBar.data();
  if (m && Widget()) {
    QMenuBar *bar = m->BuildMenuBar(Widget());
    bar->setGeometry(0, 0, ClientWidth(), bar->sizeHint().height());
    bar->show();
    FMenuBar = bar;
  }
  Realign();
}

void TCustomForm::AdjustClientRect(TRect &r) const {
  if (FMenuBar) r.Top += FMenuBar->height();
}

int TCustomForm::ClientWidth() const { return Widget() ? Widget()->width() : Width(); }
int TCustomForm::ClientHeight() const { return Widget() ? Widget()->height() : Height(); }

void TCustomForm::BoundsChanged() {
  if (FMenuBar) FMenuBar->setGeometry(0, 0, ClientWidth(), FMenuBar->height());
  TWinControl::BoundsChanged();
}

TWindowState TCustomForm::WindowState() const {
  QWidget *w = Widget();
  if (w && w->isVisible()) {
    if (w->isMinimized()) return wsMinimized;
    if (w->isMaximized()) return wsMaximized;
    return wsNormal;
  }
  return FWindowState;
}

void TCustomForm::SetWindowState(TWindowState s) {
  FWindowState = s;
  QWidget *w = Widget();
  if (!w || !w->isVisible()) return;
  switch (s) {
    case wsMinimized: w->showMinimized(); break;
    case wsMaximized: w->showMaximized(); break;
    default: w->showNormal(); break;
  }
}

TWinControl *TCustomForm::ActiveControl() const {
  if (FActiveControl && FActiveControlWidget) return FActiveControl;
  return nullptr;
}

void TCustomForm::SetActiveControl(TWinControl *c) {
  if (c == this) c = nullptr;
  FActiveControl = c;
  FActiveControlWidget = c ? c->Widget() : nullptr;
  if (c && Widget() && Widget()->isVisible() && !c->Focused() && c->Widget()) c->Widget()->setFocus(Qt::OtherFocusReason);
}

void TCustomForm::PlaceOnShow() {
  QWidget *w = Widget();
  if (!w || FShownOnce) return;
  FShownOnce = true;
  QRect area;
  TCustomForm *over = nullptr;
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
      if (QScreen *s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
      break;
    case poMainFormCenter:
      over = Application ? Application->MainForm() : nullptr;
      break;
    case poOwnerFormCenter:
      over = FPopupParent ? FPopupParent : dynamic_cast<TCustomForm *>(Owner());
      if (!over && Application) over = Application->MainForm();
      break;
    default: return;
  }
  if (over && over != this && over->Widget()) area = over->Widget()->frameGeometry();
  if (area.isEmpty()) return;
  SetBounds(area.x() + (area.width() - Width()) / 2, area.y() + (area.height() - Height()) / 2, Width(), Height());
}

void TCustomForm::SetVisible(bool v) {
  if (v == FVisible) return;
  QWidget *w = Widget();
  if (v) {
    FVisible = true;
    PlaceOnShow();
    Guard([&] { DoShow(); });
    if (!FVisible || !w) return;
    if (FBorderStyle == bsSingle || FBorderStyle == bsDialog || FBorderStyle == bsToolWindow)
      w->setFixedSize(w->size());
    else
      w->setMinimumSize(0, 0), w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    switch (FWindowState) {
      case wsMinimized: w->showMinimized(); break;
      case wsMaximized: w->showMaximized(); break;
      default: w->show(); break;
    }
    Realign();
    if (FActiveControl && FActiveControlWidget) FActiveControlWidget->setFocus(Qt::OtherFocusReason);
  } else {
    FVisible = false;
    if (w) {
      FWindowState = WindowState() == wsMinimized ? FWindowState : WindowState();
      w->hide();
    }
    Guard([&] { DoHide(); });
  }
}

void TCustomForm::VisibleChanged() {}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  bool ok = false;
  Guard([&] { ok = CloseQuery(); });
  if (!ok) return;
  TCloseAction action = caHide;
  Guard([&] { DoClose(action); });
  if (action == caNone) return;
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
  }
}

void TCustomForm::QtCloseRequested() {
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  Close();
}

void TCustomForm::QtStateChanged() {
  QWidget *w = Widget();
  if (!w) return;
  if (w->isVisible()) FWindowState = w->isMinimized() ? wsMinimized : w->isMaximized() ? wsMaximized : wsNormal;
  if (Application && Application->MainForm() == this) Application->MainFormMinimized(w->isMinimized());
}

void TCustomForm::QtActivationChanged() {
  QWidget *w = Widget();
  if (!w) return;
  bool active = w->isActiveWindow();
  if (active == FActive) return;
  FActive = active;
  Guard([&] {
    if (active)
      Activate();
    else
      Deactivate();
  });
  if (Screen && Screen->OnActiveFormChange) Guard([&] { Screen->OnActiveFormChange(Screen); });
}

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}
void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

bool TCustomForm::Active() const { return FActive || (Widget() && Widget()->isActiveWindow()); }

void TCustomForm::BringToFront() {
  QWidget *w = Widget();
  if (!w) return;
  if (w->isMinimized()) w->showNormal();
  w->raise();
  w->activateWindow();
}

void TCustomForm::SetFocus() {
  BringToFront();
  if (FActiveControl && FActiveControlWidget) FActiveControlWidget->setFocus(Qt::OtherFocusReason);
}

TModalResult TCustomForm::ShowModal() {
  if (FVisible || FModal) throw EInvalidOperation("Cannot make a visible window modal");
  QWidget *w = Widget();
  FModal = true;
  FModalResult = mrNone;
  TModalScope scope(this);
  if (w) w->setWindowModality(Qt::ApplicationModal);
  auto finish = [&] {
    FModal = false;
    if (Widget()) {
      Hide();
      Widget()->setWindowModality(Qt::NonModal);
    }
  };
  try {
    Show();
    while (true) {
      if (FModalResult == mrNone && FVisible) Application->HandleMessage();
      if (Application->Terminated() && FModalResult == mrNone) FModalResult = mrCancel;
      if (!FVisible && FModalResult == mrNone) FModalResult = mrCancel;
      if (FModalResult != mrNone) {
        // Closing the modal form: its close query and close event decide.
        TCloseAction action = caHide;
        bool ok = true;
        Guard([&] { ok = CloseQuery(); });
        if (!ok) action = caNone;
        Guard([&] { DoClose(action); });
        if (action == caNone && FVisible && !Application->Terminated()) {
          FModalResult = mrNone;
          continue;
        }
        if (action == caFree) Release();
        break;
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  TModalResult r = FModalResult;
  finish();
  return r;
}

void TCustomForm::SetWindowEnabled(bool enabled) {
  if (enabled == FWindowEnabled) return;
  FWindowEnabled = enabled;
  // A disabled window lets the mouse go: a control of it that holds the
  // mouse for a mode of its own would keep every click from the window
  // that disabled it. The control takes the mouse again when it needs it.
  if (!enabled)
    if (QWidget *grabber = QWidget::mouseGrabber())
      if (QWidget *w = Widget(); w && (grabber == w || w->isAncestorOf(grabber))) grabber->releaseMouse();
  Guard([&] { WindowEnabledChanged(enabled); });
}

void TCustomForm::WindowEnabledChanged(bool enabled) {
  if (OnWindowEnable) OnWindowEnable(this, enabled);
}

void TCustomForm::KeyDown(Word &key, TShiftState shift) { TWinControl::KeyDown(key, shift); }
void TCustomForm::KeyPress(char &key) { TWinControl::KeyPress(key); }

static void CollectButtons(TComponent *owner, std::vector<TButton *> &out) {
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (auto *b = dynamic_cast<TButton *>(owner->Components(i))) out.push_back(b);
}

bool TCustomForm::DialogKey(Word key) {
  QWidget *focus = QApplication::focusWidget();
  TControl *focused = focus ? TControl::FromWidget(focus) : nullptr;
  if (key == VK_F1) {
    THelpContext ctx = 0;
    for (TControl *c = focused; c && !ctx; c = c->Parent()) ctx = c->HelpContext();
    if (!ctx) ctx = HelpContext();
    if (!ctx || !Application) return false;
    Application->HelpContext(ctx);
    return true;
  }
  if (key != VK_RETURN && key != VK_ESCAPE) return false;
  if (key == VK_RETURN) {
    if (auto *b = dynamic_cast<TButton *>(focused)) {
      b->Click();
      return true;
    }
    // A multi-line editor takes Enter itself.
    if (dynamic_cast<TMemo *>(focused)) return false;
  }
  std::vector<TButton *> buttons;
  CollectButtons(this, buttons);
  for (TButton *b : buttons) {
    bool match = key == VK_RETURN ? b->Default() : b->Cancel();
    if (match && b->Visible() && b->Enabled() && GetParentForm(b) == this) {
      b->Click();
      return true;
    }
  }
  return false;
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

RIZU_DEFINE_CLASS(TForm, TClassBuilder<TForm>("TForm", &TCustomForm::StaticClassInfo()).Build())

TForm::TForm(TComponent *owner) : TCustomForm(owner) {}

// ===========================================================================
// Message boxes
// ===========================================================================
namespace {
class TStandardMessageBoxes : public IMessageBoxes {
public:
  int Show(const AnsiString &text, const AnsiString &caption, int flags) override {
    QMessageBox box;
    box.setWindowTitle(ToQString(caption));
    box.setText(ToQString(text));
    switch (flags & MB_ICONMASK) {
      case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    struct B {
      QMessageBox::StandardButton Button;
      int Id;
    };
    std::vector<B> buttons;
    switch (flags & MB_TYPEMASK) {
      case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
      case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
      case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
      case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
      case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
      default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons all;
    for (auto &b : buttons) all |= b.Button;
    box.setStandardButtons(all);
    size_t def = (flags & MB_DEFMASK) == MB_DEFBUTTON2 ? 1 : (flags & MB_DEFMASK) == MB_DEFBUTTON3 ? 2 : 0;
    if (def < buttons.size()) box.setDefaultButton(buttons[def].Button);
    if (flags & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    int r = box.exec();
    for (auto &b : buttons)
      if (b.Button == r) return b.Id;
    // Closed by the window's close button: the cancel answer where there is one.
    for (auto &b : buttons)
      if (b.Id == IDCANCEL) return IDCANCEL;
    return buttons.size() == 1 ? buttons[0].Id : IDCANCEL;
  }
};

TStandardMessageBoxes gStandardBoxes;
IMessageBoxes *gBoxes = nullptr;
}  // namespace

IMessageBoxes *SetMessageBoxes(IMessageBoxes *boxes) {
  IMessageBoxes *old = gBoxes;
  gBoxes = boxes;
  return old;
}

IMessageBoxes *MessageBoxes() { return gBoxes ? gBoxes : &gStandardBoxes; }

TModalScope::TModalScope(TCustomForm *except) {
  if (!Screen) return;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm *f = Screen->Forms(i);
    if (f == except || !f->Showing() || !f->FWindowEnabled) continue;
    FWidgets.emplace_back(f->Widget());
  }
  for (auto &w : FWidgets)
    if (w)
      if (auto *f = dynamic_cast<TCustomForm *>(TControl::FromWidget(w))) f->SetWindowEnabled(false);
}

TModalScope::~TModalScope() {
  for (auto it = FWidgets.rbegin(); it != FWidgets.rend(); ++it)
    if (*it)
      if (auto *f = dynamic_cast<TCustomForm *>(TControl::FromWidget(*it))) f->SetWindowEnabled(true);
}

// ===========================================================================
// TScreen
// ===========================================================================
RIZU_DEFINE_CLASS(TScreen, TClassBuilder<TScreen>("TScreen", &TComponent::StaticClassInfo()).NoFactory().Build())

TScreen::TScreen(TComponent *owner) : TComponent(owner), FHintFont(new TFont) {}
TScreen::~TScreen() = default;

TCustomForm *TScreen::Forms(int index) const {
  if (index < 0 || index >= FormCount()) RaiseListIndexError(index);
  return FForms[static_cast<size_t>(index)];
}

void TScreen::AddForm(TCustomForm *f) { FForms.push_back(f); }

void TScreen::RemoveForm(TCustomForm *f) { FForms.erase(std::remove(FForms.begin(), FForms.end(), f), FForms.end()); }

TCustomForm *TScreen::ActiveForm() const {
  QWidget *aw = qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr;
  if (aw)
    for (TCustomForm *f : FForms)
      if (f->Widget() == aw) return f;
  for (TCustomForm *f : FForms)
    if (f->FActive) return f;
  return nullptr;
}

TWinControl *TScreen::ActiveControl() const {
  QWidget *fw = qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::focusWidget() : nullptr;
  return fw ? dynamic_cast<TWinControl *>(TControl::FromWidget(fw)) : nullptr;
}

void TScreen::SetCursor(TCursor c) {
  FCursor = c;
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return;
  if (c == crDefault) {
    if (FOverride) QGuiApplication::restoreOverrideCursor();
    FOverride = false;
  } else if (FOverride) {
    QGuiApplication::changeOverrideCursor(ToQCursor(c));
  } else {
    QGuiApplication::setOverrideCursor(ToQCursor(c));
    FOverride = true;
  }
}

void RegisterScreenCursor(int id, const QCursor &cursor);
bool HasScreenCursor(int id);

QCursor TScreen::Cursors(int id) const { return ToQCursor(id); }
void TScreen::SetCursors(int id, const QCursor &cursor) { RegisterScreenCursor(id, cursor); }
bool TScreen::HasCursor(int id) const { return HasScreenCursor(id); }

int TScreen::Width() const {
  QScreen *s = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
  return s ? s->geometry().width() : 1024;
}
int TScreen::Height() const {
  QScreen *s = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
  return s ? s->geometry().height() : 768;
}

// ===========================================================================
// TApplication
// ===========================================================================
// Sees every key before any widget does (at the window level, once per key).
class TApplicationFilter : public QObject {
public:
  bool eventFilter(QObject *obj, QEvent *ev) override {
    if (!Application) return false;
    switch (ev->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        if (!obj->isWindowType()) return false;
        auto *window = static_cast<QWindow *>(obj);
        // Popup menus handle their own keys, also those that a display
        // hands to the window with the focus while a menu is open.
        if (window->flags().testFlag(Qt::Popup)) return false;
        if (qobject_cast<QMenu *>(QApplication::activePopupWidget())) return false;
        auto *ke = static_cast<QKeyEvent *>(ev);
        Word vk = QtKeyToVirtualKey(ke->key());
        if (vk == 0) return false;
        bool sys = (ke->modifiers() & Qt::AltModifier) || vk == VK_F10;
        uint32_t msg = ev->type() == QEvent::KeyPress ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        TKeyEventState keyState(QtModifiersToShiftState(ke->modifiers()));
        return Application->DispatchKeyMessage(msg, vk);
      }
      case QEvent::Enter: {
        if (!obj->isWidgetType()) return false;
        TControl *c = TControl::FromWidget(static_cast<QWidget *>(obj));
        if (c && c->Widget() == obj) {
          AnsiString h = c->Hint();
          size_t bar = h.find('|');
          if (bar != AnsiString::npos) h = h.substr(bar + 1);
          if (h != Application->Hint()) Application->SetHint(h);
        }
        return false;
      }
      default:
        return false;
    }
  }
};

namespace {
template <class F> void GuardApp(TApplication *app, F &&f) {
  try {
    f();
  } catch (...) {
    app->HandleException(app);
  }
}
}  // namespace

RIZU_DEFINE_CLASS(TApplication,
                  TClassBuilder<TApplication>("TApplication", &TComponent::StaticClassInfo()).NoFactory().Build())

TApplication::TApplication(TComponent *owner) : TComponent(owner) {}

TApplication::~TApplication() {
  if (FFilter && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(FFilter.get());
  if (FHandle) UnregisterAppWindow(FHandle);
}

void TApplication::Initialize() {
  if (FInitialized || !qobject_cast<QApplication *>(QCoreApplication::instance())) return;
  FInitialized = true;
  // The hidden application window exists from the start, titled with the
  // program's name until the program sets its own title.
  if (!FTitleSet) FTitle = ChangeFileExt(ExtractFileName(ExeName()), "");
  RegisterAppWindow();
  FFilter = std::make_unique<TApplicationFilter>();
  QCoreApplication::instance()->installEventFilter(FFilter.get());
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, FFilter.get(), [this](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive) {
      if (OnActivate) GuardApp(this, [&] { OnActivate(this); });
    } else if (s == Qt::ApplicationInactive) {
      if (OnDeactivate) GuardApp(this, [&] { OnDeactivate(this); });
    }
  });
  QObject::connect(qApp, &QObject::destroyed, [this] { FInitialized = false; });
}

void TApplication::SetTitle(const AnsiString &t) {
  FTitle = t;
  FTitleSet = true;
  if (FHandle)
    SetAppWindowTitle(FHandle, t);
  else if (FInitialized)
    RegisterAppWindow();
}

void TApplication::RegisterAppWindow() {
  if (FHandle) return;
  FHandle = ::RegisterAppWindow("TApplication", FTitle, true);
}

AnsiString TApplication::ExeName() const {
  if (!QCoreApplication::instance()) return AnsiString();
  return FromQString(QCoreApplication::applicationFilePath());
}

void TApplication::SetHintPause(int ms) { FHintPause = ms < 0 ? 0 : ms; }

void TApplication::SetHint(const AnsiString &h) {
  FHint = h;
  if (OnHint) GuardApp(this, [&] { OnHint(this); });
}

void TApplication::ActivateFromOutside() {
  if (!FMainForm) return;
  if (FMinimized) Restore();
  FMainForm->BringToFront();
}

void TApplication::Run() {
  Initialize();
  RegisterAppWindow();
  if (!FProcessService) {
    FProcessService = std::make_unique<TProcessService>();
    FProcessService->OnActivate = [this](HWND) {
      ActivateFromOutside();
      return true;
    };
    FProcessService->Start();
  }
  if (FMainForm && FShowMainForm) {
    if (FMainForm->FWindowState == wsMinimized)
      Minimize();
    else
      GuardApp(this, [&] { FMainForm->Show(); });
  }
  FRunning = true;
  while (!FTerminated) HandleMessage();
  FRunning = false;
  if (FProcessService) {
    FProcessService->Stop();
    FProcessService.reset();
  }
  DestroyForms();
  if (FHandle) {
    UnregisterAppWindow(FHandle);
    FHandle = 0;
  }
}

void TApplication::Terminate() {
  FTerminated = true;
  if (auto *d = QAbstractEventDispatcher::instance()) d->wakeUp();
}

void TApplication::ProcessMessages() {
  auto *d = QAbstractEventDispatcher::instance();
  if (!d) return;
  d->processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TApplication::Idle() {
  bool done = true;
  // A modal loop inside the idle handler does not run the handler again
  // inside itself.
  if (OnIdle && !FInIdle) {
    FInIdle = true;
    GuardApp(this, [&] { OnIdle(this, done); });
    FInIdle = false;
  }
  return done;
}

void TApplication::HandleMessage() {
  auto *d = QAbstractEventDispatcher::instance();
  if (!d) return;
  bool any = d->processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (any || FTerminated) return;
  bool done = Idle();
  if (done && !FTerminated) {
    d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void TApplication::DestroyForms() {
  while (ComponentCount() > 0) {
    TComponent *c = Components(ComponentCount() - 1);
    if (auto *f = dynamic_cast<TCustomForm *>(c))
      f->Free();
    else
      delete c;
  }
  FMainForm = nullptr;
}

void TApplication::MainFormMinimized(bool minimized) {
  if (minimized == FMinimized) return;
  FMinimized = minimized;
  GuardApp(this, [&] {
    if (minimized) {
      if (OnMinimize) OnMinimize(this);
    } else {
      if (OnRestore) OnRestore(this);
    }
  });
}

void TApplication::Minimize() {
  if (FMinimized) return;
  if (FMainForm && FMainForm->Widget()) {
    FMainForm->FVisible = true;
    FMainForm->Widget()->showMinimized();
  }
  MainFormMinimized(true);
}

void TApplication::Restore() {
  if (!FMinimized) return;
  if (FMainForm && FMainForm->Widget()) {
    QWidget *w = FMainForm->Widget();
    if (w->windowState() & Qt::WindowMaximized)
      w->showMaximized();
    else
      w->showNormal();
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  }
  MainFormMinimized(false);
}

void TApplication::BringToFront() {
  if (FMainForm) FMainForm->BringToFront();
}

int TApplication::MessageBox(const AnsiString &text, const AnsiString &caption, int flags) {
  TModalScope scope(nullptr);
  return MessageBoxes()->Show(text, caption, flags);
}

void TApplication::ShowException(const Exception &e) {
  AnsiString msg = e.Message();
  if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
  MessageBox(msg, FTitle, MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(TObject *sender) {
  auto report = [&](const Exception &e) {
    try {
      if (OnException)
        OnException(sender, e);
      else
        ShowException(e);
    } catch (...) {
      // A failing handler must not take the program down.
    }
  };
  try {
    throw;
  } catch (const EAbort &) {
  } catch (const Exception &e) {
    report(e);
  } catch (const std::exception &e) {
    report(Exception(e.what()));
  } catch (...) {
    report(Exception("Unknown exception"));
  }
}

bool TApplication::HelpCommand(Word command, intptr_t data) {
  bool callHelp = true;
  bool result = false;
  if (OnHelp) GuardApp(this, [&] { OnHelp(command, data, callHelp, result); });
  return result;
}

bool TApplication::HelpContext(THelpContext context) { return HelpCommand(HELP_CONTEXT, context); }

bool TApplication::DispatchKeyMessage(uint32_t message, Word vk) {
  if (!OnMessage) return false;
  TMsg msg;
  msg.hwnd = FHandle;
  msg.message = message;
  msg.wParam = vk;
  msg.time = 0;
  bool handled = false;
  GuardApp(this, [&] { OnMessage(msg, handled); });
  return handled;
}
