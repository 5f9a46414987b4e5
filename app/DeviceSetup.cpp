#include "DeviceSetup.h"

#include "DeviceWatcher.h"
#include "SimXRayEnvironment.h"

void InstallApparatusFromEnvironment() { sim::InstallSimulatedApparatusFromEnvironment(); }

void RemoveApparatusFromEnvironment() { sim::RemoveSimulatedApparatus(); }

void NotifyDeviceChange() { DispatchDeviceChange(); }

std::unique_ptr<TThread> StartDeviceWatcher() { return std::make_unique<TDeviceWatcher>(); }
