// The serial bootstrap download into the software apparatus's bootstrap
// mode and loader on a pseudo-terminal: the three stages arrive whole, the
// configuration words are kept or mended, the prompts and the progress
// bar; failures end the transfer and the apparatus takes the next one.
#include "FirmwareTables.h"
#include "RIzuSerial.h"
#include "SerialFlash.h"
#include "SerialPort.h"
#include "SimXRayCom.h"

#include "ComSimSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Bar : TFlashProgress {
  int Min = -1, Max = -1, Pos = -1, Moves = 0;
  bool Visible = false, WasVisible = false, Backwards = false;
  void SetMin(int v) override { Min = v; }
  void SetMax(int v) override { Max = v; }
  void SetPosition(int v) override {
    Backwards = Backwards || (v < Pos && v != 0);
    Pos = v;
    ++Moves;
  }
  int Position() const override { return Pos; }
  void SetVisible(bool on) override {
    Visible = on;
    WasVisible = WasVisible || on;
  }
  void Repaint() override {}
};

class SerialDownload : public SerialApparatusOnPort {
protected:
  SerialDownload() : SerialApparatusOnPort("COM8", 50, 3) {}
  void SetUp() override {
    SerialApparatusOnPort::SetUp();
    SerialLoaderTimeout = 300;
  }
  void TearDown() override {
    SerialLoaderTimeout = 10000;
    SerialApparatusOnPort::TearDown();
  }
  bool Download(Bar *bar = nullptr) {
    Prompts.clear();
    return FlashSerialApparatus(&X, GetSerialBootStage1Count(), GetSerialBootStage1Record, GetSerialBootStage2Count(),
                                GetSerialBootStage2Record, GetSerialFirmwareCount(), GetSerialFirmwareRecord, bar,
                                [&](int index, int flags) {
                                  Prompts.push_back({index, flags});
                                  return index == 5 ? Answer5 : 1;
                                });
  }
  static std::vector<uint8_t> Firmware() { return SerialFirmwareImage(); }
  bool FirmwareArrived() {
    const auto expected = Firmware();
    const auto memory = Com.Memory();
    return std::equal(memory.begin() + 0x4000, memory.begin() + 0xFE00, expected.begin() + 0x4000) &&
           std::equal(memory.begin() + 0xFE06, memory.end() - 1, expected.begin() + 0xFE06);
  }
  void WaitUntilRunning() {
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (Com.Mode() != sim::TSimComMode::Running && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::vector<std::pair<int, int>> Prompts;
  int Answer5 = 1;
};

TEST_F(SerialDownload, TheThreeStagesArriveWholeAndTheApparatusRunsTheNewFirmware) {
  Com.SetVersionText("1.9");
  ASSERT_EQ(X.GetIdentification(), "RIzu1.9");
  Bar bar;
  ASSERT_TRUE(Download(&bar));
  EXPECT_TRUE(Com.LastError().empty()) << Com.LastError();
  // 0xFF, then the 244 bytes of table 1 and twelve 0xFF: the first program.
  std::vector<uint8_t> stage1;
  AnsiString r;
  for (int i = 1; i <= GetSerialBootStage1Count(); ++i) {
    GetSerialBootStage1Record(i, r);
    stage1.insert(stage1.end(), r.begin() + 2, r.end() - 1);
  }
  ASSERT_EQ(stage1.size(), 244u);
  stage1.resize(256, 0xFF);
  EXPECT_EQ(Com.BootBlock(), stage1);
  const auto memory = Com.Memory();
  for (int i = 1; i <= GetSerialBootStage2Count(); ++i) {
    GetSerialBootStage2Record(i, r);
    const unsigned a = (static_cast<uint8_t>(r[0]) << 8) | static_cast<uint8_t>(r[1]);
    const std::vector<uint8_t> data(r.begin() + 2, r.end() - 1);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), memory.begin() + a)) << "loader record " << i;
  }
  EXPECT_TRUE(FirmwareArrived());
  EXPECT_EQ(memory[0xFFFE], Firmware()[0xFFFE]);
  // Message 5 with OK and Cancel, message 6 with OK, both with the exclamation icon.
  EXPECT_EQ(Prompts, (std::vector<std::pair<int, int>>{{5, 0x31}, {6, 0x30}}));
  EXPECT_EQ(bar.Min, 1);
  EXPECT_EQ(bar.Max, 18 + 45 + 1147);
  EXPECT_EQ(bar.Pos, bar.Max);
  EXPECT_FALSE(bar.Backwards);
  EXPECT_TRUE(bar.WasVisible);
  EXPECT_FALSE(bar.Visible);
  EXPECT_EQ(X.Baudrate(), 9600);
  WaitUntilRunning();
  EXPECT_EQ(X.GetIdentification(), "RIzu2.0");
}

TEST_F(SerialDownload, ConfigurationWordsAreKeptOrMended) {
  struct Case {
    int A, B, C, WantA, WantB;
  };
  for (const Case c : {Case{0x10, 0x15, 0x25, 0x10, 0x15}, Case{0x10, 0x15, 0x00, 0x20, 0x20},
                       Case{0xFFFF, 0x0001, 0x0000, 0x20, 0x20}}) {
    SCOPED_TRACE(c.C);
    Com.SetConfigurationWords(c.A, c.B, c.C);
    ASSERT_TRUE(Download());
    const auto m = Com.Memory();
    EXPECT_EQ((m[0xFE00] << 8) | m[0xFE01], c.WantA);
    EXPECT_EQ((m[0xFE02] << 8) | m[0xFE03], c.WantB);
    EXPECT_EQ((m[0xFE04] << 8) | m[0xFE05], c.C);
    WaitUntilRunning();
  }
}

TEST_F(SerialDownload, CancellingTheFirstPromptSendsNothing) {
  Answer5 = 2;  // Cancel
  Bar bar;
  EXPECT_TRUE(Download(&bar));
  EXPECT_EQ(Prompts, (std::vector<std::pair<int, int>>{{5, 0x31}}));
  EXPECT_FALSE(bar.WasVisible);
  EXPECT_EQ(Com.Mode(), sim::TSimComMode::Running);
  EXPECT_TRUE(Com.BootBlock().empty());
  EXPECT_EQ(X.Baudrate(), 9600);
  X.Close();
  EXPECT_FALSE(Download());
  EXPECT_TRUE(Prompts.empty()) << "a closed link shows no prompt";
}

// A loader that stops answering, and bytes that do not read back as
// written (in the flash and in the EEPROM): the transfer fails, without the
// last prompt, and the apparatus takes the next attempt.
TEST_F(SerialDownload, FailuresEndTheTransferAndTheNextAttemptWorks) {
  struct Case {
    const char *What;
    std::function<void()> Break, Mend;
  };
  const Case cases[] = {
      {"silent loader", [&] { Com.SetLoaderSilent(true); }, [&] { Com.SetLoaderSilent(false); }},
      {"flash byte", [&] { Com.SetWornByte(0x8000); }, [&] { Com.SetWornByte(-1); }},
      {"EEPROM byte", [&] { Com.SetWornByte(0xFFFE); }, [&] { Com.SetWornByte(-1); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    c.Break();
    Bar bar;
    const auto start = Clock::now();
    EXPECT_FALSE(Download(&bar));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(Prompts.size(), 1u) << "no RESET prompt after a failure";
    EXPECT_FALSE(bar.Visible);
    EXPECT_EQ(X.Baudrate(), 9600);
    c.Mend();
    ASSERT_TRUE(Download());
    EXPECT_TRUE(FirmwareArrived());
    WaitUntilRunning();
  }
}

}  // namespace
