// The serial model of the software X-ray apparatus, on a pseudo-terminal:
// the program opens the slave side as its COM port, the apparatus writes
// and reads the master side.
//
// At 9600 baud it sends status lines (cp1252, CR LF), one every second and
// one for every scan point as it is measured, and during a replay one for
// each stored point:
//   RIzu2.0 1 M=C U=35.0kV I=1.00mA ß1=2.5° ß2=30.0° dß=0.1° dt=1s ßT=2.5° ßS=5.0° R=12/s | N(dt)=12
// (positions 1-7 the identification, 9 the state 0 idle / 1 scan /
// 2 replay, 13 the mode C, S or T; the part from "|" only in point lines).
// It has no commands of its own: scans are started on the apparatus.
//
// Its controller also has the bootstrap mode: a raw block of 0xFF and 256
// bytes at 1200 baud, then at 9600 baud the loader as records
// (count, address, data; a count of 0 ends), then the loader's commands
// (ESC, command, arguments) that read and write memory. A helper standing
// at the apparatus (SetAutoBootstrap) holds REPLAY and SCAN while pressing
// RESET when the program starts the transfer (its synchronisation byte),
// and presses RESET again when the loader has finished; the apparatus then
// runs the new firmware and reports the version of its identification
// block. The helper also starts over whenever the program sets the port to
// 1200 baud again (a new attempt after a failed one). Status lines go out
// only while the port runs at 9600 baud. What does not follow the
// protocol (a stage 2 that does not begin with ESC 0x01, a loader record
// outside the loader's area, an unknown command) is kept in LastError.
#pragma once

#include "SimXRayApparatus.h"
#include "SysUtils.h"
#include "Threads.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

// Running: the firmware sends its lines. Bootstrap: waiting for the raw
// block. Stage1: the block runs and takes the loader. Loader: the loader
// takes commands. Restarting: the helper is about to press RESET.
enum class TSimComMode { Running, Bootstrap, Stage1, Loader, Restarting };

class TSimXRayCom {
public:
  explicit TSimXRayCom(uint64_t seed = 1);
  ~TSimXRayCom();
  TSimXRayCom(const TSimXRayCom &) = delete;
  TSimXRayCom &operator=(const TSimXRayCom &) = delete;

  // Opens the pseudo-terminal and starts the apparatus. False when the
  // system gives no pseudo-terminal.
  bool Start();
  void Stop();
  // The slave side: the path the program opens.
  AnsiString PortPath() const;

  TSimXRayApparatus &Apparatus() { return FApparatus; }

  // Apparatus time between two status lines (1000 ms).
  void SetStatusInterval(double ms);
  // The version behind "RIzu" in every line ("2.0").
  void SetVersionText(const AnsiString &text);
  AnsiString VersionText() const;
  int LinesSent() const;
  // A broken apparatus writes its labels in UTF-8.
  void SetLabelsUtf8(bool on);
  // Bytes nobody asked for.
  void SendRaw(const std::string &bytes);

  // Bootstrap.
  void SetAutoBootstrap(bool on);
  // The keys REPLAY and SCAN held while RESET is pressed.
  void EnterBootstrap();
  void PressReset();
  TSimComMode Mode() const;
  std::vector<uint8_t> Memory() const;     // 64 KiB: RAM, registers, flash, EEPROM
  std::vector<uint8_t> BootBlock() const;  // the 256 bytes of the raw block
  AnsiString LastError() const;
  // Faults of the loader: it stops answering; a worn memory cell reads
  // 0x00 whatever is written there (-1: none).
  void SetLoaderSilent(bool on);
  // The configuration words A, B and C in the EEPROM at 0xFE00.
  void SetConfigurationWords(int a, int b, int c);
  void SetWornByte(int address);

  // The lines as the apparatus formats them (for tests of the format).
  AnsiString StatusLine(const TSimXRayState &s, int state) const;
  AnsiString PointLine(const TSimScan &scan, int index, int state) const;

private:
  void Run();
  void FeedLocked(uint8_t b, std::string &reply);
  void LoaderCommandLocked(std::string &reply);
  void RestartLocked();
  void SendLocked(const std::string &bytes);
  void FlushLocked();
  AnsiString Labels(const AnsiString &s) const;

  TSimXRayApparatus FApparatus;
  mutable std::mutex FLock;
  int FMaster = -1;
  AnsiString FSlave;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FHostThere{false};

  double FStatusInterval = 1000;
  double FNextStatus = 0;
  AnsiString FVersion = "2.0";
  int FLinesSent = 0;
  bool FUtf8 = false;
  int FPointsSent = 0;
  bool FScanActive = false;
  int FScanSeen = 0;
  int FReplaySent = 0;
  double FNextReplay = 0;
  bool FReplaying = false;

  bool FAuto = true;
  TSimComMode FMode = TSimComMode::Running;
  std::vector<uint8_t> FMemory;
  std::vector<uint8_t> FBoot;
  bool FSynced = false;
  uint8_t FLastRunningByte = 0;
  int FStage2State = 0;  // 0 wait ESC, 1 wait 0x01, 2 count, 3 address high, 4 address low, 5 data
  int FRecordLeft = 0;
  unsigned FRecordAddress = 0;
  std::vector<uint8_t> FCommand;
  int FTrailer = 0;
  double FRestartAt = 0;
  AnsiString FError;
  bool FSilent = false;
  int FWorn = -1;
  int FLastBaud = 9600;
  std::string FOut;  // bytes not yet taken by the pseudo-terminal
};

}  // namespace sim
