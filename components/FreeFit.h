// A fitted curve given by a formula y = f(x, A, B, C, D) in the formula
// language, with its four parameters. Like the other fits it comes only
// from an evaluation line, is stored back, drawn and hit-tested.
#pragma once

#include "CurveFits.h"
#include "Parser.h"

#include <memory>

class TFreeFit : public TCurveFit {
  RIZU_CLASS(TFreeFit)
public:
  // Type code 46: the head, A, B, C, D and the formula to the line end.
  // A formula that does not compile fails the line.
  TFreeFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  ~TFreeFit() override;

  // The channels x, A, B, C and D (the parameters are constant channels
  // holding their values) and the parser over them.
  void SetUp(const AnsiString &Formula, double A, double B, double C, double D);
  // The formula at X; EParserError "Value not valid" where it has none.
  double Evaluate(double X);
  AnsiString Formula() const { return FFormulaParser ? FFormulaParser->Formula() : AnsiString(); }
  TChannels *Parameters() const { return FParameters.get(); }
  TParser *FormulaParser() const { return FFormulaParser.get(); }

  bool FitValue(int Branch, double X, double &Y) override;
  void Store(TTextFile &F, const TChannels *Channels) const override;

protected:
  // The visible part of the curve's X range, one sample per pixel column
  // on a diagram at least 500 pixels wide, else 500 samples.
  bool DrawRange(const TCurve *C, double &First, double &Last, double &Step) override;

private:
  // The parser goes first: it listens to the channels.
  std::unique_ptr<TChannels> FParameters;
  std::unique_ptr<TParser> FFormulaParser;
};

void RegisterFreeFitKind();
