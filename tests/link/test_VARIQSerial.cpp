// The interface-box protocol: its wire rules as tables, and SendCommand's
// waiting, refusing and failing, driven through an in-process interface
// library with a clock that the test moves.
#include "VARIQSerial.h"

#include "Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

// ===========================================================================
// Wire rules
// ===========================================================================

TEST(BoxWire, AddressesShiftFFLeftByBoxMinusOne) {
  const uint8_t expected[9] = {0x00, 0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80};
  for (int box = 0; box <= 8; ++box) EXPECT_EQ(VARIQ::BoxAddress(box), expected[box]) << box;
}

TEST(BoxWire, FramesDoubleEveryEscFromTheCommandByteOn) {
  struct Case {
    const char *what;
    int box, command;
    Bytes payload, frame;
  } cases[] = {
      {"no payload", 1, 2, {}, {0x1B, 0xFF, 0x02}},
      {"broadcast time base", 0, 47, {0x00, 0x64}, {0x1B, 0x00, 0x2F, 0x00, 0x64}},
      {"command 27 doubled", 3, 27, {}, {0x1B, 0xFC, 0x1B, 0x1B}},
      {"command cut to 8 bits", 8, 0x11B, {}, {0x1B, 0x80, 0x1B, 0x1B}},
      {"payload ESCs doubled", 2, 43, {0x1B, 0x01, 0x1B}, {0x1B, 0xFE, 0x2B, 0x1B, 0x1B, 0x01, 0x1B, 0x1B}},
      {"address never doubled", 1, 0x1B, {0x1B}, {0x1B, 0xFF, 0x1B, 0x1B, 0x1B, 0x1B}},
  };
  for (const auto &c : cases) EXPECT_EQ(VARIQ::BuildFrame(c.box, c.command, c.payload), c.frame) << c.what;
}

TEST(BoxWire, ARepliesComeForBoxesOneToEightExceptCommandsZeroAnd13AndAlwaysForThree) {
  struct Case {
    int box, command;
    bool reply;
  } cases[] = {{1, 1, true}, {8, 90, true}, {0, 1, false}, {0, 47, false}, {0, 3, true}, {1, 3, true},
               {1, 0, false}, {1, 13, false}, {0, 13, false}, {5, 200, true}};
  for (const auto &c : cases) EXPECT_EQ(VARIQ::ExpectsReply(c.box, c.command), c.reply) << c.box << "/" << c.command;
}

TEST(BoxWire, ReplyTimeoutsByCommandAndConnectedDevice) {
  struct Case {
    int command, pid;
    int32_t ms;
  } cases[] = {
      {0, 0x1000, 100},      {2, 0x1000, 100},      {90, 0x1100, 100},    {1, 0x1000, 100},
      {1, 0x1010, 250},      {3, 0x1000, 4000},     {4, 0, 4000},         {15, 0x1000, 4000},
      {5, 0x1000, 2000},     {6, 0, 2000},          {12, 0, 2000},        {10, 0, 200},
      {11, 0, 200},          {34, 0, 200},          {35, 0, 200},         {45, 0, 200},
      {46, 0, 200},          {18, 0x1000, 100},     {18, 0x1080, 4000},   {24, 0x1081, 4000},
      {22, 0x1100, 100},     {43, 0x1080, 500},     {43, 0x1000, 100},    {50, 0, 1000},
      {62, 0, 500},          {63, 0, 500},          {88, 0, 100000},      {92, 0x1100, 100000},
      {93, 0, 100000},       {2, 0x1020, 200},      {50, 0x1020, 2000},   {1, 0x1020, 200},
  };
  for (const auto &c : cases)
    EXPECT_EQ(VARIQ::ReplyTimeout(c.command, c.pid), c.ms) << c.command << " pid " << std::hex << c.pid;
}

TEST(BoxWire, SmartTimeoutLetsCommandsThroughOnlyForTheirBoxTypes) {
  struct Row {
    std::vector<int> commands;
    std::vector<int> allowed;  // empty: any type but 0
  } rows[] = {
      {{3, 5, 9, 15}, {}},
      {{16, 19, 22, 24, 26, 31}, {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {{20, 21, 32, 42, 45, 47, 60, 63}, {1, 6, 7, 9, 10, 13, 14}},
      {{25, 43, 44}, {1, 8, 9}},
      {{48, 50, 54}, {2, 3, 4, 11, 12}},
      {{55}, {9}},
      {{64, 65, 96, 99, 102, 104, 110, 111}, {3, 4}},
      {{66, 67}, {10, 13, 14}},
      {{80, 88, 90, 94, 95}, {3, 4, 11, 12}},
      {{0, 1, 2, 56, 59, 68, 79, 100, 101, 105, 109, 112, 200, 255}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
  };
  for (const auto &row : rows)
    for (int c : row.commands)
      for (int t = 0; t <= 15; ++t) {
        const bool expected = row.allowed.empty()
                                  ? t != 0
                                  : std::find(row.allowed.begin(), row.allowed.end(), t) != row.allowed.end();
        EXPECT_EQ(VARIQ::CommandAllowed(c, t), expected) << "command " << c << " type " << t;
      }
}

TEST(BoxWire, IdentificationCodesMapToBoxTypes) {
  struct Case {
    uint8_t code;
    int type;
    uint8_t busy;
  } cases[] = {{1, 1, 0},   {2, 2, 0},   {7, 4, 0},   {11, 5, 0},    {12, 6, 0},    {13, 7, 0},
               {14, 9, 0},  {32, 8, 0},  {33, 10, 0}, {34, 13, 0},   {35, 14, 0},   {48, 11, 0},
               {49, 12, 0}, {0, 15, 0},  {3, 15, 0},  {127, 15, 0},  {128, 0, 128}, {0x81, 0, 127},
               {0xFF, 0, 1}};
  for (const auto &c : cases) {
    uint8_t busy = 99;
    EXPECT_EQ(VARIQ::BoxTypeOfReply(c.code, busy), c.type) << int(c.code);
    EXPECT_EQ(busy, c.busy) << int(c.code);
  }
}

// ===========================================================================
// An interface library that plays the box, with a clock the test moves
// ===========================================================================

namespace bus {
std::atomic<uint32_t> Now{1000};
uint32_t Step = 10;  // ms each Read takes
int32_t Pid = 0x1100;
std::vector<Bytes> Frames;
std::deque<Bytes> Script;  // what each Read returns, in turn
std::function<Bytes(const Bytes &)> Responder;
std::deque<uint8_t> Pending;
int Reads = 0;

int32_t Connect() { return Pid; }
void Disconnect() {}
int32_t Write(const uint8_t *b, int32_t n) {
  Frames.emplace_back(b, b + n);
  if (Responder) {
    const Bytes r = Responder(Frames.back());
    Pending.insert(Pending.end(), r.begin(), r.end());
  }
  return 1;
}
int32_t Read(uint8_t *b, int32_t n) {
  ++Reads;
  Now += Step;
  if (!Script.empty()) {
    Bytes chunk = Script.front();
    Script.pop_front();
    Pending.insert(Pending.end(), chunk.begin(), chunk.end());
  }
  int32_t k = 0;
  while (k < n && !Pending.empty()) {
    b[k++] = Pending.front();
    Pending.pop_front();
  }
  return k;
}
void SetTxD(int32_t) {}

void Reset() {
  Now = 1000;
  Step = 10;
  Pid = 0x1100;
  Frames.clear();
  Script.clear();
  Responder = nullptr;
  Pending.clear();
  Reads = 0;
}
}  // namespace bus

class ProtocolTest : public ::testing::Test {
protected:
  void SetUp() override {
    HidUseRealDevices(false);
    bus::Reset();
    SetMillisecondSource([] { return bus::Now.load(); });
    TInterfaceLibrary lib{bus::Connect, bus::Disconnect, bus::Write, bus::Read, bus::SetTxD};
    RegisterInterfaceLibrary("TESTBUS", lib);
    V = std::make_unique<TVARIQSerial>(nullptr);
    V->SetDLLName("TESTBUS");
    V->SetCommPort("USB");
    ASSERT_TRUE(V->IsOpen());
  }
  void TearDown() override {
    V.reset();
    UnregisterInterfaceLibrary("TESTBUS");
    ResetClockSources();
  }
  void Empty(int reads) {
    for (int i = 0; i < reads; ++i) bus::Script.push_back({});
  }
  std::unique_ptr<TVARIQSerial> V;
};

TEST_F(ProtocolTest, AReplyThatStopsFailsAfterTheTimeoutAndOneMoreRead) {
  // Command 2 waits 100 ms; each read takes 10 ms: read 11 passes the time,
  // read 12 is the one more, then it fails.
  EXPECT_FALSE(V->SendCommand(1, 2, 2));
  EXPECT_EQ(bus::Reads, 12);
  EXPECT_EQ(bus::Frames.back(), (Bytes{0x1B, 0xFF, 0x02}));

  // A byte in that last read restarts the whole time-out.
  bus::Reads = 0;
  Empty(11);
  bus::Script.push_back({1});
  EXPECT_FALSE(V->SendCommand(1, 2, 2));
  EXPECT_EQ(bus::Reads, 24);

  // Bytes that keep coming in time complete the reply.
  bus::Reads = 0;
  Empty(10);
  bus::Script.push_back({1});
  Empty(10);
  bus::Script.push_back({0x01});
  Empty(10);
  bus::Script.push_back({0x2F});
  EXPECT_TRUE(V->SendCommand(1, 2, 2));
  EXPECT_EQ(V->GetReplyInt16(1), 303);
}

TEST_F(ProtocolTest, TheDeviceDoublesEveryTimeout) {
  bus::Pid = 0x1020;
  V->Close();
  V->Open();
  EXPECT_FALSE(V->SendCommand(1, 2, 2));
  EXPECT_EQ(bus::Reads, 22);
}

TEST_F(ProtocolTest, StatusZeroFailsAtOnceAndOnWaitingCanAbort) {
  bus::Script = {{0}, {1, 2}};
  EXPECT_FALSE(V->SendCommand(1, 90, 4));
  EXPECT_EQ(bus::Reads, 1) << "the rest of the reply is not read";

  bus::Reset();
  SetMillisecondSource([] { return bus::Now.load(); });
  std::vector<int> seen;
  V->OnWaiting = TWaitingEvent([&](int command, bool &abort) {
    seen.push_back(command);
    abort = seen.size() == 3;
  });
  EXPECT_FALSE(V->SendCommand(1, 94, 18));
  EXPECT_EQ(seen, (std::vector<int>{94, 94, 94}));
  EXPECT_EQ(bus::Reads, 3);
}

TEST_F(ProtocolTest, CommandsWithoutReplyPauseAndSucceed) {
  struct Case {
    int box, command;
  } cases[] = {{0, 47}, {1, 13}, {5, 13}, {1, 0}, {0, 90}};
  for (const auto &c : cases) {
    bus::Reads = 0;
    const uint32_t before = bus::Now;
    EXPECT_TRUE(V->SendCommand(c.box, c.command, 4)) << c.box << "/" << c.command;
    EXPECT_EQ(bus::Reads, 0);
    EXPECT_EQ(bus::Now, before);
  }
  // Box 0 with command 3 does wait.
  bus::Script = {{1}};
  EXPECT_TRUE(V->SendCommand(0, 3, 0));
  EXPECT_EQ(bus::Reads, 1);
}

TEST_F(ProtocolTest, RefusedAndImpossibleCommandsSendNothingAndConsumeThePayload) {
  V->SetSmartTimeout(true);
  V->AddByte(7);
  EXPECT_FALSE(V->SendCommand(1, 5, 0)) << "unidentified box";
  EXPECT_EQ(V->PayloadLength(), 0);
  EXPECT_TRUE(bus::Frames.empty());
  bus::Responder = [](const Bytes &) { return Bytes{1, 1, 1}; };
  for (int c : {0, 1, 2}) V->SendCommand(1, c, 2);
  EXPECT_EQ(bus::Frames.size(), 3u) << "commands 0..2 still go out";
  bus::Frames.clear();
  EXPECT_FALSE(V->SendCommand(9, 2, 2));
  EXPECT_FALSE(V->SendCommand(-1, 2, 2));
  EXPECT_FALSE(V->SendCommand(1, 2, 40000)) << "the reply would not fit";
  EXPECT_FALSE(V->SendCommand(1, 2, -1));
  EXPECT_TRUE(bus::Frames.empty());
  V->Close();
  V->AddWord(5);
  EXPECT_FALSE(V->SendCommand(0, 47, 0));
  EXPECT_EQ(V->PayloadLength(), 0);
}

TEST_F(ProtocolTest, AnOversizedFrameFailsBeforeItIsSent) {
  bus::Responder = [](const Bytes &) { return Bytes{1}; };
  for (int i = 0; i < 5001; ++i) V->AddLongInt(0x01020304);  // 20004 bytes
  EXPECT_FALSE(V->SendCommand(1, 3, 0));
  EXPECT_TRUE(bus::Frames.empty());
  // Doubling counts: 3 + 2 * 9999 fits, 3 + 2 * 10000 does not.
  for (int i = 0; i < 10000; ++i) V->AddByte(0x1B);
  EXPECT_FALSE(V->SendCommand(1, 3, 0));
  EXPECT_TRUE(bus::Frames.empty());
  for (int i = 0; i < 9998; ++i) V->AddByte(0x1B);
  EXPECT_TRUE(V->SendCommand(1, 3, 0));
  ASSERT_EQ(bus::Frames.size(), 1u);
  EXPECT_EQ(bus::Frames[0].size(), 3u + 2 * 9998);
  // The next command is unaffected.
  EXPECT_TRUE(V->SendCommand(1, 28, 0));
}

TEST_F(ProtocolTest, ParametersAreBigEndianAndCutToTheirWidth) {
  bus::Responder = [](const Bytes &) { return Bytes{1}; };
  V->AddByte(0x1234);
  V->AddWord(-2);
  V->AddLongInt(0x01020304);
  V->AddParam(0x00ABCDEF, 3);
  EXPECT_TRUE(V->SendCommand(2, 28, 0));
  EXPECT_EQ(bus::Frames.back(), (Bytes{0x1B, 0xFE, 0x1C, 0x34, 0xFF, 0xFE, 1, 2, 3, 4, 0xAB, 0xCD, 0xEF}));
  bus::Script = {{1, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFE}};
  bus::Responder = nullptr;
  EXPECT_TRUE(V->SendCommand(1, 94, 6));
  EXPECT_EQ(V->GetReplyByte(0), 1);
  EXPECT_EQ(V->GetReplyInt16(1), -32768);
  EXPECT_EQ(V->GetReplyWord(1), 0x8000);
  EXPECT_EQ(V->GetReplyLongInt(3), -2);
  EXPECT_EQ(V->GetReplyByte(-1), 0);
  EXPECT_EQ(V->GetReplyByte(40000), 0);
}

TEST_F(ProtocolTest, EveryCommandFailureRaisesItsTextWithTheBoxNumber) {
  bus::Responder = [](const Bytes &) { return Bytes{0}; };  // every box refuses
  TVARIQPoint p;
  struct Case {
    const char *text;
    std::function<void()> call;
  } cases[] = {
      {"Invalid relay R1", [&] { V->SetRelay(1, 3); }},
      {"Invalid source S2", [&] { V->SetSource(2, 0.5); }},
      {"Oscilloscope error in VARIQ 3", [&] { V->SelectOscilloscope(3); }},
      {"Timer error in VARIQ 4", [&] { V->SetTimer(4, 1, 1, 0, 0.5, 0, 0, 0); }},
      {"Invalid output X5", [&] { V->SetOutput(5, 0, 1, 2); }},
      {"Invalid output Y6", [&] { V->SetOutput(6, 1, 1, 2); }},
      {"Function generator error in VARIQ 7", [&] { V->SetFunctionGenerator(7, 1, 50.0, 1, 2, 0); }},
      {"Invalid digital output at VARIQ 8", [&] { V->SetDigitalOutput(8, 5); }},
      {"Invalid counter in VARIQ 1", [&] { V->SetCounterSetting(1, 0, 3); }},
      {"Invalid counter in VARIQ 2", [&] { V->SetCounter(2, 2000); }},
      {"Invalid stepper delay of VARIQ 3", [&] { V->SetStepperDelay(3, 4000); }},
      {"Invalid position VARIQ 4", [&] { V->ReadPositionA(4, p); }},
      {"Invalid position VARIQ 5", [&] { V->ReadPositionB(5, p); }},
      {"Invalid position VARIQ 6", [&] { V->SetPosition(6, p); }},
      {"Frequency generator error in VARIQ 7", [&] { V->SetFrequencyGenerator(7, 1000); }},
  };
  for (const auto &c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const EVARIQError &e) {
      EXPECT_EQ(e.Message(), c.text);
    }
  }
  // These never raise.
  EXPECT_EQ(V->GetHardwareVersion(1), -1);
  EXPECT_EQ(V->GetFirmwareVersion(1), -1);
  EXPECT_NO_THROW(V->ResetBox(1));
  EXPECT_NO_THROW(V->EnableBox(1, true));
  EXPECT_NO_THROW(V->SetTimeBase(0.2));
  // The caches hold the requested values although the commands failed.
  EXPECT_EQ(V->GetRelay(1), 3);
  EXPECT_EQ(V->GetDigitalOutput(8), 5);
  EXPECT_EQ(V->GetCounter(2), 2000);
  EXPECT_EQ(V->GetFrequency(7), 1000);
  EXPECT_EQ(V->GetOutputA(6, 1), 1);
}

TEST_F(ProtocolTest, CommandPayloadsOnTheWire) {
  bus::Responder = [](const Bytes &) { return Bytes{1}; };
  struct Case {
    const char *what;
    std::function<void()> call;
    Bytes frame;
  } cases[] = {
      {"relay", [&] { V->SetRelay(1, 5); }, {0x1B, 0xFF, 43, 5}},
      {"source 0.97 goes as 100", [&] { V->SetSource(1, 0.97); }, {0x1B, 0xFF, 44, 100}},
      {"source 0.03 goes as 0", [&] { V->SetSource(2, 0.03); }, {0x1B, 0xFE, 44, 0}},
      {"source 0.425 to even", [&] { V->SetSource(1, 0.425); }, {0x1B, 0xFF, 44, 42}},
      {"timer A mode 0", [&] { V->SetTimer(1, 0, 0, 1, 9.9, 7, 8, 9); }, {0x1B, 0xFF, 34, 128, 0, 0, 0, 0}},
      {"timer B mode 1", [&] { V->SetTimer(1, 3, 1, 0, 2.5, 0, 0, 0); }, {0x1B, 0xFF, 35, 1, 0, 0, 0, 250}},
      {"timer mode 6", [&] { V->SetTimer(1, 2, 6, 0, 700.0, 0, 0, 0); }, {0x1B, 0xFF, 34, 6, 0, 1, 0x11, 0x70}},
      {"timer mode 3", [&] { V->SetTimer(1, 0, 3, 0, 0, 0x1234, 5, 6); }, {0x1B, 0xFF, 34, 3, 0x12, 0x34, 5, 6}},
      {"timer mode 8", [&] { V->SetTimer(1, 0, 8, 0, 0.5, 0x0102, 9, 6); }, {0x1B, 0xFF, 34, 8, 1, 2, 50, 9}},
      {"timer mode 9", [&] { V->SetTimer(1, 0, 9, 0, 0, 0x0102, 9, 6); }, {0x1B, 0xFF, 34, 9, 1, 2, 9, 0}},
      {"timer mode 12", [&] { V->SetTimer(1, 0, 12, 0, 3, 1, 2, 3); }, {0x1B, 0xFF, 34, 12, 0, 0, 0, 0}},
      {"output X", [&] { V->SetOutput(1, 0, -1, 300); }, {0x1B, 0xFF, 49, 0xFF, 0xFF, 0x01, 0x2C}},
      {"output Y", [&] { V->SetOutput(1, 1, 27, 0); }, {0x1B, 0xFF, 65, 0x00, 0x1B, 0x1B, 0, 0}},
      {"function generator", [&] { V->SetFunctionGenerator(1, 2, 1.5, 0x0304, 0x0506, 1); },
       {0x1B, 0xFF, 50, 2, 0, 0, 0x05, 0xDC, 3, 4, 5, 6, 1}},
      {"digital output", [&] { V->SetDigitalOutput(1, 0xABCD); }, {0x1B, 0xFF, 83, 0xAB, 0xCD}},
      {"counter setting", [&] { V->SetCounterSetting(1, 7, 4); }, {0x1B, 0xFF, 84, 7, 4}},
      {"counter 1999 goes as 9", [&] { V->SetCounter(1, 1999); }, {0x1B, 0xFF, 85, 0, 9}},
      {"counter -199 goes as 0", [&] { V->SetCounter(1, -199); }, {0x1B, 0xFF, 85, 0, 0}},
      {"stepper delay", [&] { V->SetStepperDelay(1, 5000); }, {0x1B, 0xFF, 89, 0, 25, 0}},
      {"position", [&] { V->SetPosition(1, TVARIQPoint{-2, 513}); }, {0x1B, 0xFF, 92, 0xFF, 0xFE, 2, 1}},
      {"frequency", [&] { V->SetFrequencyGenerator(1, 100000); }, {0x1B, 0xFF, 55, 0, 1, 0x86, 0xA0}},
      {"time base to box 0", [&] { V->SetTimeBase(0.1); }, {0x1B, 0x00, 47, 0, 100}},
      {"enable", [&] { V->EnableBox(2, true); }, {0x1B, 0xFE, 13, 1}},
      {"reset", [&] { V->ResetBox(3); }, {0x1B, 0xFC, 0}},
  };
  for (const auto &c : cases) {
    bus::Frames.clear();
    ASSERT_NO_THROW(c.call()) << c.what;
    ASSERT_EQ(bus::Frames.size(), 1u) << c.what;
    EXPECT_EQ(bus::Frames[0], c.frame) << c.what;
  }
  EXPECT_DOUBLE_EQ(V->GetSource(1), 0.425);
  EXPECT_DOUBLE_EQ(V->GetSource(2), 0.0);
  EXPECT_EQ(V->GetCounter(1), -199);

  // Unchanged outputs and tiny time bases send nothing.
  bus::Frames.clear();
  V->SetOutput(1, 0, -1, 300);
  V->SetOutput(3, 0, -2048, 2047);
  V->SetTimeBase(0.0005);
  EXPECT_TRUE(bus::Frames.empty());
  EXPECT_DOUBLE_EQ(V->GetTimeBase(), 0.1);
}

TEST_F(ProtocolTest, FixedTimeBaseDevicesIgnoreTheSetting) {
  for (int pid : {0x1080, 0x1081, 0x1090, 0x10A0, 0x10B0}) {
    bus::Pid = pid;
    V->Close();
    V->Open();
    bus::Frames.clear();
    V->SetTimeBase(0.25);
    EXPECT_TRUE(bus::Frames.empty());
    EXPECT_DOUBLE_EQ(V->GetTimeBase(), 0.4);
  }
  bus::Pid = 0x1000;
  V->Close();
  V->Open();
  EXPECT_DOUBLE_EQ(V->GetTimeBase(), 0.1);
}

TEST_F(ProtocolTest, ABusyBoxIdentifiesAsZeroButIsPresent) {
  bus::Responder = [](const Bytes &) { return Bytes{1, 0x80, 3}; };
  int changed = 0;
  V->OnConfigChanged = TNotifyEvent([&](TObject *) { ++changed; });
  EXPECT_EQ(V->IdentifyBox(1), 0);
  EXPECT_EQ(V->BusyCode(), 128);
  EXPECT_EQ(changed, 1) << "a busy box counts as a change";
  EXPECT_TRUE(V->IsPresent());
  bus::Responder = [](const Bytes &) { return Bytes{}; };
  bus::Step = 60;
  EXPECT_FALSE(V->IsPresent());
  EXPECT_EQ(V->BusyCode(), 0);
  EXPECT_EQ(V->IdentifyBox(0), 0) << "box 0 has no type";
  EXPECT_EQ(V->IdentifyBox(9), 0);
}

// ===========================================================================
// Construction
// ===========================================================================

TEST(VARIQSerialComponent, StartsWithTheProtocolDefaultsAndPublishesItsProperties) {
  HidUseRealDevices(false);
  TVARIQSerial v(nullptr);
  EXPECT_FALSE(v.FullDuplex());
  EXPECT_EQ(v.FlushSettleTime(), 100);
  EXPECT_EQ(v.Baudrate(), 38400);
  EXPECT_EQ(v.PID(), 0x1000);
  EXPECT_EQ(v.DLLName(), "VARIQ.DLL");
  EXPECT_FALSE(v.LibraryBound()) << "no such library here: the transport opens devices itself";
  EXPECT_FALSE(v.SmartTimeout());
  for (int b = 1; b <= 8; ++b) EXPECT_EQ(v.BoxType(b), 0);
  EXPECT_EQ(v.GetOutputA(1, 0), -2048);
  EXPECT_EQ(v.GetOutputB(1, 1), 2047);
  EXPECT_EQ(v.GetCounterSetting(4, 7), 2);
  EXPECT_EQ(v.GetStepperDelay(8), 5000);
  EXPECT_DOUBLE_EQ(v.GetSource(3), 1.0);
  std::vector<AnsiString> names;
  for (const TPropInfo *p : GetPropList(TVARIQSerial::StaticClassInfo())) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<AnsiString>{"Name", "Tag", "AutoPort", "CommPort", "USB", "DLLName",
                                            "OnDevNodesChanged", "SmartTimeout", "OnConfigChanged", "OnWaiting"}));
  EXPECT_EQ(GetPropInfo(&v, "OnWaiting")->PropType->Name, "TWaitingEvent");
}

// A descendant whose SetDLLName does more, as the firmware transport's does.
class TRecordingSerial : public TVARIQSerial {
public:
  explicit TRecordingSerial(TComponent *owner) : TVARIQSerial(owner) { ReapplyDLLName(); }
  void SetDLLName(const AnsiString &name) override {
    Names.push_back(name);
    TVARIQSerial::SetDLLName(name);
  }
  std::vector<AnsiString> Names;
};

TEST(VARIQSerialComponent, ADescendantsSetDLLNameSeesTheNameTheConstructorSet) {
  HidUseRealDevices(false);
  TRecordingSerial r(nullptr);
  EXPECT_EQ(r.Names, std::vector<AnsiString>{"VARIQ.DLL"});
  EXPECT_EQ(r.DLLName(), "VARIQ.DLL");
  // And a library registered under that name binds in the constructor.
  TInterfaceLibrary lib{bus::Connect, bus::Disconnect, bus::Write, bus::Read, bus::SetTxD};
  RegisterInterfaceLibrary("variq.dll", lib);
  TVARIQSerial v(nullptr);
  EXPECT_TRUE(v.LibraryBound());
  UnregisterInterfaceLibrary("variq.dll");
}

}  // namespace
