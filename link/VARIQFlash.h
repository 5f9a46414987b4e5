// Firmware download into an interface box or a USB apparatus through the
// open link. Devices programmed by an in-system-programming loader (product
// ids 0x1080, 0x1081, 0x1090, 0x10A0, 0x10B0, 0x1100, 0x1101) get the image
// as Intel HEX text lines; every other box gets it record by record as the
// payload of box command 3.
#pragma once

#include "FirmwareTables.h"
#include "VARIQSerial.h"

#include <array>
#include <cstdint>
#include <vector>

// The progress bar a download shows: the application supplies one (its
// Repaint paints the bar and each of its parents at once, since the GUI
// thread is busy for the whole download).
class TFlashProgress {
public:
  virtual ~TFlashProgress() = default;
  virtual void SetMin(int value) = 0;
  virtual void SetMax(int value) = 0;
  virtual void SetPosition(int value) = 0;
  virtual int Position() const = 0;
  virtual void SetVisible(bool on) = 0;
  virtual void Repaint() = 0;
};

// CRC-16/MCRF4XX: reflected polynomial 0x8408, initial value 0xFFFF, no
// final XOR, table-driven. Stored low byte first.
uint16_t FlashCrc16(const uint8_t *data, size_t length, uint16_t crc = 0xFFFF);

// The in-process bus entry points that a non-empty DLLName binds (the
// emulated buses install them); none are installed by default.
void SetBusEntryPoints(const TInterfaceLibrary &entryPoints);
void ClearBusEntryPoints();
bool BusEntryPointsInstalled();

class TVARIQFlash : public TVARIQSerial {
  RIZU_CLASS(TVARIQFlash)
public:
  explicit TVARIQFlash(TComponent *owner);
  ~TVARIQFlash() override;

  // Writes the image of records 1..Count; True on success. Bar (may be
  // nullptr) is shown while it runs. Never raises.
  virtual bool Flash(int box, int languageId, int count, const TGetRecordEvent &getRecord, TFlashProgress *bar);
  // A changed name: the link closes (on USB), the name is stored, and a
  // non-empty one binds the bus entry points; on USB the link opens again.
  void SetDLLName(const AnsiString &name) override;
  // Switches the box off, sends the language id (command 5 with 0xFFFB),
  // switches it on again; raises "Error writing language ID of VARIQ n".
  void WriteLanguageId(int box, int languageId);

  // The line of a record on the hex-text path: the prefix, ':', the record
  // bytes and their checksum as upper-case hexadecimal digits.
  static AnsiString HexLine(const AnsiString &prefix, const std::vector<uint8_t> &record);

  // Bytes of one download (for the tests).
  struct TImages {
    std::vector<uint8_t> Program = std::vector<uint8_t>(0x10000, 0xFF);
    std::vector<uint8_t> Second = std::vector<uint8_t>(0x10000, 0xFF);
    uint8_t Mask = 0xFF;
  };
  // Places a record ([n][address high][address low][type][n data], then
  // its checksum when withChecksum) into the images, the address high byte
  // ANDed with the mask; raises EVARIQError(failText) when its count
  // disagrees with its length or its data would run past 0xFFFF.
  static void CopyRecordToImage(TImages &images, const std::vector<uint8_t> &record, bool withChecksum,
                                const AnsiString &failText);

private:
  // Hex-text path.
  bool FlashHex(int box, int count, const TGetRecordEvent &getRecord, TFlashProgress *bar);
  int SendHexRecord(const std::vector<uint8_t> &record, int32_t timeout);
  void WriteControl(const uint8_t (&block)[9]);
  void Autobaud();
  void ReadMemory(TImages &images, int a, int n);
  void WriteBlock(const TImages &images, unsigned address, unsigned size);
  [[noreturn]] void FailHex(const char *text) const;
  // Record path.
  bool FlashRecords(int box, int languageId, int count, const TGetRecordEvent &getRecord, TFlashProgress *bar);
  void SendRecord(TImages &images, std::vector<uint8_t> record);
  void PageErase(TImages &images, int page, int type);
  void ChecksumRecord(TImages &images, unsigned start, int type);
  void CrcRecord(TImages &images, unsigned start, int type);
  void EndRecord();
  int ReadAll(std::vector<uint8_t> &into);

  AnsiString FPrefix;
  int FBox = 1;
};
