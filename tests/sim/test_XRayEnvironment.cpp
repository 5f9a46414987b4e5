// Selecting the software apparatus through the environment.
#include "SerialPort.h"
#include "SimXRayEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace sim;

class Environment : public ::testing::Test {
protected:
  void SetUp() override { HidUseRealDevices(false); }
  void TearDown() override {
    RemoveSimulatedApparatus();
    ::unsetenv("RIZU_SIMULATE");
    ::unsetenv("RIZU_SIM_SPEED");
    ::unsetenv("RIZU_SIM_COM");
  }
  static int Devices(int pid) {
    int n = 0;
    for (const THidDeviceInfo &d : HidEnumerate())
      if (d.Attributes.ProductID == pid && d.Attributes.VendorID == HidConfiguredVendorId()) ++n;
    return n;
  }
};

TEST_F(Environment, TheUsbModelsAreFoundAmongTheHidDevices) {
  struct Case {
    const char *Kind;
    int Pid;
  } cases[] = {{"usb1", 0x1100}, {"usb2", 0x1101}, {"USB2", 0x1101}};
  for (const Case &c : cases) {
    ::setenv("RIZU_SIMULATE", c.Kind, 1);
    ::setenv("RIZU_SIM_SPEED", "50", 1);
    EXPECT_EQ(InstallSimulatedApparatusFromEnvironment(), LowerCase(c.Kind));
    EXPECT_EQ(Devices(c.Pid), 1) << c.Kind;
    ASSERT_TRUE(SimulatedUsbApparatus());
    EXPECT_DOUBLE_EQ(SimulatedUsbApparatus()->Apparatus().Clock().Speed(), 50);
    EXPECT_EQ(SimulatedComApparatus(), nullptr);
    RemoveSimulatedApparatus();
    EXPECT_EQ(Devices(c.Pid), 0);
  }
}

TEST_F(Environment, TheSerialModelIsBehindAComName) {
  ::setenv("RIZU_SIMULATE", "com", 1);
  ASSERT_EQ(InstallSimulatedApparatusFromEnvironment(), "com");
  ASSERT_NE(SimulatedComApparatus(), nullptr);
  EXPECT_EQ(ComPortDevice("COM2"), SimulatedComApparatus()->PortPath());
  const int fd = ::open(ComPortDevice("COM2").c_str(), O_RDWR | O_NOCTTY);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
  RemoveSimulatedApparatus();
  EXPECT_EQ(ComPortDevice("COM2"), "/dev/ttyS1") << "the mapping goes with it";
  ::setenv("RIZU_SIM_COM", "COM4", 1);
  ASSERT_EQ(InstallSimulatedApparatusFromEnvironment(), "com");
  EXPECT_EQ(ComPortDevice("COM4"), SimulatedComApparatus()->PortPath());
}

TEST_F(Environment, WithoutTheVariableOnlyRealDevices) {
  EXPECT_EQ(InstallSimulatedApparatusFromEnvironment(), "");
  ::setenv("RIZU_SIMULATE", "lpt1", 1);
  EXPECT_EQ(InstallSimulatedApparatusFromEnvironment(), "");
  EXPECT_EQ(Devices(0x1100) + Devices(0x1101), 0);
  EXPECT_FALSE(SimulatedUsbApparatus());
  for (const char *bad : {"abc", "-2", "0", "nan", "inf", "3x"}) {
    ::setenv("RIZU_SIM_SPEED", bad, 1);
    EXPECT_DOUBLE_EQ(SimSpeedFromEnvironment(), 1.0) << bad;
  }
  ::setenv("RIZU_SIM_SPEED", "2.5", 1);
  EXPECT_DOUBLE_EQ(SimSpeedFromEnvironment(), 2.5);
}

}  // namespace
