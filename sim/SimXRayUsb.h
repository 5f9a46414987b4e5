// The two USB models of the software X-ray apparatus: HID devices of
// product id 0x1100 (first model, angles in 0.1°) and 0x1101 (second model,
// 0.01°, with two auxiliary controllers). Each is box 1 of the
// interface-box protocol and answers the apparatus commands: 1 and 2
// (identification, versions), 90 and 91 (angles, set point), 92 (move),
// 94 (status and scan points), 95 (parameters and keys), 83 (digital
// output, taken and ignored) and, on the second model, 4 and 5 (erase and
// write an auxiliary controller).
//
// Each also carries its controller's in-system-programming loader, which
// takes Intel HEX text lines: the opening control block enters it, the
// closing block restarts the controller, which runs its program again
// when the image's check word (CRC-16/MCRF4XX of 0x0000..0x7EFD, low byte
// first at 0x7EFE) is right and the status byte is 0; otherwise it stays
// in the loader. The version the apparatus reports afterwards is read from
// the identification block of the image it was given ("RIZU-STANDIN" and a
// big-endian version word), or stays as it was for an image without one.
//
// Written from the wire formats; no code is shared with the link.
#pragma once

#include "Hid.h"
#include "SimXRayApparatus.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

enum class TXRayModel { First, Second };

// What the loader answers to its identification lines.
struct TSimIspChip {
  uint8_t Manufacturer = 0xD1;  // line 05 00 00
  uint8_t Device = 0xF7;        // line 05 00 02
  uint8_t Byte3 = 0x00;         // line 05 00 03
  uint8_t Security = 0x00;      // line 05 07 00
};
// The chips of the two models: the first a chip of neither special kind
// (device code 0xF7: 32 KiB), the second one of manufacturer 0x15.
TSimIspChip FirstModelChip();
TSimIspChip SecondModelChip();

enum class TXRayFault { Drop, Delay, Corrupt, StatusZero };

struct TSimXRayRequest {
  uint8_t Address = 0;
  uint8_t Command = 0;
  std::vector<uint8_t> Payload;
};

class TSimXRayUsb : public THidSimDevice {
public:
  explicit TSimXRayUsb(TXRayModel model, uint64_t seed = 1);
  ~TSimXRayUsb() override;

  TXRayModel Model() const { return FModel; }
  int AngleResolution() const { return FModel == TXRayModel::First ? 10 : 100; }
  TSimXRayApparatus &Apparatus() { return FApparatus; }

  // Identification.
  void SetHardwareRevision(uint8_t revision);
  // Version of the program in the main controller (303 means 3.03).
  void SetMainVersion(int version);
  int MainVersion() const;
  // Second model: an auxiliary controller (part 0 or 1), present or not,
  // with its version digit.
  void SetAuxiliary(int part, bool present, int version);
  int AuxiliaryVersion(int part) const;
  // The firmware version word of command 2.
  int VersionWord() const;

  // The loader.
  void SetIspChip(const TSimIspChip &chip);
  // Echo every line before the answer, as many loaders do.
  void SetIspEcho(bool on);
  bool InLoader() const;
  bool Booting() const;
  std::vector<uint8_t> Flash() const;           // 64 KiB program memory
  std::vector<uint8_t> AuxiliaryFlash(int part) const;  // the part's flash
  // The page size an auxiliary controller reports when erased (64: an
  // 8 KiB part; any other: 16 KiB). Tests set sizes no part has.
  void SetAuxiliaryPageSize(int part, unsigned pageSize);
  // A worn flash cell of an auxiliary controller: it reads 0x00 whatever
  // is erased or written (-1: none).
  void SetAuxiliaryStuckByte(int part, int address);
  // Writes of four bytes an auxiliary controller took since its last erase.
  int AuxiliaryWrites(int part) const;
  int HexLinesReceived() const;
  int HexLinesRefused() const;  // checksum or verify errors
  // Apparatus time of an erase, of programming a line, of a restart (ms).
  void SetLoaderTimes(double eraseMs, double lineMs, double bootMs);

  // Faults on the next count replies (-1: until cleared).
  void InjectFault(TXRayFault fault, int count = 1, uint32_t delayMs = 0);
  void ClearFaults();

  // What reached the apparatus.
  std::vector<TSimXRayRequest> Requests() const;
  void ClearRequests();
  std::vector<uint8_t> ReceivedBytes() const;
  // Output reports taken from the host so far.
  int64_t OutputReportCount() const;

protected:
  void OutputReport(const uint8_t *report, size_t length) override;

private:
  struct TReply {
    std::vector<uint8_t> Bytes;
    double DelayMs = 0;  // apparatus time
    bool Loader = false;
  };
  enum class TMode { Application, Loader, Booting };
  enum class TParse { Idle, Address, Command, CommandEsc, Payload, PayloadEsc };
  struct TAux {
    bool Present = true;
    int Version = 2;
    unsigned PageSize = 64;
    int Writes = 0;
    int Stuck = -1;
    std::vector<uint8_t> Flash;
  };
  struct TFault {
    TXRayFault Kind;
    int Count;
    uint32_t DelayMs;
  };

  void FeedLocked(uint8_t b, std::vector<TReply> &out);
  void FeedApplicationLocked(uint8_t b, std::vector<TReply> &out);
  void FeedLoaderLocked(uint8_t b, std::vector<TReply> &out);
  void ControlByteLocked(uint8_t b);
  void DispatchLocked(std::vector<TReply> &out);
  void AnswerLocked(const TSimXRayRequest &q, std::vector<uint8_t> &reply, double &delay);
  void HexLineLocked(std::vector<TReply> &out);
  void EnterLoaderLocked();
  void CheckBootLocked();
  void FinishBootLocked();
  void SyncCalibrationToFlashLocked();
  int PayloadLength(uint8_t command) const;
  int16_t Steps(double degrees) const;

  const TXRayModel FModel;
  TSimXRayApparatus FApparatus;
  mutable std::mutex FLock;
  uint8_t FRevision = 1;
  int FMainVersion;
  TAux FAux[2];
  int FAuxSelected = -1;
  int FDigitalOutput = 0;

  TMode FMode = TMode::Application;
  double FBootAt = 0;
  TSimIspChip FChip;
  bool FEcho = false;
  std::vector<uint8_t> FFlash;
  uint8_t FStatusByte = 0;
  uint8_t FBootVector = 0xFC;
  std::vector<uint8_t> FControlWindow;
  bool FInLine = false;
  std::vector<uint8_t> FLineDigits;
  int FLinesReceived = 0;
  int FLinesRefused = 0;
  double FEraseMs = 100, FLineMs = 1, FBootMs = 300;

  TParse FParse = TParse::Idle;
  TSimXRayRequest FCurrent;
  int FNeed = 0;
  std::vector<TFault> FFaults;
  std::vector<TSimXRayRequest> FRequests;
  std::vector<uint8_t> FReceived;
  int64_t FOutputReports = 0;
};

// CRC-16/MCRF4XX (reflected 0x8408, start 0xFFFF, no final XOR), as the
// apparatus's controllers check their images.
uint16_t SimCrc16(const uint8_t *data, size_t length);
// The version word after the identification block of an image, or -1.
int FindStandInVersion(const std::vector<uint8_t> &image, size_t limit);

}  // namespace sim
