// Feeds arbitrary requests and device reports to the stream and report
// processors of a Pocket box and of a Network box (recording, counters and
// timers, flag records, the sensor automations), offline: the boxes have
// no device, so their device commands go nowhere and their device answers
// never come. The input: chunks of a kind byte, a length byte and that many
// bytes. Kind bit 0: a device report (else a request); bit 1: the report's
// first byte stays as given (else it is the running command's, so that the
// running stream's processor takes it); bit 2: the Network box. Whatever
// comes, every reply fits a reply, and the boxes go on answering.
#include "Hid.h"
#include "NetworkVARIQ.h"
#include "PocketVARIQ.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Rig {
  Rig() {
    HidUseRealDevices(false);
    Pocket::SetRandomSeed(1);
    Pocket = std::make_unique<TPocketVARIQs>();
    Network = std::make_unique<TNetworkVARIQs>();
    for (TPocketVARIQs *bus : {Pocket.get(), static_cast<TPocketVARIQs *>(Network.get())}) bus->BoxThread(1)->WaitFor();
  }
  std::unique_ptr<TPocketVARIQs> Pocket;
  std::unique_ptr<TNetworkVARIQs> Network;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Rig rig;
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t kind = data[at];
    const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
    std::vector<uint8_t> bytes(data + at + 2, data + at + 2 + n);
    at += 2 + n;
    TPocketVARIQ *box = (kind & 4 ? static_cast<TPocketVARIQs *>(rig.Network.get()) : rig.Pocket.get())->BoxThread(1);
    if (kind & 1) {
      if (bytes.size() > static_cast<size_t>(Pocket::DeviceReport)) bytes.resize(Pocket::DeviceReport);
      if (bytes.empty()) continue;
      if (!(kind & 2)) bytes[0] = static_cast<uint8_t>(box->LastCommand());
      box->OfflineReport(bytes.data(), static_cast<int>(bytes.size()));
    } else {
      // The line setup's pause is no fault; sensors that need it are
      // left to the tests.
      const std::vector<uint8_t> reply = box->OfflineRequest(bytes);
      Check(reply.size() <= static_cast<size_t>(Pocket::ReplySize));
    }
  }
  // Both boxes still answer.
  for (TPocketVARIQs *bus : {rig.Pocket.get(), static_cast<TPocketVARIQs *>(rig.Network.get())})
    Check(bus->BoxThread(1)->OfflineRequest({4}) == std::vector<uint8_t>{1});
  return 0;
}
