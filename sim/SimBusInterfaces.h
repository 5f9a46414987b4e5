// The software interfaces that the pass-through buses serve: they speak
// the classic box protocol themselves over 8-byte reports.
//  - The Mobile interface (product id 0x1020): one box per device, which
//    answers at the address of the box number it is set to; it takes a
//    firmware record (command 3, five bytes: count 0, address, type,
//    checksum) and answers it with a status the test chooses.
//  - The Xev interfaces (0x1080, 0x1081, 0x1090, 0x10A0, 0x10B0): box 1
//    of a chain; bytes sent to its loader raw are logged as received.
#pragma once

#include "SimInterfaceBox.h"

#include <atomic>

namespace sim {

class TSimMobileInterface : public TSimInterfaceBox {
public:
  explicit TSimMobileInterface(int box = 1, uint16_t releaseBcd = 0x0100);
  void SetRecordStatus(uint8_t status);
  int RecordsTaken() const;

protected:
  int PayloadLength(int command) const override;
  bool Answer(TSimBoxState &box, const TBoxRequest &request, std::vector<uint8_t> &reply) override;

private:
  std::atomic<int> FRecordStatus{1};
  std::atomic<int> FRecords{0};
};

class TSimXevInterface : public TSimInterfaceBox {
public:
  explicit TSimXevInterface(uint16_t productId, uint16_t releaseBcd = 0x0100)
      : TSimInterfaceBox(productId, releaseBcd) {}
};

}  // namespace sim
