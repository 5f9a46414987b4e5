// The software interface box from the host's side of the wire: reports
// and frames written out byte by byte here, as a host would send them.
#include "SimInterfaceBox.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(SimFraming, InputReportsFollowTheReportRule) {
  struct Case {
    const char *what;
    Bytes bytes;
    bool oneByte;
    std::vector<Bytes> reports;  // bytes 1.. that matter
  } cases[] = {
      {"status and two bytes", {1, 0, 100}, false, {{3, 1, 0, 100}}},
      {"eight bytes from 8 up: raw", {8, 1, 2, 3, 4, 5, 6, 7}, false, {{8, 1, 2, 3, 4, 5, 6, 7}}},
      {"eight bytes from 7: counted 7 and 1", {7, 1, 2, 3, 4, 5, 6, 9}, false, {{7, 7, 1, 2, 3, 4, 5, 6}, {1, 9}}},
      {"one byte each", {1, 2, 3}, true, {{1, 1}, {1, 2}, {1, 3}}},
      {"nothing", {}, false, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const auto reports = sim::InputReportsOf(c.bytes, 8, c.oneByte);
    ASSERT_EQ(reports.size(), c.reports.size());
    for (size_t i = 0; i < reports.size(); ++i) {
      EXPECT_EQ(reports[i].size(), 9u);
      EXPECT_EQ(reports[i][0], 0);
      EXPECT_EQ(Bytes(reports[i].begin() + 1, reports[i].begin() + 1 + static_cast<long>(c.reports[i].size())),
                c.reports[i]);
    }
  }
  const Bytes raw = {0, 200, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(sim::DataOfOutputReport(raw.data(), raw.size(), 8), (Bytes{200, 1, 2, 3, 4, 5, 6, 7}));
  const Bytes counted = {0, 2, 0x1B, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(sim::DataOfOutputReport(counted.data(), counted.size(), 8), (Bytes{0x1B, 0xFF}));
  const Bytes lying = {0, 7, 1, 2};  // claims more than it carries
  EXPECT_EQ(sim::DataOfOutputReport(lying.data(), lying.size(), 8), (Bytes{1, 2}));
}

// A host handle on a plugged box, writing raw reports.
class SimBoxWireTest : public ::testing::Test {
protected:
  void SetUp() override {
    HidUseRealDevices(false);
    Box = std::make_shared<sim::TSimInterfaceBox>(0x1000, 0x0104);
    Box->SetReportInterval(0);
    Plug = std::make_unique<sim::TSimPlug>(Box);
    Host = HidOpen(Plug->Path());
    ASSERT_TRUE(Host);
  }
  // Sends bytes as counted reports of at most chunk bytes.
  void Send(const Bytes &bytes, size_t chunk = 7) {
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      Bytes r(9, 0);
      const size_t n = std::min(chunk, bytes.size() - at);
      r[1] = static_cast<uint8_t>(n);
      std::copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n), r.begin() + 2);
      ASSERT_EQ(Host->Write(r.data(), 9, 100), THidIo::Ok);
    }
  }
  // Collects reply bytes until count came or reports stop.
  Bytes Receive(size_t count, uint32_t waitMs = 100) {
    Bytes out;
    uint8_t r[9];
    int got;
    while (out.size() < count && Host->Read(r, 9, got, waitMs) == THidIo::Ok) {
      EXPECT_EQ(got, 9);
      if (r[1] < 8)
        out.insert(out.end(), r + 2, r + 2 + r[1]);
      else
        out.insert(out.end(), r + 1, r + 9);
    }
    return out;
  }
  std::shared_ptr<sim::TSimInterfaceBox> Box;
  std::unique_ptr<sim::TSimPlug> Plug;
  std::shared_ptr<THidDevice> Host;
};

TEST_F(SimBoxWireTest, AnswersIdentificationAndVersionWhateverTheReportCuts) {
  Box->SetBox(1, 48, 5, 303);
  Send({0x1B, 0xFF, 0x01});
  EXPECT_EQ(Receive(3), (Bytes{1, 48, 5}));
  Send({0x1B, 0xFF, 0x02}, 1);  // one byte per report
  EXPECT_EQ(Receive(3), (Bytes{1, 0x01, 0x2F}));
  // A raw output report carries a whole 8-byte start of a frame.
  Bytes raw = {0, 0x1B, 0xFF, 50, 7, 0, 0, 0x30, 0x39};
  ASSERT_EQ(Host->Write(raw.data(), 9, 100), THidIo::Ok);
  Send({0, 1, 0, 2, 1});
  EXPECT_EQ(Receive(1), Bytes{1});
  const sim::TSimFunctionGenerator g = Box->Box(1).FunctionGenerator;
  EXPECT_EQ(g.Kind, 7);
  EXPECT_EQ(g.FrequencyMilliHz, 12345);
  EXPECT_EQ(g.Value1, 1);
  EXPECT_EQ(g.Value2, 2);
  EXPECT_EQ(g.Flag, 1);
}

TEST_F(SimBoxWireTest, ReadsDoubledEscapesAndResynchronisesOnALoneOne) {
  Send({0x1B, 0xFF, 0x2B, 0x1B, 0x1B});  // relay := 0x1B
  EXPECT_EQ(Receive(1), Bytes{1});
  EXPECT_EQ(Box->Box(1).Relay, 0x1B);
  Send({0x1B, 0xFF, 0x1B, 0x1B});  // command 27, which this box does not know
  EXPECT_EQ(Receive(1), Bytes{0});
  // A relay frame that breaks off before its byte; the next frame counts.
  Send({0x1B, 0xFF, 0x2B, 0x1B, 0xFF, 0x02});
  EXPECT_EQ(Receive(3), (Bytes{1, 0, 100}));
  EXPECT_EQ(Box->Box(1).Relay, 0x1B);
  const auto requests = Box->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].Command, 0x1B);
  EXPECT_EQ(requests[2].Command, 2);
  EXPECT_EQ(requests[2].Box, 1);
}

TEST_F(SimBoxWireTest, AddressesReachTheirBoxAndBroadcastsGetNoReply) {
  Box->SetBox(8, 2, 9, 7);
  Send({0x1B, 0x80, 0x01});
  EXPECT_EQ(Receive(3), (Bytes{1, 2, 9}));
  Send({0x1B, 0xFE, 0x01});  // box 2 is not there
  EXPECT_TRUE(Receive(3, 30).empty());
  Send({0x1B, 0x00, 0x2F, 0x00, 0x64});
  EXPECT_TRUE(Receive(1, 30).empty());
  EXPECT_EQ(Box->TimeBase(), 100);
  Send({0x1B, 0xFF, 0x00});  // reset: no reply either
  EXPECT_TRUE(Receive(1, 30).empty());
  EXPECT_EQ(Box->Box(1).Resets, 1);
  Send({0x1B, 0x80, 0x0D, 0x00});  // disable box 8
  EXPECT_TRUE(Receive(1, 30).empty());
  EXPECT_FALSE(Box->Box(8).Enabled);
}

TEST_F(SimBoxWireTest, FaultsChangeWhatComesBack) {
  const Bytes version = {0x1B, 0xFF, 0x02};
  Box->InjectFault(sim::TReplyFault::Drop);
  Send(version);
  EXPECT_TRUE(Receive(3, 30).empty());
  Box->InjectFault(sim::TReplyFault::StatusZero);
  Send(version);
  EXPECT_EQ(Receive(3), (Bytes{0, 0, 100}));
  Box->InjectFault(sim::TReplyFault::Corrupt);
  Send(version);
  EXPECT_EQ(Receive(3), (Bytes{1, 0x5A, 100 ^ 0x5A}));
  Box->InjectFault(sim::TReplyFault::Delay, 1, 80);
  Send(version);
  EXPECT_TRUE(Receive(3, 30).empty()) << "not yet";
  EXPECT_EQ(Receive(3, 500), (Bytes{1, 0, 100}));
  Box->InjectFault(sim::TReplyFault::Drop, -1);
  Send(version);
  Send(version);
  EXPECT_TRUE(Receive(3, 30).empty());
  Box->ClearFaults();
  Send(version);
  EXPECT_EQ(Receive(3), (Bytes{1, 0, 100}));
  EXPECT_EQ(Box->RepliesSent(), 4) << "dropped ones do not count";

  Box->SetSplitReplies(true);
  Send({0x1B, 0xFF, 0x01});
  uint8_t r[9];
  int got;
  for (uint8_t expected : {1, 1, 1}) {
    ASSERT_EQ(Host->Read(r, 9, got, 100), THidIo::Ok);
    EXPECT_EQ(r[1], 1) << "one byte per report";
    EXPECT_EQ(r[2], expected);
  }
  Box->SendUnsolicited({9, 8, 7});
  EXPECT_EQ(Receive(3), (Bytes{9, 8, 7}));
  Box->StartStream(2);
  EXPECT_EQ(Receive(5, 200).size(), 5u);
  Box->StopStream();
}

TEST_F(SimBoxWireTest, ReadsBackPositionsAndKeepsWhatItWasTold) {
  Box->SetPositionA(1, -2, 0x1B1B);
  Send({0x1B, 0xFF, 0x5A});
  EXPECT_EQ(Receive(5), (Bytes{1, 0xFF, 0xFE, 0x1B, 0x1B}));
  Send({0x1B, 0xFF, 0x5C, 0x01, 0x00, 0xFF, 0x9C});
  EXPECT_EQ(Receive(1), Bytes{1});
  EXPECT_EQ(Box->Box(1).PositionAX, 256);
  EXPECT_EQ(Box->Box(1).PositionAY, -100);
  Send({0x1B, 0xFF, 0x59, 0x00, 0x19, 0x00});
  Send({0x1B, 0xFF, 0x54, 0x03, 0x07});
  Send({0x1B, 0xFF, 0x37, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(Receive(3).size(), 3u);
  const sim::TSimBoxState b = Box->Box(1);
  EXPECT_EQ(b.StepperDelay, 25);
  EXPECT_EQ(b.CounterSettings[3], 7);
  EXPECT_EQ(b.Frequency, -1);
}

}  // namespace
