// The classic commands of a Pocket box against the software interface:
// the reply bytes and the device messages of each command, the sensor
// memory over I2C, the inputs with their states, averaging windows, and
// requests or device answers that come short.
#include "PocketTestSupport.h"

#include <algorithm>

namespace {

using Messages = std::vector<Bytes>;

// ===========================================================================
// Tables of the box
// ===========================================================================

TEST(PocketTables, SelectorsAndMaps) {
  struct SelectorCase {
    int range, selector;
  };
  const std::vector<SelectorCase> selectors = {
      {0x408, 0x07}, {0x40C, 0x03}, {0x40A, 0x05}, {0x08, 0x07}, {0x00, 0x17}, {0x11, 0x3E},
      {0x2B, 0x0C},  {0x42, 0x25},  {0x4F, 0x10},  {0xE8, 0x1F}, {0x78, 0x07}, {0x468, 0x1F},
  };
  for (const auto &c : selectors) EXPECT_EQ(Pocket::InputSelector(c.range), c.selector) << std::hex << c.range;

  struct MapCase {
    int x, ratio, scale;
  };
  const std::vector<MapCase> maps = {
      {-1, -10000, -10000}, {0, 0, -4000},      {144, 126, -3500},        {1292, 1131, -1366},
      {5000, 4595, 2009},   {9999, 9998, 9994}, {10000, -10000, -10000}, {20000, -10000, -10000},
  };
  for (const auto &c : maps) {
    EXPECT_EQ(Pocket::MapRatio(c.x), c.ratio) << c.x;
    EXPECT_EQ(Pocket::MapScale(c.x), c.scale) << c.x;
  }
  const int mid = Pocket::MapRatio(5000);
  EXPECT_GT(mid, 3307);
  EXPECT_LT(mid, 5438);
}

// ===========================================================================
// Each command's bytes
// ===========================================================================

struct CommandCase {
  const char *what;
  Bytes request;       // command and payload
  int replyLength;     // data bytes after the status
  Bytes reply;         // what comes back (status first); empty: nothing
  Messages messages;   // device messages, sequence numbers cleared
};

class PocketCommandTest : public PocketTest {
protected:
  void SetUp() override {
    PocketTest::SetUp();
    // Offsets of the selector groups 0 and 1, constants K0..K3.
    Device->SetInfoBlock(5, {0x00, 0x0A, 0xFF, 0xF6});
    Device->SetInfoBlock(0x20, Cat({Long(1000), Long(2000), Long(3000), Long(4000)}));
    Device->SetSensorCode(2);
    Device->SetConnector(1);
    Bus = ConnectBus();
    ASSERT_NE(Bus, nullptr);
    Settle();
  }
  // A request that needs no device, to let the box read the device out.
  void Settle() {
    ASSERT_EQ(Request(1, {4}, 0), (Bytes{1}));
    Device->ClearMessages();
  }
  void Run(const std::vector<CommandCase> &cases) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(Request(1, c.request, c.replyLength, c.reply.empty() ? 150 : 500), c.reply);
      // A box that read its device out again after the command did so
      // only after this request's own messages.
      Messages got = Device->Messages();
      if (got.size() > c.messages.size()) got.resize(c.messages.size());
      EXPECT_EQ(got, c.messages);
      Settle();
    }
  }
  TPocketVARIQs *Bus = nullptr;
};

TEST_F(PocketCommandTest, IdentificationAndInformationBlock) {
  Run({
      {"1: type code 13, release 1.03 above 1.02", {1}, 2, {1, 13, 2}, {}},
      {"2: the release number", {2}, 2, {1, 0, 103}, {}},
      {"3: no answer", {3}, 0, {}, {}},
      {"13: no answer", {13, 1}, 0, {}, {}},
      {"0: read out again, no answer", {0}, 0, {}, {{0xE0, 0x00}, {0xE0, 0x20}, {0x10, 0x01, 0x07}}},
      {"14 with 0: the counter alone", {14, 0}, 1, {1, 0}, {}},
      {"14 with 1: counted and written", {14, 1}, 1, {1, 1}, {{0xE0, 0x00, 0xFE}}},
      {"15 C: the counter's complement", {15, 'C', 5}, 0, {1}, {{0xE0, 0x00, 0xFA}}},
      {"15 A: offset of the current group", {15, 'A', 0xFE}, 0, {1}, {{0xE0, 0x05, 0xFF, 0xFE}}},
      {"15 S: serial cleared", {15, 'S', 0}, 0, {1}, {{0xE0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}}},
      {"15 with another letter", {15, 'Z', 0}, 0, {0}, {}},
      {"5: a constant", Cat({{5}, Word(4), Long(0x01020304)}), 0, {1}, {{0xE0, 0x24, 1, 2, 3, 4}}},
      {"6: that constant", Cat({{6}, Word(4)}), 4, Cat({{1}, Long(0x01020304)}), {{0xE0, 0x24}}},
      {"6 -2: the release", Cat({{6}, Word(0xFFFE)}), 4, Cat({{1}, Long(103)}), {}},
      {"6 -3: zero", Cat({{6}, Word(0xFFFD)}), 4, Cat({{1}, Long(0)}), {}},
      {"5 -1: the serial, once", Cat({{5}, Word(0xFFFF), Long(4711)}), 0, {1}, {{0xE0, 0x01, 0, 0, 0x12, 0x67}}},
      {"5 -1 again: refused", Cat({{5}, Word(0xFFFF), Long(4712)}), 0, {0}, {}},
      {"6 -1: the serial", Cat({{6}, Word(0xFFFF)}), 4, Cat({{1}, Long(4711)}), {}},
      {"8: sync lines all high", {8}, 1, {1, 15}, {}},
      {"9: drives two low", {9, 0x0C}, 0, {1}, {}},
      {"8: the AND of the boxes", {8}, 1, {1, 12}, {}},
      {"16: the sensor code", {16}, 1, {1, 2}, {{0x10, 0x01}}},
      {"32: the connector", {32}, 1, {1, 1}, {{0x10, 0x01}}},
      {"47: averaging time", Cat({{47}, Word(50)}), 0, {1}, {}},
      {"7: unknown", {7}, 0, {0}, {}},
      {"33: unknown", {33}, 0, {0}, {}},
      {"61: unknown", {61}, 0, {0}, {}},
      {"24 without a two-input sensor: no answer", {24, 8, 9}, 12, {}, {}},
      {"20/21 27 without measured times", {20, 27}, 4, {1, 0xD8, 0xF0, 0xD8, 0xF0}, {}},
  });
  // The information block holds what was written.
  const Bytes info = Device->InfoBlock();
  EXPECT_EQ(Bytes(info.begin() + 1, info.begin() + 5), Long(4711));
  EXPECT_EQ(Bytes(info.begin() + 0x24, info.begin() + 0x28), Long(0x01020304));
}

TEST_F(PocketCommandTest, ShortRequestsAreRefusedWithoutTouchingTheDevice) {
  Run({
      {"5 without its long", Cat({{5}, Word(4), {1, 2}}), 0, {0}, {}},
      {"6 without its address", {6, 0}, 4, {0}, {}},
      {"14 without its byte", {14}, 1, {0}, {}},
      {"15 without its value", {15, 'C'}, 0, {0}, {}},
      {"18 without its range", {18}, 2, {0}, {}},
      {"22 without its range", {22}, 10, {0}, {}},
      {"45 without its word", {45, 4, 0}, 0, {0}, {}},
      {"47 without its word", {47, 0}, 0, {0}, {}},
  });
}

TEST_F(PocketCommandTest, ShortDeviceAnswersAreNotReadPastTheirEnd) {
  // Information reads whose answers stop after the command byte and two
  // bytes: a long cannot be formed from them.
  Device->SetAnswerLimit(3);
  Run({
      {"6: the long of a short answer is -1", Cat({{6}, Word(4)}), 4, Cat({{1}, Long(-1)}), {{0xE0, 0x24}}},
      {"18: a sample record cut short is no answer", {18, 8}, 2, {}, {{0x10, 0x03, 0x07}}},
      {"16: the same", {16}, 1, {}, {{0x10, 0x01}}},
  });
  Device->SetAnswerLimit(-1);
  Device->SetSilent(true);
  Run({
      {"5 without the device's answer: no answer", Cat({{5}, Word(4), Long(1)}), 0, {}, {{0xE0, 0x24, 0, 0, 0, 1}}},
      {"14 counts even so", {14, 1}, 1, {1, 1}, {{0xE0, 0x00, 0xFE}}},
      {"6 of the sensor memory: no answer, not a value", Cat({{6}, Word(0xC010)}), 4, {}, {{0x10, 0x01, 0x01, 0x03, 0x07}}},
      {"5 of the sensor memory: no answer", Cat({{5}, Word(0xC010), Long(1)}), 0, {}, {{0x10, 0x01, 0x01, 0x03, 0x07}}},
      {"45: no answer", {45, 2, 0, 1}, 0, {}, {{0x10, 0x02, 0x03, 0x01, 0x03, 0x03}}},
  });
}

// ===========================================================================
// Sensor memory
// ===========================================================================

TEST_F(PocketCommandTest, SensorMemoryIsWrittenAndReadOverTheConnectorLines) {
  Device->SetHasMemory(true);
  Device->SetSensorCode(60);
  struct MemoryCase {
    const char *what;
    int address;  // classic address, both top bits set
    int32_t value;
    int location;      // where the bytes land
    Bytes stored;      // bytes there afterwards
    int refused;       // device bytes the memory leaves unacknowledged first
  };
  const std::vector<MemoryCase> cases = {
      {"four bytes in block 0", 0xC010, 0x11223344, 0x010, {0x11, 0x22, 0x33, 0x44}, 0},
      {"in block 7", 0xC7F0, -2, 0x7F0, {0xFF, 0xFF, 0xFF, 0xFE}, 0},
      {"across blocks 2 and 3", 0xC2FE, 0x0A0B0C0D, 0x2FE, {0x0A, 0x0B, 0x0C, 0x0D}, 0},
      {"the address's low 11 bits only", 0xF123, 0x55AA55AA, 0x123, {0x55, 0xAA, 0x55, 0xAA}, 0},
      {"a busy memory is addressed once more", 0xC100, 0x01020304, 0x100, {1, 2, 3, 4}, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Device->RefuseAddresses(c.refused);
    EXPECT_EQ(Request(1, Cat({{5}, Word(c.address), Long(c.value)}), 0, 3000), (Bytes{1}));
    const Bytes memory = Device->Eeprom();
    EXPECT_EQ(Bytes(memory.begin() + c.location, memory.begin() + c.location + 4), c.stored);
    Device->RefuseAddresses(c.refused);
    EXPECT_EQ(Request(1, Cat({{6}, Word(c.address)}), 4, 3000), Cat({{1}, Long(c.value)}));
  }
  // Location 0x7FC stands for the single byte at 0x7FF.
  Device->SetEeprom(0x7FC, {1, 2, 3, 4});
  EXPECT_EQ(Request(1, Cat({{5}, Word(0xC7FC), Long(0x99)}), 0, 3000), (Bytes{1}));
  const Bytes memory = Device->Eeprom();
  EXPECT_EQ(Bytes(memory.begin() + 0x7FC, memory.end()), (Bytes{1, 2, 3, 0x99}));
  // The calibration marker at 0x400 is read as the memory word.
  Device->SetEeprom(0x400, Long(Pocket::CalibrationMarker));
  EXPECT_EQ(Request(1, Cat({{6}, Word(0xC400)}), 4, 3000), Cat({{1}, Long(Pocket::CalibrationMarker)}));
  // Each read and write goes over the lines as selector steps only.
  for (const Bytes &m : Device->Messages()) {
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[0], 0x10);
    EXPECT_EQ(m[1], 0x01);
  }
}

TEST_F(PocketCommandTest, ClockedSerialOutputDrivesTheSelectorLines) {
  EXPECT_EQ(Request(1, {45, 3, 0x00, 0x05}, 0, 1000), (Bytes{1}));
  // Range 0x408 selects 7: the clock line released is 3; each bit sets
  // bit 0 to its inverse, then clocks with bit 1.
  Bytes steps;
  for (const Bytes &m : Device->Messages()) {
    ASSERT_EQ(m[1], 0x02);
    steps.insert(steps.end(), m.begin() + 2, m.end());
  }
  const Bytes want = {3, 2, 0, 2, 2, 3, 1, 3, 3, 2, 0, 2, 2, 7};
  EXPECT_EQ(steps, want);

  // Forty bits of a 16-bit word: the bits above it go out as 0.
  Device->ClearMessages();
  EXPECT_EQ(Request(1, {45, 40, 0x00, 0x05}, 0, 2000), (Bytes{1}));
  steps.clear();
  for (const Bytes &m : Device->Messages()) steps.insert(steps.end(), m.begin() + 2, m.end());
  ASSERT_EQ(steps.size(), 1u + 40 * 3 + 3 + 1);
  EXPECT_EQ(Bytes(steps.end() - 13, steps.end()), Bytes(want.begin() + 1, want.end()));
  EXPECT_EQ(std::count(steps.begin(), steps.begin() + 1 + 37 * 3, 3), 1 + 37 * 2) << "37 zero bits";
}

// ===========================================================================
// Inputs and averaging
// ===========================================================================

TEST_F(PocketCommandTest, SingleReadingsCarryTheirStateAndTheGroupOffset) {
  struct ReadingCase {
    int raw, state, value;
  };
  // Range 8 is input 0 in selector group 0 (offset 10).
  const std::vector<ReadingCase> cases = {
      {500, 1, 510}, {150, 3, 160}, {-199, 3, -189}, {-200, 1, -190}, {2046, 1, 2056},
      {2047, 2, 2057}, {-2047, 2, -2037}, {-3000, 2, -2990},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.raw);
    Device->SetInput(0, static_cast<int16_t>(c.raw));
    const Bytes reply = Request(1, {18, 8}, 2);
    ASSERT_EQ(reply.size(), 3u);
    EXPECT_EQ(reply[0], c.state);
    EXPECT_EQ(static_cast<int16_t>((reply[1] << 8) | reply[2]), c.value);
  }
  // Range 0x11: input 1 (selector 0x3E, group 7, offset 0).
  Device->SetInput(1, 900);
  EXPECT_EQ(Request(1, {19, 0x11}, 2), (Bytes{1, 0x03, 0x84}));
  EXPECT_EQ(Device->Messages().back(), (Bytes{0x10, 0x03, 0x3E}));
}

TEST_F(PocketCommandTest, AveragedReadingsComeOnceAWholeWindowWasSampled) {
  // Input 0 alternates between 1000 and 1200 (offset 10 added).
  Device->SetInputFunction([](int input, uint64_t n) -> int16_t { return input == 0 ? (n % 2 ? 1200 : 1000) : 0; });
  EXPECT_EQ(Request(1, {22, 8}, 10), (Bytes{0})) << "no window yet";
  EXPECT_TRUE(Device->Streaming());
  EXPECT_EQ(Device->Messages().back(), (Bytes{0x20, 3, 7}));
  Bytes reply;
  for (int i = 0; i < 100 && reply.size() < 11; ++i) {
    Sleep(10);
    reply = Request(1, {22, 8}, 10);
  }
  ASSERT_EQ(reply.size(), 11u) << "a window of 100 ms";
  EXPECT_EQ(reply[0], 1);
  EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 5), Cat({Word(1010), Word(1210)}));
  const int mean = (reply[5] << 8) | reply[6];
  EXPECT_NEAR(mean, 1110, 1);
  const int32_t square = Pocket::GetLongAt(reply.data(), 11, 7);
  EXPECT_NEAR(square, (1010 * 1010 + 1210 * 1210) / 2, 1300);

  // A new range restarts the stream; its window starts empty.
  Device->ClearMessages();
  EXPECT_EQ(Request(1, {22, 0x11}, 10), (Bytes{0}));
  EXPECT_EQ(Device->Messages().back(), (Bytes{0x20, 3, 0x3E}));
  // Five milliseconds at the shortest.
  EXPECT_EQ(Request(1, Cat({{47}, Word(2)}), 0), (Bytes{1}));
  reply.clear();
  for (int i = 0; i < 100 && reply.size() < 11; ++i) {
    Sleep(2);
    reply = Request(1, {22, 0x11}, 10);
  }
  EXPECT_EQ(reply.size(), 11u);
}

TEST_F(PocketCommandTest, ATwoInputSensorAveragesBothInputsAndTheirProduct) {
  // Connector lines 1 and code 0x20: the sensor code 160.
  Device->SetSensorCode(0x20);
  Device->SetConnector(1);
  Device->SetInput(0, 1000);
  Device->SetInput(1, 500);
  EXPECT_EQ(Request(1, {16}, 1), (Bytes{1, 160}));
  // Ranges 8 and 9: inputs 0 and 1, both in the group of offset 10.
  EXPECT_EQ(Request(1, {24, 8, 9}, 12), (Bytes{0})) << "no window yet";
  EXPECT_EQ(Device->Messages().back(), (Bytes{0x20, 3, 0x07, 0x06}));
  Bytes reply;
  for (int i = 0; i < 100 && reply.size() < 13; ++i) {
    Sleep(10);
    reply = Request(1, {24, 8, 9}, 12);
  }
  ASSERT_EQ(reply.size(), 13u);
  EXPECT_EQ(reply[0], 1);
  EXPECT_EQ(Pocket::GetLongAt(reply.data(), 13, 1), 1010 * 1010);
  EXPECT_EQ(Pocket::GetLongAt(reply.data(), 13, 5), 510 * 510);
  // The product pairs each B sample, averaged with the one before, with A;
  // in the first window the first B sample has none before it (0).
  const int32_t product = Pocket::GetLongAt(reply.data(), 13, 9);
  EXPECT_TRUE(product == 1010 * 510 || product == (1010 * 510 * 259 + 130) / 260) << product;
  // The same window answers for either input by the parity of its range.
  reply = Request(1, {22, 9}, 10);
  ASSERT_EQ(reply.size(), 11u);
  EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 7), Cat({Word(510), Word(510), Word(510)}));
}

TEST_F(PocketCommandTest, ThreeInputReadingTakesOneRecordOfEach) {
  Device->SetInput(0, 100);
  Device->SetInput(4, 200);
  Device->SetInput(2, 300);
  // The offset of range 0x408's group is 10.
  EXPECT_EQ(Request(1, {20, 19}, 6), Cat({{1}, Word(110), Word(210), Word(310)}));
  EXPECT_EQ(Device->Messages().front(), (Bytes{0x20, 10, 0x07, 0x03, 0x05}));
  Device->SetSilent(true);
  EXPECT_EQ(Request(1, {21, 19}, 6), (Bytes{0})) << "without records";
}

}  // namespace
