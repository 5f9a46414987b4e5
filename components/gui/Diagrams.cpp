#include "Diagrams.h"

#include "Clipbrd.h"
#include "ComCtrls.h"
#include "Formatting.h"
#include "Integrals.h"
#include "Marks.h"
#include "MathTextGui.h"
#include "Tabulars.h"
#include "Utility.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <algorithm>
#include <cmath>

TEditTextForm *EditTextForm = nullptr;

RIZU_DEFINE_CLASS(TDiagram,
                  TClassBuilder<TDiagram>("TDiagram", &TScrollBox::StaticClassInfo())
                      .Prop("AllowDropValue", TypeInfoBoolean(), &TDiagram::AllowDropValue, &TDiagram::SetAllowDropValue, 1)
                      .Custom("PolarChannel", TChannel::StaticClassInfo().Type,
                              [](const TDiagram &d) -> TPropValue { return static_cast<TObject *>(d.PolarChannel()); },
                              [](TDiagram &d, const TPropValue &v) {
                                d.SetPolarChannel(dynamic_cast<TChannel *>(std::get<TObject *>(v)));
                              })
                      .Prop("PolarMathDirection", TypeInfoBoolean(), &TDiagram::PolarMathDirection,
                            &TDiagram::SetPolarMathDirection, 1)
                      .Prop("Coordinates", TypeInfoBoolean(), &TDiagram::Coordinates, &TDiagram::SetCoordinates, 0)
                      .Prop("Grid", TypeInfoBoolean(), &TDiagram::Grid, &TDiagram::SetGrid, 0)
                      .Custom("GridPen", TPen::StaticClassInfo().Type,
                              [](const TDiagram &d) -> TPropValue { return static_cast<TObject *>(d.GridPen()); },
                              [](TDiagram &d, const TPropValue &v) {
                                if (auto *p = dynamic_cast<TPen *>(std::get<TObject *>(v))) d.SetGridPen(p);
                              })
                      .Prop("Style", TypeInfoTCurveStyle(), &TDiagram::StyleBits, &TDiagram::SetStyleBits)
                      .Prop("LineWidth", TypeInfoInteger(), &TDiagram::LineWidth, &TDiagram::SetLineWidth, 1)
                      .Prop("AutoBarWidth", TypeInfoBoolean(), &TDiagram::AutoBarWidth, &TDiagram::SetAutoBarWidth, 0)
                      .Prop("DefaultBarWidth", TypeInfoDouble(), &TDiagram::DefaultBarWidth, &TDiagram::SetDefaultBarWidth)
                      .Prop("BitmapCopy", TypeInfoBoolean(), &TDiagram::BitmapCopy, &TDiagram::SetBitmapCopy, 0)
                      .Custom("Strings", TStrings::StaticClassInfo().Type,
                              [](const TDiagram &d) -> TPropValue { return static_cast<TObject *>(d.Strings()); },
                              [](TDiagram &d, const TPropValue &v) {
                                if (auto *s = dynamic_cast<TStrings *>(std::get<TObject *>(v))) d.SetStrings(s);
                              })
                      .Event("OnStatusChange", &TDiagram::OnStatusChange)
                      .Event("OnZoom", &TDiagram::OnZoom)
                      .Event("OnCurveClick", &TDiagram::OnCurveClick, "TCurveClickEvent")
                      .Build())

namespace {
// The prompts and the dialog texts, as the form resource gives them.
const char *const DiagramStrings[] = {
    "Textmarke eingeben", "Text:", "Schriftgröße", "klein", "mittel", "groß", "Orientierung", "OK", "Abbruch",
    "Koordinaten", "Zoomstart anklicken", "Zoomende anklicken", "Bereichsanfang anklicken",
    "Bereichsende anklicken", "Textposition anklicken", "Markierung", "Bezugspunkt anklicken", "Differenz"};
// A squared pixel distance beyond any on the screen.
constexpr int64_t FarAway = 2000000000;
// The smallest zoom or distance, in pixels.
constexpr int MinModeSize = 5;
}  // namespace

TDiagram::TDiagram(TComponent *AOwner)
    : TScrollBox(AOwner), FCurves(new TCurves(true)), FEvaluations(new TEvaluations(this)),
      FStrings(new TStringList), FGridPen(new TPen), FBitmap(new TBitmap) {
  FCurves->OnChange.Bind<&TDiagram::CurvesChanged>(this);
  SetBorderStyle(bsNone);
  SetColor(clWhite);
  SetCursor(crCross);
  HorzScrollBar()->SetTracking(true);
  VertScrollBar()->SetTracking(true);
  FGridPen->SetColor(clSilver);
  FGridPen->OnChange.Bind<&TDiagram::GridPenChanged>(this);
  for (const char *t : DiagramStrings) FStrings->Add(A(t));
  // Both timers run only while they have something to do.
  FStatusTimer.reset(new TTimer(nullptr));
  FStatusTimer->SetEnabled(false);
  FStatusTimer->SetInterval(250);
  FStatusTimer->OnTimer.Bind<&TDiagram::StatusTimerTick>(this);
  FDragTimer.reset(new TTimer(nullptr));
  FDragTimer->SetEnabled(false);
  FDragTimer->SetInterval(50);
  FDragTimer->OnTimer.Bind<&TDiagram::DragTimerTick>(this);
}

TDiagram::~TDiagram() {
  FGridPen->OnChange.Clear();
  if (FPolarChannel) FPolarChannel->RegisterChangedEvent(this, TChangedEvent());
  UnregisterScale(FXScale);
  UnregisterScale(FYScale);
  FXScale = FYScale = FX2Scale = FY2Scale = nullptr;
  FStatusTimer.reset();
  FDragTimer.reset();
  FMarkerCurve = FSavedMarkerCurve = FModeCurve = nullptr;
  // The evaluations refer to curves and channels: they go first, and
  // without telling the application.
  FEvaluations->OnItemRemoved.Clear();
  FEvaluations.reset();
  FCurves->OnChange.Clear();
  FCurves.reset();
}

void TDiagram::Loaded() {
  TScrollBox::Loaded();
  // Every screen this program runs on has more than 8 bits per pixel.
  FMinorGridColor = RGB(240, 240, 240);
}

void TDiagram::UnregisterScale(TScale *S) {
  if (S) S->RegisterChangedEvent(this, TChangedEvent());
}

// --- property writers -------------------------------------------------------

void TDiagram::SetPolarChannel(TChannel *C) {
  if (C == FPolarChannel) return;
  FModified = true;
  if (FPolarChannel) FPolarChannel->RegisterChangedEvent(this, TChangedEvent());
  FPolarChannel = C;
  for (TScale *s : {FXScale, FYScale, FX2Scale, FY2Scale})
    if (s) s->SetPolar(C != nullptr);
  if (C) C->RegisterChangedEvent(this, TChangedEvent::Of<&TDiagram::PolarChannelChanged>(this));
  Resize();
  Invalidate();
}

void TDiagram::PolarChannelChanged(TObject *Sender, TChangedFlag Flag) {
  if (Flag == chgDestroy && Sender == FPolarChannel) {
    FPolarChannel = nullptr;  // its listener list is going away
    for (TScale *s : {FXScale, FYScale, FX2Scale, FY2Scale})
      if (s) s->SetPolar(false);
    FModified = true;
    Resize();
    Invalidate();
  }
}

void TDiagram::SetPolarMathDirection(bool B) {
  if (B == FPolarMathDirection) return;
  FModified = true;
  FPolarMathDirection = B;
  Invalidate();
}

void TDiagram::SetGrid(bool B) {
  if (B == FGrid) return;
  FModified = true;
  FGrid = B;
  Invalidate();
}

void TDiagram::SetCoordinates(bool B) {
  if (B == FCoordinates) return;
  FModified = true;
  FCoordinates = B;
  SetStatusLine("");
  RefreshMouse();
}

void TDiagram::SetStatusLine(const AnsiString &S) {
  if (S == FStatusLine) return;
  FStatusLine = S;
  UpdateStatusTimer();
  if (OnStatusChange) OnStatusChange(this);
}

void TDiagram::GridPenChanged(TObject *) { Invalidate(); }

void TDiagram::SetStyle(TCurveStyle S) {
  FStyle = S;
  for (int i = 0; i < FCurves->Count(); ++i) FCurves->Items(i)->SetStyle(S);
}

void TDiagram::SetLineWidth(int W) {
  FLineWidth = W;
  for (int i = 0; i < FCurves->Count(); ++i) FCurves->Items(i)->SetLineWidth(W);
}

void TDiagram::SetAutoBarWidth(bool B) {
  FAutoBarWidth = B;
  for (int i = 0; i < FCurves->Count(); ++i) FCurves->Items(i)->SetAutoBarWidth(B);
}

void TDiagram::SetDefaultBarWidth(double W) {
  FDefaultBarWidth = W;
  for (int i = 0; i < FCurves->Count(); ++i) FCurves->Items(i)->SetDefaultBarWidth(W);
}

void TDiagram::SetXScale(TScale *S) {
  if (FXScale && FXScale != S) {
    UnregisterScale(FXScale);
    FXScale->SetPolar(false);
  }
  FXScale = S;
  if (S) {
    S->RegisterChangedEvent(this, TChangedEvent::Of<&TDiagram::ScaleChanged>(this));
    S->SetPolar(FPolarChannel != nullptr);
    Resize();
  }
  Invalidate();
}

void TDiagram::SetYScale(TScale *S) {
  if (FYScale && FYScale != S) {
    UnregisterScale(FYScale);
    FYScale->SetPolar(false);
  }
  FYScale = S;
  if (S) {
    S->RegisterChangedEvent(this, TChangedEvent::Of<&TDiagram::ScaleChanged>(this));
    S->SetPolar(FPolarChannel != nullptr);
    Resize();
  }
  Invalidate();
}

void TDiagram::SetX2Scale(TScale *S) {
  if (FX2Scale && FX2Scale != S) FX2Scale->SetPolar(false);
  FX2Scale = S;
  if (S) {
    S->SetPolar(FPolarChannel != nullptr);
    Resize();
  }
}

void TDiagram::SetY2Scale(TScale *S) {
  if (FY2Scale && FY2Scale != S) FY2Scale->SetPolar(false);
  FY2Scale = S;
  if (S) {
    S->SetPolar(FPolarChannel != nullptr);
    Resize();
  }
}

void TDiagram::ScaleChanged(TObject *Sender, TChangedFlag Flag) {
  if (Flag == chgDestroy) {
    // The scale's listener list is going away: only forget the scale.
    if (Sender == FXScale) FXScale = nullptr;
    if (Sender == FYScale) FYScale = nullptr;
    Invalidate();
    return;
  }
  if (Sender == FXScale) SetXScale(FXScale);
  else if (Sender == FYScale) SetYScale(FYScale);
}

// --- scale placement ----------------------------------------------------------

void TDiagram::ScalesOff() {
  FModified = true;
  if (FXScale && FXScale->Height() > 0) FXScaleHeight = FXScale->Height();
  if (FYScale && FYScale->Width() > 0) FYScaleWidth = FYScale->Width();
  if (FXScale) FXScale->SetHeight(0);
  if (FYScale) FYScale->SetWidth(0);
}

void TDiagram::ScalesLeftTop() {
  FModified = true;
  if (FXScale && FXScaleHeight > 0) FXScale->SetHeight(FXScaleHeight);
  if (FYScale && FYScaleWidth > 0) FYScale->SetWidth(FYScaleWidth);
  if (FXScale) {
    FXScale->SetAlign(alTop);
    FXScale->SetKind(sclTop);
  }
}

void TDiagram::ScalesLeftBottom() {
  FModified = true;
  if (FXScale && FXScaleHeight > 0) FXScale->SetHeight(FXScaleHeight);
  if (FYScale && FYScaleWidth > 0) FYScale->SetWidth(FYScaleWidth);
  if (FXScale) {
    FXScale->SetAlign(alBottom);
    FXScale->SetKind(sclBottom);
  }
}

// --- mappings of the diagram's own scales ---------------------------------------

void TDiagram::ValueToPixel(double X, double Y, TPoint &P) const {
  if (!FXScale || !FYScale || !FXScale->Channel() || !FYScale->Channel()) throw Exception("Scales not valid");
  if (FXScale->Channel()->LogScale() && !FPolarChannel) X = LogValue(X);
  if (FYScale->Channel()->LogScale()) Y = LogValue(Y);
  if (FPolarChannel) PolarToCartesianValues(X, Y, FYScale->Channel()->Min(), FPolarMathDirection);
  P = TPoint(FXScale->ValueToPixel(X), FYScale->ValueToPixel(Y));
}

bool TDiagram::PixelToValue(const TPoint &P, double &X, double &Y) const {
  X = Y = 0;
  if (!FXScale || !FYScale || !FXScale->Channel() || !FYScale->Channel()) return false;
  X = FXScale->PixelToValue(P.X);
  Y = FYScale->PixelToValue(P.Y);
  CartesianToPolar(X, Y, FYScale->Channel()->Min());
  if (!FPolarChannel && FXScale->Channel()->LogScale()) X = std::pow(10.0, X);
  if (FYScale->Channel()->LogScale()) Y = std::pow(10.0, Y);
  return true;
}

bool TDiagram::PixelToValue2(const TPoint &P, double &X, double &Y) const {
  X = Y = 0;
  TScale *xs = FPolarChannel ? FX2Scale : FXScale;
  if (!xs || !FY2Scale || !xs->Channel() || !FY2Scale->Channel()) return false;
  X = xs->PixelToValue(P.X);
  Y = FY2Scale->PixelToValue(P.Y);
  CartesianToPolar(X, Y, FY2Scale->Channel()->Min());
  if (!FPolarChannel && FXScale && FXScale->Channel() && FXScale->Channel()->LogScale()) X = std::pow(10.0, X);
  if (FY2Scale->Channel()->LogScale()) Y = std::pow(10.0, Y);
  return true;
}

void TDiagram::CartesianToPolar(double &X, double &Y, double RMin) const {
  if (FPolarChannel) CartesianToPolarValues(X, Y, RMin, FPolarMathDirection);
}

// --- layout ---------------------------------------------------------------------

void TDiagram::CalcTransforms(int W, int H) {
  if (!FXScale || !FXScale->Channel()) return;
  TChannel *xc = FXScale->Channel();
  const bool polar = FPolarChannel != nullptr;
  // The scroll offsets depend only on the client size and the zoom window.
  TScaleMap sx, sy;
  sx.Fit(W - 1, 0, 1, FZoom.XMin, FZoom.XMax, false, false);
  sy.Fit(H - 1, 0, 1, FZoom.YMin, FZoom.YMax, true, false);
  FScrollX = static_cast<int>(sx.Shift);
  FScrollY = static_cast<int>(sy.Shift);
  for (int i = 0; i < FCurves->Count(); ++i) {
    TCurve *c = FCurves->Items(i);
    if (!c->YAxis()) continue;
    const double ymin = c->YAxis()->Min(), ymax = c->YAxis()->Max();
    TScaleMap mx, my;
    mx.Fit(W - 1, polar ? ymin : xc->Min(), polar ? ymax : xc->Max(), FZoom.XMin, FZoom.XMax, false, polar);
    my.Fit(H - 1, ymin, ymax, FZoom.YMin, FZoom.YMax, true, polar);
    c->SetTransforms(mx.Offset, mx.Factor, my.Offset, my.Factor);
  }
}

void TDiagram::Resize() {
  FEraseAll = true;
  CalcTransforms(ClientWidth(), ClientHeight());
  TScrollBox::Resize();
}

// --- painting ---------------------------------------------------------------------

void TDiagram::EraseBackground(TCanvas *Canvas) {
  // Each mode takes its inverted feedback away first, so that its state
  // knows the feedback is gone with the old picture.
  if (ModeRunning()) ModeMove(TPoint(-1, -1));
  FMarkerShown = false;
  FEraseAll = false;
  TScrollBox::EraseBackground(Canvas);
}

void TDiagram::Paint() { PaintDiagram(SurfaceCanvas()); }

void TDiagram::PaintDiagram(TCanvas *Canvas) {
  if (!Canvas) return;
  if (FPaintPass < 4) {
    ++FPaintPass;
    if (FitScrollBars()) {
      // The scroll range changed: lay out again and paint in a later pass.
      Resize();
      Invalidate();
      return;
    }
  }
  FPaintPass = 0;
  const int W = ClientWidth(), H = ClientHeight();
  if (FBitmapCopy && FFullPaint) {
    FBitmap->SetSize(W, H);
    TCanvas *bc = FBitmap->Canvas();
    bc->Brush()->SetColor(Color());
    bc->Brush()->SetStyle(bsSolid);
    bc->FillRect(Rect(0, 0, W, H));
    DrawGrid(bc, W, H);
    DrawContent(bc, true, false);
    Canvas->Draw(0, 0, FBitmap.get());
    // The marker belongs to the screen only.
    DrawSelectionMarker(Canvas, true);
  } else {
    if (FFullPaint) DrawGrid(Canvas, W, H);
    DrawContent(Canvas, FFullPaint, true);
  }
}

void TDiagram::DrawGrid(TCanvas *Canvas, int W, int H) {
  if (!FGrid || !FXScale || !FYScale || !FXScale->Channel() || !FYScale->Channel()) return;
  Canvas->SetPen(FGridPen.get());
  FXScale->DrawGrid(FYScale, Canvas, FMinorGridColor, W, H);
  Canvas->SetPen(FGridPen.get());
  FYScale->DrawGrid(FXScale, Canvas, FMinorGridColor, W, H);
}

void TDiagram::DrawContent(TCanvas *Canvas, bool Full, bool ShowMarker, bool Screen) {
  // Canvases with large text (printers, pictures) get proportionally wider
  // lines; curves and evaluations take the factor for their own pen and
  // leave the channels' pens as they are.
  double f = Canvas->TextHeight("0") / 15.0;
  if (f < 3) f = 1;
  // Greyed curves and their evaluations lie under the others.
  for (int pass = 0; pass < 2; ++pass) {
    const bool grayed = pass == 0;
    for (int i = 0; i < FCurves->Count(); ++i) {
      TCurve *c = FCurves->Items(i);
      if (!c->Visible()) continue;
      if (((c->Style() & cstGrayed) != 0) != grayed) continue;
      c->Paint(Canvas, !Full, f);
    }
    if (!Full) continue;
    for (int i = 0; i < FEvaluations->Count(); ++i) {
      TEvaluation *e = FEvaluations->Items(i);
      TCurve *c = e->CurveInDiagram() ? e->Curve() : nullptr;
      if ((c && (c->Style() & cstGrayed)) != grayed) continue;
      e->Paint(Canvas, Screen, f);  // the screen's paint measures the texts
    }
  }
  if (ShowMarker) DrawSelectionMarker(Canvas, true);
  if (OnPaintCanvas) OnPaintCanvas(this, Canvas);
}

void TDiagram::IncrementalPaint() {
  TCanvas *c = SurfaceCanvas();
  if (!c || !c->Image()) return;
  DrawSelectionMarker(c, false);
  FFullPaint = false;
  try {
    PaintDiagram(c);
  } catch (...) {
    FFullPaint = true;
    throw;
  }
  FFullPaint = true;
}

// --- printing and copying ---------------------------------------------------------

namespace {
// Runs an action that puts things back exactly once: by Done on the normal
// way, where its errors reach the caller, or at the end of the scope after
// an error, where an error of its own would hide the first one.
template <class F>
class TRestore {
public:
  explicit TRestore(F Action) : FAction(std::move(Action)) {}
  ~TRestore() {
    if (FDone) return;
    FDone = true;
    try {
      FAction();
    } catch (...) {
    }
  }
  void Done() {
    if (FDone) return;
    FDone = true;
    FAction();
  }
  TRestore(const TRestore &) = delete;
  TRestore &operator=(const TRestore &) = delete;

private:
  F FAction;
  bool FDone = false;
};

// What laying a scale out for a printer page or a picture changes.
struct TScaleState {
  TScale *Scale;
  bool AutoMargin;
  int Left, Right, Top, Bottom, ScrollerAdjust;
  explicit TScaleState(TScale *S)
      : Scale(S), AutoMargin(S->AutoMargin()), Left(S->Margin()->Left()), Right(S->Margin()->Right()),
        Top(S->Margin()->Top()), Bottom(S->Margin()->Bottom()), ScrollerAdjust(S->Margin()->ScrollerAdjust()) {}
  void Restore() const {
    Scale->SetAutoMargin(AutoMargin);
    TScaleMargin *m = Scale->Margin();
    m->SetLeft(Left);
    m->SetRight(Right);
    m->SetTop(Top);
    m->SetBottom(Bottom);
    m->SetScrollerAdjust(ScrollerAdjust);
    Scale->Resize();
  }
};

TRect Intersection(const TRect &A, const TRect &B) {
  TRect r = Rect(std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                 std::min(A.Bottom, B.Bottom));
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}
}  // namespace

void TDiagram::Print(TCanvas *Canvas, int Width, int Height, const AnsiString &Title) {
  if (!Canvas || !FXScale || !FYScale) return;
  int T = 0;
  if (!Title.empty()) {
    Canvas->TextOut(0, 0, Title);
    T = 2 * Canvas->TextHeight("W");
  }
  // Paper takes no light grey: the minor grid lines are mid grey.
  DrawLayout(Canvas, Width, Height, T, RGB(128, 128, 128));
}

bool TDiagram::ScreenSize(int &Pixels, int &Millimetres) const { return ScreenHorzSize(Pixels, Millimetres); }

void TDiagram::CopyToClipboard(int Width, int Height, bool AsMetafile) {
  if (!FXScale || !FYScale || Width <= 0 || Height <= 0) return;
  const TCursor cursor = Screen ? Screen->Cursor() : crDefault;
  if (Screen) Screen->SetCursor(crHourGlass);
  TRestore restoreCursor([cursor] {
    if (Screen) Screen->SetCursor(cursor);
  });
  if (AsMetafile) {
    // The picture has the pixels of 180 mm of the screen, whatever the size
    // of the window, and its text grows with it.
    int pixels = 0, mm = 0;
    const double c = ScreenSize(pixels, mm) && pixels > 0 && mm > 0 ? pixels * 180.0 / mm : 500;
    const double k = c / Width;
    TMetafile picture;
    picture.SetWidth(std::max(1, static_cast<int>(Round(Width * k))));
    picture.SetHeight(std::max(1, static_cast<int>(Round(Height * k))));
    picture.SetMMWidth(18000);
    picture.SetMMHeight(std::max(1, static_cast<int>(Round(18000.0 * picture.Height() / picture.Width()))));
    {
      TMetafileCanvas canvas(&picture);
      canvas.Font()->SetName("Arial");
      canvas.Font()->SetHeight(static_cast<int>(Round(13 * k)));
      DrawLayout(&canvas, picture.Width(), picture.Height(), 0, FMinorGridColor);
    }
    TBitmap rendered;
    rendered.Assign(&picture);
    Clipboard()->Open();
    TRestore close([] { Clipboard()->Close(); });
    Clipboard()->Assign(&picture);
    Clipboard()->Assign(&rendered);
    close.Done();
  } else {
    TBitmap bitmap(Width, Height);
    DrawLayout(bitmap.Canvas(), Width, Height, 0, FMinorGridColor);
    Clipboard()->Assign(&bitmap);
  }
  restoreCursor.Done();
}

void TDiagram::DrawLayout(TCanvas *Canvas, int Width, int Height, int T, TColor MinorColor) {
  TScale *const xs = FXScale, *const ys = FYScale;
  // The bands beside the plot, measured in the canvas's font: room for the
  // labels of a Y scale and for the labels and title of an X scale.
  const int L = ys->Width() > 0 ? 7 * Canvas->TextWidth("W") : 0;
  const int B = xs->Height() > 0 ? 4 * Canvas->TextHeight("W") : 0;
  // A second scale on the other side gets a band of its own.
  TScale *const x2 = FX2Scale && FX2Scale != xs && FX2Scale->Visible() && FX2Scale->Align() != xs->Align() ? FX2Scale
                                                                                                           : nullptr;
  TScale *const y2 = FY2Scale && FY2Scale != ys && FY2Scale->Visible() && FY2Scale->Align() != ys->Align() ? FY2Scale
                                                                                                           : nullptr;
  const int T2 = x2 ? B : 0, R2 = y2 ? L : 0;
  const int Wp = Width - L - R2, Hp = Height - B - T2 - T;

  // Everything the layout changes goes back for the screen, also when the
  // drawing fails: then the error goes on to the caller.
  std::vector<TScaleState> saved;
  for (TScale *s : {xs, ys, x2, y2})
    if (s) saved.emplace_back(s);
  const TPoint origin = Canvas->ViewportOrigin();
  const bool clipping = Canvas->Clipping();
  const TRect clip = Canvas->ClipRect();
  TRestore restore([&] {
    Canvas->SetViewportOrigin(origin);
    if (clipping)
      Canvas->SetClipRect(clip);
    else
      Canvas->ResetClip();
    Resize();
    for (const TScaleState &s : saved) s.Restore();
    ApplyZoom();
    RemeasureEvaluations();
    Invalidate();
  });

  for (TScale *s : {xs, ys, x2, y2})
    if (s) s->SetAutoMargin(false);
  xs->Margin()->SetScrollerAdjust(0);
  ys->Margin()->SetScrollerAdjust(0);
  for (TScale *s : {xs, ys, x2, y2})
    if (s) s->CalcFactor(Wp, Hp);
  CalcTransforms(Wp, Hp);

  // Each scale in its band, drawn with the origin at the band's corner; the
  // bands follow the sides the scales take on the screen.
  TPoint plot;
  const bool yLeft = ys->Align() == alLeft, yRight = ys->Align() == alRight;
  const bool xBottom = xs->Align() == alBottom, xTop = xs->Align() == alTop;
  if ((yLeft || yRight) && (xBottom || xTop)) {
    const int px = yLeft ? L : R2, py = xBottom ? T + T2 : T + B;
    auto band = [&](TScale *s, int x, int y, int w, int h) {
      // A scale without a band (switched off) draws nothing.
      if (!s || w <= 0 || h <= 0) return;
      Canvas->SetViewportOrigin(TPoint(origin.X + x, origin.Y + y));
      s->PrintScale(Canvas, w, h);
    };
    band(ys, yLeft ? 0 : R2 + Wp, py, L, Hp);
    band(xs, px, xBottom ? T + T2 + Hp : T, Wp, B);
    band(y2, yLeft ? L + Wp : 0, py, R2, Hp);
    band(x2, px, xBottom ? T : T + B + Hp, Wp, T2);
    plot = TPoint(px, py);
  }
  Canvas->SetViewportOrigin(TPoint(origin.X + plot.X, origin.Y + plot.Y));
  TRect plotClip = Rect(0, 0, std::max(Wp, 0), std::max(Hp, 0));
  if (clipping)
    plotClip = Intersection(plotClip, Rect(clip.Left - plot.X, clip.Top - plot.Y, clip.Right - plot.X, clip.Bottom - plot.Y));
  Canvas->SetClipRect(plotClip);
  // The major grid lines in the pen the scales left on the canvas.
  if (FGrid && xs->Channel() && ys->Channel()) {
    xs->DrawGrid(ys, Canvas, MinorColor, Wp, Hp);
    ys->DrawGrid(xs, Canvas, MinorColor, Wp, Hp);
  }
  // Never the selection marker: it belongs to the screen, as do the
  // extents the evaluations measure.
  DrawContent(Canvas, true, false, false);
  restore.Done();
}

void TDiagram::RemeasureEvaluations() {
  // Each evaluation keeps the pixels of its last drawing for the hit test
  // of a double click (a text mark the extent of its text). Drawn once more
  // with the screen's scales, on a canvas of the screen's resolution and
  // font that nobody sees, they hold the screen's again.
  if (FEvaluations->Count() == 0) return;
  TBitmap scratch(1, 1);
  TCanvas *c = SurfaceCanvas();
  scratch.Canvas()->SetFont(c ? c->Font() : Font());
  for (int i = 0; i < FEvaluations->Count(); ++i) FEvaluations->Items(i)->Paint(scratch.Canvas());
}

// --- curve list -----------------------------------------------------------------

void TDiagram::ForgetGoneCurves() {
  auto gone = [this](const TCurve *c) { return c && FCurves->IndexOf(c) < 0; };
  if (gone(FModeCurve)) FModeCurve = nullptr;
  if (gone(FSavedMarkerCurve)) FSavedMarkerCurve = nullptr;
  if (gone(FMarkerCurve)) {
    FMarkerCurve = nullptr;
    FMarkerShown = false;
  }
}

void TDiagram::CurvesChanged(TObject *Sender, TChangedFlag Flag) {
  auto *curve = dynamic_cast<TCurve *>(Sender);
  // A change of the list itself may have freed curves without a word from
  // them (a cleared list silences its curves first).
  if (!curve) ForgetGoneCurves();
  const bool invisible = curve && !curve->Visible();
  switch (Flag) {
    case chgDestroy:
      if (curve) FEvaluations->DeleteCurveEvaluations(curve);
      if (curve && curve == FModeCurve) FModeCurve = nullptr;
      if (curve && curve == FSavedMarkerCurve) FSavedMarkerCurve = nullptr;
      if (curve && curve == FMarkerCurve) {
        // The curve has let go of its channels: nothing to erase any more.
        FMarkerCurve = nullptr;
        FMarkerShown = false;
      }
      if (!invisible) Invalidate();
      break;
    case chgFormat:
      if (curve && (!curve->XAxis() || !curve->YAxis())) FEvaluations->DeleteCurveEvaluations(curve);
      if (!invisible) {
        Resize();
        Invalidate();
      }
      break;
    case chgValues:
      if (!invisible) Invalidate();
      break;
    case chgAppend: {
      if (invisible || !curve) break;
      if (!FXScale || !FYScale || FXScale->Panning() || FYScale->Panning()) break;
      const TCurveStyle s = curve->Style();
      if ((s & cstSmoothing) && !(s & cstMeasurement)) {
        Invalidate();
      } else if ((s & cstBars) && !FPolarChannel && curve->BarWidthChanges()) {
        // The bars already drawn have another width: draw them all again.
        Invalidate();
      } else {
        IncrementalPaint();
      }
      break;
    }
    default:
      break;
  }
}

// --- selection marker -------------------------------------------------------------

void TDiagram::SelectPoint(TChannel *Channel, int Index) {
  if (TCanvas *c = SurfaceCanvas(); c && c->Image()) DrawSelectionMarker(c, false);
  FMarkerShown = false;
  FMarkerCurve = nullptr;
  FMarkerIndex = Index;
  if (!Channel || !Channel->Valid(Index)) return;
  for (int i = FCurves->Count() - 1; i >= 0; --i) {
    TCurve *k = FCurves->Items(i);
    if (k->Visible() && k->YAxis() == Channel) {
      FMarkerCurve = k;
      break;
    }
  }
  if (TCanvas *c = SurfaceCanvas(); c && c->Image()) DrawSelectionMarker(c, true);
}

void TDiagram::DrawSelectionMarker(TCanvas *Canvas, bool Show) {
  if (Show == FMarkerShown) return;
  FMarkerShown = Show;
  TCurve *k = FMarkerCurve;
  if (!k || !k->Visible() || !k->XAxis() || !k->YAxis()) return;
  try {
    TPoint P;
    k->ValueToPoint(k->XAxis()->Values(FMarkerIndex), k->YAxis()->Values(FMarkerIndex), P);
    TPen *pen = Canvas->Pen();
    const TColor oldColor = pen->Color();
    const TPenMode oldMode = pen->Mode();
    const int oldWidth = pen->Width();
    const TBrushStyle oldBrush = Canvas->Brush()->Style();
    pen->SetColor(clAqua);
    pen->SetMode(pmNotXor);
    pen->SetWidth(6);
    Canvas->Brush()->SetStyle(bsClear);
    // Drawn inverting, so that drawing it again takes it away.
    Canvas->Ellipse(P.X - 5, P.Y - 5, P.X + 7, P.Y + 7);
    Canvas->Brush()->SetStyle(oldBrush);
    pen->SetWidth(oldWidth);
    pen->SetMode(oldMode);
    pen->SetColor(oldColor);
  } catch (const std::exception &) {
    FMarkerShown = false;
  }
}

// --- zoom -------------------------------------------------------------------------

void TDiagram::SetZoomValue(double &Field, double V) {
  if (std::isnan(V) || V < 0) V = 0;
  if (V > 1) V = 1;
  if (V == Field) return;
  Field = V;
  FModified = true;
}

void TDiagram::SetZoom(const TZoomRect &R) {
  SetZoomXMin(R.XMin);
  SetZoomXMax(R.XMax);
  SetZoomYMin(R.YMin);
  SetZoomYMax(R.YMax);
  ApplyZoom();
  Invalidate();
}

double TDiagram::GetZoomWidth() const { return std::fabs(FZoom.XMax - FZoom.XMin); }
double TDiagram::GetZoomHeight() const { return std::fabs(FZoom.YMax - FZoom.YMin); }

void TDiagram::ApplyZoom() {
  for (TScale *s : {FXScale, FX2Scale})
    if (s && s->Channel()) {
      s->SetZoomMin(FZoom.XMin);
      s->SetZoomMax(FZoom.XMax);
    }
  for (TScale *s : {FYScale, FY2Scale})
    if (s && s->Channel()) {
      s->SetZoomMin(FZoom.YMin);
      s->SetZoomMax(FZoom.YMax);
    }
  const int v = ScrollBarExtent(sbVertical), h = ScrollBarExtent(sbHorizontal);
  for (TScale *s : {FXScale, FX2Scale})
    if (s) {
      s->Margin()->SetScrollerAdjust(v);
      s->Margin()->SetRight(v);
    }
  for (TScale *s : {FYScale, FY2Scale})
    if (s) {
      s->Margin()->SetScrollerAdjust(h);
      s->Margin()->SetBottom(h);
    }
  Resize();
  if (OnZoom) OnZoom(this);
}

int TDiagram::ScrollBarExtent(TScrollBarKind Kind) const {
  TControlScrollBar *b = Kind == sbHorizontal ? HorzScrollBar() : VertScrollBar();
  if (!b->IsScrollBarVisible()) return 0;
  return ScrollBarThickness() - (BorderStyle() == bsNone ? 0 : 1);
}

void TDiagram::Beep() { QApplication::beep(); }

void TDiagram::ZoomToRect(const TRect &R) {
  const double zw = GetZoomWidth(), zh = GetZoomHeight();
  const int W = ClientWidth(), H = ClientHeight();
  if (W <= 0 || H <= 0) return;
  TZoomRect z;
  z.XMin = double(std::min(R.Left, R.Right)) / W * zw + FZoom.XMin;
  z.XMax = double(std::max(R.Left, R.Right)) / W * zw + FZoom.XMin;
  z.YMin = double(std::min(H - R.Top, H - R.Bottom)) / H * zh + FZoom.YMin;
  z.YMax = double(std::max(H - R.Top, H - R.Bottom)) / H * zh + FZoom.YMin;
  // Keeps the virtual plot below about 32000 pixels.
  if (z.XMax - z.XMin > W * 3.125e-5 && z.YMax - z.YMin > H * 3.125e-5)
    SetZoom(z);
  else
    Beep();
}

// --- scrolling ----------------------------------------------------------------------

void TDiagram::HorzScrolled() {
  TControlScrollBar *b = HorzScrollBar();
  FScrollX = b->Position();
  const double span = FVirtualWidth - ClientWidth();
  if (Width() < b->Range() && span > 0) {
    const double c = b->Position() / span * (FZoom.XMin + 1 - FZoom.XMax);
    FZoom.XMax = FZoom.XMax - FZoom.XMin + c;
    FZoom.XMin = c;
  }
  ApplyZoom();
}

void TDiagram::VertScrolled() {
  TControlScrollBar *b = VertScrollBar();
  FScrollY = b->Position();
  const double span = FVirtualHeight - ClientHeight();
  if (Height() < b->Range() && span > 0) {
    const double c = 1 - b->Position() / span * (FZoom.YMin + 1 - FZoom.YMax);
    FZoom.YMin = FZoom.YMin - FZoom.YMax + c;
    FZoom.YMax = c;
  }
  ApplyZoom();
}

void TDiagram::Scrolled(TScrollBarKind Kind, TScrollCode Code, int) {
  if (Code == scEndScroll) return;
  FModified = true;
  if (Kind == sbHorizontal)
    HorzScrolled();
  else
    VertScrolled();
  Update();
}

namespace {
int TruncPixels(double a) { return std::isfinite(a) ? static_cast<int>(std::clamp(std::trunc(a), -2.0e9, 2.0e9)) : 0; }
int RoundPixels(double a) { return std::isfinite(a) ? static_cast<int>(Round(std::clamp(a, -2.0e9, 2.0e9))) : 0; }
}  // namespace

bool TDiagram::FitScrollBars() {
  bool changed = false;
  const double zx1 = FZoom.XMin, zx2 = FZoom.XMax, zy1 = FZoom.YMin, zy2 = FZoom.YMax;
  if (zx2 > zx1) {
    const double a = (ClientWidth() - 1) / (zx2 - zx1);
    if (TruncPixels(a) != TruncPixels(FVirtualWidth)) {
      FVirtualWidth = a;
      TControlScrollBar *b = HorzScrollBar();
      if (Width() < TruncPixels(a)) {
        b->SetRange(TruncPixels(a));
        b->SetPosition(zx2 - zx1 >= 1 ? 0 : RoundPixels((a - (ClientWidth() - 1)) * zx1 / (zx1 + 1 - zx2)));
      } else if (b->Range() != 0) {
        b->SetPosition(0);
        b->SetRange(0);
        SetZoomXMin(0);
        SetZoomXMax(1);
      }
      // The bar follows the window, not the other way round: the window
      // taken back from the whole-pixel position would drift a little
      // each time the plot's size settles.
      FScrollX = b->Position();
      ApplyZoom();
      changed = true;
    }
  }
  if (zy2 > zy1) {
    const double a = (ClientHeight() - 1) / (zy2 - zy1);
    if (TruncPixels(a) != TruncPixels(FVirtualHeight)) {
      FVirtualHeight = a;
      TControlScrollBar *b = VertScrollBar();
      if (Height() < TruncPixels(a)) {
        b->SetRange(TruncPixels(a));
        b->SetPosition(zy2 - zy1 >= 1 ? 0 : RoundPixels((a - (ClientHeight() - 1)) * (1 - zy2) / ((1 - zy2) + zy1)));
      } else if (b->Range() != 0) {
        b->SetPosition(0);
        b->SetRange(0);
        SetZoomYMin(0);
        SetZoomYMax(1);
      }
      FScrollY = b->Position();
      ApplyZoom();
      changed = true;
    }
  }
  return changed;
}

// --- mouse modes ----------------------------------------------------------------------

bool TDiagram::Inside(const TPoint &P) const { return ClientRect().Contains(P); }

void TDiagram::SetMouseCapture(bool On) {
  QWidget *w = Widget();
  if (!w) return;
  if (On) {
    if (w->isVisible() && QWidget::mouseGrabber() != w) w->grabMouse();
  } else if (QWidget::mouseGrabber() == w) {
    w->releaseMouse();
  }
}

TPoint TDiagram::CursorPos() const {
  const QPoint p = QCursor::pos();
  return ScreenToClient(TPoint(p.x(), p.y()));
}

void TDiagram::BeginMode() {
  if (ModeRunning()) {
    // One mode at a time: the new one comes back to what the first found.
    const AnsiString saved = FSavedStatusLine;
    CancelMode(false);
    FSavedStatusLine = saved;
  } else {
    FSavedStatusLine = FStatusLine;
  }
  SetMouseCapture(true);
}

static TCurve *ModeCurveOf(TCurves *Curves, TScale *XScale, TScale *YScale) {
  if (!XScale || !YScale) return nullptr;
  for (int i = 0; i < Curves->Count(); ++i) {
    TCurve *c = Curves->Items(i);
    if (c->Visible() && !(c->Style() & cstGrayed) && c->YAxis() && c->YAxis() == YScale->Channel()) return c;
  }
  return nullptr;
}

void TDiagram::StartRangeMode(bool TabularEditOnly, TRangeCallback Callback) {
  BeginMode();
  FTabularEditOnly = TabularEditOnly;
  FRangeCallback = std::move(Callback);
  FRangeState = 1;
  UpdateStatusTimer();
}

void TDiagram::StartZoomMode(TZoomCallback Callback) {
  BeginMode();
  FZoomCallback = std::move(Callback);
  FZoomState = 1;
  UpdateStatusTimer();
}

void TDiagram::StartPointMode(TPointCallback Callback, TRubberDrawer Drawer) {
  BeginMode();
  FPointCallback = std::move(Callback);
  FRubberDrawer = std::move(Drawer);
  FModeCurve = ModeCurveOf(FCurves.get(), FXScale, FYScale);
  FPointState = 1;
  UpdateStatusTimer();
}

void TDiagram::StartTwoPointMode(TTwoPointCallback Callback, TRubberDrawer Drawer) {
  BeginMode();
  FTwoPointCallback = std::move(Callback);
  FRubberDrawer = std::move(Drawer);
  FModeCurve = ModeCurveOf(FCurves.get(), FXScale, FYScale);
  FTwoPointState = 1;
  UpdateStatusTimer();
}

void TDiagram::CancelMode(bool RestoreStatus) {
  if (ModeRunning()) {
    const bool zoom = FZoomState != 0;
    // The highlighted range goes back to the curve's own colours.
    if (FRangeState == 2 && FModeCurve) FModeCurve->HighlightRange(FeedbackCanvas(), -1, -1);
    FRangeState = FZoomState = FPointState = FTwoPointState = 0;
    SetMouseCapture(false);
    if (zoom && OnZoom) OnZoom(this);
    if (RestoreStatus) SetStatusLine(FSavedStatusLine);
  } else if (RestoreStatus) {
    SetStatusLine("");
  }
  UpdateStatusTimer();
  Invalidate();
}

namespace {
// Runs a completion: what it raises must not keep the mode alive or reach
// the event loop.
template <class F> void Complete(F &&f) {
  try {
    f();
  } catch (...) {
  }
}
}  // namespace

void TDiagram::ModeClick(const TPoint &P) {
  if (!Inside(P)) {
    CancelMode(true);
    return;
  }
  if (FZoomState == 1) {
    FZoomFirst = FZoomSecond = P;
    FZoomState = 2;
  } else if (FZoomState >= 2) {
    // The second corner is the last position the mouse moved to.
    if (std::abs(FZoomSecond.X - FZoomFirst.X) >= MinModeSize &&
        std::abs(FZoomSecond.Y - FZoomFirst.Y) >= MinModeSize) {
      FModified = true;
      const TRect r(FZoomFirst, FZoomSecond);
      TZoomCallback cb = FZoomCallback;
      if (cb) Complete([&] { cb(r); });
      CancelMode(true);
      return;
    }
  }
  if (FPointState) {
    FModified = true;
    TCurve *curve = FModeCurve;
    TPointCallback cb = FPointCallback;
    CancelMode(FPointKind == 0);
    if (cb) Complete([&] { cb(curve, P); });
    return;
  }
  if (FTwoPointState == 1) {
    FPoint1 = FPoint2 = P;
    FTwoPointState = 2;
  } else if (FTwoPointState >= 2) {
    if (std::abs(FPoint2.X - FPoint1.X) >= MinModeSize || std::abs(FPoint2.Y - FPoint1.Y) >= MinModeSize) {
      FModified = true;
      TCurve *curve = FModeCurve;
      const TPoint p1 = FPoint1, p2 = FPoint2;
      TTwoPointCallback cb = FTwoPointCallback;
      CancelMode(false);  // the difference stays in the status line
      if (cb) Complete([&] { cb(curve, p1, p2); });
      return;
    }
  }
  if (FRangeState == 1) {
    int64_t best = FarAway;
    TCurve *hit = nullptr;
    int index = 0;
    for (int i = 0; i < FCurves->Count(); ++i) {
      TCurve *c = FCurves->Items(i);
      if (!c->YAxis() || (FTabularEditOnly && !c->YAxis()->TabularEdit())) continue;
      int k = 0;
      try {
        if (c->NearestPoint(P, -1, k, best)) {
          hit = c;
          index = k;
        }
      } catch (const std::exception &) {
      }
    }
    if (!hit) {
      CancelMode(true);
      return;
    }
    FModeCurve = hit;
    FRangeStart = FRangeEnd = index;
    FRangeState = 2;
  } else if (FRangeState == 2) {
    if (FRangeStart == FRangeEnd) return;
    FModified = true;
    TCurve *curve = FModeCurve;
    const int a = FRangeStart, b = FRangeEnd;
    TRangeCallback cb = FRangeCallback;
    CancelMode(true);
    if (cb) Complete([&] { cb(curve, a, b); });
  }
}

void TDiagram::ModeMove(const TPoint &P) {
  const bool inside = Inside(P);
  if (FRangeState == 1) {
    if (inside) ShowPointStatus(12, P);
  } else if (FRangeState == 2) {
    if (!FModeCurve) {
      CancelMode(true);
      return;
    }
    if (inside) {
      ShowPointStatus(13, P);
      int64_t best = FarAway;
      try {
        FModeCurve->NearestPoint(P, FRangeStart, FRangeEnd, best);
      } catch (const std::exception &) {
      }
      FModeCurve->HighlightRange(FeedbackCanvas(), FRangeStart, FRangeEnd);
    } else {
      FModeCurve->HighlightRange(FeedbackCanvas(), FRangeStart, FRangeStart);
    }
  }
  if (FZoomState == 3) {
    DrawZoomBand();
    FZoomState = 2;
  }
  if (FZoomState && inside) {
    ShowPointStatus(FZoomState == 1 ? 10 : 11, P);
    FZoomSecond = P;
    if (FZoomState == 2) {
      DrawZoomBand();
      FZoomState = 3;
    }
  }
  if (FPointState == 2) {
    if (FRubberDrawer) FRubberDrawer();
    FPointState = 1;
  }
  if (FPointState && inside) {
    if (FPointKind == 0)
      ShowPointStatus(14, P);
    else
      ShowAxisValueStatus(15, P, FPointKind == 1);
    FPoint1 = P;
    if (FRubberDrawer) FRubberDrawer();
    FPointState = 2;
  }
  if (FTwoPointState == 3) {
    if (FRubberDrawer) FRubberDrawer();
    FTwoPointState = 2;
  }
  if (FTwoPointState && inside) {
    FPoint2 = P;
    if (FTwoPointState == 1) {
      ShowPointStatus(16, P);
    } else {
      ShowDifferenceStatus(17, P, FPoint1);
      if (FRubberDrawer) FRubberDrawer();
      FTwoPointState = 3;
    }
  }
}

// --- feedback -------------------------------------------------------------------------

TCanvas *TDiagram::FeedbackCanvas() const {
  TCanvas *c = SurfaceCanvas();
  return c && c->Image() ? c : nullptr;
}

void TDiagram::FeedbackPen(TCanvas *C, TColor Color) {
  C->Pen()->SetColor(Color);
  C->Pen()->SetStyle(psSolid);
  C->Pen()->SetWidth(1);
  C->Pen()->SetMode(pmNotXor);
}

void TDiagram::DrawZoomBand() {
  TCanvas *c = FeedbackCanvas();
  if (!c) return;
  FeedbackPen(c, clBlack);
  const TPoint a = FZoomFirst, b = FZoomSecond;
  const TPoint band[] = {a, TPoint(b.X, a.Y), b, TPoint(a.X, b.Y), a};
  c->Polyline(band, 5);
  c->Pen()->SetMode(pmCopy);
}

namespace {
TColor ModeColor(TCurve *C) { return C && C->YAxis() ? C->YAxis()->Pen()->Color() : clBlack; }
}  // namespace

void TDiagram::DrawTextBox() {
  TCanvas *c = FeedbackCanvas();
  if (!c) return;
  FeedbackPen(c, ModeColor(FModeCurve));
  const TPoint a = FPoint1, b(FPoint1.X + FPoint2.X, FPoint1.Y + FPoint2.Y);
  const TPoint box[] = {a, TPoint(b.X, a.Y), b, TPoint(a.X, b.Y), a};
  c->Polyline(box, 5);
  c->Pen()->SetMode(pmCopy);
}

void TDiagram::DrawVertLine() {
  TCanvas *c = FeedbackCanvas();
  if (!c) return;
  FeedbackPen(c, ModeColor(FModeCurve));
  c->MoveTo(FPoint1.X, 0);
  c->LineTo(FPoint1.X, ClientHeight());
  c->Pen()->SetMode(pmCopy);
}

void TDiagram::DrawHorzLine() {
  TCanvas *c = FeedbackCanvas();
  if (!c) return;
  FeedbackPen(c, ModeColor(FModeCurve));
  c->MoveTo(0, FPoint1.Y);
  c->LineTo(ClientWidth(), FPoint1.Y);
  c->Pen()->SetMode(pmCopy);
}

void TDiagram::DrawDistLine() {
  TCanvas *c = FeedbackCanvas();
  if (!c) return;
  FeedbackPen(c, ModeColor(FModeCurve));
  c->MoveTo(FPoint1.X, FPoint1.Y);
  c->LineTo(FPoint2.X, FPoint2.Y);
  c->Pen()->SetMode(pmCopy);
}

// --- status line ----------------------------------------------------------------------

TChannel *TDiagram::FirstXChannel() const {
  if (FPolarChannel) return FPolarChannel;
  return FXScale ? FXScale->Channel() : nullptr;
}

void TDiagram::ShowPointStatus(int I, const TPoint &P) {
  if (P.X < 0 || P.X > ClientWidth() || P.Y < 0 || P.Y > ClientHeight()) return;
  double x, y;
  if (!PixelToValue(P, x, y)) return;
  TChannel *a = FirstXChannel();
  if (!a) return;
  AnsiString s = FStrings->Get(I) + ":  " + a->GetSymbolValueUnitString(x) + ",   " +
                 FYScale->Channel()->GetSymbolValueUnitString(y);
  double x2, y2;
  if (PixelToValue2(P, x2, y2)) s += ",   " + FY2Scale->Channel()->GetSymbolValueUnitString(y2);
  SetStatusLine(s);
}

void TDiagram::ShowAxisValueStatus(int I, const TPoint &P, bool IsX) {
  TScale *scale = IsX ? FXScale : FYScale;
  if (!scale || !scale->Channel()) return;
  TChannel *c = scale->Channel();
  double v = scale->PixelToValue(IsX ? P.X : P.Y);
  if (FPolarChannel && v < c->Min()) v = 2 * c->Min() - v;
  if (c->LogScale()) v = std::pow(10.0, v);
  SetStatusLine(FStrings->Get(I) + ":  " + c->GetSymbolValueUnitString(v));
}

void TDiagram::ShowDifferenceStatus(int I, const TPoint &P, const TPoint &P1) {
  double x, y, x1, y1;
  if (!PixelToValue(P, x, y) || !PixelToValue(P1, x1, y1)) return;
  TChannel *a = FirstXChannel();
  if (!a) return;
  SetStatusLine(FStrings->Get(I) + ":  " + a->GetSymbolValueUnitString(x - x1) + ",   " +
                FYScale->Channel()->GetSymbolValueUnitString(y - y1));
}

void TDiagram::TimerTick() {
  if (!Inside(CursorPos()) && !FStatusLine.empty() && (ModeRunning() || FCoordinates)) SetStatusLine("");
}

void TDiagram::StatusTimerTick(TObject *) { TimerTick(); }

void TDiagram::UpdateStatusTimer() {
  if (!FStatusTimer) return;
  FStatusTimer->SetEnabled(!FStatusLine.empty() && (ModeRunning() || FCoordinates));
}

bool TDiagram::StatusTimerRunning() const { return FStatusTimer && FStatusTimer->Enabled(); }

void TDiagram::RefreshMouse() {
  const TPoint p = CursorPos();
  if (!Inside(p)) return;
  if (ModeRunning())
    ModeMove(p);
  else if (FCoordinates)
    ShowPointStatus(9, p);
}

// --- scrolling by dragging beyond an edge -----------------------------------------------

void TDiagram::DragScroll() {
  const TPoint p = CursorPos();
  const int w = ClientWidth(), h = ClientHeight();
  TControlScrollBar *vb = VertScrollBar(), *hb = HorzScrollBar();
  const int vs = vb->Increment(), hs = hb->Increment();
  int dy = 0, dx = 0;
  if (p.Y < 0)
    dy = std::min(-vs, std::max(-h, (p.Y / 10) * vs));
  else if (p.Y > h)
    dy = std::max(vs, std::min(h, ((p.Y - h) / 10) * vs));
  if (p.X < 0)
    dx = std::min(-hs, std::max(-w, (p.X / 10) * hs));
  else if (p.X > w)
    dx = std::max(hs, std::min(w, ((p.X - w) / 10) * hs));
  if (dy) {
    const int old = vb->Position();
    vb->SetPosition(old + dy);
    if (vb->Position() != old) {
      FModified = true;
      VertScrolled();
    }
  }
  if (dx) {
    const int old = hb->Position();
    hb->SetPosition(old + dx);
    if (hb->Position() != old) {
      FModified = true;
      HorzScrolled();
    }
  }
  Update();
}

void TDiagram::DragTimerTick(TObject *) {
  if (!FLeftClickPending || Inside(CursorPos())) {
    FDragTimer->SetEnabled(false);
    return;
  }
  DragScroll();
}

void TDiagram::StopDragScroll() {
  if (FDragTimer) FDragTimer->SetEnabled(false);
}

bool TDiagram::DragScrollRunning() const { return FDragTimer && FDragTimer->Enabled(); }

// --- mouse --------------------------------------------------------------------------------

void TDiagram::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TScrollBox::MouseDown(Button, Shift, X, Y);
  const TPoint p(X, Y);
  if (Button == mbLeft && Shift.Contains(ssDouble)) {
    DoubleClick(p);
  } else if (Button == mbLeft) {
    if (ModeRunning()) {
      FLeftClickPending = false;
      ModeClick(p);
    } else {
      // Until the button comes up: a click on a curve, or scrolling while
      // the cursor is held beyond an edge.
      FLeftClickPending = true;
    }
  } else if (Button == mbRight) {
    if (ModeRunning()) CancelMode(true);
  }
}

void TDiagram::MouseMove(TShiftState Shift, int X, int Y) {
  TScrollBox::MouseMove(Shift, X, Y);
  const TPoint p(X, Y);
  if (ModeRunning()) {
    SetMouseCapture(true);
    ModeMove(p);
  } else if (FCoordinates) {
    ShowPointStatus(9, p);
  }
  if (FLeftClickPending && Shift.Contains(ssLeft) && !ModeRunning()) {
    if (!Inside(p)) {
      if (!FDragTimer->Enabled()) {
        FDragTimer->SetEnabled(true);
        DragScroll();
      }
    } else {
      StopDragScroll();
    }
  }
}

void TDiagram::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TScrollBox::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  const TPoint p(X, Y);
  StopDragScroll();
  if (FLeftClickPending && !ModeRunning() && Inside(p) && OnCurveClick) CurveClick(p);
  FLeftClickPending = false;
  if (FRangeState || FZoomState || FTwoPointState) ModeClick(p);
}

void TDiagram::CurveClick(const TPoint &P) {
  FSavedMarkerCurve = FMarkerCurve;
  FSavedMarkerIndex = FMarkerIndex;
  int64_t best = FarAway;
  TCurve *hit = nullptr;
  int index = -1;
  for (int i = 0; i < FCurves->Count(); ++i) {
    TCurve *c = FCurves->Items(i);
    int k = index;
    try {
      if (c->NearestPoint(P, -1, k, best)) {
        hit = c;
        index = k;
      }
    } catch (const std::exception &) {
    }
  }
  OnCurveClick(this, hit, index);
}

void TDiagram::DoubleClick(const TPoint &P) {
  FLeftClickPending = false;
  StopDragScroll();
  if (ModeRunning()) {
    CancelMode(true);
    return;
  }
  if (FSavedMarkerCurve != FMarkerCurve || FSavedMarkerIndex != FMarkerIndex) {
    // The first click of the double click moved the marker: back to where
    // it was.
    TCanvas *c = FeedbackCanvas();
    if (c) DrawSelectionMarker(c, false);
    FMarkerShown = false;
    FMarkerCurve = FSavedMarkerCurve;
    FMarkerIndex = FSavedMarkerIndex;
    if (c) DrawSelectionMarker(c, true);
    if (OnCurveClick) OnCurveClick(this, FMarkerCurve, FMarkerIndex);
  }
  TEditEvent onEdit;
  if (HitTestEvaluations(P, onEdit)) {
    // A deleted evaluation is a change of the work like an added one.
    FModified = true;
    Invalidate();
    if (onEdit) onEdit();
  }
}

// --- dropping a value ---------------------------------------------------------------------

namespace {
bool IsValueSource(TObject *Source) {
  if (dynamic_cast<TTabular *>(Source) || dynamic_cast<TStatusBar *>(Source)) return true;
  if (auto *panel = dynamic_cast<TPanel *>(Source))
    return panel->Parent() && panel->Parent()->ClassInfo().InheritsFrom(AnsiString("TInstrument"));
  return false;
}
}  // namespace

void TDiagram::DragOver(TObject *Source, int X, int Y, TDragState State, bool &Accept) {
  if (FAllowDropValue && IsValueSource(Source)) {
    Accept = !DraggedText.empty();
    return;
  }
  TScrollBox::DragOver(Source, X, Y, State, Accept);
}

void TDiagram::DragDrop(TObject *Source, int X, int Y) {
  if (FAllowDropValue && IsValueSource(Source)) {
    // The point mode only chooses the curve the mark belongs to.
    StartPointMode([this](TCurve *c, const TPoint &p) { AddTextMark(c, p); }, [this] { DrawTextBox(); });
    CancelMode(false);
    FTextMarkText = DraggedText;
    Complete([&] { AddTextMark(FModeCurve, TPoint(X, Y)); });
    return;
  }
  TScrollBox::DragDrop(Source, X, Y);
}

// --- commands -------------------------------------------------------------------------------

void TDiagram::StartZoom() {
  StartZoomMode([this](const TRect &R) { ZoomToRect(R); });
  RefreshMouse();
}

void TDiagram::StartVertMark() {
  FPointKind = 1;
  StartPointMode(
      [this](TCurve *c, const TPoint &p) {
        AddVertMark(c, p);
        FCoordinates = false;  // the mark's result stays in the status line
      },
      [this] { DrawVertLine(); });
  RefreshMouse();
}

void TDiagram::StartHorzMark() {
  FPointKind = 2;
  StartPointMode(
      [this](TCurve *c, const TPoint &p) {
        AddHorzMark(c, p);
        FCoordinates = false;
      },
      [this] { DrawHorzLine(); });
  RefreshMouse();
}

void TDiagram::StartDistMark() {
  StartTwoPointMode(
      [this](TCurve *c, const TPoint &p1, const TPoint &p2) {
        AddDistMark(c, p1, p2);
        FCoordinates = false;
      },
      [this] { DrawDistLine(); });
  RefreshMouse();
}

void TDiagram::StartXMeanValue() {
  StartRangeMode(false, [this](TCurve *c, int a, int b) { AddXMeanValue(c, a, b); });
}

void TDiagram::StartPeakMeanValue() {
  StartRangeMode(false, [this](TCurve *c, int a, int b) { AddPeakMeanValue(c, a, b); });
}

void TDiagram::StartLineFit() {
  StartRangeMode(false, [this](TCurve *c, int a, int b) { AddLineFit(c, a, b); });
}

void TDiagram::StartLineFitOrigin() {
  StartRangeMode(false, [this](TCurve *c, int a, int b) { AddLineFitOrigin(c, a, b); });
}

void TDiagram::StartXLineFit() {
  StartRangeMode(false, [this](TCurve *c, int a, int b) { AddXLineFit(c, a, b); });
}

void TDiagram::StartPeakSum() {
  StartRangeMode(false, [this](TCurve *c, int a, int b) { AddPeakSum(c, a, b); });
}

TModalResult TDiagram::ShowTextDialog(TEditTextForm *Form) { return Form->ShowModal(); }

void TDiagram::StartTextMark() {
  FPointKind = 0;
  if (!EditTextForm) EditTextForm = TCustomForm::Create<TEditTextForm>(Application);
  TEditTextForm *f = EditTextForm;
  // A result just computed is offered as the text.
  if (f->EditTextString().empty()) f->SetEditTextString(FStatusLine);
  const bool coordinates = FCoordinates;
  FCoordinates = false;
  try {
    f->SetCaption(FStrings->Get(0));
    f->TextLabel->SetCaption(FStrings->Get(1));
    f->TextRadioGroup->SetCaption(FStrings->Get(2));
    for (int i = 0; i < 3; ++i) f->TextRadioGroup->Items()->Put(i, FStrings->Get(3 + i));
    f->OrientationRadioGroup->SetCaption(FStrings->Get(6));
    f->OkButton->SetCaption(FStrings->Get(7));
    f->CancelButton->SetCaption(FStrings->Get(8));
    if (ShowTextDialog(f) == mrOk && !f->EditText->Text().empty()) {
      Update();
      FTextMarkText = f->EditText->Text();
      static const int sizes[] = {9, 14, 20};
      static const int orientations[] = {0, 1, -1};
      const int si = std::clamp(f->TextRadioGroup->ItemIndex(), 0, 2);
      const int oi = std::clamp(f->OrientationRadioGroup->ItemIndex(), 0, 2);
      FTextMarkSize = sizes[si];
      FTextMarkOrientation = orientations[oi];
      // The box of the text, measured as the mark will draw it.
      TBitmap scratch;
      TCanvas *c = f->Canvas();
      if (!c) {
        scratch.SetSize(1, 1);
        c = scratch.Canvas();
      }
      TFont saved;
      saved.Assign(c->Font());
      c->Font()->SetName("Arial");
      c->Font()->SetSize(FTextMarkSize);
      const int w = MathTextWidth(c, FTextMarkText);
      const int h = c->TextHeight(FTextMarkText);
      c->Font()->Assign(&saved);
      if (FTextMarkOrientation == 0)
        FPoint2 = TPoint(w, h);
      else if (FTextMarkOrientation == 1)
        FPoint2 = TPoint(h, -w);
      else
        FPoint2 = TPoint(-h, w);
      StartPointMode([this](TCurve *c, const TPoint &p) { AddTextMark(c, p); }, [this] { DrawTextBox(); });
    }
  } catch (...) {
    f->SetEditTextString("");
    FCoordinates = coordinates;
    throw;
  }
  f->SetEditTextString("");
  FCoordinates = coordinates;
}

// --- text mark dialog -----------------------------------------------------------------

RIZU_DEFINE_CLASS(TEditTextForm,
                  TClassBuilder<TEditTextForm>("TEditTextForm", &TForm::StaticClassInfo())
                      .Prop("EditTextString", TypeInfoAnsiString(), &TEditTextForm::EditTextString,
                            &TEditTextForm::SetEditTextString)
                      .Build())

TEditTextForm::TEditTextForm(TComponent *owner) : TForm(owner) {}

void TEditTextForm::CreateDesign() {
  SetName("EditTextForm");
  SetCaption("Textmarke eingeben");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(325);
  SetClientHeight(181);
  OnShow.Bind<&TEditTextForm::FormShow>(this);

  TextLabel = new TLabel(this);
  TextLabel->SetName("TextLabel");
  TextLabel->SetParent(this);
  TextLabel->SetBounds(16, 16, 32, 13);
  TextLabel->SetCaption("Text:");

  EditText = new TEdit(this);
  EditText->SetName("EditText");
  EditText->SetParent(this);
  EditText->SetBounds(56, 12, 257, 21);
  EditText->SetAutoSelect(true);

  OkButton = new TButton(this);
  OkButton->SetName("OkButton");
  OkButton->SetParent(this);
  OkButton->SetBounds(16, 144, 75, 25);
  OkButton->SetCaption("OK");
  OkButton->SetDefault(true);
  OkButton->SetModalResult(mrOk);

  CancelButton = new TButton(this);
  CancelButton->SetName("CancelButton");
  CancelButton->SetParent(this);
  CancelButton->SetBounds(111, 144, 75, 25);
  CancelButton->SetCaption("Abbruch");
  CancelButton->SetCancel(true);
  CancelButton->SetModalResult(mrCancel);

  TextRadioGroup = new TRadioGroup(this);
  TextRadioGroup->SetName("TextRadioGroup");
  TextRadioGroup->SetParent(this);
  TextRadioGroup->SetBounds(16, 46, 140, 83);
  TextRadioGroup->SetCaption(A("Schriftgröße"));
  TextRadioGroup->Items()->Add("klein");
  TextRadioGroup->Items()->Add("mittel");
  TextRadioGroup->Items()->Add(A("groß"));
  TextRadioGroup->SetItemIndex(0);

  OrientationRadioGroup = new TRadioGroup(this);
  OrientationRadioGroup->SetName("OrientationRadioGroup");
  OrientationRadioGroup->SetParent(this);
  OrientationRadioGroup->SetBounds(174, 46, 140, 81);
  OrientationRadioGroup->SetCaption("Orientierung");
  OrientationRadioGroup->Items()->Add(A("0°"));
  OrientationRadioGroup->Items()->Add(A("90°"));
  OrientationRadioGroup->Items()->Add(A("-90°"));
  OrientationRadioGroup->SetItemIndex(0);
}

void TEditTextForm::FormShow(TObject *) {
  EditText->SetText(FEditTextString);
  EditText->SetAutoSelect(true);
  if (EditText->CanFocus()) EditText->SetFocus();
  SetActiveControl(EditText);
}

// --- evaluations ----------------------------------------------------------------------

int TDiagram::XScaleValueToPixel(double V) const { return FXScale ? FXScale->ValueToPixel(V) : 0; }

int TDiagram::YScaleValueToPixel(double V) const { return FYScale ? FYScale->ValueToPixel(V) : 0; }

double TDiagram::XScalePixelToValue(int P) const { return FXScale ? FXScale->PixelToValue(P) : 0; }

double TDiagram::YScalePixelToValue(int P) const { return FYScale ? FYScale->PixelToValue(P) : 0; }

void TDiagram::PrefillTextMark(const AnsiString &Text, int Size, int Orientation) {
  if (!EditTextForm) EditTextForm = TCustomForm::Create<TEditTextForm>(Application);
  EditTextForm->SetEditTextString(Text);
  EditTextForm->TextRadioGroup->SetItemIndex(Size <= 9 ? 0 : Size <= 14 ? 1 : 2);
  EditTextForm->OrientationRadioGroup->SetItemIndex(Orientation == 1 ? 1 : Orientation == -1 ? 2 : 0);
}

void TDiagram::AddTextMark(TCurve *Curve, TPoint P) {
  const TEditEvent edit(std::function<void()>([this] { StartTextMark(); }));
  FEvaluations->Add(new TTextMark(this, Curve, edit, P, FTextMarkText, FTextMarkSize, FTextMarkOrientation));
}

void TDiagram::AddVertMark(TCurve *Curve, TPoint P) {
  FEvaluations->Add(new TVertMark(this, Curve, TEditEvent(std::function<void()>([this] { StartVertMark(); })), P));
}

void TDiagram::AddHorzMark(TCurve *Curve, TPoint P) {
  FEvaluations->Add(new THorzMark(this, Curve, TEditEvent(std::function<void()>([this] { StartHorzMark(); })), P));
}

void TDiagram::AddDistMark(TCurve *Curve, TPoint P1, TPoint P2) { FEvaluations->Add(new TDistMark(this, Curve, P1, P2)); }

void TDiagram::AddPeakSum(TCurve *Curve, int Start, int End) { FEvaluations->Add(new TPeakSum(this, Curve, Start, End)); }

void TDiagram::SetClipboardText(const AnsiString &S) { Clipboard()->SetAsText(S); }

void TDiagram::AddXMeanValue(TCurve *Curve, int Start, int End) {
  FEvaluations->Add(new TXMeanValue(this, Curve, Start, End));
}

void TDiagram::AddPeakMeanValue(TCurve *Curve, int Start, int End) {
  FEvaluations->Add(new TPeakMeanValue(this, Curve, Start, End));
}

void TDiagram::AddLineFit(TCurve *Curve, int Start, int End) {
  FEvaluations->Add(new TLineFit(this, Curve, Start, End));
}

void TDiagram::AddLineFitOrigin(TCurve *Curve, int Start, int End) {
  FEvaluations->Add(new TLineFitOrigin(this, Curve, Start, End));
}

void TDiagram::AddXLineFit(TCurve *Curve, int Start, int End) {
  FEvaluations->Add(new TXLineFit(this, Curve, Start, End));
}

bool TDiagram::HitTestEvaluations(const TPoint &P, TEditEvent &OnEdit) {
  for (int i = 0; i < FEvaluations->Count(); ++i) {
    TEditEvent edit;
    if (!FEvaluations->Items(i)->HitTest(P, edit)) continue;
    // The evaluation is gone before its re-edit starts a new one.
    FEvaluations->SetItems(i, nullptr);
    OnEdit = edit;
    return true;
  }
  return false;
}
