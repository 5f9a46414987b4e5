#include "RIzu2Serial.h"

#include "Clock.h"

#include <algorithm>

RIZU_DEFINE_CLASS(TXRay2Serial, TClassBuilder<TXRay2Serial>("TXRay2Serial", &TXRaySerial::StaticClassInfo()).Build())

uint32_t TXRay2Serial::ATmegaSettleTime = 1000;

TXRay2Serial::TXRay2Serial(TComponent *owner) : TXRaySerial(owner) {
  SetPID(0x1101);
  SetAngleResolution(100);
}

AnsiString TXRay2Serial::GetIdentification() {
  if (!IsOpen()) return "ERROR";
  return IdentifyUsb(12, 0x1101, &RIzu::FormatRIzu2Version);
}

namespace {

constexpr size_t kImageSize = 0x10000;

// The part's size, by the page size it reports: 8 KiB with pages of 64
// bytes, else 16 KiB.
size_t PartSize(unsigned pageSize) { return pageSize == 64 ? 0x2000 : 0x4000; }

}  // namespace

bool TXRay2Serial::ValidPageSize(unsigned pageSize) {
  return pageSize >= 4 && (pageSize & (pageSize - 1)) == 0 && pageSize <= PartSize(pageSize);
}

std::vector<uint8_t> TXRay2Serial::ATmegaImage(int count, const TGetRecordEvent &getRecord, unsigned pageSize) {
  const AnsiString fail = "Error writing ATmega Flash.";
  TVARIQFlash::TImages images;
  images.Program.assign(kImageSize, 0xFF);
  for (int index = 1; index <= count; ++index) {
    AnsiString rec;
    getRecord(index, rec);
    // Type and checksum are not looked at: the data go where the address says.
    std::vector<uint8_t> r(rec.begin(), rec.end());
    if (r.size() >= 4) r[3] = 0;
    TVARIQFlash::CopyRecordToImage(images, r, true, fail);
  }
  const size_t at = PartSize(pageSize) - 2;
  const uint16_t crc = FlashCrc16(images.Program.data(), at);
  TVARIQFlash::CopyRecordToImage(images,
                                 {0x02, static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at & 0xFF), 0x00,
                                  static_cast<uint8_t>(crc & 0xFF), static_cast<uint8_t>(crc >> 8)},
                                 false, fail);
  return std::move(images.Program);
}

bool TXRay2Serial::FlashATmega(int box, uint8_t part, int count, const TGetRecordEvent &getRecord,
                               TFlashProgress *bar) {
  if (!IsOpen() || count < 1 || part > 1) return false;
  bool result = true;
  if (bar) {
    bar->SetMin(1);
    bar->SetMax(count);
    bar->SetPosition(0);
    bar->SetVisible(true);
    bar->Repaint();
  }
  try {
    AddWord(part == 0 ? 0x0000 : 0x4000);
    if (!SendCommand(box, 4, 2)) throw EVARIQError("Error erasing ATmega Flash.");
    const unsigned pageSize = GetReplyWord(1);
    // A page size the image cannot be cut into would write a wrong image
    // (or divide by zero): nothing is written then.
    if (!ValidPageSize(pageSize)) throw EVARIQError("Error erasing ATmega Flash.");
    const std::vector<uint8_t> image = ATmegaImage(count, getRecord, pageSize);

    std::vector<unsigned> pages;
    for (unsigned p = 0; p < kImageSize / pageSize; ++p) {
      const auto from = image.begin() + static_cast<long>(p * pageSize);
      if (std::any_of(from, from + pageSize, [](uint8_t b) { return b != 0xFF; })) pages.push_back(p);
    }
    if (bar) bar->SetMax(static_cast<int>(pages.size()));
    for (unsigned p : pages) {
      if (bar) {
        bar->SetPosition(bar->Position() + 1);
        bar->Repaint();
      }
      for (unsigned k = 0; k < pageSize / 4; ++k) {
        const unsigned address = p * pageSize + 4 * k;
        AddWord(static_cast<int32_t>(address));
        for (unsigned i = 0; i < 4; ++i) AddByte(image[address + i]);
        if (!SendCommand(box, 5, 0)) throw EVARIQError("Error writing ATmega Flash.");
      }
    }
    // The closing writes: a word, a 16-bit value low byte first, a word 0.
    for (auto [word, value] : {std::pair{1, 0x913F}, {2, 0x00FC}, {3, 0x0000}}) {
      AddWord(word);
      AddByte(value & 0xFF);
      AddByte(value >> 8);
      AddWord(0);
      if (!SendCommand(box, 5, 0)) throw EVARIQError("Error writing ATmega Flash.");
    }
    Sleep(ATmegaSettleTime);
  } catch (const std::exception &) {
    result = false;
  }
  if (bar) bar->SetVisible(false);
  return result;
}
