#include "Diagrams.h"

#include "Formatting.h"

#include <QApplication>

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
                      .Event("OnStatusChange", &TDiagram::OnStatusChange)
                      .Event("OnZoom", &TDiagram::OnZoom)
                      .Build())

TDiagram::TDiagram(TComponent *AOwner)
    : TScrollBox(AOwner), FCurves(new TCurves(true)), FStrings(new TStringList), FGridPen(new TPen),
      FBitmap(new TBitmap) {
  FCurves->OnChange.Bind<&TDiagram::CurvesChanged>(this);
  SetBorderStyle(bsNone);
  SetColor(clWhite);
  SetCursor(crCross);
  HorzScrollBar()->SetTracking(true);
  VertScrollBar()->SetTracking(true);
  FGridPen->SetColor(clSilver);
  FGridPen->OnChange.Bind<&TDiagram::GridPenChanged>(this);
}

TDiagram::~TDiagram() {
  FGridPen->OnChange.Clear();
  if (FPolarChannel) FPolarChannel->RegisterChangedEvent(this, TChangedEvent());
  UnregisterScale(FXScale);
  UnregisterScale(FYScale);
  FXScale = FYScale = FX2Scale = FY2Scale = nullptr;
  FMarkerCurve = nullptr;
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
}

void TDiagram::SetStatusLine(const AnsiString &S) {
  if (S == FStatusLine) return;
  FStatusLine = S;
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

void TDiagram::DrawContent(TCanvas *Canvas, bool Full, bool ShowMarker) {
  // Canvases with large text (printers, pictures) get proportionally wider
  // lines; the curves take the factor for their own pen and leave the
  // channels' pens as they are.
  double f = Canvas->TextHeight("0") / 15.0;
  if (f < 3) f = 1;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < FCurves->Count(); ++i) {
      TCurve *c = FCurves->Items(i);
      if (!c->Visible()) continue;
      if (((c->Style() & cstGrayed) != 0) != (pass == 0)) continue;
      c->Paint(Canvas, !Full, f);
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

// --- curve list -----------------------------------------------------------------

void TDiagram::CurvesChanged(TObject *Sender, TChangedFlag Flag) {
  auto *curve = dynamic_cast<TCurve *>(Sender);
  const bool invisible = curve && !curve->Visible();
  switch (Flag) {
    case chgDestroy:
      if (curve && curve == FMarkerCurve) {
        // The curve has let go of its channels: nothing to erase any more.
        FMarkerCurve = nullptr;
        FMarkerShown = false;
      }
      if (!invisible) Invalidate();
      break;
    case chgFormat:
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
        ApplyZoom();
      }
      HorzScrolled();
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
        ApplyZoom();
      }
      VertScrolled();
      changed = true;
    }
  }
  return changed;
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
}
