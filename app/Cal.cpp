#include "Cal.h"

#include "Clock.h"
#include "Formatting.h"
#include "MathCtrls.h"
#include "RIzuMain.h"
#include "Utility.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

TCalForm *CalForm = nullptr;

RIZU_DEFINE_CLASS(TCalForm, TClassBuilder<TCalForm>("TCalForm", &TForm::StaticClassInfo())
                                .Method<&TCalForm::FormShow, TObject *>("FormShow")
                                .Method<&TCalForm::FormClose, TObject *, TCloseAction &>("FormClose")
                                .Method<&TCalForm::KristallComboBoxChange, TObject *>("KristallComboBoxChange")
                                .Method<&TCalForm::NullCheckBoxClick, TObject *>("NullCheckBoxClick")
                                .Method<&TCalForm::SearchButtonClick, TObject *>("SearchButtonClick")
                                .Method<&TCalForm::CancelButtonClick, TObject *>("CancelButtonClick")
                                .Method<&TCalForm::OKButtonClick, TObject *>("OKButtonClick")
                                .Build())

namespace {

constexpr int kGrid = 1000;  // rows and columns of the counts
constexpr double kHc = 1239.842;  // pm · keV

struct TAnodeRow {
  double Energy, Current;
  int Spread;
};
constexpr double kCrystalTwoD[] = {564.02, 402.7, 659.7};
constexpr TAnodeRow kAnodes[] = {{6.4, 0.5, 5},  {8.04, 0.25, 5}, {17.44, 1.0, 5},
                                 {22.105, 1.0, 5}, {8.39, 1.0, 10}, {9.71, 1.0, 10}};

// A search ended by the user or by the apparatus.
struct ECancelled : Exception {
  ECancelled() : Exception("Cancelled") {}
};

double BraggAngle(double energy, double twoD) { return std::asin((kHc / energy) / twoD) * 180 / std::numbers::pi; }

// Waits up to ms for the program's messages and handles them; sleeps while
// there are none.
void HandleMessagesFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

uint32_t TCalForm::ArrivalTimeout = 100000;

double TCalForm::CrystalTwoD(int row) { return row >= 0 && row < 3 ? kCrystalTwoD[row] : kCrystalTwoD[0]; }
double TCalForm::AnodeEnergy(int row) { return kAnodes[row >= 0 && row < 6 ? row : 2].Energy; }
double TCalForm::AnodeCurrent(int row) { return kAnodes[row >= 0 && row < 6 ? row : 2].Current; }
int TCalForm::AnodeSpread(int row) { return kAnodes[row >= 0 && row < 6 ? row : 2].Spread; }

TCalForm::TCalForm(TComponent *owner) : TForm(owner), FCounts(size_t(kGrid) * kGrid, 0) {}

TCalForm::~TCalForm() {
  if (CalForm == this) CalForm = nullptr;
}

// ---------------------------------------------------------------------------
// Design state
// ---------------------------------------------------------------------------

void TCalForm::CreateDesign() {
  SetName("CalForm");
  SetCaption("Kristall einmessen");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(470);
  SetClientHeight(372);

  auto label = [&](TLabel *&l, const char *name, TWinControl *parent, const char *caption, int left, int top,
                   int width) {
    l = new TLabel(this);
    l->SetName(name);
    l->SetParent(parent);
    l->SetBounds(left, top, width, 16);
    l->SetCaption(A(caption));
  };

  auto group = [&](TGroupBox *&g, const char *name, const char *caption, int left, int width) {
    g = new TGroupBox(this);
    g->SetName(name);
    g->SetParent(this);
    g->SetBounds(left, 8, width, 150);
    g->SetCaption(caption);
  };
  group(ModeGroupBox, "ModeGroupBox", "Kristall und Anode", 8, 260);
  NullCheckBox = new TCheckBox(this);
  NullCheckBox->SetName("NullCheckBox");
  NullCheckBox->SetParent(ModeGroupBox);
  NullCheckBox->SetBounds(12, 22, 230, 20);
  NullCheckBox->SetCaption(A("0 ° (ohne Targettisch)"));
  NullCheckBox->OnClick.Bind<&TCalForm::NullCheckBoxClick>(this);
  label(KristallLabel, "KristallLabel", ModeGroupBox, "Kristall:", 12, 56, 80);
  auto list = [&](TMathComboBox *&c, const char *name, int top) {
    c = new TMathComboBox(this);
    c->SetName(name);
    c->SetParent(ModeGroupBox);
    c->SetBounds(96, top, 150, 22);
    c->OnChange.Bind<&TCalForm::KristallComboBoxChange>(this);
  };
  list(KristallComboBox, "KristallComboBox", 52);
  KristallComboBox->Items()->SetText("NaCl (2d = 564,0 pm)\r\nLiF (2d = 402,7 pm)\r\nKBr (2d = 659,7 pm)\r\n");
  label(AnodeLabel, "AnodeLabel", ModeGroupBox, "Anode:", 12, 88, 80);
  list(AnodeComboBox, "AnodeComboBox", 84);
  AnodeComboBox->Items()->SetText(
      "Fe (K_&a = 6,40 keV)\r\nCu (K_&a = 8,04 keV)\r\nMo (K_&a = 17,44 keV)\r\nAg (K_&a = 22,1 keV)\r\n"
      "W (L_&a = 8,39 keV)\r\nAu (L_&a = 9,71 keV)\r\n");
  label(ThetaCaptionLabel, "ThetaCaptionLabel", ModeGroupBox, "Targetwinkel:", 12, 120, 80);
  label(ThetaLabel, "ThetaLabel", ModeGroupBox, "", 96, 120, 100);

  group(GroupBox1, "GroupBox1", "Fortschritt", 276, 186);
  label(bTCaptionLabel, "bTCaptionLabel", GroupBox1, "Targetwinkel:", 10, 24, 80);
  label(bTLabel, "bTLabel", GroupBox1, "", 92, 24, 44);
  label(ErrorTLabel, "ErrorTLabel", GroupBox1, "", 136, 24, 48);
  label(bSCaptionLabel, "bSCaptionLabel", GroupBox1, "Sensorwinkel:", 10, 50, 80);
  label(bSLabel, "bSLabel", GroupBox1, "", 92, 50, 44);
  label(ErrorSLabel, "ErrorSLabel", GroupBox1, "", 136, 50, 48);
  label(RCaptionLabel, "RCaptionLabel", GroupBox1, "Zählrate:", 10, 76, 80);
  label(RLabel, "RLabel", GroupBox1, "", 92, 76, 90);
  ProgressBar = new TProgressBar(this);
  ProgressBar->SetName("ProgressBar");
  ProgressBar->SetParent(GroupBox1);
  ProgressBar->SetBounds(10, 112, 166, 17);
  ProgressBar->SetMin(0);
  ProgressBar->SetMax(100);

  auto text = [&](TLabel *&l, const char *name, const char *caption, int top, int height) {
    l = new TLabel(this);
    l->SetName(name);
    l->SetParent(this);
    l->SetAutoSize(false);
    l->SetWordWrap(true);
    l->SetBounds(12, top, 446, height);
    l->SetCaption(A(caption));
  };
  text(Label2, "Label2",
       "Die Suche bestimmt das Zählratenmaximum und fährt das Goniometer dorthin. Hochspannung und "
       "Goniometer werden dabei vom Programm gesteuert.",
       168, 32);
  text(Label1, "Label1",
       "Für die Kalibrierung des Kristalls muss der gewählte Kristall auf dem Targettisch sitzen; für die "
       "0°-Kalibrierung wird der Targettisch abgenommen und der Blendenkollimator eingesetzt.",
       204, 48);
  text(Label6, "Label6", "Mit 'Übernehmen' wird die gefundene Position als Nulllage im Röntgengerät gespeichert.",
       256, 32);
  text(NoMaxLabel, "NoMaxLabel", "Es konnte kein ausgeprägtes Zählratenmaximum gefunden werden.", 298, 20);
  NoMaxLabel->Font()->SetColor(clRed);

  auto button = [&](TButton *&b, const char *name, const char *caption, int left) {
    b = new TButton(this);
    b->SetName(name);
    b->SetParent(this);
    b->SetBounds(left, 336, 110, 25);
    b->SetCaption(A(caption));
  };
  button(SearchButton, "SearchButton", "Suche starten", 92);
  button(CancelButton, "CancelButton", "Abbrechen", 232);
  button(OKButton, "OKButton", "Übernehmen", 352);
  SearchButton->SetDefault(true);
  CancelButton->SetCancel(true);
  SearchButton->OnClick.Bind<&TCalForm::SearchButtonClick>(this);
  CancelButton->OnClick.Bind<&TCalForm::CancelButtonClick>(this);
  OKButton->OnClick.Bind<&TCalForm::OKButtonClick>(this);

  OnShow.Bind<&TCalForm::FormShow>(this);
  OnClose.Bind<&TCalForm::FormClose>(this);
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

TXRaySerial *TCalForm::Serial() const {
  TXRaySerial *serial = MainForm ? MainForm->FSerial : nullptr;
  if (!serial) throw EVARIQError("Invalid RIzu Apparatus");
  return serial;
}

void TCalForm::OneTick() {
  if (MainForm) MainForm->PollApparatus(this);
}

double TCalForm::GridStep() const {
  const TXRaySerial *serial = MainForm ? MainForm->FSerial : nullptr;
  return serial && serial->AngleResolution() == 100 ? 0.01 : 0.1;
}

AnsiString TCalForm::AngleText(double value) const { return FormatFixed(FDecimals, true, value) + A(" °"); }

AnsiString TCalForm::DeviationText(double value) const {
  // The sign is that of the value as shown: a difference of two grid
  // angles that is zero but for rounding reads "±0,0".
  double scale = 1;
  for (int i = 0; i < FDecimals; ++i) scale *= 10;
  const double shown = Round(value * scale) / scale;
  const AnsiString sign = shown == 0 ? A("(±") : shown > 0 ? "(+" : "(-";
  return sign + FormatFixed(FDecimals, true, std::fabs(shown)) + A(" °)");
}

double TCalForm::TheoreticalTheta() const {
  return BraggAngle(AnodeEnergy(AnodeComboBox->ItemIndex()), CrystalTwoD(KristallComboBox->ItemIndex()));
}

void TCalForm::SetCounts(int row, int column, int counts) {
  if (row >= 0 && row < kGrid && column >= 0 && column < kGrid) FCounts[size_t(row) * kGrid + column] = counts;
}

// ---------------------------------------------------------------------------
// Showing and the choice of crystal and anode
// ---------------------------------------------------------------------------

void TCalForm::FormShow(TObject *) {
  try {
    if (MainForm && MainForm->FSerial) MainForm->FSerial->GetStatus(FSaved);
  } catch (const std::exception &) {
    // FSaved keeps what it had.
  }
  FDecimals = 1;
  OKButton->SetEnabled(false);
  OKButton->SetDefault(true);
  ProgressBar->SetVisible(false);
  ErrorTLabel->SetVisible(false);
  ErrorSLabel->SetVisible(false);
  NoMaxLabel->SetVisible(false);
  if (KristallComboBox->ItemIndex() < 0) KristallComboBox->SetItemIndex(0);
  if (AnodeComboBox->ItemIndex() < 0) AnodeComboBox->SetItemIndex(2);
  KristallComboBoxChange(this);
  // The gold anode's line is never offered (a translation brings it back).
  if (AnodeComboBox->Items()->Count() > 5) AnodeComboBox->Items()->Delete(5);
}

void TCalForm::FormClose(TObject *, TCloseAction &) {
  try {
    if (MainForm && MainForm->FSerial) MainForm->FSerial->SetParameters(FSaved);
  } catch (const std::exception &) {
  }
}

void TCalForm::KristallComboBoxChange(TObject *) {
  ThetaLabel->SetCaption(AngleText(TheoreticalTheta()));
}

void TCalForm::NullCheckBoxClick(TObject *) {
  const bool zero = NullCheckBox->Checked();
  for (TControl *c : std::initializer_list<TControl *>{KristallLabel, KristallComboBox, AnodeLabel, AnodeComboBox})
    c->SetEnabled(!zero);
  if (zero)
    ThetaLabel->SetCaption(A("0 °"));
  else
    KristallComboBoxChange(this);
}

// ---------------------------------------------------------------------------
// Records of the poll
// ---------------------------------------------------------------------------

void TCalForm::AddValue(const TXRayStatus &s) {
  FStatus = s;
  const int fetched = MainForm ? MainForm->FValueIndex : 0;
  if (!Visible() || fetched <= 0) {
    bTLabel->SetCaption(AngleText(s.TargetAngle));
    bSLabel->SetCaption(AngleText(s.SensorAngle));
    RLabel->SetCaption(IntToStr(s.Rate) + " /s");
    return;
  }
  if (s.Counts < 0) return;
  if (s.Flags & (xsTarget | xsCoupled)) bTLabel->SetCaption(AngleText(s.TargetAngle));
  if (s.Flags & (xsSensor | xsCoupled)) bSLabel->SetCaption(AngleText(s.SensorAngle));
  const double gate = s.GateTime > 0 ? s.GateTime : 1;
  RLabel->SetCaption(FormatFixed(0, true, s.Counts / gate) + " /s");
  if (FRow < kGrid && FColumn >= 0 && FColumn < kGrid) {
    FCounts[size_t(FRow) * kGrid + FColumn] = s.Counts;
    ++FRow;
  }
  if (ProgressBar->Position() < ProgressBar->Max()) ProgressBar->SetPosition(ProgressBar->Position() + 1);
  if (s.Counts > FMaxCounts) {
    FMaxCounts = s.Counts;
    FMaxTarget = s.TargetAngle;
    FMaxSensor = s.SensorAngle;
  }
  if (FMaxCounts / gate > 500 && s.Counts / gate < 10) FAbort = true;
}

// ---------------------------------------------------------------------------
// Peak search
// ---------------------------------------------------------------------------

double TCalForm::FindPeak(int threshold) {
  const int rows = std::min(FRow, kGrid);
  double sum = 0, moment = 0;
  for (int r = 0; r < rows; ++r) {
    const int c = FCounts[size_t(r) * kGrid];
    if (c < threshold) continue;
    sum += c;
    moment += double(r) * c;
  }
  double centre = sum != 0 ? moment / sum : 0;
  FCentreRow = std::clamp(centre, 0.0, std::max(0.0, double(rows - 1)));
  double spread = 0;
  for (int r = 0; r < rows; ++r)
    if (FCounts[size_t(r) * kGrid] >= threshold) spread = std::max(spread, std::fabs(r - FCentreRow));
  return spread;
}

double TCalForm::FindPeak2D(int threshold) {
  const int rows = std::min(FRow, kGrid), columns = std::min(FColumn, kGrid);
  double sum = 0, rowMoment = 0, columnMoment = 0;
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < columns; ++k) {
      const int c = FCounts[size_t(r) * kGrid + k];
      if (c < threshold) continue;
      sum += c;
      rowMoment += double(r) * c;
      columnMoment += double(k) * c;
    }
  FCentreRow = std::clamp(sum != 0 ? rowMoment / sum : 0.0, 0.0, std::max(0.0, double(rows - 1)));
  FCentreColumn = std::clamp(sum != 0 ? columnMoment / sum : 0.0, 0.0, std::max(0.0, double(columns - 1)));
  double spread = 0;
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < columns; ++k)
      if (FCounts[size_t(r) * kGrid + k] >= threshold) {
        const double dr = r - FCentreRow, dk = k - FCentreColumn;
        spread = std::max(spread, dr * dr + dk * dk);
      }
  return std::sqrt(spread);
}

// ---------------------------------------------------------------------------
// Scans
// ---------------------------------------------------------------------------

int TCalForm::WaitWhileScanning(bool earlyEnd, double points, double gateTime) {
  // A scan that has not ended long after the time it needs is given up:
  // its points, each a gate time and a step, with room for slow moves.
  const double expected = points * (gateTime * 1000 + 100);
  const uint32_t limit = static_cast<uint32_t>(std::min(expected * 3 + 60000, 4.0e9));
  const uint32_t start = timeGetTime();
  for (;;) {
    const int flags = Serial()->GetFlags();
    if (!(flags & xsScan) || (earlyEnd && FAbort)) return flags;
    // The dialog was closed meanwhile: the search is over.
    if (!Visible()) throw ECancelled();
    if (timeGetTime() - start > limit) throw ECancelled();
    HandleMessagesFor(20);
  }
}

void TCalForm::FetchRemainingPoints() {
  // The poll takes one point per tick; points the apparatus measured
  // faster than that are fetched here, in order, before they are looked at.
  if (!MainForm) return;
  TXRaySerial *serial = Serial();
  for (int guard = 0; guard < kGrid; ++guard) {
    TXRayStatus point = FStatus;
    try {
      serial->ReadStatusRecord(MainForm->FValueIndex, point);
    } catch (const std::exception &) {
      return;  // no further point
    }
    ++MainForm->FValueIndex;
    AddValue(point);
  }
}

void TCalForm::EndScan(int flags) {
  if (!(flags & xsHV)) throw ECancelled();
  if (flags & xsScan) Serial()->SendKey(xsScan);
  OneTick();
  FetchRemainingPoints();
}

void TCalForm::RunScan(double betaMin, double betaMax, double gateTime, bool earlyEnd) {
  FStatus.BetaMin = betaMin;
  FStatus.BetaMax = betaMax;
  FStatus.DeltaBeta = 0.1;
  FStatus.GateTime = gateTime;
  TXRaySerial *serial = Serial();
  serial->SetParameters(FStatus);
  serial->SendKey(32800);
  EndScan(WaitWhileScanning(earlyEnd, std::round((betaMax - betaMin) / 0.1) + 1, gateTime));
}

void TCalForm::ResetFetching() {
  if (MainForm) MainForm->FValueIndex = 0;
}

void TCalForm::RestoreParameters(const TXRayStatus &restore) {
  ResetFetching();
  try {
    Serial()->SetParameters(restore);
  } catch (const std::exception &) {
  }
  ProgressBar->SetVisible(false);
}

void TCalForm::ScanZero(double U, double I) {
  TXRayStatus restore = FStatus;
  try {
    ProgressBar->SetPosition(0);
    ProgressBar->SetMax(200);
    ProgressBar->SetVisible(true);
    FMaxCounts = 0;
    FRow = 0;
    FColumn = 0;
    ResetFetching();
    FAbort = false;
    TXRaySerial *serial = Serial();

    FStatus.TargetAngle = 0;
    serial->SetAngles(0, FStatus.SensorAngle);
    serial->SendKey(xsSensor);
    OneTick();

    FStatus.U = U;
    FStatus.I = I;
    restore = FStatus;
    FStatus.BetaMin = -20;
    serial->SetParameters(FStatus);
    OneTick();

    RunScan(FStatus.BetaMin, FStatus.BetaMin + 20, 0.2, true);

    int threshold = FMaxCounts / 4;
    while (FindPeak(threshold) > 15) ++threshold;
    if (threshold > FMaxCounts * 3 / 4) {
      NoMaxLabel->SetVisible(true);
    } else {
      FStatus.SensorAngle = FCentreRow * FStatus.DeltaBeta + FStatus.BetaMin;
      serial->SetAngles(FStatus.TargetAngle, FStatus.SensorAngle);
      FCorrection = 0;
      OKButton->SetEnabled(true);
    }
  } catch (const std::exception &) {
    // Cancelled, or the apparatus failed: the search just ends.
  }
  RestoreParameters(restore);
}

void TCalForm::ScanCrystal(double sensorAngle, double U, double I, int spread) {
  const double theta = sensorAngle / 2;
  const double r = GridStep();
  TXRayStatus restore = FStatus;
  try {
    ProgressBar->SetPosition(0);
    ProgressBar->SetMax(565);
    ProgressBar->SetVisible(true);
    FMaxCounts = 0;
    FMaxTarget = theta;
    FRow = 0;
    FColumn = 0;
    ResetFetching();
    FAbort = false;
    TXRaySerial *serial = Serial();

    serial->SendKey(xsSensor);
    FStatus.SensorAngle = sensorAngle;
    serial->SetAngles(FStatus.TargetAngle, sensorAngle);
    serial->SendKey(xsTarget);
    OneTick();

    // Coarse scan of the target around the Bragg angle.
    FStatus.U = U;
    FStatus.I = I;
    restore = FStatus;
    RunScan(theta - 5, theta + 20, 0.1, true);

    // The grid: 15 target scans of 21 points, the sensor 0.2° apart.
    const double thetaMax = FMaxTarget;
    ProgressBar->SetMax(ProgressBar->Position() + 315);
    FMaxCounts = -1;
    FColumn = 0;
    ResetFetching();
    serial->SendKey(xsTarget);
    for (int k = -7; k <= 7; ++k) {
      FRow = 0;
      serial->SetAngles(thetaMax - 1, sensorAngle + 0.2 * k);
      OneTick();
      RunScan(thetaMax - 1, thetaMax + 1, 0.1, false);
      ResetFetching();
      ++FColumn;
    }

    int threshold = FMaxCounts / 2;
    while (FindPeak2D(threshold) > spread) ++threshold;
    if (threshold > FMaxCounts * 3 / 4) {
      NoMaxLabel->SetVisible(true);
    } else {
      const double T = Round(thetaMax / r) * r + (FCentreRow - 10) * 0.1;
      const double S = Round(sensorAngle / r) * r + (FCentreColumn - 7) * 0.2;
      const double d = T - Round(T / r) * r;
      serial->SetAngles(T - d, S - 2 * d);
      FCorrection = Round((theta - d) / r) * r;
      double a = 0, b = 0;
      serial->GetAngleOffsets(a, b);
      ErrorTLabel->SetCaption(DeviationText(a - FCorrection));
      ErrorSLabel->SetCaption(DeviationText(b - 2 * FCorrection));
      ErrorTLabel->SetVisible(true);
      ErrorSLabel->SetVisible(true);
      OKButton->SetEnabled(true);
    }
  } catch (const std::exception &) {
    // Cancelled, or the apparatus failed: the search just ends.
  }
  RestoreParameters(restore);
}

// ---------------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------------

void TCalForm::SearchButtonClick(TObject *) {
  if (FSearching) return;
  FSearching = true;
  ModeGroupBox->SetEnabled(false);
  SearchButton->SetEnabled(false);
  OKButton->SetEnabled(false);
  ErrorTLabel->SetVisible(false);
  ErrorSLabel->SetVisible(false);
  NoMaxLabel->SetVisible(false);
  if (NullCheckBox->Checked()) {
    ScanZero(25, 0.01);
  } else {
    const int anode = AnodeComboBox->ItemIndex();
    ScanCrystal(2 * TheoreticalTheta(), 35, AnodeCurrent(anode), AnodeSpread(anode));
  }
  SearchButton->SetEnabled(true);
  ModeGroupBox->SetEnabled(true);
  FSearching = false;
}

void TCalForm::OKButtonClick(TObject *) {
  FArrivalTimedOut = false;
  const TCursor saved = Screen->Cursor();
  try {
    TXRaySerial *serial = Serial();
    if (serial->GetFlags() & xsHV) serial->SendKey(xsHV);
    serial->SendKey(xsSensor);
    double a = 0, b = 0;
    serial->GetAngleOffsets(a, b);
    const double target = a - FCorrection, sensor = b - 2 * FCorrection;
    serial->SetAngles(target, sensor);
    serial->SendKey(xsCoupled);
    serial->GetAngleOffsets(a, b);
    if (a != 0 || b != 0) {
      Screen->SetCursor(crHourGlass);
      // The arms are where the apparatus can put them: on its angle steps.
      const double res = serial->AngleResolution();
      const double wantT = Round(target * res) / res, wantS = Round(sensor * res) / res;
      const uint32_t start = timeGetTime();
      for (;;) {
        double t = 0, s = 0;
        serial->GetAngles(t, s);
        if (std::fabs(t - wantT) <= 0.001 && std::fabs(s - wantS) <= 0.001) break;
        if (timeGetTime() - start > ArrivalTimeout) {
          // The goniometer did not get there: nothing is stored.
          FArrivalTimedOut = true;
          break;
        }
        // The window stays painted; no input reaches it meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
        Sleep(20);
      }
      if (!FArrivalTimedOut) serial->SendKey(0xFFFF);
    }
  } catch (const std::exception &) {
  }
  Screen->SetCursor(saved == crHourGlass ? crDefault : saved);
  SetModalResult(mrOk);
  if (!IsModal()) Close();
}

void TCalForm::CancelButtonClick(TObject *) {
  try {
    TXRaySerial *serial = Serial();
    bool ok = true;
    try {
      if (serial->GetFlags() & xsHV) serial->SendKey(xsHV);
    } catch (const std::exception &) {
      ok = false;
    }
    if (ok) serial->SendKey(xsCoupled);
  } catch (const std::exception &) {
  }
  SetModalResult(mrCancel);
  if (!IsModal()) Close();
}
