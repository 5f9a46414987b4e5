// Drawing one curve onto a canvas of its diagram: the point loop with dots,
// bars, markers, connecting lines with their gap rules, Akima and sinc
// interpolation and the spectral fill, the series colour change at every
// gap, the highlighted range, and full and incremental paints.
//
// Dense data is thinned where the picture stays the same: a line run keeps
// of the points that fall into one pixel column only the first, the lowest,
// the highest and the last (the line covers the same pixels), an Akima
// segment inside one column adds only its lowest and highest point (none
// where its Bezier points stay within the column), and a dot or marker is
// not drawn again on a pixel it already covers (unless drawing a pixel
// twice differs from drawing it once in the pen's mode). Markers on an
// image are drawn once and copied to their places (TMarkStamps). Sinc
// segments are interpolated in full (their overshoot between the points of
// one column shows in the picture); their ten sums take five two-lane
// additions a window row, and their points go through the same thinning.
#include "Curves.h"
#include "Formatting.h"
#include "Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Everything the point loop needs to place a data pair, fixed for one call.
struct TPlacer {
  const TCurve &Curve;
  bool XLog, YLog, Polar, Math;
  double RMin;
  TScaleMap X, Y;

  explicit TPlacer(const TCurve &c, int scrollX, int scrollY)
      : Curve(c),
        XLog(false), YLog(false), Polar(false), Math(true), RMin(0),
        X{c.XFactor(), c.XOffset(), static_cast<double>(scrollX)},
        Y{c.YFactor(), c.YOffset(), static_cast<double>(scrollY)} {
    TCurveHost *d = c.Diagram();
    Polar = d && d->PolarChannel();
    Math = !d || d->PolarMathDirection();
    XLog = !Polar && c.XAxis()->LogScale();
    YLog = c.YAxis()->LogScale();
    RMin = c.YAxis()->Min();
  }
  // The last pixel a map gave, with the open range of unrounded pixels
  // that round to it: dense data fall into the same column again and
  // again, and the rounding is the dearer part of placing them.
  struct TLastPixel {
    double Lo = 1, Hi = 0;
    int Pixel = 0;
  };
  static int PixelOf(const TScaleMap &m, double v, TLastPixel &last) {
    const double p = m.Factor * v + m.Offset - m.Shift;  // as TScaleMap::Pixel
    if (p > last.Lo && p < last.Hi) return last.Pixel;
    const int r = m.Pixel(v);
    if (m.Factor != 0 && r > -TScaleMap::PixelLimit && r < TScaleMap::PixelLimit) {
      last.Pixel = r;
      last.Lo = r - 0.5;
      last.Hi = r + 0.5;
    }
    return r;
  }
  mutable TLastPixel LastX, LastLeft, LastRight;
  // The column of X in a cartesian diagram; Right tells the right edges
  // of bars from the left ones, each remembering its last column.
  int PlaceX(double x, bool Right) const {
    return PixelOf(X, XLog ? LogValue(x) : x, Right ? LastRight : LastLeft);
  }
  TPoint Place(double x, double y) const {
    if (XLog) x = LogValue(x);
    if (YLog) y = LogValue(y);
    if (Polar) PolarToCartesianValues(x, y, RMin, Math);
    return TPoint(PixelOf(X, x, LastX), Y.Pixel(y));
  }
};

// A line run as a polyline, thinned to four points per pixel column.
class TLineRun {
public:
  explicit TLineRun(TCanvas *canvas) : FCanvas(canvas) {}
  ~TLineRun() = default;

  bool Empty() const { return FPoints.empty() && !FOpen; }
  // The start of a run at P: a single pixel beside it.
  void Start(const TPoint &P) {
    Flush();
    Push(TPoint(P.X + 1, P.Y));
    Push(P);
  }
  void LineTo(const TPoint &P) { Push(P); }
  // Whether the points of column X are being gathered: then more points in
  // it only count by their lowest and highest one.
  bool OpenAt(int X) const { return FOpen && FColX == X; }
  // Whether the column gathered spans at least Lo..Hi.
  bool Spans(double Lo, double Hi) const { return FOpen && Lo >= FMin.Y && Hi <= FMax.Y; }
  // Whether the column with End added spans all that rounds from Lo..Hi
  // (with room for the last bits of the arithmetic).
  bool SpansRounded(const TPoint &End, double Lo, double Hi) const {
    return FOpen && Lo > std::min(FMin.Y, End.Y) - 0.25 && Hi < std::max(FMax.Y, End.Y) + 0.25;
  }
  // Draws what is held.
  void Flush() {
    CloseColumn();
    if (FPoints.size() >= 2) FCanvas->Polyline(FPoints);
    FPoints.clear();
    FOpen = false;
  }

private:
  void Push(const TPoint &P) {
    if (FOpen && P.X == FColX) {
      if (P.Y < FMin.Y) FMin = P;
      if (P.Y > FMax.Y) FMax = P;
      FLast = P;
      FCount++;
      return;
    }
    CloseColumn();
    FOpen = true;
    FColX = P.X;
    FFirst = FMin = FMax = FLast = P;
    FCount = 1;
  }
  void CloseColumn() {
    if (!FOpen) return;
    auto add = [this](const TPoint &p) {
      if (FPoints.empty() || FPoints.back() != p) FPoints.push_back(p);
    };
    add(FFirst);
    if (FCount > 1) {
      // First, lowest, highest, last: the vertical strokes between them
      // cover the column from the lowest to the highest point, as the whole
      // chain does.
      if (FMin.Y < FFirst.Y || FMax.Y > FFirst.Y) {
        bool downFirst = FLast.Y >= FFirst.Y;  // end on the side of the last point
        add(downFirst ? FMin : FMax);
        add(downFirst ? FMax : FMin);
      }
      add(FLast);
    }
    FOpen = false;
  }

  TCanvas *FCanvas;
  std::vector<TPoint> FPoints;
  bool FOpen = false;
  int FColX = 0;
  int FCount = 0;
  TPoint FFirst, FMin, FMax, FLast;
};

// Pixels of the current column already covered by a dot or marker.
class TPixelMemo {
public:
  bool Seen(const TPoint &P) {
    if (P.X != FColumn || !FOpen) {
      FOpen = true;
      FColumn = P.X;
      if (++FStamp == 0) {
        std::fill(FStamps.begin(), FStamps.end(), 0u);
        FStamp = 1;
      }
    }
    uint32_t &s = FStamps[static_cast<size_t>(P.Y + TScaleMap::PixelLimit)];
    if (s == FStamp) return true;
    s = FStamp;
    return false;
  }
  void Reset() { FOpen = false; }

private:
  std::vector<uint32_t> FStamps = std::vector<uint32_t>(2 * TScaleMap::PixelLimit + 1, 0u);
  uint32_t FStamp = 0;
  int FColumn = 0;
  bool FOpen = false;
};

// Filled bars of one pixel column (the same left and right edge and base):
// every bar of the group lies inside the highest or the lowest one, so only
// those two are drawn.
class TBarGroup {
public:
  explicit TBarGroup(TCanvas *canvas) : FCanvas(canvas) {}
  void Add(const TPoint c[4]) {
    const int xl = c[0].X, xr = c[3].X, base = c[0].Y, top = c[1].Y;
    if (FOpen && xl == FXl && xr == FXr && base == FBase && c[1].X == xl && c[2].X == xr) {
      FUp = std::min(FUp, top);
      FDown = std::max(FDown, top);
      return;
    }
    Flush();
    FOpen = true;
    FXl = xl;
    FXr = xr;
    FBase = base;
    FUp = FDown = top;
    if (c[1].X != xl || c[2].X != xr || c[3].Y != base) {
      // Not a plain column bar: drawn as it is.
      FOpen = false;
      Draw(c);
    }
  }
  void Flush() {
    if (!FOpen) return;
    FOpen = false;
    if (FUp < FBase && FDown > FBase) {
      DrawTop(FUp);
      DrawTop(FDown);
    } else {
      DrawTop(FDown > FBase ? FDown : FUp);
    }
  }

private:
  void DrawTop(int top) {
    TPoint c[4] = {{FXl, FBase}, {FXl, top}, {FXr, top}, {FXr, FBase}};
    Draw(c);
  }
  void Draw(const TPoint c[4]) {
    TBrush *br = FCanvas->Brush();
    const TColor old = br->Color();
    br->SetColor(FCanvas->Pen()->Color());
    FCanvas->Polygon(c, 4);
    br->SetColor(old);
  }
  TCanvas *FCanvas;
  bool FOpen = false;
  int FXl = 0, FXr = 0, FBase = 0, FUp = 0, FDown = 0;
};

// The weights sin(pi t) / (pi t) of the sinc segments, t = k/10 - m for the
// sub-steps k = 1..10 and the window offsets m = -49..51.
// Stored by offset, so that one pass over a window adds to all ten sums.
struct TSincWeights {
  // Pairs of sub-steps, so that the ten sums are five two-lane additions.
  using Pair = double __attribute__((vector_size(16)));
  Pair W[101][5];
  TSincWeights() {
    for (int k = 1; k <= 10; ++k)
      for (int m = -49; m <= 51; ++m) {
        const double t = k / 10.0 - m;
        W[m + 49][(k - 1) / 2][(k - 1) % 2] = std::fabs(t) <= 0.001 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
      }
  }
};

// Clears the upper halves of the vector registers where the processor has
// them. Code outside (Qt's painting, the C library) may leave them in use;
// the sums below are built for the narrower instructions, which then run at
// a fraction of their speed until the state is cleared.
inline void ClearUpperVectorState() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool wide = __builtin_cpu_supports("avx");
  if (wide) asm volatile("vzeroupper");
#endif
}

// The markers, in the order of the series colours of the automatic marks.
enum { mkSquare, mkTriangle, mkCircle, mkDiamond };

// Marker Kind of size B around (X, Y): outlines in the pen.
void DrawMarker(TCanvas *Canvas, int Kind, int B, int X, int Y) {
  switch (Kind) {
    case mkSquare: {
      TPoint q[5] = {{X - B, Y - B}, {X + B, Y - B}, {X + B, Y + B}, {X - B, Y + B}, {X - B, Y - B}};
      Canvas->Polyline(q, 5);
      break;
    }
    case mkTriangle: {
      TPoint q[4] = {{X - 3 * B / 2, Y + 6 * B / 7}, {X + 3 * B / 2, Y + 6 * B / 7}, {X, Y - 7 * B / 4},
                     {X - 3 * B / 2, Y + 6 * B / 7}};
      Canvas->Polyline(q, 4);
      break;
    }
    case mkCircle: {
      TBrush *br = Canvas->Brush();
      TBrushStyle old = br->Style();
      br->SetStyle(bsClear);
      Canvas->Ellipse(X - B, Y - B, X + B + 1, Y + B + 1);
      br->SetStyle(old);
      break;
    }
    case mkDiamond: {
      const int c = 7 * B / 5;
      TPoint q[5] = {{X - c, Y}, {X, Y - c}, {X + c, Y}, {X, Y + c}, {X - c, Y}};
      Canvas->Polyline(q, 5);
      break;
    }
    default: break;
  }
}

// Whether drawing the same pixels twice in mode M gives what drawing them
// once gives (so a pixel already drawn need not be drawn again).
bool Idempotent(TPenMode m) {
  switch (m) {
    case pmBlack: case pmWhite: case pmNop: case pmCopy: case pmNotCopy:
    case pmMerge: case pmMask: case pmMergeNotPen: case pmMaskNotPen:
      return true;
    default:
      // XOR, NOT and the modes that combine the pen with the inverted
      // screen depend on what a first drawing left.
      return false;
  }
}

// The cubic through Q3 and Q4 with Akima's tangents, per coordinate.
struct TAkima {
  double a0, a1, a2, a3;
  TAkima(double q1, double q2, double q3, double q4, double q5, double q6) {
    double d1 = q2 - q1, d2 = q3 - q2, d3 = q4 - q3, d4 = q5 - q4, d5 = q6 - q5;
    double w1 = std::fabs(d4 - d3), w2 = std::fabs(d2 - d1);
    double t3 = w1 + w2 == 0 ? (d2 + d3) / 2 : (w1 * d2 + w2 * d3) / (w1 + w2);
    double v1 = std::fabs(d5 - d4), v2 = std::fabs(d3 - d2);
    double t4 = v1 + v2 == 0 ? (d3 + d4) / 2 : (v1 * d3 + v2 * d4) / (v1 + v2);
    a0 = q3;
    a1 = t3;
    a2 = 3 * (q4 - q3) - 2 * t3 - t4;
    a3 = t3 + t4 - 2 * (q4 - q3);
  }
  double At(double t) const { return ((a3 * t + a2) * t + a1) * t + a0; }
};

struct TQ {
  double X, Y;
};

// The most sub-segments one interpolated segment gets.
constexpr int MaxSubSegments = 10000;

void DrawAkimaSegment(TLineRun &run, const TQ q[6]) {
  const TPoint end(static_cast<int>(q[3].X), static_cast<int>(q[3].Y));
  // All six points in one column: x stays in it for the whole segment.
  const bool oneColumn = q[0].X == q[3].X && q[1].X == q[3].X && q[2].X == q[3].X && q[4].X == q[3].X &&
                         q[5].X == q[3].X;
  if (oneColumn && run.OpenAt(end.X)) {
    // The tangents are weighted means of the neighbouring differences, and
    // the cubic stays within its Bezier points Q3, Q3 + t3/3, Q4 - t4/3, Q4.
    // Where these lie within the column nothing between the ends shows.
    const double d2 = q[2].Y - q[1].Y, d3 = q[3].Y - q[2].Y, d4 = q[4].Y - q[3].Y;
    const double lo = std::min({q[2].Y, q[3].Y, q[2].Y + std::min(d2, d3) / 3, q[3].Y - std::max(d3, d4) / 3});
    const double hi = std::max({q[2].Y, q[3].Y, q[2].Y + std::max(d2, d3) / 3, q[3].Y - std::min(d3, d4) / 3});
    if (run.SpansRounded(end, lo, hi)) {
      run.LineTo(end);
      return;
    }
  }
  double dx = std::fabs(q[3].X - q[2].X), dy = std::fabs(q[3].Y - q[2].Y);
  // The smaller of 10 / (dx + 1) and 10 / (dy + 1), with one division.
  double h = 10 / (std::max(dx, dy) + 1);
  // About one sub-segment per 10 pixels: the parameters h, 2h, ... below 1,
  // counted rather than summed.
  int steps = static_cast<int>(std::ceil(1 / h)) - 1;
  steps = std::clamp(steps, 0, MaxSubSegments);
  if (steps == 0) {
    // Closer than 10 pixels: the segment is a straight line.
    run.LineTo(TPoint(static_cast<int>(q[3].X), static_cast<int>(q[3].Y)));
    return;
  }
  TAkima ay(q[0].Y, q[1].Y, q[2].Y, q[3].Y, q[4].Y, q[5].Y);
  if (oneColumn && run.OpenAt(end.X)) {
    // The whole segment runs down the column the run is in: of its points
    // only the lowest and the highest can add to the picture. Rounding and
    // clamping keep the order, so they are found before rounding.
    double lo = 0, hi = 0;
    bool any = false;
    for (int k = 1; k <= steps; ++k) {
      double t = k * h;
      if (t >= 1) break;
      const double y = ay.At(t);
      if (!any || y < lo) lo = y;
      if (!any || y > hi) hi = y;
      any = true;
    }
    if (any && !run.Spans(lo, hi)) {
      run.LineTo(TPoint(end.X, static_cast<int>(Round(std::clamp(lo, -32000.0, 32000.0)))));
      run.LineTo(TPoint(end.X, static_cast<int>(Round(std::clamp(hi, -32000.0, 32000.0)))));
    }
    run.LineTo(end);
    return;
  }
  TAkima ax(q[0].X, q[1].X, q[2].X, q[3].X, q[4].X, q[5].X);
  for (int k = 1; k <= steps; ++k) {
    double t = k * h;
    if (t >= 1) break;
    run.LineTo(TPoint(static_cast<int>(Round(std::clamp(ax.At(t), -32000.0, 32000.0))),
                      static_cast<int>(Round(std::clamp(ay.At(t), -32000.0, 32000.0)))));
  }
  run.LineTo(TPoint(static_cast<int>(q[3].X), static_cast<int>(q[3].Y)));
}

}  // namespace

void TCurve::PaintPoints(TCanvas *Canvas, int First, int Last, TColor Color, bool Store) {
  if (!FXAxis || !FYAxis || !Canvas) return;
  TChannel *const xa = FXAxis, *const ya = FYAxis;
  const int b = Canvas->TextHeight("0") / 4;
  TPen *pen = Canvas->Pen();
  if (PaletteIndex(pen->Color()) >= 0) pen->SetColor(Color);
  const bool polar = FDiagram && FDiagram->PolarChannel();
  const TPlacer place(*this, FDiagram ? FDiagram->ScrollX() : 0, FDiagram ? FDiagram->ScrollY() : 0);
  const bool lines = (FStyle & cstLines) && (!(FStyle & cstBars) || polar);
  const bool measuring = (FStyle & cstMeasurement) != 0;
  const bool akima = (FStyle & cstAkima) && !measuring;
  const bool sinc = !akima && (FStyle & cstSinc) && !measuring;
  const bool bars = (FStyle & cstBars) && !polar;
  const bool rainbow = (FStyle & cstRainbow) && xa->Units() == "nm";
  const bool memo = Idempotent(pen->Mode());
  // The bar width is decided once for the whole call.
  double barWidth = 0;
  if (bars) {
    barWidth = FAutoBarWidth ? SmallestXStep() : FDefaultBarWidth;
    FBarWidth = barWidth;
  }
  TLineRun run(Canvas);
  // Kept between calls (the drawing runs on the GUI thread only): every
  // call starts a new column stamp, so nothing of an earlier call counts.
  static TPixelMemo seen;
  seen.Reset();
  const bool marks = (FStyle & (cstDots | cstMarkers)) != 0;
  bool havePrev = false;  // a point was drawn in this call
  bool newRun = true;     // the next point starts a run
  TPoint prev;
  std::vector<TPoint> barPoly, lastBar;
  TBarGroup barGroup(Canvas);
  // The markers, pre-drawn with the pen of the current series where the
  // canvas allows; drawn out before every change of colour.
  std::optional<TMarkStamps> stamps;
  int markIds[4] = {0, 0, 0, 0};
  // The pixels of the rows around the current one, for the Akima segments:
  // each row is looked up and placed once.
  struct TNear {
    const TPlacer &place;
    TChannel *xa, *ya;
    int rows[8];
    bool ok[8];
    TPoint pts[8];
    void Fill(int k) {
      const int slot = k & 7;
      if (rows[slot] == k) return;
      rows[slot] = k;
      ok[slot] = k >= 0 && k < ya->Count() && xa->Valid(k) && ya->Valid(k);
      if (ok[slot]) pts[slot] = place.Place(xa->Values(k), ya->Values(k));
    }
    bool Valid(int k) {
      Fill(k);
      return ok[k & 7];
    }
    TPoint Point(int k) {
      Fill(k);
      return pts[k & 7];
    }
  } near{place, xa, ya, {-9, -9, -9, -9, -9, -9, -9, -9}, {}, {}};
  // For sinc segments: the Y values of the rows around First..Last and, for
  // each row, the nearest row before and after it without a valid pair.
  std::vector<double> sincY;
  std::vector<int> sincBadBefore, sincBadAfter;
  int sincLo = 0;
  if (lines && sinc) {
    const int count = ya->Count();
    sincLo = std::max(0, First - 51);
    const int hi = std::min(count - 1, std::min(Last, count - 1) + 51);
    const int len = std::max(0, hi - sincLo + 1);
    sincY.assign(static_cast<size_t>(len), 0.0);
    sincBadBefore.assign(static_cast<size_t>(len), 0);
    sincBadAfter.assign(static_cast<size_t>(len), 0);
    std::vector<char> ok(static_cast<size_t>(len), 0);
    for (int k = 0; k < len; ++k) {
      const int row = sincLo + k;
      ok[k] = xa->Valid(row) && ya->Valid(row);
      if (ok[k]) sincY[k] = ya->Values(row);
    }
    int bad = sincLo - 1;
    for (int k = 0; k < len; ++k) {
      sincBadBefore[k] = bad;
      if (!ok[k]) bad = sincLo + k;
    }
    bad = hi + 1;
    for (int k = len - 1; k >= 0; --k) {
      sincBadAfter[k] = bad;
      if (!ok[k]) bad = sincLo + k;
    }
    // Beyond the gathered rows a bound of sincLo - 1 or hi + 1 is either
    // the table's end or more than 50 rows away from every painted row.
  }
  const int n = std::min(Last, ya->Count() - 1);
  if (First < 0) First = 0;
  bool prevXValid = First > 0 && xa->Valid(First - 1);
  // Bars stand on the pixel row of value 0.
  const int barBase = bars ? place.Place(0, 0).Y : 0;
  try {
    for (int i = First; i <= n; ++i) {
      double X = 0, Y = 0;
      const bool xv = xa->TryValue(i, X);
      const bool yv = ya->TryValue(i, Y);
      if (!xv || !yv) {
        const bool gap = !xv && prevXValid;
        prevXValid = xv;
        if (gap) {
          int p = PaletteIndex(Color);
          Color = ChannelPalette[p < 0 ? 0 : (p + 1) % 8];
          if (PaletteIndex(pen->Color()) >= 0) {
            run.Flush();
            barGroup.Flush();
            stamps.reset();
            pen->SetColor(Color);
            seen.Reset();
            lastBar.clear();
          }
        }
        if (!xv) newRun = true;
        continue;
      }
      prevXValid = true;
      const TPoint P = akima ? near.Point(i) : place.Place(X, Y);

      if (rainbow && X >= 400 && X <= 800 && (!havePrev || P.X != prev.X)) {
        run.Flush();
        barGroup.Flush();
        if (stamps) stamps->Flush();
        TColor old = pen->Color();
        pen->SetColor(WavelengthColor(X));
        Canvas->MoveTo(P.X, YToPixel(0));
        Canvas->LineTo(P.X, P.Y);
        pen->SetColor(old);
      }
      const bool skipMarks = marks && memo && seen.Seen(P);
      if ((FStyle & cstDots) && !skipMarks) {
        Canvas->MoveTo(P.X, P.Y);
        Canvas->LineTo(P.X + 1, P.Y);
      }
      if (bars) {
        const double h = barWidth * (5.0 / 11.0);
        // Not polar: the corners share the columns of X -+ h and the rows
        // of 0 and Y.
        const int xl = place.PlaceX(X - h, false), xr = place.PlaceX(X + h, true);
        const TPoint c[4] = {{xl, barBase}, {xl, P.Y}, {xr, P.Y}, {xr, barBase}};
        if (memo && pen->Color() == clBlack) {
          barGroup.Add(c);
        } else if (barPoly.assign(c, c + 4); !(memo && barPoly == lastBar)) {
          if (pen->Color() == clBlack) {
            TBrush *br = Canvas->Brush();
            TColor oldBrush = br->Color();
            br->SetColor(pen->Color());
            Canvas->Polygon(barPoly);
            br->SetColor(oldBrush);
          } else {
            barPoly.push_back(c[0]);
            Canvas->Polyline(barPoly);
            barPoly.pop_back();
          }
          lastBar = barPoly;
        }
      }
      if ((FStyle & cstMarkers) && !skipMarks) {
        if (!stamps) {
          // Made with the pen of the series now drawn.
          stamps.emplace(Canvas);
          const int reach = 2 * b + std::max(1, pen->Width()) + 1;
          for (int k = 0; k < 4; ++k)
            markIds[k] = stamps->AddMark(reach, [k, b](TCanvas *c, int x, int y) { DrawMarker(c, k, b, x, y); });
        }
        if (FStyle & cstSquares) stamps->Put(markIds[mkSquare], P.X, P.Y);
        if (FStyle & cstTriangles) stamps->Put(markIds[mkTriangle], P.X, P.Y);
        if (FStyle & cstCircles) stamps->Put(markIds[mkCircle], P.X, P.Y);
        if (FStyle & cstDiamonds) stamps->Put(markIds[mkDiamond], P.X, P.Y);
        if (FStyle & cstAutoMarks) {
          const int p = PaletteIndex(Color);
          if (p >= 0) stamps->Put(markIds[p % 4], P.X, P.Y);
        }
      }
      if (lines) {
        bool start = newRun || !havePrev;
        if (!start && i > 0) {
          const bool pxv = xa->Valid(i - 1);
          if ((FStyle & (cstAkima | cstSinc)) && !ya->Valid(i - 1)) start = true;
          if ((FStyle & cstPGaps) && (!pxv || xa->Values(i - 1) < X)) start = true;
          if ((FStyle & cstNGaps) && (!pxv || xa->Values(i - 1) > X)) start = true;
        }
        if (start) {
          run.Start(P);
        } else if (akima) {
          // Up to two valid rows before row i - 1 and after row i.
          TQ q[6];
          bool have[6] = {false, false, true, true, false, false};
          q[2] = {double(prev.X), double(prev.Y)};
          q[3] = {double(P.X), double(P.Y)};
          if (near.Valid(i - 2)) {
            TPoint t = near.Point(i - 2);
            q[1] = {double(t.X), double(t.Y)};
            have[1] = true;
            if (near.Valid(i - 3)) {
              t = near.Point(i - 3);
              q[0] = {double(t.X), double(t.Y)};
              have[0] = true;
            }
          }
          if (near.Valid(i + 1)) {
            TPoint t = near.Point(i + 1);
            q[4] = {double(t.X), double(t.Y)};
            have[4] = true;
            if (near.Valid(i + 2)) {
              t = near.Point(i + 2);
              q[5] = {double(t.X), double(t.Y)};
              have[5] = true;
            }
          }
          int before = have[0] + have[1], after = have[4] + have[5];
          if ((before == 0 && after <= 1) || (before == 1 && after == 0)) {
            run.LineTo(P);
          } else {
            auto ext = [](const TQ &a, const TQ &b, const TQ &c) {
              return TQ{3 * a.X - 3 * b.X + c.X, 3 * a.Y - 3 * b.Y + c.Y};
            };
            if (!have[1]) q[1] = ext(q[2], q[3], q[4]);
            if (!have[0]) q[0] = ext(q[1], q[2], q[3]);
            if (!have[4]) q[4] = ext(q[3], q[2], q[1]);
            if (!have[5]) q[5] = ext(q[4], q[3], q[2]);
            DrawAkimaSegment(run, q);
          }
        } else if (sinc) {
          // Valid neighbours of row i within 50 rows each way.
          const int back = std::min(50, i - sincBadBefore[i - sincLo] - 1);
          const int fwd = std::min(50, sincBadAfter[i - sincLo] - i - 1);
          if (back == 0) {
            run.LineTo(P);
          } else {
            static const TSincWeights weights;
            const int w = std::min(back, fwd);
            const double x0 = xa->Values(i - 1);
            const double *window = &sincY[i - w - sincLo];
            // Row i - w + j has the offset m = j - w + 1, at index m + 49;
            // every sum adds its terms in the order of the rows.
            using Pair = TSincWeights::Pair;
            Pair s0 = {0, 0}, s1 = {0, 0}, s2 = {0, 0}, s3 = {0, 0}, s4 = {0, 0};
            ClearUpperVectorState();
            for (int j = 0; j <= 2 * w; ++j) {
              const Pair y = {window[j], window[j]};
              const Pair *wj = weights.W[j - w + 50];
              s0 += y * wj[0];
              s1 += y * wj[1];
              s2 += y * wj[2];
              s3 += y * wj[3];
              s4 += y * wj[4];
            }
            const double sums[10] = {s0[0], s0[1], s1[0], s1[1], s2[0], s2[1], s3[0], s3[1], s4[0], s4[1]};
            for (int k = 1; k <= 10; ++k) {
              const double xk = X - (X - x0) * (1 - k / 10.0);
              run.LineTo(k == 10 ? P : place.Place(xk, sums[k - 1]));
            }
          }
        } else {
          run.LineTo(P);
        }
      }
      newRun = false;
      havePrev = true;
      prev = P;
      if (Store) {
        FPaintedIndex = i;
        FPaintedColor = Color;
      }
    }
  } catch (const std::exception &) {
    // a point that cannot be placed ends this curve's painting
  }
  barGroup.Flush();
  run.Flush();
  stamps.reset();
}

void TCurve::HighlightRange(TCanvas *Canvas, int A, int B) {
  if (!Canvas || !FYAxis) return;
  if (FHighlightShown) {
    Canvas->SetPen(FYAxis->Pen());
    if (FStyle & cstGrayed) Canvas->Pen()->SetColor(clSilver);
    PaintPoints(Canvas, FHighlightFirst, FHighlightLast, SeriesColor(FHighlightFirst, FYAxis->Pen()->Color()), false);
    FHighlightShown = false;
  }
  int first = std::min(A, B), last = std::max(A, B);
  if (first < 0) return;
  Canvas->Pen()->SetColor(clAqua);
  PaintPoints(Canvas, first, last, SeriesColor(first, FYAxis->Pen()->Color()), false);
  FHighlightFirst = first;
  FHighlightLast = last;
  FHighlightShown = true;
}

void TCurve::Paint(TCanvas *Canvas, bool Incremental, double WidthFactor) {
  if (!FVisible || !FXAxis || !FYAxis || !Canvas) return;
  TPen *pen = Canvas->Pen();
  pen->Assign(FYAxis->Pen());
  if (WidthFactor != 1) pen->SetWidth(static_cast<int>(Round(FYAxis->Pen()->Width() * WidthFactor)));
  if (!Incremental) {
    FPaintedIndex = 0;
    FPaintedColor = FYAxis->Pen()->Color();
  }
  if (FStyle & cstGrayed) pen->SetColor(clSilver);
  if (!Incremental && (FStyle & cstAxes)) {
    try {
      const double mn = FYAxis->Min(), mx = FYAxis->Max();
      if (FDiagram && FDiagram->PolarChannel()) {
        Canvas->MoveTo(XToPixel(2 * mn - mx), YToPixel(mn));
        Canvas->LineTo(XToPixel(mx), YToPixel(mn));
        Canvas->MoveTo(XToPixel(mn), YToPixel(2 * mn - mx));
        Canvas->LineTo(XToPixel(mn), YToPixel(mx));
      } else if (TChannel *xs = FDiagram ? FDiagram->XScaleChannel() : nullptr) {
        TPoint a, b;
        if (xs->Min() < 0 && 0 < xs->Max()) {
          ValueToPoint(0, mn, a);
          ValueToPoint(0, mx, b);
          Canvas->MoveTo(a.X, a.Y);
          Canvas->LineTo(b.X, b.Y);
        }
        if (mn < 0 && 0 < mx) {
          ValueToPoint(xs->Min(), 0, a);
          ValueToPoint(xs->Max(), 0, b);
          Canvas->MoveTo(a.X, a.Y);
          Canvas->LineTo(b.X, b.Y);
        }
      }
    } catch (...) {
      // the axis lines are only a help
    }
  }
  PaintPoints(Canvas, FPaintedIndex, NothingPainted, FPaintedColor, true);
}
