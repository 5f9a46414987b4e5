// Drawing an evaluation onto a canvas of its diagram: the curve's pen (in
// silver for a greyed curve, inverting over bars so that a second drawing
// takes the line away), or the evaluation's colour alone without a curve,
// and the shape the kind computes.
#include "Evaluations.h"
#include "Graphics.h"

void TEvaluation::Paint(TCanvas *Canvas) {
  if (!Canvas || !Showing() || !HasGeometry()) return;
  TPen *pen = Canvas->Pen();
  bool bars = false;
  if (FCurve) {
    TCurve *c = LiveCurve();
    if (!c) return;
    pen->Assign(c->YAxis()->Pen());
    pen->SetColor((c->Style() & cstGrayed) ? clSilver : FColor);
    bars = (c->Style() & cstBars) != 0;
    if (bars) pen->SetMode(pmNotXor);
  } else {
    pen->SetColor(FColor);
  }
  TEvaluationShape shape;
  GetShape(shape);
  for (const auto &line : shape.Lines) {
    if (line.empty()) continue;
    Canvas->MoveTo(line[0].X, line[0].Y);
    if (line.size() == 1) Canvas->LineTo(line[0].X + 1, line[0].Y);
    for (size_t i = 1; i < line.size(); ++i) Canvas->LineTo(line[i].X, line[i].Y);
  }
  if (bars) pen->SetMode(pmCopy);
}
