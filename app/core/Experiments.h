// The four experiments of the main window and what they make of the
// document: the table columns and axes of each tab, the fixed layout of the
// diagram's curves (evaluations stored in a measurement file refer to
// curves by their index in it), and the results that evaluations give the
// Planck and Moseley tables and the status line. No display is needed: the
// main window shows what these functions choose.
#pragma once

#include "Curves.h"
#include "Evaluations.h"
#include "XRayDocument.h"

#include <vector>

// The tabs, by index.
enum TExperiment : int { expBragg = 0, expPlanck = 1, expTransmission = 2, expMoseley = 3 };
constexpr int kExperimentCount = 4;

// What a tab shows: the table's columns and the channels of the two axes.
struct TExperimentView {
  std::vector<TChannel *> Columns;
  TChannel *X = nullptr;
  TChannel *Y = nullptr;
};
// The view of tab (an index outside 0..3 is taken as the Bragg tab).
TExperimentView ExperimentView(const TXRayDocument &doc, int tab);

// One entry of the curve layout: Y over X, shown on tab Tab (-1: never).
// With ByYOnly a curve fits the entry whatever its X channel.
struct TCurveSlot {
  TChannel *X = nullptr;
  TChannel *Y = nullptr;
  int Tab = -1;
  bool ByYOnly = false;
};
// The layout for n rate and m transmission series: R_0 .. R_n-1 (Bragg),
// the same once more (never shown), lambda_min over 1/U (Planck), the
// transmission series (Transmission), 1/sqrt(lambda_K) over Z (Moseley).
std::vector<TCurveSlot> CurveLayout(const TXRayDocument &doc);
// Brings Curves into Layout index by index, creating only what is missing
// (curves that lost a channel are deleted first):
// where the curve has another Y channel an empty entry is inserted (the
// later curves move up), and an empty entry or one with another X channel
// gets a new curve of Host. Curves that fit stay with their settings (and
// their evaluations); curves left over past the layout's end are deleted.
// Each curve is made visible on its own tab only. Returns how many curves
// were made.
int ArrangeCurves(TCurves *curves, TCurveHost *host, const std::vector<TCurveSlot> &layout, int tab);

// What an evaluation gives the experiments.
enum class TExperimentResult {
  None,            // nothing
  LambdaMin,       // x-on-y line fit over n·lambda of a rate series: lambda_min at its voltage
  KEdge,           // x mean value over n·lambda of a transmission series: lambda_K
  PlanckConstant,  // line fit of lambda_min over 1/U: h from the slope
  RydbergConstant  // x-on-y line fit over Z: R from the slope, sigma_K from the intercept
};
TExperimentResult ExperimentResultOf(const TEvaluation *evaluation);

// Takes up the result of a new evaluation: lambda_min goes into the row of
// the Planck table that holds the series' voltage (else the first empty
// row, else a new one), lambda_K into the first empty row of the Moseley
// table (else a new one). Status becomes the new status line where the
// result changes it (else it is left alone), built from the evaluation's
// own numbers and result text. A result that is not a finite number changes
// nothing.
TExperimentResult TakeEvaluationResult(TXRayDocument &doc, const TEvaluation *evaluation, AnsiString &status);
