// Serial ports through termios. The program names ports "COM1", "COM2",
// ... (also "\\.\COM12"); a setting maps each name to a device path.
#pragma once

#include "SysUtils.h"

#include <cstdint>
#include <memory>
#include <termios.h>

// The device path of a port name, or empty for a name that is no port.
// Looks at, in order: SetComPortDevice, the environment variable
// RIZU_COM<n> (RIZU_COM1 for "COM1"), and the built-in /dev/ttyS<n-1>.
AnsiString ComPortDevice(const AnsiString &name);
// Maps a port name to a path; an empty path removes the mapping.
void SetComPortDevice(const AnsiString &name, const AnsiString &path);
void ClearComPortDevices();

struct TModemStatus {
  bool CTS = false, DSR = false, RI = false, DCD = false;
};

class TSerialPort {
public:
  // Opens the device for reading and writing, exclusively (a second
  // opener is refused, in this process and others), without becoming the
  // controlling terminal. nullptr on failure.
  static std::unique_ptr<TSerialPort> Open(const AnsiString &devicePath);
  ~TSerialPort();  // drains the output and closes
  TSerialPort(const TSerialPort &) = delete;
  TSerialPort &operator=(const TSerialPort &) = delete;

  // Reads the port's current settings; False when it is no serial port.
  bool ReadSettings();
  // Raw 8N1 at baud, no flow control, reads that return at once. Then DTR
  // on and RTS off, where the device has those lines (a pseudo-terminal
  // has none; LinesSet tells). False when the line settings failed.
  bool Configure(int baud);
  bool LinesSet() const { return FLinesSet; }
  // Drains the output, then changes the speed only.
  bool SetBaudrate(int baud);
  int Baudrate() const { return FBaud; }

  // Returns at once with what has arrived (0..count); never negative.
  // A read that fails for good (the far end hung up, the adapter went
  // away) returns 0 and sets HungUp.
  int Read(void *buffer, int count);
  // Nothing more can arrive through this handle.
  bool HungUp() const { return FHungUp; }
  // Writes all bytes, waiting while the output is full; gives up after
  // timeoutMs (INFINITE: no limit). Returns the bytes written.
  int Write(const void *buffer, int count, uint32_t timeoutMs);
  // Waits up to timeoutMs for input; True when some is there.
  bool WaitForInput(uint32_t timeoutMs);
  // Throws away what was received and not yet read.
  void PurgeInput();
  void Drain();

  bool SetDTR(bool on);
  bool SetRTS(bool on);
  bool GetModemStatus(TModemStatus &status);

  int Handle() const { return FFd; }
  const AnsiString &Path() const { return FPath; }

  // The termios speed constant of a baud rate, or 0 when there is none.
  static speed_t SpeedOf(int baud);

private:
  TSerialPort(int fd, const AnsiString &path) : FFd(fd), FPath(path) {}
  int FFd;
  AnsiString FPath;
  termios FSettings{};
  bool FHaveSettings = false;
  bool FLinesSet = false;
  bool FHungUp = false;
  int FBaud = 0;
};
