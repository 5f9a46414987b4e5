// Fitted curves loaded from evaluation lines: every kind stores back the
// line it was read from, the runs they are drawn over (the drawing ranges
// of parabola and hyperbola, the envelope's mirror, the classes of the
// distributions), the hit tests, runs over ranges too wide or too fine to
// step through, and a drawing that leaves the channels and the stored line
// as they were.
#include "CurveFits.h"
#include "CurveFitPlot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using Plot = TCurveFitPlot;

std::vector<TPoint> OnlyLine(TCurveFit &F) {
  TEvaluationShape s;
  F.GetShape(s);
  EXPECT_EQ(s.Lines.size(), 1u);
  return s.Lines.empty() ? std::vector<TPoint>() : s.Lines[0];
}

}  // namespace

TEST(CurveFitFile, EveryKindStoresBackTheLineItWasReadFrom) {
  struct Case {
    const char *line;
    const char *className;
  } cases[] = {
      {"30 0 C1 0 1 0.5 -2 3", "TParabolaFit"},
      {"31 0 C2 0 1 0.0000125 0 0", "TParabolaFitOrigin"},
      {"40 0 C3 0 1 12.5 -0.001", "THyperbola1Fit"},
      {"41 -1 C0 1 0 3 4", "THyperbola2Fit"},
      {"42 0 C4 0 1 2 0.75 1", "TEnvelopFit"},
      {"43 0 C5 0 1 1000 4.5 0", "TPoissonFit"},
      {"44 0 C6 0 1 250 5 1.5", "TGaussFit"},
      {"45 0 C7 0 1 -3 1E20 0.1", "TExpFit"},
  };
  for (const Case &c : cases) {
    Plot p;
    TEvaluations list(&p.host);
    const AnsiString block = AnsiString("1\r\n") + c.line + "\r\n";
    TTextFile in(block);
    list.LoadFromFile(in, &p.channels);
    ASSERT_EQ(list.Count(), 1) << c.line;
    EXPECT_EQ(list.Items(0)->ClassName(), c.className);
    TTextFile out;
    list.SaveToFile(out, &p.channels);
    EXPECT_EQ(out.Text(), block);
  }
  // A line short of its fields is skipped like any broken line.
  Plot p;
  EXPECT_EQ(p.Load("40 0 C1 0 1 2"), nullptr);
  EXPECT_EQ(p.Load("45 0 C1 0 1 1 x 2"), nullptr);
}

TEST(CurveFitRun, StepsFromIndexesAndAlwaysEnds) {
  struct Case {
    double first, last, step;
    size_t count;  // 0: no run at all
    double front, back;
  } cases[] = {
      {0, 10, 0.1, 103, -0.1, 10.1},
      {10, 0, -0.1, 103, 10.1, -0.1},
      {5, 5, 0, 1, 5, 5},
      // A step below the resolution of the X values still moves on.
      {1e17, 1e17 + 6400, 64, 103, 1e17 - 64, 1e17 + 6464},
      {0, 1e308, 1e306, 103, -1e306, 1.01e308},
      {0, 1, 1e-9, 0, 0, 0},  // far more samples than any drawing needs
      {0, std::nan(""), 0.1, 0, 0, 0},
      {0, 1, std::numeric_limits<double>::infinity(), 0, 0, 0},
  };
  for (const Case &c : cases) {
    std::vector<double> xs = TCurveFit::RunValues(c.first, c.last, c.step);
    ASSERT_EQ(xs.size(), c.count) << c.first << " " << c.last << " " << c.step;
    if (!c.count) continue;
    EXPECT_DOUBLE_EQ(xs.front(), c.front);
    EXPECT_NEAR(xs.back(), c.back, std::fabs(c.step) * 1e-6 + std::fabs(c.back) * 1e-15);
  }
}

TEST(CurveFitDrawing, ParabolaAndHyperbolaRanges) {
  struct Case {
    const char *line;
    double x0, x1;        // the X channel's range (Y 0..10)
    double first, last;   // the X of the first and last drawn point
  } cases[] = {
      // A vanishing A: over the X range.
      {"30 0 C1 0 1 1E-11 1 0", 0, 10, -0.1, 10.1},
      // y = x^2 reaches Y 10 at +-sqrt(10), whatever the X range.
      {"30 0 C1 0 1 1 0 0", -100, 100, -std::sqrt(10.0) * 1.02, std::sqrt(10.0) * 1.02},
      // The vertex beyond both Y limits (t1 and t2 negative).
      {"31 0 C1 0 1 1 0 20", 0, 10, -0.1, 10.1},
      // Only one side of x = 0, two steps away from it.
      {"40 0 C1 0 1 1 0", -10, 10, 0.1, 10.1},
      // (the last point is the first at or beyond -0.198 + 0.099).
      {"41 0 C1 0 1 1 0", -10, -0.1, -10.099, -0.001},
  };
  for (const Case &c : cases) {
    Plot p(c.x0, c.x1, 0, 10);
    auto fit = p.Load(c.line);
    ASSERT_NE(fit, nullptr) << c.line;
    std::vector<TPoint> line = OnlyLine(*fit);
    ASSERT_GE(line.size(), 100u) << c.line;
    double y;
    ASSERT_TRUE(fit->FitValue(0, c.first, y));
    EXPECT_EQ(line.front(), p.Pixel(c.first, y)) << c.line;
    ASSERT_TRUE(fit->FitValue(0, c.last, y));
    EXPECT_EQ(line.back().X, p.Pixel(c.last, y).X) << c.line;
  }
}

TEST(CurveFitDrawing, ExponentialsAndTheirEnvelope) {
  Plot p(0, 10, -5, 5);
  auto env = p.Load("42 0 C1 0 1 4 2 0.5");
  auto exp = p.Load("45 0 C1 0 1 4 2 0.5");
  TEvaluationShape s;
  env->GetShape(s);
  ASSERT_EQ(s.Lines.size(), 2u);
  ASSERT_EQ(s.Lines[0].size(), s.Lines[1].size());
  const int mid = p.Pixel(0, 0.5).Y;  // the pixel row of y = C
  for (size_t i = 0; i < s.Lines[0].size(); ++i) {
    EXPECT_EQ(s.Lines[0][i].X, s.Lines[1][i].X);
    EXPECT_NEAR(s.Lines[0][i].Y + s.Lines[1][i].Y, 2 * mid, 1);
  }
  EXPECT_EQ(OnlyLine(*exp), s.Lines[0]);
  // Parameters that give no value draw nothing, and a value that overflows
  // breaks the line instead of drawing a wrong one.
  TEvaluationShape none;
  p.Load("45 0 C1 0 1 4 0 0.5")->GetShape(none);
  EXPECT_TRUE(none.Lines.empty());
  p.Range(-1000, 10, -5, 5);
  TEvaluationShape broken;
  p.Load("45 0 C1 0 1 4 1 0")->GetShape(broken);
  ASSERT_EQ(broken.Lines.size(), 1u);
  EXPECT_LT(broken.Lines[0].size(), 103u);
  EXPECT_GT(broken.Lines[0].size(), 2u);
}

TEST(CurveFitDrawing, DistributionsDrawTheClassesAboveTheThreshold) {
  // Poisson with mean 3 over X -5..20 in classes of 1: nothing for negative
  // X, and each drawn class above e^-3.
  Plot p(-5, 20, 0, 100);
  p.x->Setdt(1);
  auto poisson = p.Load("43 0 C1 0 1 100 3 0");
  std::vector<TPoint> line = OnlyLine(*poisson);
  std::vector<double> ks = dynamic_cast<TPoissonGaussFit &>(*poisson).DrawnClasses(0, 20, 1);
  ASSERT_EQ(line.size(), ks.size());
  EXPECT_EQ(ks.front(), 0);
  double sum = 0;
  for (double k = 0; k <= 40; ++k) {
    const double v = 100 * std::exp(-3 + k * std::log(3.0) - std::lgamma(k + 1));
    sum += v;
    const bool drawn = std::find(ks.begin(), ks.end(), k) != ks.end();
    EXPECT_EQ(drawn, v > std::exp(-3.0) && k <= 20) << k;
  }
  EXPECT_NEAR(sum, 100, 1e-9);
  EXPECT_EQ(line[3], p.Pixel(3, 100 * std::exp(-3 + 3 * std::log(3.0) - std::log(6.0))));

  // Gauss: the classes around the mean, symmetric.
  Plot g(0, 100, 0, 100);
  g.x->Setdt(2);
  auto gauss = g.Load("44 0 C1 0 1 500 50 4");
  std::vector<double> gk = dynamic_cast<TPoissonGaussFit &>(*gauss).DrawnClasses(0, 50, 2);
  ASSERT_FALSE(gk.empty());
  EXPECT_EQ(gk.front() + gk.back(), 50);  // centred on class 25 (x = 50)
  // Spread 0 or a negative count give nothing to draw.
  TEvaluationShape none;
  g.Load("44 0 C1 0 1 500 50 0")->GetShape(none);
  EXPECT_TRUE(none.Lines.empty());
  g.Load("43 0 C1 0 1 -5 50 0")->GetShape(none);
  EXPECT_TRUE(none.Lines.empty());
}

TEST(CurveFitDrawing, ClassCountsAreCapped) {
  // Classes of 1e-9 over a range of 1e6: far too many to visit.
  struct Case {
    const char *line;
  } cases[] = {{"43 0 C1 0 1 1E20 5E5 0"}, {"44 0 C1 0 1 1E20 5E5 1E5"}, {"44 0 C1 0 1 1E300 5E5 1E6"}};
  for (const Case &c : cases) {
    Plot p(0, 1e6, 0, 1e20);
    p.x->Setdt(1e-9);
    auto fit = p.Load(c.line);
    ASSERT_NE(fit, nullptr);
    TEvaluationShape s;
    fit->GetShape(s);
    ASSERT_EQ(s.Lines.size(), 1u) << c.line;
    EXPECT_LE(s.Lines[0].size(), static_cast<size_t>(TPoissonGaussFit::MaxClasses));
    EXPECT_GT(s.Lines[0].size(), 1000u);
  }
}

TEST(CurveFitDrawing, PaintingLeavesTheChannelAndTheLineAsTheyWere) {
  // A Gauss fit on a channel without a class width is drawn in classes of
  // 1; the channel keeps its width of 0 and the file its line.
  Plot p(0, 20, 0, 50);
  p.x->Setdt(0);
  TEvaluations list(&p.host);
  const AnsiString block = "1\r\n44 0 C1 0 1 100 10 2\r\n";
  TTextFile in(block);
  list.LoadFromFile(in, &p.channels);
  ASSERT_EQ(list.Count(), 1);
  TEvaluationShape s;
  list.Items(0)->GetShape(s);
  ASSERT_EQ(s.Lines.size(), 1u);
  EXPECT_EQ(s.Lines[0][0].X, p.Pixel(4, 0).X);  // classes of 1 from x = 4
  EXPECT_EQ(p.x->dt(), 0);
  TTextFile out;
  list.SaveToFile(out, &p.channels);
  EXPECT_EQ(out.Text(), block);
}

TEST(CurveFitHitTest, NearTheFunctionAtTheMouseColumn) {
  struct Case {
    const char *line;
    double x;     // where the mouse is, on the function unless off
    int off;      // pixels above the function
    bool hit;
  } cases[] = {
      {"30 0 C1 0 1 0.1 0 1", 0.5, 0, true},
      {"30 0 C1 0 1 0.1 0 1", 0.5, 4, true},
      {"30 0 C1 0 1 0.1 0 1", 0.5, 6, false},
      {"40 0 C1 0 1 10 0", 5, 0, true},
      {"45 0 C1 0 1 8 3 1", 2, 2, true},
      // The envelope is hit on its mirror curve too.
      {"42 0 C1 0 1 -8 3 5", 2, 0, true},
      // Distributions are never hit.
      {"44 0 C1 0 1 100 5 1", 5, 0, false},
      {"43 0 C1 0 1 100 5 0", 5, 0, false},
  };
  for (const Case &c : cases) {
    Plot p(0, 10, 0, 10);
    p.x->Setdt(1);
    auto fit = p.Load(c.line);
    ASSERT_NE(fit, nullptr);
    double y = 0;
    fit->FitValue(fit->BranchCount() - 1, c.x, y);
    TPoint at = p.Pixel(c.x, y);
    at.Y -= c.off;
    TEditEvent edit;
    EXPECT_EQ(fit->HitTest(at, edit), c.hit) << c.line << " at " << c.x;
  }
  // The hyperbola is not hit where a column's X is 0; a fit without a
  // curve, or on a hidden one, neither draws nor is hit.
  Plot p(-10, 10, -10, 10);
  auto hyp = p.Load("40 0 C1 0 1 0 1");
  TEditEvent edit;
  EXPECT_FALSE(hyp->HitTest(p.Pixel(0, 1), edit));
  EXPECT_TRUE(hyp->HitTest(p.Pixel(5, 1), edit));
  auto loose = p.Load("45 -1 C1 0 1 1 1 0");
  ASSERT_NE(loose, nullptr);
  TEvaluationShape s;
  loose->GetShape(s);
  EXPECT_TRUE(s.Lines.empty());
  EXPECT_FALSE(loose->HitTest(p.Pixel(1, std::exp(-1.0)), edit));
  p.curve->SetVisible(false);
  EXPECT_FALSE(hyp->HitTest(p.Pixel(5, 1), edit));
}
