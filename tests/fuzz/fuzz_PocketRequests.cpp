// Feeds arbitrary request frames to the Pocket bus's request dispatcher,
// through the entry points as the box protocol writes them, against the
// software Pocket interface whose answers the input may cut short. The
// input: a byte for the answer limit (255: whole answers), a byte for the
// sensor code, then frames, each a length byte and that many bytes that
// follow ESC and the address of box 1 (when the byte's top bit is set: the
// whole frame). Whatever comes, the bus answers with at most one reply per
// request, never more bytes than a reply holds, and takes the next request.
#include "Clock.h"
#include "DebugVARIQ.h"
#include "Hid.h"
#include "PocketVARIQ.h"
#include "SimPocketInterface.h"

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
    Device = std::make_shared<sim::TSimPocketInterface>();
    Device->SetReportInterval(0);
    Device->SetHasMemory(true);
    Plug = std::make_unique<THidSimPlug>(Device);
    InitBus();
    Check(BusConnect() == 0x1010);
  }
  ~Rig() { BusDisconnect(); }
  std::shared_ptr<sim::TSimPocketInterface> Device;
  std::unique_ptr<THidSimPlug> Plug;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Rig rig;
  if (size < 2) return 0;
  // The frame as a box would get it, for any bytes.
  const std::vector<uint8_t> unstuffed = Pocket::Unstuff(data, static_cast<int>(size));
  Check(unstuffed.size() <= size);
  Check(Pocket::RequestOfFrame(unstuffed).size() <= static_cast<size_t>(Pocket::RequestSize));

  rig.Device->SetAnswerLimit(data[0] == 255 ? -1 : data[0] % 40);
  rig.Device->SetSensorCode(data[1]);
  size_t at = 2;
  int frames = 0;
  while (at < size && frames < 8) {
    const size_t n = std::min<size_t>(data[at] & 0x7F, size - at - 1);
    std::vector<uint8_t> frame;
    if (!(data[at] & 0x80)) frame = {0x1B, 0xFF};
    frame.insert(frame.end(), data + at + 1, data + at + 1 + n);
    at += 1 + n;
    ++frames;
    BusWrite(frame.data(), static_cast<int32_t>(frame.size()));
    int got = 0;
    for (int i = 0; i < 3; ++i) {
      uint8_t reply[256];
      const int r = BusRead(reply, sizeof reply);
      Check(r >= 0 && r <= Pocket::ReplySize);
      got += r;
    }
    Check(got <= Pocket::ReplySize);
  }
  // The box still answers.
  rig.Device->SetAnswerLimit(-1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint8_t identify[] = {0x1B, 0xFF, 0x02};
    BusWrite(identify, 3);
    uint8_t reply[8];
    int got = 0;
    for (int i = 0; i < 10 && got < 3; ++i) got += BusRead(reply + got, 3 - got);
    if (got == 3 && reply[0] == 1) return 0;
  }
  Check(false);
  return 0;
}
