// The scrolling control: a custom-drawn windowed control with two scroll
// bars, and the scroll box.
#include "Controls.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

// ===========================================================================
// Scroll bars painted in bands
// ===========================================================================
namespace {

// Rows per band: below the height from which the raster engine splits a
// fill over threads.
constexpr int kPaintBandRows = 64;

class TBandedScrollBar : public QScrollBar {
public:
  TBandedScrollBar(Qt::Orientation o, QWidget *parent) : QScrollBar(o, parent) {}

protected:
  // A new range, value or step repaints only what it changes: nothing when
  // the slider stays on the same pixels, the slider's old and new place when
  // it moves and the bar stays at neither end or at the same one, else the
  // whole bar. A table that grows at its end row by row would otherwise
  // repaint its whole bar for every row.
  void sliderChange(SliderChange change) override {
    if (change != SliderOrientationChange && FPaintedOnce) {
      const TLook now = Look();
      if (now == FPaintedLook) return;
      if (now.AtMinimum == FPaintedLook.AtMinimum && now.AtMaximum == FPaintedLook.AtMaximum) {
        // The style draws the slider's outline a pixel or so beyond it.
        update(now.Slider.united(FPaintedLook.Slider).adjusted(-2, -2, 2, 2));
        return;
      }
    }
    QScrollBar::sliderChange(change);
  }
  void paintEvent(QPaintEvent *ev) override {
    FPaintedLook = Look();
    FPaintedOnce = true;
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_All;
    if (FPressed != QStyle::SC_None) {
      opt.activeSubControls = FPressed;
      if (HitAt(mapFromGlobal(QCursor::pos())) == FPressed || FPressed == QStyle::SC_ScrollBarSlider)
        opt.state |= QStyle::State_Sunken;
    } else if (underMouse()) {
      opt.activeSubControls = HitAt(mapFromGlobal(QCursor::pos()));
    }
    // Each band is painted into an image of its own size, which clips
    // every fill to the band whatever clipping the style sets up itself.
    const qreal ratio = devicePixelRatioF();
    const QRect area = ev->rect().intersected(rect());
    const QSize bandSize(area.width(), kPaintBandRows);
    if (FBand.size() != bandSize * ratio || FBand.devicePixelRatio() != ratio) {
      FBand = QImage(bandSize * ratio, QImage::Format_ARGB32_Premultiplied);
      FBand.setDevicePixelRatio(ratio);
    }
    QPainter p(this);
    for (int y = area.top(); y <= area.bottom(); y += kPaintBandRows) {
      FBand.fill(Qt::transparent);
      {
        QPainter band(&FBand);
        band.translate(-area.left(), -y);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &band, this);
      }
      p.drawImage(QPoint(area.left(), y), FBand, QRect(QPoint(0, 0), QSize(area.width(), std::min(kPaintBandRows, area.bottom() + 1 - y)) * ratio));
    }
  }
  void mousePressEvent(QMouseEvent *ev) override {
    FPressed = HitAt(ev->position().toPoint());
    QScrollBar::mousePressEvent(ev);
  }
  void mouseReleaseEvent(QMouseEvent *ev) override {
    FPressed = QStyle::SC_None;
    QScrollBar::mouseReleaseEvent(ev);
    update();
  }

private:
  struct TLook {
    QRect Slider;
    bool AtMinimum, AtMaximum;
    bool operator==(const TLook &) const = default;
  };
  TLook Look() {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
  }
  QStyle::SubControl HitAt(const QPoint &pos) {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &opt, pos, this);
  }

  // The part under the pressed mouse button, shown sunken while the button
  // is held over it.
  QStyle::SubControl FPressed = QStyle::SC_None;
  QImage FBand;
  TLook FPaintedLook;
  bool FPaintedOnce = false;
};

}  // namespace

QScrollBar *NewControlScrollBar(Qt::Orientation orientation, QWidget *parent) {
  return new TBandedScrollBar(orientation, parent);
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
  FHBar = NewControlScrollBar(Qt::Horizontal, Widget());
  FVBar = NewControlScrollBar(Qt::Vertical, Widget());
  FHBar->hide();
  FVBar->hide();
  auto hook = [this](QScrollBar *bar, TControlScrollBar *sb) {
    QObject::connect(bar, &QScrollBar::actionTriggered, bar, [this, bar, sb](int action) {
      const TScrollCode code = ScrollCodeOfSliderAction(action);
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

TScrollCode ScrollCodeOfSliderAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return scLineDown;
    case QAbstractSlider::SliderSingleStepSub: return scLineUp;
    case QAbstractSlider::SliderPageStepAdd: return scPageDown;
    case QAbstractSlider::SliderPageStepSub: return scPageUp;
    case QAbstractSlider::SliderToMinimum: return scTop;
    case QAbstractSlider::SliderToMaximum: return scBottom;
    case QAbstractSlider::SliderMove: return scTrack;
    default: return scPosition;
  }
}
