// The formula parser: compiles a formula over named channels ("2*x+sin y",
// "NEW(U_B)", "SYNTH(1:0.5)") and evaluates it for the channels' current
// values or row by row over their value tables, optionally filling an output
// channel and keeping it up to date as the channels change.
//
// Compiling scans the text into tokens, builds the operator-precedence node
// list of the language and then prepares it as a flat program: channels are
// resolved to slots that are loaded once per evaluated row, constant parts
// are folded, functions and operators are resolved to instruction codes, and
// every value carries its validity beside it. Evaluation is one loop over
// that program, with no allocation and no recursion.
#pragma once

#include "ChannelLists.h"

#include <cstdint>
#include <memory>
#include <vector>

RIZU_DECLARE_EXCEPTION(EParserError, Exception)

// The longest formula text and the deepest bracket nesting a formula may
// have; beyond them compiling fails with a message of its own.
constexpr int MaxFormulaLength = 65536;
constexpr int MaxFormulaNesting = 256;

// Seconds of a time of day, C in hundredths.
double TimeToSeconds(int H, int M, int S, int C);
// The day number of a date, 1 January 1901 being day 1 (1901..2099).
double DateToDays(int Day, int Month, int Year);
// Seeds the generator of RANDOM.
void ParserInit();

class TParser;

// The input control a parser takes its formula from (an edit or a combo box
// of the widget layer, see ParserControls.h). The parser owns it.
class TParserControl {
public:
  virtual ~TParserControl() = default;
  virtual AnsiString Text() const = 0;
  virtual void SetText(const AnsiString &S) = 0;
  // Selects Length characters from the 0-based Start.
  virtual void Select(int Start, int Length) = 0;
  virtual void Beep() = 0;
  // Gives the control back its own handlers.
  virtual void Release() = 0;
};

class TParser : public TComponent {
  RIZU_CLASS(TParser)
public:
  explicit TParser(TComponent *AOwner);
  ~TParser() override;

  // --- formula and channels ------------------------------------------------
  AnsiString Formula() const { return FFormula; }
  // Compiles Text ("0" for an empty one); EParserError "Syntax error in
  // formula" (or a message naming the length or nesting limit) on failure,
  // with ErrorPos telling where. On success recalculates the output channel.
  void SetFormula(const AnsiString &Text);
  // Compiles Formula; True when ErrorPos is 0.
  bool Compile();
  // 0 after a successful compile, else the 1-based position of the fault.
  int ErrorPos() const { return FErrorPos; }
  // The message of the last failed compile.
  AnsiString ErrorMessage() const { return FErrorMessage; }
  void SetChannels(TChannels *List);
  TChannels *AvailableChannels() const { return FAvailable.get(); }
  // The channels the formula names, in the order of their first use.
  TChannels *UsedChannels() const { return FUsed.get(); }
  AnsiString GetParamList() const;
  AnsiString ParamList() const { return FParamList; }
  bool AllowTimeDateOld() const { return FAllowTimeDateOld; }
  void SetAllowTimeDateOld(bool B) { FAllowTimeDateOld = B; }
  TChannel *OutputChannel() const { return FOutput; }
  void SetOutputChannel(TChannel *C) { FOutput = C; }
  // The number of nodes of the compiled formula (0 when none).
  int NodeCount() const;

  // --- evaluation ----------------------------------------------------------
  // Row >= 0: entry Row of every channel's table; -1 the current values,
  // -2 the ones before them and so on. False when the result is invalid.
  bool Evaluate(int Row, double &Result) {
    // A row of the block evaluated ahead, while its channels are unchanged.
    const unsigned i = static_cast<unsigned>(Row - FBlockFirst);
    if (__builtin_expect(i < static_cast<unsigned>(FBlockCount) && FFallbackRow < 0 &&
                             TChannel::AllEdits() == FBlockAllEdits,
                         1)) {
      FLastRow = Row;
      Result = FBlockResult[i];
      return FBlockResultValid[i] != 0;
    }
    return EvaluateRow(Row, Result);
  }
  // The formula for the current values; EParserError "Value not valid".
  virtual double Value();
  // The formula at Row, channels without a valid entry there giving their
  // current value; EParserError "Value not valid".
  virtual double ValueAt(int Row);
  int OldRow() const { return FOldRow; }
  int FallbackRow() const { return FFallbackRow; }

  // --- output channel --------------------------------------------------------
  // The listener of the used channels: fills the output channel.
  void Recalculate(TObject *Sender, TChangedFlag Flag);
  // The listener of the available channels.
  void AvailableChanged(TObject *Sender, TChangedFlag Flag);

  // --- input control -----------------------------------------------------------
  // Binds a control (nil releases the bound one, applying its text first).
  void SetControl(std::unique_ptr<TParserControl> Control);
  TParserControl *Control() const { return FControl.get(); }
  bool Edited() const { return FEdited; }
  // The bound control's text changed.
  void ControlChange();
  // Applies the bound control's text: compiles it and, on an error, selects
  // from the error position on and beeps.
  void ApplyControlText();

  TNotifyEvent OnParamListChange;
  TChangedEvent OnUsedChannelsChanged;
  TNotifyEvent OnEdited;

  // One value of the flat program: a validity flag beside the number.
  struct TCell {
    double Value;
    bool Valid;
  };
  // One instruction of the flat program: node Dest := Code(L, R).
  struct TInstr {
    uint16_t Code;
    int8_t LSign, RSign;  // operand signs (constants carry theirs folded in)
    int32_t L, R;         // cell indices (the left one of a function is unused)
    int32_t Dest;         // node index
    double Arg;           // an operand of the instruction's own (see the codes)
    double Lo, Hi;        // bounds prepared at compile time
  };

private:
  struct TToken;
  struct TNode;
  void ClearProgram();
  void Refill(TObject *Sender, TChangedFlag Flag, bool Recompile);
  bool Scan(const AnsiString &Text, std::vector<TToken> &Tokens);
  int ScanChannel(const AnsiString &T, int P, int &Channel) const;
  void BuildNodes(std::vector<TToken> &Tokens);
  void Prepare();
  void LoadSlots(int Row, TCell *Slots);
  bool Run(int Row, int StopNode, double &Result, int Depth);
  void DetachUsed();
  void AttachUsed();
  int UsedIndex(TChannel *Ch);

  AnsiString FFormula = "0";
  AnsiString FErrorMessage;
  AnsiString FParamList;
  int FErrorPos = 1;
  int FOldRow = -1;
  int FFallbackRow = -1;
  bool FAllowTimeDateOld = true;
  bool FEdited = false;
  bool FInRecalc = false;
  TChannel *FOutput = nullptr;
  std::unique_ptr<TChannels> FAvailable;
  std::unique_ptr<TChannels> FUsed;
  std::unique_ptr<TParserControl> FControl;

  // The node list of the language, kept for the row functions' inner
  // evaluations, and the program prepared from it.
  std::vector<TNode> FNodes;
  std::vector<TInstr> FProgram;
  // Cells: [0, nodes) node results, then the slots (used channels, time,
  // date, old), then the constants. One set per evaluation depth (the row
  // functions evaluate once more at a neighbouring row).
  std::vector<TCell> FCells[2];
  int FSlotBase = 0;
  int FConstBase = 0;
  int FUsedCount = -1;  // the used channels the program was prepared for
  bool FUsesTime = false, FUsesDate = false, FUsesOld = false;
  bool FUsesNext = false;
  bool FHasRowFunctions = false;
  bool FConstantResult = false;
  TCell FConstantValue{0, false};

  // A row loop (rows asked for one after the other) is served from a block
  // of rows evaluated ahead, instruction by instruction over the block, as
  // long as the used channels are unchanged. Only programs whose rows do not
  // depend on anything else qualify (no time, date, old, SYNTH, RANDOM or
  // row functions).
  bool FBlockable = false;
  int FBlockRows = 0;
  std::vector<double> FBlockValues;  // cell c, row i: [c * FBlockRows + i]
  std::vector<uint64_t> FBlockValid;  // 1 or 0, as wide as the values
  int FBlockFirst = 0, FBlockCount = 0;
  int FLastRow = -2;
  int FBlockPause = 0;  // rows evaluated one by one after a stale block
  // Per cell: every row of the block valid; its flags not yet written.
  std::vector<uint8_t> FAllValid, FLazyValid;
  const double *FBlockResult = nullptr;
  const uint64_t *FBlockResultValid = nullptr;
  std::vector<TChannel *> FSlotChannels;
  // The sum of the used channels' edit counters: as each only grows, an
  // unchanged sum means unchanged channels.
  uint64_t FBlockEdits = 0;
  // The same over all channels when the block was last found current.
  uint64_t FBlockAllEdits = 0;
  uint64_t SlotEdits() const {
    uint64_t n = 0;
    for (const TChannel *ch : FSlotChannels) n += ch->Edits();
    return n;
  }
  bool EvaluateRow(int Row, double &Result);
  void PrepareBlock();
  void FillBlock(int First);
};
