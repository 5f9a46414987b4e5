// The transport: report framing, property writers, the interface library,
// and the HID link with its reader and writer threads against simulated
// devices.
#include "USBSerial.h"

#include "Clock.h"
#include "LinkTestSupport.h"

#include <deque>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

// ===========================================================================
// Report framing
// ===========================================================================

struct FramingCase {
  const char *what;
  int size;
  Bytes data;
  std::vector<Bytes> reports;  // bytes 1.. of each report that matter
};

TEST(ReportFraming, SenderUsesRawReportsOnlyWhenTheFirstByteCannotBeACount) {
  const std::vector<FramingCase> cases = {
      {"no bytes: one counted report with count 0", 8, {}, {{0}}},
      {"8 bytes, first 8 or more: one raw report", 8, {8, 1, 2, 3, 4, 5, 6, 7}, {{8, 1, 2, 3, 4, 5, 6, 7}}},
      {"8 bytes, first below 8: counted 7 and 1", 8, {7, 1, 2, 3, 4, 5, 6, 0x55},
       {{7, 7, 1, 2, 3, 4, 5, 6}, {1, 0x55}}},
      {"short frame", 8, {0x1B, 0xFF, 0x01}, {{3, 0x1B, 0xFF, 0x01}}},
      {"9 bytes: raw 8, then counted 1", 8, {200, 1, 2, 3, 4, 5, 6, 7, 8}, {{200, 1, 2, 3, 4, 5, 6, 7}, {1, 8}}},
      {"7 bytes starting high: fewer than S left, counted", 8, {0xFF, 1, 2, 3, 4, 5, 6}, {{7, 0xFF, 1, 2, 3, 4, 5, 6}}},
      {"16 high bytes: two raw reports", 8, Bytes(16, 0x80), {Bytes(8, 0x80), Bytes(8, 0x80)}},
      {"32-byte reports", 32, Bytes(33, 40), {Bytes(32, 40), {1, 40}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const auto reports = FrameReports(c.data.data(), static_cast<int>(c.data.size()), c.size);
    ASSERT_EQ(reports.size(), c.reports.size());
    for (size_t i = 0; i < reports.size(); ++i) {
      EXPECT_EQ(reports[i][0], 0) << "report id";
      for (size_t j = 0; j < c.reports[i].size(); ++j) EXPECT_EQ(reports[i][1 + j], c.reports[i][j]) << i << "/" << j;
    }
  }
}

TEST(ReportFraming, ReceiverTakesByteOneAsCountBelowSizeElseAllBytesAsData) {
  struct Case {
    int size;
    uint8_t byte1;
    int count, offset;
  } cases[] = {{8, 8, 8, 1}, {8, 255, 8, 1}, {8, 0, 0, 2}, {8, 5, 5, 2}, {8, 7, 7, 2}, {32, 31, 31, 2}, {32, 32, 32, 1}};
  for (const auto &c : cases) {
    THidReport r{};
    r[1] = c.byte1;
    int offset = -1;
    EXPECT_EQ(ReportData(r, c.size, offset), c.count) << int(c.byte1);
    EXPECT_EQ(offset, c.offset) << int(c.byte1);
  }
}

TEST(TransportHelpers, TimeoutsWrapWithTheClockAndReleaseNumbersAreBcd) {
  uint32_t now = 0x10;
  SetMillisecondSource([&] { return now; });
  EXPECT_TRUE(HasTimedOut(0xFFFFFFF0u, 31));   // 32 ms passed across the wrap
  EXPECT_FALSE(HasTimedOut(0xFFFFFFF0u, 32));  // "greater than", not "at least"
  EXPECT_FALSE(HasTimedOut(0x10, 0));
  ResetClockSources();
  EXPECT_EQ(BcdToDecimal(0x0103), 103);
  EXPECT_EQ(BcdToDecimal(0x1234), 1234);
  EXPECT_EQ(BcdToDecimal(0x0000), 0);
}

// ===========================================================================
// Component state and properties
// ===========================================================================

TEST(TransportComponent, PublishesItsPropertiesInDeclaredOrder) {
  std::vector<AnsiString> names;
  for (const TPropInfo *p : GetPropList(TUSBSerial::StaticClassInfo())) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<AnsiString>{"Name", "Tag", "AutoPort", "CommPort", "USB", "FullDuplex", "UseThreads",
                                            "DLLName", "Baudrate", "PID", "OnDevNodesChanged"}));
  TUSBSerial t(nullptr);
  EXPECT_EQ(GetPropInfo(&t, "UseThreads")->Default, 1);
  EXPECT_EQ(GetPropInfo(&t, "OnDevNodesChanged")->Kind(), tkMethod);
  EXPECT_EQ(GetOrdProp(&t, *GetPropInfo(&t, "Baudrate")), 38400);
  EXPECT_EQ(GetOrdProp(&t, *GetPropInfo(&t, "PID")), -1);
  // A new component names no port and stays closed.
  EXPECT_EQ(t.CommPort(), "COMx");
  EXPECT_FALSE(t.IsOpen());
  EXPECT_EQ(t.GetConnectedPID(), 0);
  EXPECT_EQ(t.Read(nullptr, 10), 0);
  t.Write("x", 1);  // nothing open: nothing happens
}

TEST(TransportComponent, CommPortNamesSelectTheLink) {
  HidUseRealDevices(false);
  TUSBSerial t(nullptr);
  struct Case {
    const char *name;
    bool usb;
  } cases[] = {{"USB", true}, {"COM0", true}, {"COM3", false}, {"usb", true}, {"COM10", false}};
  for (const auto &c : cases) {
    SetStrProp(&t, *GetPropInfo(&t, "CommPort"), c.name);
    EXPECT_EQ(t.USB(), c.usb) << c.name;
  }
  t.SetUSB(true);
  EXPECT_EQ(t.CommPort(), "USB");
  t.SetUSB(false);
  EXPECT_EQ(t.CommPort(), "");
}

// ===========================================================================
// The interface library
// ===========================================================================

namespace fakelib {
int32_t Pid = 0x1010;
int Connects = 0, Disconnects = 0;
Bytes Written;
int32_t WriteResult = 1;
std::deque<uint8_t> ToRead;
int32_t ReadLie = 0;  // added to what Read reports
std::vector<int32_t> TxD;

int32_t Connect() {
  ++Connects;
  return Pid;
}
void Disconnect() { ++Disconnects; }
int32_t Write(const uint8_t *b, int32_t n) {
  Written.insert(Written.end(), b, b + n);
  return WriteResult;
}
int32_t Read(uint8_t *b, int32_t n) {
  int32_t k = 0;
  while (k < n && !ToRead.empty()) {
    b[k++] = ToRead.front();
    ToRead.pop_front();
  }
  return k + ReadLie;
}
void SetTxD(int32_t ms) { TxD.push_back(ms); }

void Reset() {
  Pid = 0x1010;
  Connects = Disconnects = 0;
  Written.clear();
  WriteResult = 1;
  ToRead.clear();
  ReadLie = 0;
  TxD.clear();
}
}  // namespace fakelib

class LibraryTest : public ::testing::Test {
protected:
  void SetUp() override {
    HidUseRealDevices(false);
    fakelib::Reset();
    TInterfaceLibrary lib;
    lib.Connect = fakelib::Connect;
    lib.Disconnect = fakelib::Disconnect;
    lib.Write = fakelib::Write;
    lib.Read = fakelib::Read;
    lib.SetTxDDelay = fakelib::SetTxD;
    RegisterInterfaceLibrary("FakeBus.dll", lib);
    lib.SetTxDDelay = nullptr;
    RegisterInterfaceLibrary("Partial.dll", lib);
  }
  void TearDown() override {
    UnregisterInterfaceLibrary("FakeBus.dll");
    UnregisterInterfaceLibrary("Partial.dll");
  }
};

TEST_F(LibraryTest, BindsOnlyARegisteredNameWithAllFiveEntryPoints) {
  TUSBSerial t(nullptr);
  t.SetDLLName("Partial.dll");
  EXPECT_FALSE(t.LibraryBound());
  t.SetDLLName("NoSuch.dll");
  EXPECT_FALSE(t.LibraryBound());
  t.SetDLLName("FAKEBUS.DLL");  // file names ignore case
  EXPECT_TRUE(t.LibraryBound());
  EXPECT_FALSE(t.IsOpen()) << "only a USB link uses the library";
  t.SetCommPort("USB");
  EXPECT_TRUE(t.IsOpen());
  EXPECT_TRUE(t.LibraryConnected());
  EXPECT_EQ(t.GetConnectedPID(), 0x1010);
  EXPECT_EQ(t.DevicePath(), "");
  EXPECT_FALSE(t.DeviceStillThere());
  t.SetDLLName("");  // closes, frees, reopens on devices (none here)
  EXPECT_EQ(fakelib::Disconnects, 1);
  EXPECT_FALSE(t.IsOpen());
}

TEST_F(LibraryTest, CarriesExactlyTheBytesAndClosesWhenAWriteFails) {
  TUSBSerial t(nullptr);
  t.SetDLLName("FakeBus.dll");
  t.SetCommPort("USB");
  ASSERT_TRUE(t.IsOpen());
  const Bytes frame = {0x1B, 0xFF, 0x1B, 0x1B, 0x00, 0x07, 0x08, 0x09, 0x0A, 0x0B};
  t.Write(frame.data(), static_cast<int>(frame.size()));
  t.Write(frame.data(), 0);  // nothing for the library
  EXPECT_EQ(fakelib::Written, frame) << "never framed into reports";

  fakelib::ToRead = {1, 2, 3};
  fakelib::ReadLie = 100;  // a library that claims more than it may
  uint8_t buf[2];
  EXPECT_EQ(t.Read(buf, 2), 2);
  fakelib::ReadLie = -5;
  EXPECT_EQ(t.Read(buf, 2), 0);

  t.SetTxDDelay(7);
  EXPECT_EQ(fakelib::TxD, std::vector<int32_t>{7});

  // A device-tree change asks the library again and tells the owner.
  int fired = 0;
  t.OnDevNodesChanged = TNotifyEvent([&](TObject *) { ++fired; });
  fakelib::Pid = 0x1020;
  DispatchDeviceChange();
  EXPECT_EQ(fakelib::Connects, 2);
  EXPECT_EQ(t.GetConnectedPID(), 0x1020);
  EXPECT_EQ(fired, 1);

  fakelib::WriteResult = 0;
  t.Write(frame.data(), 3);
  EXPECT_FALSE(t.IsOpen());
  EXPECT_EQ(fakelib::Disconnects, 1);
}

// ===========================================================================
// HID link against simulated devices
// ===========================================================================

class TransportTest : public SimBoxTest {
protected:
  // Waits until the device's queue is empty: the reader has taken every
  // report, though the last one may still be on its way into the ring.
  void WaitDelivered() { ASSERT_TRUE(Box->WaitInputDrained(10000)); }
  // Waits until the transport's ring holds a report.
  static bool WaitPending(const TUSBSerial &t) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!t.IsInputPending() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return t.IsInputPending();
  }
  static Bytes Report(std::initializer_list<uint8_t> bytes) {
    Bytes r(9, 0);
    size_t i = 0;
    for (uint8_t b : bytes) r[i++] = b;
    return r;
  }
};

class CountingBox : public sim::TSimInterfaceBox {
public:
  using sim::TSimInterfaceBox::TSimInterfaceBox;
  std::atomic<int> StringReads{0};

protected:
  bool IndexedString(int index, std::vector<uint8_t> &text) override {
    if (index == 255) ++StringReads;
    text = {'V', 0};
    return true;
  }
};

TEST_F(TransportTest, OpensTheDeviceOfTheConfiguredVendorAndProduct) {
  TUSBSerial t(nullptr);
  t.SetCommPort("USB");
  EXPECT_FALSE(t.IsOpen()) << "PID -1 matches no device";
  t.SetPID(0x1100);
  EXPECT_FALSE(t.IsOpen()) << "no device of that product";
  t.SetPID(0x1000);
  ASSERT_TRUE(t.IsOpen());
  EXPECT_EQ(t.DevicePath(), Plug->Path());
  EXPECT_EQ(t.DeviceVersion(), 104);
  EXPECT_EQ(t.GetConnectedPID(), 0x1000);
  EXPECT_TRUE(t.HasReadThread() && t.HasWriteThread());
  EXPECT_TRUE(t.DeviceStillThere());
  t.Close();
  EXPECT_FALSE(t.IsOpen());
  EXPECT_EQ(t.DevicePath(), "");
  EXPECT_FALSE(Box->IsOpenByHost());

  // Another maker's device with the same product id is not ours.
  auto foreign = std::make_shared<CountingBox>(0x1000, 0x0104);
  sim::TSimPlug foreignPlug(foreign);
  SetHidConfiguredVendorId(HidConfiguredVendorId() ^ 0x5555);
  t.Open();
  EXPECT_FALSE(t.IsOpen());
  SetHidConfiguredVendorId(HidConfiguredVendorId() ^ 0x5555);
}

TEST_F(TransportTest, OldDevicesGetTheirStringReadOnceAfterOpening) {
  struct Case {
    uint16_t pid, release;
    int reads;
  } cases[] = {{0x1000, 0x0103, 1}, {0x2000, 0x0099, 1}, {0x1000, 0x0104, 0}, {0x1100, 0x0100, 0}};
  Plug.reset();
  for (const auto &c : cases) {
    auto dev = std::make_shared<CountingBox>(c.pid, c.release);
    sim::TSimPlug plug(dev);
    TUSBSerial t(nullptr);
    t.SetPID(c.pid);
    t.SetCommPort("USB");
    ASSERT_TRUE(t.IsOpen());
    EXPECT_EQ(dev->StringReads.load(), c.reads) << std::hex << c.pid << " " << c.release;
  }
  Plug = std::make_unique<sim::TSimPlug>(Box);
}

class SkipFirst : public TUSBSerial {
public:
  using TUSBSerial::TUSBSerial;
  AnsiString Skip;
  bool PathInUse(const AnsiString &path) override { return path == Skip; }
};

TEST_F(TransportTest, EachLinkGetsADeviceOfItsOwnAndPathInUseSkipsOne) {
  auto second = std::make_shared<sim::TSimInterfaceBox>(0x1000, 0x0200);
  sim::TSimPlug secondPlug(second);
  TUSBSerial a(nullptr), b(nullptr), c(nullptr);
  for (TUSBSerial *t : {&a, &b, &c}) {
    t->SetPID(0x1000);
    t->SetCommPort("USB");
  }
  EXPECT_TRUE(a.IsOpen());
  EXPECT_TRUE(b.IsOpen());
  EXPECT_NE(a.DevicePath(), b.DevicePath()) << "opening is exclusive";
  EXPECT_FALSE(c.IsOpen()) << "both devices are taken";
  a.Close();
  b.Close();

  SkipFirst s(nullptr);
  s.Skip = Plug->Path();
  s.SetPID(0x1000);
  s.SetCommPort("USB");
  ASSERT_TRUE(s.IsOpen());
  EXPECT_EQ(s.DevicePath(), secondPlug.Path());
  EXPECT_EQ(s.DeviceVersion(), 200);
}

TEST_F(TransportTest, WritesGoOutInTheReportFraming) {
  TUSBSerial t(nullptr);
  t.SetPID(0x1000);
  t.SetCommPort("USB");
  ASSERT_TRUE(t.IsOpen());
  const Bytes raw = {8, 1, 2, 3, 4, 5, 6, 7};
  const Bytes low = {7, 1, 2, 3, 4, 5, 6, 0x42};
  t.Write(raw.data(), 8);
  t.Write(low.data(), 8);
  t.Write(nullptr, 0);
  const auto reports = Box->OutputReports();
  ASSERT_EQ(reports.size(), 4u);
  for (const auto &r : reports) EXPECT_EQ(r.size(), 9u) << "report id and 8 bytes";
  EXPECT_EQ(reports[0], (Bytes{0, 8, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Bytes(reports[1].begin(), reports[1].begin() + 9), (Bytes{0, 7, 7, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(reports[2][1], 1);
  EXPECT_EQ(reports[2][2], 0x42);
  EXPECT_EQ(reports[3][0], 0);
  EXPECT_EQ(reports[3][1], 0) << "a write of no bytes is one report with count 0";
}

TEST_F(TransportTest, ReadsHandOutAtMostOneReportPerCall) {
  TUSBSerial t(nullptr);
  t.SetPID(0x1000);
  t.SetCommPort("USB");
  ASSERT_TRUE(t.IsOpen());
  Box->InputReport(Report({0, 9, 1, 2, 3, 4, 5, 6, 7}));  // raw: 8 bytes
  Box->InputReport(Report({0, 0}));                       // count 0: none
  Box->InputReport(Report({0, 3, 0xA, 0xB, 0xC}));
  Box->InputReport(Report({0, 2, 0xD, 0xE}));
  WaitDelivered();
  uint8_t buf[64];
  EXPECT_EQ(t.Read(buf, 64), 8);
  EXPECT_EQ(Bytes(buf, buf + 8), (Bytes{9, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(t.Read(buf, 64), 0);
  EXPECT_EQ(t.Read(buf, 2), 2);
  EXPECT_EQ(t.Read(buf + 2, 64), 1) << "the rest of the same report";
  EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{0xA, 0xB, 0xC}));
  EXPECT_EQ(t.Read(buf, 64), 2);
  EXPECT_EQ(t.Read(buf, 64), 0) << "nothing left: returns after its short wait";
}

TEST_F(TransportTest, ShortAndLongReportsAreNeverHandedOutAsData) {
  TUSBSerial t(nullptr);
  t.SetPID(0x1000);
  t.SetCommPort("USB");
  ASSERT_TRUE(t.IsOpen());
  Box->InputReport(Bytes{0, 3, 0x66, 0x66});          // short
  Box->InputReport(Bytes(12, 0x77));                  // long
  Box->InputReport(Report({0, 2, 0x11, 0x22}));       // whole
  WaitDelivered();
  uint8_t buf[16];
  ASSERT_EQ(t.Read(buf, 16), 2);
  EXPECT_EQ(buf[0], 0x11);
  EXPECT_EQ(t.Read(buf, 16), 0);
}

TEST_F(TransportTest, RingHolds255ReportsAndTheReaderWaitsUntilOneIsTaken) {
  TUSBSerial t(nullptr);
  t.SetPID(0x1000);
  t.SetCommPort("USB");
  ASSERT_TRUE(t.IsOpen());
  int sent = 0;
  auto send = [&](int n) {
    for (int i = 0; i < n; ++i, ++sent) Box->InputReport(Report({0, 1, static_cast<uint8_t>(sent)}));
  };
  send(100);
  WaitDelivered();
  send(100);
  WaitDelivered();
  send(60);  // 255 fit; 5 stay with the device
  ASSERT_TRUE(Box->WaitInputDrained(10000, 5));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(Box->PendingInputReports(), 5) << "a full ring takes nothing more";
  uint8_t b = 0xFF;
  ASSERT_EQ(t.Read(&b, 1), 1);
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(Box->WaitInputDrained(10000, 4)) << "one slot free: the reader goes on";
  for (int i = 1; i < 256; ++i) {
    // The device's queue shrinks as the reader takes a report, a moment
    // before the report is in the ring.
    ASSERT_TRUE(WaitPending(t)) << i;
    ASSERT_EQ(t.Read(&b, 1), 1) << i;
    ASSERT_EQ(b, static_cast<uint8_t>(i)) << "order kept";
  }
}

TEST_F(TransportTest, WriteThrowsStaleInputAwayUnlessFullDuplex) {
  TUSBSerial t(nullptr);
  t.SetPID(0x1000);
  t.SetCommPort("USB");
  ASSERT_TRUE(t.IsOpen());
  uint8_t buf[16];
  const Bytes frame = {0x1B, 0x00, 0x2F};
  for (bool fullDuplex : {false, true}) {
    SCOPED_TRACE(fullDuplex);
    t.SetFullDuplex(fullDuplex);
    // A report taken in part, and one not taken at all. Each is sent once
    // the one before is in the transport's ring: the device's queue may be
    // empty while the reader still holds a report on its way to the ring.
    Box->InputReport(Report({0, 3, 1, 2, 3}));
    ASSERT_TRUE(WaitPending(t));
    ASSERT_EQ(t.Read(buf, 1), 1);
    Box->InputReport(Report({0, 1, 4}));
    ASSERT_TRUE(WaitPending(t));
    t.Write(frame.data(), 3);
    if (fullDuplex) {
      EXPECT_EQ(t.Read(buf, 16), 2);
      EXPECT_EQ(t.Read(buf, 16), 1);
    } else {
      EXPECT_EQ(t.Read(buf, 16), 0);
      EXPECT_FALSE(t.IsInputPending());
    }
  }
}

TEST_F(TransportTest, ATransmitDelayFlushesStaleInputOncePerWrite) {
  auto echo = std::make_shared<EchoDevice>();
  sim::TSimPlug plug(echo);
  TUSBSerial t(nullptr);
  t.SetPID(0x1234);
  t.SetCommPort("USB");
  ASSERT_TRUE(t.IsOpen());
  t.SetFlushSettleTime(30);
  t.SetTxDDelay(20);
  const Bytes bytes = {0x41, 0x42, 0x43};
  t.Write(bytes.data(), 3);
  // The echoes of the first bytes arrive while the later ones go out; they
  // are the reply, not stale input.
  Bytes got;
  uint8_t b;
  for (int i = 0; i < 50 && got.size() < 3; ++i)
    if (t.Read(&b, 1) == 1) got.push_back(b);
  EXPECT_EQ(got, bytes);
}

TEST_F(TransportTest, AWriteTheDeviceDoesNotCompleteEndsAfter500msAndTheWriterIsReplaced) {
  TUSBSerial t(nullptr);
  t.SetPID(0x1000);
  t.SetCommPort("USB");
  ASSERT_TRUE(t.IsOpen());
  Box->SetWriteStall(THidWriteStall::Timeout);
  const Bytes frame(20, 0x90);  // three reports
  Stopwatch sw;
  t.Write(frame.data(), static_cast<int>(frame.size()));
  const int64_t ms = sw.Ms();
  EXPECT_GE(ms, 450);
  EXPECT_LT(ms, 1500);
  EXPECT_TRUE(t.IsOpen()) << "the device is still there";
  EXPECT_TRUE(t.HasWriteThread()) << "a new writer on the same handle";
  EXPECT_TRUE(Box->OutputReports().empty()) << "the rest of that write is dropped";

  Box->SetWriteStall(THidWriteStall::None);
  const Bytes ok = {0x1B, 0x00, 0x2F};
  t.Write(ok.data(), 3);
  ASSERT_EQ(Box->OutputReports().size(), 1u);
  EXPECT_EQ(Box->OutputReports()[0][1], 3);
}

TEST_F(TransportTest, AWriterThatHangsIsGivenUpAndNeverTouchesTheTransportAgain) {
  auto t = std::make_unique<TUSBSerial>(nullptr);
  t->SetPID(0x1000);
  t->SetCommPort("USB");
  ASSERT_TRUE(t->IsOpen());
  Box->SetWriteStall(THidWriteStall::Hang);  // deaf to time-outs and cancels
  const Bytes frame = {0x1B, 0xFF, 0x01};
  Stopwatch sw;
  t->Write(frame.data(), 3);
  const int64_t ms = sw.Ms();
  EXPECT_GE(ms, 550);
  EXPECT_LT(ms, 1500) << "the owner's wait is bounded";
  EXPECT_TRUE(t->IsOpen());
  EXPECT_EQ(Box->WritesInProgress(), 1);
  // Freeing the transport does not wait for the hanging write.
  Stopwatch free;
  t.reset();
  EXPECT_LT(free.Ms(), 500);
  // The device lets go: the old writer finishes on its own, with the
  // transport long gone (the sanitizers would see a touch).
  Box->SetWriteStall(THidWriteStall::None);
  EXPECT_TRUE(Box->WaitWritesIdle(2000));
  EXPECT_TRUE(Box->OutputReports().empty()) << "the handle was closed meanwhile";
}

TEST_F(TransportTest, UnplugClosesTheLinkAndReplugReopensItTellingTheOwnerEachTime) {
  TUSBSerial t(nullptr);
  t.SetPID(0x1000);
  t.SetCommPort("USB");
  ASSERT_TRUE(t.IsOpen());
  std::vector<bool> seen;
  t.OnDevNodesChanged = TNotifyEvent([&](TObject *sender) {
    EXPECT_EQ(sender, &t);
    seen.push_back(t.IsOpen());
  });
  Box->Unplug();
  DispatchDeviceChange();
  EXPECT_FALSE(t.IsOpen());
  DispatchDeviceChange(WM_DEVICECHANGE, 0x8000);  // another device message: ignored
  DispatchDeviceChange(0x0010, DBT_DEVNODES_CHANGED);
  Box->Replug();
  DispatchDeviceChange();
  EXPECT_TRUE(t.IsOpen());
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  // The reopened link works.
  const Bytes identify = {0x1B, 0xFF, 0x01};
  t.Write(identify.data(), 3);
  uint8_t buf[8];
  EXPECT_EQ(t.Read(buf, 8), 3);
  EXPECT_EQ(buf[0], 1);
}

// Unplugged and plugged in again under the same path between two looks of
// the device watcher: no notification comes, the old handle is dead. The
// failing handle makes the link open the device afresh, with and without
// worker threads, so that it never stays open on a dead handle.
TEST_F(TransportTest, ADeviceBackUnderTheSamePathUnnoticedIsOpenedAfreshOnTheFailingHandle) {
  for (bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "worker threads" : "no worker threads");
    TUSBSerial t(nullptr);
    t.SetUseThreads(threads);
    t.SetPID(0x1000);
    t.SetCommPort("USB");
    ASSERT_TRUE(t.IsOpen());
    int notified = 0;
    t.OnDevNodesChanged = TNotifyEvent([&](TObject *) { ++notified; });
    Box->Unplug();
    Box->Replug();
    const Bytes identify = {0x1B, 0xFF, 0x01};
    uint8_t buf[8];
    // The first exchange may be lost with the dead handle; the link stays
    // open and the next ones go through the new handle.
    int got = 0;
    for (int attempt = 0; attempt < 3 && got != 3; ++attempt) {
      t.Write(identify.data(), 3);
      got = 0;
      for (int i = 0; i < 50 && got == 0; ++i) got = t.Read(buf, 8);
      EXPECT_TRUE(t.IsOpen()) << "attempt " << attempt;
    }
    EXPECT_EQ(got, 3);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(notified, 0);
  }
}

TEST_F(TransportTest, ADevicePulledOutDuringAWriteClosesTheLink) {
  TUSBSerial t(nullptr);
  t.SetPID(0x1000);
  t.SetCommPort("USB");
  ASSERT_TRUE(t.IsOpen());
  Box->SetWriteStall(THidWriteStall::Timeout);
  std::thread puller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Box->Unplug();
  });
  const Bytes frame = {0x1B, 0xFF, 0x01};
  Stopwatch sw;
  t.Write(frame.data(), 3);
  puller.join();
  EXPECT_LT(sw.Ms(), 1500);
  EXPECT_FALSE(t.IsOpen());
  EXPECT_FALSE(t.HasReadThread() || t.HasWriteThread());
}

TEST_F(TransportTest, FreeingATransportAfterRemovalJoinsItsThreadsPromptly) {
  const int before = RunningThreadCount();
  auto t = std::make_unique<TUSBSerial>(nullptr);
  t->SetPID(0x1000);
  t->SetCommPort("USB");
  ASSERT_TRUE(t->IsOpen());
  EXPECT_EQ(RunningThreadCount(), before + 2);
  uint8_t b;
  EXPECT_EQ(t->Read(&b, 1), 0);  // the reader waits inside the device
  Box->Unplug();
  Stopwatch sw;
  t.reset();
  EXPECT_LT(sw.Ms(), 300);
  EXPECT_EQ(RunningThreadCount(), before);
}

TEST_F(TransportTest, ADeviceThatNeverStopsSendingCannotHoldAWrite) {
  TUSBSerial t(nullptr);
  t.SetPID(0x1000);
  t.SetCommPort("USB");
  t.SetFlushSettleTime(100);
  ASSERT_TRUE(t.IsOpen());
  Box->StartStream(5);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const Bytes frame = {0x1B, 0x00, 0x2F};
  Stopwatch sw;
  t.Write(frame.data(), 3);
  EXPECT_LT(sw.Ms(), 2500);
  EXPECT_EQ(Box->OutputReports().size(), 1u) << "the frame still goes out";
  Box->StopStream();
}

TEST_F(TransportTest, WithoutThreadsTheLinkReadsAndWritesItself) {
  TUSBSerial t(nullptr);
  t.SetPID(0x1000);
  t.SetCommPort("USB");
  t.SetUseThreads(false);
  ASSERT_TRUE(t.IsOpen());
  EXPECT_FALSE(t.HasReadThread() || t.HasWriteThread());
  Box->InputReport(Report({0, 1, 0x99}));  // stale: flushed by the write
  ASSERT_TRUE(Box->WaitInputDrained(10, 1));
  const Bytes identify = {0x1B, 0xFF, 0x01};
  t.Write(identify.data(), 3);
  uint8_t buf[8];
  int n = 0;
  for (int i = 0; i < 20 && n == 0; ++i) n = t.Read(buf, 8);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(buf[0], 1);
  EXPECT_FALSE(t.IsInputPending());
}

TEST_F(TransportTest, BaudrateDoesNotReopenAUsbLinkButPidDoes) {
  TUSBSerial t(nullptr);
  t.SetPID(0x1000);
  t.SetCommPort("USB");
  ASSERT_TRUE(t.IsOpen());
  Box->InputReport(Report({0, 1, 0x5A}));
  WaitDelivered();
  t.SetBaudrate(9600);
  uint8_t b = 0;
  ASSERT_EQ(t.Read(&b, 1), 1) << "input kept: not reopened";
  EXPECT_EQ(b, 0x5A);
  Box->InputReport(Report({0, 1, 0x5B}));
  WaitDelivered();
  t.SetPID(0x1100);
  EXPECT_FALSE(t.IsOpen());
  t.SetPID(0x1000);
  ASSERT_TRUE(t.IsOpen());
  EXPECT_EQ(t.Read(&b, 1), 0) << "reopened: the old input is gone";
}

TEST(HidapiBackend, EnumeratesWithoutADeviceAndStaysClosed) {
  HidUseRealDevices(true);
  EXPECT_TRUE(InitHIDLibraries());
  const auto devices = HidEnumerate();
  for (const auto &d : devices) EXPECT_FALSE(d.Simulated);
  TUSBSerial t(nullptr);
  t.SetPID(0x7FFE);  // no such product anywhere
  t.SetCommPort("USB");
  EXPECT_FALSE(t.IsOpen());
  EXPECT_EQ(HidOpen("/dev/hidraw-none"), nullptr);
  EXPECT_FALSE(HidPathPresent("/dev/hidraw-none"));
  HidUseRealDevices(false);
}

// The device watcher's thread notices the box arriving and the link opens.
TEST(DeviceWatcherLink, ItsThreadBringsALinkToANewDevice) {
  HidUseRealDevices(false);
  TUSBSerial t(nullptr);
  t.SetPID(0x1000);
  t.SetCommPort("USB");
  ASSERT_FALSE(t.IsOpen());
  int fired = 0;
  t.OnDevNodesChanged = TNotifyEvent([&](TObject *) { ++fired; });
  const int before = RunningThreadCount();
  auto watcher = std::make_unique<TDeviceWatcher>(10, false);
  watcher->Poll();  // the baseline, before the device comes
  watcher->Start();
  EXPECT_EQ(RunningThreadCount(), before + 1);
  auto box = std::make_shared<sim::TSimInterfaceBox>();
  box->SetReportInterval(0);
  sim::TSimPlug plug(box);
  for (int i = 0; i < 100 && !t.IsOpen(); ++i) CheckSynchronize(50);
  EXPECT_TRUE(t.IsOpen());
  EXPECT_GE(fired, 1);
  watcher.reset();
  EXPECT_EQ(RunningThreadCount(), before + 2) << "only the link's threads remain";
}

}  // namespace
