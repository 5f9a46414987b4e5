// The link over a pseudo-terminal pair: the transport on a COM name, the
// port search and the box protocol on COM.
#include "SerialPort.h"
#include "USBSerial.h"
#include "VARIQSerial.h"

#include "LinkTestSupport.h"
#include "Pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

class ComLinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(P.Ok());
    ClearComPortDevices();
    for (int i = 1; i <= 12; ++i) SetComPortDevice("COM" + IntToStr(i), "/nonexistent/com" + IntToStr(i));
    HidUseRealDevices(false);
  }
  void TearDown() override { ClearComPortDevices(); }
  Pty P;
};

TEST_F(ComLinkTest, TheTransportOpensAMappedComPortAndDropsStaleInputOnWrite) {
  SetComPortDevice("COM3", P.Slave());
  TUSBSerial t(nullptr);
  t.SetCommPort("COM3");
  ASSERT_TRUE(t.IsOpen());
  EXPECT_FALSE(t.USB());
  EXPECT_EQ(t.DevicePath(), "COM3");
  EXPECT_EQ(t.GetConnectedPID(), 0);
  EXPECT_FALSE(t.DeviceStillThere());

  P.Send({9, 9, 9});
  t.WaitForInput(1000);
  const Bytes frame = {0x1B, 0xFF, 0x01};
  t.Write(frame.data(), 3);
  EXPECT_EQ(P.Receive(3), frame);
  uint8_t buf[16];
  EXPECT_EQ(t.Read(buf, 16), 0) << "stale input purged";

  t.SetFullDuplex(true);
  P.Send({7});
  t.WaitForInput(1000);
  t.Write(frame.data(), 3);
  EXPECT_EQ(t.Read(buf, 16), 1);
  EXPECT_EQ(buf[0], 7);

  SetComPortDevice("COM10", P.Slave());
  t.SetCommPort("COM10");
  ASSERT_TRUE(t.IsOpen());
  EXPECT_EQ(t.DevicePath(), "\\\\.\\COM10") << "names of five or more characters get the prefix";
}

TEST_F(ComLinkTest, TransmitDelaySendsByteByByte) {
  SetComPortDevice("COM2", P.Slave());
  TUSBSerial t(nullptr);
  t.SetCommPort("COM2");
  ASSERT_TRUE(t.IsOpen());
  t.SetTxDDelay(30);
  const Bytes bytes = {1, 2, 3, 4};
  Stopwatch sw;
  t.Write(bytes.data(), 4);
  EXPECT_GE(sw.Ms(), 85) << "three pauses between four bytes";
  EXPECT_EQ(P.Receive(4), bytes);
}

TEST_F(ComLinkTest, PortSearchStopsAtTheFirstPresentPortOrRestoresTheName) {
  SetComPortDevice("COM4", P.Slave());
  TUSBSerial found(nullptr);
  found.SetAutoPort(true);
  EXPECT_TRUE(found.AutoPort());
  EXPECT_EQ(found.CommPort(), "COM4");
  EXPECT_TRUE(found.IsOpen());
  found.SetCommPort("COM1");
  EXPECT_EQ(found.CommPort(), "COM4") << "fixed while AutoPort is on";
  found.SetUSB(true);
  EXPECT_FALSE(found.USB());
  found.Close();

  SetComPortDevice("COM4", "");
  SetComPortDevice("COM4", "/nonexistent/com4");
  int busy = 0;
  SetBusyCursorHook([&](bool on) { busy += on ? 1 : -10; });
  TUSBSerial lost(nullptr);
  lost.SetAutoPort(true);
  SetBusyCursorHook(nullptr);
  EXPECT_EQ(busy, -9) << "the hourglass went on and off";
  EXPECT_EQ(lost.CommPort(), "COMx") << "the remembered name comes back";
  EXPECT_FALSE(lost.IsOpen());
  EXPECT_TRUE(lost.AutoPort());
  lost.SetAutoPort(false);
  lost.SetCommPort("COM3");
  EXPECT_EQ(lost.CommPort(), "COM3");
}

TEST_F(ComLinkTest, TheBoxProtocolRunsOverAComPortToo) {
  SetComPortDevice("COM1", P.Slave());
  TVARIQSerial v(nullptr);
  v.SetCommPort("COM1");
  ASSERT_TRUE(v.IsOpen());
  std::thread box([&] {
    const Bytes frame = P.Receive(3);
    if (frame == Bytes{0x1B, 0xFF, 0x02}) {
      P.Send({1, 0x01});
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      P.Send({0x2F});
    }
  });
  EXPECT_EQ(v.GetFirmwareVersion(1), 303);
  box.join();
  // Nobody answers: the command fails after its time-out.
  Stopwatch sw;
  EXPECT_EQ(v.GetFirmwareVersion(1), -1);
  EXPECT_GE(sw.Ms(), 100);
}

// Counts the reopenings that the property writers cause.
class CountingSerial : public TUSBSerial {
public:
  using TUSBSerial::TUSBSerial;
  int Opens = 0;
  void Open() override {
    ++Opens;
    TUSBSerial::Open();
  }
};

TEST_F(ComLinkTest, WritersReopenOnlyWhatTheChangeConcerns) {
  SetComPortDevice("COM2", P.Slave());
  struct Case {
    bool usb;
    const char *what;
    std::function<void(CountingSerial &)> change;
    int opens;
  } cases[] = {
      {false, "Baudrate on COM", [](CountingSerial &s) { s.SetBaudrate(9600); }, 1},
      {true, "Baudrate on USB", [](CountingSerial &s) { s.SetBaudrate(9600); }, 0},
      {false, "PID on COM", [](CountingSerial &s) { s.SetPID(0x1100); }, 0},
      {true, "PID on USB", [](CountingSerial &s) { s.SetPID(0x1100); }, 1},
      {false, "UseThreads on COM", [](CountingSerial &s) { s.SetUseThreads(false); }, 0},
      {true, "UseThreads on USB", [](CountingSerial &s) { s.SetUseThreads(false); }, 1},
      {true, "same value", [](CountingSerial &s) { s.SetPID(-1); }, 0},
      {false, "same port", [](CountingSerial &s) { s.SetCommPort("COM2"); }, 0},
      {true, "DLLName on USB", [](CountingSerial &s) { s.SetDLLName("X.DLL"); }, 1},
      {false, "DLLName on COM", [](CountingSerial &s) { s.SetDLLName("X.DLL"); }, 0},
  };
  for (const auto &c : cases) {
    CountingSerial s(nullptr);
    s.SetCommPort(c.usb ? "USB" : "COM2");
    s.Opens = 0;
    c.change(s);
    EXPECT_EQ(s.Opens, c.opens) << c.what;
    if (!c.usb) {
      EXPECT_TRUE(s.IsOpen()) << c.what;
    }
  }
}

}  // namespace
