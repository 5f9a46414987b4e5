// The program's devices at start-up: the software apparatus that the
// environment asks for, and the watcher that reports devices coming and
// going to the link components.
#pragma once

#include <memory>

class TCustomUSBSerial;
class TThread;

// Whether the link's device is the software apparatus (the one the
// environment installed), not a real one.
bool IsSoftwareApparatus(const TCustomUSBSerial *serial);

// Installs the simulated apparatus named by RIZU_SIMULATE (none without it).
void InstallApparatusFromEnvironment();
// Takes it away again, after the link components have closed.
void RemoveApparatusFromEnvironment();
// Runs the device-change hooks now, as a notification from the watcher does
// (for the GUI thread; the link components reopen or close their devices).
void NotifyDeviceChange();
// Starts the device watcher; it ends when the returned object is freed.
std::unique_ptr<TThread> StartDeviceWatcher();
