#include "DynaArray.h"

#include <algorithm>
#include <unordered_map>

RIZU_DEFINE_CLASS(TDynaArray,
                  TClassBuilder<TDynaArray>("TDynaArray", &TPersistent::StaticClassInfo()).Build())

TDynaArray::TDynaArray(bool AOwnsItems) : FOwnsItems(AOwnsItems) {}

TDynaArray::~TDynaArray() {
  FUpdateCount = 1;  // no change hook from here on
  TDynaArray::Clear();
}

int TDynaArray::IndexOf(const TPersistent *Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

bool TDynaArray::StandsElsewhere(const TPersistent *Item, int Index) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == Item && static_cast<int>(i) != Index) return true;
  return false;
}

void TDynaArray::SetItems(int Index, TPersistent *Item) { PutItem(Index, Item, true); }

void TDynaArray::PutItem(int Index, TPersistent *Item, bool FreeOld) {
  if (Index < 0) RaiseListIndexError(Index);
  if (Index < Count() && FItems[static_cast<size_t>(Index)] == Item) return;
  TPersistent *old = Index < Count() ? FItems[static_cast<size_t>(Index)] : nullptr;
  if (old && OnItemRemoved) OnItemRemoved(old);
  bool freeIt = old && FreeOld && FOwnsItems && !StandsElsewhere(old, Index);
  // The handler may have changed the list; find the entry again.
  bool inRange = Index < Count();
  ++FEdits;
  if (Item) {
    if (inRange)
      FItems[static_cast<size_t>(Index)] = Item;
    else
      FItems.push_back(Item);
  } else if (inRange) {
    FItems.erase(FItems.begin() + Index);
  }
  // The old item goes once the list no longer refers to it.
  if (freeIt) delete old;
  if (Item && OnItemAdded) OnItemAdded(Item);
}

TPersistent *TDynaArray::Extract(int Index) {
  TPersistent *old = Items(Index);
  if (old && OnItemRemoved) OnItemRemoved(old);
  // The handler may have changed the list; find the entry again.
  if (Index < Count() && FItems[static_cast<size_t>(Index)] == old)
    FItems.erase(FItems.begin() + Index);
  else if (int i = IndexOf(old); i >= 0)
    FItems.erase(FItems.begin() + i);
  ++FEdits;
  return old;
}

void TDynaArray::Insert(int Index, TPersistent *Item) {
  if (Index < 0 || Index > Count()) RaiseListIndexError(Index);
  FItems.insert(FItems.begin() + Index, Item);
  ++FEdits;
  if (OnItemAdded) OnItemAdded(Item);
}

void TDynaArray::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0) Update();
}

void TDynaArray::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  // An item that stands in the list more than once is freed with its last
  // (lowest) entry, so that no handler ever sees a freed item.
  std::unordered_map<TPersistent *, int> left;
  if (FOwnsItems)
    for (TPersistent *p : FItems)
      if (p) ++left[p];
  while (!FItems.empty()) {
    TPersistent *old = FItems.back();
    FItems.pop_back();
    ++FEdits;
    if (!old) continue;
    if (OnItemRemoved) OnItemRemoved(old);
    if (FOwnsItems) {
      auto it = left.find(old);
      if (it != left.end() && --it->second == 0) delete old;
    }
  }
  EndUpdate();
}

TPersistent *TDynaArray::CreateItemLike(TPersistent *Source) {
  const TClassInfo &ci = Source->ClassInfo();
  if (ci.Factory) return ci.Factory(nullptr);
  throw EConvertError("Cannot create a " + ci.ClassName);
}

void TDynaArray::Assign(TPersistent *Source) {
  auto *src = dynamic_cast<TDynaArray *>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  if (src == this) return;
  BeginUpdate();
  try {
    Clear();
    for (int i = 0; i < src->Count(); ++i) {
      TPersistent *e = src->FItems[static_cast<size_t>(i)];
      if (!FOwnsItems) {
        SetItems(i, e);
      } else if (e) {
        TPersistent *n = CreateItemLike(e);
        FItems.push_back(n);
        ++FEdits;
        n->Assign(e);
        if (OnItemAdded) OnItemAdded(n);
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ===========================================================================

TChangedList::~TChangedList() {
  FDestroying = true;
  // From here on the entries are looked for in the list itself, from its
  // end, where the one being called stands (see Register).
  FByKey = {};
  while (!FItems.empty()) {
    TChanged *e = FItems.back();
    if (e->Method) {
      TChangedEvent m = e->Method;
      m(FOwner, chgDestroy);
    }
    // A listener may have registered others meanwhile; remove this one,
    // looked for from the end, where it stands unless they came.
    auto it = std::find(FItems.rbegin(), FItems.rend(), e);
    if (it != FItems.rend()) FItems.erase(std::next(it).base());
    delete e;
  }
}

void TChangedList::Register(TObject *Key, const TChangedEvent &Method) {
  if (FDestroying) {
    // A listener called with chgDestroy, silencing itself or another.
    auto it = std::find_if(FItems.rbegin(), FItems.rend(), [Key](const TChanged *e) { return e->Key == Key; });
    if (it != FItems.rend())
      (*it)->Method = Method;
    else if (Method)
      FItems.push_back(new TChanged(Key, Method));
    return;
  }
  if (auto it = FByKey.find(Key); it != FByKey.end()) {
    it->second->Method = Method;
    return;
  }
  if (!Method) return;
  FItems.push_back(new TChanged(Key, Method));
  FByKey.emplace(Key, FItems.back());
}

void TChangedList::Notify(TChangedFlag Flag) {
  ++FNotifyDepth;
  try {
    if (Flag != chgNone)
      for (int i = Count() - 1; i >= 0; --i) {
        if (i >= Count()) {
          i = Count();
          continue;
        }
        TChanged *e = FItems[static_cast<size_t>(i)];
        if (e->Method) {
          TChangedEvent m = e->Method;
          m(FOwner, Flag);
        }
      }
  } catch (...) {
    --FNotifyDepth;
    throw;
  }
  --FNotifyDepth;
  // Only the outermost walk drops entries, so that no walk loses its place;
  // all silenced ones go in one pass.
  if (FDestroying || FNotifyDepth != 0) return;
  auto silenced = std::stable_partition(FItems.begin(), FItems.end(), [](const TChanged *e) { return bool(e->Method); });
  for (auto it = silenced; it != FItems.end(); ++it) {
    FByKey.erase((*it)->Key);
    delete *it;
  }
  FItems.erase(silenced, FItems.end());
}
