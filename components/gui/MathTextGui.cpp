#include "MathTextGui.h"

#include "UtilityGui.h"
#include "Utility.h"

#include <cmath>

TCanvasMathMetrics::TCanvasMathMetrics(TCanvas *Canvas, int Orientation) : FCanvas(Canvas) {
  TFont *base = Canvas->Font();
  FSaved.SetPixelsPerInch(base->PixelsPerInch());
  FSaved.Assign(base);
  TMathFontHeights h = MathFontHeights(base->Height(), base->PixelsPerInch());
  for (int i = 0; i < 4; ++i) {
    TFont &f = FFonts[i];
    f.SetPixelsPerInch(base->PixelsPerInch());
    f.Assign(base);
    TMathFont role = static_cast<TMathFont>(i);
    if (role == mfSymbol || role == mfSmallSymbol) f.SetName("Symbol");
    if (role == mfSmall) f.SetName("Arial");
    f.SetHeight(h[role]);
    f.SetOrientation(Orientation * 900);
  }
}

TCanvasMathMetrics::~TCanvasMathMetrics() { Restore(); }

void TCanvasMathMetrics::Select(TMathFont f) { FCanvas->Font()->Assign(&FFonts[f]); }
void TCanvasMathMetrics::Restore() { FCanvas->Font()->Assign(&FSaved); }

int TCanvasMathMetrics::TextWidth(TMathFont f, const AnsiString &s) {
  if (s.empty()) return 0;
  Select(f);
  return FCanvas->TextWidth(s);
}

int TCanvasMathMetrics::XHeight(TMathFont f) {
  if (FXHeight[f] < 0) {
    Select(f);
    FXHeight[f] = FCanvas->TextHeight("X");
  }
  return FXHeight[f];
}

int TCanvasMathMetrics::AbsHeight(TMathFont f) { return std::abs(FFonts[f].Height()); }

void DrawMathText(TCanvas *Canvas, int X, int Y, int Orientation, const AnsiString &Text) {
  if (!Canvas) return;
  unsigned oldAlign = Canvas->TextAlign();
  TBrushStyle oldBrush = Canvas->Brush()->Style();
  Canvas->Brush()->SetStyle(bsClear);
  TColor color = Canvas->Font()->Color();
  Canvas->SetTextAlign(TA_LEFT);
  unsigned vert = oldAlign & TA_VERTMASK;
  {
    TCanvasMathMetrics m(Canvas, Orientation);
    int width = 0;
    std::vector<TMathPiece> pieces = LayoutMathText(Text, m, vert == TA_TOP, &width);
    unsigned horz = oldAlign & TA_HORZMASK;
    if (horz == TA_CENTER)
      X -= width / 2;
    else if (horz == TA_RIGHT)
      X -= width;
    Canvas->SetTextAlign(TA_LEFT | vert);
    for (const TMathPiece &p : pieces) {
      m.Select(p.Font);
      Canvas->Font()->SetColor(color);
      int px, py;
      if (Orientation == -1) {
        px = X + p.Up;
        py = Y + p.X;
      } else if (Orientation == 1) {
        px = X - p.Up;
        py = Y - p.X;
      } else {
        px = X + p.X;
        py = Y - p.Up;
      }
      Canvas->TextOut(px, py, p.Text);
    }
  }
  Canvas->SetTextAlign(oldAlign);
  Canvas->Brush()->SetStyle(oldBrush);
}

int MathTextWidth(TCanvas *Canvas, const AnsiString &Text) {
  if (!Canvas || Text.empty()) return 0;
  TCanvasMathMetrics m(Canvas);
  int width = 0;
  LayoutMathText(Text, m, true, &width);
  return width;
}

void DrawMathTextGdiPlus(TCanvas *Canvas, const AnsiString &Text, float X, float Y) {
  unsigned old = Canvas->TextAlign();
  Canvas->SetTextAlign(TA_LEFT | TA_TOP);
  DrawMathText(Canvas, static_cast<int>(std::lround(X)), static_cast<int>(std::lround(Y)), 0, Text);
  Canvas->SetTextAlign(old);
}

float MathTextWidthGdiPlus(TCanvas *Canvas, const AnsiString &Text) {
  return static_cast<float>(MathTextWidth(Canvas, Text));
}

QString MathTextToPlain(const AnsiString &Text) {
  AnsiString t = Text;
  ConvertMathChars(t);
  QString r;
  for (const TMathPiece &p : SplitMathText(t)) {
    if (p.Font == mfSymbol || p.Font == mfSmallSymbol)
      r += SymbolToUnicode(p.Text);
    else
      r += ToQString(p.Text);
  }
  return r;
}

int CaptionTextWidth(TCustomForm *Form) {
  // The title bar's frame, its three buttons and the margins take this much
  // of the window's width; the caption has the rest.
  constexpr int Frame = 3, Button = 18;
  return Form->Width() - (Frame + 3 * Button + 2) - (Frame + 4);
}

void PaintCaption(TCustomForm *Form, const AnsiString &LongText, const AnsiString &ShortText, bool Active) {
  (void)Active;
  if (!Form || Form->WindowState() == wsMinimized || !Form->Widget()) return;
  // The long text when it fits into the title bar, else the short one.
  TBitmap probe(1, 1);
  probe.Canvas()->SetFont(Form->Font());
  const bool fits = MathTextWidth(probe.Canvas(), LongText) <= CaptionTextWidth(Form);
  Form->Widget()->setWindowTitle(MathTextToPlain(fits ? LongText : ShortText));
}

void HitTestValue(TControl *Control, TCanvas *Canvas, unsigned TextAlign, int X, const AnsiString &Text) {
  DraggedValue = 0;
  DraggedText.clear();
  double v = 0;
  AnsiString found;
  bool ok = false;
  if (Canvas) {
    try {
      ok = FindValueAt([Canvas](const AnsiString &s) { return MathTextWidth(Canvas, s); }, TextAlign, X, Text, v,
                       found);
    } catch (...) {
      ok = false;
    }
  }
  if (ok) {
    DraggedValue = v;
    DraggedText = found;
  }
  if (Control) Control->SetCursor(ok ? crValueHot : crDefault);
}
