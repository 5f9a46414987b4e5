#include "Buttons.h"

#include "Forms.h"
#include "Menus.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

const TTypeInfo &TypeInfoTButtonLayout() {
  static const TTypeInfo t = MakeEnumType("TButtonLayout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"});
  return t;
}
namespace {
// An icon as a glyph: drawn on the key colour of the bottom-left pixel, so
// that the glyph's transparency rule (that pixel's colour is transparent)
// applies.
bool LoadGlyph(TBitmap *glyph, const AnsiString &name, int size = 16) {
  QString n = ToQString(name);
  QIcon icon;
  if (n.startsWith(":/") || QFile::exists(n))
    icon = QIcon(n);
  else
    icon = QIcon::fromTheme(n);
  if (icon.isNull()) return false;
  QPixmap pm = icon.pixmap(size, size);
  if (pm.isNull()) return false;
  QImage img(pm.size(), QImage::Format_RGB32);
  img.fill(QColor(255, 0, 255));
  {
    QPainter p(&img);
    p.drawPixmap(0, 0, pm);
  }
  img.setPixel(0, img.height() - 1, qRgb(255, 0, 255));
  glyph->SetImage(img);
  glyph->SetTransparent(true);
  return true;
}

QImage GlyphImage(TBitmap *glyph, int numGlyphs, bool enabled) {
  if (!glyph || glyph->Empty()) return QImage();
  QImage src = glyph->Image();
  int n = std::max(1, numGlyphs);
  int w = src.width() / n;
  int part = (!enabled && n > 1) ? 1 : 0;
  QImage img = src.copy(part * w, 0, w, src.height()).convertToFormat(QImage::Format_ARGB32);
  // The bottom-left pixel's colour is transparent.
  QRgb key = img.pixel(0, img.height() - 1) & 0xFFFFFF;
  for (int y = 0; y < img.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      if ((line[x] & 0xFFFFFF) == key) {
        line[x] = 0;
      } else if (!enabled && part == 0) {
        int g = qGray(line[x]);
        g = 128 + g / 2;
        line[x] = qRgba(g, g, g, 255);
      }
    }
  }
  return img;
}
}  // namespace

// ===========================================================================
// TSpeedButton
// ===========================================================================
struct TSpeedButtonProps {
  static TClassInfo Build() {
    return TClassBuilder<TSpeedButton>("TSpeedButton", &TGraphicControl::StaticClassInfo())
        .Prop("AllowAllUp", TypeInfoBoolean(), &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp, 0)
        .Prop("Caption", TypeInfoTCaption(), &TSpeedButton::Caption, &TSpeedButton::SetCaption)
        .Prop("Down", TypeInfoBoolean(), &TSpeedButton::Down, &TSpeedButton::SetDown, 0)
        .Prop("Flat", TypeInfoBoolean(), &TSpeedButton::Flat, &TSpeedButton::SetFlat, 0)
        .Custom("Glyph", TBitmap::StaticClassInfo().Type,
                [](const TSpeedButton &b) -> TPropValue { return static_cast<TObject *>(b.Glyph()); },
                [](TSpeedButton &b, const TPropValue &v) { b.SetGlyph(dynamic_cast<TBitmap *>(std::get<TObject *>(v))); })
        .Prop("GroupIndex", TypeInfoInteger(), &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex, 0)
        .Prop("Layout", TypeInfoTButtonLayout(), &TSpeedButton::Layout, &TSpeedButton::SetLayout, blGlyphLeft)
        .Prop("Margin", TypeInfoInteger(), &TSpeedButton::Margin, &TSpeedButton::SetMargin, -1)
        .Prop("NumGlyphs", TypeInfoInteger(), &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs, 1)
        .Prop("Spacing", TypeInfoInteger(), &TSpeedButton::Spacing, &TSpeedButton::SetSpacing, 4)
        .Prop("Transparent", TypeInfoBoolean(), &TSpeedButton::Transparent, &TSpeedButton::SetTransparent, 1)
        .Build();
  }
};
RIZU_DEFINE_CLASS(TSpeedButton, TSpeedButtonProps::Build())

TSpeedButton::TSpeedButton(TComponent *owner) : TGraphicControl(owner, false), FGlyph(new TBitmap) {
  SetBounds(0, 0, 23, 22);
  FGlyph->OnChange = TNotifyEvent([this](TObject *) { Invalidate(); });
}

TSpeedButton::~TSpeedButton() { FGlyph->OnChange.Clear(); }

void TSpeedButton::SetGlyph(TBitmap *b) {
  if (b)
    FGlyph->Assign(b);
  else
    FGlyph->SetSize(0, 0);
  Invalidate();
}

void TSpeedButton::SetGlyphName(const AnsiString &name) {
  FGlyphName = name;
  if (!LoadGlyph(FGlyph.get(), name)) FGlyph->SetSize(0, 0);
  FNumGlyphs = 1;
  Invalidate();
}

void TSpeedButton::SetNumGlyphs(TNumGlyphs n) {
  FNumGlyphs = std::clamp(n, 1, 4);
  Invalidate();
}

void TSpeedButton::SetGroupIndex(int g) {
  if (g == FGroupIndex) return;
  FGroupIndex = g;
  if (g == 0) FDown = false;
  UpdateExclusive();
  Invalidate();
}

void TSpeedButton::SetAllowAllUp(bool a) {
  if (a == FAllowAllUp) return;
  FAllowAllUp = a;
  UpdateExclusive();
}

void TSpeedButton::SetDown(bool d) {
  if (FGroupIndex == 0) d = false;
  if (d == FDown) return;
  // The down button of a group that does not allow all up stays down.
  if (FDown && !FAllowAllUp) return;
  FDown = d;
  if (d) UpdateExclusive();
  Invalidate();
}

void TSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || !Parent()) return;
  TWinControl *p = Parent();
  for (int i = 0; i < p->ControlCount(); ++i) {
    auto *b = dynamic_cast<TSpeedButton *>(p->Controls(i));
    if (!b || b == this || b->FGroupIndex != FGroupIndex) continue;
    if (FDown && b->FDown) {
      b->FDown = false;
      b->Invalidate();
    }
    b->FAllowAllUp = FAllowAllUp;
  }
}

void TSpeedButton::SetFlat(bool f) {
  FFlat = f;
  Invalidate();
}
void TSpeedButton::SetLayout(TButtonLayout l) {
  FLayout = l;
  Invalidate();
}
void TSpeedButton::SetMargin(int m) {
  FMargin = m;
  Invalidate();
}
void TSpeedButton::SetSpacing(int s) {
  FSpacing = s;
  Invalidate();
}
void TSpeedButton::SetTransparent(bool t) {
  FTransparent = t;
  Invalidate();
}

void TSpeedButton::Click() {
  if (FGroupIndex != 0) {
    if (FDown) {
      if (FAllowAllUp) SetDown(false);
    } else {
      SetDown(true);
    }
  }
  TGraphicControl::Click();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && Enabled()) {
    FPressed = true;
    FMouseInside = true;
    Invalidate();
  }
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
  if (FPressed) {
    bool inside = ClientRect().Contains(TPoint(x, y));
    if (inside != FMouseInside) {
      FMouseInside = inside;
      Invalidate();
    }
  }
  TGraphicControl::MouseMove(shift, x, y);
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && FPressed) {
    FPressed = false;
    Invalidate();
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TSpeedButton::MouseEnter() {
  FMouseInside = true;
  if (FFlat) Invalidate();
  TGraphicControl::MouseEnter();
}

void TSpeedButton::MouseLeave() {
  FMouseInside = false;
  if (FFlat || FPressed) Invalidate();
  TGraphicControl::MouseLeave();
}

void TSpeedButton::Paint() {
  TCanvas *c = Canvas();
  QPainter *p = c->Painter();
  if (!p) return;
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  bool down = FDown || (FPressed && FMouseInside);
  QStyle *style = QApplication::style();
  QStyleOptionButton opt;
  opt.rect = QRect(0, 0, Width(), Height());
  opt.state = QStyle::State_None;
  if (Enabled()) opt.state |= QStyle::State_Enabled;
  if (down) opt.state |= QStyle::State_Sunken | QStyle::State_On;
  else opt.state |= QStyle::State_Raised;
  if (FMouseInside) opt.state |= QStyle::State_MouseOver;
  opt.palette = QApplication::palette();
  if (!FFlat || down || FMouseInside) {
    if (FDown && !FPressed && !FFlat) {
      // A down toggle shows a lighter face.
      p->fillRect(opt.rect.adjusted(1, 1, -1, -1), opt.palette.color(QPalette::Midlight));
    }
    style->drawPrimitive(FFlat ? QStyle::PE_PanelButtonTool : QStyle::PE_PanelButtonCommand, &opt, p);
  }
  QImage glyph = GlyphImage(FGlyph.get(), FNumGlyphs, Enabled());
  QString text = ToQString(StripHotkey(Caption()));
  QFont f = Font()->ToQFont();
  QFontMetrics fm(f);
  QSize gs = glyph.isNull() ? QSize(0, 0) : glyph.size();
  QSize ts = text.isEmpty() ? QSize(0, 0) : QSize(fm.horizontalAdvance(text), fm.height());
  int spacing = (gs.isEmpty() || ts.isEmpty()) ? 0 : FSpacing;
  bool horizontal = FLayout == blGlyphLeft || FLayout == blGlyphRight;
  int totalW = horizontal ? gs.width() + spacing + ts.width() : std::max(gs.width(), ts.width());
  int totalH = horizontal ? std::max(gs.height(), ts.height()) : gs.height() + spacing + ts.height();
  int x0 = FMargin >= 0 && horizontal ? FMargin : (Width() - totalW) / 2;
  int y0 = FMargin >= 0 && !horizontal ? FMargin : (Height() - totalH) / 2;
  int off = down ? 1 : 0;
  QPoint gp, tp;
  switch (FLayout) {
    case blGlyphLeft:
      gp = QPoint(x0, (Height() - gs.height()) / 2);
      tp = QPoint(x0 + gs.width() + spacing, (Height() - ts.height()) / 2);
      break;
    case blGlyphRight:
      tp = QPoint(x0, (Height() - ts.height()) / 2);
      gp = QPoint(x0 + ts.width() + spacing, (Height() - gs.height()) / 2);
      break;
    case blGlyphTop:
      gp = QPoint((Width() - gs.width()) / 2, y0);
      tp = QPoint((Width() - ts.width()) / 2, y0 + gs.height() + spacing);
      break;
    case blGlyphBottom:
      tp = QPoint((Width() - ts.width()) / 2, y0);
      gp = QPoint((Width() - gs.width()) / 2, y0 + ts.height() + spacing);
      break;
  }
  if (!glyph.isNull()) p->drawImage(gp + QPoint(off, off), glyph);
  if (!text.isEmpty()) {
    p->setFont(f);
    p->setPen(Enabled() ? ToQColor(Font()->Color()) : ToQColor(clGrayText));
    p->drawText(QRect(tp + QPoint(off, off), ts), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                ToQString(Caption()));
  }
}
