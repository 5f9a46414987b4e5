// The main program's document: the channels of the four experiments, the
// rate and transmission series measured so far and the one angle grid they
// share. It needs no display: the main window owns it, feeds it the
// apparatus's records and shows its channels.
#pragma once

#include "ChannelLists.h"
#include "Channels.h"
#include "Crystal.h"
#include "RIzuSerial.h"

#include <cmath>
#include <memory>

class TXRayDocument : public TObject {
public:
  // The fixed channels become components of owner (the main window, where
  // the language resources find them by name), with the properties they
  // are designed with; without an owner the document keeps them itself.
  explicit TXRayDocument(TComponent *owner = nullptr);
  ~TXRayDocument() override;
  TXRayDocument(const TXRayDocument &) = delete;
  TXRayDocument &operator=(const TXRayDocument &) = delete;

  TChannel *ThetaChannel = nullptr;          // angle of each row; its dt is the row step
  TChannel *LambdaChannel = nullptr;         // n·lambda of each row
  TChannel *EnergyChannel = nullptr;         // photon energy of each row
  TChannel *RateTemplateChannel = nullptr;   // display properties of every rate series
  TChannel *TransTemplateChannel = nullptr;  // display properties of every transmission series
  TChannel *UChannel = nullptr;
  TChannel *U1Channel = nullptr;
  TChannel *LambdaMinChannel = nullptr;
  TChannel *ZChannel = nullptr;
  TChannel *LambdaKChannel = nullptr;
  TChannel *Z1Channel = nullptr;
  TChannel *LambdaK1Channel = nullptr;
  TChannel *DummyChannel = nullptr;

  // The twelve fixed channels; the rate series R_0, R_1, ... and the
  // transmission series T_1, T_2, ... (T_n at index n - 1), both owning;
  // the Planck and the Moseley table.
  TChannels *Channels() const { return FChannels.get(); }
  TChannels *Rates() const { return FRates.get(); }
  TChannels *Transmissions() const { return FTransmissions.get(); }
  TChannels *Planck() const { return FPlanck.get(); }
  TChannels *Moseley() const { return FMoseley.get(); }

  // Modified flag and update brackets of the fixed channels and the series.
  bool IsModified() const;
  void SetModified(bool modified);
  void BeginUpdateChannels();
  void EndUpdateChannels(TChangedFlag flag);

  // The crystal's 2d in pm (0: no crystal, then the rows get no n·lambda).
  // A negative or non-finite value is taken as 0.
  double CrystalTwoD() const { return FTwoD; }
  void SetCrystalTwoD(double twoD) { FTwoD = std::isfinite(twoD) && twoD > 0 ? twoD : 0; }
  // The anode index (0: no energy conversion, see Crystal.h); ERangeError
  // outside 0 .. kAnodeCount - 1, and the anode is left as it was.
  int Anode() const { return FAnode; }
  void SetAnode(int index);
  // Whether the energy of the first order above its limit is shown rather
  // than that of the first order alone.
  bool AllOrders() const { return FAllOrders; }
  void SetAllOrders(bool allOrders) { FAllOrders = allOrders; }

  // n·lambda and energy of one angle row (nothing while there is no
  // crystal or the row has no angle).
  void ConvertRow(int row);
  // Clears n·lambda and energy and converts every angle row again; the
  // n·lambda range follows the angle range.
  void ConvertAngles();
  // The crystal line of the measurement file. Reading sets 2d, anode and
  // flag and converts all rows; an anode index outside the table raises
  // ERangeError after 2d is set.
  void WriteCrystal(TTextFile &F) const;
  void ReadCrystal(TTextFile &F);

  // The x channel of the Bragg and Transmission tabs: the angle without a
  // crystal, n·lambda with a crystal and no anode, else the energy.
  TChannel *XChannel() const;
  // R_i gets palette colour i mod 8, and T_j the colour of R_j.
  void SetSeriesColors();
  // The derived columns of the Planck and Moseley tables follow their
  // sources (the channels' OnChange): 1/U of every U other than 0,
  // 1/sqrt(lambda_K) of every lambda_K above 0, and a copy of Z.
  void UChannelChange(TObject *sender, TChangedFlag flag);
  void LambdaKChannelChange(TObject *sender, TChangedFlag flag);
  void ZChannelChange(TObject *sender, TChangedFlag flag);

  // A new rate series at the start of a measurement, unless the last one is
  // still empty (it is used again); from the second one on, its
  // transmission series as well. True when a series was made.
  bool BeginSeries();
  // The end of a measurement: the last series with values no longer drive
  // the common range.
  void EndSeries();
  // A series made from its template: its display properties, the symbol
  // prefix + number, and the common range of its kind.
  TChannel *MakeSeries(TChannel *templ, const char *prefix, int number, bool rate);

  // Places a scan point in the row of its angle and writes its rate into
  // the last rate series (its transmission into the last transmission
  // series). False, and nothing changed, for a record the grid cannot hold
  // or while there is no series.
  bool AddPoint(const TXRayStatus &point);

  // Keeps one angle grid fine and wide enough for every series; False (and
  // nothing changed) for a step, angle or grid size it cannot hold.
  bool AdjustThetaChannel(double deltaBeta, double betaMax, double betaMin);
  // The most rows the angle grid holds.
  static constexpr int MaxRows = 100000;
  // A when A = B or B = 0, else Gcd(B, A mod B).
  static int Gcd(int a, int b);

  // The common range: every series of the kind takes Min and Max; a range
  // reported by a series also goes to the template. Only while RangeSync.
  void RateOutOfRange(TObject *sender, double min, double max);
  void TransOutOfRange(TObject *sender, double min, double max);
  // Ranges the rate template over every rate series and gives all of them
  // that range.
  void AutoScaleRates();
  // The rate template's range at the start: 0 to 10 per second, or 10^-1
  // to 10^1 on a log scale.
  void ResetRateTemplateRange();
  bool RangeSync() const { return FRangeSync; }
  void SetRangeSync(bool on) { FRangeSync = on; }

private:
  void SyncRange(TChannels *series, TChannel *templ, const char *symbol, TObject *sender, double min, double max);

  // Holds the fixed channels when the document has no owner for them.
  std::unique_ptr<TComponent> FOwnChannels;
  std::unique_ptr<TChannels> FChannels, FRates, FTransmissions, FPlanck, FMoseley;
  double FTwoD = 0;
  int FAnode = 0;
  bool FAllOrders = false;
  bool FRangeSync = true;
};
