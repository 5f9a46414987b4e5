// The serial bootstrap download: the serial apparatus's controller is
// loaded through its bootstrap mode (REPLAY and SCAN held while RESET is
// pressed). A raw block of 256 bytes at 1200 baud starts a first program,
// which takes the loader at 9600 baud; the loader then writes the firmware
// byte by byte on command and reads each byte back. The bytes go straight
// over the open COM port, without the interface-box framing.
#pragma once

#include "FirmwareTables.h"
#include "USBSerial.h"
#include "VARIQFlash.h"

#include <functional>

// Shows message Index of the program's list with the message-box flags and
// returns the button pressed (IDOK, IDCANCEL, ...): message 5 (hold the
// keys, press RESET; OK starts the transfer) and, after a complete
// transfer, message 6 (press RESET).
using TFlashPrompt = std::function<int(int index, int flags)>;

// Downloads the three stages of tables of format S. Result False only when
// the link is closed or the transfer failed; True after a complete
// transfer and also when the user cancels the first prompt (message 5).
// Bar (may be nullptr) is shown and moved. Never raises.
bool FlashSerialApparatus(TCustomUSBSerial *serial, int count1, TGetRecordProc get1, int count2, TGetRecordProc get2,
                          int count3, TGetRecordProc get3, TFlashProgress *bar, const TFlashPrompt &prompt);

// How long a read from the loader waits for a byte before it tries once
// more and then fails (ms).
extern uint32_t SerialLoaderTimeout;
