#include "SerialFlash.h"

#include "Clock.h"
#include "Process.h"

#include <vector>

uint32_t SerialLoaderTimeout = 10000;

namespace {

constexpr uint8_t kEsc = 0x1B;
// Message-box flags and the answer of the prompts.
constexpr int kOk = 0x0, kOkCancel = 0x1, kExclamation = 0x30, kAnswerOk = 1;

using Bytes = std::vector<uint8_t>;

uint8_t Hi(unsigned a) { return static_cast<uint8_t>((a >> 8) & 0xFF); }
uint8_t Lo(unsigned a) { return static_cast<uint8_t>(a & 0xFF); }

// The conversation with the controller's bootstrap program and its loader.
class TBootstrap {
public:
  explicit TBootstrap(TCustomUSBSerial *serial) : FSerial(serial) {}

  // Raw bytes, one at a time, each counted.
  void SendRaw(uint8_t b) {
    FSerial->Write(&b, 1);
    ++Counter;
  }
  // A loader command in one piece: ESC, the command and its arguments.
  void Send(const Bytes &b) { FSerial->Write(b.data(), static_cast<int>(b.size())); }

  uint8_t ReadByte() {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const uint32_t start = timeGetTime();
      for (;;) {
        uint8_t b = 0;
        if (FSerial->Read(&b, 1) == 1) return b;
        if (!FSerial->IsOpen() || HasTimedOut(start, SerialLoaderTimeout)) break;
        FSerial->WaitForInput(5);
      }
    }
    throw EVARIQError("Timeout Error");
  }
  // A loader that keeps talking without ever sending ESC is no loader.
  void WaitForEsc() {
    for (int n = 0; n < 0x10000; ++n)
      if (ReadByte() == kEsc) return;
    throw EVARIQError("Timeout Error");
  }

  // Loader commands.
  uint8_t ReadMemory(unsigned a) {
    Send({kEsc, 0x01, Hi(a), Lo(a)});
    const uint8_t v = ReadByte();
    Send({0x10, 0x36});
    return v;
  }
  void SetRegister(unsigned a, uint8_t v) { Send({kEsc, 0x02, Hi(a), Lo(a), v, 0x10, 0x36}); }
  void Clear(unsigned a) {
    Send({kEsc, 0x04, Hi(a), Lo(a)});
    WaitForEsc();
  }
  void WriteUpper(unsigned a, uint8_t v) {
    Send({kEsc, 0x05, Hi(a), Lo(a), v});
    WaitForEsc();
  }
  uint8_t WriteFlash(unsigned a, uint8_t v) {
    Send({kEsc, 0x07, Hi(a), Lo(a), v});
    return ReadByte();
  }

  int Counter = 0;

private:
  TCustomUSBSerial *FSerial;
};

void Position(TFlashProgress *bar, int position) {
  if (!bar) return;
  bar->SetPosition(position);
  bar->Repaint();
}

// Address and data of a format S record.
void SplitRecord(const AnsiString &rec, unsigned &address, Bytes &data) {
  if (rec.size() < 4) throw EVARIQError("Record Error");
  address = (static_cast<uint8_t>(rec[0]) << 8) | static_cast<uint8_t>(rec[1]);
  data.assign(rec.begin() + 2, rec.end() - 1);
}

void Transfer(TCustomUSBSerial *serial, TBootstrap &boot, int count1, TGetRecordProc get1, int count2,
              TGetRecordProc get2, int count3, TGetRecordProc get3, TFlashProgress *bar) {
  AnsiString rec;
  unsigned address = 0;
  Bytes data;
  // Stage 1 at 1200 baud: the synchronisation byte, then exactly 256 bytes.
  boot.SendRaw(0xFF);
  boot.Counter = 0;
  for (int i = 1; i <= count1; ++i) {
    Position(bar, i);
    get1(i, rec);
    SplitRecord(rec, address, data);
    for (uint8_t b : data) boot.SendRaw(b);
  }
  while (boot.Counter < 256) boot.SendRaw(0xFF);

  // Stage 2 at 9600 baud: the loader as records; a record of length 0 ends.
  serial->SetBaudrate(9600);
  if (!serial->IsOpen()) throw EVARIQError("Timeout Error");
  Sleep(50);
  serial->PurgeInput();
  boot.Send({kEsc, 0x01});
  for (int i = 1; i <= count2; ++i) {
    Position(bar, count1 + i);
    get2(i, rec);
    SplitRecord(rec, address, data);
    Bytes b{static_cast<uint8_t>(data.size()), Hi(address), Lo(address)};
    b.insert(b.end(), data.begin(), data.end());
    boot.Send(b);
  }
  serial->PurgeInput();
  boot.Send({0x00});

  // The configuration words at 0xFE00: A, B and C = A + B.
  boot.Clear(0x103F);
  uint8_t config[6];
  for (unsigned k = 0; k < 6; ++k) config[k] = boot.ReadMemory(0xFE00 + k);
  boot.Send({kEsc, 0x03});
  boot.WaitForEsc();
  int a = (config[0] << 8) | config[1], b = (config[2] << 8) | config[3];
  const int c = (config[4] << 8) | config[5];
  if (a + b != c) a = b = 0x0020;
  const uint8_t words[6] = {Hi(a), Lo(a), Hi(b), Lo(b), Hi(c), Lo(c)};
  for (unsigned k = 0; k < 6; ++k) boot.Clear(0xFE00 + k);
  for (unsigned k = 0; k < 6; ++k) boot.WriteUpper(0xFE00 + k, words[k]);
  boot.Send({kEsc, 0x06});
  boot.SetRegister(0x105D, 0xF4);
  boot.SetRegister(0x105F, 0x07);
  boot.Send({kEsc, 0x08});
  boot.WaitForEsc();
  boot.WriteUpper(0xFFFF, 0x00);

  // Stage 3: the firmware, each byte read back.
  for (int i = 1; i <= count3; ++i) {
    Position(bar, count1 + count2 + i);
    get3(i, rec);
    SplitRecord(rec, address, data);
    for (size_t k = 0; k < data.size(); ++k) {
      const unsigned at = address + static_cast<unsigned>(k);
      if (at > 0xFFFF) throw ERangeError("Range check error");
      if (at < 0xFE00) {
        if (boot.WriteFlash(at, data[k]) != data[k]) throw EVARIQError("FlashEPROM Error");
      } else {
        boot.WriteUpper(at, data[k]);
        if (boot.ReadMemory(at) != data[k]) throw EVARIQError("EEPROM Error");
      }
    }
  }
  boot.SetRegister(0x105D, 0xF5);
  boot.SetRegister(0x105F, 0x01);
}

}  // namespace

bool FlashSerialApparatus(TCustomUSBSerial *serial, int count1, TGetRecordProc get1, int count2, TGetRecordProc get2,
                          int count3, TGetRecordProc get3, TFlashProgress *bar, const TFlashPrompt &prompt) {
  if (!serial || !serial->IsOpen()) return false;
  serial->SetBaudrate(1200);
  const int answer = prompt ? prompt(5, kOkCancel | kExclamation) : kAnswerOk;
  if (answer != kAnswerOk) {
    serial->SetBaudrate(9600);
    return true;
  }
  bool result = true;
  if (bar) {
    bar->SetMin(1);
    bar->SetMax(count1 + count2 + count3);
    bar->SetPosition(0);
    bar->SetVisible(true);
    bar->Repaint();
  }
  SetProcessPriorityHigh(true);
  serial->PurgeInput();
  try {
    if (!serial->IsOpen()) throw EVARIQError("Timeout Error");
    TBootstrap boot(serial);
    Transfer(serial, boot, count1, get1, count2, get2, count3, get3, bar);
    if (prompt) prompt(6, kOk | kExclamation);
  } catch (const std::exception &) {
    result = false;
  }
  SetProcessPriorityHigh(false);
  if (bar) bar->SetVisible(false);
  serial->SetBaudrate(9600);
  return result;
}
