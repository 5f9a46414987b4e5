#include "MinMax.h"

#include "Diagrams.h"
#include "Formatting.h"
#include "MathTextGui.h"
#include "RIzuMain.h"
#include "Scales.h"
#include "Tabulars.h"
#include "Utility.h"
#include "XRayDocument.h"

#include <QCursor>
#include <QWidget>

#include <cmath>

TMinMaxForm *MinMaxForm = nullptr;

RIZU_DEFINE_CLASS(TMinMaxForm,
                  TClassBuilder<TMinMaxForm>("TMinMaxForm", &TForm::StaticClassInfo())
                      .Method<&TMinMaxForm::FormShow, TObject *>("FormShow")
                      .Method<&TMinMaxForm::FormActivate, TObject *>("FormActivate")
                      .Method<&TMinMaxForm::FormDeactivate, TObject *>("FormDeactivate")
                      .Method<&TMinMaxForm::MinEditChange, TObject *>("MinEditChange")
                      .Method<&TMinMaxForm::MaxEditChange, TObject *>("MaxEditChange")
                      .Method<&TMinMaxForm::MinMaxAutoButtonClick, TObject *>("MinMaxAutoButtonClick")
                      .Method<&TMinMaxForm::CloseButtonClick, TObject *>("CloseButtonClick")
                      .Build())

namespace {
// The highest energy the tube reaches, in keV.
constexpr double kEnergyCap = 40;
}  // namespace

bool FindRange(TChannel *channel, bool capEnergy) {
  double lo = 1e100, hi = -1e100;
  bool any = false;
  for (int i = 0; i < channel->Count(); ++i) {
    if (!channel->Valid(i)) continue;
    const double v = channel->Values(i);
    if (!std::isfinite(v)) continue;
    any = true;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Without any value the start values would give an inverted range.
  if (!any) return false;
  const double d = (hi - lo) * 0.02;
  double max = hi == 0 ? 0 : hi + d;
  if (capEnergy && max > kEnergyCap) max = kEnergyCap;
  channel->SetMin(lo == 0 ? 0 : lo - d);
  channel->SetMax(max);
  return true;
}

AnsiString RangeBoundText(double value, bool logScale) {
  const AnsiString text = FormatSignificant(5, true, logScale ? std::pow(10.0, value) : value);
  // The templates' design minimum lies just below 0 so that zero counts
  // still show; the user reads it as 0.
  if (text == "-0.0001" || text == "-0,0001") return "0";
  return text;
}

bool ParseRangeBound(const AnsiString &text, bool logScale, double &value) {
  double x;
  if (!TryStrToFloatDot(std::string_view(text), x) || !std::isfinite(x)) return false;
  if (logScale) {
    if (x <= 0) return false;
    x = std::log10(x);
  }
  value = x;
  return true;
}

TMinMaxForm::TMinMaxForm(TComponent *owner) : TForm(owner) {}

void TMinMaxForm::CreateDesign() {
  SetName("MinMaxForm");
  SetCaption("MinMaxForm");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetClientWidth(300);
  SetClientHeight(104);

  MinMaxPanel = new TPanel(this);
  MinMaxPanel->SetName("MinMaxPanel");
  MinMaxPanel->SetParent(this);
  MinMaxPanel->SetAlign(alClient);
  MinMaxPanel->SetBevelOuter(bvNone);
  MinMaxPanel->SetCaption("");

  auto row = [&](TLabel *&label, TEdit *&edit, TMathLabel *&unit, const char *name, const char *caption,
                 const char *unitName, int top) {
    label = new TLabel(this);
    label->SetName(AnsiString(name) + "Label");
    label->SetParent(MinMaxPanel);
    label->SetBounds(8, top + 3, 60, 16);
    label->SetCaption(caption);
    edit = new TEdit(this);
    edit->SetName(AnsiString(name) + "Edit");
    edit->SetParent(MinMaxPanel);
    edit->SetBounds(72, top, 96, 22);
    edit->SetText("");
    label->SetFocusControl(edit);
    unit = new TMathLabel(this);
    unit->SetName(unitName);
    unit->SetParent(MinMaxPanel);
    unit->SetBounds(174, top + 3, 118, 16);
    unit->SetCaption("");
  };
  row(MinLabel, MinEdit, Unit1Label, "Min", "Minimum:", "Unit1Label", 8);
  row(MaxLabel, MaxEdit, Unit2Label, "Max", "Maximum:", "Unit2Label", 38);

  MinMaxAutoButton = new TButton(this);
  MinMaxAutoButton->SetName("MinMaxAutoButton");
  MinMaxAutoButton->SetParent(MinMaxPanel);
  MinMaxAutoButton->SetBounds(8, 72, 200, 25);
  MinMaxAutoButton->SetCaption("Minimum und Maximum suchen");
  MinMaxAutoButton->OnClick.Bind<&TMinMaxForm::MinMaxAutoButtonClick>(this);

  CloseButton = new TButton(this);
  CloseButton->SetName("CloseButton");
  CloseButton->SetParent(MinMaxPanel);
  CloseButton->SetBounds(214, 72, 78, 25);
  CloseButton->SetCaption("Schlie\xDF" "en");
  CloseButton->SetDefault(true);
  CloseButton->SetCancel(true);
  CloseButton->OnClick.Bind<&TMinMaxForm::CloseButtonClick>(this);

  MinEdit->OnChange.Bind<&TMinMaxForm::MinEditChange>(this);
  MaxEdit->OnChange.Bind<&TMinMaxForm::MaxEditChange>(this);
  OnActivate.Bind<&TMinMaxForm::FormActivate>(this);
  OnDeactivate.Bind<&TMinMaxForm::FormDeactivate>(this);
  OnPaint.Bind<&TMinMaxForm::FormPaint>(this);
  OnResize.Bind<&TMinMaxForm::FormResize>(this);
  OnMouseDown.Bind<&TMinMaxForm::FormMouseDown>(this);
  OnMouseMove.Bind<&TMinMaxForm::FormMouseMove>(this);
}

// --- the glass frame ---------------------------------------------------------

bool TMinMaxForm::GlassMode() const { return Color() == clBlack; }

void TMinMaxForm::SetGlassFrame() {
  const int g = GlassCaptionHeight, b = GlassBorderWidth;
  if (g != 0 && !GlassMode()) {
    FGlassBorder = b;
    SetBorderStyle(bsSizeable);
    MinMaxPanel->SetAlign(alNone);
    SetColor(clBlack);
    SetBounds(Left(), Top(), Width() + 3 * b / 2, Height() + b);
  } else if (g == 0 && GlassMode()) {
    MinMaxPanel->SetAlign(alClient);
    SetColor(clBtnFace);
    SetBounds(Left(), Top(), Width() - 3 * FGlassBorder / 2, Height() - FGlassBorder);
    SetBorderStyle(bsDialog);
    FGlassBorder = 0;
  }
}

void TMinMaxForm::FormResize(TObject *) {
  if (MinMaxPanel->Align() == alClient) return;
  const int g = GlassCaptionHeight, b = GlassBorderWidth;
  MinMaxPanel->SetBounds(b, g, ClientWidth() - 2 * b, ClientHeight() - g - b);
}

void TMinMaxForm::FormPaint(TObject *) {
  if (GlassCaptionHeight != 0) PaintCaption(this, FCaptionText, "", FActive);
}

void TMinMaxForm::FormMouseDown(TObject *, TMouseButton, TShiftState, int x, int y) {
  FDownX = x;
  FDownY = y;
}

void TMinMaxForm::FormMouseMove(TObject *, TShiftState shift, int x, int y) {
  // On glass the caption band is part of the client area: dragging it moves
  // the popup.
  if (GlassCaptionHeight == 0 || FDownY >= GlassCaptionHeight || !shift.Contains(ssLeft)) return;
  SetBounds(Left() + x - FDownX, Top() + y - FDownY, Width(), Height());
}

void TMinMaxForm::DoShow() {
  // The form's own show handling runs first, whoever else listens.
  FormShow(this);
  TForm::DoShow();
}

void TMinMaxForm::FillEdits() {
  if (!Channel) return;
  MinEdit->OnChange.Clear();
  MaxEdit->OnChange.Clear();
  MinEdit->SetText(RangeBoundText(Channel->Min(), Channel->LogScale()));
  MaxEdit->SetText(RangeBoundText(Channel->Max(), Channel->LogScale()));
  MinEdit->OnChange.Bind<&TMinMaxForm::MinEditChange>(this);
  MaxEdit->OnChange.Bind<&TMinMaxForm::MaxEditChange>(this);
}

void TMinMaxForm::FormShow(TObject *) {
  if (MainForm && MainForm->Tabular) MainForm->Tabular->SetEditorMode(false);
  // The bottom-left corner goes to the mouse, the whole popup on the screen.
  const QPoint at = QCursor::pos();
  int left = at.x(), top = at.y() - Height();
  if (left + Width() > Screen->Width()) left = Screen->Width() - Width();
  if (top < 0) top = 0;
  SetBounds(left, top, Width(), Height());
  if (!Channel) return;
  // Without glass the title bar shows the text; on glass the popup paints it.
  FCaptionText = Channel->Quantity() + " " + Channel->Symbol();
  SetCaption(GlassCaptionHeight != 0 ? AnsiString() : FCaptionText);
  // The title bar shows no markup: the symbol in plain characters.
  if (GlassCaptionHeight == 0 && Widget()) Widget()->setWindowTitle(MathTextToPlain(FCaptionText));
  FillEdits();
  Unit1Label->SetCaption(Channel->Units());
  Unit2Label->SetCaption(Channel->Units());
  // The edited axis is shown unzoomed.
  if (MainForm && MainForm->Diagram) {
    TDiagram *diagram = MainForm->Diagram;
    TZoomRect zoom;
    diagram->GetZoom(zoom);
    if (diagram->XScale() && diagram->XScale()->Channel() == Channel) {
      zoom.XMin = 0;
      zoom.XMax = 1;
    } else {
      zoom.YMin = 0;
      zoom.YMax = 1;
    }
    diagram->SetZoom(zoom);
  }
}

void TMinMaxForm::FormActivate(TObject *) {
  if (MinEdit->CanFocus()) MinEdit->SetFocus();
}

void TMinMaxForm::FormDeactivate(TObject *) { Hide(); }

void TMinMaxForm::CloseButtonClick(TObject *) { Hide(); }

void TMinMaxForm::BoundChanged(TEdit *edit, bool minimum) {
  if (!Channel) return;
  double value;
  if (!ParseRangeBound(edit->Text(), Channel->LogScale(), value)) return;
  // A range of no width cannot be drawn: the typed bound waits until the
  // other one differs.
  if (value == (minimum ? Channel->Max() : Channel->Min())) return;
  if (minimum)
    Channel->SetMin(value);
  else
    Channel->SetMax(value);
  ApplyRange();
}

void TMinMaxForm::MinEditChange(TObject *) { BoundChanged(MinEdit, true); }

void TMinMaxForm::MaxEditChange(TObject *) { BoundChanged(MaxEdit, false); }

void TMinMaxForm::ApplyRange() {
  if (!Channel || !MainForm || !MainForm->Document()) return;
  TXRayDocument *doc = MainForm->Document();
  MainForm->BeginUpdateChannels();
  try {
    if (Channel == MainForm->RateTemplateChannel)
      MainForm->RateOutOfRange(Channel, Channel->Min(), Channel->Max());
    else if (Channel == MainForm->TransTemplateChannel)
      MainForm->TransOutOfRange(Channel, Channel->Min(), Channel->Max());
  } catch (...) {
    doc->SetRangeSync(false);
    MainForm->EndUpdateChannels(chgFormat);
    doc->SetRangeSync(true);
    throw;
  }
  // The series' own range reports stay silent while the update ends.
  doc->SetRangeSync(false);
  try {
    MainForm->EndUpdateChannels(chgFormat);
  } catch (...) {
    doc->SetRangeSync(true);
    throw;
  }
  doc->SetRangeSync(true);
}

void TMinMaxForm::MinMaxAutoButtonClick(TObject *) {
  if (!Channel || !MainForm) return;
  if (Channel == MainForm->ThetaChannel || Channel == MainForm->LambdaChannel ||
      Channel == MainForm->EnergyChannel) {
    MainForm->BeginUpdateChannels();
    FindRange(Channel, Channel == MainForm->EnergyChannel);
    MainForm->EndUpdateChannels(chgFormat);
  } else if (Channel == MainForm->RateTemplateChannel) {
    MainForm->AutoScaleRates();
  } else if (Channel == MainForm->TransTemplateChannel) {
    MainForm->BeginUpdateChannels();
    try {
      Channel->SetMin(-0.0001);
      Channel->SetMax(100);
      TChannels *series = MainForm->FTransmissions;
      for (int i = 0; series && i < series->Count(); ++i) {
        TChannel *t = series->Items(i);
        if (!t) continue;
        t->AssignProperties(Channel);
        t->SetSymbol("T_" + IntToStr(i + 1));
        // One range check that widens every series to a value beyond the
        // template's range.
        TOutOfRangeEvent saved = t->OnOutOfRange;
        t->OnOutOfRange.Bind<&TMainForm::TransOutOfRange>(MainForm);
        t->SetAutoRange(t->AutoRange());
        t->OnOutOfRange = saved;
      }
    } catch (...) {
      MainForm->EndUpdateChannels(chgFormat);
      throw;
    }
    MainForm->EndUpdateChannels(chgFormat);
  }
  FillEdits();
}
