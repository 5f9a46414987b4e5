// Firmware downloads: the hex-text path into the software apparatus's
// loaders (both USB models, the chip kinds), failures and the closing
// sequence, the record path on a scripted link, and the library name.
#include "FirmwareTables.h"
#include "VARIQFlash.h"

#include "XRaySimSupport.h"
#include "XRayTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>

namespace {

using namespace xraytest;

struct Bar : TFlashProgress {
  int Min = -1, Max = -1, Pos = -1, Repaints = 0;
  bool Visible = false, WasVisible = false;
  void SetMin(int v) override { Min = v; }
  void SetMax(int v) override { Max = v; }
  void SetPosition(int v) override { Pos = v; }
  int Position() const override { return Pos; }
  void SetVisible(bool on) override {
    Visible = on;
    WasVisible = WasVisible || on;
  }
  void Repaint() override { ++Repaints; }
};

TGetRecordEvent TableEvent(TFirmwareTable t) {
  return TGetRecordEvent([t](int i, AnsiString &r) { FirmwareRecord(t, i, r); });
}

// CRC-16/MCRF4XX, bit by bit (the link's routine is table-driven).
uint16_t Crc(const std::vector<uint8_t> &b, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= b[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return crc;
}

// The program memory a download of the table must leave: the records,
// the check word at 0x7EFE, the kept bytes at 0x7F00 (first model).
std::vector<uint8_t> Expected(TFirmwareTable t, const std::vector<uint8_t> &kept) {
  std::vector<uint8_t> img(0x8000, 0xFF);
  for (int i = 1; i <= FirmwareCount(t); ++i) {
    AnsiString r;
    FirmwareRecord(t, i, r);
    const unsigned a = (static_cast<uint8_t>(r[1]) << 8) | static_cast<uint8_t>(r[2]);
    for (size_t k = 0; k + 5 < r.size(); ++k) img[a + k] = static_cast<uint8_t>(r[4 + k]);
  }
  const uint16_t crc = Crc(img, 0x7EFE);
  img[0x7EFE] = crc & 0xFF;
  img[0x7EFF] = crc >> 8;
  std::copy(kept.begin(), kept.end(), img.begin() + 0x7F00);
  return img;
}

// Blocks of the image that hold a byte other than 0xFF.
int Blocks(const std::vector<uint8_t> &img, size_t size) {
  int n = 0;
  for (size_t a = 0; a < img.size(); a += size)
    if (std::any_of(img.begin() + static_cast<long>(a), img.begin() + static_cast<long>(a + size),
                    [](uint8_t b) { return b != 0xFF; }))
      ++n;
  return n;
}

std::vector<uint8_t> Program(const sim::TSimXRayUsb &dev) {
  const auto f = dev.Flash();
  return std::vector<uint8_t>(f.begin(), f.begin() + 0x8000);
}

TEST(XRayFlashRules, HexLinesAndRecordPlacement) {
  EXPECT_EQ(TVARIQFlash::HexLine("", {0x02, 0x00, 0x00, 0x05, 0x00, 0x00}), ":020000050000F9");
  EXPECT_EQ(TVARIQFlash::HexLine("\x1B\x01", {0x02, 0x00, 0x00, 0x05, 0x00, 0x00}), "\x1B\x01:020000050000F9");
  TVARIQFlash::TImages img;
  img.Mask = 0x1F;
  TVARIQFlash::CopyRecordToImage(img, {0x01, 0x9F, 0x10, 0x00, 0xAB, 0x95}, true, "bad");
  EXPECT_EQ(img.Program[0x1F10], 0xAB);
  EXPECT_EQ(img.Program[0x9F10], 0xFF);
  TVARIQFlash::CopyRecordToImage(img, {0x01, 0x00, 0x20, 0x02, 0xCD}, false, "bad");
  EXPECT_EQ(img.Second[0x0020], 0xCD) << "other types go to the second image";
  img.Mask = 0xFF;
  const std::vector<std::vector<uint8_t>> broken = {
      {0x02, 0x00, 0x00, 0x00, 0x11, 0xED},  // count 2, one data byte
      {0x01, 0x00, 0x00, 0x00, 0x11},        // no checksum
      {0x10, 0xFF, 0xF8, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0},  // past 0xFFFF
      {0x00, 0x00},
  };
  for (const auto &r : broken) EXPECT_THROW(TVARIQFlash::CopyRecordToImage(img, r, true, "bad"), EVARIQError);
}

TEST_F(SimulatedFirstModel, ADownloadWritesTheImageKeepsTheCalibrationAndBringsTheNewVersion) {
  Dev->SetMainVersion(301);
  ASSERT_EQ(X->GetIdentification(), "RIzu 3.01.A");
  // A calibration stored in the apparatus before the update.
  X->SetAngles(0.3, 0.6);
  ASSERT_TRUE(Within(3000, [&] { return (X->GetFlags() & 0x4000) == 0; }));
  X->SendKey(65535);
  Bar bar;
  ASSERT_TRUE(X->Flash(1, 0, GetUSBFirmwareCount(), TableEvent(TFirmwareTable::USBFirmware), &bar));
  EXPECT_EQ(Program(*Dev), Expected(TFirmwareTable::USBFirmware, {0x00, 0x03, 0x00, 0x06}));
  EXPECT_EQ(Dev->HexLinesRefused(), 0);
  EXPECT_EQ(X->GetIdentification(), "RIzu 3.03.A");
  EXPECT_EQ(Dev->MainVersion(), 303);
  EXPECT_DOUBLE_EQ(Dev->Apparatus().CalibrationTarget(), 0.3);
  EXPECT_DOUBLE_EQ(Dev->Apparatus().CalibrationSensor(), 0.6);
  // The bar counted the written blocks of 128 bytes and was hidden.
  EXPECT_TRUE(bar.WasVisible);
  EXPECT_FALSE(bar.Visible);
  EXPECT_EQ(bar.Pos, bar.Max);
  EXPECT_EQ(bar.Max, Blocks(Expected(TFirmwareTable::USBFirmware, {}), 128));
  TXRayStatus s;
  EXPECT_NO_THROW(X->GetStatus(s)) << "the apparatus runs again";
}

TEST_F(SimulatedSecondModel, ADownloadThroughTheLoaderOfTheOtherChipKind) {
  Dev->SetMainVersion(103);
  ASSERT_EQ(X->GetIdentification(), "RIzu 1.03.A-2.2");
  Bar bar;
  ASSERT_TRUE(X->Flash(1, 0, GetRIzu2FirmwareCount(), TableEvent(TFirmwareTable::RIzu2Firmware), &bar));
  EXPECT_EQ(Program(*Dev), Expected(TFirmwareTable::RIzu2Firmware, {0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(bar.Max, Blocks(Expected(TFirmwareTable::RIzu2Firmware, {}), 16));
  EXPECT_EQ(X->GetIdentification(), "RIzu 1.04.A-2.2");
}

TEST_F(SimulatedFirstModel, LoadersThatEchoAndAChipOfThe32ByteKind) {
  Dev->SetIspEcho(true);
  Dev->SetIspChip({0xBF, 0x00, 0x00, 0x01});
  Bar bar;
  ASSERT_TRUE(X->Flash(1, 0, GetUSBFirmwareCount(), TableEvent(TFirmwareTable::USBFirmware), &bar));
  // This kind keeps no bytes at 0x7F00: they were erased with the rest.
  EXPECT_EQ(Program(*Dev), Expected(TFirmwareTable::USBFirmware, {0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(bar.Max, Blocks(Expected(TFirmwareTable::USBFirmware, {}), 32));
  EXPECT_EQ(X->GetIdentification(), "RIzu 3.03.A");
}

TEST_F(SimulatedFirstModel, AnImageOfTheFirst4KiBWrites32BlocksAndTheCheckWord) {
  const TGetRecordEvent records([](int i, AnsiString &r) {
    std::vector<uint8_t> b{16, static_cast<uint8_t>((i - 1) * 16 >> 8), static_cast<uint8_t>((i - 1) * 16 & 0xFF), 0};
    for (int k = 0; k < 16; ++k) b.push_back(static_cast<uint8_t>(i + k));
    unsigned sum = 0;
    for (uint8_t x : b) sum += x;
    b.push_back(static_cast<uint8_t>(-sum));
    r.assign(b.begin(), b.end());
  });
  Bar bar;
  const int before = Dev->HexLinesReceived();
  ASSERT_TRUE(X->Flash(1, 0, 256, records, &bar));
  EXPECT_EQ(bar.Max, 33);
  // The identification lines, the read of the kept bytes, the erase
  // lines, the kept bytes, 33 blocks.
  EXPECT_EQ(Dev->HexLinesReceived() - before, 2 + 1 + 3 + 1 + 2 + 1 + 33);
}

TEST_F(SimulatedFirstModel, ABrokenRecordFailsTheDownloadAndTheClosingSequenceStillRuns) {
  const TGetRecordEvent overrun([](int i, AnsiString &r) {
    if (i == 2)
      r = AnsiString("\x10\xFF\xF8\x00", 4) + AnsiString(16, 'x') + "c";  // runs past 0xFFFF
    else
      r = AnsiString("\x01\x00\x00\x00\x55\xAA", 6);
  });
  const TGetRecordEvent mismatch([](int, AnsiString &r) { r = AnsiString("\x04\x00\x00\x00\x55\xAA", 6); });
  struct Case {
    const char *What;
    const TGetRecordEvent *Records;
    sim::TSimIspChip Chip;  // the first model's chip narrows addresses below 0x8000
  } cases[] = {{"count and length disagree", &mismatch, sim::FirstModelChip()},
               {"past the image", &overrun, sim::SecondModelChip()}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    Dev->SetIspChip(c.Chip);
    const int refusedBefore = Dev->HexLinesRefused();
    Bar bar;
    EXPECT_FALSE(X->Flash(1, 0, 3, *c.Records, &bar));
    EXPECT_FALSE(bar.Visible);
    EXPECT_EQ(Dev->HexLinesRefused(), refusedBefore) << "the download ended before sending the record";
    // The device was closed and restarted; with no valid program its
    // loader stays, and the apparatus does not answer as one.
    EXPECT_TRUE(Within(2000, [&] { return Dev->InLoader(); }));
    EXPECT_EQ(X->GetIdentification(), "RIzu ERROR");
  }
  // From the loader a good download brings the apparatus back.
  Dev->SetIspChip(sim::FirstModelChip());
  ASSERT_TRUE(X->Flash(1, 0, GetUSBFirmwareCount(), TableEvent(TFirmwareTable::USBFirmware), nullptr));
  EXPECT_EQ(X->GetIdentification(), "RIzu 3.03.A");
}

TEST_F(SimulatedFirstModel, ASilentLoaderFailsTheAutobaud) {
  Dev->InjectFault(sim::TXRayFault::Drop, -1);
  EXPECT_FALSE(X->Flash(1, 0, GetUSBFirmwareCount(), TableEvent(TFirmwareTable::USBFirmware), nullptr));
  Dev->ClearFaults();
  EXPECT_TRUE(Within(2000, [&] { return Dev->InLoader(); }));
  EXPECT_EQ(Dev->HexLinesReceived(), 0) << "no line goes out after the failed autobaud";
}

TEST_F(SimulatedFirstModel, NothingHappensWithoutRecordsOrWithoutALink) {
  const int64_t reports = Dev->OutputReportCount();
  Bar bar;
  EXPECT_FALSE(X->Flash(1, 0, 0, TableEvent(TFirmwareTable::USBFirmware), &bar));
  X->Close();
  EXPECT_FALSE(X->Flash(1, 0, GetUSBFirmwareCount(), TableEvent(TFirmwareTable::USBFirmware), &bar));
  EXPECT_EQ(Dev->OutputReportCount(), reports);
  EXPECT_FALSE(bar.WasVisible);
}

// A record with its checksum.
Bytes Record(std::initializer_list<uint8_t> head) {
  Bytes r(head);
  unsigned sum = 0;
  for (uint8_t b : r) sum += b;
  r.push_back(static_cast<uint8_t>(-sum));
  return r;
}

// A loader that sends more after the acknowledging '.' (line ends and
// padding, more than one read's worth): none of it may still wait unread
// when the next line goes out, or it would be taken for that line's answer.
TEST(XRayFlashHexReplies, WhatFollowsTheAcknowledgementIsReadWithIt) {
  const Bytes trailer(100, ' ');
  int lines = 0, leftOver = 0;
  FakeLink *self = nullptr;
  FakeLink link(0x1100, [&](const Bytes &f) -> Bytes {
    if (self->Pending() > 0) ++leftOver;
    if (f == Bytes{'U'}) return {'U'};
    if (f.empty() || f[0] != ':') return {};
    ++lines;
    std::vector<uint8_t> b;
    for (size_t i = 1; i + 1 < f.size(); i += 2)
      b.push_back(static_cast<uint8_t>(std::stoi(std::string(f.begin() + static_cast<long>(i),
                                                             f.begin() + static_cast<long>(i) + 2), nullptr, 16)));
    Bytes reply;
    if (b.size() > 7 && b[3] == 0x04) {
      // A memory display of the asked range, all bytes 0x5A.
      reply.push_back('=');
      for (int k = b[4 + 1]; k <= b[4 + 3]; ++k) reply.insert(reply.end(), {'5', 'A'});
      reply.push_back('.');
    } else if (b.size() > 5 && b[3] == 0x05) {
      reply = {'0', '0', '.'};  // a chip of neither kind, nothing to restore
    } else {
      reply = {'.'};
    }
    reply.insert(reply.end(), trailer.begin(), trailer.end());
    return reply;
  });
  self = &link;
  TXRaySerial x(nullptr);
  FakeLink::Attach(x);
  ASSERT_TRUE(x.IsOpen());
  const Bytes r = Record({0x02, 0x10, 0x00, 0x00, 0x12, 0x34});
  EXPECT_TRUE(x.Flash(1, 0, 1, TGetRecordEvent([&](int, AnsiString &s) { s.assign(r.begin(), r.end()); }), nullptr));
  EXPECT_GT(lines, 8);
  EXPECT_EQ(leftOver, 0);
}

// ---------------------------------------------------------------------------
// Record path
// ---------------------------------------------------------------------------

Bytes Payload(const Bytes &frame) {
  // Frame without ESC and address, ESC pairs undone.
  Bytes p;
  for (size_t i = 3; i < frame.size(); ++i) {
    p.push_back(frame[i]);
    if (frame[i] == 0x1B && i + 1 < frame.size() && frame[i + 1] == 0x1B) ++i;
  }
  return p;
}

TEST(XRayFlashRecords, ABoxGetsItsImageAsRecordsOfCommand3) {
  int firstRecordReplies = 0;
  FakeLink link(0x1000, [&](const Bytes &f) -> Bytes {
    if (f.size() < 3) return {};
    if (f[2] == 1) return {1, 12, 1};  // box type 6
    if (f[2] == 3 && firstRecordReplies++ == 0) return {0xFF};  // "again, please"
    return {1};
  });
  TVARIQFlash box(nullptr);
  FakeLink::Attach(box);
  ASSERT_EQ(box.IdentifyBox(1), 6);
  link.ClearWrites();
  const std::vector<Bytes> table = {
      Record({0x02, 0x20, 0x00, 0x00, 0x12, 0x34}),  // program
      Record({0x01, 0xC0, 0x10, 0x03, 0x77}),        // language page, type 3
      Record({0x01, 0xC0, 0x20, 0x02, 0x88}),        // a type-2 page: skipped
  };
  const TGetRecordEvent records([&](int i, AnsiString &r) { r.assign(table[i - 1].begin(), table[i - 1].end()); });
  Bar bar;
  ASSERT_TRUE(box.Flash(1, 20563, 3, records, &bar));  // Spanish: language pages are type 3
  const std::vector<Bytes> writes = link.Writes();
  std::vector<Bytes> recs;
  for (const Bytes &w : writes)
    if (w.size() > 2 && w[2] == 3) recs.push_back(Payload(w));
  // Off, language id, on ... on.
  ASSERT_GE(writes.size(), 4u);
  EXPECT_EQ(writes.front(), (Bytes{0x1B, 0xFF, 13, 0}));
  EXPECT_EQ(writes[1], (Bytes{0x1B, 0xFF, 13, 0}));
  EXPECT_EQ(writes[2], (Bytes{0x1B, 0xFF, 5, 0xFF, 0xFB, 0x00, 0x00, 0x50, 0x53}));
  EXPECT_EQ(writes.back(), (Bytes{0x1B, 0xFF, 13, 1}));
  // The first record went twice (status 0xFF); page erases come first.
  ASSERT_GE(recs.size(), 2u);
  EXPECT_EQ(recs[0], recs[1]);
  EXPECT_EQ(recs[0], Record({0x01, 0x80, 0x00, 0x00, 0x00}));
  // The type-3 page travels as type 2 with a checksum one higher.
  Bytes sent = table[1];
  sent[3] = 2;
  sent.back() = static_cast<uint8_t>(sent.back() + 1);
  EXPECT_NE(std::find(recs.begin(), recs.end(), sent), recs.end());
  EXPECT_EQ(std::find(recs.begin(), recs.end(), table[2]), recs.end());
  EXPECT_NE(std::find(recs.begin(), recs.end(), table[0]), recs.end());
  EXPECT_EQ(recs.back(), (Bytes{0x00, 0x00, 0x00, 0x01, 0xFF}));
  // The sum and check word of the program image from 0x2000.
  std::vector<uint8_t> image(0x10000, 0xFF);
  image[0x2000] = 0x12;
  image[0x2001] = 0x34;
  uint32_t sum = 0;
  for (unsigned a = 0x2000; a <= 0xFFEF; ++a) sum += image[a];
  const Bytes sumRecord = Record({0x04, 0xFF, 0xF0, 0x00, static_cast<uint8_t>(sum >> 24),
                                  static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 8),
                                  static_cast<uint8_t>(sum)});
  EXPECT_NE(std::find(recs.begin(), recs.end(), sumRecord), recs.end());
  std::copy(sumRecord.begin() + 4, sumRecord.begin() + 8, image.begin() + 0xFFF0);
  std::vector<uint8_t> tail(image.begin() + 0x2000, image.begin() + 0xFFF6);
  const uint16_t crc = Crc(tail, tail.size());
  EXPECT_NE(std::find(recs.begin(), recs.end(),
                      Record({0x02, 0xFF, 0xF6, 0x00, static_cast<uint8_t>(crc & 0xFF), static_cast<uint8_t>(crc >> 8)})),
            recs.end());
}

TEST(XRayFlashRecords, AFailedRecordEndsTheDownloadWithTheEndRecord) {
  int records = 0;
  FakeLink link(0x1000, [&](const Bytes &f) -> Bytes {
    if (f.size() > 3 && f[2] == 3 && f[3] == 0x02 && ++records >= 1) return {0};  // the data record fails
    return {1};
  });
  TVARIQFlash box(nullptr);
  FakeLink::Attach(box);
  const Bytes r = Record({0x02, 0x80, 0x00, 0x00, 0x12, 0x34});
  EXPECT_FALSE(box.Flash(1, -1, 1, TGetRecordEvent([&](int, AnsiString &s) { s.assign(r.begin(), r.end()); }), nullptr));
  const auto writes = link.Writes();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(Payload(writes[writes.size() - 2]), (Bytes{0x00, 0x00, 0x00, 0x01, 0xFF}));
  EXPECT_EQ(writes.back(), (Bytes{0x1B, 0xFF, 13, 1}));
}

// ---------------------------------------------------------------------------
// The library name
// ---------------------------------------------------------------------------

TEST(XRayFlashLibrary, TheNameBindsTheBusEntryPoints) {
  FakeLink link(0x1100);
  TXRaySerial x(nullptr);
  EXPECT_EQ(x.DLLName(), "");
  FakeLink::Attach(x);
  ASSERT_TRUE(x.IsOpen());
  const int connects = link.Connects();
  x.SetDLLName(FakeLink::Name);
  EXPECT_EQ(link.Connects(), connects) << "the same name changes nothing";
  // An empty name on an open USB link: closed, and opened again without
  // the library (no such HID device here, so it stays closed).
  HidUseRealDevices(false);
  x.SetDLLName("");
  EXPECT_EQ(link.Disconnects(), 1);
  EXPECT_FALSE(x.IsOpen());
  // Installed bus entry points are what any name binds.
  SetBusEntryPoints(link.Library());
  x.SetDLLName("BUSES");
  EXPECT_TRUE(x.IsOpen());
  EXPECT_EQ(x.GetConnectedPID(), 0x1100);
  ClearBusEntryPoints();
  x.SetDLLName("");
  UnregisterInterfaceLibrary("BUSES");
}

}  // namespace

// ---------------------------------------------------------------------------
// The auxiliary controllers of the second model
// ---------------------------------------------------------------------------

namespace {

// The part's flash a download of the table must leave: the records and
// the check word at the end of the part, low byte first.
std::vector<uint8_t> ExpectedAux(TFirmwareTable t, size_t size) {
  std::vector<uint8_t> img(size, 0xFF);
  for (int i = 1; i <= FirmwareCount(t); ++i) {
    AnsiString r;
    FirmwareRecord(t, i, r);
    const unsigned a = (static_cast<uint8_t>(r[1]) << 8) | static_cast<uint8_t>(r[2]);
    for (size_t k = 0; k + 5 < r.size(); ++k) img[a + k] = static_cast<uint8_t>(r[4 + k]);
  }
  const uint16_t crc = Crc(img, size - 2);
  img[size - 2] = crc & 0xFF;
  img[size - 1] = crc >> 8;
  return img;
}

// The pages that command 5 wrote, by their first address.
std::set<unsigned> WrittenPages(const sim::TSimXRayUsb &dev, unsigned pageSize) {
  std::set<unsigned> pages;
  for (const auto &q : dev.Requests())
    if (q.Command == 5 && q.Payload.size() == 6) {
      const unsigned a = (q.Payload[0] << 8) | q.Payload[1];
      if (a >= 4) pages.insert(a / pageSize);
    }
  return pages;
}

class AuxiliaryFlash : public SimulatedSecondModel {
protected:
  void SetUp() override {
    SimulatedSecondModel::SetUp();
    TXRay2Serial::ATmegaSettleTime = 0;
    ASSERT_EQ(X->GetIdentification().substr(0, 4), "RIzu");
  }
  void TearDown() override {
    TXRay2Serial::ATmegaSettleTime = 1000;
    SimulatedSecondModel::TearDown();
  }
  bool Download(int part, TFirmwareTable t, Bar *bar = nullptr) {
    return X->FlashATmega(1, static_cast<uint8_t>(part), FirmwareCount(t), TableEvent(t), bar);
  }
};

}  // namespace

// Table 6 in parts of 8 KiB (pages of 64 bytes) and 16 KiB (128): the
// image arrives whole with its check word, only pages that are not blank
// are written, and the part runs the version of its new image.
TEST_F(AuxiliaryFlash, TheImageArrivesWholeWithItsCheckWord) {
  struct Case {
    int Part;
    unsigned PageSize;
    size_t Size;
    unsigned LastDataPage;
  };
  for (const Case c : {Case{0, 64, 0x2000, 47}, Case{1, 128, 0x4000, 23}}) {
    SCOPED_TRACE(c.PageSize);
    Dev->SetAuxiliary(c.Part, true, 1);
    Dev->SetAuxiliaryPageSize(c.Part, c.PageSize);
    Dev->ClearRequests();
    Bar bar;
    ASSERT_TRUE(Download(c.Part, TFirmwareTable::ATmegaFirmware0, &bar));
    EXPECT_EQ(Dev->AuxiliaryFlash(c.Part), ExpectedAux(TFirmwareTable::ATmegaFirmware0, c.Size));
    std::set<unsigned> want;
    for (unsigned p = 0; p <= c.LastDataPage; ++p) want.insert(p);
    want.insert(static_cast<unsigned>(c.Size / c.PageSize - 1));  // the check word's page
    EXPECT_EQ(WrittenPages(*Dev, c.PageSize), want);
    EXPECT_EQ(Dev->AuxiliaryWrites(c.Part), static_cast<int>(want.size() * c.PageSize / 4));
    EXPECT_EQ(Dev->AuxiliaryVersion(c.Part), 2);
    // The bar ran from the first page to the last and was hidden.
    EXPECT_EQ(bar.Min, 1);
    EXPECT_EQ(bar.Max, static_cast<int>(want.size()));
    EXPECT_EQ(bar.Pos, bar.Max);
    EXPECT_TRUE(bar.WasVisible);
    EXPECT_FALSE(bar.Visible);
    EXPECT_GE(bar.Repaints, bar.Max);
  }
}

// Failures end the download with False; a page size the image cannot be
// cut into writes nothing at all; the apparatus takes the next attempt.
TEST_F(AuxiliaryFlash, FailuresEndTheDownloadAndTheNextAttemptWorks) {
  struct Case {
    const char *What;
    std::function<void()> Break;
    bool Writes;
  };
  const Case cases[] = {
      {"page size 0", [&] { Dev->SetAuxiliaryPageSize(0, 0); }, false},
      {"page size 48", [&] { Dev->SetAuxiliaryPageSize(0, 48); }, false},
      {"page size 2", [&] { Dev->SetAuxiliaryPageSize(0, 2); }, false},
      {"page size 32768", [&] { Dev->SetAuxiliaryPageSize(0, 32768); }, false},
      {"erase refused", [&] { Dev->InjectFault(sim::TXRayFault::StatusZero); }, false},
      {"a worn byte", [&] { Dev->SetAuxiliaryStuckByte(0, 0x0105); }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    Dev->ClearRequests();
    c.Break();
    Bar bar;
    EXPECT_FALSE(Download(0, TFirmwareTable::ATmegaFirmware0, &bar));
    EXPECT_FALSE(bar.Visible);
    EXPECT_EQ(!WrittenPages(*Dev, 64).empty(), c.Writes);
    // Mended, the apparatus takes the image.
    Dev->ClearFaults();
    Dev->SetAuxiliaryStuckByte(0, -1);
    Dev->SetAuxiliaryPageSize(0, 64);
    EXPECT_TRUE(Download(0, TFirmwareTable::ATmegaFirmware0));
    EXPECT_EQ(Dev->AuxiliaryFlash(0), ExpectedAux(TFirmwareTable::ATmegaFirmware0, 0x2000));
  }
}

TEST_F(AuxiliaryFlash, AControllerThatStopsAnsweringFailsWithinTheTimeOut) {
  Dev->InjectFault(sim::TXRayFault::Drop, -1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Download(1, TFirmwareTable::ATmegaFirmware1));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  Dev->ClearFaults();
  EXPECT_TRUE(Download(1, TFirmwareTable::ATmegaFirmware1));
  EXPECT_EQ(Dev->AuxiliaryFlash(1), ExpectedAux(TFirmwareTable::ATmegaFirmware1, 0x2000));
}

TEST_F(AuxiliaryFlash, NothingIsSentWithoutRecordsALinkOrAPart) {
  Dev->ClearRequests();
  EXPECT_FALSE(X->FlashATmega(1, 0, 0, TableEvent(TFirmwareTable::ATmegaFirmware0), nullptr));
  EXPECT_FALSE(X->FlashATmega(1, 2, 191, TableEvent(TFirmwareTable::ATmegaFirmware0), nullptr));
  X->Close();
  EXPECT_FALSE(Download(0, TFirmwareTable::ATmegaFirmware0));
  EXPECT_TRUE(Dev->Requests().empty());
}
