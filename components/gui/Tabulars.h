// The channel table: one column per channel of its list, the header row
// with each channel's symbol and unit in math text, row r + 1 with value r.
// It follows its channels (repainting only new cells on appends and
// scrolling along with a running measurement), edits values of editable
// channels, drags values and columns out, takes dropped values, and copies
// and prints itself.
#pragma once

#include "ChannelLists.h"
#include "Grids.h"

using TChannelClickEvent = TEvent<TChannel *, int>;

// The decimal separator that spreadsheets of this desktop read from the
// clipboard: that of the numeric locale of the environment (LC_ALL, else
// LC_NUMERIC, else LANG), '.' when none is set or it is "C" or "POSIX".
char DesktopDecimalSeparator();

class TTabular : public TCustomGrid {
  RIZU_CLASS(TTabular)
public:
  explicit TTabular(TComponent *AOwner);
  ~TTabular() override;

  TChannels *Channels() const { return FChannels.get(); }
  void ChannelsChanged(TObject *Sender, TChangedFlag Flag);
  void AutoColWidths();
  int ColumnAt(int X) const { return ColAtX(X); }
  int RowAt(int Y) const { return RowAtY(Y); }
  void ChannelClick();
  void SelectChannel(TChannel *Channel, int Row);
  void CopyToClipboard();
  // The text CopyToClipboard puts on the clipboard.
  AnsiString ClipboardText() const;
  void PrintPage(TCanvas *Canvas, int FirstRow, int RowCount, int LineHeight, const AnsiString &Title, int PageNo,
                 int PageNoX);

  // Repaints the whole table, unless an append is being laid out.
  void Invalidate();
  void InvalidateGrid() override { Invalidate(); }
  virtual void FontChanged(TObject *Sender);

  bool ChannelColor() const { return FChannelColor; }
  void SetChannelColor(bool B) { FChannelColor = B; Invalidate(); }
  bool AllowDragValue() const { return FAllowDragValue; }
  void SetAllowDragValue(bool B) { FAllowDragValue = B; }
  bool AllowDropValue() const { return FAllowDropValue; }
  void SetAllowDropValue(bool B) { FAllowDropValue = B; }
  bool AllowDragYChannel() const { return FAllowDragYChannel; }
  void SetAllowDragYChannel(bool B) { FAllowDragYChannel = B; }
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool B) { FAutoScroll = B; }

  TNotifyEvent OnEdit;
  TChannelClickEvent OnChannelClick;

  void Click() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DragOver(TObject *Source, int X, int Y, TDragState State, bool &Accept) override;
  void DragDrop(TObject *Source, int X, int Y) override;
  // Public for the application's and the tests' use.
  AnsiString GetEditText(int C, int R) override;
  void SetEditText(int C, int R, const AnsiString &Value) override;

protected:
  void DrawCell(int C, int R, const TRect &Rect, TGridDrawState State) override;

private:
  TChannel *ChannelOf(int C) const;
  bool IsValueSource(TObject *Source) const;
  void FontChangedEvent(TObject *Sender) { FontChanged(Sender); }
  std::unique_ptr<TChannels> FChannels;
  TNotifyEvent FSavedFontEvent;
  int FSavedFixedCols = 0, FSavedFixedRows = 1;
  bool FPainting = true;
  bool FChannelColor = false;
  bool FAllowDragValue = true;
  bool FAllowDropValue = true;
  bool FAllowDragYChannel = false;
  bool FAutoScroll = false;
};
