#include "ChannelLists.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

RIZU_DEFINE_CLASS(TChannels,
                  TClassBuilder<TChannels>("TChannels", &TDynaArray::StaticClassInfo()).Build())

namespace {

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
// (through a listener) is passed over. While the list is left as it was,
// every member of the copy is known to be in it; after a change the members
// are looked up in a set made once per change, so that the walk stays
// linear in the number of members.
template <class F> void ForEachMember(TChannels &list, F f) {
  std::vector<TChannel *> members;
  members.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) members.push_back(list.Items(i));
  const uint64_t edits = list.Edits();
  uint64_t setEdits = edits;
  std::unordered_set<const TChannel *> present;
  for (size_t i = 0; i < members.size(); ++i) {
    TChannel *ch = members[i];
    if (!ch) continue;
    if (list.Edits() != edits) {
      if (setEdits != list.Edits()) {
        present.clear();
        for (int k = 0; k < list.Count(); ++k) present.insert(list.Items(k));
        setEdits = list.Edits();
      }
      if (!present.count(ch)) continue;
    }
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
      double v;
      if (ch && ch->ConstValue())
        AppendFloatDot(line, ch->Value());
      else if (ch && ch->TryValue(r, v))  // one look-up of the slot
        AppendFloatDot(line, v);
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
      // The list grows to First + n members, but through a table never past
      // what a measurement holds; members it has already stay.
      int64_t want = std::min<int64_t>(static_cast<int64_t>(First) + n,
                                       std::max<int64_t>(Count(), MaxTableChannels));
      while (Count() < want) Add(new TChannel(nullptr));
    }
    // Field i goes to member First + i; the fields for which there is no
    // member are skipped. The members are looked up once per row only while
    // the list stays as it is (the members, inside the update, report
    // nothing, so normally it does).
    const int64_t lo = std::max<int64_t>(0, -static_cast<int64_t>(First));
    std::vector<TChannel *> columns;
    uint64_t columnsEdits = 0;
    auto lookUp = [&]() {
      int64_t hi = std::min<int64_t>(n, static_cast<int64_t>(Count()) - First);
      columns.assign(hi > lo ? static_cast<size_t>(hi - lo) : 0, nullptr);
      for (size_t c = 0; c < columns.size(); ++c)
        columns[c] = Items(static_cast<int>(First + lo + static_cast<int64_t>(c)));
      columnsEdits = Edits();
    };
    lookUp();
    // The fields are read straight from the text, up to the end of their
    // line: a field ends at a TAB or a blank, a line at CR LF, LF or CR; a
    // short line leaves the rest alone, the rest of a long one is skipped.
    const char *text = F.Text().data(), *end = text + F.Text().size();
    auto endsField = [](char c) { return c == '\t' || c == ' ' || c == '\r' || c == '\n'; };
    for (int64_t r = 0; r < m && !F.Eof(); ++r) {
      int64_t row = static_cast<int64_t>(StartRow) + static_cast<int64_t>(Step) * r;
      if (row < 0 || row >= std::numeric_limits<int>::max()) {
        F.SkipLine();
        continue;
      }
      if (columnsEdits != Edits()) lookUp();
      const char *p = text + F.Position();
      bool lineEnds = false;
      for (int64_t i = 0; i < lo + static_cast<int64_t>(columns.size()); ++i) {
        const char *s = p;
        double v;
        // A plain number that fills its field is read in one step; any
        // other field is first found, then converted.
        bool ok = ReadPlainFloatDot(p, end, v) && (p == end || endsField(*p));
        if (!ok) {
          p = s;
          while (p < end && !endsField(*p)) ++p;
        }
        if (i >= lo) {
          TChannel *ch = columns[static_cast<size_t>(i - lo)];
          if (ch && !ch->ConstValue() && (ok || ParseField(std::string_view(s, static_cast<size_t>(p - s)), v))) {
            ch->SetValues(static_cast<int>(row), v);
            if (columnsEdits != Edits()) lookUp();
          }
        }
        if (p == end || *p == '\r' || *p == '\n') {
          lineEnds = true;
          break;
        }
        ++p;
      }
      if (p < end && (*p == '\r' || *p == '\n')) lineEnds = true;  // after the last field's TAB
      F.SetPosition(static_cast<size_t>(p - text));
      if (lineEnds)
        F.SkipLineEnd();
      else
        F.SkipLine();
    }
  } catch (...) {
    EndUpdate(chgValues);
    throw;
  }
  EndUpdate(chgValues);
}
