#include "DynaArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gLog;

// An item that writes its destruction into the log.
class TItem : public TPersistent {
public:
  explicit TItem(std::string name) : Name(std::move(name)) {}
  ~TItem() override { gLog.push_back("freed " + Name); }
  std::string Name;
};

std::string NameOf(TPersistent *p) { return p ? static_cast<TItem *>(p)->Name : "nil"; }

class DynaArrayTest : public ::testing::Test {
protected:
  void SetUp() override { gLog.clear(); }
  void Watch(TDynaArray &list) {
    list.OnItemAdded = TItemAddedEvent([](TPersistent *p) { gLog.push_back("added " + NameOf(p)); });
    list.OnItemRemoved = TItemRemovedEvent([](TPersistent *p) { gLog.push_back("removed " + NameOf(p)); });
  }
  using Log = std::vector<std::string>;
};

// A list that counts its change hook.
class TCountingArray : public TDynaArray {
public:
  using TDynaArray::TDynaArray;
  int Updates = 0;

protected:
  void Update() override { ++Updates; }
};

// A component item, so that an owning list can make copies of it.
class TPart : public TComponent {
  RIZU_CLASS(TPart)
public:
  using TComponent::TComponent;
  void Assign(TPersistent *source) override {
    if (auto *p = dynamic_cast<TPart *>(source)) {
      Value = p->Value;
      return;
    }
    TComponent::Assign(source);
  }
  int Value = 0;
};

// A listener that records what it hears.
class TListener : public TObject {
public:
  TListener(std::string name, std::vector<std::string> &log) : FName(std::move(name)), FLog(log) {}
  void Heard(TObject *sender, TChangedFlag flag) {
    FLog.push_back(FName + ":" + std::to_string(flag));
    LastSender = sender;
    if (OnHeard) OnHeard(flag);
  }
  TChangedEvent Event() { return TChangedEvent::Of<&TListener::Heard>(this); }
  TObject *LastSender = nullptr;
  std::function<void(TChangedFlag)> OnHeard;

private:
  std::string FName;
  std::vector<std::string> &FLog;
};

}  // namespace

RIZU_DEFINE_CLASS(TPart, TClassBuilder<TPart>("TPart", &TComponent::StaticClassInfo()).Build())

TEST_F(DynaArrayTest, WritingItemsCoversEveryCase) {
  TDynaArray list(true);
  Watch(list);
  auto *a = new TItem("a");
  auto *b = new TItem("b");
  auto *c = new TItem("c");
  list.SetItems(5, a);  // past the end: appended at Count, not at 5
  list.SetItems(list.Count() + 5, b);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(1), b);
  EXPECT_EQ(gLog, (Log{"added a", "added b"}));

  gLog.clear();
  list.SetItems(0, a);  // the item that stands there: nothing at all
  EXPECT_TRUE(gLog.empty());

  list.SetItems(0, c);  // replaced: removed and freed before the new one is announced
  EXPECT_EQ(gLog, (Log{"removed a", "freed a", "added c"}));
  EXPECT_EQ(list.Items(0), c);

  gLog.clear();
  list.SetItems(0, nullptr);  // nil deletes the entry; later entries move down
  EXPECT_EQ(gLog, (Log{"removed c", "freed c"}));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0), b);

  gLog.clear();
  list.SetItems(7, nullptr);  // nil past the end: nothing
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(DynaArrayTest, BadIndicesRaiseTheListError) {
  TDynaArray list(false);
  TItem a("a");
  list.Add(&a);
  EXPECT_THROW(list.Items(1), EListError);
  EXPECT_THROW(list.Items(-1), EListError);
  EXPECT_THROW(list.SetItems(-1, &a), EListError);
  EXPECT_THROW(list.SetItems(-1, nullptr), EListError);
  EXPECT_THROW(list.Insert(-1, &a), EListError);
  EXPECT_THROW(list.Insert(2, &a), EListError);
  EXPECT_EQ(list.Count(), 1);
  try {
    list.Items(3);
  } catch (const EListError &e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (3)");
  }
}

TEST_F(DynaArrayTest, InsertAndIndexOf) {
  TItem a("a"), b("b");  // outlive the list, which reports them when it goes
  TDynaArray list(false);
  Watch(list);
  list.Insert(0, &a);
  list.Insert(0, &b);
  list.Insert(2, nullptr);  // entries may be nil
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.IndexOf(&a), 1);
  EXPECT_EQ(list.IndexOf(&b), 0);
  EXPECT_EQ(list.IndexOf(nullptr), 2);
  EXPECT_EQ(gLog, (Log{"added a", "added b", "added nil"}));
}

TEST_F(DynaArrayTest, ClearOfAnOwningListRemovesFromTheLastEachBeforeItIsFreed) {
  TDynaArray list(true);
  list.Add(new TItem("a"));
  list.Insert(1, nullptr);
  list.Add(new TItem("b"));
  Watch(list);
  list.Clear();
  EXPECT_EQ(gLog, (Log{"removed b", "freed b", "removed a", "freed a"}));  // the nil goes silently
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(DynaArrayTest, AnItemTwiceInAnOwningListIsFreedOnce) {
  // Every handler still sees a live item; the item goes with its last entry.
  auto list = std::make_unique<TDynaArray>(true);
  auto *a = new TItem("a");
  list->Add(a);
  list->Add(new TItem("b"));
  list->Add(a);
  Watch(*list);
  list->SetItems(2, nullptr);  // still stands at 0: not freed
  EXPECT_EQ(gLog, (Log{"removed a"}));
  list->Add(a);
  gLog.clear();
  list.reset();  // the destructor clears
  EXPECT_EQ(gLog, (Log{"removed a", "removed b", "freed b", "removed a", "freed a"}));
}

TEST_F(DynaArrayTest, NonOwningListFreesNothing) {
  TItem a("a");
  {
    TDynaArray list(false);
    list.Add(&a);
    list.SetItems(0, nullptr);
    list.Add(&a);
  }
  EXPECT_TRUE(gLog.empty());
}

TEST_F(DynaArrayTest, UpdateHookRunsWhenTheCounterReturnsToZero) {
  TCountingArray list(true);
  list.BeginUpdate();
  list.BeginUpdate();
  list.EndUpdate();
  EXPECT_EQ(list.Updates, 0);
  list.EndUpdate();
  EXPECT_EQ(list.Updates, 1);
  list.Add(new TItem("a"));
  list.Clear();  // inside its own bracket
  EXPECT_EQ(list.Updates, 2);
  list.EndUpdate();  // never below zero
  EXPECT_EQ(list.UpdateCount(), 0);
}

TEST_F(DynaArrayTest, AssignSharesOrCopiesByOwnership) {
  TDynaArray source(true);
  auto *p1 = new TPart(nullptr);
  p1->Value = 1;
  auto *p2 = new TPart(nullptr);
  p2->Value = 2;
  source.Add(p1);
  source.Insert(1, nullptr);
  source.Add(p2);

  TDynaArray shared(false);
  shared.Assign(&source);
  ASSERT_EQ(shared.Count(), 2);  // a nil entry is not written
  EXPECT_EQ(shared.Items(0), p1);
  EXPECT_EQ(shared.Items(1), p2);

  TDynaArray copies(true);
  std::vector<int> added;
  copies.OnItemAdded = TItemAddedEvent([&](TPersistent *p) { added.push_back(static_cast<TPart *>(p)->Value); });
  copies.Add(new TPart(nullptr));  // replaced by the copy
  added.clear();
  copies.Assign(&source);
  ASSERT_EQ(copies.Count(), 2);
  EXPECT_NE(copies.Items(0), p1);
  EXPECT_EQ(static_cast<TPart *>(copies.Items(1))->Value, 2);
  EXPECT_EQ(added, (std::vector<int>{1, 2}));  // announced after they were filled

  TItem plain("x");
  TDynaArray items(false);
  items.Add(&plain);
  TDynaArray owning(true);
  EXPECT_THROW(owning.Assign(&items), EConvertError);  // no way to make an item of that class
  EXPECT_THROW(owning.Assign(&plain), EConvertError);
}

// ---------------------------------------------------------------------------

TEST(ChangedList, NotifiesFromTheLastEntryToTheFirst) {
  std::vector<std::string> log;
  TObject owner;
  TListener a("a", log), b("b", log), c("c", log);
  TChangedList list(&owner);
  list.Register(&a, a.Event());
  list.Register(&b, b.Event());
  list.Register(&c, c.Event());
  list.Notify(chgValues);
  EXPECT_EQ(log, (std::vector<std::string>{"c:3", "b:3", "a:3"}));
  EXPECT_EQ(a.LastSender, &owner);
}

TEST(ChangedList, RegisteringAKeyAgainReplacesItsMethod) {
  std::vector<std::string> log;
  TObject owner;
  TListener a("a", log), other("other", log);
  TChangedList list(&owner);
  list.Register(&a, a.Event());
  list.Register(&a, other.Event());  // same key: one entry, the new method
  EXPECT_EQ(list.Count(), 1);
  list.Notify(chgFormat);
  EXPECT_EQ(log, (std::vector<std::string>{"other:1"}));
}

TEST(ChangedList, SilencedEntriesAreDroppedByTheNextNotify) {
  std::vector<std::string> log;
  TObject owner;
  TListener a("a", log), b("b", log);
  TChangedList list(&owner);
  list.Register(&a, TChangedEvent());  // unassigned under a new key: nothing
  EXPECT_EQ(list.Count(), 0);
  list.Register(&a, a.Event());
  list.Register(&b, b.Event());
  list.Register(&a, TChangedEvent());  // silences a
  EXPECT_EQ(list.Count(), 2);
  list.Notify(chgNone);  // calls nobody, but drops a
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(list.Count(), 1);
  list.Notify(chgAppend);
  EXPECT_EQ(log, (std::vector<std::string>{"b:4"}));
}

TEST(ChangedList, DestroyingCallsEveryLiveListenerOnce) {
  std::vector<std::string> log;
  TObject owner;
  TListener a("a", log), b("b", log), c("c", log);
  {
    TChangedList list(&owner);
    list.Register(&a, a.Event());
    list.Register(&b, b.Event());
    list.Register(&c, c.Event());
    list.Register(&b, TChangedEvent());
    // A listener that unregisters during the destruction is harmless.
    c.OnHeard = [&](TChangedFlag) { list.Register(&c, TChangedEvent()); };
  }
  EXPECT_EQ(log, (std::vector<std::string>{"c:0", "a:0"}));
}

TEST(ChangedList, ListenersMayChangeTheListWhileItNotifies) {
  std::vector<std::string> log;
  TObject owner;
  TListener a("a", log), b("b", log), c("c", log), d("d", log);
  TChangedList list(&owner);
  list.Register(&a, a.Event());
  list.Register(&b, b.Event());
  list.Register(&c, c.Event());
  int nested = 0;
  c.OnHeard = [&](TChangedFlag f) {
    if (f != chgValues) return;
    list.Register(&a, TChangedEvent());  // silences one not yet called
    list.Register(&d, d.Event());        // adds one behind the walk
    if (nested++ == 0) list.Notify(chgValue);
  };
  list.Notify(chgValues);
  EXPECT_EQ(log, (std::vector<std::string>{"c:3", "d:5", "c:5", "b:5", "b:3"}));
  list.Notify(chgNone);
  EXPECT_EQ(list.Count(), 3);  // a is gone
}
