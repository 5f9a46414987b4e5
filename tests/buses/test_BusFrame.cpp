// The bus frame: the probe order of Connect, the pass-through buses with
// the broadcast merge, the trace, and the transport speaking through the
// entry points as an application would.
#include "BusTestSupport.h"

#include "MobileVARIQ.h"
#include "SimBusInterfaces.h"
#include "SimPocketInterface.h"
#include "TempDir.h"
#include "VARIQFlash.h"
#include "XevVARIQ.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

using sim::TSimMobileInterface;
using sim::TSimXevInterface;

// ===========================================================================
// Probe order
// ===========================================================================

struct ProbeCase {
  const char *what;
  std::vector<uint16_t> present;  // product ids of the plugged devices
  std::vector<std::string> asked;  // families built and asked, in order
  int pid;                         // what Connect returns
};

TEST_F(BusTest, ConnectTriesTheFamiliesInOrderAndKeepsTheFirstThatAnswers) {
  const std::vector<std::string> all = {"Pocket",   "Mobile",   "Xev 1080", "Xev 1081",
                                        "Xev 1090", "Xev 10A0", "Xev 10B0", "Network"};
  const std::vector<ProbeCase> cases = {
      {"nothing there: every family asked, no bus", {}, all, 0},
      {"a Pocket interface", {0x1010}, {"Pocket"}, 0x1010},
      {"a Mobile interface", {0x1020}, {"Pocket", "Mobile"}, 0x1020},
      {"only 0x10A0: five families built and freed first", {0x10A0},
       {"Pocket", "Mobile", "Xev 1080", "Xev 1081", "Xev 1090", "Xev 10A0"}, 0x10A0},
      {"the last Xev", {0x10B0}, {"Pocket", "Mobile", "Xev 1080", "Xev 1081", "Xev 1090", "Xev 10A0", "Xev 10B0"}, 0x10B0},
      {"a Network interface: asked last", {0x2020}, all, 0x2020},
      {"Pocket before Network", {0x2020, 0x1010}, {"Pocket"}, 0x1010},
      {"Mobile before Xev whatever the plugging order", {0x1080, 0x1020}, {"Pocket", "Mobile"}, 0x1020},
      {"Pocket before Mobile", {0x1020, 0x1010}, {"Pocket"}, 0x1010},
      {"a device of another product", {0x1000}, all, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<THidSimPlug>> plugs;
    for (uint16_t pid : c.present) {
      std::shared_ptr<THidSimDevice> device;
      if (pid == 0x1010)
        device = std::make_shared<sim::TSimPocketInterface>();
      else if (pid == 0x2020)
        device = sim::TSimPocketInterface::Network();
      else
        device = std::make_shared<TSimXevInterface>(pid);
      plugs.push_back(std::make_unique<THidSimPlug>(device));
    }
    std::vector<std::string> asked;
    std::vector<int> pids;
    SetBusProbeObserver([&](const std::string &family, int pid) {
      asked.push_back(family);
      pids.push_back(pid);
    });
    EXPECT_EQ(BusConnect(), c.pid);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(ActiveBus() != nullptr, c.pid != 0);
    // Every family but the last asked gave 0 and was freed.
    for (size_t i = 0; i + 1 < pids.size(); ++i) EXPECT_EQ(pids[i], 0);
    // A second Connect reuses the bus without probing.
    asked.clear();
    EXPECT_EQ(BusConnect(), c.pid);
    if (c.pid != 0) {
      EXPECT_TRUE(asked.empty());
    }
    BusDisconnect();
    EXPECT_EQ(ActiveBus(), nullptr);
  }
}

TEST_F(BusTest, AVanishedFirstDeviceReportsZeroUntilItReturns) {
  auto mobile = Plug(std::make_shared<TSimMobileInterface>(1));
  ASSERT_EQ(BusConnect(), 0x1020);
  TDebugVARIQs *bus = ActiveBus();
  mobile->Unplug();
  // The transport closes the device when it notices; the bus stays.
  static_cast<TMobileVARIQs *>(bus)->Device(1)->Close();
  EXPECT_EQ(BusConnect(), 0);
  EXPECT_EQ(ActiveBus(), bus);
  EXPECT_EQ(Send({0x1B, 0xFF, 0x02}), 0) << "a request to box 1 while it is closed closes the link";
  mobile->Replug();
  EXPECT_EQ(BusConnect(), 0x1020);
  EXPECT_EQ(Send({0x1B, 0xFF, 0x02}), 3);
  EXPECT_EQ(Receive(3), (Bytes{1, 0, 100}));
}

// ===========================================================================
// Mobile bus
// ===========================================================================

TEST_F(BusTest, MobileBoxesTakeTheInterfacesInEnumerationOrder) {
  auto first = Plug(std::make_shared<TSimMobileInterface>(1));
  auto second = Plug(std::make_shared<TSimMobileInterface>(2));
  second->SetBox(2, 1, 1, 222);
  ASSERT_EQ(BusConnect(), 0x1020);
  auto *bus = static_cast<TMobileVARIQs *>(ActiveBus());
  EXPECT_EQ(bus->Device(1)->DevicePath(), first->Path());
  EXPECT_EQ(bus->Device(2)->DevicePath(), second->Path());
  EXPECT_FALSE(bus->DeviceOpen(3));

  EXPECT_EQ(Send({0x1B, 0xFE, 0x02}), 3);
  EXPECT_EQ(Receive(3), (Bytes{1, 0, 222}));
  // An absent box answers the failure status; the link stays.
  EXPECT_EQ(Send({0x1B, 0xFC, 0x02}), 3);
  EXPECT_EQ(Receive(1), (Bytes{0}));
  // An address no box has sends nothing and keeps the addressed box.
  EXPECT_EQ(Send({0x1B, 0x7F, 0x02}), 3);
  EXPECT_EQ(bus->AddressedBox(), -1);
  // The first interface comes back listed after the second: box 1 takes
  // the first in the listing, and box 2 the other on the same Reconnect.
  first->Unplug();
  bus->Device(1)->Close();
  first->Replug();
  EXPECT_EQ(BusConnect(), 0x1020);
  EXPECT_EQ(bus->Device(1)->DevicePath(), second->Path());
  EXPECT_EQ(bus->Device(2)->DevicePath(), first->Path());
}

struct MergeCase {
  uint8_t first, second;  // status of each box's answer
  uint8_t merged;
};

TEST_F(BusTest, MobileBroadcastRecordMergesTheAnswersOfEveryBox) {
  auto first = Plug(std::make_shared<TSimMobileInterface>(1));
  auto second = Plug(std::make_shared<TSimMobileInterface>(2));
  ASSERT_EQ(BusConnect(), 0x1020);
  const std::vector<MergeCase> cases = {
      {1, 1, 0x01}, {0, 1, 0x00}, {1, 0, 0x00}, {0, 0, 0x00},
      {1, 0xFF, 0xFF}, {0xFF, 0, 0xFF}, {7, 1, 0xFF},
  };
  const Bytes record = {0x1B, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0xFF};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.first) << " and " << int(c.second));
    first->SetRecordStatus(c.first);
    second->SetRecordStatus(c.second);
    first->ClearLog();
    second->ClearLog();
    // The second box answers late: until it has, reads give nothing.
    second->InjectFault(sim::TReplyFault::Delay, 1, 80);
    ASSERT_EQ(Send(record), static_cast<int>(record.size()));
    uint8_t b[8];
    Sleep(30);
    EXPECT_EQ(BusRead(b, 1), 0);
    EXPECT_EQ(Receive(1), (Bytes{c.merged}));
    // Each box got the record under its own address.
    ASSERT_TRUE(second->WaitForRequests(1, 500));
    EXPECT_EQ(first->Requests().at(0).Address, 0xFF);
    EXPECT_EQ(second->Requests().at(0).Address, 0xFE);
  }
}

TEST_F(BusTest, MobileBroadcastsOtherThanRecordsReachTheRunOfOpenBoxesWithoutReply) {
  auto first = Plug(std::make_shared<TSimMobileInterface>(1));
  auto second = Plug(std::make_shared<TSimMobileInterface>(2));
  ASSERT_EQ(BusConnect(), 0x1020);
  EXPECT_EQ(Send({0x1B, 0x00, 47, 0x00, 100}), 5);
  ASSERT_TRUE(second->WaitForRequests(1, 500));
  EXPECT_EQ(first->TimeBase(), 100);
  EXPECT_EQ(second->TimeBase(), 100);
  EXPECT_EQ(second->Requests().at(0).Address, 0x00);
  EXPECT_TRUE(Receive(1, 50).empty());
}

// ===========================================================================
// Xev bus
// ===========================================================================

TEST_F(BusTest, XevServesBoxOneAndAnswersTheOthersWithFailure) {
  auto xev = Plug(std::make_shared<TSimXevInterface>(0x1090, 0x0105));
  ASSERT_EQ(BusConnect(), 0x1090);
  auto *bus = static_cast<TXevVARIQs *>(ActiveBus());

  EXPECT_EQ(Send({0x1B, 0xFC, 0x02}), 3) << "box 3 is accepted";
  EXPECT_EQ(Receive(1), (Bytes{0}));
  EXPECT_EQ(xev->RequestCount(), 0u);

  EXPECT_EQ(Send({0x1B, 0xFF, 0x02}), 3);
  EXPECT_EQ(Receive(3), (Bytes{1, 0, 100}));

  // The loader's raw bytes: the frame without ESC and address.
  xev->ClearLog();
  EXPECT_EQ(Send({0x1B, 0x01, ':', '0', '0'}), 5);
  EXPECT_EQ(xev->ReceivedBytes(), (Bytes{':', '0', '0'}));

  // The local identification answers without the device, until the next
  // request to box 1 clears it.
  bus->SetLocalIdentify(true);
  EXPECT_EQ(Receive(3), (Bytes{0x01, 0x20, 1}));
  EXPECT_EQ(Send({0x1B, 0xFF, 0x02}), 3);
  EXPECT_EQ(Receive(3), (Bytes{1, 0, 100}));

  // Broadcasts go to the device and are not answered.
  EXPECT_EQ(Send({0x1B, 0x00, 47, 0x00, 50}), 5);
  EXPECT_TRUE(Receive(1, 50).empty());

  xev->Unplug();
  bus->Device(1)->Close();
  EXPECT_EQ(Send({0x1B, 0xFF, 0x02}), 0);
  EXPECT_EQ(Send({0x1B, 0x00, 47, 0x00, 50}), 0);
  EXPECT_EQ(Send({0x1B, 0xFE, 0x02}), 3);
}

// ===========================================================================
// The transport through the entry points
// ===========================================================================

TEST_F(BusTest, TheTransportSpeaksThroughTheBusesWhenItHasALibraryName) {
  auto first = Plug(std::make_shared<TSimMobileInterface>(1));
  first->SetBox(1, 13, 1, 303);
  TVARIQFlash link(nullptr);
  link.SetCommPort("USB");
  ASSERT_TRUE(link.IsOpen());
  EXPECT_TRUE(link.LibraryConnected());
  EXPECT_EQ(link.GetConnectedPID(), 0x1020);
  EXPECT_EQ(link.IdentifyBox(1), 7);
  EXPECT_EQ(link.GetFirmwareVersion(1), 303);
  EXPECT_EQ(link.GetFirmwareVersion(2), -1) << "no second box";
  link.SetTimeBase(0.05);
  ASSERT_TRUE(first->WaitForRequests(4, 500));
  EXPECT_EQ(first->TimeBase(), 50);
  link.Close();
  EXPECT_EQ(ActiveBus(), nullptr) << "closing the link frees the bus";
}

// ===========================================================================
// Trace
// ===========================================================================

// A listener at the trace socket that collects what arrives.
class TraceListener {
public:
  explicit TraceListener(const std::string &path) {
    FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ::unlink(path.c_str());
    EXPECT_EQ(::bind(FFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(FFd, 4), 0);
  }
  ~TraceListener() {
    for (int fd : FPeers) ::close(fd);
    ::close(FFd);
  }
  // What arrived within timeoutMs, over every connection (each bus built
  // while Connect probes connects anew).
  std::string Take(size_t want, int timeoutMs = 500) {
    std::string got;
    while (got.size() < want) {
      std::vector<pollfd> fds = {{FFd, POLLIN, 0}};
      for (int fd : FPeers) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) break;
      if (fds[0].revents & POLLIN) FPeers.push_back(::accept(FFd, nullptr, nullptr));
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        char b[256];
        const ssize_t n = ::read(fds[i].fd, b, sizeof b);
        if (n > 0) got.append(b, static_cast<size_t>(n));
      }
    }
    return got;
  }

private:
  int FFd = -1;
  std::vector<int> FPeers;
};

class BusTraceTest : public BusTest {
protected:
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", FDir.Path().c_str(), 1);
    setenv("RIZU_BUS_TRACE", "trace-test", 1);
    BusTest::SetUp();
  }
  void TearDown() override {
    BusTest::TearDown();
    unsetenv("RIZU_BUS_TRACE");
    unsetenv("XDG_RUNTIME_DIR");
  }
  TempDir FDir;
};

TEST_F(BusTraceTest, RequestsAndRepliesReachAListenerAsTaggedRecords) {
  const std::string path = BusTracePath();
  ASSERT_EQ(path, FDir.Path() + "/variq/trace-test");
  TraceListener listener(path);
  auto xev = Plug(std::make_shared<TSimXevInterface>(0x1080));
  ASSERT_EQ(BusConnect(), 0x1080);
  ASSERT_TRUE(ActiveBus()->Tracing());
  EXPECT_EQ(Send({0x1B, 0xFF, 0x02}), 3);
  EXPECT_EQ(Receive(3), (Bytes{1, 0, 100}));
  const std::string want = std::string("TXX:\x1B\xFF\x02", 7) + std::string("RXX:\x01\x00\x64", 7);
  EXPECT_EQ(listener.Take(want.size()), want);
}

TEST_F(BusTraceTest, WithoutAListenerNothingIsTracedAndTheBusWorks) {
  auto xev = Plug(std::make_shared<TSimXevInterface>(0x1080));
  ASSERT_EQ(BusConnect(), 0x1080);
  EXPECT_FALSE(ActiveBus()->Tracing());
  EXPECT_EQ(Send({0x1B, 0xFF, 0x02}), 3);
  EXPECT_EQ(Receive(3), (Bytes{1, 0, 100}));
}

TEST_F(BusTraceTest, AListenerThatDoesNotReadNeverBlocksTheBus) {
  TraceListener listener(BusTracePath());
  auto xev = Plug(std::make_shared<TSimXevInterface>(0x1080));
  ASSERT_EQ(BusConnect(), 0x1080);
  ASSERT_TRUE(ActiveBus()->Tracing());
  // Far more than a socket buffer holds; the listener never reads.
  const Bytes big(4096, 0x55);
  for (int i = 0; i < 400; ++i) ActiveBus()->Trace("OXX:", big.data(), static_cast<int>(big.size()));
  EXPECT_EQ(Send({0x1B, 0xFF, 0x02}), 3);
  EXPECT_EQ(Receive(3), (Bytes{1, 0, 100}));
}

}  // namespace
