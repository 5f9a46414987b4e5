// The software apparatus's serial model on a pseudo-terminal for one test,
// and a component open on it under a port name.
#pragma once

#include "RIzuSerial.h"
#include "SerialPort.h"
#include "SimXRayCom.h"

#include "FirmwareTables.h"

#include <gtest/gtest.h>

#include <vector>

// The memory the serial firmware (table 3) must leave: its bytes at their
// addresses, 0xFF elsewhere.
inline std::vector<uint8_t> SerialFirmwareImage() {
  std::vector<uint8_t> expected(0x10000, 0xFF);
  AnsiString r;
  for (int i = 1; i <= GetSerialFirmwareCount(); ++i) {
    GetSerialFirmwareRecord(i, r);
    const unsigned a = (static_cast<uint8_t>(r[0]) << 8) | static_cast<uint8_t>(r[1]);
    for (size_t k = 2; k + 1 < r.size(); ++k) expected[a + k - 2] = static_cast<uint8_t>(r[k]);
  }
  return expected;
}

class SerialApparatusOnPort : public ::testing::Test {
protected:
  SerialApparatusOnPort(const char *port, double speed, uint64_t seed) : Com(seed), FPort(port), FSpeed(speed) {}
  void SetUp() override {
    Com.Apparatus().Clock().SetSpeed(FSpeed);
    ASSERT_TRUE(Com.Start());
    SetComPortDevice(FPort, Com.PortPath());
    X.SetCommPort(FPort);
    ASSERT_TRUE(X.IsOpen());
  }
  void TearDown() override {
    X.Close();
    Com.Stop();
    SetComPortDevice(FPort, "");
  }

  sim::TSimXRayCom Com;
  TXRaySerial X{nullptr};

private:
  AnsiString FPort;
  double FSpeed;
};
