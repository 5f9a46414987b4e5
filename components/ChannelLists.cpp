#include "ChannelLists.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

RIZU_DEFINE_CLASS(TChannels,
                  TClassBuilder<TChannels>("TChannels", &TDynaArray::StaticClassInfo()).Build())

namespace {

constexpr int64_t kFewChannels = 1024;

bool ParseCount(std::string_view t, int &v) {
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// A value-table field: a number as StrToFloatDot reads it, or an infinity as
// FloatToStrDot writes it. "NAN" (a gap) and anything else is no value.
bool ParseField(std::string_view t, double &v) {
  if (TryStrToFloatDot(t, v)) return true;
  if (t == "INF") {
    v = std::numeric_limits<double>::infinity();
    return true;
  }
  if (t == "-INF") {
    v = -std::numeric_limits<double>::infinity();
    return true;
  }
  return false;
}

}  // namespace

TChannels::TChannels(bool AOwnsItems) : TDynaArray(AOwnsItems) {}

TChannels::~TChannels() {
  // The removal of the members is not reported.
  OnChange.Clear();
  Clear();
}

void TChannels::Attach(TChannel *Channel) {
  Channel->AdjustUpdateCount(FListUpdateCount);
  Channel->RegisterChangedEvent(this, TChangedEvent::Of<&TChannels::MemberChanged>(this));
}

void TChannels::Detach(TChannel *Channel, int Index) {
  Channel->AdjustUpdateCount(-FListUpdateCount);
  // A channel that still stands at another index stays listened to, so that
  // its destruction still removes every entry of it.
  if (!StandsElsewhere(Channel, Index)) Channel->RegisterChangedEvent(this, TChangedEvent());
}

void TChannels::SetItems(int Index, TPersistent *Item) {
  if (Index < 0) RaiseListIndexError(Index);
  TChannel *ch = nullptr;
  if (Item) {
    ch = dynamic_cast<TChannel *>(Item);
    if (!ch) throw EConvertError("Cannot put a " + Item->ClassName() + " into a channel list");
  }
  TChannel *old = Index < Count() ? Items(Index) : nullptr;
  if (old) Detach(old, Index);
  PutItem(Index, ch, true);
  if (ch) Attach(ch);
  Fire(chgFormat);
}

void TChannels::Insert(int Index, TChannel *Channel) {
  TDynaArray::Insert(Index, Channel);
  if (Channel) Attach(Channel);
  Fire(chgFormat);
}

void TChannels::MemberChanged(TObject *Sender, TChangedFlag Flag) {
  switch (Flag) {
  case chgDestroy: {
    // The channel is going: drop every entry of it, never free it again.
    bool found = false;
    for (int i = Count() - 1; i >= 0; --i)
      if (TDynaArray::Items(i) == Sender) {
        Extract(i);
        found = true;
      }
    if (found) Fire(chgFormat);
    break;
  }
  case chgFormat: {
    auto *ch = dynamic_cast<TChannel *>(Sender);
    int i = ch ? IndexOf(ch) : -1;
    if (i >= 0) SetItems(i, ch);
    break;
  }
  default:
    Fire(Flag);
    break;
  }
}

void TChannels::Clear() {
  for (int i = 0; i < Count(); ++i)
    if (TChannel *ch = Items(i)) {
      ch->AdjustUpdateCount(-FListUpdateCount);
      ch->RegisterChangedEvent(this, TChangedEvent());
    }
  TDynaArray::Clear();
  Fire(chgFormat);
}

namespace {
// The members as they stand now; a member that leaves the list meanwhile
// (through a listener) is passed over.
template <class F> void ForEachMember(TChannels &list, F f) {
  std::vector<TChannel *> members;
  members.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) members.push_back(list.Items(i));
  for (size_t i = 0; i < members.size(); ++i) {
    TChannel *ch = members[i];
    if (!ch) continue;
    if (i > 0 && list.IndexOf(ch) < 0) continue;
    f(ch);
  }
}
}  // namespace

void TChannels::ClearValues() {
  BeginUpdate();
  try {
    ForEachMember(*this, [](TChannel *ch) { ch->Clear(); });
  } catch (...) {
    EndUpdate(chgValues);
    throw;
  }
  EndUpdate(chgValues);
}

void TChannels::BeginUpdate() {
  ++FListUpdateCount;
  for (int i = 0; i < Count(); ++i)
    if (TChannel *ch = Items(i)) ch->BeginUpdate();
}

void TChannels::EndUpdate(TChangedFlag Flag) {
  if (FListUpdateCount <= 0) return;
  --FListUpdateCount;
  ForEachMember(*this, [Flag](TChannel *ch) { ch->EndUpdate(Flag); });
}

void TChannels::Shift(int N) {
  ForEachMember(*this, [N](TChannel *ch) { ch->Shift(N); });
}

void TChannels::Spread(int K) {
  ForEachMember(*this, [K](TChannel *ch) { ch->Spread(K); });
}

void TChannels::SetDefaultColors() {
  for (int i = 0; i < Count(); ++i)
    if (TChannel *ch = Items(i)) ch->Pen()->SetColor(ChannelPalette[i % 8]);
}

bool TChannels::Modified() const {
  for (int i = 0; i < Count(); ++i)
    if (TChannel *ch = Items(i); ch && ch->Modified()) return true;
  return false;
}

void TChannels::SetModified(bool B) {
  for (int i = 0; i < Count(); ++i)
    if (TChannel *ch = Items(i)) ch->SetModified(B);
}

int TChannels::MaxCount() const {
  int m = 0;
  for (int i = 0; i < Count(); ++i)
    if (TChannel *ch = Items(i)) m = std::max(m, ch->Count());
  return m;
}

// ---------------------------------------------------------------------------
// Value table
// ---------------------------------------------------------------------------

void TChannels::SaveValues(TTextFile &F, int First, int Count) const {
  // Only the channels the list holds are written, and the header says so.
  int64_t first = std::max(First, 0);
  int64_t last = std::min<int64_t>(static_cast<int64_t>(First) + Count, this->Count());
  int n = last > first ? static_cast<int>(last - first) : 0;
  int rows = MaxCount();
  F.WriteLine(IntToStr(n) + " " + IntToStr(rows));
  AnsiString line;
  for (int r = 0; r < rows; ++r) {
    line.clear();
    for (int64_t j = first; j < first + n; ++j) {
      const TChannel *ch = Items(static_cast<int>(j));
      if (ch && ch->ConstValue())
        AppendFloatDot(line, ch->Value());
      else if (ch && ch->Valid(r))
        AppendFloatDot(line, ch->Values(r));
      else
        line += "NAN";
      line += '\t';
    }
    F.WriteLine(line);
  }
}

void TChannels::LoadValues(TTextFile &F, int First, int Step, int StartRow, bool Create) {
  BeginUpdate();
  try {
    if (Step < 1) Step = 1;
    std::string_view header = F.ReadLineView();
    // "channels rows"; anything after them on the line is skipped.
    int n = 0, m = 0;
    {
      size_t i = 0;
      auto token = [&]() {
        while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
        size_t s = i;
        while (i < header.size() && header[i] != ' ' && header[i] != '\t') ++i;
        return header.substr(s, i - s);
      };
      if (!ParseCount(token(), n) || !ParseCount(token(), m)) n = m = 0;
    }
    if (Create && OwnsItems() && First >= 0) {
      // A damaged header makes no more channels than the rest of the file
      // has bytes (but a table of empty series may always have a few).
      int64_t bound = std::max<int64_t>(static_cast<int64_t>(F.Remaining()), kFewChannels);
      int64_t want = static_cast<int64_t>(First) + std::min<int64_t>(n, bound);
      while (Count() < want) Add(new TChannel(nullptr));
    }
    for (int64_t r = 0; r < m && !F.Eof(); ++r) {
      std::string_view line = F.ReadLineView();
      int64_t row = static_cast<int64_t>(StartRow) + static_cast<int64_t>(Step) * r;
      bool rowOk = row >= 0 && row < std::numeric_limits<int>::max();
      // Fields end at a TAB or a blank; a short line leaves the rest alone.
      size_t pos = 0;
      for (int64_t i = 0; i < n && pos <= line.size(); ++i) {
        size_t end = line.find_first_of("\t ", pos);
        if (end == std::string_view::npos) end = line.size();
        std::string_view field = line.substr(pos, end - pos);
        pos = end + 1;
        int64_t idx = static_cast<int64_t>(First) + i;
        if (!rowOk || idx < 0 || idx >= Count()) continue;
        TChannel *ch = Items(static_cast<int>(idx));
        double v;
        if (!ch || ch->ConstValue() || !ParseField(field, v)) continue;
        ch->SetValues(static_cast<int>(row), v);
      }
    }
  } catch (...) {
    EndUpdate(chgValues);
    throw;
  }
  EndUpdate(chgValues);
}
