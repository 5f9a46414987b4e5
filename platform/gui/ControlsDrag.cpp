// Internal dragging between controls: one drag at a time, followed through
// an application-wide event filter from BeginDrag until the button is
// released or Escape cancels it.
#include "Controls.h"
#include "ControlsPrivate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

// ===========================================================================
// Drag manager
// ===========================================================================
namespace {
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

void TControl::BeginDrag(bool immediate, int threshold) { TDragManager::Begin(this, immediate, threshold); }

void TControl::EndDrag(bool drop) {
  if (Dragging()) TDragManager::Finish(drop, QCursor::pos());
}

bool TControl::Dragging() const { return Drag().Source == this; }

