#include "SimXRayEnvironment.h"

#include "SerialPort.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <random>

namespace sim {

namespace {

std::mutex gMutex;
std::shared_ptr<TSimXRayUsb> gUsb;
AnsiString gUsbPath;
std::unique_ptr<TSimXRayCom> gCom;
AnsiString gComPort;

void RemoveLocked() {
  if (gUsb) {
    HidSimRemove(gUsbPath);
    gUsb.reset();
    gUsbPath.clear();
  }
  if (gCom) {
    SetComPortDevice(gComPort, "");
    gCom.reset();
    gComPort.clear();
  }
}

}  // namespace

double SimSpeedFromEnvironment() {
  const char *env = std::getenv("RIZU_SIM_SPEED");
  if (!env || !*env) return 1.0;
  char *end = nullptr;
  const double v = std::strtod(env, &end);
  if (end == env || *end != '\0' || !std::isfinite(v) || v <= 0) return 1.0;
  return std::min(v, 1.0e6);
}

AnsiString InstallSimulatedApparatus(const AnsiString &kind, double speed, const AnsiString &comPort,
                                     const AnsiString &setupFile, uint64_t seed) {
  std::lock_guard<std::mutex> lock(gMutex);
  RemoveLocked();
  const AnsiString k = LowerCase(Trim(kind));
  if (k == "usb1" || k == "usb2") {
    auto dev = std::make_shared<TSimXRayUsb>(k == "usb1" ? TXRayModel::First : TXRayModel::Second, seed);
    dev->Apparatus().Clock().SetSpeed(speed);
    dev->Apparatus().SetBenchSetupFile(setupFile);
    // An interrupt endpoint moves one report per millisecond.
    dev->SetReportInterval(1);
    gUsbPath = HidSimPlug(dev);
    gUsb = dev;
    return k;
  }
  if (k == "com") {
    auto dev = std::make_unique<TSimXRayCom>(seed);
    dev->Apparatus().Clock().SetSpeed(speed);
    dev->Apparatus().SetBenchSetupFile(setupFile);
    if (!dev->Start()) return "";
    gComPort = comPort.empty() ? AnsiString("COM2") : comPort;
    SetComPortDevice(gComPort, dev->PortPath());
    gCom = std::move(dev);
    return k;
  }
  return "";
}

AnsiString InstallSimulatedApparatusFromEnvironment() {
  const char *kind = std::getenv("RIZU_SIMULATE");
  if (!kind || !*kind) return "";
  const char *port = std::getenv("RIZU_SIM_COM");
  const char *setup = std::getenv("RIZU_SIM_SETUP");
  // Without a seed in the set-up file the noise differs from run to run.
  std::random_device entropy;
  const uint64_t seed = (uint64_t(entropy()) << 32) ^ entropy();
  return InstallSimulatedApparatus(kind, SimSpeedFromEnvironment(), port && *port ? AnsiString(port) : "COM2",
                                   setup ? AnsiString(setup) : AnsiString(), seed);
}

void RemoveSimulatedApparatus() {
  std::lock_guard<std::mutex> lock(gMutex);
  RemoveLocked();
}

std::shared_ptr<TSimXRayUsb> SimulatedUsbApparatus() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gUsb;
}

TSimXRayCom *SimulatedComApparatus() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCom.get();
}

}  // namespace sim
