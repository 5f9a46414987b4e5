#include "SimBusInterfaces.h"

namespace sim {

TSimMobileInterface::TSimMobileInterface(int box, uint16_t releaseBcd) : TSimInterfaceBox(0x1020, releaseBcd) {
  if (box != 1) {
    RemoveBox(1);
    SetBox(box, 1);
  }
}

void TSimMobileInterface::SetRecordStatus(uint8_t status) { FRecordStatus.store(status); }

int TSimMobileInterface::RecordsTaken() const { return FRecords.load(); }

int TSimMobileInterface::PayloadLength(int command) const {
  return command == 3 ? 5 : TSimInterfaceBox::PayloadLength(command);
}

bool TSimMobileInterface::Answer(TSimBoxState &box, const TBoxRequest &request, std::vector<uint8_t> &reply) {
  if (request.Command != 3) return TSimInterfaceBox::Answer(box, request, reply);
  ++FRecords;
  reply = {static_cast<uint8_t>(FRecordStatus.load())};
  return true;
}

}  // namespace sim
