// Crystal calibration: the modal dialog that finds where the goniometer
// really sees the count-rate maximum and stores the correction in the
// apparatus. The crystal search scans the target around the Bragg angle of
// a crystal and anode line, then maps a small target × sensor grid; the 0°
// search scans the sensor across the direct beam. While the dialog is
// shown, the main window's poll hands it every status record and scan point.
#pragma once

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "RIzuSerial.h"
#include "StdCtrls.h"

#include <vector>

class TMathComboBox;
class TMathLabel;

class TCalForm : public TForm {
  RIZU_CLASS(TCalForm)
public:
  explicit TCalForm(TComponent *owner);
  // The program's CalForm no longer names a form that is gone: the main
  // window and the settings dialog ask it whether it is up.
  ~TCalForm() override;

  // Components of the form resource.
  TGroupBox *ModeGroupBox = nullptr;
  TCheckBox *NullCheckBox = nullptr;
  TLabel *KristallLabel = nullptr;
  TMathComboBox *KristallComboBox = nullptr;
  TLabel *AnodeLabel = nullptr;
  TMathComboBox *AnodeComboBox = nullptr;
  TLabel *ThetaCaptionLabel = nullptr;
  TLabel *ThetaLabel = nullptr;
  TGroupBox *GroupBox1 = nullptr;
  TLabel *bTCaptionLabel = nullptr;
  TLabel *bTLabel = nullptr;
  TLabel *ErrorTLabel = nullptr;
  TLabel *bSCaptionLabel = nullptr;
  TLabel *bSLabel = nullptr;
  TLabel *ErrorSLabel = nullptr;
  TLabel *RCaptionLabel = nullptr;
  TLabel *RLabel = nullptr;
  TProgressBar *ProgressBar = nullptr;
  TLabel *Label2 = nullptr;
  TLabel *Label1 = nullptr;
  TLabel *Label6 = nullptr;
  TLabel *NoMaxLabel = nullptr;
  TButton *SearchButton = nullptr;
  TButton *CancelButton = nullptr;
  TButton *OKButton = nullptr;

  // One record of the poll: a status record (Counts < 0) or a scan point.
  void AddValue(const TXRayStatus &status);

  // The centroid of the counts of scan line 0 at or above the threshold,
  // in rows (FCentreRow); returns the largest distance of such a row from it.
  double FindPeak(int threshold);
  // The same over the grid of scan lines: FCentreRow and FCentreColumn;
  // returns the largest distance of such a cell from the centroid.
  double FindPeak2D(int threshold);
  // The searches (failures end them silently).
  void ScanZero(double U, double I);
  void ScanCrystal(double sensorAngle, double U, double I, int spread);

  // The Bragg angle of the selected crystal and anode line, in degrees.
  double TheoreticalTheta() const;
  // A deviation as the labels show it: "(+0,3 °)", "(-0,3 °)", "(±0,0 °)".
  AnsiString DeviationText(double value) const;

  // State of the last search (for the tests).
  double Correction() const { return FCorrection; }
  int MaxCounts() const { return FMaxCounts; }
  int Rows() const { return FRow; }
  int Columns() const { return FColumn; }
  double CentreRow() const { return FCentreRow; }
  double CentreColumn() const { return FCentreColumn; }
  bool Searching() const { return FSearching; }
  // Stores counts of a cell (tests of the peak search).
  void SetCounts(int row, int column, int counts);
  void SetGridSize(int rows, int columns) {
    FRow = rows;
    FColumn = columns;
  }

  // How long the final wait of OK waits for the goniometer (ms; the move
  // command's own time-out), and whether it timed out the last time.
  static uint32_t ArrivalTimeout;
  bool ArrivalTimedOut() const { return FArrivalTimedOut; }

  // Crystal rows: 2d in pm; anode rows: line energy in keV, current in mA
  // and the spread allowed in grid cells.
  static double CrystalTwoD(int row);
  static double AnodeEnergy(int row);
  static double AnodeCurrent(int row);
  static int AnodeSpread(int row);

  // --- handlers (published) ---
  void FormShow(TObject *sender);
  void FormClose(TObject *sender, TCloseAction &action);
  void KristallComboBoxChange(TObject *sender);
  void NullCheckBoxClick(TObject *sender);
  void SearchButtonClick(TObject *sender);
  void CancelButtonClick(TObject *sender);
  void OKButtonClick(TObject *sender);

protected:
  void CreateDesign() override;

private:
  TXRaySerial *Serial() const;
  // A direct call of the main window's tick.
  void OneTick();
  // Waits while the apparatus scans, handling the program's messages so
  // that the poll feeds AddValue (and the user can cancel); with
  // earlyEnd, also ends when FAbort is set. Returns the last flags read.
  int WaitWhileScanning(bool earlyEnd, double points, double gateTime);
  // After a scan ended: every point the poll has not fetched yet.
  void FetchRemainingPoints();
  // The end of a scan: "Cancelled" when the high voltage went off; a scan
  // still running (ended early) is stopped; then one tick and the points
  // still waiting.
  void EndScan(int flags);
  // A scan of 0.1° steps with the gate time, started on the apparatus and
  // waited for (with earlyEnd it may end after its peak), then EndScan.
  void RunScan(double betaMin, double betaMax, double gateTime, bool earlyEnd);
  void ResetFetching();
  void RestoreParameters(const TXRayStatus &restore);
  // Text of an angle with FDecimals decimals and " °".
  AnsiString AngleText(double value) const;
  double GridStep() const;

  TXRayStatus FSaved;
  std::vector<int> FCounts;  // 1000 × 1000, row-major by row
  int FMaxCounts = 0;
  int FRow = 0;
  int FColumn = 0;
  double FCorrection = 0;
  double FMaxTarget = 0, FMaxSensor = 0;
  TXRayStatus FStatus;
  bool FAbort = false;
  double FCentreRow = 0, FCentreColumn = 0;
  int FDecimals = 1;
  bool FSearching = false;
  bool FArrivalTimedOut = false;
};

extern TCalForm *CalForm;
