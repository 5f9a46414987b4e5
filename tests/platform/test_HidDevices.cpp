// The HID layer: report-id detection for hidraw, and the
// simulated backend that the software apparatus plugs into.
#include "Hid.h"

#include "Stopwatch.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(HidDescriptor, ReportIdsAreFoundAmongTheItems) {
  const Bytes vendorNoIds = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
                             0x75, 0x08, 0x95, 0x08, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0};
  Bytes withId = vendorNoIds;
  withId.insert(withId.begin() + 7, {0x85, 0x01});
  const Bytes longItemHidingAnId = {0xFE, 0x02, 0x10, 0x85, 0x01, 0xC0};
  const Bytes truncated = {0x06, 0x00};
  EXPECT_FALSE(HidDescriptorUsesReportIds(vendorNoIds.data(), vendorNoIds.size()));
  EXPECT_TRUE(HidDescriptorUsesReportIds(withId.data(), withId.size()));
  EXPECT_FALSE(HidDescriptorUsesReportIds(longItemHidingAnId.data(), longItemHidingAnId.size()));
  EXPECT_FALSE(HidDescriptorUsesReportIds(truncated.data(), truncated.size()));
  EXPECT_FALSE(HidDescriptorUsesReportIds(nullptr, 0));
}

// A device that keeps what the host wrote.
class Recorder : public THidSimDevice {
public:
  Recorder(uint16_t pid = 0x4242, uint16_t release = 0x0123) : THidSimDevice(0x1111, pid, release) {}
  std::vector<Bytes> Written() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FWritten;
  }

protected:
  void OutputReport(const uint8_t *r, size_t n) override {
    std::lock_guard<std::mutex> lock(FMutex);
    FWritten.emplace_back(r, r + n);
  }

private:
  std::mutex FMutex;
  std::vector<Bytes> FWritten;
};

class SimHidTest : public ::testing::Test {
protected:
  void SetUp() override { HidUseRealDevices(false); }
};

TEST_F(SimHidTest, PluggedDevicesAreListedAndOpenedOnceAtATime) {
  auto a = std::make_shared<Recorder>(0x4242, 0x0123);
  auto b = std::make_shared<Recorder>(0x4242, 0x0200);  // same product, own path
  THidSimPlug pa(a), pb(b, "sim-hid:named");
  const auto list = HidEnumerate();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Path, pa.Path());
  EXPECT_EQ(list[1].Path, "sim-hid:named");
  EXPECT_TRUE(list[0].Simulated);
  EXPECT_EQ(list[0].Attributes.VendorID, 0x1111);
  EXPECT_EQ(list[1].Attributes.VersionNumber, 0x0200);

  auto h = HidOpen(pa.Path());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Attributes().ProductID, 0x4242);
  EXPECT_FALSE(HidOpen(pa.Path())) << "exclusive";
  h->Close();
  auto again = HidOpen(pa.Path());
  EXPECT_TRUE(again) << "a closed handle frees the path at once";
  EXPECT_EQ(h->Write(Bytes{0, 1}.data(), 2, 10), THidIo::Failed) << "the closed handle stays closed";
  EXPECT_FALSE(HidOpen("sim-hid:nothing"));
}

TEST_F(SimHidTest, UnplugFailsTheHandleAndReplugListsTheDeviceAgain) {
  auto dev = std::make_shared<Recorder>();
  THidSimPlug plug(dev);
  auto h = HidOpen(plug.Path());
  ASSERT_TRUE(h);
  uint8_t buf[9];
  int got = 0;
  std::thread blocked([&] { EXPECT_EQ(h->Read(buf, 9, got, INFINITE), THidIo::Failed); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  dev->Unplug();
  blocked.join();  // the waiting read learns of it
  EXPECT_FALSE(HidPathPresent(plug.Path()));
  EXPECT_TRUE(HidEnumerate().empty());
  EXPECT_EQ(h->Write(Bytes(9, 0).data(), 9, 10), THidIo::Failed);
  dev->Replug();
  EXPECT_TRUE(HidPathPresent(plug.Path()));
  EXPECT_EQ(HidEnumerate().size(), 1u);
  EXPECT_EQ(h->Read(buf, 9, got, 0), THidIo::Failed) << "the old handle stays dead";
  auto fresh = HidOpen(plug.Path());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->Write(Bytes(9, 7).data(), 9, 100), THidIo::Ok);
  EXPECT_EQ(dev->Written().size(), 1u);
}

TEST_F(SimHidTest, ReadsTimeOutAndACancelEndsAWaitAtOnce) {
  auto dev = std::make_shared<Recorder>();
  THidSimPlug plug(dev);
  auto h = HidOpen(plug.Path());
  uint8_t buf[9];
  int got = 0;
  EXPECT_EQ(h->Read(buf, 9, got, 15), THidIo::Timeout);
  THidCancel cancel;
  std::thread blocked([&] { EXPECT_EQ(h->Read(buf, 9, got, INFINITE, &cancel), THidIo::Cancelled); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  cancel.Cancel();
  blocked.join();
  EXPECT_EQ(h->Read(buf, 9, got, INFINITE, &cancel), THidIo::Cancelled) << "a cancel stays";

  // A report longer than the buffer: its length is told, the copy cut.
  dev->InputReport(Bytes(12, 0xAB));
  EXPECT_EQ(h->Read(buf, 9, got, 100), THidIo::Ok);
  EXPECT_EQ(got, 12);
}

TEST_F(SimHidTest, InputBuffersKeepTheNewestReports) {
  auto dev = std::make_shared<Recorder>();
  THidSimPlug plug(dev);
  auto h = HidOpen(plug.Path());
  EXPECT_FALSE(h->SetNumInputBuffers(1));
  EXPECT_FALSE(h->SetNumInputBuffers(513));
  ASSERT_TRUE(h->SetNumInputBuffers(4));
  for (uint8_t i = 0; i < 10; ++i) dev->InputReport(Bytes{0, 1, i});
  EXPECT_EQ(dev->PendingInputReports(), 4);
  uint8_t buf[3];
  int got;
  ASSERT_EQ(h->Read(buf, 3, got, 0), THidIo::Ok);
  EXPECT_EQ(buf[2], 6) << "the oldest went";
  h->FlushQueue();
  EXPECT_EQ(h->Read(buf, 3, got, 0), THidIo::Timeout);
  dev->InputReport(Bytes{0, 1, 1}, 200);  // not arrived yet: a flush leaves it
  h->FlushQueue();
  EXPECT_EQ(dev->PendingInputReports(), 1);
}

TEST_F(SimHidTest, ReportsArePacedByTheInterval) {
  auto dev = std::make_shared<Recorder>();
  THidSimPlug plug(dev);
  auto h = HidOpen(plug.Path());
  dev->SetReportInterval(20);
  Stopwatch sw;
  for (uint8_t i = 0; i < 3; ++i) dev->InputReport(Bytes{0, 1, i});
  uint8_t buf[3];
  int got;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(h->Read(buf, 3, got, 1000), THidIo::Ok);
  EXPECT_GE(sw.Ms(), 39) << "three reports take two intervals";
  Stopwatch out;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(h->Write(Bytes(9, 0).data(), 9, 1000), THidIo::Ok);
  EXPECT_GE(out.Ms(), 39);
}

TEST_F(SimHidTest, StalledWritesTimeOutOrHangUntilLifted) {
  auto dev = std::make_shared<Recorder>();
  THidSimPlug plug(dev);
  auto h = HidOpen(plug.Path());
  const Bytes r(9, 1);
  dev->SetWriteStall(THidWriteStall::Timeout);
  Stopwatch sw;
  EXPECT_EQ(h->Write(r.data(), 9, 30), THidIo::Timeout);
  EXPECT_GE(sw.Ms(), 29);
  THidCancel cancel;
  std::thread c([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel.Cancel();
  });
  EXPECT_EQ(h->Write(r.data(), 9, INFINITE, &cancel), THidIo::Cancelled);
  c.join();

  dev->SetWriteStall(THidWriteStall::Hang);
  THidCancel deaf;
  THidIo result = THidIo::Failed;
  std::thread w([&] { result = h->Write(r.data(), 9, 10, &deaf); });
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  deaf.Cancel();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(dev->WritesInProgress(), 1) << "neither time-out nor cancel ends a hang";
  dev->SetWriteStall(THidWriteStall::None);
  w.join();
  EXPECT_EQ(result, THidIo::Cancelled) << "once let go, the write sees its cancel";
  EXPECT_TRUE(dev->Written().empty());
}

}  // namespace
