#include "Marks.h"

#include "Formatting.h"

#include <algorithm>

namespace {

bool IsFieldSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == TTextFile::EofChar; }

// The next character after blanks, TABs, line ends and Ctrl-Z.
char NextFieldChar(TTextFile &F) {
  while (!F.Eof() && IsFieldSpace(F.PeekChar())) F.ReadChar();
  return F.ReadChar();
}

// A data point through the curve while it is one of the diagram's with
// both channels, else through the diagram's scales; False when neither can
// map it (the diagram has lost a scale).
bool DataToPixel(TEvaluationHost *Diagram, TCurve *LiveCurve, double X, double Y, TPoint &P) {
  if (LiveCurve) {
    LiveCurve->ValueToPoint(X, Y, P);
    return true;
  }
  if (!Diagram) return false;
  try {
    Diagram->ValueToPixel(X, Y, P);
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

}  // namespace

// ===========================================================================
// TTextMark
// ===========================================================================

RIZU_DEFINE_CLASS(TTextMark, TClassBuilder<TTextMark>("TTextMark", &TEvaluation::StaticClassInfo()).NoFactory().Build())

TTextMark::TTextMark(TEvaluationHost *Diagram, TCurve *Curve, const TEditEvent &OnEdit, const TPoint &Point,
                     const AnsiString &Text, int Size, int Orientation)
    : TEvaluation(0, Diagram, Curve, OnEdit), FText(Text), FSize(Size), FOrientation(Orientation) {
  Diagram->PixelToValue(Point, FX, FY);
}

TTextMark::TTextMark(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TEvaluation(0, F, Diagram, OnEdit, Channels) {
  char c = NextFieldChar(F);
  if (c == 'S') {
    FSize = ReadEvaluationInteger(F);
    c = NextFieldChar(F);
  }
  if (c == 'O') {
    FOrientation = ReadEvaluationInteger(F);
    c = NextFieldChar(F);
  }
  FX = ReadFloatToken(c, F);
  FY = ReadEvaluationReal(F);
  FText = TrimLeadingBlanks(F.ReadLine());
}

void TTextMark::UpdatePoints() { DataToPixel(FDiagram, LiveCurve(), FX, FY, FP1); }

void TTextMark::Store(TTextFile &F, const TChannels *Channels) const {
  TEvaluation::Store(F, Channels);
  AnsiString s;
  if (FSize != 9) s += "S" + IntToStr(FSize) + " ";
  if (FOrientation != 0) s += "O" + IntToStr(FOrientation) + " ";
  AppendFloatDot(s, FX);
  s += ' ';
  AppendFloatDot(s, FY);
  s += ' ';
  s += FText;
  F.WriteLine(s);
}

void TTextMark::GetShape(TEvaluationShape &S) {
  S = TEvaluationShape();
  if (!Showing()) return;
  UpdatePoints();
  TEvaluationText t;
  t.At = FP1;
  t.Text = FText;
  t.Size = FSize;
  t.Orientation = FOrientation;
  S.Texts.push_back(std::move(t));
}

void TTextMark::TextsMeasured(const std::vector<TPoint> &Extents) {
  if (!Extents.empty()) FExtent = Extents.front();
}

bool TTextMark::HitTest(const TPoint &P, TEditEvent &OnEdit) {
  if (!Showing()) return false;
  OnEdit = FOnEdit;
  UpdatePoints();
  const TPoint a = FP1, b(FP1.X + FExtent.X, FP1.Y + FExtent.Y);
  bool hit = P.X >= std::min(a.X, b.X) && P.X <= std::max(a.X, b.X) && P.Y >= std::min(a.Y, b.Y) &&
             P.Y <= std::max(a.Y, b.Y);
  const TPoint c(b.X, a.Y), d(a.X, b.Y);
  hit = hit || SegmentDistance(P, a, c) < 25 || SegmentDistance(P, c, b) < 25 || SegmentDistance(P, b, d) < 25 ||
        SegmentDistance(P, d, a) < 25;
  if (hit && OnEdit && FDiagram) FDiagram->PrefillTextMark(FText, FSize, FOrientation);
  return hit;
}

// ===========================================================================
// TVertMark and THorzMark
// ===========================================================================

RIZU_DEFINE_CLASS(TVertMark, TClassBuilder<TVertMark>("TVertMark", &TEvaluation::StaticClassInfo()).NoFactory().Build())

TVertMark::TVertMark(TEvaluationHost *Diagram, TCurve *Curve, const TEditEvent &OnEdit, const TPoint &Point)
    : TEvaluation(1, Diagram, Curve, OnEdit) {
  FX = Diagram->XScalePixelToValue(Point.X);
  FResultValue = FX;
  if (TChannel *x = Diagram->XScaleChannel()) {
    FClipboardText = x->GetValueString(true, FX);
    Diagram->SetClipboardText(FClipboardText);
  }
}

TVertMark::TVertMark(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TEvaluation(1, F, Diagram, OnEdit, Channels) {
  FX = ReadEvaluationReal(F);
  F.SkipLine();
}

// The axis coordinates of a scale channel's whole range: Min..Max, or the
// square 2 Min - Max .. Max around the pole of a polar diagram.
static void WholeRange(const TEvaluationHost *Diagram, const TChannel *C, double &Low, double &High) {
  High = C->Max();
  Low = Diagram->PolarChannel() ? 2 * C->Min() - C->Max() : C->Min();
}

void TVertMark::UpdatePoints() {
  TChannel *ys = FDiagram ? FDiagram->YScaleChannel() : nullptr;
  if (!ys) return;
  TCurve *c = LiveCurve();
  const int column = c ? c->XToPixel(FX) : FDiagram->XScaleValueToPixel(FX);
  double low, high;
  WholeRange(FDiagram, ys, low, high);
  FP1 = TPoint(column, FDiagram->YScaleValueToPixel(high));
  FP2 = TPoint(column, FDiagram->YScaleValueToPixel(low));
}

void TVertMark::Store(TTextFile &F, const TChannels *Channels) const {
  TEvaluation::Store(F, Channels);
  WriteEvaluationReals(F, {FX});
}

RIZU_DEFINE_CLASS(THorzMark, TClassBuilder<THorzMark>("THorzMark", &TEvaluation::StaticClassInfo()).NoFactory().Build())

THorzMark::THorzMark(TEvaluationHost *Diagram, TCurve *Curve, const TEditEvent &OnEdit, const TPoint &Point)
    : TEvaluation(2, Diagram, Curve, OnEdit) {
  FY = Diagram->YScalePixelToValue(Point.Y);
  FResultValue = FY;
  if (TChannel *y = Diagram->YScaleChannel()) {
    FClipboardText = y->GetValueString(true, FY);
    Diagram->SetClipboardText(FClipboardText);
  }
}

THorzMark::THorzMark(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TEvaluation(2, F, Diagram, OnEdit, Channels) {
  FY = ReadEvaluationReal(F);
  F.SkipLine();
}

void THorzMark::UpdatePoints() {
  TChannel *xs = FDiagram ? FDiagram->XScaleChannel() : nullptr;
  if (!xs) return;
  TCurve *c = LiveCurve();
  const int row = c ? c->YToPixel(FY) : FDiagram->YScaleValueToPixel(FY);
  double low, high;
  WholeRange(FDiagram, xs, low, high);
  FP1 = TPoint(FDiagram->XScaleValueToPixel(high), row);
  FP2 = TPoint(FDiagram->XScaleValueToPixel(low), row);
}

void THorzMark::Store(TTextFile &F, const TChannels *Channels) const {
  TEvaluation::Store(F, Channels);
  WriteEvaluationReals(F, {FY});
}

// ===========================================================================
// TDistMark
// ===========================================================================

RIZU_DEFINE_CLASS(TDistMark, TClassBuilder<TDistMark>("TDistMark", &TEvaluation::StaticClassInfo()).NoFactory().Build())

TDistMark::TDistMark(TEvaluationHost *Diagram, TCurve *Curve, const TPoint &ReferencePoint, const TPoint &SecondPoint)
    : TEvaluation(3, Diagram, Curve, TEditEvent()) {
  Diagram->PixelToValue(ReferencePoint, FX1, FY1);
  Diagram->PixelToValue(SecondPoint, FX2, FY2);
}

TDistMark::TDistMark(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TEvaluation(3, F, Diagram, OnEdit, Channels) {
  FX1 = ReadEvaluationReal(F);
  FY1 = ReadEvaluationReal(F);
  FX2 = ReadEvaluationReal(F);
  FY2 = ReadEvaluationReal(F);
  F.SkipLine();
}

void TDistMark::UpdatePoints() {
  TCurve *c = LiveCurve();
  DataToPixel(FDiagram, c, FX1, FY1, FP1);
  DataToPixel(FDiagram, c, FX2, FY2, FP2);
}

void TDistMark::Store(TTextFile &F, const TChannels *Channels) const {
  TEvaluation::Store(F, Channels);
  WriteEvaluationReals(F, {FX1, FY1, FX2, FY2});
}

// ===========================================================================
// Registration
// ===========================================================================

void RegisterMarkKinds() {
  RegisterEvaluationLoader(0, EvaluationLoaderOf<TTextMark>());
  RegisterEvaluationLoader(1, EvaluationLoaderOf<TVertMark>());
  RegisterEvaluationLoader(2, EvaluationLoaderOf<THorzMark>());
  RegisterEvaluationLoader(3, EvaluationLoaderOf<TDistMark>());
}
