#include "DeviceSetup.h"

#include "DeviceWatcher.h"
#include "Hid.h"
#include "SerialPort.h"
#include "USBSerial.h"
#include "SimXRayEnvironment.h"

void InstallApparatusFromEnvironment() { sim::InstallSimulatedApparatusFromEnvironment(); }

void RemoveApparatusFromEnvironment() { sim::RemoveSimulatedApparatus(); }

void NotifyDeviceChange() { DispatchDeviceChange(); }

std::unique_ptr<TThread> StartDeviceWatcher() { return std::make_unique<TDeviceWatcher>(); }

bool IsSoftwareApparatus(const TCustomUSBSerial *serial) {
  if (!serial || !serial->IsOpen()) return false;
  if (serial->USB()) {
    const auto usb = sim::SimulatedUsbApparatus();
    if (!usb) return false;
    for (const THidDeviceInfo &info : HidEnumerate())
      if (info.Path == serial->DevicePath()) return info.Simulated;
    return false;
  }
  const sim::TSimXRayCom *com = sim::SimulatedComApparatus();
  return com && !com->PortPath().empty() && ComPortDevice(serial->DevicePath()) == com->PortPath();
}
