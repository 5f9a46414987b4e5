// Selection of the software apparatus by the environment, for the program
// to call once at start-up:
//   RIZU_SIMULATE=usb1   the first USB model (product id 0x1100) is plugged in
//   RIZU_SIMULATE=usb2   the second USB model (0x1101)
//   RIZU_SIMULATE=com    the serial model, on a pseudo-terminal that the
//                        port name RIZU_SIM_COM (default COM2) opens
//   RIZU_SIM_SPEED=f     the apparatus's clock runs f times as fast (> 0)
//   RIZU_SIM_SETUP=file  the bench's set-up file (SimXRaySetup.h), read at
//                        the start of every scan
// Without RIZU_SIMULATE the program sees only real devices.
#pragma once

#include "SimXRayCom.h"
#include "SimXRayUsb.h"
#include "SysUtils.h"

#include <memory>

namespace sim {

// Installs the model the environment names. Returns "usb1", "usb2" or
// "com", or "" when none was asked for or it could not be set up.
AnsiString InstallSimulatedApparatusFromEnvironment();
// The same for a given kind and speed; setupFile "" keeps the default bench.
AnsiString InstallSimulatedApparatus(const AnsiString &kind, double speed, const AnsiString &comPort = "COM2",
                                     const AnsiString &setupFile = "", uint64_t seed = 1);
// Takes the installed apparatus away again.
void RemoveSimulatedApparatus();

// The installed apparatus (nullptr when another or none is installed).
std::shared_ptr<TSimXRayUsb> SimulatedUsbApparatus();
TSimXRayCom *SimulatedComApparatus();

// RIZU_SIM_SPEED read as a positive number, else 1.
double SimSpeedFromEnvironment();

}  // namespace sim
