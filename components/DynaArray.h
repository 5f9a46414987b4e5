// The ordered object list of the data model (TDynaArray) and the listener
// list through which channels and axes report what changed (TChangedList).
#pragma once

#include "Classes.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// What changed, as passed to listeners.
enum TChangedFlag : uint8_t {
  chgDestroy = 0,  // the notifying object is being destroyed
  chgFormat = 1,   // range, tick step, decimals, time or log scale, pen; list membership
  chgSymbol = 2,   // symbol or units
  chgValues = 3,   // stored values
  chgAppend = 4,   // values appended at the end
  chgValue = 5,    // current value, history or overload (does not mark modified)
  chgNone = 6      // nothing to deliver: ends an update silently
};

using TChangedEvent = TEvent<TObject *, TChangedFlag>;
using TItemAddedEvent = TEvent<TPersistent *>;
using TItemRemovedEvent = TEvent<TPersistent *>;

// ===========================================================================
// TDynaArray
// ===========================================================================

class TDynaArray : public TPersistent {
  RIZU_CLASS(TDynaArray)
public:
  explicit TDynaArray(bool AOwnsItems = false);
  // A pointer is no ownership flag (and a list is no component).
  explicit TDynaArray(const void *) = delete;
  ~TDynaArray() override;

  int Count() const { return static_cast<int>(FItems.size()); }
  // EListError outside 0..Count-1.
  TPersistent *Items(int Index) const {
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
    return FItems[static_cast<size_t>(Index)];
  }
  // Replaces the entry at Index (an index at or past the end appends; nil
  // deletes the entry). EListError for a negative Index.
  virtual void SetItems(int Index, TPersistent *Item);
  int IndexOf(const TPersistent *Item) const;
  // Inserts at Index (0..Count, EListError otherwise), then OnItemAdded.
  void Insert(int Index, TPersistent *Item);
  void Add(TPersistent *Item) { SetItems(Count(), Item); }

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Removes every entry, the last first (OnItemRemoved, then freed if owned).
  virtual void Clear();
  void Assign(TPersistent *Source) override;

  bool OwnsItems() const { return FOwnsItems; }
  // Grows with every change of the entries, so that a walk over a copy of
  // them can tell whether the list still holds exactly that copy.
  uint64_t Edits() const { return FEdits; }

  TItemAddedEvent OnItemAdded;
  TItemRemovedEvent OnItemRemoved;

protected:
  // The change hook: runs when the update counter returns to 0.
  virtual void Update() {}
  // A default object of Source's class for an owning Assign.
  virtual TPersistent *CreateItemLike(TPersistent *Source);
  // The entry write of SetItems; the old entry is freed only when FreeOld
  // and the list owns it and it does not stand elsewhere in the list.
  void PutItem(int Index, TPersistent *Item, bool FreeOld);
  // Deletes the entry at Index without freeing it (OnItemRemoved first).
  TPersistent *Extract(int Index);
  // Whether Item stands at another index than Index.
  bool StandsElsewhere(const TPersistent *Item, int Index) const;

private:
  std::vector<TPersistent *> FItems;
  uint64_t FEdits = 0;
  int FUpdateCount = 0;
  bool FOwnsItems;
};

// ===========================================================================
// Change notification
// ===========================================================================

// One listener entry: the registering object and its bound method.
class TChanged : public TObject {
public:
  TChanged(TObject *key, const TChangedEvent &method) : Key(key), Method(method) {}
  ~TChanged() override { Key = nullptr; }
  TObject *Key;
  TChangedEvent Method;
};

// The listeners of one notifying object (its Owner, passed as Sender).
class TChangedList : public TObject {
public:
  explicit TChangedList(TObject *AOwner) : FOwner(AOwner) {}
  // Calls every live listener with chgDestroy, the last first.
  ~TChangedList() override;

  // Overwrites the method of Key's entry (an unassigned one silences it) or
  // appends a new entry for an assigned method.
  void Register(TObject *Key, const TChangedEvent &Method);
  // Calls the assigned entries, the last first (nobody for chgNone), and
  // drops the silenced ones (in one pass after the calls).
  void Notify(TChangedFlag Flag);

  int Count() const { return static_cast<int>(FItems.size()); }
  TChanged *Items(int Index) const {
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
    return FItems[static_cast<size_t>(Index)];
  }
  TObject *Owner() const { return FOwner; }
  bool Destroying() const { return FDestroying; }

private:
  TObject *FOwner;
  bool FDestroying = false;
  int FNotifyDepth = 0;
  std::vector<TChanged *> FItems;
  // Each key's entry, so that registering and silencing take no search.
  std::unordered_map<TObject *, TChanged *> FByKey;
};
