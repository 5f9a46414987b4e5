#include "ChannelLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Flags = std::vector<TChangedFlag>;

// Collects the flags a list passes on.
struct ListLog {
  explicit ListLog(TChannels &list) {
    list.OnChange = TChangedEvent([this](TObject *sender, TChangedFlag f) {
      Flags.push_back(f);
      Sender = sender;
    });
  }
  ::Flags Flags;
  TObject *Sender = nullptr;
};

// Collects the flags one channel delivers.
struct ChannelLog {
  explicit ChannelLog(TChannel &ch) {
    ch.OnChange = TChangedEvent([this](TObject *, TChangedFlag f) { Flags.push_back(f); });
  }
  ::Flags Flags;
};

TChannel *Filled(std::initializer_list<double> values) {
  auto *ch = new TChannel(nullptr);
  int i = 0;
  for (double v : values) ch->SetValues(i++, v);
  return ch;
}

}  // namespace

// ---------------------------------------------------------------------------
// Membership and notification
// ---------------------------------------------------------------------------

TEST(ChannelList, PassesMemberChangesOn) {
  TChannels list(true);
  ListLog log(list);
  auto *ch = new TChannel(nullptr);
  list.Add(ch);
  EXPECT_EQ(log.Flags, (Flags{chgFormat}));  // membership
  EXPECT_EQ(log.Sender, &list);
  log.Flags.clear();
  ch->SetValues(0, 1);
  ch->SetValues(0, 2);
  ch->SetSymbol("U");
  ch->SetValue(5);
  ch->SetMax(50);
  EXPECT_EQ(log.Flags, (Flags{chgAppend, chgValues, chgSymbol, chgValue, chgFormat}));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], ch);
}

TEST(ChannelList, OnlyChannelsAndNoNegativeIndices) {
  TChannels list(false);
  TPen pen;
  EXPECT_THROW(list.SetItems(0, &pen), EConvertError);
  TChannel ch(nullptr);
  EXPECT_THROW(list.SetItems(-1, &ch), EListError);
  EXPECT_EQ(list.Count(), 0);
}

TEST(ChannelList, FreeingAMemberOfANonOwningListRemovesIt) {
  TChannels list(false);
  auto *a = new TChannel(nullptr);
  auto *b = new TChannel(nullptr);
  list.Add(a);
  list.Add(b);
  ListLog log(list);
  delete a;
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], b);
  EXPECT_EQ(log.Flags, (Flags{chgFormat}));
  delete b;
  EXPECT_EQ(list.Count(), 0);
}

TEST(ChannelList, FreeingAMemberOfAnOwningListFreesItOnce) {
  std::vector<std::string> removed;
  {
    TChannels list(true);
    auto *a = new TChannel(nullptr);
    a->SetName("A");
    list.Add(a);
    list.Add(new TChannel(nullptr));
    list.OnItemRemoved = TItemRemovedEvent([&](TPersistent *p) { removed.push_back(static_cast<TChannel *>(p)->Name()); });
    delete a;  // the list hears chgDestroy and only drops the entry
    EXPECT_EQ(list.Count(), 1);
  }  // the list frees the other member; a second free of a would show here
  EXPECT_EQ(removed, (std::vector<std::string>{"A", ""}));
}

TEST(ChannelList, AChannelOwnedByAFormLeavesTheListWithTheForm) {
  TChannels list(false);
  auto *form = new TComponent(nullptr);
  auto *ch = new TChannel(form);
  list.Add(ch);
  delete form;
  EXPECT_EQ(list.Count(), 0);
}

TEST(ChannelList, TheSameChannelTwiceListensOnce) {
  TChannels list(false);
  auto *ch = new TChannel(nullptr);
  list.Add(ch);
  list.Add(ch);
  ListLog log(list);
  ch->SetValues(0, 1);
  EXPECT_EQ(log.Flags, (Flags{chgAppend}));  // one key, one call
  // One entry goes; the other still stands and is still listened to.
  list.SetItems(1, nullptr);
  log.Flags.clear();
  ch->SetValues(0, 2);
  EXPECT_EQ(log.Flags, (Flags{chgValues}));
  list.Add(ch);
  delete ch;  // both entries go, none is left pointing at the freed channel
  EXPECT_EQ(list.Count(), 0);
}

TEST(ChannelList, ReplacingAMemberStopsListeningToTheOldOne) {
  TChannels list(false);
  TChannel a(nullptr), b(nullptr);
  list.Add(&a);
  list.SetItems(0, &b);
  ListLog log(list);
  a.SetValues(0, 1);
  EXPECT_TRUE(log.Flags.empty());
  b.SetValues(0, 1);
  EXPECT_EQ(log.Flags, (Flags{chgAppend}));
  list.Clear();
  EXPECT_EQ(log.Flags, (Flags{chgAppend, chgFormat}));
  b.SetValues(0, 2);
  EXPECT_EQ(log.Flags, (Flags{chgAppend, chgFormat}));  // no longer a member
}

TEST(ChannelList, AMemberAddedInsideTwoBracketsWaitsForBothEnds) {
  TChannels list(true);
  list.Add(new TChannel(nullptr));
  list.BeginUpdate();
  list.BeginUpdate();
  auto *ch = new TChannel(nullptr);
  ChannelLog chLog(*ch);
  list.Add(ch);
  EXPECT_EQ(ch->UpdateCount(), 2);
  ch->SetValues(0, 1);
  list.EndUpdate(chgValues);
  EXPECT_TRUE(chLog.Flags.empty());
  list.EndUpdate(chgValues);
  EXPECT_EQ(chLog.Flags, (Flags{chgValues}));
  EXPECT_EQ(ch->UpdateCount(), 0);
  list.EndUpdate(chgValues);  // only while the list is inside a bracket
  EXPECT_EQ(chLog.Flags, (Flags{chgValues}));
}

TEST(ChannelList, LeavingTheListInsideABracketGivesTheCounterBack) {
  TChannels list(false);
  TChannel ch(nullptr);
  list.Add(&ch);
  list.BeginUpdate();
  EXPECT_EQ(ch.UpdateCount(), 1);
  list.SetItems(0, nullptr);
  EXPECT_EQ(ch.UpdateCount(), 0);
  ChannelLog log(ch);
  ch.SetValues(0, 1);
  EXPECT_EQ(log.Flags, (Flags{chgAppend}));
  list.EndUpdate(chgValues);
}

TEST(ChannelList, GroupOperations) {
  TChannels list(true);
  list.Add(Filled({1, 2, 3}));
  list.Add(Filled({4, 5, 6, 7, 8}));
  EXPECT_EQ(list.MaxCount(), 5);
  list.SetModified(false);
  EXPECT_FALSE(list.Modified());
  list[1]->SetMin(-1);
  EXPECT_TRUE(list.Modified());

  list.Shift(1);
  EXPECT_DOUBLE_EQ(list[0]->Values(1), 1);
  EXPECT_DOUBLE_EQ(list[1]->Values(5), 8);
  list.Spread(2);
  EXPECT_DOUBLE_EQ(list[0]->Values(2), 1);
  EXPECT_EQ(list.MaxCount(), 11);

  ListLog log(list);
  list.ClearValues();
  EXPECT_EQ(list.Count(), 2);  // the members stay
  EXPECT_EQ(list.MaxCount(), 0);
  EXPECT_EQ(log.Flags, (Flags{chgValues, chgValues}));  // one per member

  for (int i = 0; i < 8; ++i) list.Add(new TChannel(nullptr));
  list.SetDefaultColors();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(list[i]->Pen()->Color(), ChannelPalette[i % 8]);
  EXPECT_EQ(TChannels(false).MaxCount(), 0);
}

TEST(ChannelList, DestroyingAListReportsNothing) {
  TChannel outside(nullptr);
  int calls = 0;
  {
    TChannels owning(true);
    owning.Add(new TChannel(nullptr));
    owning.OnChange = TChangedEvent([&](TObject *, TChangedFlag) { ++calls; });
    TChannels shared(false);
    shared.Add(&outside);
    shared.OnChange = TChangedEvent([&](TObject *, TChangedFlag) { ++calls; });
  }
  EXPECT_EQ(calls, 0);
  outside.SetValues(0, 1);  // the freed list does not listen any more
  EXPECT_EQ(calls, 0);
}

// ---------------------------------------------------------------------------
// Value table
// ---------------------------------------------------------------------------

TEST(ValueTable, SavesEveryFieldWithATab) {
  TChannels list(true);
  list.Add(Filled({1, 2.5, 3}));
  list.Add(Filled({0.1, 1e-6, -4, 1e10, 5}));
  list[1]->SetValid(2, false);
  TTextFile f;
  list.SaveValues(f, 0, 2);
  EXPECT_EQ(f.Text(),
            "2 5\r\n"
            "1\t0.1\t\r\n"
            "2.5\t1E-6\t\r\n"
            "3\tNAN\t\r\n"
            "NAN\t1E10\t\r\n"
            "NAN\t5\t\r\n");
}

TEST(ValueTable, HeaderCountsAllMembersRows) {
  TChannels list(true);
  list.Add(Filled({1}));
  list.Add(Filled({1, 2, 3, 4, 5, 6, 7}));
  auto *c = Filled({});
  c->SetConstValue(true);
  c->SetValue(9.5);
  list.Add(c);
  TTextFile f;
  list.SaveValues(f, 2, 1);  // one channel written, rows of the whole list
  EXPECT_EQ(f.Text(), "1 7\r\n9.5\t\r\n9.5\t\r\n9.5\t\r\n9.5\t\r\n9.5\t\r\n9.5\t\r\n9.5\t\r\n");
  TTextFile g;
  list.SaveValues(g, 1, 10);  // only the channels the list holds
  EXPECT_EQ(g.ReadLine(), "2 7");
  TTextFile h;
  list.SaveValues(h, -3, 4);
  EXPECT_EQ(h.ReadLine(), "1 7");
  EXPECT_EQ(h.ReadLine(), "1\t");
}

TEST(ValueTable, RoundTripsByteForByte) {
  TChannels list(true);
  list.Add(Filled({1, 2.5, 3, 1.0 / 3, -1e-20}));
  list.Add(Filled({0.1, 1e-6, -4}));
  list.Add(Filled({1239.842, std::numeric_limits<double>::infinity()}));
  list[0]->SetValid(1, false);
  TTextFile a;
  list.SaveValues(a, 0, 3);

  TChannels back(true);
  TTextFile in(a.Text() + "next line\r\n");
  back.LoadValues(in, 0, 1, 0, true);
  EXPECT_EQ(back.Count(), 3);
  EXPECT_EQ(in.ReadLine(), "next line");  // the reader stops after the table
  TTextFile b;
  back.SaveValues(b, 0, back.Count());
  EXPECT_EQ(b.Text(), a.Text());
  EXPECT_FALSE(back[0]->Valid(1));
  EXPECT_FALSE(back[2]->Valid(2));
}

TEST(ValueTable, LoadsRowsWithStepAndStartRow) {
  const char *table = "2 3\r\n1\t10\t\r\n2\t20\t\r\n3\tNAN\t\r\n";
  TChannels list(true);
  list.Add(new TChannel(nullptr));
  list.Add(new TChannel(nullptr));
  list[1]->SetValues(5, 99);
  TTextFile f(table);
  list.LoadValues(f, 0, 2, 1, false);
  for (int r = 0; r < 3; ++r) EXPECT_DOUBLE_EQ(list[0]->Values(1 + 2 * r), r + 1);
  EXPECT_FALSE(list[0]->Valid(0));
  EXPECT_FALSE(list[0]->Valid(2));
  EXPECT_DOUBLE_EQ(list[1]->Values(3), 20);
  EXPECT_DOUBLE_EQ(list[1]->Values(5), 99);  // a gap leaves the slot as it was

  TChannels zero(true);
  zero.Add(new TChannel(nullptr));
  TTextFile g(table);
  zero.LoadValues(g, 0, 0, 0, false);  // Step 0 counts as 1
  for (int r = 0; r < 3; ++r) EXPECT_DOUBLE_EQ(zero[0]->Values(r), r + 1);
}

TEST(ValueTable, CreatesChannelsOnlyForAnOwningList) {
  const char *table = "2 1\r\n1\t2\t\r\n";
  TChannels owning(true);
  owning.Add(new TChannel(nullptr));
  TTextFile f(table);
  owning.LoadValues(f, 1, 1, 0, true);
  ASSERT_EQ(owning.Count(), 3);
  EXPECT_EQ(owning[0]->Count(), 0);
  EXPECT_DOUBLE_EQ(owning[2]->Values(0), 2);

  TChannels shared(false);
  TChannel only(nullptr);
  shared.Add(&only);
  TTextFile g(table);
  shared.LoadValues(g, 0, 1, 0, true);
  EXPECT_EQ(shared.Count(), 1);
  EXPECT_DOUBLE_EQ(only.Values(0), 1);
}

TEST(ValueTable, AConstantIgnoresItsColumn) {
  TChannels list(true);
  auto *c = new TChannel(nullptr);
  c->SetConstValue(true);
  c->SetValue(7);
  list.Add(c);
  list.Add(new TChannel(nullptr));
  TTextFile f("2 2\r\n1\t2\t\r\n3\t4\t\r\n");
  list.LoadValues(f, 0, 1, 0, false);
  EXPECT_EQ(c->Count(), 0);
  EXPECT_DOUBLE_EQ(c->Value(), 7);
  EXPECT_DOUBLE_EQ(list[1]->Values(1), 4);
}

TEST(ValueTable, LoadingNotifiesOncePerMember) {
  TChannels list(true);
  list.Add(new TChannel(nullptr));
  ChannelLog log(*list[0]);
  TTextFile f("1 3\r\n1\t\r\n2\t\r\n3\t\r\n");
  list.LoadValues(f, 0, 1, 0, false);
  EXPECT_EQ(log.Flags, (Flags{chgValues}));
}

TEST(ValueTable, DamagedTablesLoadWhatTheyHold) {
  struct Case {
    const char *text;
    std::vector<std::vector<double>> want;  // per channel, NaN for an empty slot
    int channels;                            // members afterwards
    const char *rest = "";                   // what follows for the next reader
  };
  const double E = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      // more rows announced than the file holds
      {"2 1000000\r\n1\t2\t\r\n3\t4\t\r\n", {{1, 3}, {2, 4}}, 2},
      // a short line and a line with garbage tokens
      {"2 3\r\n1\t\r\nx\t5\t\r\n7\t8\t\r\n", {{1, E, 7}, {E, 5, 8}}, 2},
      // trailing blanks end the fields, LF line ends, header with extra words
      {"2 2 extra\n1 2 \n3\t4\n", {{1, 3}, {2, 4}}, 2},
      // more channels announced than a measurement holds
      {"1000000000 1\r\n1\t\r\n", {{1}}, TChannels::MaxTableChannels},
      // empty series: channels without rows
      {"3 0\r\n", {{}, {}, {}}, 3},
      // a damaged header loads nothing and leaves the lines after it
      {"two 2\r\n1\t2\t\r\n", {}, 0, "1\t2\t"},
      {"-1 5\r\n1\t2\t\r\n", {}, 0, "1\t2\t"},
      {"", {}, 0},
      // fields past the announced count are ignored
      {"1 1\r\n1\t2\t3\t\r\n", {{1}}, 1},
      // comma decimals and blanks around numbers as a spreadsheet may write them
      {"1 2\r\n1,5\t\r\n\t\r\n", {{1.5}}, 1},
  };
  for (const Case &c : cases) {
    TChannels list(true);
    TTextFile f(c.text);
    list.LoadValues(f, 0, 1, 0, true);
    EXPECT_EQ(list.Count(), c.channels) << c.text;
    EXPECT_EQ(f.ReadLine(), c.rest) << c.text;
    EXPECT_TRUE(f.Eof()) << c.text;
    for (size_t j = 0; j < c.want.size() && j < static_cast<size_t>(list.Count()); ++j)
      for (size_t r = 0; r < c.want[j].size(); ++r) {
        if (std::isnan(c.want[j][r]))
          EXPECT_FALSE(list[static_cast<int>(j)]->Valid(static_cast<int>(r))) << c.text << " " << j << " " << r;
        else
          EXPECT_DOUBLE_EQ(list[static_cast<int>(j)]->Values(static_cast<int>(r)), c.want[j][r]) << c.text;
      }
  }
}

// A table that announces many channels and holds short rows: the list grows
// no further than a measurement holds, and what is saved of it stays in
// proportion to the text that was read.
TEST(ValueTable, CraftedTablesCostInProportionToTheirText) {
  const int kMax = TChannels::MaxTableChannels;
  struct Case {
    int members;     // channels in the list before
    int first;       // where the table goes
    int announced;   // channels in the header
    int rows;        // short rows of one field each
    int want;        // members afterwards
  } cases[] = {
      {0, 0, 8192, 4096, kMax},
      {0, 0, 2000000000, 2, kMax},
      {kMax - 10, kMax - 10, 100, 3, kMax},   // appended: filled up to the bound
      {kMax + 5, kMax + 5, 100, 3, kMax + 5},  // already past it: none made
      {0, 0, kMax, 1, kMax},                   // a table at the bound is whole
  };
  for (const Case &c : cases) {
    TChannels list(true);
    for (int i = 0; i < c.members; ++i) list.Add(new TChannel(nullptr));
    AnsiString text = std::to_string(c.announced) + " " + std::to_string(c.rows) + "\n";
    for (int r = 0; r < c.rows; ++r) text += std::to_string(r) + "\n";
    TTextFile f(text);
    list.LoadValues(f, c.first, 1, 0, true);
    ASSERT_EQ(list.Count(), c.want) << c.announced;
    if (c.first < list.Count()) {
      EXPECT_EQ(list[c.first]->Count(), c.rows) << c.announced;
    }

    TTextFile saved;
    list.SaveValues(saved, c.first, list.Count() - c.first);
    // Every row comes back with at most one "NAN" and a TAB per channel.
    size_t bound = 32 + static_cast<size_t>(c.rows) * (4 * static_cast<size_t>(kMax) + 16);
    EXPECT_LE(saved.Text().size(), bound) << c.announced;
  }
}

// A table of exactly as many channels as a list may grow to loads whole; one
// more column is skipped, and the reader still ends after the table.
TEST(ValueTable, AColumnPastTheBoundIsSkipped) {
  const int kMax = TChannels::MaxTableChannels;
  for (int columns : {kMax, kMax + 1}) {
    AnsiString text = std::to_string(columns) + " 2\r\n";
    for (int r = 0; r < 2; ++r) {
      for (int j = 0; j < columns; ++j) text += std::to_string(j * 10 + r) + "\t";
      text += "\r\n";
    }
    TTextFile f(text + "after\r\n");
    TChannels list(true);
    list.LoadValues(f, 0, 1, 0, true);
    ASSERT_EQ(list.Count(), kMax);
    for (int j = 0; j < kMax; ++j) {
      EXPECT_DOUBLE_EQ(list[j]->Values(0), j * 10);
      EXPECT_DOUBLE_EQ(list[j]->Values(1), j * 10 + 1);
    }
    EXPECT_EQ(f.ReadLine(), "after");
    if (columns == kMax) {
      TTextFile back;
      list.SaveValues(back, 0, kMax);
      EXPECT_EQ(back.Text(), text);
    }
  }
}

// Listeners that change the list while its members' updates end: a member
// that left is passed over (it may be freed), one that stays is reached once.
TEST(ChannelList, MembersThatLeaveDuringAWalkArePassedOver) {
  enum Action { FreeLast, MoveLastToFront, AddOne };
  struct Case {
    Action action;
    std::vector<int> reached;  // members whose update ended, by first index
  } cases[] = {
      {FreeLast, {0, 1}},
      {MoveLastToFront, {0, 1, 2}},
      {AddOne, {0, 1, 2}},
  };
  for (const Case &c : cases) {
    TChannels list(c.action == FreeLast);
    std::vector<std::unique_ptr<TChannel>> kept;
    std::vector<TChannel *> members;
    for (int i = 0; i < 3; ++i) {
      auto *ch = new TChannel(nullptr);
      if (c.action != FreeLast) kept.emplace_back(ch);
      members.push_back(ch);
      list.Add(ch);
    }
    TChannel extra(nullptr);
    std::vector<int> reached;
    for (int i = 0; i < 3; ++i)
      members[static_cast<size_t>(i)]->OnChange = TChangedEvent([&, i](TObject *, TChangedFlag) {
        reached.push_back(i);
        if (i != 0) return;
        switch (c.action) {
        case FreeLast: delete members[2]; break;
        case MoveLastToFront: list.SetItems(0, members[2]); break;
        case AddOne: list.Add(&extra); break;
        }
      });
    list.BeginUpdate();
    list.EndUpdate(chgValues);
    EXPECT_EQ(reached, c.reached) << c.action;
    for (int i = 0; i < 3; ++i)
      if (c.action != FreeLast || i != 2) members[static_cast<size_t>(i)]->OnChange.Clear();
  }
}

TEST(ValueTable, BadRowPositionsAreSkipped) {
  TChannels list(true);
  list.Add(new TChannel(nullptr));
  TTextFile f("1 3\r\n1\t\r\n2\t\r\n3\t\r\n");
  list.LoadValues(f, 0, 1, -1, false);  // row 0 would land at -1
  EXPECT_DOUBLE_EQ(list[0]->Values(0), 2);
  EXPECT_DOUBLE_EQ(list[0]->Values(1), 3);
  TTextFile g("1 2\r\n7\t\r\n8\t\r\n");
  list.LoadValues(g, 0, std::numeric_limits<int>::max(), 1, false);  // row 1 lies beyond the index range
  EXPECT_DOUBLE_EQ(list[0]->Values(1), 7);
  EXPECT_EQ(list[0]->Count(), 2);
  TTextFile h("1 1\r\n5\t\r\n");
  list.LoadValues(h, -1, 1, 0, false);  // no channel -1: the field is skipped
  EXPECT_DOUBLE_EQ(list[0]->Values(0), 2);
}
