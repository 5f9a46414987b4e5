// The free fit: a formula over x and the parameters A to D, loaded from its
// evaluation line and stored back as it was, drawn over the visible part of
// the X range with gaps where the formula has no value, and hit near its
// line.
#include "FreeFit.h"

#include "CurveFitPlot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Plot = TCurveFitPlot;

TFreeFit *LoadFree(Plot &P, const AnsiString &Line) { return dynamic_cast<TFreeFit *>(P.Load(Line)); }

std::vector<std::vector<TPoint>> Lines(TCurveFit &F) {
  TEvaluationShape s;
  F.GetShape(s);
  return s.Lines;
}

AnsiString Stored(TFreeFit &F, Plot &P) {
  TTextFile out;
  F.Store(out, &P.channels);
  return out.Text();
}

}  // namespace

TEST(FreeFitFile, LinesStoreBackAsTheyWereReadAndFaultyFormulasAreSkipped) {
  struct {
    const char *Line;
    const char *Stored;  // nil: skipped
  } cases[] = {
      {"46 0 C1 0 1 1 0.5 0 0 A*exp(-x/B)+C", "46 0 C1 0 1 1 0.5 0 0 A*exp(-x/B)+C"},
      {"46 0 C2 0 1 2 1 0 0 \t  A*x + B  ; keeps case and blanks", "46 0 C2 0 1 2 1 0 0 A*x + B  ; keeps case and blanks"},
      {"46 0 C2 0 1 2.50 1E3 -0 0 a*X", nullptr},  // a and X are not names here
      {"46 0 C2 0 1 2.50 1E3 -0 0 A*x", "46 0 C2 0 1 2.5 1000 0 0 A*x"},
      {"46 0 C1 0 1 0 0 0 0 SQR(x)+D", "46 0 C1 0 1 0 0 0 0 SQR(x)+D"},
      {"46 0 C1 0 1 1 0 0 0 A*y", nullptr},
      {"46 0 C1 0 1 1 0 0 0 time+x", nullptr},
      {"46 0 C1 0 1 1 0 0 0 old+x", nullptr},
      {"46 0 C1 0 1 1 0 0 0 (x+1", nullptr},
      {"46 0 C1 0 1 1 0 0 x", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Line);
    Plot p;
    TFreeFit *f = LoadFree(p, c.Line);
    if (!c.Stored) {
      EXPECT_EQ(f, nullptr);
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Stored(*f, p), AnsiString(c.Stored) + "\r\n");
  }
  Plot p;
  TFreeFit *f = LoadFree(p, "46 0 C1 0 1 1 0.5 0 0 A*exp(-x/B)+C");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->FormulaParser()->ParamList(), "(x,A,B,C,D)");
  EXPECT_DOUBLE_EQ(f->Evaluate(1), std::exp(-2.0));
  f = LoadFree(p, "46 0 C1 0 1 0 0 0 0 SQR(x)");
  EXPECT_THROW(f->Evaluate(-1), EParserError);
}

TEST(FreeFitDrawing, SamplesThePixelColumnsOfTheVisibleRangeWithGaps) {
  struct {
    int Width;
    double ZoomMin, ZoomMax;
    double X0, X1;
    int Samples;  // every sample on the line
  } cases[] = {
      {600, 0, 1, 0, 10, 603},      // one sample per pixel column
      {400, 0, 1, 0, 10, 503},      // narrow: 500 samples
      {800, 0.2, 0.5, 2, 5, 803},   // the zoom window's part of the range
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Width);
    Plot p(0, 10, 0, 30);
    p.host.clientWidth = c.Width;
    p.host.zoomXMin = c.ZoomMin;
    p.host.zoomXMax = c.ZoomMax;
    TFreeFit *f = LoadFree(p, "46 0 C1 0 1 2 1 0 0 A*x+B");
    ASSERT_NE(f, nullptr);
    auto lines = Lines(*f);
    ASSERT_EQ(lines.size(), 1u);
    // The pixels of y = 2x + 1 from one step before the range to one after.
    const double step = (c.X1 - c.X0) / (c.Width >= 500 ? c.Width : 500);
    // (the last sample is the first at or past the end; rounding may add one)
    const int n = static_cast<int>(lines[0].size());
    EXPECT_NEAR(n, c.Samples, 1);
    for (int i = 0; i < n; i += 50) {
      const double x = c.X0 - step + i * step;
      EXPECT_EQ(lines[0][static_cast<size_t>(i)], p.Pixel(x, 2 * x + 1)) << i;
    }
    const double last = c.X0 - step + (n - 1) * step;
    EXPECT_GE(last, c.X1 + step * 0.999);
    EXPECT_EQ(lines[0].back(), p.Pixel(last, 2 * last + 1));
  }

  // Where the formula has no value the drawing has a gap, never a line
  // across it: the root draws only the right half of -1..1, the root of
  // x^2 - 0.25 both ends.
  Plot p(-1, 1, -1, 1);
  TFreeFit *root = LoadFree(p, "46 0 C1 0 1 0 0 0 0 sqr(x)");
  auto lines = Lines(*root);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].front().X, p.Pixel(0, 0).X);
  TFreeFit *ends = LoadFree(p, "46 0 C1 0 1 0.25 0 0 0 SQR(x^2-A)");
  EXPECT_EQ(Lines(*ends).size(), 2u);
  TFreeFit *none = LoadFree(p, "46 0 C1 0 1 0 0 0 0 1/A");
  EXPECT_TRUE(Lines(*none).empty());

  // A range too fine to step through with doubles still ends.
  Plot huge(1e15, 1e15 + 1e-3, 0, 10);
  TFreeFit *flat = LoadFree(huge, "46 0 C1 0 1 0 0 0 0 5");
  for (const auto &l : Lines(*flat)) EXPECT_LE(l.size(), 503u);
}

TEST(FreeFitDrawing, HitsNearItsLineAndDrawingChangesNothingStored) {
  Plot p(0, 10, 0, 30);
  TFreeFit *f = LoadFree(p, "46 0 C1 0 1 2 1 0 0 A*x+B");
  ASSERT_NE(f, nullptr);
  const AnsiString before = Stored(*f, p);
  TEditEvent edit;
  EXPECT_TRUE(f->HitTest(p.Pixel(5, 11), edit));
  TPoint off = p.Pixel(5, 11);
  off.Y += 20;
  EXPECT_FALSE(f->HitTest(off, edit));
  Lines(*f);
  EXPECT_EQ(Stored(*f, p), before);
  EXPECT_EQ(f->Parameters()->Items(1)->Value(), 2);
  // A formula without a value at the mouse is no hit.
  TFreeFit *root = LoadFree(p, "46 0 C1 0 1 0 0 0 0 SQR(x-6)");
  EXPECT_FALSE(root->HitTest(p.Pixel(5, 0), edit));
}
