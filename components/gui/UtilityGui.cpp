#include "UtilityGui.h"

#include "Clipbrd.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "Utility.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <vector>

namespace {
// The program's cursors, drawn here: an arrow with a small sign beside it.
QPixmap ArrowBase() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, false);
  QPolygon arrow;
  arrow << QPoint(0, 0) << QPoint(0, 15) << QPoint(4, 11) << QPoint(7, 17) << QPoint(9, 16) << QPoint(6, 10)
        << QPoint(11, 10);
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::black);
  p.drawPolygon(arrow);
  return pm;
}

void NumberSign(QPainter &p, const QRect &box, bool filled) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(filled ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
  p.drawRect(box);
  QFont f;
  f.setPixelSize(8);
  f.setBold(true);
  p.setFont(f);
  p.drawText(box, Qt::AlignCenter, "1.2");
}

QCursor ValueHotCursor() {
  QPixmap pm = ArrowBase();
  QPainter p(&pm);
  NumberSign(p, QRect(12, 18, 18, 11), false);
  return QCursor(pm, 0, 0);
}

QCursor ValueDragCursor() {
  QPixmap pm = ArrowBase();
  QPainter p(&pm);
  NumberSign(p, QRect(12, 18, 18, 11), true);
  p.drawRect(QRect(10, 16, 18, 11));
  return QCursor(pm, 0, 0);
}

QCursor ScaleValueCursor() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  // A pointer onto a scale: a vertical arrow over tick marks.
  p.setPen(QPen(Qt::white, 3));
  p.drawLine(15, 2, 15, 20);
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(15, 2, 15, 20);
  QPolygon head;
  head << QPoint(11, 16) << QPoint(19, 16) << QPoint(15, 22);
  p.setBrush(Qt::black);
  p.drawPolygon(head);
  p.drawLine(4, 26, 27, 26);
  for (int x = 4; x <= 27; x += 4) p.drawLine(x, 24, x, 28);
  return QCursor(pm, 15, 22);
}

QCursor Cursor103() {
  QPixmap pm = ArrowBase();
  QPainter p(&pm);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawEllipse(QRect(14, 16, 12, 12));
  p.drawLine(20, 18, 20, 26);
  p.drawLine(16, 22, 24, 22);
  return QCursor(pm, 0, 0);
}

QCursor ColumnDragCursor() {
  QPixmap pm = ArrowBase();
  QPainter p(&pm);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRect(14, 12, 10, 18));
  for (int y = 16; y < 30; y += 4) p.drawLine(14, y, 24, y);
  return QCursor(pm, 0, 0);
}

void BusyCursor(bool busy) {
  if (Screen) Screen->SetCursor(busy ? crHourGlass : crDefault);
}

std::vector<QPointer<QWidget>> &OwnedWindows() {
  static std::vector<QPointer<QWidget>> v;
  return v;
}

void ForEachControl(TWinControl *parent, const std::function<void(TControl *)> &fn) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl *c = parent->Controls(i);
    fn(c);
    if (auto *w = dynamic_cast<TWinControl *>(c)) ForEachControl(w, fn);
  }
}

void SetLoadingTree(TComponent *c, bool on) {
  c->SetLoading(on);
  for (int i = 0; i < c->ComponentCount(); ++i) SetLoadingTree(c->Components(i), on);
  if (auto *w = dynamic_cast<TWinControl *>(c))
    for (int i = 0; i < w->ControlCount(); ++i)
      if (w->Controls(i)->Owner() != c) SetLoadingTree(w->Controls(i), on);
}
}  // namespace

void InitializeUtilityGui() {
  static bool done = false;
  if (done || !qobject_cast<QApplication *>(QCoreApplication::instance())) return;
  done = true;
  Screen->SetCursors(crValueHot, ValueHotCursor());
  Screen->SetCursors(crValueDrag, ValueDragCursor());
  Screen->SetCursors(crScaleValue, ScaleValueCursor());
  Screen->SetCursors(crCursor103, Cursor103());
  Screen->SetCursors(crColumnDrag, ColumnDragCursor());
  StartProcessCursorHook = &BusyCursor;
}

void CopyControlImageToClipboard(TWinControl *control) {
  if (!control || !control->Widget()) return;
  TCursor old = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  try {
    // The window manager's frame cannot be captured: the control's own area.
    control->Update();
    QImage img = control->Widget()->grab().toImage();
    if (!img.isNull()) {
      TBitmap bmp;
      bmp.SetImage(img);
      Clipboard()->Assign(&bmp);
    }
  } catch (...) {
    Screen->SetCursor(old);
    throw;
  }
  Screen->SetCursor(old);
}

void RemeasureLabels() {
  for (int i = 0; i < Screen->FormCount(); ++i)
    ForEachControl(Screen->Forms(i), [](TControl *c) {
      auto *l = dynamic_cast<TCustomLabel *>(c);
      if (l && l->AutoSize()) {
        l->SetAutoSize(false);
        l->SetAutoSize(true);
      }
    });
}

void RescaleForms() {
  if (Screen->FormCount() == 0) return;
  TCustomForm *first = Screen->Forms(0);
  int h = first->Canvas()->TextHeight("O");
  if (h <= 0) return;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm *f = Screen->Forms(i);
    SetLoadingTree(f, true);
    try {
      f->DisableAlign();
      for (int k = 0; k < f->ControlCount(); ++k) f->Controls(k)->ChangeScale(h, 13);
      f->EnableAlign();
    } catch (...) {
      SetLoadingTree(f, false);
      throw;
    }
    SetLoadingTree(f, false);
  }
}

void ResetFormScaling() {
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm *f = Screen->Forms(i);
    for (int k = 0; k < f->ControlCount(); ++k) f->Controls(k)->ChangeScale(0, 0);
    f->SetScalingFlags(0);
  }
}

void HideOwnedWindows() {
  auto &list = OwnedWindows();
  TForm *main = Application->MainForm();
  if (!main) return;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm *f = Screen->Forms(i);
    if (f != main && f->PopupParent() == main && f->Widget() && f->Widget()->isVisible())
      list.emplace_back(f->Widget());
  }
  for (auto &w : list)
    if (w && dynamic_cast<TCustomForm *>(TControl::FromWidget(w))) w->hide();
}

void ShowOwnedWindows() {
  auto &list = OwnedWindows();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (*it && dynamic_cast<TCustomForm *>(TControl::FromWidget(*it))) (*it)->show();
  list.clear();
}
