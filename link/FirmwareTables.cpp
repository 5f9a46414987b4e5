#include "FirmwareTables.h"

#include "FirmwareStandIn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// The stand-ins, computed while compiling.
constexpr auto kStage1 = standin::Build<standin::SerialBootStage1Layout>();
constexpr auto kStage2 = standin::Build<standin::SerialBootStage2Layout>();
constexpr auto kSerial = standin::Build<standin::SerialFirmwareLayout>();
constexpr auto kUSB = standin::Build<standin::USBFirmwareLayout>();
constexpr auto kRIzu2 = standin::Build<standin::RIzu2FirmwareLayout>();
constexpr auto kATmega0 = standin::Build<standin::ATmegaFirmware0Layout>();
constexpr auto kATmega1 = standin::Build<standin::ATmegaFirmware1Layout>();

struct TStandIn {
  const uint8_t *Bytes;
  const uint32_t *Offsets;
  int Count;
  int Version;
};

template <class I, class L> TStandIn StandInOf(const I &image, const L &layout) {
  return {image.Bytes.data(), image.Offsets.data(), static_cast<int>(layout.Count()),
          layout.TableHasVersion ? layout.Version : -1};
}

struct TTableInfo {
  const char *Name;
  TFirmwareFormat Format;
  TStandIn StandIn;
};

const TTableInfo &Info(TFirmwareTable t) {
  static const TTableInfo infos[7] = {
      {"SerialBootStage1", TFirmwareFormat::S, StandInOf(kStage1, standin::SerialBootStage1Layout)},
      {"SerialBootStage2", TFirmwareFormat::S, StandInOf(kStage2, standin::SerialBootStage2Layout)},
      {"SerialFirmware", TFirmwareFormat::S, StandInOf(kSerial, standin::SerialFirmwareLayout)},
      {"USBFirmware", TFirmwareFormat::H, StandInOf(kUSB, standin::USBFirmwareLayout)},
      {"RIzu2Firmware", TFirmwareFormat::H, StandInOf(kRIzu2, standin::RIzu2FirmwareLayout)},
      {"ATmegaFirmware0", TFirmwareFormat::H, StandInOf(kATmega0, standin::ATmegaFirmware0Layout)},
      {"ATmegaFirmware1", TFirmwareFormat::H, StandInOf(kATmega1, standin::ATmegaFirmware1Layout)},
  };
  const int i = static_cast<int>(t);
  if (i < 1 || i > 7) throw ERangeError("Unknown firmware table");
  return infos[i - 1];
}

// A table read from a data file.
struct TLoaded {
  bool Tried = false;
  bool FromFile = false;
  AnsiString Source;
  AnsiString Error;
  int Version = -1;
  std::vector<AnsiString> Records;
};

std::mutex gMutex;
AnsiString gDirOverride;
bool gHaveOverride = false;
TLoaded gLoaded[7];

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

AnsiString TrimLine(const AnsiString &s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

// Reads "; version N" (case-insensitive), else leaves v alone.
void ReadVersionComment(const AnsiString &line, int &v) {
  AnsiString t = LowerCase(TrimLine(line.substr(1)));
  if (t.rfind("version", 0) != 0) return;
  t = TrimLine(t.substr(7));
  if (!t.empty() && t[0] == '=') t = TrimLine(t.substr(1));
  int value = 0;
  if (TryStrToInt(t, value) && value >= 0 && value <= 65535) v = value;
}

}  // namespace

bool ReadFirmwareHex(const AnsiString &all, TFirmwareFormat format, std::vector<AnsiString> &records, int &version,
                     AnsiString &error) {
  records.clear();
  size_t pos = 0;
  int lineNo = 0;
  bool ended = false;
  while (pos < all.size()) {
    size_t nl = all.find('\n', pos);
    if (nl == AnsiString::npos) nl = all.size();
    const AnsiString line = TrimLine(all.substr(pos, nl - pos));
    pos = nl + 1;
    ++lineNo;
    if (line.empty()) continue;
    if (line[0] == ';') {
      ReadVersionComment(line, version);
      continue;
    }
    auto fail = [&](const char *why) {
      error = "line " + IntToStr(lineNo) + ": " + why;
      records.clear();
      return false;
    };
    if (ended) return fail("data after the end record");
    if (line[0] != ':' || line.size() < 11 || (line.size() - 1) % 2 != 0) return fail("not an Intel HEX record");
    std::vector<uint8_t> b;
    for (size_t i = 1; i + 1 < line.size(); i += 2) {
      const int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
      if (hi < 0 || lo < 0) return fail("not a hexadecimal digit");
      b.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    const size_t n = b[0];
    if (b.size() != n + 5) return fail("count and length disagree");
    unsigned sum = 0;
    for (uint8_t x : b) sum += x;
    if ((sum & 0xFF) != 0) return fail("checksum error");
    const uint8_t type = b[3];
    if (type == 1) {
      if (n != 0) return fail("end record with data");
      ended = true;
      continue;
    }
    if (type != 0) return fail("only data records can be carried");
    if (n < 1 || n > 16) return fail("a record holds 1 to 16 data bytes");
    const unsigned address = (unsigned(b[1]) << 8) | b[2];
    if (address + n > 0x10000) return fail("record runs past 0xFFFF");
    if (format == TFirmwareFormat::H) {
      records.emplace_back(reinterpret_cast<const char *>(b.data()), b.size());
    } else {
      AnsiString r;
      unsigned s = static_cast<unsigned>(n + 3);
      r.push_back(static_cast<char>(b[1]));
      r.push_back(static_cast<char>(b[2]));
      s += b[1] + b[2];
      for (size_t k = 0; k < n; ++k) {
        r.push_back(static_cast<char>(b[4 + k]));
        s += b[4 + k];
      }
      r.push_back(static_cast<char>(0xFF - (s & 0xFF)));
      records.push_back(std::move(r));
    }
  }
  if (records.empty()) {
    error = "no data records";
    return false;
  }
  return true;
}

namespace {

AnsiString ExecutableDir() {
  QFileInfo exe(QStringLiteral("/proc/self/exe"));
  const QString target = exe.symLinkTarget();
  if (target.isEmpty()) return "";
  return FromQString(QFileInfo(target).absolutePath());
}

AnsiString DirectoryLocked() {
  if (gHaveOverride) return gDirOverride;
  if (const char *env = std::getenv("RIZU_FIRMWARE_DIR"))
    if (*env) return env;
  const AnsiString exeDir = ExecutableDir();
  if (exeDir.empty()) return "";
  const AnsiString beside = exeDir + "/firmware";
  if (QFileInfo(ToQString(beside)).isDir()) return beside;
  const AnsiString shared = exeDir + "/../share/rizu/firmware";
  if (QFileInfo(ToQString(shared)).isDir()) return FromQString(QDir::cleanPath(ToQString(shared)));
  return beside;
}

TLoaded &LoadedLocked(TFirmwareTable t) {
  TLoaded &l = gLoaded[static_cast<int>(t) - 1];
  if (l.Tried) return l;
  l = TLoaded{};
  l.Tried = true;
  const TTableInfo &info = Info(t);
  const AnsiString dir = DirectoryLocked();
  if (dir.empty()) return l;
  const AnsiString path = dir + "/" + info.Name + ".hex";
  QFile f(ToQString(path));
  if (!f.exists()) return l;
  l.FromFile = true;
  l.Source = path;
  if (!f.open(QIODevice::ReadOnly)) {
    l.Error = "cannot be read";
    return l;
  }
  int version = info.StandIn.Version;
  AnsiString error;
  const QByteArray text = f.readAll();
  if (ReadFirmwareHex(AnsiString(text.constData(), static_cast<size_t>(text.size())), info.Format, l.Records, version,
                      error))
    l.Version = version;
  else
    l.Error = error;
  return l;
}

void StandInRecord(const TStandIn &s, int index, AnsiString &rec) {
  const uint32_t b = s.Offsets[index - 1], e = s.Offsets[index];
  rec.assign(reinterpret_cast<const char *>(s.Bytes + b), e - b);
}

}  // namespace

// ---------------------------------------------------------------------------
// By table
// ---------------------------------------------------------------------------

int FirmwareCount(TFirmwareTable table) {
  std::lock_guard<std::mutex> lock(gMutex);
  const TLoaded &l = LoadedLocked(table);
  if (l.FromFile) return static_cast<int>(l.Records.size());
  return Info(table).StandIn.Count;
}

int FirmwareVersion(TFirmwareTable table) {
  std::lock_guard<std::mutex> lock(gMutex);
  const TLoaded &l = LoadedLocked(table);
  if (l.FromFile) return l.Version;
  return Info(table).StandIn.Version;
}

void FirmwareRecord(TFirmwareTable table, int index, AnsiString &rec) {
  std::lock_guard<std::mutex> lock(gMutex);
  const TLoaded &l = LoadedLocked(table);
  const TTableInfo &info = Info(table);
  const int count = l.FromFile ? static_cast<int>(l.Records.size()) : info.StandIn.Count;
  if (index < 1 || index > count)
    throw ERangeError(AnsiString("Firmware record index out of range (") + IntToStr(index) + ")");
  if (l.FromFile)
    rec = l.Records[static_cast<size_t>(index - 1)];
  else
    StandInRecord(info.StandIn, index, rec);
}

TFirmwareFormat FirmwareFormat(TFirmwareTable table) { return Info(table).Format; }

const char *FirmwareTableName(TFirmwareTable table) { return Info(table).Name; }

bool FirmwareIsStandIn(TFirmwareTable table) {
  std::lock_guard<std::mutex> lock(gMutex);
  return !LoadedLocked(table).FromFile;
}

AnsiString FirmwareSource(TFirmwareTable table) {
  std::lock_guard<std::mutex> lock(gMutex);
  return LoadedLocked(table).Source;
}

AnsiString FirmwareLoadError(TFirmwareTable table) {
  std::lock_guard<std::mutex> lock(gMutex);
  return LoadedLocked(table).Error;
}

AnsiString FirmwareDirectory() {
  std::lock_guard<std::mutex> lock(gMutex);
  return DirectoryLocked();
}

void SetFirmwareDirectory(const AnsiString &dir) {
  std::lock_guard<std::mutex> lock(gMutex);
  gDirOverride = dir;
  gHaveOverride = !dir.empty();
  for (TLoaded &l : gLoaded) l = TLoaded{};
}

void ReloadFirmwareTables() {
  std::lock_guard<std::mutex> lock(gMutex);
  for (TLoaded &l : gLoaded) l = TLoaded{};
}

bool WriteFirmwareFile(TFirmwareTable table, const AnsiString &path) {
  const int count = FirmwareCount(table);
  std::vector<AnsiString> records(static_cast<size_t>(count));
  for (int i = 1; i <= count; ++i) FirmwareRecord(table, i, records[static_cast<size_t>(i - 1)]);
  AnsiString out;
  if (!FirmwareHexText(FirmwareFormat(table), FirmwareVersion(table), records, out)) return false;
  QFile f(ToQString(path));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(out.data(), static_cast<qint64>(out.size())) == static_cast<qint64>(out.size());
}

bool FirmwareHexText(TFirmwareFormat format, int version, const std::vector<AnsiString> &records, AnsiString &out) {
  static const char hex[] = "0123456789ABCDEF";
  const bool s = format == TFirmwareFormat::S;
  out.clear();
  if (version >= 0) out += "; version " + IntToStr(version) + "\r\n";
  for (const AnsiString &rec : records) {
    std::vector<uint8_t> b;
    if (s) {
      if (rec.size() < 4) return false;
      const size_t n = rec.size() - 3;
      b.push_back(static_cast<uint8_t>(n));
      b.push_back(static_cast<uint8_t>(rec[0]));
      b.push_back(static_cast<uint8_t>(rec[1]));
      b.push_back(0);
      for (size_t k = 0; k < n; ++k) b.push_back(static_cast<uint8_t>(rec[2 + k]));
      unsigned sum = 0;
      for (uint8_t x : b) sum += x;
      b.push_back(static_cast<uint8_t>((0x100 - (sum & 0xFF)) & 0xFF));
    } else {
      b.assign(rec.begin(), rec.end());
    }
    out += ':';
    for (uint8_t x : b) {
      out += hex[x >> 4];
      out += hex[x & 15];
    }
    out += "\r\n";
  }
  out += ":00000001FF\r\n";
  return true;
}

bool IsValidRecordS(const AnsiString &rec) {
  if (rec.size() < 4 || rec.size() > 19) return false;
  const size_t n = rec.size() - 3;
  unsigned sum = static_cast<unsigned>(n + 3);
  for (size_t i = 0; i + 1 < rec.size(); ++i) sum += static_cast<uint8_t>(rec[i]);
  return static_cast<uint8_t>(rec.back()) == static_cast<uint8_t>(0xFF - (sum & 0xFF));
}

bool IsValidRecordH(const AnsiString &rec) {
  if (rec.size() < 6) return false;
  const size_t n = static_cast<uint8_t>(rec[0]);
  if (n < 1 || n > 16 || rec.size() != n + 5 || rec[3] != 0) return false;
  unsigned sum = 0;
  for (char c : rec) sum += static_cast<uint8_t>(c);
  return (sum & 0xFF) == 0;
}

// ---------------------------------------------------------------------------
// The routines of each table
// ---------------------------------------------------------------------------

int GetSerialBootStage1Count() { return FirmwareCount(TFirmwareTable::SerialBootStage1); }
void GetSerialBootStage1Record(int Index, AnsiString &Rec) { FirmwareRecord(TFirmwareTable::SerialBootStage1, Index, Rec); }
int GetSerialBootStage2Count() { return FirmwareCount(TFirmwareTable::SerialBootStage2); }
void GetSerialBootStage2Record(int Index, AnsiString &Rec) { FirmwareRecord(TFirmwareTable::SerialBootStage2, Index, Rec); }
int GetSerialFirmwareCount() { return FirmwareCount(TFirmwareTable::SerialFirmware); }
void GetSerialFirmwareRecord(int Index, AnsiString &Rec) { FirmwareRecord(TFirmwareTable::SerialFirmware, Index, Rec); }
int GetUSBFirmwareCount() { return FirmwareCount(TFirmwareTable::USBFirmware); }
int GetUSBFirmwareVersion() { return FirmwareVersion(TFirmwareTable::USBFirmware); }
void GetUSBFirmwareRecord(int Index, AnsiString &Rec) { FirmwareRecord(TFirmwareTable::USBFirmware, Index, Rec); }
int GetRIzu2FirmwareCount() { return FirmwareCount(TFirmwareTable::RIzu2Firmware); }
int GetRIzu2FirmwareVersion() { return FirmwareVersion(TFirmwareTable::RIzu2Firmware); }
void GetRIzu2FirmwareRecord(int Index, AnsiString &Rec) { FirmwareRecord(TFirmwareTable::RIzu2Firmware, Index, Rec); }
int GetATmegaFirmware0Count() { return FirmwareCount(TFirmwareTable::ATmegaFirmware0); }
int GetATmegaFirmware0Version() { return FirmwareVersion(TFirmwareTable::ATmegaFirmware0); }
void GetATmegaFirmware0Record(int Index, AnsiString &Rec) { FirmwareRecord(TFirmwareTable::ATmegaFirmware0, Index, Rec); }
int GetATmegaFirmware1Count() { return FirmwareCount(TFirmwareTable::ATmegaFirmware1); }
int GetATmegaFirmware1Version() { return FirmwareVersion(TFirmwareTable::ATmegaFirmware1); }
void GetATmegaFirmware1Record(int Index, AnsiString &Rec) { FirmwareRecord(TFirmwareTable::ATmegaFirmware1, Index, Rec); }
