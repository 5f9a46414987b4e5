// The seven firmware tables: counts, versions, record formats, address
// ranges and runs, the range error, and images replaced by data files.
#include "FirmwareTables.h"
#include "VARIQFlash.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <map>
#include <set>

namespace {

struct TableShape {
  TFirmwareTable Table;
  int Count;
  int Version;
  unsigned Low, High;  // data addresses
  size_t DataBytes;
  int Runs;            // maximal contiguous address runs; 0: not fixed
  bool Ascending;      // records in address order (else: not sorted)
};

// The tables as the firmware they stand for has them.
const TableShape kShapes[] = {
    {TFirmwareTable::SerialBootStage1, 18, -1, 0x0000, 0x00F3, 244, 1, true},
    {TFirmwareTable::SerialBootStage2, 45, -1, 0x0100, 0x0439, 676, 4, false},
    {TFirmwareTable::SerialFirmware, 1147, -1, 0x7EDB, 0xFFFF, 17974, 19, false},
    {TFirmwareTable::USBFirmware, 1381, 303, 0x0000, 0x51A5, 20885, 0, false},
    {TFirmwareTable::RIzu2Firmware, 1172, 104, 0x0000, 0x4467, 17504, 0, false},
    {TFirmwareTable::ATmegaFirmware0, 191, 2, 0x0000, 0x0BE3, 3044, 1, true},
    {TFirmwareTable::ATmegaFirmware1, 500, 2, 0x0000, 0x1F3B, 7996, 1, true},
};

struct Rec {
  unsigned Address;
  std::vector<uint8_t> Data;
};

// Decodes a record by the format's own definition; fails the test when
// the record breaks it.
Rec Decode(TFirmwareFormat format, const AnsiString &r) {
  Rec out{};
  const auto *b = reinterpret_cast<const uint8_t *>(r.data());
  if (format == TFirmwareFormat::S) {
    EXPECT_GE(r.size(), 4u);
    const size_t n = r.size() - 3;
    EXPECT_LE(n, 16u);
    unsigned sum = static_cast<unsigned>(n + 3) + b[0] + b[1];
    for (size_t k = 0; k < n; ++k) sum += b[2 + k];
    EXPECT_EQ(b[r.size() - 1], static_cast<uint8_t>(0xFF - (sum & 0xFF)));
    out.Address = (b[0] << 8) | b[1];
    out.Data.assign(b + 2, b + 2 + n);
  } else {
    EXPECT_GE(r.size(), 6u);
    const size_t n = b[0];
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 16u);
    EXPECT_EQ(r.size(), n + 5);
    EXPECT_EQ(b[3], 0) << "record type";
    unsigned sum = 0;
    for (size_t k = 0; k < r.size(); ++k) sum += b[k];
    EXPECT_EQ(sum & 0xFF, 0u);
    out.Address = (b[1] << 8) | b[2];
    out.Data.assign(b + 4, b + 4 + std::min(n, r.size() - 4));
  }
  return out;
}

std::vector<Rec> ReadTable(TFirmwareTable t) {
  std::vector<Rec> recs;
  const int count = FirmwareCount(t);
  for (int i = 1; i <= count; ++i) {
    AnsiString r;
    FirmwareRecord(t, i, r);
    recs.push_back(Decode(FirmwareFormat(t), r));
  }
  return recs;
}

class FirmwareTablesTest : public ::testing::Test {
protected:
  void SetUp() override { SetFirmwareDirectory(Dir.Path()); }
  void TearDown() override { SetFirmwareDirectory(""); }
  TempDir Dir;
};

TEST_F(FirmwareTablesTest, EveryTableHasTheShapeOfItsImage) {
  for (const TableShape &shape : kShapes) {
    SCOPED_TRACE(FirmwareTableName(shape.Table));
    ASSERT_TRUE(FirmwareIsStandIn(shape.Table));
    EXPECT_EQ(FirmwareCount(shape.Table), shape.Count);
    EXPECT_EQ(FirmwareVersion(shape.Table), shape.Version);
    const std::vector<Rec> recs = ReadTable(shape.Table);
    if (HasFailure()) return;

    std::map<unsigned, uint8_t> bytes;  // every data address once
    bool ascending = true;
    for (size_t i = 0; i < recs.size(); ++i) {
      for (size_t k = 0; k < recs[i].Data.size(); ++k)
        EXPECT_TRUE(bytes.emplace(recs[i].Address + k, recs[i].Data[k]).second) << "overlap at " << recs[i].Address + k;
      if (i > 0 && recs[i].Address < recs[i - 1].Address + recs[i - 1].Data.size()) ascending = false;
    }
    EXPECT_EQ(bytes.size(), shape.DataBytes);
    EXPECT_EQ(bytes.begin()->first, shape.Low);
    EXPECT_EQ(bytes.rbegin()->first, shape.High);
    int runs = 0;
    unsigned last = 0;
    for (const auto &[a, v] : bytes) {
      if (runs == 0 || a != last + 1) ++runs;
      last = a;
    }
    if (shape.Runs > 0) {
      EXPECT_EQ(runs, shape.Runs);
    }
    EXPECT_EQ(ascending, shape.Ascending);
  }
}

TEST_F(FirmwareTablesTest, PartsWithRulesOfTheirOwn) {
  // Stage 1 goes out as one raw block: contiguous from 0, at most 256 bytes.
  const auto stage1 = ReadTable(TFirmwareTable::SerialBootStage1);
  unsigned next = 0;
  for (const Rec &r : stage1) {
    EXPECT_EQ(r.Address, next);
    next += static_cast<unsigned>(r.Data.size());
  }
  EXPECT_LE(next, 256u);
  // The serial firmware has four records in the EEPROM area.
  const auto serial = ReadTable(TFirmwareTable::SerialFirmware);
  EXPECT_EQ(std::count_if(serial.begin(), serial.end(), [](const Rec &r) { return r.Address >= 0xFE00; }), 4);
  for (const Rec &r : serial)
    if (r.Address < 0xFE00) {
      EXPECT_LE(r.Address + r.Data.size(), 0xFE00u);
    }
  // The auxiliary images stay below their check word at 0x1FFE; the main
  // images below the check word at 0x7EFE.
  for (auto t : {TFirmwareTable::ATmegaFirmware0, TFirmwareTable::ATmegaFirmware1})
    for (const Rec &r : ReadTable(t)) EXPECT_LE(r.Address + r.Data.size(), 0x1FFEu);
  for (auto t : {TFirmwareTable::USBFirmware, TFirmwareTable::RIzu2Firmware})
    for (const Rec &r : ReadTable(t)) EXPECT_LE(r.Address + r.Data.size(), 0x7EFEu);
}

TEST_F(FirmwareTablesTest, StandInsCarryTheirVersionInAnIdentificationBlock) {
  for (auto t : {TFirmwareTable::SerialFirmware, TFirmwareTable::USBFirmware, TFirmwareTable::RIzu2Firmware,
                 TFirmwareTable::ATmegaFirmware0, TFirmwareTable::ATmegaFirmware1}) {
    std::vector<uint8_t> image(0x10000, 0xFF);
    for (const Rec &r : ReadTable(t)) std::copy(r.Data.begin(), r.Data.end(), image.begin() + r.Address);
    const std::string text(image.begin(), image.end());
    const size_t at = text.find("RIZU-STANDIN");
    ASSERT_NE(at, std::string::npos) << FirmwareTableName(t);
    const int version = (image[at + 12] << 8) | image[at + 13];
    EXPECT_EQ(version, t == TFirmwareTable::SerialFirmware ? 200 : FirmwareVersion(t)) << FirmwareTableName(t);
  }
}

TEST_F(FirmwareTablesTest, RecordZeroAndCountPlusOneAreRangeErrors) {
  for (const TableShape &shape : kShapes) {
    AnsiString r = "unchanged";
    EXPECT_THROW(FirmwareRecord(shape.Table, 0, r), ERangeError) << FirmwareTableName(shape.Table);
    EXPECT_THROW(FirmwareRecord(shape.Table, shape.Count + 1, r), ERangeError) << FirmwareTableName(shape.Table);
    EXPECT_EQ(r, "unchanged");
    EXPECT_NO_THROW(FirmwareRecord(shape.Table, shape.Count, r));
  }
  AnsiString r;
  EXPECT_THROW(GetUSBFirmwareRecord(-1, r), ERangeError);
  EXPECT_THROW(GetSerialBootStage1Record(19, r), ERangeError);
  EXPECT_THROW(GetATmegaFirmware1Record(501, r), ERangeError);
}

TEST_F(FirmwareTablesTest, TheRoutinesOfEachTableForwardToIt) {
  struct Routines {
    int (*Count)();
    void (*Record)(int, AnsiString &);
    TFirmwareTable Table;
  } routines[] = {
      {GetSerialBootStage1Count, GetSerialBootStage1Record, TFirmwareTable::SerialBootStage1},
      {GetSerialBootStage2Count, GetSerialBootStage2Record, TFirmwareTable::SerialBootStage2},
      {GetSerialFirmwareCount, GetSerialFirmwareRecord, TFirmwareTable::SerialFirmware},
      {GetUSBFirmwareCount, GetUSBFirmwareRecord, TFirmwareTable::USBFirmware},
      {GetRIzu2FirmwareCount, GetRIzu2FirmwareRecord, TFirmwareTable::RIzu2Firmware},
      {GetATmegaFirmware0Count, GetATmegaFirmware0Record, TFirmwareTable::ATmegaFirmware0},
      {GetATmegaFirmware1Count, GetATmegaFirmware1Record, TFirmwareTable::ATmegaFirmware1},
  };
  for (const auto &r : routines) {
    EXPECT_EQ(r.Count(), FirmwareCount(r.Table));
    AnsiString a, b;
    r.Record(r.Count(), a);
    FirmwareRecord(r.Table, r.Count(), b);
    EXPECT_EQ(a, b);
  }
  EXPECT_EQ(GetUSBFirmwareVersion(), 303);
  EXPECT_EQ(GetRIzu2FirmwareVersion(), 104);
  EXPECT_EQ(GetATmegaFirmware0Version(), 2);
  EXPECT_EQ(GetATmegaFirmware1Version(), 2);
}

// ---------------------------------------------------------------------------
// Data files
// ---------------------------------------------------------------------------

void WriteText(const AnsiString &path, const AnsiString &text) {
  QFile f(ToQString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.data(), static_cast<qint64>(text.size()));
}

TEST_F(FirmwareTablesTest, AWrittenTableReadsBackAsTheSameRecords) {
  for (auto t : {TFirmwareTable::SerialBootStage2, TFirmwareTable::USBFirmware}) {
    std::vector<AnsiString> before;
    for (int i = 1; i <= FirmwareCount(t); ++i) {
      AnsiString r;
      FirmwareRecord(t, i, r);
      before.push_back(r);
    }
    const int version = FirmwareVersion(t);
    ASSERT_TRUE(WriteFirmwareFile(t, Dir.Path() + "/" + FirmwareTableName(t) + ".hex"));
    ReloadFirmwareTables();
    ASSERT_FALSE(FirmwareIsStandIn(t)) << FirmwareLoadError(t);
    EXPECT_EQ(FirmwareSource(t), Dir.Path() + "/" + FirmwareTableName(t) + ".hex");
    EXPECT_EQ(FirmwareVersion(t), version);
    ASSERT_EQ(FirmwareCount(t), static_cast<int>(before.size()));
    for (int i = 1; i <= FirmwareCount(t); ++i) {
      AnsiString r;
      FirmwareRecord(t, i, r);
      EXPECT_EQ(r, before[static_cast<size_t>(i - 1)]) << "record " << i;
    }
  }
}

TEST_F(FirmwareTablesTest, ARealImageReplacesTheStandInWithoutCodeChanges) {
  // Three records, a version comment, LF line ends, lower-case digits.
  WriteText(Dir.Path() + "/USBFirmware.hex",
            "; version 305\n:0400000001020304F2\n:02001000aabb89\n:01002000558a\n:00000001FF\n");
  ReloadFirmwareTables();
  EXPECT_FALSE(FirmwareIsStandIn(TFirmwareTable::USBFirmware));
  EXPECT_EQ(GetUSBFirmwareCount(), 3);
  EXPECT_EQ(GetUSBFirmwareVersion(), 305);
  AnsiString r;
  GetUSBFirmwareRecord(2, r);
  EXPECT_EQ(r, AnsiString("\x02\x00\x10\x00\xAA\xBB\x89", 7));
  EXPECT_THROW(GetUSBFirmwareRecord(4, r), ERangeError);
  // A format S table stores the same lines as format S records.
  WriteText(Dir.Path() + "/SerialBootStage1.hex", ":03000000010203F7\r\n");
  ReloadFirmwareTables();
  ASSERT_EQ(GetSerialBootStage1Count(), 1);
  GetSerialBootStage1Record(1, r);
  EXPECT_TRUE(IsValidRecordS(r));
  EXPECT_EQ(r.substr(0, 5), AnsiString("\x00\x00\x01\x02\x03", 5));
  // The other tables stay the stand-ins.
  EXPECT_TRUE(FirmwareIsStandIn(TFirmwareTable::RIzu2Firmware));
  EXPECT_EQ(GetRIzu2FirmwareCount(), 1172);
}

TEST_F(FirmwareTablesTest, ABrokenDataFileLeavesTheTableEmpty) {
  // No download may start from a broken image, and none from the
  // stand-in in its place either.
  const struct {
    const char *Text, *Why;
  } cases[] = {
      {":0400000001020304F3\n", "checksum"},
      {":0500000001020304F2\n", "count and length"},
      {":0400000201020304F0\n", "record type"},
      {":04FFFE0001020304F5\n", "past 0xFFFF"},
      {"0400000001020304F2\n", "no colon"},
      {":04000000010203G4F2\n", "not hexadecimal"},
      {"; version 1\n", "no records"},
      {":00000001FF\n:01002000558A\n", "data after the end"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Why);
    WriteText(Dir.Path() + "/ATmegaFirmware0.hex", c.Text);
    ReloadFirmwareTables();
    EXPECT_FALSE(FirmwareIsStandIn(TFirmwareTable::ATmegaFirmware0));
    EXPECT_EQ(GetATmegaFirmware0Count(), 0);
    EXPECT_FALSE(FirmwareLoadError(TFirmwareTable::ATmegaFirmware0).empty());
    AnsiString r;
    EXPECT_THROW(GetATmegaFirmware0Record(1, r), ERangeError);
  }
}

TEST(FirmwareCrc, CheckValueOfTheCatalogue) {
  const char *s = "123456789";
  EXPECT_EQ(FlashCrc16(reinterpret_cast<const uint8_t *>(s), 9), 0x6F91);
  EXPECT_EQ(FlashCrc16(nullptr, 0), 0xFFFF);
  // Continuing from a partial result gives the same as one pass.
  const uint16_t part = FlashCrc16(reinterpret_cast<const uint8_t *>(s), 4);
  EXPECT_EQ(FlashCrc16(reinterpret_cast<const uint8_t *>(s) + 4, 5, part), 0x6F91);
}

}  // namespace
