// The second USB model of the X-ray apparatus (product id 0x1101): angles
// in 0.01°, and a version word that packs the main controller's version
// with those of its two auxiliary controllers, whose flash memory it
// writes through its own box commands 4 (erase, answering the page size)
// and 5 (write four bytes).
#pragma once

#include "RIzuSerial.h"
#include "VARIQFlash.h"

class TXRay2Serial : public TXRaySerial {
  RIZU_CLASS(TXRay2Serial)
public:
  // PID 0x1101, 0.01° angle words.
  explicit TXRay2Serial(TComponent *owner);
  // "RIzu 1.04.A-2.2"; no COM branch: an open COM link ends "UNKNOWN".
  AnsiString GetIdentification() override;

  // Writes the records 1..Count (format H) into auxiliary controller Part
  // (0 or 1) of the apparatus at box address Box: a 64 KiB image of 0xFF
  // with the records and a CRC-16 check word at the end of the part (0x1FFE
  // for a page size of 64, else 0x3FFE), every page that is not blank in
  // 4-byte pieces, then the closing writes. A page size that is not a
  // power of two between 4 and the part's size ends the download before
  // anything is written. Bar (may be nullptr) is shown, moved and hidden.
  // True when everything was written; never raises.
  bool FlashATmega(int box, uint8_t part, int count, const TGetRecordEvent &getRecord, TFlashProgress *bar);
  // Whether the controller's image can be laid out in pages of this size.
  static bool ValidPageSize(unsigned pageSize);
  // The image a download writes (records and check word); raises
  // EVARIQError for a record that does not fit.
  static std::vector<uint8_t> ATmegaImage(int count, const TGetRecordEvent &getRecord, unsigned pageSize);
  // Milliseconds the download waits at its end for the controller.
  static uint32_t ATmegaSettleTime;
};
