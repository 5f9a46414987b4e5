// The serial port over a pseudo-terminal pair, and the COM names that map
// to device paths.
#include "SerialPort.h"

#include "Pty.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

using Bytes = std::vector<uint8_t>;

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

TEST(SerialPort, AFarEndThatHangsUpIsToldApartFromSilence) {
  auto pty = std::make_unique<Pty>();
  ASSERT_TRUE(pty->Ok());
  auto port = TSerialPort::Open(pty->Slave());
  ASSERT_TRUE(port);
  ASSERT_TRUE(port->Configure(9600));
  uint8_t buf[16];
  EXPECT_EQ(port->Read(buf, sizeof buf), 0);
  EXPECT_FALSE(port->HungUp()) << "nothing arrived, but the far end is there";
  pty.reset();
  EXPECT_EQ(port->Read(buf, sizeof buf), 0) << "never negative";
  EXPECT_TRUE(port->HungUp());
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

}  // namespace
