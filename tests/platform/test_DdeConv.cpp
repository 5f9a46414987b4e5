// Conversations as components: the program's service with a topic per
// server conversation, and the client conversation.
#include "DdeConv.h"

#include "ServiceThread.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/stat.h>
#include <thread>

namespace {

std::vector<AnsiString> Lines(const AnsiString &macro) {
  TStringList l;
  SplitMacroLines(macro, &l);
  std::vector<AnsiString> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l.Get(i));
  return v;
}

TEST(MacroLines, SplitAtEveryKindOfLineBreak) {
  struct Case {
    const char *macro;
    std::vector<AnsiString> lines;
  } cases[] = {
      {"", {}},
      {"Exit", {"Exit"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\r\n", {"a"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {" a \r\n 12 ", {" a ", " 12 "}},
  };
  for (const Case &c : cases) EXPECT_EQ(Lines(c.macro), c.lines) << c.macro;
}

class DdeConv : public ::testing::Test {
protected:
  void SetUp() override {
    std::string run = FDir.File("run");
    mkdir(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    DdeMgr().SetAppName("ConvTest");
  }
  void TearDown() override {
    DdeMgr().SetAppName("");
    unsetenv("XDG_RUNTIME_DIR");
  }
  // Events are handled until Done holds (at most about ten seconds).
  static bool ProcessUntil(const std::function<bool()> &done) {
    for (int i = 0; i < 2000; ++i) {
      if (done()) return true;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  template <class T> static bool Ready(std::future<T> &f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  TempDir FDir;
};

TEST_F(DdeConv, ServerConversationsAreTopicsOfTheProgramsService) {
  TComponent owner(nullptr);
  auto *open = new TDdeServerConv(&owner);
  open->SetName("Open");
  auto *other = new TDdeServerConv(&owner);
  other->SetName("Other");
  ASSERT_TRUE(DdeMgr().Active());

  std::vector<std::string> got;
  int opened = 0, closed = 0;
  open->OnOpen = TNotifyEvent([&](TObject *) { ++opened; });
  open->OnClose = TNotifyEvent([&](TObject *) { ++closed; });
  open->OnExecuteMacro = TMacroEvent([&](TObject *sender, TStrings *lines) {
    EXPECT_EQ(sender, open);
    std::string s;
    for (int i = 0; i < lines->Count(); ++i) s += (i ? "|" : "") + lines->Get(i);
    got.push_back(s);
    if (s == "fail") throw Exception("refused");
  });

  auto client = std::async(std::launch::async, [] {
    std::vector<std::string> log;
    TDdeClientLink nobody;
    log.push_back(nobody.Connect("ConvTest", "Nobody", 3000) ? "ACK" : "NAK");
    TDdeClientLink link;
    log.push_back(link.Connect("ConvTest", "OPEN", 3000) ? "ACK" : "NAK");
    // Every execute is acknowledged, a handler that fails included.
    for (const char *m : {"one\r\n2", "fail", "three"}) log.push_back(link.ExecuteMacro(m, 3000) ? "ACK" : "NAK");
    return log;
  });
  ASSERT_TRUE(ProcessUntil([&] { return Ready(client) && got.size() == 3 && closed == 1; }));
  EXPECT_EQ(client.get(), (std::vector<std::string>{"NAK", "ACK", "ACK", "ACK", "ACK"}));
  EXPECT_EQ(got, (std::vector<std::string>{"one|2", "fail", "three"}));  // in the order sent
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(open->ConversationCount(), 0);

  // A renamed conversation answers under its new name only; the service
  // goes with the last conversation.
  open->SetName("Load");
  auto renamed = std::async(std::launch::async, [] {
    TDdeClientLink a, b;
    return std::make_pair(a.Connect("ConvTest", "Open", 3000), b.Connect("ConvTest", "Load", 3000));
  });
  ASSERT_TRUE(ProcessUntil([&] { return Ready(renamed); }));
  EXPECT_EQ(renamed.get(), std::make_pair(false, true));
  delete open;
  EXPECT_TRUE(DdeMgr().Active());
  delete other;
  EXPECT_FALSE(DdeMgr().Active());
}

TEST_F(DdeConv, AHandlerThatAsksTheUserHoldsUpNoClient) {
  TComponent owner(nullptr);
  auto *conv = new TDdeServerConv(&owner);
  conv->SetName("Slow");
  // The handler runs a loop of its own (as a message box does) until the
  // client has had all its answers.
  std::promise<void> answered;
  auto answeredFuture = answered.get_future().share();
  int handled = 0;
  std::vector<AnsiString> order;
  conv->OnExecuteMacro = TMacroEvent([&](TObject *, TStrings *lines) {
    ++handled;
    order.push_back("start " + lines->Get(0));
    if (handled == 1)
      ProcessUntil([&] { return answeredFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    order.push_back("end " + lines->Get(0));
  });
  auto client = std::async(std::launch::async, [&] {
    TDdeClientLink link;
    bool ok = link.Connect("ConvTest", "Slow", 3000) && link.ExecuteMacro("first", 3000) &&
              link.ExecuteMacro("second", 3000);
    answered.set_value();
    return ok;
  });
  ASSERT_TRUE(ProcessUntil([&] { return Ready(client) && handled == 2; }));
  EXPECT_TRUE(client.get());
  // The second macro, which came while the first was handled, waited for it.
  EXPECT_EQ(order, (std::vector<AnsiString>{"start first", "end first", "start second", "end second"}));
}

TEST_F(DdeConv, TheClientSendsWithoutWaitingAndNoticesAServerThatWent) {
  // The server lives in a thread of its own; the client here blocks.
  std::mutex mutex;
  std::vector<AnsiString> macros;
  auto service = std::make_unique<TDdeService>("Peer");
  service->AddTopic("Peer");
  service->OnExecute = [&](const AnsiString &, const AnsiString &m) {
    std::lock_guard<std::mutex> lock(mutex);
    macros.push_back(m);
    return m != "no";
  };
  auto thread = std::make_unique<TServiceThread>([&] { return service->Start(); }, [&] { service->Stop(); });
  ASSERT_TRUE(thread->Started());

  TComponent owner(nullptr);
  auto *client = new TDdeClientConv(&owner);
  client->SetConnectMode(ddeManual);
  client->SetServiceApplication(FDir.File("no-such-program"));
  client->SetTimeout(3000);
  int opened = 0, closed = 0;
  client->OnOpen = TNotifyEvent([&](TObject *) { ++opened; });
  client->OnClose = TNotifyEvent([&](TObject *) { ++closed; });

  EXPECT_TRUE(client->SetLink("Peer", "Peer"));
  EXPECT_FALSE(client->Connected());  // manual: nothing opened yet
  ASSERT_TRUE(client->OpenLink());
  EXPECT_TRUE(client->OpenLink());  // already open: no second conversation
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(client->ExecuteMacro("a", false));
  EXPECT_TRUE(client->ExecuteMacro("b", false));
  EXPECT_FALSE(client->ExecuteMacro("no", true));  // the answers before it were collected
  TStringList lines;
  lines.Add("file");
  lines.Add("10");
  EXPECT_TRUE(client->ExecuteMacroLines(&lines, true));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(macros, (std::vector<AnsiString>{"a", "b", "no", "file\r\n10"}));
  }
  EXPECT_FALSE(client->ExecuteMacro(AnsiString(TDdeMgr::MaxMacroBytes + 1, 'x'), true));
  EXPECT_TRUE(client->Connected());  // an oversized macro is not sent at all

  thread.reset();  // the server goes away
  EXPECT_FALSE(client->ExecuteMacro("c", true));
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(closed, 1);
  // Nobody answers and the program to start does not exist.
  EXPECT_FALSE(client->OpenLink());
  EXPECT_EQ(opened, 1);
}

}  // namespace
