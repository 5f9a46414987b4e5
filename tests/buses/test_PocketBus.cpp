// The Pocket bus: the frame as a box gets it, the hand-over with its tags,
// the box threads' life through unplug and replug, and the transport
// speaking to a Pocket box as an application does.
#include "PocketTestSupport.h"

#include "DeviceWatcher.h"
#include "VARIQFlash.h"

namespace {

struct FrameCase {
  const char *what;
  Bytes frame;    // as the transport writes it
  Bytes request;  // what the box gets
};

TEST(PocketFrame, UnstuffingAndCuttingGiveTheBoxItsCommandAndPayload) {
  Bytes longPayload = {0x1B, 0xFF, 5};
  for (int i = 0; i < 40; ++i) longPayload.push_back(static_cast<uint8_t>(i));
  Bytes first32 = {5};
  for (int i = 0; i < 31; ++i) first32.push_back(static_cast<uint8_t>(i));
  const std::vector<FrameCase> cases = {
      {"plain", {0x1B, 0xFF, 2}, {2}},
      {"command 27 doubled", {0x1B, 0xFF, 0x1B, 0x1B}, {0x1B}},
      {"payload ending in two stuffed ESC", {0x1B, 0xFE, 9, 0x1B, 0x1B, 0x1B, 0x1B}, {9, 0x1B, 0x1B}},
      {"three ESC: one pair and a lone one", {0x1B, 0xFF, 9, 0x1B, 0x1B, 0x1B}, {9, 0x1B, 0x1B}},
      {"ESC pairs between data", {0x1B, 0xFF, 5, 1, 0x1B, 0x1B, 2, 0x1B, 0x1B, 3}, {5, 1, 0x1B, 2, 0x1B, 3}},
      {"more than 32 bytes after the address", longPayload, first32},
      {"only ESC and address", {0x1B, 0xFF}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes unstuffed = Pocket::Unstuff(c.frame.data(), static_cast<int>(c.frame.size()));
    EXPECT_EQ(Pocket::RequestOfFrame(unstuffed), c.request);
  }
}

TEST_F(PocketTest, RequestsAndRepliesCrossBetweenTransportAndBoxThread) {
  ASSERT_NE(ConnectBus(), nullptr);
  EXPECT_EQ(Request(1, {2}, 2), (Bytes{1, 0, 103}));
  EXPECT_EQ(Request(1, {1}, 2), (Bytes{1, 13, 2}));
  // A box without a device answers the failure status; the link stays.
  EXPECT_EQ(Send(Frame(3, {2})), 3);
  EXPECT_EQ(Receive(1), (Bytes{0}));
  // An address no box has gets nothing.
  EXPECT_EQ(Send({0x1B, 0x01, 2}), 3);
  EXPECT_TRUE(Receive(1, 50).empty());
}

TEST_F(PocketTest, ALateReplyNeverReachesALaterRequest) {
  ASSERT_NE(ConnectBus(), nullptr);
  // Every report of the device takes 2 ms: a sensor-memory read (hundreds
  // of exchanges) keeps the box busy far beyond the next request.
  Device->SetReportInterval(2);
  Send(Frame(1, Cat({{6}, Word(0xC000)})));
  Sleep(20);
  // The box is busy: this request is dropped after 50 ms and gets no
  // reply; in particular not the first request's, which comes later.
  Send(Frame(1, {2}));
  EXPECT_TRUE(Receive(1, 1500).empty());
  Device->SetReportInterval(0);
  // Once the box is free again it answers the request of the moment.
  Bytes reply;
  for (int i = 0; i < 50 && reply.empty(); ++i) reply = Request(1, {2}, 2, 100);
  EXPECT_EQ(reply, (Bytes{1, 0, 103}));
}

TEST_F(PocketTest, RequestsNeverWaitForAWakeUpWhileAStreamRuns) {
  ASSERT_NE(ConnectBus(), nullptr);
  // The input stream keeps the box's device busy with reports.
  Request(1, {22, 8}, 10);
  ASSERT_TRUE(Device->Streaming());
  for (int i = 0; i < 200; ++i) ASSERT_EQ(Request(1, {2}, 2, 200), (Bytes{1, 0, 103})) << "request " << i;
}

TEST_F(PocketTest, ABroadcastReachesEveryOpenBoxAndIsNotAnswered) {
  auto second = Plug(std::make_shared<TSimPocketInterface>());
  TPocketVARIQs *bus = ConnectBus();
  ASSERT_NE(bus, nullptr);
  // Box 1 took the first interface listed, box 2 the next.
  EXPECT_EQ(bus->BoxThread(1)->Device()->DevicePath(), Device->Path());
  EXPECT_EQ(bus->BoxThread(2)->Device()->DevicePath(), second->Path());
  EXPECT_FALSE(bus->BoxOpen(3));
  // Both boxes read their devices out first.
  EXPECT_EQ(Request(1, {4}, 0), (Bytes{1}));
  EXPECT_EQ(Request(2, {4}, 0), (Bytes{1}));
  Device->ClearMessages();
  second->ClearMessages();
  EXPECT_EQ(Send(Frame(0, {14, 1})), 4);
  EXPECT_TRUE(Receive(1, 100).empty());
  ASSERT_TRUE(Device->WaitForMessages(1, 500));
  ASSERT_TRUE(second->WaitForMessages(1, 500));
  EXPECT_EQ(Device->Messages().at(0), (Bytes{0xE0, 0x00, 0xFE}));
  EXPECT_EQ(second->Messages().at(0), (Bytes{0xE0, 0x00, 0xFE}));
}

TEST_F(PocketTest, UnpluggingABoxMidRequestFailsItCleanlyAndReplugBringsItBack) {
  auto second = Plug(std::make_shared<TSimPocketInterface>(0x0101));
  TPocketVARIQs *bus = ConnectBus();
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(Request(2, {2}, 2), (Bytes{1, 0, 101}));

  // Mid-request: the device stops answering and then goes.
  second->SetSilent(true);
  Send(Frame(2, {16}));
  Sleep(10);
  second->Unplug();
  EXPECT_EQ(Receive(1, 500), (Bytes{0})) << "the request fails with the failure status";
  ASSERT_TRUE(bus->BoxThread(2)->WaitFor(1000)) << "the box's thread ends";
  EXPECT_FALSE(bus->BoxOpen(2));
  EXPECT_EQ(Request(2, {2}, 2), (Bytes{0}));
  EXPECT_EQ(Request(1, {2}, 2), (Bytes{1, 0, 103})) << "box 1 goes on";

  second->SetSilent(false);
  second->Replug();
  second->ClearMessages();
  EXPECT_EQ(BusConnect(), 0x1010);
  EXPECT_TRUE(bus->BoxOpen(2));
  EXPECT_EQ(Request(2, {2}, 2), (Bytes{1, 0, 101}));
  // It was read out again before it answered.
  ASSERT_FALSE(second->Messages().empty());
  EXPECT_EQ(second->Messages().at(0), (Bytes{0xE0, 0x00}));

  // Box 1 gone: a request to it closes the link.
  Device->Unplug();
  ASSERT_TRUE(bus->BoxThread(1)->WaitFor(1000));
  EXPECT_EQ(Send(Frame(1, {2})), 0);
  EXPECT_EQ(BusConnect(), 0);
  Device->Replug();
  EXPECT_EQ(BusConnect(), 0x1010);
  EXPECT_EQ(Request(1, {2}, 2), (Bytes{1, 0, 103}));
}

TEST_F(PocketTest, TheTransportSpeaksToAPocketBoxAsAnApplicationDoes) {
  TVARIQFlash link(nullptr);
  link.SetCommPort("USB");
  ASSERT_TRUE(link.IsOpen());
  EXPECT_EQ(link.GetConnectedPID(), 0x1010);
  EXPECT_EQ(link.IdentifyBox(1), 7);
  EXPECT_EQ(link.GetHardwareVersion(1), 2);
  EXPECT_EQ(link.GetFirmwareVersion(1), 103);
  EXPECT_EQ(link.GetFirmwareVersion(4), -1);
  // The averaging time goes to every box and is not answered.
  link.SetTimeBase(0.002);
  link.AddWord(0xFFFF);
  link.AddLongInt(12345);
  EXPECT_TRUE(link.SendCommand(1, 5, 0)) << "the serial is written once";
  link.AddWord(0xFFFF);
  EXPECT_TRUE(link.SendCommand(1, 6, 4));
  EXPECT_EQ(link.GetReplyLongInt(1), 12345);
  link.AddWord(0xFFFF);
  link.AddLongInt(777);
  EXPECT_FALSE(link.SendCommand(1, 5, 0)) << "and not again";

  // Unplugged and back: the device-tree notification brings the box back.
  auto *bus = dynamic_cast<TPocketVARIQs *>(ActiveBus());
  ASSERT_NE(bus, nullptr);
  Device->Unplug();
  ASSERT_TRUE(bus->BoxThread(1)->WaitFor(1000)) << "the box's thread sees its device go";
  EXPECT_EQ(link.GetFirmwareVersion(1), -1);
  EXPECT_FALSE(link.IsOpen()) << "box 1 gone closes the link";
  EXPECT_EQ(ActiveBus(), nullptr);
  Device->Replug();
  DispatchDeviceChange();
  EXPECT_TRUE(link.IsOpen());
  EXPECT_EQ(link.GetFirmwareVersion(1), 103);
  link.Close();
  EXPECT_EQ(ActiveBus(), nullptr);
}

}  // namespace
