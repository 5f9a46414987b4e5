#include "Controls.h"

#include "Forms.h"
#include "Menus.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <map>

// ===========================================================================
// Type identities
// ===========================================================================
const TTypeInfo &TypeInfoTAlign() {
  static const TTypeInfo t =
      MakeEnumType("TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"});
  return t;
}
static const TTypeInfo &TypeInfoTAnchorKind() {
  static const TTypeInfo t = MakeEnumType("TAnchorKind", {"akLeft", "akTop", "akRight", "akBottom"});
  return t;
}
const TTypeInfo &TypeInfoTAnchors() {
  static const TTypeInfo t = MakeSetType("TAnchors", TypeInfoTAnchorKind());
  return t;
}
const TTypeInfo &TypeInfoTAlignment() {
  static const TTypeInfo t = MakeEnumType("TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"});
  return t;
}
const TTypeInfo &TypeInfoTTextLayout() {
  static const TTypeInfo t = MakeEnumType("TTextLayout", {"tlTop", "tlCenter", "tlBottom"});
  return t;
}
const TTypeInfo &TypeInfoTDragMode() {
  static const TTypeInfo t = MakeEnumType("TDragMode", {"dmManual", "dmAutomatic"});
  return t;
}
const TTypeInfo &TypeInfoTBorderStyle() {
  static const TTypeInfo t = MakeEnumType("TBorderStyle", {"bsNone", "bsSingle"});
  return t;
}
const TTypeInfo &TypeInfoTBevelCut() {
  static const TTypeInfo t = MakeEnumType("TBevelCut", {"bvNone", "bvLowered", "bvRaised", "bvSpace"});
  return t;
}
const TTypeInfo &TypeInfoTScrollBarKind() {
  static const TTypeInfo t = MakeEnumType("TScrollBarKind", {"sbHorizontal", "sbVertical"});
  return t;
}
const TTypeInfo &TypeInfoTCaption() {
  static const TTypeInfo t = [] {
    TTypeInfo r = TypeInfoAnsiString();
    r.Name = "TCaption";
    return r;
  }();
  return t;
}
const TTypeInfo &TypeInfoTHelpContext() {
  static const TTypeInfo t = MakeIntegerType("THelpContext");
  return t;
}
const TTypeInfo &TypeInfoTModalResult() {
  static const TTypeInfo t = MakeIntegerType("TModalResult");
  return t;
}
const TTypeInfo &TypeInfoTTabOrder() {
  static const TTypeInfo t = MakeIntegerType("TTabOrder", -1, 32767, otSWord);
  return t;
}
const TTypeInfo &TypeInfoTCursor() {
  static const TTypeInfo t = MakeIntegerType("TCursor", -32768, 32767, otSWord);
  return t;
}

// ===========================================================================
// Cursors
// ===========================================================================
namespace {
struct CursorName {
  TCursor Id;
  const char *Name;
  Qt::CursorShape Shape;
};
const CursorName kCursors[] = {
    {crDefault, "crDefault", Qt::ArrowCursor},     {crNone, "crNone", Qt::BlankCursor},
    {crArrow, "crArrow", Qt::ArrowCursor},         {crCross, "crCross", Qt::CrossCursor},
    {crIBeam, "crIBeam", Qt::IBeamCursor},         {crSizeNESW, "crSizeNESW", Qt::SizeBDiagCursor},
    {crSizeNS, "crSizeNS", Qt::SizeVerCursor},     {crSizeNWSE, "crSizeNWSE", Qt::SizeFDiagCursor},
    {crSizeWE, "crSizeWE", Qt::SizeHorCursor},     {crUpArrow, "crUpArrow", Qt::UpArrowCursor},
    {crHourGlass, "crHourGlass", Qt::WaitCursor},  {crDrag, "crDrag", Qt::DragCopyCursor},
    {crNoDrop, "crNoDrop", Qt::ForbiddenCursor},   {crHSplit, "crHSplit", Qt::SplitHCursor},
    {crVSplit, "crVSplit", Qt::SplitVCursor},      {crMultiDrag, "crMultiDrag", Qt::DragCopyCursor},
    {crSQLWait, "crSQLWait", Qt::BusyCursor},      {crNo, "crNo", Qt::ForbiddenCursor},
    {crAppStart, "crAppStart", Qt::BusyCursor},    {crHelp, "crHelp", Qt::WhatsThisCursor},
    {crHandPoint, "crHandPoint", Qt::PointingHandCursor}, {crSizeAll, "crSizeAll", Qt::SizeAllCursor},
};

std::map<int, QCursor> &CustomCursors() {
  static std::map<int, QCursor> m;
  return m;
}
}  // namespace

bool CursorToIdent(int cursor, AnsiString &ident) {
  for (const auto &c : kCursors)
    if (c.Id == cursor) {
      ident = c.Name;
      return true;
    }
  return false;
}

bool IdentToCursor(const AnsiString &ident, int &cursor) {
  for (const auto &c : kCursors)
    if (SameText(ident, c.Name)) {
      cursor = c.Id;
      return true;
    }
  return false;
}

AnsiString CursorToString(TCursor c) {
  AnsiString s;
  return CursorToIdent(c, s) ? s : IntToStr(c);
}

TCursor StringToCursor(const AnsiString &s) {
  int c;
  if (IdentToCursor(s, c)) return c;
  return StrToInt(s);
}

QCursor ToQCursor(TCursor c) {
  auto it = CustomCursors().find(c);
  if (it != CustomCursors().end()) return it->second;
  for (const auto &k : kCursors)
    if (k.Id == c) return QCursor(k.Shape);
  return QCursor(Qt::ArrowCursor);
}

// Used by TScreen.
void RegisterScreenCursor(int id, const QCursor &cursor) { CustomCursors()[id] = cursor; }
bool HasScreenCursor(int id) {
  if (CustomCursors().count(id)) return true;
  for (const auto &k : kCursors)
    if (k.Id == id) return true;
  return false;
}

// ===========================================================================
// Keys
// ===========================================================================
Word QtKeyToVirtualKey(int k) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<Word>('A' + (k - Qt::Key_A));
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<Word>('0' + (k - Qt::Key_0));
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<Word>(VK_F1 + (k - Qt::Key_F1));
  switch (k) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Clear: return VK_CLEAR;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Meta: return VK_LWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Period: return 0xBE;
    case Qt::Key_Slash: return 0xBF;
    case Qt::Key_Semicolon: return 0xBA;
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_QuoteLeft: return 0xC0;
    case Qt::Key_BracketLeft: return 0xDB;
    case Qt::Key_Backslash: return 0xDC;
    case Qt::Key_BracketRight: return 0xDD;
    case Qt::Key_Apostrophe: return 0xDE;
    default: return 0;
  }
}

int VirtualKeyToQtKey(Word vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  if (vk >= VK_F1 && vk <= VK_F1 + 23) return Qt::Key_F1 + (vk - VK_F1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return Qt::Key_0 + (vk - VK_NUMPAD0);
  switch (vk) {
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_BACK: return Qt::Key_Backspace;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_PAUSE: return Qt::Key_Pause;
    case VK_SNAPSHOT: return Qt::Key_Print;
    case VK_HELP: return Qt::Key_Help;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_MENU: return Qt::Key_Alt;
    case VK_APPS: return Qt::Key_Menu;
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT:
    case 0xBD: return Qt::Key_Minus;
    case 0xBC: return Qt::Key_Comma;
    case VK_DECIMAL:
    case 0xBE: return Qt::Key_Period;
    case VK_DIVIDE:
    case 0xBF: return Qt::Key_Slash;
    default: return 0;
  }
}

TShiftState QtModifiersToShiftState(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
  TShiftState s;
  if (m & Qt::ShiftModifier) s.Include(ssShift);
  if (m & Qt::AltModifier) s.Include(ssAlt);
  if (m & Qt::ControlModifier) s.Include(ssCtrl);
  if (b & Qt::LeftButton) s.Include(ssLeft);
  if (b & Qt::RightButton) s.Include(ssRight);
  if (b & Qt::MiddleButton) s.Include(ssMiddle);
  return s;
}

static bool gKeyOverride = false;
static TShiftState gKeyOverrideState;

void SetKeyStateOverride(const TShiftState *state) {
  gKeyOverride = state != nullptr;
  if (state) gKeyOverrideState = *state;
}

static bool gInKeyEvent = false;
static TShiftState gKeyEventState;

TKeyEventState::TKeyEventState(TShiftState s) : FHad(gInKeyEvent), FOld(gKeyEventState) {
  gInKeyEvent = true;
  gKeyEventState = s;
}

TKeyEventState::~TKeyEventState() {
  gInKeyEvent = FHad;
  gKeyEventState = FOld;
}

TShiftState KeyboardShiftState() {
  if (gKeyOverride) return gKeyOverrideState;
  if (gInKeyEvent) {
    TShiftState s = gKeyEventState;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
      s = s + QtModifiersToShiftState(Qt::NoModifier, QGuiApplication::mouseButtons());
    return s;
  }
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return {};
  return QtModifiersToShiftState(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
}

int16_t GetKeyState(int vk) {
  TShiftState s = KeyboardShiftState();
  bool down = false;
  switch (vk) {
    case VK_SHIFT: down = s.Contains(ssShift); break;
    case VK_CONTROL: down = s.Contains(ssCtrl); break;
    case VK_MENU: down = s.Contains(ssAlt); break;
    case VK_LBUTTON: down = s.Contains(ssLeft); break;
    case VK_RBUTTON: down = s.Contains(ssRight); break;
    case VK_MBUTTON: down = s.Contains(ssMiddle); break;
    default: break;
  }
  return down ? static_cast<int16_t>(-128) : 0;
}

// ===========================================================================
// Exceptions escaping handlers
// ===========================================================================
void HandleControlException(TObject *sender) {
  if (Application)
    Application->HandleException(sender);
}

// ===========================================================================
// The bridge: Qt events of the widget to the control's entry points
// ===========================================================================
namespace {
const char *const kControlProperty = "rizuControl";

TMouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
  }
}

// The drag manager: one internal drag at a time.
struct DragState {
  TControl *Source = nullptr;
  QPointer<QWidget> SourceWidget;
  TControl *Target = nullptr;
  QPoint Start;
  int Threshold = 5;
  bool Started = false;
  bool Accepted = false;
  std::unique_ptr<QObject> Filter;
};
DragState &Drag() {
  static DragState d;
  return d;
}
}  // namespace

class TDragManager : public QObject {
public:
  static void Begin(TControl *source, bool immediate, int threshold);
  static void Finish(bool drop, const QPoint &global);
  static void Cancel() { Finish(false, QCursor::pos()); }
  static void Move(const QPoint &global, Qt::KeyboardModifiers mods);
  static void ControlGone(TControl *c);
  bool eventFilter(QObject *obj, QEvent *ev) override;
};

class TControlBridge : public QObject {
public:
  explicit TControlBridge(TControl *c) : FControl(c) {}
  TControl *FControl;
  bool FInKey = false;

  bool eventFilter(QObject *obj, QEvent *ev) override;
  bool HandleKey(QKeyEvent *ke, bool down);
};

// A widget that shows a custom-drawn control's backing image.
class TSurfaceWidget : public QWidget {
public:
  explicit TSurfaceWidget(TControl *c) : FControl(c) { setAttribute(Qt::WA_OpaquePaintEvent, false); }
  TControl *FControl;

protected:
  void paintEvent(QPaintEvent *) override;
};

class TControlSurface {
public:
  TControlSurface(TControl *c, bool opaque) : FControl(c), FOpaque(opaque) {
    FCanvas.SetDrawNotify([this] {
      if (!FPainting)
        if (QWidget *w = FControl->Widget()) w->update();
    });
  }
  ~TControlSurface() { FCanvas.Release(); }

  QSize WantedSize() const { return QSize(std::max(0, FControl->ClientWidth()), std::max(0, FControl->ClientHeight())); }
  void EnsureSize() {
    QSize s = WantedSize();
    QImage::Format fmt = FOpaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    if (FImage.size() == s && FImage.format() == fmt && !FImage.isNull()) return;
    if (FImage.size() == s && s.isEmpty()) return;
    FCanvas.Release();
    FImage = s.isEmpty() ? QImage() : QImage(s, fmt);
    if (!FImage.isNull()) FImage.fill(FOpaque ? ToQColor(FControl->Color()) : QColor(Qt::transparent));
    FCanvas.SetImage(&FImage);
    FDirty = true;
  }
  void Regenerate() {
    if (FPainting) return;
    EnsureSize();
    FPainting = true;
    FDirty = false;
    FCanvas.ResetClip();
    try {
      if (!FImage.isNull()) {
        FControl->EraseBackground(&FCanvas);
        FControl->Paint();
      }
    } catch (...) {
      FPainting = false;
      HandleControlException(FControl);
      return;
    }
    FPainting = false;
  }

  TControl *FControl;
  bool FOpaque;
  QImage FImage;
  TCanvas FCanvas;
  bool FDirty = true;
  bool FPainting = false;
};

void TSurfaceWidget::paintEvent(QPaintEvent *) {
  if (!FControl || !FControl->FSurface) return;
  TControlSurface *s = FControl->FSurface.get();
  if (s->FDirty || s->FImage.size() != s->WantedSize()) s->Regenerate();
  s->FCanvas.Release();
  QPainter p(this);
  if (!s->FImage.isNull()) p.drawImage(0, 0, s->FImage);
}

bool TControlBridge::HandleKey(QKeyEvent *ke, bool down) {
  auto *wc = dynamic_cast<TWinControl *>(FControl);
  if (!wc || FInKey) return false;
  // Keys belong to the control with the focus only, never to its parents.
  QWidget *focus = QApplication::focusWidget();
  TControl *target = focus ? TControl::FromWidget(focus) : nullptr;
  if (target != FControl) {
    if (focus || !FControl->Widget() || !FControl->Widget()->isWindow()) return false;
  }
  TShiftState shift = QtModifiersToShiftState(ke->modifiers());
  TKeyEventState keyState(shift);
  Word key = QtKeyToVirtualKey(ke->key());
  TCustomForm *form = GetParentForm(FControl);
  bool consumed = false;
  wc->Guard([&] {
    if (key != 0) {
      if (down) {
        if (form && form != FControl && form->KeyPreview()) form->KeyDown(key, shift);
        if (key != 0) wc->KeyDown(key, shift);
      } else {
        if (form && form != FControl && form->KeyPreview()) form->KeyUp(key, shift);
        if (key != 0) wc->KeyUp(key, shift);
      }
      if (key == 0) {
        consumed = true;
        return;
      }
    }
    if (!down) return;
    // Dialog keys: Enter clicks the default button, Escape the cancel button.
    if (form && (key == VK_RETURN || key == VK_ESCAPE) && !shift.Contains(ssAlt) && !shift.Contains(ssCtrl)) {
      if (form->DialogKey(key)) {
        consumed = true;
        return;
      }
    }
    QString text = ke->text();
    if (text.size() == 1 && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) {
      AnsiString a = FromQString(text);
      if (a.size() == 1 && (a[0] != '?' || text == "?")) {
        char ch = a.empty() ? 0 : a[0];
        char orig = ch;
        if (form && form != FControl && form->KeyPreview()) form->KeyPress(ch);
        if (ch != 0) wc->KeyPress(ch);
        if (ch == 0) {
          consumed = true;
        } else if (ch != orig) {
          // Hand the widget the changed character instead.
          // Qt's code of a printable character is its upper-case Unicode.
          QString t = ToQString(AnsiString(1, ch));
          QKeyEvent changed(ke->type(), t.isEmpty() ? 0 : static_cast<int>(t.at(0).toUpper().unicode()),
                            ke->modifiers(), t);
          FInKey = true;
          if (QWidget *w = FControl->Widget()) QCoreApplication::sendEvent(w, &changed);
          FInKey = false;
          consumed = true;
        }
      }
    }
  });
  return consumed;
}

bool TControlBridge::eventFilter(QObject *obj, QEvent *ev) {
  TControl *c = FControl;
  if (!c || obj != c->Widget()) return false;
  switch (ev->type()) {
    case QEvent::MouseButtonPress: {
      auto *me = static_cast<QMouseEvent *>(ev);
      QPoint p = me->position().toPoint();
      TMouseButton b = ButtonOf(me->button());
      TShiftState s = QtModifiersToShiftState(me->modifiers(), me->buttons());
      if (b == mbLeft) c->FClickPending = true;
      c->Guard([&] {
        c->MouseDown(b, s, p.x(), p.y());
        if (b == mbLeft && c->DragMode() == dmAutomatic && !c->Dragging()) c->BeginDrag(false);
      });
      return false;
    }
    case QEvent::MouseButtonDblClick: {
      auto *me = static_cast<QMouseEvent *>(ev);
      QPoint p = me->position().toPoint();
      TMouseButton b = ButtonOf(me->button());
      TShiftState s = QtModifiersToShiftState(me->modifiers(), me->buttons());
      s.Include(ssDouble);
      c->Guard([&] {
        if (b == mbLeft) c->DblClick();
        c->MouseDown(b, s, p.x(), p.y());
      });
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto *me = static_cast<QMouseEvent *>(ev);
      QPoint p = me->position().toPoint();
      TMouseButton b = ButtonOf(me->button());
      TShiftState s = QtModifiersToShiftState(me->modifiers(), me->buttons());
      bool click = b == mbLeft && c->FClickPending && c->IsCustomDrawn() &&
                   c->ClientRect().Contains(TPoint(p.x(), p.y()));
      if (b == mbLeft) c->FClickPending = false;
      c->Guard([&] {
        if (click) c->Click();
        if (FControl) c->MouseUp(b, s, p.x(), p.y());
      });
      return false;
    }
    case QEvent::MouseMove: {
      auto *me = static_cast<QMouseEvent *>(ev);
      QPoint p = me->position().toPoint();
      TShiftState s = QtModifiersToShiftState(me->modifiers(), me->buttons());
      c->Guard([&] { c->MouseMove(s, p.x(), p.y()); });
      return false;
    }
    case QEvent::Enter:
      c->Guard([&] { c->MouseEnter(); });
      return false;
    case QEvent::Leave:
      c->Guard([&] { c->MouseLeave(); });
      return false;
    case QEvent::KeyPress:
      return HandleKey(static_cast<QKeyEvent *>(ev), true);
    case QEvent::KeyRelease:
      return HandleKey(static_cast<QKeyEvent *>(ev), false);
    case QEvent::FocusIn: {
      auto *fe = static_cast<QFocusEvent *>(ev);
      if (fe->reason() == Qt::ActiveWindowFocusReason || fe->reason() == Qt::PopupFocusReason) return false;
      if (auto *wc = dynamic_cast<TWinControl *>(c)) wc->Guard([&] { wc->DoEnter(); });
      return false;
    }
    case QEvent::FocusOut: {
      auto *fe = static_cast<QFocusEvent *>(ev);
      if (fe->reason() == Qt::ActiveWindowFocusReason || fe->reason() == Qt::PopupFocusReason) return false;
      if (auto *wc = dynamic_cast<TWinControl *>(c)) wc->Guard([&] { wc->DoExit(); });
      return false;
    }
    case QEvent::Resize: {
      QSize s = static_cast<QResizeEvent *>(ev)->size();
      c->WidgetResized(s.width(), s.height());
      return false;
    }
    case QEvent::Move: {
      if (c->Widget()->isWindow()) {
        QPoint p = c->Widget()->frameGeometry().topLeft();
        c->WidgetMoved(p.x(), p.y());
      }
      return false;
    }
    case QEvent::ContextMenu: {
      TPopupMenu *m = c->PopupMenu();
      if (m && m->AutoPopup()) {
        auto *ce = static_cast<QContextMenuEvent *>(ev);
        m->SetPopupComponent(c);
        QPoint g = ce->globalPos();
        c->Guard([&] { m->Popup(g.x(), g.y()); });
        return true;
      }
      return false;
    }
    case QEvent::ToolTip:
      if (!c->ShowHint() || (Application && !Application->ShowHint())) return true;
      return false;
    default:
      return false;
  }
}

// ===========================================================================
// Drag manager
// ===========================================================================
void TDragManager::Begin(TControl *source, bool immediate, int threshold) {
  DragState &d = Drag();
  if (d.Source) Cancel();
  d.Source = source;
  d.SourceWidget = source->Widget();
  d.Target = nullptr;
  d.Start = QCursor::pos();
  d.Threshold = threshold < 0 ? 5 : threshold;
  d.Started = false;
  d.Accepted = false;
  d.Filter.reset(new TDragManager);
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(d.Filter.get());
  source->Guard([&] { source->DoStartDrag(); });
  if (immediate) {
    d.Started = true;
    Move(QCursor::pos(), Qt::NoModifier);
  }
}

void TDragManager::Move(const QPoint &global, Qt::KeyboardModifiers) {
  DragState &d = Drag();
  if (!d.Source) return;
  if (!d.Started) {
    if ((global - d.Start).manhattanLength() < d.Threshold) return;
    d.Started = true;
  }
  QWidget *w = QApplication::widgetAt(global);
  TControl *target = w ? TControl::FromWidget(w) : nullptr;
  TControl *source = d.Source;
  if (target != d.Target && d.Target && d.Target->Widget()) {
    TControl *old = d.Target;
    QPoint lp = old->Widget()->mapFromGlobal(global);
    bool acc = false;
    old->Guard([&] { old->DragOver(source, lp.x(), lp.y(), dsDragLeave, acc); });
  }
  TDragState state = target != d.Target ? dsDragEnter : dsDragMove;
  d.Target = target;
  d.Accepted = false;
  if (target && target->Widget()) {
    QPoint lp = target->Widget()->mapFromGlobal(global);
    bool acc = false;
    target->Guard([&] { target->DragOver(source, lp.x(), lp.y(), state, acc); });
    d.Accepted = acc;
  }
  TCursor cur = d.Accepted ? source->DragCursor() : crNoDrop;
  if (QGuiApplication::overrideCursor())
    QGuiApplication::changeOverrideCursor(ToQCursor(cur));
  else
    QGuiApplication::setOverrideCursor(ToQCursor(cur));
}

void TDragManager::Finish(bool drop, const QPoint &global) {
  DragState &d = Drag();
  if (!d.Source) return;
  TControl *source = d.Source;
  TControl *target = d.Started && d.Accepted && drop ? d.Target : nullptr;
  bool started = d.Started;
  d.Source = nullptr;
  d.Target = nullptr;
  if (d.Filter) {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(d.Filter.get());
    d.Filter.release()->deleteLater();
  }
  if (started && QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  if (target && target->Widget()) {
    QPoint lp = target->Widget()->mapFromGlobal(global);
    target->Guard([&] { target->DragDrop(source, lp.x(), lp.y()); });
  }
  QPoint sp = d.SourceWidget ? d.SourceWidget->mapFromGlobal(global) : global;
  source->Guard([&] { source->DoEndDrag(target, sp.x(), sp.y()); });
}

void TDragManager::ControlGone(TControl *c) {
  DragState &d = Drag();
  if (d.Target == c) d.Target = nullptr;
  if (d.Source == c) {
    d.Source = nullptr;
    if (d.Filter) {
      if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(d.Filter.get());
      d.Filter.release()->deleteLater();
    }
    if (d.Started && QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }
}

bool TDragManager::eventFilter(QObject *obj, QEvent *ev) {
  DragState &d = Drag();
  if (!d.Source || !obj->isWidgetType()) return false;
  switch (ev->type()) {
    case QEvent::MouseMove: {
      auto *me = static_cast<QMouseEvent *>(ev);
      Move(me->globalPosition().toPoint(), me->modifiers());
      return d.Started;
    }
    case QEvent::MouseButtonRelease: {
      auto *me = static_cast<QMouseEvent *>(ev);
      bool started = d.Started;
      Finish(true, me->globalPosition().toPoint());
      return started;
    }
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent *>(ev)->key() == Qt::Key_Escape) {
        Cancel();
        return true;
      }
      return false;
    default:
      return false;
  }
}

// ===========================================================================
// TControl
// ===========================================================================
struct TControlProps {
  static TClassInfo Build() {
    return TClassBuilder<TControl>("TControl", &TComponent::StaticClassInfo())
        .Prop("Left", TypeInfoInteger(), &TControl::Left, &TControl::SetLeft)
        .Prop("Top", TypeInfoInteger(), &TControl::Top, &TControl::SetTop)
        .Prop("Width", TypeInfoInteger(), &TControl::Width, &TControl::SetWidth)
        .Prop("Height", TypeInfoInteger(), &TControl::Height, &TControl::SetHeight)
        .Prop("Align", TypeInfoTAlign(), &TControl::Align, &TControl::SetAlign, alNone)
        .Custom("Anchors", TypeInfoTAnchors(),
                [](const TControl &c) -> TPropValue { return static_cast<int64_t>(c.Anchors().ToInt()); },
                [](TControl &c, const TPropValue &v) {
                  c.SetAnchors(TAnchors::FromInt(static_cast<uint32_t>(std::get<int64_t>(v))));
                },
                3)
        .Prop("Visible", TypeInfoBoolean(), &TControl::Visible, &TControl::SetVisible, 1)
        .Prop("Enabled", TypeInfoBoolean(), &TControl::Enabled, &TControl::SetEnabled, 1)
        .Prop("Hint", TypeInfoAnsiString(), &TControl::Hint, &TControl::SetHint)
        .Prop("ShowHint", TypeInfoBoolean(), &TControl::ShowHint, &TControl::SetShowHint)
        .Prop("ParentShowHint", TypeInfoBoolean(), &TControl::ParentShowHint, &TControl::SetParentShowHint, 1)
        .Custom("Font", TFont::StaticClassInfo().Type,
                [](const TControl &c) -> TPropValue { return static_cast<TObject *>(c.Font()); },
                [](TControl &c, const TPropValue &v) {
                  if (auto *f = dynamic_cast<TFont *>(std::get<TObject *>(v))) c.SetFont(f);
                })
        .Prop("ParentFont", TypeInfoBoolean(), &TControl::ParentFont, &TControl::SetParentFont, 1)
        .Prop("Color", TypeInfoTColor(), &TControl::Color, &TControl::SetColor)
        .Prop("ParentColor", TypeInfoBoolean(), &TControl::ParentColor, &TControl::SetParentColor)
        .Custom("PopupMenu", TPopupMenu::StaticClassInfo().Type,
                [](const TControl &c) -> TPropValue { return static_cast<TObject *>(c.PopupMenu()); },
                [](TControl &c, const TPropValue &v) {
                  c.SetPopupMenu(dynamic_cast<TPopupMenu *>(std::get<TObject *>(v)));
                })
        .Prop("HelpContext", TypeInfoTHelpContext(), &TControl::HelpContext, &TControl::SetHelpContext, 0)
        .Prop("Cursor", TypeInfoTCursor(), &TControl::Cursor, &TControl::SetCursor, crDefault)
        .Prop("DragCursor", TypeInfoTCursor(), &TControl::DragCursor, &TControl::SetDragCursor, crDrag)
        .Prop("DragMode", TypeInfoTDragMode(), &TControl::DragMode, &TControl::SetDragMode, dmManual)
        .Event("OnClick", &TControl::OnClick)
        .Event("OnDblClick", &TControl::OnDblClick)
        .Event("OnMouseDown", &TControl::OnMouseDown, "TMouseEvent")
        .Event("OnMouseMove", &TControl::OnMouseMove, "TMouseMoveEvent")
        .Event("OnMouseUp", &TControl::OnMouseUp, "TMouseEvent")
        .Event("OnDragOver", &TControl::OnDragOver, "TDragOverEvent")
        .Event("OnDragDrop", &TControl::OnDragDrop, "TDragDropEvent")
        .Event("OnEndDrag", &TControl::OnEndDrag, "TEndDragEvent")
        .Event("OnResize", &TControl::OnResize)
        .NoFactory()
        .Build();
  }
};
RIZU_DEFINE_CLASS(TControl, TControlProps::Build())

TControl::TControl(TComponent *owner) : TControl(owner, new QWidget, true) {}

TControl::TControl(TComponent *owner, QWidget *widget, bool opaqueSurface) : TComponent(owner), FFont(new TFont) {
  Init(widget, widget == nullptr, opaqueSurface);
}

void TControl::Init(QWidget *widget, bool surface, bool opaque) {
  if (surface) {
    FSurface = std::make_unique<TControlSurface>(this, opaque);
    widget = new TSurfaceWidget(this);
    FSurface->FCanvas.SetFont(FFont.get());
  }
  FWidget = widget;
  widget->setProperty(kControlProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
  widget->setMouseTracking(true);
  widget->hide();
  FBridge = std::make_unique<TControlBridge>(this);
  widget->installEventFilter(FBridge.get());
  FFont->OnChange.Bind<&TControl::FontChangedEvent>(this);
  widget->setFont(FFont->ToQFont());
  widget->setGeometry(0, 0, 0, 0);
}

TControl::~TControl() {
  Destroying();
  TDragManager::ControlGone(this);
  if (FParent) FParent->RemoveControl(this);
  FParent = nullptr;
  if (FBridge) FBridge->FControl = nullptr;
  if (FWidget) {
    if (auto *sw = dynamic_cast<TSurfaceWidget *>(FWidget.data())) sw->FControl = nullptr;
    FWidget->setProperty(kControlProperty, QVariant());
    FWidget->removeEventFilter(FBridge.get());
    delete FWidget.data();
  }
  FSurface.reset();
  FBridge.reset();
}

TControl *TControl::FromWidget(QWidget *w) {
  for (; w; w = w->parentWidget()) {
    QVariant v = w->property(kControlProperty);
    if (v.isValid()) return reinterpret_cast<TControl *>(v.value<quintptr>());
  }
  return nullptr;
}

void TControl::SetParent(TWinControl *parent) {
  if (parent == FParent) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  FParent = nullptr;
  if (parent) {
    parent->InsertControl(this);
  } else if (FWidget) {
    FWidget->hide();
    FWidget->setParent(nullptr);
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  bool sized = width != FWidth || height != FHeight;
  bool moved = left != FLeft || top != FTop;
  if (!sized && !moved) return;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  if (FWidget) {
    FSettingBounds = true;
    ApplyWidgetGeometry();
    FSettingBounds = false;
  }
  if (FParent && !FParent->FAligning) {
    TRect cr = FParent->ClientRect();
    FAnchorRight = cr.Width() - (FLeft + FWidth);
    FAnchorBottom = cr.Height() - (FTop + FHeight);
    if (FAlign != alNone && sized) FParent->Realign();
  }
  BoundsChanged();
  if (sized) {
    if (FSurface) {
      FSurface->FDirty = true;
      if (FWidget) FWidget->update();
    }
    Guard([&] { Resize(); });
  }
}

void TControl::ApplyWidgetGeometry() {
  if (!FWidget) return;
  if (FWidget->isWindow()) {
    // Width and Height include the frame once the window has one.
    QSize frame = FWidget->isVisible() ? FWidget->frameGeometry().size() - FWidget->size() : QSize(0, 0);
    FWidget->move(FLeft, FTop);
    FWidget->resize(std::max(0, FWidth - frame.width()), std::max(0, FHeight - frame.height()));
  } else {
    FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
  }
}

void TControl::WidgetResized(int w, int h) {
  if (FSettingBounds) return;
  if (FWidget && FWidget->isWindow()) {
    QSize frame = FWidget->isVisible() ? FWidget->frameGeometry().size() - FWidget->size() : QSize(0, 0);
    int nw = w + std::max(0, frame.width()), nh = h + std::max(0, frame.height());
    if (nw == FWidth && nh == FHeight) return;
    FWidth = nw;
    FHeight = nh;
  } else {
    if (w == FWidth && h == FHeight) return;
    FWidth = w;
    FHeight = h;
  }
  BoundsChanged();
  if (FSurface) FSurface->FDirty = true;
  Guard([&] { Resize(); });
}

void TControl::WidgetMoved(int x, int y) {
  if (FSettingBounds) return;
  FLeft = x;
  FTop = y;
}

int TControl::ClientWidth() const { return FWidth; }
int TControl::ClientHeight() const { return FHeight; }

void TControl::SetClientWidth(int w) { SetBounds(FLeft, FTop, FWidth - ClientWidth() + w, FHeight); }
void TControl::SetClientHeight(int h) { SetBounds(FLeft, FTop, FWidth, FHeight - ClientHeight() + h); }

TPoint TControl::ClientOrigin() const {
  if (!FWidget) return TPoint(FLeft, FTop);
  QPoint g = FWidget->mapToGlobal(QPoint(0, 0));
  return TPoint(g.x(), g.y());
}

TPoint TControl::ClientToScreen(const TPoint &p) const {
  TPoint o = ClientOrigin();
  return TPoint(p.X + o.X, p.Y + o.Y);
}

TPoint TControl::ScreenToClient(const TPoint &p) const {
  TPoint o = ClientOrigin();
  return TPoint(p.X - o.X, p.Y - o.Y);
}

void TControl::SetAlign(TAlign a) {
  if (a == FAlign) return;
  FAlign = a;
  if (FParent) FParent->Realign();
}

void TControl::SetAnchors(TAnchors a) {
  FAnchors = a;
  if (FParent) {
    TRect cr = FParent->ClientRect();
    FAnchorRight = cr.Width() - (FLeft + FWidth);
    FAnchorBottom = cr.Height() - (FTop + FHeight);
  }
}

void TControl::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  VisibleChanged();
  if (FParent && FAlign != alNone) FParent->Realign();
}

void TControl::VisibleChanged() {
  if (!FWidget) return;
  if (FParent || FWidget->isWindow()) FWidget->setVisible(FVisible);
}

bool TControl::Showing() const { return FWidget && FWidget->isVisible(); }

void TControl::SetEnabled(bool e) {
  if (e == FEnabled) return;
  FEnabled = e;
  EnabledChanged();
}

void TControl::EnabledChanged() {
  if (FWidget) FWidget->setEnabled(FEnabled);
  Invalidate();
}

void TControl::SetHint(const AnsiString &h) {
  FHint = h;
  UpdateToolTip();
}

void TControl::SetShowHint(bool s) {
  FShowHint = s;
  FParentShowHint = false;
  UpdateToolTip();
  if (auto *wc = dynamic_cast<TWinControl *>(this))
    for (int i = 0; i < wc->ControlCount(); ++i) wc->Controls(i)->ApplyParentShowHint();
}

void TControl::SetParentShowHint(bool p) {
  FParentShowHint = p;
  ApplyParentShowHint();
}

void TControl::ApplyParentShowHint() {
  if (FParentShowHint && FParent) FShowHint = FParent->ShowHint();
  UpdateToolTip();
  if (auto *wc = dynamic_cast<TWinControl *>(this))
    for (int i = 0; i < wc->ControlCount(); ++i) wc->Controls(i)->ApplyParentShowHint();
}

void TControl::UpdateToolTip() {
  if (!FWidget) return;
  // "short|long": the widget shows the short part.
  AnsiString h = FHint;
  size_t bar = h.find('|');
  if (bar != AnsiString::npos) h = h.substr(0, bar);
  FWidget->setToolTip(FShowHint ? ToQString(h) : QString());
}

void TControl::SetText(const AnsiString &s) {
  if (s == FText) return;
  FText = s;
  TextChanged();
}

void TControl::TextChanged() {
  if (FAutoSize) AdjustSize();
  Invalidate();
}

void TControl::SetFont(TFont *f) {
  if (f) FFont->Assign(f);
}

void TControl::FontChangedEvent(TObject *) {
  FParentFont = false;
  if (FFont->Height() != FFontHeight) {
    FScalingFlags |= sfFont;
    FFontHeight = FFont->Height();
  }
  FontChanged();
}

void TControl::FontChanged() {
  if (FWidget) FWidget->setFont(FFont->ToQFont());
  if (FSurface) FSurface->FCanvas.SetFont(FFont.get());
  UpdateWidgetPalette();
  if (FAutoSize) AdjustSize();
  Invalidate();
}

void TControl::SetParentFont(bool p) {
  FParentFont = p;
  ApplyParentFont();
}

void TControl::ApplyParentFont() {
  if (!FParentFont || !FParent) return;
  FFont->OnChange.Clear();
  FFont->Assign(FParent->Font());
  FFontHeight = FFont->Height();
  FFont->OnChange.Bind<&TControl::FontChangedEvent>(this);
  FontChanged();
}

void TControl::SetColor(TColor c) {
  if (c == FColor) return;
  FColor = c;
  FParentColor = false;
  ColorChanged();
}

void TControl::SetParentColor(bool p) {
  FParentColor = p;
  ApplyParentColor();
}

void TControl::ApplyParentColor() {
  if (!FParentColor || !FParent) return;
  if (FColor != FParent->Color()) {
    FColor = FParent->Color();
    ColorChanged();
  }
}

void TControl::ColorChanged() {
  UpdateWidgetPalette();
  if (FSurface) FSurface->FDirty = true;
  Invalidate();
}

void TControl::UpdateWidgetPalette() {
  if (!FWidget || FSurface) return;
  QPalette pal = FWidget->palette();
  pal.setColor(QPalette::WindowText, ToQColor(FFont->Color()));
  pal.setColor(QPalette::Text, ToQColor(FFont->Color()));
  pal.setColor(QPalette::ButtonText, ToQColor(FFont->Color()));
  if (FColor != clBtnFace && FColor != clWindow) {
    pal.setColor(QPalette::Base, ToQColor(FColor));
    pal.setColor(QPalette::Window, ToQColor(FColor));
    pal.setColor(QPalette::Button, ToQColor(FColor));
  }
  FWidget->setPalette(pal);
}

void TControl::SetPopupMenu(TPopupMenu *m) {
  if (m == FPopupMenu) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = m;
  if (m) m->FreeNotification(this);
}

void TControl::Notification(TComponent *c, TOperation op) {
  TComponent::Notification(c, op);
  if (op == opRemove && c == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::Loaded() {
  TComponent::Loaded();
  if (FAutoSize) AdjustSize();
}

void TControl::SetCursor(TCursor c) {
  FCursor = c;
  if (!FWidget) return;
  if (c == crDefault)
    FWidget->unsetCursor();
  else
    FWidget->setCursor(ToQCursor(c));
}

void TControl::SetAutoSize(bool a) {
  if (a == FAutoSize) return;
  FAutoSize = a;
  if (a) AdjustSize();
}

void TControl::BoundsChanged() {}

void TControl::Invalidate() {
  if (FSurface) FSurface->FDirty = true;
  if (FWidget) FWidget->update();
}

void TControl::Repaint() {
  if (FSurface) {
    FSurface->FDirty = true;
    FSurface->Regenerate();
  }
  if (FWidget && FWidget->isVisible()) FWidget->repaint();
}

void TControl::Update() {
  if (FSurface && FSurface->FDirty) FSurface->Regenerate();
  if (FWidget && FWidget->isVisible()) FWidget->repaint();
}

void TControl::BringToFront() {
  if (FWidget) FWidget->raise();
}

void TControl::SendToBack() {
  if (FWidget) FWidget->lower();
}

const QImage &TControl::SurfaceImage() const {
  static const QImage empty;
  if (!FSurface) return empty;
  if (FSurface->FDirty || FSurface->FImage.size() != FSurface->WantedSize()) FSurface->Regenerate();
  FSurface->FCanvas.Release();
  return FSurface->FImage;
}

TCanvas *TControl::SurfaceCanvas() const {
  if (!FSurface) return nullptr;
  FSurface->EnsureSize();
  return &FSurface->FCanvas;
}

bool TControl::SurfaceTransparent() const { return FSurface && !FSurface->FOpaque; }

void TControl::SetSurfaceTransparent(bool t) {
  if (!FSurface || FSurface->FOpaque == !t) return;
  FSurface->FOpaque = !t;
  FSurface->FDirty = true;
  FSurface->EnsureSize();
  Invalidate();
}

void TControl::EraseBackground(TCanvas *canvas) {
  if (!FSurface || FSurface->FImage.isNull()) return;
  canvas->Release();
  FSurface->FImage.fill(FSurface->FOpaque ? ToQColor(FColor) : QColor(Qt::transparent));
}

void TControl::BeginDrag(bool immediate, int threshold) { TDragManager::Begin(this, immediate, threshold); }

void TControl::EndDrag(bool drop) {
  if (Dragging()) TDragManager::Finish(drop, QCursor::pos());
}

bool TControl::Dragging() const { return Drag().Source == this; }

void TControl::SetLeft(int v) {
  SetBounds(v, FTop, FWidth, FHeight);
  FScalingFlags |= sfLeft;
}
void TControl::SetTop(int v) {
  SetBounds(FLeft, v, FWidth, FHeight);
  FScalingFlags |= sfTop;
}
void TControl::SetWidth(int v) {
  SetBounds(FLeft, FTop, v, FHeight);
  FScalingFlags |= sfWidth;
}
void TControl::SetHeight(int v) {
  SetBounds(FLeft, FTop, FWidth, v);
  FScalingFlags |= sfHeight;
}

void TControl::ScaleBy(int m, int d) { ChangeScale(m, d); }

void TControl::ChangeScale(int m, int d) {
  if (m != d && d != 0 && m != 0) {
    int flags = IsLoading() ? FScalingFlags : (sfLeft | sfTop | sfWidth | sfHeight | sfFont);
    int l = (flags & sfLeft) ? MulDiv(FLeft, m, d) : FLeft;
    int t = (flags & sfTop) ? MulDiv(FTop, m, d) : FTop;
    int w = (flags & sfWidth) ? MulDiv(FLeft + FWidth, m, d) - MulDiv(FLeft, m, d) : FWidth;
    int h = (flags & sfHeight) ? MulDiv(FTop + FHeight, m, d) - MulDiv(FTop, m, d) : FHeight;
    if (!FParentFont && (flags & sfFont)) FFont->SetSize(MulDiv(FFont->Size(), m, d));
    SetBounds(l, t, w, h);
  }
  FScalingFlags = 0;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
void TControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}
void TControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}
void TControl::DragOver(TObject *source, int x, int y, TDragState state, bool &accept) {
  accept = false;
  if (OnDragOver) {
    accept = true;
    OnDragOver(this, source, x, y, state, accept);
  }
}
void TControl::DragDrop(TObject *source, int x, int y) {
  if (OnDragDrop) OnDragDrop(this, source, x, y);
}
void TControl::DoEndDrag(TObject *target, int x, int y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}
void TControl::Resize() {
  if (OnResize) OnResize(this);
}

TCustomForm *GetParentForm(TControl *control) {
  while (control && control->Parent()) control = control->Parent();
  return dynamic_cast<TCustomForm *>(control);
}

// ===========================================================================
// TWinControl
// ===========================================================================
RIZU_DEFINE_CLASS(TWinControl,
                  TClassBuilder<TWinControl>("TWinControl", &TControl::StaticClassInfo())
                      .Prop("TabOrder", TypeInfoTTabOrder(), &TWinControl::TabOrder, &TWinControl::SetTabOrder)
                      .Prop("TabStop", TypeInfoBoolean(), &TWinControl::TabStop, &TWinControl::SetTabStop)
                      .Event("OnEnter", &TWinControl::OnEnter)
                      .Event("OnExit", &TWinControl::OnExit)
                      .Event("OnKeyDown", &TWinControl::OnKeyDown, "TKeyEvent")
                      .Event("OnKeyPress", &TWinControl::OnKeyPress, "TKeyPressEvent")
                      .Event("OnKeyUp", &TWinControl::OnKeyUp, "TKeyEvent")
                      .Build())

TWinControl::TWinControl(TComponent *owner) : TControl(owner, new QWidget, true) {}

TWinControl::TWinControl(TComponent *owner, QWidget *widget, bool opaqueSurface)
    : TControl(owner, widget, opaqueSurface) {
  if (Widget()) Widget()->setFocusPolicy(widget && !dynamic_cast<TSurfaceWidget *>(Widget()) ? Qt::ClickFocus : Qt::NoFocus);
}

TWinControl::~TWinControl() {
  Destroying();
  while (!FControls.empty()) {
    TControl *c = FControls.back();
    delete c;  // removes itself from the list
  }
}

TControl *TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) RaiseListIndexError(index);
  return FControls[static_cast<size_t>(index)];
}

bool TWinControl::ContainsControl(TControl *c) const {
  for (TControl *p = c; p; p = p->Parent())
    if (p == this) return true;
  return false;
}

TControl *TWinControl::FindChildControl(const AnsiString &name) const {
  for (TControl *c : FControls)
    if (SameText(c->Name(), name)) return c;
  return nullptr;
}

void TWinControl::InsertControl(TControl *c) {
  FControls.push_back(c);
  c->FParent = this;
  if (QWidget *w = c->Widget()) {
    QWidget *container = Widget();
    w->setParent(container);
    w->setGeometry(c->FLeft, c->FTop, c->FWidth, c->FHeight);
    // Controls without a window of their own lie under the windowed ones,
    // as on the platform.
    if (!dynamic_cast<TWinControl *>(c)) {
      for (TControl *s : FControls)
        if (s != c && dynamic_cast<TWinControl *>(s) && s->Widget()) {
          w->stackUnder(s->Widget());
          break;
        }
    }
    w->setVisible(c->FVisible);
    if (auto *wc = dynamic_cast<TWinControl *>(c)) (void)wc;
  }
  TRect cr = ClientRect();
  c->FAnchorRight = cr.Width() - (c->FLeft + c->FWidth);
  c->FAnchorBottom = cr.Height() - (c->FTop + c->FHeight);
  c->ApplyParentFont();
  c->ApplyParentColor();
  c->ApplyParentShowHint();
  if (c->FAlign != alNone) Realign();
}

void TWinControl::RemoveControl(TControl *c) {
  auto it = std::find(FControls.begin(), FControls.end(), c);
  if (it == FControls.end()) return;
  FControls.erase(it);
  c->FParent = nullptr;
  if (QWidget *w = c->Widget()) {
    w->hide();
    w->setParent(nullptr);
  }
  if (c->FAlign != alNone && !IsDestroying()) Realign();
}

void TWinControl::EnableAlign() {
  if (FAlignLevel > 0) --FAlignLevel;
  if (FAlignLevel == 0) Realign();
}

void TWinControl::AdjustClientRect(TRect &) const {}

void TWinControl::Realign() {
  if (FAlignLevel > 0 || FAligning || IsDestroying()) return;
  TRect r = ClientRect();
  AdjustClientRect(r);
  FAligning = true;
  try {
    AlignControls(nullptr, r);
  } catch (...) {
    FAligning = false;
    throw;
  }
  FAligning = false;
}

void TWinControl::AlignControls(TControl *, TRect &rect) {
  auto pick = [this](TAlign a) {
    std::vector<TControl *> v;
    for (TControl *c : FControls)
      if (c->FAlign == a && c->FVisible) v.push_back(c);
    auto key = [a](TControl *c) {
      switch (a) {
        case alTop: return c->FTop;
        case alBottom: return -(c->FTop + c->FHeight);
        case alLeft: return c->FLeft;
        case alRight: return -(c->FLeft + c->FWidth);
        default: return 0;
      }
    };
    std::stable_sort(v.begin(), v.end(), [&](TControl *x, TControl *y) { return key(x) < key(y); });
    return v;
  };
  for (TControl *c : pick(alTop)) {
    c->SetBounds(rect.Left, rect.Top, std::max(0, rect.Width()), c->FHeight);
    rect.Top += c->FHeight;
  }
  for (TControl *c : pick(alBottom)) {
    c->SetBounds(rect.Left, rect.Bottom - c->FHeight, std::max(0, rect.Width()), c->FHeight);
    rect.Bottom -= c->FHeight;
  }
  for (TControl *c : pick(alLeft)) {
    c->SetBounds(rect.Left, rect.Top, c->FWidth, std::max(0, rect.Height()));
    rect.Left += c->FWidth;
  }
  for (TControl *c : pick(alRight)) {
    c->SetBounds(rect.Right - c->FWidth, rect.Top, c->FWidth, std::max(0, rect.Height()));
    rect.Right -= c->FWidth;
  }
  for (TControl *c : pick(alClient))
    c->SetBounds(rect.Left, rect.Top, std::max(0, rect.Width()), std::max(0, rect.Height()));
  // Anchored controls keep their distance to the right and bottom edges.
  TRect cr = ClientRect();
  for (TControl *c : FControls) {
    if (c->FAlign != alNone) continue;
    TAnchors a = c->FAnchors;
    int l = c->FLeft, t = c->FTop, w = c->FWidth, h = c->FHeight;
    if (a.Contains(akRight)) {
      if (a.Contains(akLeft))
        w = cr.Width() - c->FAnchorRight - l;
      else
        l = cr.Width() - c->FAnchorRight - w;
    }
    if (a.Contains(akBottom)) {
      if (a.Contains(akTop))
        h = cr.Height() - c->FAnchorBottom - t;
      else
        t = cr.Height() - c->FAnchorBottom - h;
    }
    if (l != c->FLeft || t != c->FTop || w != c->FWidth || h != c->FHeight) c->SetBounds(l, t, w, h);
  }
}

void TWinControl::BoundsChanged() { Realign(); }

void TWinControl::FontChanged() {
  TControl::FontChanged();
  for (TControl *c : FControls) c->ApplyParentFont();
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  for (TControl *c : FControls) c->ApplyParentColor();
}

void TWinControl::VisibleChanged() { TControl::VisibleChanged(); }

bool TWinControl::CanFocus() const {
  for (const TControl *c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  if (QWidget *w = Widget()) {
    w->setFocus(Qt::OtherFocusReason);
    if (TCustomForm *f = GetParentForm(this))
      if (f != this) f->SetActiveControl(this);
  }
}

bool TWinControl::Focused() const {
  QWidget *f = QApplication::focusWidget();
  return f && TControl::FromWidget(f) == this;
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  int n = 0;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    TControl *c = Parent()->Controls(i);
    if (c == this) return n;
    if (dynamic_cast<TWinControl *>(c)) ++n;
  }
  return -1;
}

void TWinControl::SetTabOrder(int order) {
  TWinControl *p = Parent();
  if (!p || order < 0) return;
  std::vector<TWinControl *> wins;
  for (TControl *c : p->FControls)
    if (auto *w = dynamic_cast<TWinControl *>(c)) wins.push_back(w);
  auto it = std::find(wins.begin(), wins.end(), this);
  if (it == wins.end()) return;
  wins.erase(it);
  order = std::min<int>(order, static_cast<int>(wins.size()));
  wins.insert(wins.begin() + order, this);
  // Keep the child list in tab order among the windowed controls.
  std::vector<TControl *> others;
  size_t wi = 0;
  for (TControl *&c : p->FControls)
    if (dynamic_cast<TWinControl *>(c)) c = wins[wi++];
  for (size_t i = 1; i < wins.size(); ++i)
    if (wins[i - 1]->Widget() && wins[i]->Widget()) QWidget::setTabOrder(wins[i - 1]->Widget(), wins[i]->Widget());
}

void TWinControl::SetTabStop(bool t) {
  FTabStop = t;
  if (QWidget *w = Widget()) {
    bool custom = IsCustomDrawn();
    w->setFocusPolicy(t ? Qt::StrongFocus : (custom ? Qt::NoFocus : Qt::ClickFocus));
  }
}

void TWinControl::ChangeScale(int m, int d) {
  DisableAlign();
  for (TControl *c : std::vector<TControl *>(FControls)) c->ChangeScale(m, d);
  TControl::ChangeScale(m, d);
  EnableAlign();
}

void TWinControl::KeyDown(Word &key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TWinControl::KeyUp(Word &key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}
void TWinControl::KeyPress(char &key) {
  if (OnKeyPress) OnKeyPress(this, key);
}
void TWinControl::DoEnter() {
  if (TCustomForm *f = GetParentForm(this))
    if (f != this) f->SetActiveControl(this);
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// ===========================================================================
// Custom-drawn controls
// ===========================================================================
RIZU_DEFINE_CLASS(TGraphicControl,
                  TClassBuilder<TGraphicControl>("TGraphicControl", &TControl::StaticClassInfo()).NoFactory().Build())

TGraphicControl::TGraphicControl(TComponent *owner, bool opaque) : TControl(owner, nullptr, opaque) {}

RIZU_DEFINE_CLASS(TCustomControl,
                  TClassBuilder<TCustomControl>("TCustomControl", &TWinControl::StaticClassInfo()).NoFactory().Build())

TCustomControl::TCustomControl(TComponent *owner) : TWinControl(owner, nullptr, true) {}

RIZU_DEFINE_CLASS(TControlCanvas, TClassBuilder<TControlCanvas>("TControlCanvas", &TCanvas::StaticClassInfo()).Build())

void TControlCanvas::SetControl(TControl *c) {
  FControl = c;
  if (!c || !c->IsCustomDrawn()) {
    SetDevice(nullptr);
    return;
  }
  TCanvas *s = c->SurfaceCanvas();
  s->Release();
  SetImage(s->Image());
  SetDrawNotify([c] {
    if (QWidget *w = c->Widget()) w->update();
  });
}

// ===========================================================================
// Scrolling controls
// ===========================================================================
RIZU_DEFINE_CLASS(TControlScrollBar,
                  TClassBuilder<TControlScrollBar>("TControlScrollBar", &TPersistent::StaticClassInfo())
                      .Prop("Range", TypeInfoInteger(), &TControlScrollBar::Range, &TControlScrollBar::SetRange, 0)
                      .Prop("Position", TypeInfoInteger(), &TControlScrollBar::Position, &TControlScrollBar::SetPosition, 0)
                      .Prop("Visible", TypeInfoBoolean(), &TControlScrollBar::Visible, &TControlScrollBar::SetVisible, 1)
                      .Prop("Tracking", TypeInfoBoolean(), &TControlScrollBar::Tracking, &TControlScrollBar::SetTracking, 0)
                      .Prop("Increment", TypeInfoInteger(), &TControlScrollBar::Increment, &TControlScrollBar::SetIncrement, 8)
                      .Build())

TControlScrollBar::TControlScrollBar(TScrollingWinControl *control, TScrollBarKind kind)
    : FControl(control), FKind(kind) {}

static int ClientExtent(const TScrollingWinControl *c, TScrollBarKind k) {
  return k == sbHorizontal ? c->ClientWidth() : c->ClientHeight();
}

void TControlScrollBar::SetRange(int r) {
  if (r < 0) r = 0;
  if (r == FRange) return;
  FRange = r;
  FControl->UpdateScrollBars();
}

void TControlScrollBar::SetPosition(int p) {
  int maxPos = std::max(0, FRange - ClientExtent(FControl, FKind));
  p = std::clamp(p, 0, maxPos);
  if (p == FPosition) return;
  FPosition = p;
  FControl->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  FControl->UpdateScrollBars();
}

bool TControlScrollBar::IsScrollBarVisible() const {
  if (!FVisible) return false;
  int own = FKind == sbHorizontal ? FControl->Width() : FControl->Height();
  return FRange > own;
}

RIZU_DEFINE_CLASS(TScrollingWinControl,
                  TClassBuilder<TScrollingWinControl>("TScrollingWinControl", &TWinControl::StaticClassInfo())
                      .Custom("HorzScrollBar", TControlScrollBar::StaticClassInfo().Type,
                              [](const TScrollingWinControl &c) -> TPropValue { return static_cast<TObject *>(c.HorzScrollBar()); },
                              [](TScrollingWinControl &c, const TPropValue &v) {
                                if (auto *s = dynamic_cast<TControlScrollBar *>(std::get<TObject *>(v))) {
                                  c.HorzScrollBar()->SetRange(s->Range());
                                  c.HorzScrollBar()->SetVisible(s->Visible());
                                }
                              })
                      .Custom("VertScrollBar", TControlScrollBar::StaticClassInfo().Type,
                              [](const TScrollingWinControl &c) -> TPropValue { return static_cast<TObject *>(c.VertScrollBar()); },
                              [](TScrollingWinControl &c, const TPropValue &v) {
                                if (auto *s = dynamic_cast<TControlScrollBar *>(std::get<TObject *>(v))) {
                                  c.VertScrollBar()->SetRange(s->Range());
                                  c.VertScrollBar()->SetVisible(s->Visible());
                                }
                              })
                      .NoFactory()
                      .Build())

TScrollingWinControl::TScrollingWinControl(TComponent *owner)
    : TWinControl(owner, nullptr, true),
      FHorz(new TControlScrollBar(this, sbHorizontal)),
      FVert(new TControlScrollBar(this, sbVertical)) {
  FHBar = new QScrollBar(Qt::Horizontal, Widget());
  FVBar = new QScrollBar(Qt::Vertical, Widget());
  FHBar->hide();
  FVBar->hide();
  auto hook = [this](QScrollBar *bar, TControlScrollBar *sb) {
    QObject::connect(bar, &QScrollBar::actionTriggered, bar, [this, bar, sb](int action) {
      TScrollCode code = scPosition;
      switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
        case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
        case QAbstractSlider::SliderPageStepAdd: code = scPageDown; break;
        case QAbstractSlider::SliderPageStepSub: code = scPageUp; break;
        case QAbstractSlider::SliderToMinimum: code = scTop; break;
        case QAbstractSlider::SliderToMaximum: code = scBottom; break;
        case QAbstractSlider::SliderMove: code = scTrack; break;
        default: code = scPosition; break;
      }
      if (code == scTrack && !sb->Tracking()) return;
      int pos = bar->sliderPosition();
      sb->FPosition = pos;
      Guard([&] { Scrolled(sb->Kind(), code, pos); });
    });
    QObject::connect(bar, &QScrollBar::sliderReleased, bar, [this, bar, sb] {
      sb->FPosition = bar->sliderPosition();
      Guard([&] {
        Scrolled(sb->Kind(), scPosition, sb->FPosition);
        Scrolled(sb->Kind(), scEndScroll, sb->FPosition);
      });
    });
  };
  hook(FHBar, FHorz.get());
  hook(FVBar, FVert.get());
}

TScrollingWinControl::~TScrollingWinControl() = default;

int TScrollingWinControl::ScrollBarThickness() {
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return 16;
  return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

int TScrollingWinControl::ClientWidth() const {
  int w = Width();
  if (FVert && FVert->IsScrollBarVisible()) w -= ScrollBarThickness();
  return std::max(0, w);
}

int TScrollingWinControl::ClientHeight() const {
  int h = Height();
  if (FHorz && FHorz->IsScrollBarVisible()) h -= ScrollBarThickness();
  return std::max(0, h);
}

void TScrollingWinControl::SetBorderStyle(TBorderStyle b) {
  FBorderStyle = b;
  Invalidate();
}

void TScrollingWinControl::BoundsChanged() {
  UpdateScrollBars();
  TWinControl::BoundsChanged();
}

void TScrollingWinControl::UpdateScrollBars() {
  if (!FHBar || !FVBar) return;
  int t = ScrollBarThickness();
  bool hv = FHorz->IsScrollBarVisible(), vv = FVert->IsScrollBarVisible();
  int cw = ClientWidth(), ch = ClientHeight();
  FHorz->FPosition = std::clamp(FHorz->FPosition, 0, std::max(0, FHorz->FRange - cw));
  FVert->FPosition = std::clamp(FVert->FPosition, 0, std::max(0, FVert->FRange - ch));
  FHBar->blockSignals(true);
  FVBar->blockSignals(true);
  FHBar->setRange(0, std::max(0, FHorz->FRange - cw));
  FHBar->setPageStep(std::max(1, cw));
  FHBar->setSingleStep(std::max(1, FHorz->FIncrement));
  FHBar->setValue(FHorz->FPosition);
  FVBar->setRange(0, std::max(0, FVert->FRange - ch));
  FVBar->setPageStep(std::max(1, ch));
  FVBar->setSingleStep(std::max(1, FVert->FIncrement));
  FVBar->setValue(FVert->FPosition);
  FHBar->blockSignals(false);
  FVBar->blockSignals(false);
  FHBar->setGeometry(0, Height() - t, cw, t);
  FVBar->setGeometry(Width() - t, 0, t, ch);
  FHBar->setVisible(hv);
  FVBar->setVisible(vv);
  FHBar->raise();
  FVBar->raise();
  Invalidate();
}

RIZU_DEFINE_CLASS(TScrollBox, TClassBuilder<TScrollBox>("TScrollBox", &TScrollingWinControl::StaticClassInfo()).Build())

TScrollBox::TScrollBox(TComponent *owner) : TScrollingWinControl(owner) {
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
}
