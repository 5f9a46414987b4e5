// The software apparatus's serial model on a pseudo-terminal for one test,
// and a component open on it under a port name.
#pragma once

#include "RIzuSerial.h"
#include "SerialPort.h"
#include "SimXRayCom.h"

#include <gtest/gtest.h>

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
