// The bridge from a control's widget to the control: Qt's mouse, key, focus,
// geometry and menu events become the control's entry points; and the
// custom-drawn controls, whose widget shows the backing image they paint.
#include "Controls.h"
#include "ControlsPrivate.h"

#include "Forms.h"
#include "Menus.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

// ===========================================================================
// The bridge: Qt events of the widget to the control's entry points
// ===========================================================================
namespace {
TMouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
  }
}

}  // namespace

void TSurfaceWidget::paintEvent(QPaintEvent *ev) {
  if (!FControl || !FControl->FSurface) return;
  TControlSurface *s = FControl->FSurface.get();
  if (s->FDirty || s->FImage.size() != s->WantedSize()) s->Regenerate();
  s->FCanvas.Release();
  QPainter p(this);
  // Only what the event asks for: the image's pixels are copied for the
  // region that was invalidated, not for the whole control.
  p.setClipRegion(ev->region());
  if (!s->FImage.isNull()) p.drawImage(0, 0, s->FImage);
  if (s->FOpaque) {
    // The part of the widget beyond the client area (the corner between
    // two scroll bars) takes the control's colour.
    const QRegion rest = ev->region().subtracted(QRect(QPoint(0, 0), s->FImage.size()));
    for (const QRect &r : rest) p.fillRect(r, ToQColor(FControl->Color()));
  }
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

