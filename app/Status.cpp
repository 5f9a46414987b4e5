#include "Status.h"

#include "Formatting.h"
#include "MathTextGui.h"
#include "RIzuMain.h"
#include "Utility.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TStatusForm *StatusForm = nullptr;

RIZU_DEFINE_CLASS(TStatusForm,
                  TClassBuilder<TStatusForm>("TStatusForm", &TForm::StaticClassInfo())
                      .Method<&TStatusForm::FormShow, TObject *>("FormShow")
                      .Method<&TStatusForm::FormPaint, TObject *>("FormPaint")
                      .Method<&TStatusForm::FormResize, TObject *>("FormResize")
                      .Method<&TStatusForm::FormKeyDown, TObject *, Word &, TShiftState>("FormKeyDown")
                      .Build())

TStatusForm::TStatusForm(TComponent *owner) : TForm(owner) {}

void TStatusForm::CreateDesign() {
  SetName("StatusForm");
  SetCaption("");
  SetBorderStyle(bsSizeToolWin);
  SetBorderIcons(TBorderIcons{biSystemMenu, biMaximize});
  SetPosition(poDefaultPosOnly);
  SetBounds(0, 0, 336, 286);
  SetKeyPreview(true);
  OnPaint.Bind<&TStatusForm::FormPaint>(this);
  OnResize.Bind<&TStatusForm::FormResize>(this);
  OnKeyDown.Bind<&TStatusForm::FormKeyDown>(this);
}

void TStatusForm::FormShow(TObject *) {
  SetCaption(Application->Title());
  // Owned by the main window: it stays above it and is minimised with it.
  if (MainForm && PopupParent() != MainForm) SetPopupParent(MainForm);
}

void TStatusForm::DoShow() {
  // The main window takes OnShow to keep its tool button down: the form's
  // own show handling runs first, whoever listens.
  FormShow(this);
  TForm::DoShow();
}

void TStatusForm::FormResize(TObject *) { Invalidate(); }

void TStatusForm::FormKeyDown(TObject *, Word &, TShiftState) {
  // The main window's keys (F7, F9 ...) keep working while this one has the focus.
  if (MainForm) MainForm->SetFocus();
}

void TStatusForm::SetStatus(const TXRayStatus &s) {
  const TXRayStatus &o = FStatus;
  if (s.U == o.U && s.I == o.I && s.GateTime == o.GateTime && s.DeltaBeta == o.DeltaBeta &&
      s.TargetAngle == o.TargetAngle && s.SensorAngle == o.SensorAngle && s.Rate == o.Rate)
    return;
  FStatus = s;
  if (Visible()) Repaint();
}

void TStatusForm::FormPaint(TObject *) {
  ++FDrawCount;
  PaintStatus(Canvas(), ClientWidth(), ClientHeight());
}

namespace {

struct TVec {
  double X, Y;
};

TPoint At(TVec p) { return TPoint(static_cast<int>(std::lround(p.X)), static_cast<int>(std::lround(p.Y))); }

// The unit vector at angle degrees from the base line, counter-clockwise
// on the screen (y grows downwards).
TVec Direction(double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  return {std::cos(a), -std::sin(a)};
}

// The rectangle centred on centre with half sizes along (the direction u)
// and across (its normal).
std::vector<TPoint> TurnedRect(TVec centre, TVec u, double along, double across) {
  const TVec n{u.Y, -u.X};
  auto corner = [&](double a, double b) { return At({centre.X + a * u.X + b * n.X, centre.Y + a * u.Y + b * n.Y}); };
  return {corner(-along, -across), corner(along, -across), corner(along, across), corner(-along, across)};
}

}  // namespace

void TStatusForm::PaintStatus(TCanvas *cv, int width, int height) const {
  if (!cv) return;
  const int left = 20, top = 20, right = width - 20, bottom = height - 20;
  const int fw = right - left, fh = bottom - top;
  if (fh <= 10 || fw <= 0) return;

  TPen savedPen;
  savedPen.Assign(cv->Pen());
  TBrush savedBrush;
  savedBrush.Assign(cv->Brush());
  TFont savedFont;
  savedFont.Assign(cv->Font());
  const TColor penColor = savedPen.Color();

  cv->Brush()->SetStyle(bsClear);
  cv->Rectangle(left, top, right, bottom);
  cv->SetClipRect(TRect(left + 1, top + 1, right - 1, bottom - 1));

  const double c = (left + right) * 2.0 / 5;
  const double e = top + fh * 3.0 / 4;
  const double a = fw / 5.0;
  const double t = fh / 20.0;
  const double L = std::min(fw * 3.0 / 5, fh * 3.0 / 4);
  const double r = L * 3 / 4;
  const int D = static_cast<int>(L * 3 / 40);
  const bool big = D > 7;
  const TVec centre{c, e};
  const TVec uT = Direction(FStatus.TargetAngle), uS = Direction(FStatus.SensorAngle);

  if (big) {
    cv->Font()->SetName("Arial");
    cv->Font()->SetHeight(D);
    cv->Font()->SetColor(penColor);
    const int x = left + D, column = x + cv->TextWidth("DB ");
    const double dt = FStatus.GateTime;
    const AnsiString labels[4] = {"U", "I", "&Dt", "&D&b"};
    const AnsiString values[4] = {
        "= " + FormatFixed(1, true, FStatus.U) + " kV",
        "= " + FormatFixed(2, true, FStatus.I) + " mA",
        "= " + FormatFixed(dt < 0.99 ? 1 : 0, true, dt) + " s",
        "= " + FormatFixed(1, true, FStatus.DeltaBeta) + A(" °"),
    };
    for (int i = 0; i < 4; ++i) {
      const int y = top + D + i * 5 * D / 4;
      DrawMathText(cv, x, y, 0, labels[i]);
      cv->TextOut(column, y, values[i]);
    }
  }

  // The crystal, and its normal.
  cv->Pen()->SetColor(penColor);
  cv->Pen()->SetWidth(1);
  cv->Brush()->SetStyle(bsSolid);
  cv->Brush()->SetColor(clBlack);
  cv->Polygon(TurnedRect(centre, uT, a / 2, t / 2));
  const TVec nT{uT.Y, -uT.X};  // the normal turned counter-clockwise from the crystal
  cv->MoveTo(At(centre).X, At(centre).Y);
  const TPoint normalEnd = At({c + nT.X * r / 2, e + nT.Y * r / 2});
  cv->LineTo(normalEnd.X, normalEnd.Y);

  // The beam with the collimator's jaws.
  const int ey = static_cast<int>(std::lround(e));
  const int pw = big ? 2 : 1;
  cv->Pen()->SetColor(clRed);
  cv->Pen()->SetWidth(pw);
  cv->Brush()->SetStyle(bsClear);
  const int jaw = left + D / 2;
  for (int side : {-1, 1}) {
    const std::vector<TPoint> bracket{TPoint(left, ey + side * D), TPoint(jaw, ey + side * D),
                                      TPoint(jaw, ey + side * 3 * pw), TPoint(left, ey + side * 3 * pw)};
    cv->Polyline(bracket);
  }
  cv->Pen()->SetWidth(big ? 4 : 1);
  cv->MoveTo(left, ey);
  cv->LineTo(At(centre).X, ey);
  cv->Pen()->SetColor(penColor);
  cv->Pen()->SetWidth(1);
  cv->LineTo(right, ey);

  // The target arm with the crystal holder.
  const int armWidth = big ? 4 : 1;
  cv->Pen()->SetColor(clBlue);
  cv->Pen()->SetWidth(armWidth);
  cv->MoveTo(At(centre).X, At(centre).Y);
  const TVec targetEnd{c + uT.X * (r - t), e + uT.Y * (r - t)};
  cv->LineTo(At(targetEnd).X, At(targetEnd).Y);
  cv->Pen()->SetWidth(1);
  cv->Brush()->SetStyle(bsSolid);
  cv->Brush()->SetColor(clBlue);
  const TVec holder{c + uT.X * (r - t / 2), e + uT.Y * (r - t / 2)};
  cv->Polygon(TurnedRect(holder, uT, t / 2, t));

  // The sensor arm with the detector.
  cv->Pen()->SetColor(clRed);
  cv->Pen()->SetWidth(armWidth);
  cv->MoveTo(At(centre).X, At(centre).Y);
  const TVec sensorEnd{c + uS.X * r, e + uS.Y * r};
  cv->LineTo(At(sensorEnd).X, At(sensorEnd).Y);
  cv->Pen()->SetWidth(1);
  cv->Brush()->SetColor(clRed);
  const TVec detector{c + uS.X * (r + t), e + uS.Y * (r + t)};
  cv->Polygon(TurnedRect(detector, uS, t, t / 2));

  if (big) {
    cv->Brush()->SetStyle(bsClear);
    // Texts that would run past the frame's right edge move left into it.
    const auto inside = [&](int x, int width) { return std::max(left + D / 2, std::min(x, right - D / 2 - width)); };
    const TVec sText{c + uS.X * (r + 3 * t), e + uS.Y * (r + 3 * t)};
    const AnsiString rate = IntToStr(FStatus.Rate) + " /s";
    const AnsiString angle = FormatFixed(1, true, FStatus.SensorAngle) + A(" °");
    // Texts left of the detector when it stands on the left half.
    const int w = std::max(cv->TextWidth(rate), cv->TextWidth(angle));
    const int sx = inside(uS.X < 0 ? At(sText).X - w - D / 2 : At(sText).X + D / 2, w);
    const int sy = At(sText).Y - D;
    // Beside the holder, on the side away from the sensor arm's texts; a
    // line higher when moving it into the frame put it onto the rate.
    const TVec tText{c + uT.X * (r + t), e + uT.Y * (r + t)};
    const AnsiString target = FormatFixed(1, true, FStatus.TargetAngle) + A(" °");
    const int tw = cv->TextWidth(target);
    const int tx = inside(At(tText).X + D / 2, tw);
    int ty = At(tText).Y - D;
    if (tx < sx + w && sx < tx + tw && ty < sy + 9 * D / 4 && sy < ty + D) ty = sy - 5 * D / 4;
    cv->Font()->SetColor(clBlue);
    cv->TextOut(tx, ty, target);
    cv->Font()->SetColor(clRed);
    cv->TextOut(sx, sy, rate);
    cv->TextOut(sx, sy + 5 * D / 4, angle);
  }

  cv->ResetClip();
  cv->SetPen(&savedPen);
  cv->SetBrush(&savedBrush);
  cv->SetFont(&savedFont);
}
