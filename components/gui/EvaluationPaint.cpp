// Drawing an evaluation onto a canvas of its diagram: the curve's pen (in
// silver for a greyed curve, inverting over bars so that a second drawing
// takes the line away), or the evaluation's colour alone without a curve,
// and the shape the kind computes: its lines, its areas filled in the pen's
// colour with the brush's current pattern, and its texts as math text.
#include "Evaluations.h"
#include "Graphics.h"
#include "MathTextGui.h"

void TEvaluation::Paint(TCanvas *Canvas, bool Screen, double WidthFactor) {
  if (!Canvas || !Showing() || !HasGeometry()) return;
  TPen *pen = Canvas->Pen();
  bool bars = false;
  TColor color = FColor;
  if (FCurve) {
    TCurve *c = LiveCurve();
    if (!c) return;
    pen->Assign(c->YAxis()->Pen());
    if (WidthFactor != 1) pen->SetWidth(static_cast<int>(Round(pen->Width() * WidthFactor)));
    if (c->Style() & cstGrayed) color = clSilver;
    pen->SetColor(color);
    bars = (c->Style() & cstBars) != 0;
    if (bars) pen->SetMode(pmNotXor);
  } else {
    pen->SetColor(color);
  }
  TEvaluationShape shape;
  GetShape(shape);
  for (const auto &line : shape.Lines) {
    if (line.empty()) continue;
    Canvas->MoveTo(line[0].X, line[0].Y);
    if (line.size() == 1) Canvas->LineTo(line[0].X + 1, line[0].Y);
    for (size_t i = 1; i < line.size(); ++i) Canvas->LineTo(line[i].X, line[i].Y);
  }
  if (!shape.Areas.empty()) {
    TBrush *brush = Canvas->Brush();
    const TColor savedBrush = brush->Color();
    brush->SetColor(pen->Color());
    for (const auto &area : shape.Areas)
      if (!area.empty()) Canvas->Polygon(area);
    brush->SetColor(savedBrush);
  }
  if (!shape.Texts.empty()) {
    TFont *font = Canvas->Font();
    const AnsiString savedName = font->Name();
    const int savedSize = font->Size();
    const TColor savedColor = font->Color();
    const unsigned savedAlign = Canvas->TextAlign();
    std::vector<TPoint> extents;
    for (const TEvaluationText &t : shape.Texts) {
      font->SetName("Arial");
      font->SetSize(t.Size);
      font->SetColor(color);
      Canvas->SetTextAlign(TA_LEFT | TA_TOP);
      DrawMathText(Canvas, t.At.X, t.At.Y, t.Orientation, t.Text);
      const int w = MathTextWidth(Canvas, t.Text), h = Canvas->TextHeight(t.Text);
      extents.push_back(t.Orientation == 0 ? TPoint(w, h) : t.Orientation == 1 ? TPoint(h, -w) : TPoint(-h, w));
    }
    Canvas->SetTextAlign(savedAlign);
    font->SetName(savedName);
    font->SetSize(savedSize);
    font->SetColor(savedColor);
    // A printer or a copy measures in its own pixels: only the screen's
    // sizes tell where the text is hit.
    if (Screen) TextsMeasured(extents);
  }
  if (bars) pen->SetMode(pmCopy);
}
