// The box commands end to end: TVARIQSerial over the HID link, its reader
// and writer threads, against the software interface box, which decodes
// the wire on its own. Each injected fault gives its failure, and the
// next command works again.
#include "VARIQSerial.h"

#include "LinkTestSupport.h"

#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

template <class P> bool WaitUntil(P pred, int ms = 2000) {
  for (int i = 0; i < ms; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

class BoxCommandsTest : public SimBoxTest {
protected:
  void SetUp() override {
    SimBoxTest::SetUp();
    V = std::make_unique<TVARIQSerial>(nullptr);
    V->SetCommPort("USB");
    ASSERT_TRUE(V->IsOpen());
    V->OnConfigChanged = TNotifyEvent([this](TObject *) { ++ConfigChanges; });
  }
  void TearDown() override {
    V.reset();
    SimBoxTest::TearDown();
  }
  std::vector<int> Commands() const {
    std::vector<int> out;
    for (const auto &r : Box->Requests()) out.push_back(r.Command);
    return out;
  }
  std::unique_ptr<TVARIQSerial> V;
  int ConfigChanges = 0;
};

TEST_F(BoxCommandsTest, IdentificationReadsTypeAndVersionsAndResendsSettingsOnce) {
  Box->SetBox(1, 48, 7, 303);  // the first USB model of the apparatus
  V->SetDigitalOutput(1, 0x0102);
  Box->ClearLog();
  EXPECT_EQ(V->IdentifyBox(1), 11);
  EXPECT_EQ(V->BoxType(1), 11);
  EXPECT_EQ(ConfigChanges, 1);
  EXPECT_EQ(Commands(), (std::vector<int>{1, 83})) << "type 11 gets its digital output again";
  EXPECT_EQ(Box->Box(1).DigitalOutput, 0x0102);

  Box->ClearLog();
  EXPECT_EQ(V->IdentifyBox(1), 11);
  EXPECT_EQ(Commands(), std::vector<int>{1}) << "same type: nothing re-sent";
  EXPECT_EQ(ConfigChanges, 1);

  EXPECT_EQ(V->GetHardwareVersion(1), 7);
  EXPECT_EQ(V->GetFirmwareVersion(1), 303);
  EXPECT_TRUE(V->IsPresent());
  Box->SetBox(1, 49, 2, -5);
  EXPECT_EQ(V->IdentifyBox(1), 12);
  EXPECT_EQ(ConfigChanges, 2);
  EXPECT_EQ(V->GetFirmwareVersion(1), -5);
}

TEST_F(BoxCommandsTest, ANewBoxGetsTheSettingsOfItsType) {
  struct Case {
    uint8_t code;
    int type;
    std::vector<int> commands;  // after the identification itself
  } cases[] = {
      {1, 1, {28, 34, 35, 47, 43, 44}},
      {2, 2, {28, 49, 50}},
      {7, 4, {83, 28, 49, 65, 50, 84, 84, 84, 84, 84, 84, 84, 84, 85, 89}},
      {12, 6, {34, 47}},
      {13, 7, {0}},
      {32, 8, {28}},
      {14, 9, {0, 55, 43}},
      {11, 5, {}},
      {99, 15, {}},
  };
  int box = 1;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    box = box % 8 + 1;
    Box->SetBox(box, c.code);
    Box->ClearLog();
    ASSERT_EQ(V->IdentifyBox(box), c.type);
    std::vector<int> expected = {1};
    expected.insert(expected.end(), c.commands.begin(), c.commands.end());
    EXPECT_EQ(Commands(), expected);
  }
}

TEST_F(BoxCommandsTest, ResentValuesAreTheCachedOnes) {
  Box->SetBox(2, 7);  // type 4
  V->SetDigitalOutput(2, 9);
  V->SetOutput(2, 0, -100, 100);
  V->SetOutput(2, 1, 5, 6);
  V->SetCounterSetting(2, 3, 9);
  V->SetCounter(2, 1999);
  V->SetStepperDelay(2, 1000);
  // The box is replaced: a new one knows nothing.
  Box->SetBox(2, 7);
  Box->ClearLog();
  ASSERT_EQ(V->IdentifyBox(2), 4);
  const sim::TSimBoxState b = Box->Box(2);
  EXPECT_EQ(b.DigitalOutput, 9);
  EXPECT_EQ(static_cast<int16_t>(b.OutputXA), -100);
  EXPECT_EQ(b.OutputXB, 100);
  EXPECT_EQ(b.OutputYA, 5);
  EXPECT_EQ(b.OutputYB, 6);
  EXPECT_EQ(b.FunctionGenerator.Kind, 7);
  EXPECT_EQ(b.CounterSettings[3], 9);
  EXPECT_EQ(b.CounterSettings[0], 2);
  EXPECT_EQ(b.Counter, 9);
  EXPECT_EQ(b.StepperDelay, 5);
  EXPECT_EQ(b.StepperFlag, 0);
}

// A box that refuses its relay command.
class NoRelayBox : public sim::TSimInterfaceBox {
public:
  using sim::TSimInterfaceBox::TSimInterfaceBox;

protected:
  bool Answer(sim::TSimBoxState &box, const sim::TBoxRequest &request, std::vector<uint8_t> &reply) override {
    if (request.Command == 43) {
      reply = {0};
      return true;
    }
    return sim::TSimInterfaceBox::Answer(box, request, reply);
  }
};

TEST_F(BoxCommandsTest, AFailingSettingEndsTheResendButNotTheIdentification) {
  auto box = std::make_shared<NoRelayBox>(0x1000, 0x0104);
  box->SetReportInterval(0);
  Plug = std::make_unique<sim::TSimPlug>(box);
  Box = box;
  DispatchDeviceChange();  // the old box went, this one came
  ASSERT_TRUE(V->IsOpen());
  Box->ClearLog();
  EXPECT_EQ(V->IdentifyBox(1), 1);
  EXPECT_EQ(Commands(), (std::vector<int>{1, 28, 34, 35, 47, 43})) << "the source is not sent any more";
  EXPECT_EQ(ConfigChanges, 1);
}

TEST_F(BoxCommandsTest, EachCommandReachesTheBox) {
  V->SetRelay(1, 3);
  V->SetSource(1, 0.42);
  V->SelectOscilloscope(1);
  V->SetTimer(1, 1, 8, 1, 0.33, 0x0203, 4, 0);
  V->SetOutput(1, 1, 1000, -1000);
  V->SetFunctionGenerator(1, 3, 12.5, 100, 200, 1);
  V->SetDigitalOutput(1, 0xBEEF);
  V->SetCounterSetting(1, 5, 6);
  V->SetCounter(1, 600);
  V->SetStepperDelay(1, 800);
  V->SetFrequencyGenerator(1, -7);
  V->SetPosition(1, TVARIQPoint{-300, 27});
  V->SetTimeBase(0.25);
  V->EnableBox(1, false);
  V->ResetBox(1);
  const sim::TSimBoxState b = Box->Box(1);
  EXPECT_EQ(b.Relay, 3);
  EXPECT_EQ(b.SourcePercent, 42);
  EXPECT_EQ(b.OscilloscopeSelects, 1);
  EXPECT_EQ(b.Timers[1].Mode, 8 + 128);
  EXPECT_EQ(b.Timers[1].Bytes, (std::array<uint8_t, 4>{2, 3, 33, 4}));
  EXPECT_EQ(b.OutputYA, 1000);
  EXPECT_EQ(static_cast<int16_t>(b.OutputYB), -1000);
  EXPECT_EQ(b.FunctionGenerator.FrequencyMilliHz, 12500);
  EXPECT_EQ(b.FunctionGenerator.Value2, 200);
  EXPECT_EQ(b.DigitalOutput, 0xBEEF);
  EXPECT_EQ(b.CounterSettings[5], 6);
  EXPECT_EQ(b.Counter, 3);
  EXPECT_EQ(b.StepperDelay, 4);
  EXPECT_EQ(b.Frequency, -7);
  EXPECT_EQ(b.PositionAX, -300);
  EXPECT_EQ(b.PositionAY, 27);
  EXPECT_EQ(Box->TimeBase(), 250);
  EXPECT_FALSE(b.Enabled);
  EXPECT_EQ(b.Resets, 1);

  Box->SetPositionB(1, 1234, -1);
  TVARIQPoint a, p;
  V->ReadPositionA(1, a);
  V->ReadPositionB(1, p);
  EXPECT_EQ(a.X, -300);
  EXPECT_EQ(a.Y, 27);
  EXPECT_EQ(p.X, 1234);
  EXPECT_EQ(p.Y, -1);
}

TEST_F(BoxCommandsTest, AMissingBoxFailsWithItsNumber) {
  Box->SetBox(3, 1);
  EXPECT_EQ(V->GetFirmwareVersion(2), -1);
  try {
    V->SetRelay(2, 1);
    FAIL();
  } catch (const EVARIQError &e) {
    EXPECT_EQ(e.Message(), "Invalid relay R2");
  }
  EXPECT_EQ(V->GetFirmwareVersion(3), 100);
  EXPECT_EQ(V->IdentifyBox(2), 0);
}

TEST_F(BoxCommandsTest, SmartTimeoutRefusesWhatTheBoxTypeCannotAnswer) {
  V->SetSmartTimeout(true);
  Box->SetBox(1, 48);
  Box->ClearLog();
  EXPECT_THROW(V->SetDigitalOutput(1, 1), EVARIQError) << "not identified yet";
  EXPECT_EQ(Box->RequestCount(), 0u);
  EXPECT_EQ(V->IdentifyBox(1), 11);
  EXPECT_NO_THROW(V->SetDigitalOutput(1, 1));
  Box->ClearLog();
  EXPECT_THROW(V->SetRelay(1, 1), EVARIQError) << "type 11 has no relay";
  EXPECT_EQ(Box->RequestCount(), 0u);
}

TEST_F(BoxCommandsTest, DroppedAndRefusedRepliesFailAndTheNextCommandWorks) {
  Box->InjectFault(sim::TReplyFault::Drop);
  EXPECT_EQ(V->GetFirmwareVersion(1), -1);
  EXPECT_EQ(V->GetFirmwareVersion(1), 100);

  Box->InjectFault(sim::TReplyFault::StatusZero);
  EXPECT_THROW(V->ReadPositionA(1, *std::make_unique<TVARIQPoint>()), EVARIQError);
  // The unread data bytes are stale input for the next write.
  EXPECT_EQ(V->GetHardwareVersion(1), 1);

  Box->InjectFault(sim::TReplyFault::StatusZero);
  EXPECT_EQ(V->IdentifyBox(1), 0);
  EXPECT_EQ(V->IdentifyBox(1), 1);
}

TEST_F(BoxCommandsTest, ALateReplyFailsItsCommandAndIsThrownAwayByTheNext) {
  Box->InjectFault(sim::TReplyFault::Delay, 1, 300);
  EXPECT_EQ(V->GetFirmwareVersion(1), -1);
  // The late reply arrives and waits in the transport.
  ASSERT_TRUE(WaitUntil([&] { return V->IsInputPending(); }));
  EXPECT_EQ(V->GetHardwareVersion(1), 1) << "not the firmware reply's bytes";
}

TEST_F(BoxCommandsTest, CorruptedDataPassTheProtocolUnseen) {
  // The protocol has no check of its own: garbled data bytes come through
  // as values, and the next reply is clean again.
  Box->SetBox(1, 48, 3, 303);
  Box->InjectFault(sim::TReplyFault::Corrupt);
  EXPECT_EQ(V->GetFirmwareVersion(1), static_cast<int16_t>(303 ^ 0x5A5A));
  EXPECT_EQ(V->GetFirmwareVersion(1), 303);
  Box->InjectFault(sim::TReplyFault::Corrupt);
  EXPECT_EQ(V->IdentifyBox(1), 15) << "48 ^ 0x5A is 106, a device of no known type";
  EXPECT_EQ(V->IdentifyBox(1), 11);
}

TEST_F(BoxCommandsTest, RepliesSplitIntoOneByteReportsAreReassembled) {
  Box->SetSplitReplies(true);
  Box->SetPositionA(1, 0x1B1B, -2);
  TVARIQPoint p;
  V->ReadPositionA(1, p);
  EXPECT_EQ(p.X, 0x1B1B);
  EXPECT_EQ(p.Y, -2);
  EXPECT_EQ(V->GetFirmwareVersion(1), 100);
}

TEST_F(BoxCommandsTest, UnsolicitedReportsDoNotDisturbTheNextCommand) {
  Box->SendUnsolicited({0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9});
  ASSERT_TRUE(WaitUntil([&] { return V->IsInputPending(); }));
  EXPECT_EQ(V->GetFirmwareVersion(1), 100);
}

TEST_F(BoxCommandsTest, StalledWritesFailTheCommandAndTheLinkRecovers) {
  Box->SetWriteStall(THidWriteStall::Timeout);
  Stopwatch sw;
  EXPECT_EQ(V->GetFirmwareVersion(1), -1);
  EXPECT_LT(sw.Ms(), 2000);
  EXPECT_TRUE(V->IsOpen());
  Box->SetWriteStall(THidWriteStall::None);
  EXPECT_EQ(V->GetFirmwareVersion(1), 100);
}

TEST_F(BoxCommandsTest, UnplugFailsCommandsAndReplugBringsTheBoxBack) {
  std::vector<bool> seen;
  V->OnDevNodesChanged = TNotifyEvent([&](TObject *) { seen.push_back(V->IsOpen()); });
  Box->Unplug();
  EXPECT_EQ(V->GetFirmwareVersion(1), -1);
  EXPECT_FALSE(V->IsOpen()) << "the failed write found the device gone";
  DispatchDeviceChange();
  Box->Replug();
  DispatchDeviceChange();
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  EXPECT_EQ(V->GetFirmwareVersion(1), 100);
  EXPECT_EQ(V->IdentifyBox(1), 1);
}

}  // namespace
