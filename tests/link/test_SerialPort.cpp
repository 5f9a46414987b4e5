// Serial ports over a pseudo-terminal pair: the platform's port, the
// transport on a COM name, the port search and the box protocol on COM.
#include "SerialPort.h"
#include "USBSerial.h"
#include "VARIQSerial.h"

#include "LinkTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// The master side of a pseudo-terminal; the slave is the "serial port".
class Pty {
public:
  Pty() {
    FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) return;
    FSlave = ::ptsname(FMaster);
    ::fcntl(FMaster, F_SETFL, O_NONBLOCK);
  }
  ~Pty() {
    if (FMaster >= 0) ::close(FMaster);
  }
  bool Ok() const { return FMaster >= 0 && !FSlave.empty(); }
  const AnsiString &Slave() const { return FSlave; }
  void Send(const Bytes &b) { ASSERT_EQ(::write(FMaster, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
  // Reads until count bytes came or the time is up.
  Bytes Receive(size_t count, int ms = 2000) {
    Bytes out;
    Stopwatch sw;
    while (out.size() < count && sw.Ms() < ms) {
      pollfd p{FMaster, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      uint8_t buf[512];
      const ssize_t n = ::read(FMaster, buf, std::min(sizeof buf, count - out.size()));
      if (n > 0) out.insert(out.end(), buf, buf + n);
    }
    return out;
  }

private:
  int FMaster = -1;
  AnsiString FSlave;
};

Bytes AllBytes() {
  Bytes b(256);
  for (int i = 0; i < 256; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

TEST(SerialPortNames, ComNamesMapToDevicePathsBySetting) {
  ClearComPortDevices();
  ::unsetenv("RIZU_COM5");
  struct Case {
    const char *name, *path;
  } defaults[] = {{"COM1", "/dev/ttyS0"}, {"com3", "/dev/ttyS2"}, {"\\\\.\\COM12", "/dev/ttyS11"},
                  {"COM0", ""},           {"USB", ""},           {"COMx", ""},
                  {"COM3a", ""},          {"/etc/passwd", ""},   {"", ""}};
  for (const auto &c : defaults) EXPECT_EQ(ComPortDevice(c.name), c.path) << c.name;
  ::setenv("RIZU_COM5", "/dev/ttyUSB0", 1);
  EXPECT_EQ(ComPortDevice("COM5"), "/dev/ttyUSB0");
  SetComPortDevice("COM5", "/tmp/x");
  EXPECT_EQ(ComPortDevice("\\\\.\\COM5"), "/tmp/x") << "the setting comes first";
  SetComPortDevice("COM5", "");
  EXPECT_EQ(ComPortDevice("COM5"), "/dev/ttyUSB0");
  ::unsetenv("RIZU_COM5");
}

TEST(SerialPort, MovesRawBytesBothWaysAndToleratesMissingModemLines) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  auto port = TSerialPort::Open(pty.Slave());
  ASSERT_TRUE(port);
  ASSERT_TRUE(port->ReadSettings());
  EXPECT_TRUE(port->Configure(38400));
  EXPECT_FALSE(port->LinesSet()) << "a pseudo-terminal has no DTR or RTS";
  EXPECT_EQ(port->Baudrate(), 38400);

  const Bytes all = AllBytes();  // CR, LF, XON, XOFF, ESC, DEL: nothing is translated
  EXPECT_EQ(port->Write(all.data(), 256, 1000), 256);
  EXPECT_EQ(pty.Receive(256), all);

  uint8_t buf[300];
  EXPECT_EQ(port->Read(buf, 300), 0) << "returns at once with nothing";
  pty.Send(all);
  Bytes got;
  for (int i = 0; i < 100 && got.size() < 256; ++i) {
    port->WaitForInput(50);
    const int n = port->Read(buf, 300);
    got.insert(got.end(), buf, buf + n);
  }
  EXPECT_EQ(got, all);

  pty.Send({1, 2, 3});
  ASSERT_TRUE(port->WaitForInput(1000));
  port->PurgeInput();
  EXPECT_EQ(port->Read(buf, 10), 0);
  EXPECT_TRUE(port->SetBaudrate(1200));
  EXPECT_FALSE(port->SetBaudrate(12345)) << "no such speed";
  EXPECT_EQ(port->Baudrate(), 1200);
}

TEST(SerialPort, OpeningIsExclusiveAndNonPortsAreRefused) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  {
    auto first = TSerialPort::Open(pty.Slave());
    ASSERT_TRUE(first);
    EXPECT_FALSE(TSerialPort::Open(pty.Slave())) << "a second opener is refused";
  }
  EXPECT_TRUE(TSerialPort::Open(pty.Slave())) << "free again once closed";
  EXPECT_FALSE(TSerialPort::Open("/nonexistent/tty"));
  TempDir dir;
  std::ofstream(dir.File("plain")) << "x";
  auto file = TSerialPort::Open(dir.File("plain"));
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->ReadSettings()) << "a plain file is no serial port";
}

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
