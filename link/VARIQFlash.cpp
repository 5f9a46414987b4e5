#include "VARIQFlash.h"

#include "Clock.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0x8408) : static_cast<uint16_t>(c >> 1);
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

std::mutex gBusMutex;
bool gBusInstalled = false;
TInterfaceLibrary gBus;

bool HexPid(int pid) {
  return pid == 0x1080 || pid == 0x1081 || pid == 0x1090 || pid == 0x10A0 || pid == 0x10B0 || pid == 0x1100 ||
         pid == 0x1101;
}

using Bytes = std::vector<uint8_t>;

const uint8_t kOpenA[9] = {0x00, 0x68, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const uint8_t kOpenB[9] = {0x01, 0x05, 0xC8, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
const uint8_t kZero[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const uint8_t kClose[9] = {0x01, 0x05, 0xC8, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

uint8_t Checksum(const Bytes &record) {
  unsigned sum = 0;
  for (uint8_t b : record) sum += b;
  return static_cast<uint8_t>((0x100 - (sum & 0xFF)) & 0xFF);
}

Bytes WithChecksum(Bytes record) {
  record.push_back(Checksum(record));
  return record;
}

Bytes ToBytes(const AnsiString &s) { return Bytes(s.begin(), s.end()); }

void ShowBar(TFlashProgress *bar, int count) {
  if (!bar) return;
  bar->SetMin(1);
  bar->SetMax(count);
  bar->SetPosition(0);
  bar->SetVisible(true);
  bar->Repaint();
}

}  // namespace

uint16_t FlashCrc16(const uint8_t *data, size_t length, uint16_t crc) {
  for (size_t i = 0; i < length; ++i) crc = static_cast<uint16_t>(kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

void SetBusEntryPoints(const TInterfaceLibrary &entryPoints) {
  std::lock_guard<std::mutex> lock(gBusMutex);
  gBus = entryPoints;
  gBusInstalled = true;
}

void ClearBusEntryPoints() {
  std::lock_guard<std::mutex> lock(gBusMutex);
  gBus = TInterfaceLibrary{};
  gBusInstalled = false;
}

bool BusEntryPointsInstalled() {
  std::lock_guard<std::mutex> lock(gBusMutex);
  return gBusInstalled;
}

// ---------------------------------------------------------------------------
// TVARIQFlash
// ---------------------------------------------------------------------------

RIZU_DEFINE_CLASS(TVARIQFlash, TClassBuilder<TVARIQFlash>("TVARIQFlash", &TVARIQSerial::StaticClassInfo()).Build())

TVARIQFlash::TVARIQFlash(TComponent *owner) : TVARIQSerial(owner) {
  // The name set by the ancestor binds by this class's rule.
  ReapplyDLLName();
}

TVARIQFlash::~TVARIQFlash() = default;

void TVARIQFlash::SetDLLName(const AnsiString &name) {
  if (name == DLLName()) return;
  if (!name.empty()) {
    // Any name stands for the in-process buses; nothing is loaded.
    std::lock_guard<std::mutex> lock(gBusMutex);
    if (gBusInstalled) RegisterInterfaceLibrary(name, gBus);
  }
  TVARIQSerial::SetDLLName(name);
}

void TVARIQFlash::WriteLanguageId(int box, int languageId) {
  EnableBox(box, false);
  AddWord(0xFFFB);
  AddLongInt(languageId);
  const bool ok = SendCommand(box, 5, 0);
  EnableBox(box, true);
  if (!ok) throw EVARIQError("Error writing language ID of VARIQ " + IntToStr(box));
}

AnsiString TVARIQFlash::HexLine(const AnsiString &prefix, const std::vector<uint8_t> &record) {
  static const char hex[] = "0123456789ABCDEF";
  AnsiString line = prefix + ":";
  for (uint8_t b : WithChecksum(record)) {
    line += hex[b >> 4];
    line += hex[b & 15];
  }
  return line;
}

void TVARIQFlash::CopyRecordToImage(TImages &images, const std::vector<uint8_t> &record, bool withChecksum,
                                    const AnsiString &failText) {
  if (record.size() < 4) throw EVARIQError(failText);
  const size_t n = record[0];
  if (record.size() != n + (withChecksum ? 5 : 4)) throw EVARIQError(failText);
  const size_t address = (size_t(record[1] & images.Mask) << 8) | record[2];
  if (address + n > 0x10000) throw EVARIQError(failText);
  std::vector<uint8_t> &image = record[3] == 0 ? images.Program : images.Second;
  std::copy(record.begin() + 4, record.begin() + 4 + static_cast<long>(n), image.begin() + static_cast<long>(address));
}

bool TVARIQFlash::Flash(int box, int languageId, int count, const TGetRecordEvent &getRecord, TFlashProgress *bar) {
  if (!IsOpen() || count <= 0) return false;
  bool result = false;
  try {
    ShowBar(bar, count);
    if (HexPid(GetConnectedPID())) {
      result = FlashHex(box, count, getRecord, bar);
    } else {
      EnableBox(box, false);
      result = FlashRecords(box, languageId, count, getRecord, bar);
      EnableBox(box, true);
    }
  } catch (const std::exception &) {
    result = false;
  }
  if (bar) bar->SetVisible(false);
  return result;
}

// ---------------------------------------------------------------------------
// Hex-text path
// ---------------------------------------------------------------------------

void TVARIQFlash::FailHex(const char *text) const { throw EVARIQError(AnsiString(text) + IntToStr(FBox)); }

int TVARIQFlash::ReadAll(std::vector<uint8_t> &into) {
  uint8_t buffer[64];
  int total = 0;
  for (;;) {
    const int n = Read(buffer, sizeof buffer);
    if (n <= 0) break;
    into.insert(into.end(), buffer, buffer + n);
    total += n;
    // A HID Read waits for the next report when none is there; what has
    // arrived is all read once nothing is left to take.
    if (!InputAvailable()) break;
  }
  return total;
}

void TVARIQFlash::WriteControl(const uint8_t (&block)[9]) {
  AnsiString bytes = FPrefix;
  bytes.append(reinterpret_cast<const char *>(block), 9);
  Write(bytes.data(), static_cast<int>(bytes.size()));
}

int TVARIQFlash::SendHexRecord(const std::vector<uint8_t> &record, int32_t timeout) {
  const AnsiString line = HexLine(FPrefix, record);
  Write(line.data(), static_cast<int>(line.size()));
  // Everything since the line went out is its answer, taken in the order
  // it arrives: the acknowledging '.' may follow an echo of the line or
  // come first of all, and the two characters before it are its value.
  // Each read takes all input there is, so that what the loader sends
  // after the '.' is gone before the next line and never delays its
  // answer.
  std::vector<uint8_t> reply, input;
  uint32_t start = timeGetTime();
  for (;;) {
    input.clear();
    if (ReadAll(input) > 0) {
      start = timeGetTime();
      for (const uint8_t c : input) {
        if (c == '.') {
          const size_t i = reply.size();
          if (i >= 2) {
            const int hi = HexValue(reply[i - 2]), lo = HexValue(reply[i - 1]);
            if (hi >= 0 && lo >= 0) return hi * 16 + lo;
          }
          return -1;
        }
        if (c == 'R') FailHex("Verify error updating VARIQ ");
        if (c == 'X') FailHex("Checksum error updating VARIQ ");
        reply.push_back(c);
      }
      continue;
    }
    if (!IsOpen() || HasTimedOut(start, timeout)) FailHex("Timeout error updating VARIQ ");
    if (!ReadWaits()) WaitForInput(ReadWait);
  }
}

void TVARIQFlash::Autobaud() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const AnsiString u = FPrefix + "U";
    Write(u.data(), static_cast<int>(u.size()));
    const uint32_t start = timeGetTime();
    while (!HasTimedOut(start, 50)) {
      uint8_t b[64];
      const int n = Read(b, sizeof b);
      if (n > 0 && b[0] == 'U') return;
      if (n <= 0 && !ReadWaits()) WaitForInput(5);
    }
  }
  throw EVARIQError("Autobaud failed");
}

void TVARIQFlash::ReadMemory(TImages &images, int a, int n) {
  const AnsiString line = HexLine(FPrefix, {0x05, 0x00, 0x00, 0x04, 0x7F, static_cast<uint8_t>(a), 0x7F,
                                            static_cast<uint8_t>(a + n - 1), 0x00});
  Write(line.data(), static_cast<int>(line.size()));
  std::vector<uint8_t> reply;
  uint32_t start = timeGetTime();
  for (;;) {
    if (ReadAll(reply) > 0) {
      start = timeGetTime();
      const auto eq = std::find(reply.begin(), reply.end(), '=');
      if (eq != reply.end() && reply.end() - eq - 1 >= 2 * n) {
        const size_t p = static_cast<size_t>(eq - reply.begin()) + 1;
        for (int k = 0; k < n; ++k) {
          const int hi = HexValue(reply[p + 2 * k]), lo = HexValue(reply[p + 2 * k + 1]);
          // A pair that is not hexadecimal leaves its byte.
          if (hi >= 0 && lo >= 0) images.Program[0x7F00 + static_cast<size_t>(a + k)] = static_cast<uint8_t>(hi * 16 + lo);
        }
        return;
      }
    }
    if (!IsOpen() || HasTimedOut(start, 1000)) FailHex("Timeout error reading VARIQ ");
    if (!ReadWaits()) WaitForInput(ReadWait);
  }
}

void TVARIQFlash::WriteBlock(const TImages &images, unsigned address, unsigned size) {
  Bytes record{static_cast<uint8_t>(size), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF), 0};
  bool blank = true;
  for (unsigned k = 0; k < size; ++k) {
    const uint8_t b = images.Program[(address + k) & 0xFFFF];
    blank = blank && b == 0xFF;
    record.push_back(b);
  }
  if (blank) return;
  SendHexRecord(record, 1000);
}

bool TVARIQFlash::FlashHex(int box, int count, const TGetRecordEvent &getRecord, TFlashProgress *bar) {
  const int pid = GetConnectedPID();
  FBox = box;
  FPrefix.clear();
  if (pid != 0x1100 && pid != 0x1101) {
    FPrefix.push_back(static_cast<char>(ESC));
    FPrefix.push_back(static_cast<char>(box & 0xFF));
  }
  bool ok = true;
  try {
    TImages img;
    WriteControl(kOpenA);
    WriteControl(kOpenB);
    Autobaud();

    const int maker = SendHexRecord({0x02, 0x00, 0x00, 0x05, 0x00, 0x00}, 100);
    const bool kindB = maker == 0xBF, kindP = maker == 0x15;
    int device = -1;
    auto protect = [&](bool s) {
      // The answer to this line does not matter.
      try {
        SendHexRecord({0x02, 0x00, 0x00, 0x06, 0xFF, static_cast<uint8_t>(s ? 0xD0 : 0xE8)}, 100);
      } catch (const EVARIQError &) {
      }
    };
    if (kindB) {
      const int v = SendHexRecord({0x02, 0x00, 0x00, 0x05, 0x07, 0x00}, 100);
      img.Mask = 0xFF;
      protect((v & 1) != 0);
      WriteControl(kZero);
    } else {
      device = SendHexRecord({0x02, 0x00, 0x00, 0x05, 0x00, 0x02}, 100);
      if (kindP) {
        bool s = false;
        auto bit7 = [&] { return (SendHexRecord({0x02, 0x00, 0x00, 0x05, 0x00, 0x03}, 100) & 0x80) != 0; };
        switch (device) {
          case 0x80: s = true; img.Mask = 0xFF; break;
          case 0x82: s = bit7(); img.Mask = 0xFF; break;
          case 0x89: s = true; img.Mask = 0x7F; break;
          case 0x8A: s = bit7(); img.Mask = 0x7F; break;
          case 0x8B: s = true; img.Mask = 0x3F; break;
          case 0x8C: s = bit7(); img.Mask = 0x3F; break;
          case 0x8F: s = bit7(); img.Mask = 0x1F; break;
          default: break;  // 0x81, 0x83..0x88, 0x8D, 0x8E and all others
        }
        protect(s);
        WriteControl(kZero);
        SendHexRecord({0x01, 0x00, 0x00, 0x02, 0x18}, 100);
      } else if (device == 0xF7) {
        img.Mask = 0x7F;
      }
    }
    const bool neither = !kindB && !kindP;

    // Bytes the device keeps across the erase.
    if (neither) {
      if (pid == 0x1090 || pid == 0x10A0 || pid == 0x10B0)
        for (int i = 0; i < 10; ++i) ReadMemory(img, 16 * i, 16);
      if (pid == 0x1100) ReadMemory(img, 0, 4);
    }

    // Erase.
    SendHexRecord({0x02, 0x00, 0x00, 0x03, 0x01, 0x00}, 20000);
    if (!kindB) {
      SendHexRecord({0x02, 0x00, 0x00, 0x03, 0x01, 0x20}, 20000);
      SendHexRecord({0x02, 0x00, 0x00, 0x03, 0x01, 0x40}, 20000);
      const int r = SendHexRecord({0x02, 0x00, 0x00, 0x05, 0x07, 0x01}, 2000);
      if (r != 0) {
        if (kindP) {
          const int times = device == 0x80 || device == 0x89 || device == 0x8B ? 6 : 1;
          for (int i = 0; i < times; ++i) SendHexRecord({0x02, 0x00, 0x00, 0x03, 0x04, 0x00}, 2000);
        } else {
          SendHexRecord({0x03, 0x00, 0x00, 0x03, 0x06, 0x00, 0x00}, 1000);
        }
      }
      SendHexRecord({0x03, 0x00, 0x00, 0x03, 0x06, 0x01, 0xFC}, 1000);
    }

    if (pid == 0x1100 && neither) {
      WriteBlock(img, 0x7F00, 4);
      std::fill(img.Program.begin() + 0x7F00, img.Program.begin() + 0x7F04, 0xFF);
    }

    const AnsiString badRecord = "Error updating VARIQ " + IntToStr(box);
    for (int index = 1; index <= count; ++index) {
      AnsiString rec;
      getRecord(index, rec);
      CopyRecordToImage(img, ToBytes(rec), true, badRecord);
    }

    // The image's check word at 0x7EFE, low byte first.
    const uint16_t crc = FlashCrc16(img.Program.data(), 0x7EFE);
    CopyRecordToImage(img, {0x02, 0x7E, 0xFE, 0x00, static_cast<uint8_t>(crc & 0xFF), static_cast<uint8_t>(crc >> 8)},
                      false, badRecord);

    const unsigned blockSize = kindP ? 16 : kindB ? 32 : 128;
    std::vector<unsigned> blocks;
    for (unsigned a = 0; a < 0x10000; a += blockSize)
      if (std::any_of(img.Program.begin() + a, img.Program.begin() + a + blockSize, [](uint8_t b) { return b != 0xFF; }))
        blocks.push_back(a);
    if (bar) bar->SetMax(static_cast<int>(blocks.size()));
    for (unsigned a : blocks) {
      if (bar) {
        bar->SetPosition(bar->Position() + 1);
        bar->Repaint();
      }
      WriteBlock(img, a, blockSize);
    }
  } catch (const std::exception &) {
    ok = false;
  }
  // The closing sequence runs after a failed transfer as well.
  WriteControl(kZero);
  WriteControl(kClose);
  switch (pid) {
    case 0x1080: case 0x1090: case 0x10A0: case 0x10B0: Sleep(4000); break;
    case 0x1100: Sleep(1000); break;
    case 0x1101: Sleep(2000); break;
    default: Sleep(250); break;
  }
  try {
    IdentifyBox(box);
  } catch (const std::exception &) {
  }
  return ok;
}

// ---------------------------------------------------------------------------
// Record path
// ---------------------------------------------------------------------------

void TVARIQFlash::SendRecord(TImages &images, std::vector<uint8_t> record) {
  const AnsiString fail = "Error updating VARIQ " + IntToStr(FBox);
  CopyRecordToImage(images, record, true, fail);
  // Types above 2 travel as type 2 with the checksum raised to match.
  if (record[3] > 2) {
    const uint8_t raise = static_cast<uint8_t>(record[3] - 2);
    record[3] = 2;
    record.back() = static_cast<uint8_t>(record.back() + raise);
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (uint8_t b : record) AddByte(b);
    if (!SendCommand(FBox, 3, 0)) throw EVARIQError(fail);
    if (GetReplyByte(0) != 0xFF) return;
  }
  throw EVARIQError(fail);
}

void TVARIQFlash::PageErase(TImages &images, int page, int type) {
  const Bytes first = WithChecksum({0x01, static_cast<uint8_t>(page), 0x00, static_cast<uint8_t>(type), 0x00});
  const Bytes second = WithChecksum({0x01, static_cast<uint8_t>(page), 0x00, static_cast<uint8_t>(type), 0xFF});
  try {
    SendRecord(images, first);
    SendRecord(images, second);
  } catch (const EVARIQError &) {
    try {
      SendRecord(images, second);
    } catch (const EVARIQError &) {
    }
  }
}

void TVARIQFlash::ChecksumRecord(TImages &images, unsigned start, int type) {
  const std::vector<uint8_t> &image = type == 0 ? images.Program : images.Second;
  uint32_t sum = 0;
  for (unsigned a = start; a <= 0xFFEF; ++a) sum += image[a];
  SendRecord(images, WithChecksum({0x04, 0xFF, 0xF0, static_cast<uint8_t>(type), static_cast<uint8_t>(sum >> 24),
                                   static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 8),
                                   static_cast<uint8_t>(sum)}));
}

void TVARIQFlash::CrcRecord(TImages &images, unsigned start, int type) {
  const std::vector<uint8_t> &image = type == 0 ? images.Program : images.Second;
  const uint16_t crc = FlashCrc16(image.data() + start, 0xFFF6 - start);
  SendRecord(images, WithChecksum({0x02, 0xFF, 0xF6, static_cast<uint8_t>(type), static_cast<uint8_t>(crc & 0xFF),
                                   static_cast<uint8_t>(crc >> 8)}));
}

void TVARIQFlash::EndRecord() {
  for (uint8_t b : {0x00, 0x00, 0x00, 0x01, 0xFF}) AddByte(b);
  SendCommand(FBox, 3, 0);
}

bool TVARIQFlash::FlashRecords(int box, int languageId, int count, const TGetRecordEvent &getRecord,
                               TFlashProgress *bar) {
  FBox = box;
  TImages img;
  const int type = BoxType(box);
  int languageType = 2;
  if (box > 0 && type == 6 && languageId != -1) {
    try {
      WriteLanguageId(box, languageId == 10 ? 17732 : languageId);
    } catch (const EVARIQError &) {
    }
    if (languageId == 20563 || languageId == 21577) languageType = 3;
  }
  const bool wholeImage = box == 0 || type == 6;
  PageErase(img, 0x80, 0);
  PageErase(img, 0xC0, 0);
  if (type == 5) PageErase(img, 0x60, 0);
  if (wholeImage)
    for (auto [page, t] : {std::pair{0x20, 0}, {0x40, 0}, {0x40, 2}, {0x80, 2}, {0xC0, 2}}) PageErase(img, page, t);

  try {
    for (int index = 1; index <= count; ++index) {
      if (bar) {
        bar->SetPosition(index);
        bar->Repaint();
      }
      AnsiString rec;
      getRecord(index, rec);
      const Bytes r = ToBytes(rec);
      if (r.size() < 4) throw EVARIQError("Error updating VARIQ " + IntToStr(box));
      if (r[3] == 0 || r[3] == 1 || r[3] == languageType) SendRecord(img, r);
    }
    if (wholeImage) {
      ChecksumRecord(img, 0x2000, 0);
      CrcRecord(img, 0x2000, 0);
      ChecksumRecord(img, 0xC000, 2);
      CrcRecord(img, 0xC000, 2);
    } else if (type == 5) {
      ChecksumRecord(img, 0x8000, 0);
      CrcRecord(img, 0x6000, 0);
    } else {
      CrcRecord(img, 0x8000, 0);
    }
    SendRecord(img, {0x00, 0x00, 0x00, 0x01, 0xFF});
  } catch (const std::exception &) {
    EndRecord();
    return false;
  }
  if (box == 0)
    Sleep(1000);
  else
    Sleep(type == 4 || type == 6 ? 1000 : type == 5 ? 3000 : 250);
  return true;
}
