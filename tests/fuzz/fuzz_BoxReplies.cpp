// Feeds arbitrary bytes to what reads the replies of the interface boxes
// and the apparatus: the HID report framing (every split of bytes into
// reports must read back as those bytes; any report must give data inside
// it) and the box commands above it, fed through an in-process interface
// library that hands out the input as the box's answers. Whatever comes
// back, a command either fails as a command fails or gives values the
// program can use.
#include "Clock.h"
#include "Hid.h"
#include "RIzuSerial.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// ---------------------------------------------------------------------------
// Report framing

void Framing(const uint8_t *data, size_t size) {
  if (size < 1) return;
  const int reportSize = data[0] % 40;  // sizes outside 2..32 are clamped
  const uint8_t *bytes = data + 1;
  const int count = static_cast<int>(std::min<size_t>(size - 1, 4096));
  const std::vector<THidReport> reports = FrameReports(bytes, count, reportSize);
  std::vector<uint8_t> back;
  for (const THidReport &r : reports) {
    Check(r[0] == 0);
    int offset = -1;
    const int n = ReportData(r, reportSize, offset);
    Check(n >= 0 && offset >= 1 && offset + n <= ReportBytes);
    back.insert(back.end(), r.begin() + offset, r.begin() + offset + n);
  }
  Check(back.size() == static_cast<size_t>(count) && std::equal(back.begin(), back.end(), bytes));

  // Any report as it could arrive.
  for (size_t at = 1; at + ReportBytes <= size; at += ReportBytes) {
    THidReport r;
    std::memcpy(r.data(), data + at, ReportBytes);
    int offset = -1;
    const int n = ReportData(r, reportSize, offset);
    Check(n >= 0 && n <= std::clamp(reportSize, 2, MaxReportData) && offset >= 1 && offset + n <= ReportBytes);
  }
}

// ---------------------------------------------------------------------------
// Box replies through an interface library

std::vector<uint8_t> gInput;
size_t gPos = 0;
size_t gChunk = 1;
bool gArmed = false;
uint32_t gNow = 1000;

int32_t LibConnect() { return 0x1100; }
void LibDisconnect() {}
int32_t LibWrite(const uint8_t *, int32_t) { return 1; }
int32_t LibRead(uint8_t *b, int32_t n) {
  gNow += 10;
  if (!gArmed || n <= 0) return 0;
  // When the input is used up the box answers with failure bytes (0), so
  // that no command waits for its time-out.
  const size_t k = std::min<size_t>({static_cast<size_t>(n), gChunk, gInput.size() - gPos});
  if (k == 0) {
    std::memset(b, 0, static_cast<size_t>(n));
    return n;
  }
  std::memcpy(b, gInput.data() + gPos, k);
  gPos += k;
  return static_cast<int32_t>(k);
}
void LibSetTxD(int32_t) {}

void Install() {
  static bool done = false;
  if (done) return;
  done = true;
  HidUseRealDevices(false);
  SetMillisecondSource([] { return gNow; });
  RegisterInterfaceLibrary("FUZZBOX", TInterfaceLibrary{LibConnect, LibDisconnect, LibWrite, LibRead, LibSetTxD});
}

void CheckStatus(const TXRayStatus &s, int index) {
  Check(s.GateTime > 0 && std::isfinite(s.GateTime));
  if (index >= 0) Check(s.Counts >= 0 && s.Rate == 0 && s.RemainingTime == 0);
  else Check(s.Counts == -1);
}

void Replies(const uint8_t *data, size_t size) {
  if (size < 6) return;
  Install();
  gChunk = 1 + data[0] % 8;
  const uint8_t *ops = data + 1;
  gInput.assign(data + 5, data + size);
  gPos = 0;
  gArmed = false;
  TXRaySerial x(nullptr);
  x.SetDLLName("FUZZBOX");
  x.SetUSB(true);
  Check(x.IsOpen());
  gArmed = true;
  for (int k = 0; k < 4; ++k) {
    const int box = 1 + (ops[k] >> 4) % 8;
    try {
      switch (ops[k] % 8) {
        case 0: {
          // A box that answers as type 7 or 9 is reset, which waits a
          // quarter of a second; those answers are left out to keep the
          // runs fast (their re-send is two commands the others use too).
          uint8_t busy = 0;
          if (gPos + 1 < gInput.size()) {
            const int next = VARIQ::BoxTypeOfReply(gInput[gPos + 1], busy);
            if (next == 7 || next == 9) break;
          }
          const int type = x.IdentifyBox(box);
          Check(type >= 0 && type <= 15 && x.BoxType(box) == type);
          Check(type == 0 || x.BusyCode() == 0);
          break;
        }
        case 1:
          x.GetFirmwareVersion(box);
          x.GetHardwareVersion(box);
          break;
        case 2: {
          TXRayStatus s;
          x.ReadStatusRecord(-1, s);
          CheckStatus(s, -1);
          break;
        }
        case 3: {
          TXRayStatus s;
          const int index = ops[k] >> 3;
          x.ReadStatusRecord(index, s);
          CheckStatus(s, index);
          break;
        }
        case 4: {
          const AnsiString id = x.GetIdentification();
          Check(id == "UNKNOWN" || id == "RIzu ERROR" || id.compare(0, 5, "RIzu ") == 0);
          break;
        }
        case 5: {
          double t = 0, s = 0;
          x.GetAngles(t, s);
          Check(std::isfinite(t) && std::isfinite(s));
          x.GetAngleOffsets(t, s);
          break;
        }
        case 6:
          x.GetFlags();
          break;
        default:
          x.GetHardwareVersion(box);
          break;
      }
    } catch (const EVARIQError &) {
      // A reply the command cannot use fails it.
    }
  }
  gArmed = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 0x80)
    Replies(data + 1, size - 1);
  else
    Framing(data + 1, size - 1);
  return 0;
}
