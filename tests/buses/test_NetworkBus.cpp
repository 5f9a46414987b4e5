// The Network bus against the software Network interface: what its boxes
// answer apart from a Pocket box, its selector table, relays and the
// frequency generator, the four-input reading, the sensor memory words of
// its own, its recording start and its line setup.
#include "NetworkVARIQ.h"
#include "PocketTestSupport.h"

#include <algorithm>

namespace {

using Messages = std::vector<Bytes>;

TEST(NetworkTables, Selectors) {
  struct Case {
    int range, selector;
  };
  const std::vector<Case> cases = {
      {0x408, 0x00}, {0x40C, 0x04}, {0x00, 0x10}, {0x13, 0x03}, {0x21, 0x19}, {0x2A, 0x0A}, {0x38, 0x20},
      {0x4F, 0x17},  {0x5B, 0x43},  {0x68, 0x18}, {0x78, 0x60}, {0x9D, 0x85}, {0xB8, 0xA0}, {0xDA, 0xC2},
      {0x1F8, 0xE0}, {0x30, 0x00},  {0xE8, 0x00},
  };
  for (const auto &c : cases) EXPECT_EQ(Network::InputSelector(c.range), c.selector) << std::hex << c.range;
}

class NetworkTest : public BoxWireTest {
protected:
  void SetUp() override {
    BoxWireTest::SetUp();
    Device = Plug(sim::TSimPocketInterface::Network());
    Device->SetSensorCode(2);
    Device->SetConnector(3);
    ASSERT_EQ(BusConnect(), 0x2020);
    ASSERT_NE(dynamic_cast<TNetworkVARIQs *>(ActiveBus()), nullptr);
    Settle();
  }
  void TearDown() override {
    BusDisconnect();
    Device.reset();
    BoxWireTest::TearDown();
  }
  void Settle() {
    ASSERT_EQ(Request(1, {4}, 0), (Bytes{1}));
    Device->ClearMessages();
  }
  struct Case {
    const char *what;
    Bytes request;
    int replyLength;
    Bytes reply;
    Messages messages;
  };
  void Run(const std::vector<Case> &cases) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(Request(1, c.request, c.replyLength, c.reply.empty() ? 150 : 1000), c.reply);
      Messages got = Device->Messages();
      if (got.size() > c.messages.size()) got.resize(c.messages.size());
      EXPECT_EQ(got, c.messages);
      Settle();
    }
  }
  std::shared_ptr<TSimPocketInterface> Device;
};

TEST_F(NetworkTest, CommandsItAnswersApartFromAPocketBox) {
  Device->SetEeprom(0x7F8, {0x01, 0x02, 0x03, 0x04});
  Device->SetEeprom(0x7F7, {0x0A});
  Device->SetHasMemory(true);
  Run({
      {"1: type code 14 on a release of 1.00 or more", {1}, 2, {1, 14, 1}, {}},
      {"34: no timers", {34, 0x81, 0, 0, 0, 1}, 0, {0}, {}},
      {"39", {39}, 10, {0}, {}},
      {"60", Cat({{60}, Word(0), Word(1), Word(1), {1}}), 4, {0}, {}},
      {"7, 44, 56: unknown", {7}, 0, {0}, {}},
      {"44", {44}, 0, {0}, {}},
      {"56", {56}, 0, {0}, {}},
      {"20/21 16: no reaction game", {20, 16}, 5, {0}, {}},
      {"20/21 27: no converted pair", {20, 27}, 4, {0}, {}},
      {"20/21 17: the beat interval", {20, 17}, 4, Cat({{1}, Long(0)}), {}},
      {"25: relay on", {25, 3}, 0, {1}, {{0xD0, 1, 1}}},
      {"43: relay off", {43, 0}, 0, {1}, {{0xD0, 1, 0}}},
      {"43: any non-zero is on", {43, 9}, 0, {1}, {{0xD0, 1, 1}}},
      {"55: the frequency generator's three registers", Cat({{55}, Long(1000000)}), 0, {1},
       {{0xD0, 1, 255, 0, 0, 0, 19}, {0xD0, 1, 255, 0, 0, 0x09, 0x60}, {0xD0, 1, 255, 0, 0, 0x01, 0x91}}},
      {"6 -4: an auxiliary value, 0", Cat({{6}, Word(0xFFFC)}), 4, Cat({{1}, Long(0)}), {}},
  });
  EXPECT_EQ(Device->Relay(), 1);
  // The sensor memory words at 0x7F8 and 0x7F7.
  EXPECT_EQ(Request(1, Cat({{6}, Word(0xFFF8)}), 4, 3000), Cat({{1}, Long(0x01020304)}));
  EXPECT_EQ(Request(1, Cat({{6}, Word(0xFFF7)}), 4, 3000).at(1), 0x0A);
}

TEST_F(NetworkTest, AReleaseBelowOneAnswersZeroAsItsHardware) {
  BusDisconnect();
  FPlugs.clear();
  Device = Plug(sim::TSimPocketInterface::Network(0x0099));
  ASSERT_EQ(BusConnect(), 0x2020);
  EXPECT_EQ(Request(1, {1}, 2, 1000), (Bytes{1, 14, 0}));
}

TEST_F(NetworkTest, TheFourInputReadingAveragesEachInput) {
  for (int i = 0; i < 4; ++i) Device->SetInput(i, static_cast<int16_t>(1000 + 111 * i));
  struct Case {
    int range, input;
  };
  Bytes r;
  for (int attempt = 0; attempt < 200 && (r.size() < 2 || r[0] == 0); ++attempt) {
    r = Request(1, {22, 0x5B}, 10);
    Sleep(5);
  }
  // The stream cycles through the four inputs of range 0x1F8, 0x1D8,
  // 0x178 and 0x158.
  ASSERT_FALSE(Device->Messages().empty());
  EXPECT_EQ(Device->Messages().front(), (Bytes{0x20, 3, 0xE0, 0xC0, 0x60, 0x40}));
  for (const Case c : std::vector<Case>{{0x5B, 3}, {0x7B, 2}, {0xDB, 1}, {0xFB, 0}}) {
    SCOPED_TRACE(c.range);
    r = Request(1, {22, uint8_t(c.range)}, 10);
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r[0], 1);
    const int value = 1000 + 111 * c.input;
    EXPECT_EQ(r, Cat({{1}, Word(value), Word(value), Word(value), Long(value * value)}));
  }
}

TEST_F(NetworkTest, RecordingStartsAndTriggersOfItsOwn) {
  struct Case {
    const char *what;
    int interval, flags;
    Bytes start;
  };
  const std::vector<Case> cases = {
      {"two channels at the shortest period: packed with both selectors", 10, 0x80, {0x30, 2, 0, 0}},
      {"two channels at 384 us: the sample stream", 100, 0x80, {0x20, 3, 0, 0}},
      {"no connector trigger: one channel packed", 1000, 0x0C, {0x30, 78}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Request(1, Cat({{26}, Word(c.interval), Word(20), {uint8_t(c.flags)}, Word(0)}), 0), (Bytes{1}));
    Device->ClearMessages();
    EXPECT_EQ(Request(1, {27}, 0), (Bytes{1}));
    ASSERT_FALSE(Device->Messages().empty());
    EXPECT_EQ(Device->Messages().front(), c.start);
    // Source 12 fires at once here: the recording fills.
    Bytes status;
    for (int i = 0; i < 200; ++i) {
      status = Request(1, {29}, 3);
      if (status.size() == 4 && status[1] == 2) break;
      Sleep(5);
    }
    if (!(c.flags & 0x80)) {
      EXPECT_EQ(status, (Bytes{1, 2, 0, 20}));
    }
    Request(1, {28}, 0);
  }
}

TEST_F(NetworkTest, ClockedOutputCarriesTheBitItself) {
  Run({{"three bits of 101", {45, 3, 0x00, 0x05}, 0, {1}, {{0x10, 2, 4, 5, 7, 5, 4, 6}, {0x10, 2, 4, 5, 7, 5, 0}}}});
}

TEST_F(NetworkTest, TheLineSetupKnowsNoSensor200) {
  struct Case {
    const char *what;
    uint8_t code;
    int connector;
    bool runs;
  };
  for (const auto &c : std::vector<Case>{{"sensor 200", 8, 0, false}, {"sensor 2", 2, 3, false}, {"sensor 12", 12, 3, true}}) {
    EXPECT_EQ(LineSetupAfterAttaching(*Device, c.code, c.connector), c.runs) << c.what;
  }
  EXPECT_EQ(Request(1, {16}, 1), (Bytes{1, 12}));
}

TEST_F(BoxWireTest, ARequestToNetworkBox8ReachesBox8) {
  std::vector<std::shared_ptr<TSimPocketInterface>> devices;
  for (int i = 0; i < 8; ++i) devices.push_back(Plug(sim::TSimPocketInterface::Network(uint16_t(0x0100 + i))));
  ASSERT_EQ(BusConnect(), 0x2020);
  // Each box took its own interface, in order; box 8 answers with the
  // release of the eighth.
  EXPECT_EQ(Request(8, {2}, 2, 1000), (Bytes{1, 0, 107}));
  EXPECT_EQ(Request(1, {2}, 2, 1000), (Bytes{1, 0, 100}));
}

}  // namespace
