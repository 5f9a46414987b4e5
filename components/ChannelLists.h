// Lists of channels that listen to their members and pass their changes on
// as one event, and the value table in which such a list stores the values
// of its channels side by side.
#pragma once

#include "Channels.h"

class TChannels : public TDynaArray {
  RIZU_CLASS(TChannels)
public:
  explicit TChannels(bool AOwnsItems = false);
  explicit TChannels(const void *) = delete;
  ~TChannels() override;

  TChannel *Items(int Index) const { return static_cast<TChannel *>(TDynaArray::Items(Index)); }
  TChannel *operator[](int Index) const { return Items(Index); }
  // Writes a channel (or nil) at Index and fires OnChange(chgFormat). A
  // non-channel raises EConvertError.
  void SetItems(int Index, TPersistent *Item) override;
  void Add(TChannel *Channel) { SetItems(Count(), Channel); }
  void Insert(int Index, TChannel *Channel);

  void Clear() override;
  // Clears the values of every member.
  void ClearValues();
  void BeginUpdate();
  void EndUpdate(TChangedFlag Flag);
  int ListUpdateCount() const { return FListUpdateCount; }
  void Shift(int N);
  void Spread(int K);
  // Pen colour of member i := ChannelPalette[i mod 8].
  void SetDefaultColors();
  bool Modified() const;
  void SetModified(bool B);
  // The largest Count of the members (0 for none).
  int MaxCount() const;

  // The value table: a header "channels rows", then one line per row with
  // every field followed by a TAB ("NAN" for an empty slot).
  void SaveValues(TTextFile &F, int First, int Count) const;
  // Reads a value table into the members from First on, row r into index
  // StartRow + Step * r. Create (on an owning list) appends the channels
  // that the table needs, but grows the list no further than
  // MaxTableChannels. Reads no further than the table and the file hold.
  void LoadValues(TTextFile &F, int First, int Step, int StartRow, bool Create);

  // The most members a value table makes a list grow to. A measurement
  // holds its series side by side: each is a scan of the apparatus, a column
  // of the table and two curves of the diagram, and a window that loads a
  // file appends the file's series to its own; real measurements hold a few
  // dozen. The bound also keeps what a loaded table costs in proportion to
  // its text: a table is saved with a field for every channel in every row,
  // so that a row of one short field comes back as at most this many.
  static constexpr int MaxTableChannels = 256;

  TChangedEvent OnChange;

private:
  void Attach(TChannel *Channel);
  void Detach(TChannel *Channel, int Index);
  void MemberChanged(TObject *Sender, TChangedFlag Flag);
  void Fire(TChangedFlag Flag) {
    if (OnChange) OnChange(this, Flag);
  }
  int FListUpdateCount = 0;
};
