#include "FreeFit.h"

#include "Formatting.h"

#include <cmath>

RIZU_DEFINE_CLASS(TFreeFit, TClassBuilder<TFreeFit>("TFreeFit", &TCurveFit::StaticClassInfo()).NoFactory().Build())

TFreeFit::TFreeFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TCurveFit(46, F, Diagram, OnEdit, Channels) {
  const double a = ReadEvaluationReal(F);
  const double b = ReadEvaluationReal(F);
  const double c = ReadEvaluationReal(F);
  const double d = ReadEvaluationReal(F);
  const AnsiString formula = TrimLeadingBlanks(F.ReadLine());
  SetUp(formula, a, b, c, d);
}

TFreeFit::~TFreeFit() {
  FFormulaParser.reset();
  FParameters.reset();
}

void TFreeFit::SetUp(const AnsiString &Formula, double A, double B, double C, double D) {
  FFormulaParser.reset();
  FParameters = std::make_unique<TChannels>(true);
  const char *symbols[] = {"x", "A", "B", "C", "D"};
  const double values[] = {0, A, B, C, D};
  for (int i = 0; i < 5; ++i) {
    auto *ch = new TChannel(nullptr);
    ch->SetSymbol(symbols[i]);
    if (i > 0) {
      ch->SetConstValue(true);
      ch->SetValue(values[i]);
    }
    FParameters->Add(ch);
  }
  FFormulaParser = std::make_unique<TParser>(nullptr);
  FFormulaParser->SetAllowTimeDateOld(false);
  FFormulaParser->SetChannels(FParameters.get());
  FFormulaParser->SetFormula(Formula);
}

double TFreeFit::Evaluate(double X) {
  FParameters->Items(0)->SetValue(X);
  return FFormulaParser->Value();
}

bool TFreeFit::FitValue(int, double X, double &Y) {
  try {
    Y = Evaluate(X);
    return true;
  } catch (const EParserError &) {
    return false;
  }
}

void TFreeFit::Store(TTextFile &F, const TChannels *Channels) const {
  TEvaluation::Store(F, Channels);
  AnsiString s;
  for (int i = 1; i <= 4; ++i) {
    AppendFloatDot(s, FParameters->Items(i)->Value());
    s += ' ';
  }
  F.WriteLine(s + FFormulaParser->Formula());
}

bool TFreeFit::DrawRange(const TCurve *C, double &First, double &Last, double &Step) {
  if (!FDiagram) return false;
  double mn, mx, z1, z2;
  XRange(C, mn, mx);
  FDiagram->GetZoomX(z1, z2);
  First = mn + z1 * (mx - mn);
  Last = mn + z2 * (mx - mn);
  const int width = FDiagram->ClientPixelWidth();
  Step = width >= 500 ? (Last - First) / width : (Last - First) * 0.002;
  return Step != 0 && std::isfinite(Step);
}

void RegisterFreeFitKind() { RegisterEvaluationLoader(46, EvaluationLoaderOf<TFreeFit>()); }
