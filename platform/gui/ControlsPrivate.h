// Internal classes of the control unit (Controls.h), shared by its source
// files: the bridge from a widget's Qt events to its control, the surface
// of a custom-drawn control and the drag manager. Nothing outside the unit
// includes this header.
#pragma once

#include "Controls.h"

#include <QImage>
#include <QPaintEvent>

#include <algorithm>

// The one internal drag between controls (ControlsDrag.cpp).
class TDragManager : public QObject {
public:
  static void Begin(TControl *source, bool immediate, int threshold);
  static void Finish(bool drop, const QPoint &global);
  static void Cancel() { Finish(false, QCursor::pos()); }
  static void Move(const QPoint &global, Qt::KeyboardModifiers mods);
  static void ControlGone(TControl *c);
  bool eventFilter(QObject *obj, QEvent *ev) override;
};

// Filters the events of a control's widget and calls the control's entry
// points (ControlsBridge.cpp).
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
  // An opaque surface paints every pixel of the widget (WA_OpaquePaintEvent,
  // set by its control), so nothing behind it is painted first.
  explicit TSurfaceWidget(TControl *c) : FControl(c) { setAttribute(Qt::WA_OpaquePaintEvent, false); }
  TControl *FControl;

protected:
  void paintEvent(QPaintEvent *) override;
};

// The backing image of a custom-drawn control and the canvas that draws on
// it; Regenerate has the control erase and paint the whole image.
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
