// Channels: one measured or derived quantity each, with its value table,
// current value and history, and everything needed to show it (name, symbol
// and unit in math text, range, tick step, decimals, time and log scale,
// pen). Tables, axes, curves and diagrams read a channel and listen to its
// change notifications; the application writes values into it.
#pragma once

#include "DynaArray.h"
#include "Formatting.h"
#include "GraphicsObjects.h"
#include "TextFile.h"

#include <atomic>
#include <cstdint>

enum TTimeScale : uint8_t { tscNone = 0, tscMilliSec = 1, tscMin = 2, tscHour = 3 };
const TTypeInfo &TypeInfoTTimeScale();

using TOutOfRangeEvent = TEvent<TObject *, double, double>;

// One slot of the value table or of the history.
struct TValueEntry {
  bool Valid = false;
  double Value = 0;
};

// 256 slots of a value table; value index i lives in block i div 256.
class TValueBlock : public TPersistent {
  RIZU_CLASS(TValueBlock)
public:
  static constexpr int Size = 256;
  TValueEntry Entries[Size];
  void Assign(TPersistent *Source) override;
};

class TChannels;

class TChannel : public TComponent {
  RIZU_CLASS(TChannel)
public:
  static constexpr int HistorySize = 9;

  explicit TChannel(TComponent *AOwner);
  ~TChannel() override;

  // A channel: AssignProperties, the history and the pen; else inherited.
  void Assign(TPersistent *Source) override;
  // The display properties of a channel Source (not values, pen, history);
  // anything else is ignored. Scale ends exactly as Source's.
  void AssignProperties(TPersistent *Source);

  // --- change control ------------------------------------------------------
  // Marks modified (unless chgValue); outside an update re-tests the range,
  // then tells the listeners and OnChange.
  void Changed(TChangedFlag Flag);
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate(TChangedFlag Flag);
  int UpdateCount() const { return FUpdateCount; }
  void RegisterChangedEvent(TObject *Key, const TChangedEvent &Method);

  // --- value table -----------------------------------------------------------
  // Number of value slots (highest index written + 1).
  int Count() const { return FCount; }
  // EListError for an invalid slot or an index outside the table.
  double Values(int Index) const {
    const TValueEntry *e = Slot(Index);
    if (!e || !e->Valid) RaiseListIndexError(Index);
    return e->Value;
  }
  // EListError for a negative Index.
  virtual void SetValues(int Index, double X);
  bool Valid(int Index) const {
    const TValueEntry *e = Slot(Index);
    return e && e->Valid;
  }
  // Validity and value of slot Index in one look-up (for loops over the
  // table): False for an empty slot or an index outside the table.
  bool TryValue(int Index, double &X) const {
    const TValueEntry *e = Slot(Index);
    if (!e || !e->Valid) return false;
    X = e->Value;
    return true;
  }
  // Slots First .. First + N - 1 into Values and Valid (1 or 0; a slot
  // outside the table is invalid with the value 0, an empty one keeps
  // whatever value it holds). True when every slot is valid: Valid is then
  // left as it was.
  bool ReadValues(int First, int N, double *Values, uint64_t *Valid) const;
  // Sets the valid mark (value 0) of an existing slot; nothing beyond the table.
  void SetValid(int Index, bool B);
  // An empty slot at Index (0 <= Index < Count; EListError when negative).
  void InsertEmpty(int Index);
  // Moves every value N places up (N > 0) or down (N < 0).
  void Shift(int N);
  // Leaves K - 1 empty slots after every value (K > 1).
  void Spread(int K);
  virtual void Clear();
  // The table cell: the full value text cut to 20 characters, "" when empty.
  AnsiString CellText(int Index) const;

  // --- current value ---------------------------------------------------------
  double Value() const { return FHistory[0].Value; }
  bool ValueValid() const { return FHistory[0].Valid; }
  void SetValue(double X);
  void InvalidateValue();
  void InvalidateHistory();
  // Entry K (0 = current); EListError when invalid or K outside 0..8.
  double History(int K) const;
  bool HistoryValid(int K) const;
  bool Overload() const { return FOverload; }
  void SetOverload(bool B);

  // --- display ---------------------------------------------------------------
  double Min() const { return FMin; }
  void SetMin(double X);
  double Max() const { return FMax; }
  void SetMax(double X);
  double RangeWidth() const;
  double Scale() const { return FScale; }
  void SetScale(double X);
  int Dec() const { return FDec; }
  void SetDec(int N);
  TTimeScale TimeScale() const { return FTimeScale; }
  // Also multiplies Scale by 100 on every change.
  void SetTimeScale(TTimeScale T);
  // Seconds per shown time unit.
  double TimeFactor() const { return FTimeFactor; }
  bool LogScale() const { return FLogScale; }
  void SetLogScale(bool B);
  bool AutoScale() const { return FAutoScale; }
  void SetAutoScale(bool B);
  double AutoDec() const { return FAutoDec; }
  void SetAutoDec(double X);
  void DoAutoScale();
  void DoAutoDec(double N);
  bool AutoRange() const { return FAutoRange; }
  virtual void SetAutoRange(bool Value);
  bool TabularEdit() const { return FTabularEdit; }
  void SetTabularEdit(bool B) { FTabularEdit = B; }
  bool AutoUnitFactor() const { return FAutoUnitFactor; }
  void SetAutoUnitFactor(bool B) { FAutoUnitFactor = B; }
  bool ConstValue() const { return FConstValue; }
  void SetConstValue(bool B) {
    FConstValue = B;
    NoteEdit();
  }
  bool Rounded() const { return FRounded; }
  void SetRounded(bool B) { FRounded = B; }
  double dt() const { return Fdt; }
  void Setdt(double X) { Fdt = X; }
  AnsiString Quantity() const { return FQuantity; }
  void SetQuantity(const AnsiString &S) { FQuantity = S; }
  AnsiString Symbol() const { return FSymbol; }
  void SetSymbol(const AnsiString &S);
  AnsiString Units() const { return FUnits; }
  // With AutoUnitFactor a prefix change rescales the stored values.
  void SetUnits(const AnsiString &S);
  // "R / 1/s": symbol, blank, "/ " and the unit without a leading "*".
  AnsiString SymbolUnit() const;
  // The pen of the channel's curves; its changes are format changes.
  TPen *Pen() const { return FPen; }
  void SetPen(TPen *P);
  // An object of the application, owned by the channel.
  TObject *Data() const { return FData; }
  void SetData(TObject *D);
  bool Modified() const { return FModified; }
  void SetModified(bool B) { FModified = B; }
  // Grows with every change of the value table, the current value, the
  // history or ConstValue, also inside an update bracket, so that a reader
  // can tell whether what it computed from them still stands.
  uint64_t Edits() const { return FEdits; }
  // The same over every channel (a channel's destruction included).
  static uint64_t AllEdits() { return FAllEdits.load(std::memory_order_relaxed); }
  // Values already drawn by the channel table (kept by the table).
  int TableCount() const { return FTableCount; }
  void SetTableCount(int N) { FTableCount = N; }

  // --- texts -----------------------------------------------------------------
  AnsiString GetValueString(bool Full, double X) const;
  // The inverse of GetValueString; EConvertError for a bad text.
  double GetStringValue(const AnsiString &S) const;
  AnsiString GetValueUnitString(double X) const;
  AnsiString GetSymbolValueUnitString(double X) const;
  // The same texts with Dec decimals in place of the channel's own, so that
  // a result can be shown finer or coarser without changing the channel.
  AnsiString GetValueString(bool Full, double X, int Dec) const;
  AnsiString GetValueUnitString(double X, int Dec) const;
  AnsiString GetSymbolValueUnitString(double X, int Dec) const;

  // --- channel text record ---------------------------------------------------
  virtual void WriteToFile(TTextFile &F);
  virtual void ReadFromFile(TTextFile &F);

  TChangedEvent OnChange;
  TOutOfRangeEvent OnOutOfRange;

private:
  friend class TChannels;

  const TValueEntry *Slot(int Index) const {
    if (Index < 0) return nullptr;
    int b = Index / TValueBlock::Size;
    if (b >= FBlocks->Count()) return nullptr;
    return &static_cast<TValueBlock *>(FBlocks->Items(b))->Entries[Index % TValueBlock::Size];
  }
  TValueEntry *Slot(int Index) {
    NoteEdit();
    return const_cast<TValueEntry *>(static_cast<const TChannel *>(this)->Slot(Index));
  }
  int BlockCount() const { return FBlocks->Count(); }
  void AppendBlock();
  void SetTimeScaleKeepingScale(TTimeScale T);
  void ShiftHistory();
  void PenChanged(TObject *Sender);
  // Update counter moved by an owning list's bracket.
  void AdjustUpdateCount(int Delta);

  // The extent of the valid finite values, kept up to date by the value
  // writes so that the range test does not scan the table on every append.
  struct TExtent {
    bool Dirty = false;
    bool Any = false;
    double Lo = 0, Hi = 0;
    bool AnyPos = false;  // values > 0, for log channels
    double LoPos = 0, HiPos = 0;
  };
  void ExtentAdd(double X);
  void ExtentRemove(double X);
  const TExtent &CurrentExtent();

  TChangedList *FChangedList = nullptr;
  TDynaArray *FBlocks = nullptr;
  int FUpdateCount = 0;
  bool FModified = false;
  bool FOverload = false;
  int FTableCount = 0;
  int FCount = 0;
  double FMin = 0, FMax = 100, FScale = 25;
  int FDec = 1;
  TTimeScale FTimeScale = tscNone;
  bool FLogScale = false;
  bool FTabularEdit = true;
  bool FAutoScale = false;
  bool FAutoUnitFactor = false;
  double FAutoDec = 0;
  double FTimeFactor = 1;
  double Fdt = 0;
  TValueEntry FHistory[HistorySize];
  AnsiString FQuantity, FSymbol, FUnits;
  TObject *FData = nullptr;
  TPen *FPen = nullptr;
  bool FRounded = true;
  bool FConstValue = false;
  bool FAutoRange = false;
  TExtent FExtent;
  uint64_t FEdits = 0;
  // Channels live on the GUI thread: a plain increment, atomic only so that
  // channels of tests on other threads do not race on it.
  static inline std::atomic<uint64_t> FAllEdits{0};
  void NoteEdit() {
    ++FEdits;
    FAllEdits.store(FAllEdits.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
};

// A range end of C (Min or Max) as a data value: a logarithmic channel
// keeps its range in decades.
double ChannelRangeValue(const TChannel *C, double V);
