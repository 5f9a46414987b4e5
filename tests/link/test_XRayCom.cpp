// The serial apparatus on its pseudo-terminal, read by the component on a
// COM port: identification, a scan started on the apparatus with every
// point at its angle, a replay, a goniometer move, and the firmware loaded
// through the bootstrap mode.
#include "FirmwareTables.h"
#include "RIzuSerial.h"
#include "SerialPort.h"
#include "SimXRayCom.h"

#include "ComSimSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace sim;
using Clock = std::chrono::steady_clock;

class SerialApparatus : public SerialApparatusOnPort {
protected:
  SerialApparatus() : SerialApparatusOnPort("COM9", 200, 5) {}
  // Status records as the poll takes them, until done() says enough. With
  // stepMs, the apparatus's clock is driven by hand and moves on by stepMs
  // only when no line is waiting, so the apparatus never runs ahead of the
  // reader however late this thread is scheduled.
  std::vector<TXRayStatus> Collect(const std::function<bool(const std::vector<TXRayStatus> &)> &done, int ms = 8000,
                                   double stepMs = 0) {
    std::vector<TXRayStatus> out;
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until && !done(out)) {
      TXRayStatus s;
      try {
        X.GetStatus(s);
        out.push_back(s);
      } catch (const EVARIQError &) {
        if (stepMs > 0) Com.Apparatus().Clock().Advance(stepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return out;
  }
  // Hands the apparatus's clock to the test once the apparatus was heard.
  void DriveClockByHand() {
    ASSERT_FALSE(Collect([](const auto &r) { return !r.empty(); }).empty());
    Com.Apparatus().Clock().SetManual(true);
  }
  static std::vector<TXRayStatus> Points(const std::vector<TXRayStatus> &records, int flag) {
    std::vector<TXRayStatus> p;
    for (const TXRayStatus &s : records)
      if (s.Counts >= 0 && (s.Flags & flag)) p.push_back(s);
    return p;
  }
};

TEST_F(SerialApparatus, IdentifiesItselfByItsLines) {
  EXPECT_EQ(X.GetIdentification(), "RIzu2.0");
  EXPECT_FALSE(X.IsPresent());
  const auto records = Collect([](const auto &r) { return !r.empty(); });
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].RemainingTime, -1);
  EXPECT_EQ(records[0].Counts, -1);
}

TEST_F(SerialApparatus, AScanStartedOnTheApparatusArrivesPointByPoint) {
  TSimXRayApparatus &a = Com.Apparatus();
  DriveClockByHand();
  ASSERT_TRUE(a.PressKey(kFlagCoupled));
  ASSERT_TRUE(a.SetParameters(35, 1, 0.1, 0.5, 5, 10));
  ASSERT_TRUE(a.PressKey(kFlagScan));
  const auto records = Collect(
      [](const auto &r) { return Points(r, xsScan).size() >= 11 && !r.empty() && (r.back().Flags & xsScan) == 0; },
      30000, 10);
  const auto points = Points(records, xsScan);
  ASSERT_EQ(points.size(), 11u);
  const TSimScan scan = a.LastScan();
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    const double beta = 5 + 0.5 * static_cast<double>(i);
    EXPECT_NEAR(points[i].Beta, beta, 1e-9);
    EXPECT_NEAR(points[i].TargetAngle, beta, 1e-9);
    EXPECT_NEAR(points[i].SensorAngle, 2 * beta, 1e-9);
    EXPECT_EQ(points[i].Counts, scan.Counts[i]);
    EXPECT_NE(points[i].Flags & xsCoupled, 0);
    EXPECT_DOUBLE_EQ(points[i].GateTime, 0.1);
    EXPECT_DOUBLE_EQ(points[i].U, 35);
  }

  // The replay sends the stored points again and ends by itself.
  ASSERT_TRUE(a.PressKey(kFlagReplay));
  const auto replay = Collect(
      [](const auto &r) { return Points(r, xsReplay).size() >= 11 && !r.empty() && (r.back().Flags & xsReplay) == 0; },
      30000, 10);
  const auto replayed = Points(replay, xsReplay);
  ASSERT_EQ(replayed.size(), 11u);
  for (size_t i = 0; i < replayed.size(); ++i) {
    EXPECT_EQ(replayed[i].Counts, points[i].Counts) << i;
    EXPECT_DOUBLE_EQ(replayed[i].Beta, points[i].Beta) << i;
  }
}

TEST_F(SerialApparatus, AGoniometerMoveShowsInTheLines) {
  ASSERT_TRUE(Com.Apparatus().MoveTo(12.3, 24.6));
  const auto records = Collect([](const auto &r) {
    return !r.empty() && r.back().TargetAngle == 12.3 && r.back().SensorAngle == 24.6;
  });
  ASSERT_FALSE(records.empty());
  EXPECT_DOUBLE_EQ(records.back().TargetAngle, 12.3);
  EXPECT_DOUBLE_EQ(records.back().SensorAngle, 24.6);
  EXPECT_DOUBLE_EQ(records.back().Beta, 12.3);
}

TEST_F(SerialApparatus, LinesWithLabelsInUtf8AreNotRead) {
  Com.SetLabelsUtf8(true);
  X.GetIdentification();
  EXPECT_EQ(X.LineIdentification(), "RIzu2.0") << "the line still names the apparatus";
  const auto records = Collect([](const auto &r) { return !r.empty(); }, 300);
  EXPECT_TRUE(records.empty());
  Com.SetLabelsUtf8(false);
  EXPECT_FALSE(Collect([](const auto &r) { return !r.empty(); }).empty());
}

// ---------------------------------------------------------------------------
// The bootstrap download, driven byte by byte as the update does
// ---------------------------------------------------------------------------

class Bootstrap {
public:
  explicit Bootstrap(TXRaySerial &port) : P(port) {}

  void Send(std::initializer_list<uint8_t> bytes) {
    const std::vector<uint8_t> b(bytes);
    P.Write(b.data(), static_cast<int>(b.size()));
  }
  uint8_t ReadByte() {
    const auto until = Clock::now() + std::chrono::seconds(5);
    if (Clock::now() > Deadline) throw Exception("Timeout Error");
    while (Clock::now() < until) {
      uint8_t b;
      if (P.Read(&b, 1) == 1) return b;
      P.WaitForInput(10);
    }
    throw Exception("Timeout Error");
  }
  void WaitEsc() {
    while (ReadByte() != 0x1B) {
    }
  }
  uint8_t Read(unsigned a) {
    Send({0x1B, 0x01, Hi(a), Lo(a)});
    const uint8_t v = ReadByte();
    Send({0x10, 0x36});
    return v;
  }
  void Register(unsigned a, uint8_t v) { Send({0x1B, 0x02, Hi(a), Lo(a), v, 0x10, 0x36}); }
  void Clear(unsigned a) {
    Send({0x1B, 0x04, Hi(a), Lo(a)});
    WaitEsc();
  }
  void WriteEeprom(unsigned a, uint8_t v) {
    Send({0x1B, 0x05, Hi(a), Lo(a), v});
    WaitEsc();
  }

  void Run() {
    AnsiString r;
    // Stage 1 at 1200 baud: 0xFF, then the block, filled up to 256 bytes.
    P.SetBaudrate(1200);
    Send({0xFF});
    int sent = 0;
    for (int i = 1; i <= GetSerialBootStage1Count(); ++i) {
      GetSerialBootStage1Record(i, r);
      for (size_t k = 2; k + 1 < r.size(); ++k, ++sent) Send({static_cast<uint8_t>(r[k])});
    }
    for (; sent < 256; ++sent) Send({0xFF});
    // Stage 2 at 9600 baud: the loader as records, a count of 0 ends.
    P.SetBaudrate(9600);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Send({0x1B, 0x01});
    for (int i = 1; i <= GetSerialBootStage2Count(); ++i) {
      GetSerialBootStage2Record(i, r);
      std::vector<uint8_t> b{static_cast<uint8_t>(r.size() - 3)};
      b.insert(b.end(), r.begin(), r.end() - 1);
      P.Write(b.data(), static_cast<int>(b.size()));
    }
    Send({0x00});
    // Configuration words.
    Clear(0x103F);
    uint8_t c[6];
    for (unsigned i = 0; i < 6; ++i) c[i] = Read(0xFE00 + i);
    Send({0x1B, 0x03});
    WaitEsc();
    Config[0] = (c[0] << 8) | c[1];
    Config[1] = (c[2] << 8) | c[3];
    Config[2] = (c[4] << 8) | c[5];
    for (unsigned i = 0; i < 6; ++i) Clear(0xFE00 + i);
    for (unsigned i = 0; i < 6; ++i) WriteEeprom(0xFE00 + i, c[i]);
    Send({0x1B, 0x06});
    Register(0x105D, 0xF4);
    Register(0x105F, 0x07);
    Send({0x1B, 0x08});
    WaitEsc();
    WriteEeprom(0xFFFF, 0x00);
    // Stage 3: the firmware byte by byte, each checked.
    for (int i = 1; i <= GetSerialFirmwareCount(); ++i) {
      GetSerialFirmwareRecord(i, r);
      const unsigned address = (static_cast<uint8_t>(r[0]) << 8) | static_cast<uint8_t>(r[1]);
      for (size_t k = 2; k + 1 < r.size(); ++k) {
        const unsigned a = address + static_cast<unsigned>(k - 2);
        const auto b = static_cast<uint8_t>(r[k]);
        if (a < 0xFE00) {
          Send({0x1B, 0x07, Hi(a), Lo(a), b});
          if (ReadByte() != b) throw Exception("FlashEPROM Error");
        } else {
          WriteEeprom(a, b);
          if (Read(a) != b) throw Exception("EEPROM Error");
        }
      }
    }
    Register(0x105D, 0xF5);
    Register(0x105F, 0x01);
  }

  unsigned Config[3] = {};

private:
  Clock::time_point Deadline = Clock::now() + std::chrono::seconds(60);
  static uint8_t Hi(unsigned a) { return static_cast<uint8_t>(a >> 8); }
  static uint8_t Lo(unsigned a) { return static_cast<uint8_t>(a & 0xFF); }
  TXRaySerial &P;
};

TEST_F(SerialApparatus, TheFirmwareLoadsThroughTheBootstrapMode) {
  Com.SetVersionText("1.9");
  ASSERT_EQ(X.GetIdentification(), "RIzu1.9");
  Bootstrap boot(X);
  ASSERT_NO_THROW(boot.Run());
  EXPECT_EQ(boot.Config[0] + boot.Config[1], boot.Config[2]);

  // What the apparatus now holds.
  const std::vector<uint8_t> expected = SerialFirmwareImage();
  AnsiString r;
  const std::vector<uint8_t> memory = Com.Memory();
  EXPECT_TRUE(std::equal(memory.begin() + 0x4000, memory.begin() + 0xFE00, expected.begin() + 0x4000))
      << "the program memory equals the image";
  EXPECT_TRUE(std::equal(memory.begin() + 0xFE06, memory.end() - 1, expected.begin() + 0xFE06));
  EXPECT_EQ(memory[0xFFFF], expected[0xFFFF]);
  const uint8_t config[6] = {0x00, 0x10, 0x00, 0x15, 0x00, 0x25};
  EXPECT_TRUE(std::equal(config, config + 6, memory.begin() + 0xFE00)) << "the configuration words stay";
  // The loader stages landed where their records put them.
  std::vector<uint8_t> stage1;
  for (int i = 1; i <= GetSerialBootStage1Count(); ++i) {
    GetSerialBootStage1Record(i, r);
    stage1.insert(stage1.end(), r.begin() + 2, r.end() - 1);
  }
  stage1.resize(256, 0xFF);
  EXPECT_EQ(Com.BootBlock(), stage1);
  for (int i = 1; i <= GetSerialBootStage2Count(); ++i) {
    GetSerialBootStage2Record(i, r);
    const unsigned a = (static_cast<uint8_t>(r[0]) << 8) | static_cast<uint8_t>(r[1]);
    const std::vector<uint8_t> data(r.begin() + 2, r.end() - 1);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), memory.begin() + a)) << "stage 2 record " << i;
  }
  // The helper pressed RESET; the new firmware reports its version.
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (Com.Mode() != TSimComMode::Running && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(X.GetIdentification(), "RIzu2.0");
  EXPECT_TRUE(Com.LastError().empty()) << Com.LastError();
}

}  // namespace
