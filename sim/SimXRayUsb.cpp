#include "SimXRayUsb.h"

#include "SimInterfaceBox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kLogLimit = 20000;
constexpr int kReportSize = 8;
constexpr size_t kProgramSize = 0x8000;   // both controllers: 32 KiB
constexpr size_t kCheckWordAt = 0x7EFE;   // the image's check word
constexpr size_t kKeptAt = 0x7F00;        // first model: calibration words
// Auxiliary controllers: 8 KiB with pages of 64 bytes, else 16 KiB.
size_t AuxSize(unsigned pageSize) { return pageSize == 64 ? 0x2000 : 0x4000; }

const uint8_t kOpenBlockB[9] = {0x01, 0x05, 0xC8, 0x01, 0, 0, 0, 0, 0};
const uint8_t kCloseBlock[9] = {0x01, 0x05, 0xC8, 0x00, 0x01, 0, 0, 0, 0};

const char kHex[] = "0123456789ABCDEF";

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void PutHex(std::vector<uint8_t> &out, uint8_t b) {
  out.push_back(static_cast<uint8_t>(kHex[b >> 4]));
  out.push_back(static_cast<uint8_t>(kHex[b & 15]));
}

void PutWord(std::vector<uint8_t> &r, int v) {
  const auto u = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768, 65535)));
  r.push_back(static_cast<uint8_t>(u >> 8));
  r.push_back(static_cast<uint8_t>(u & 0xFF));
}

void PutSigned(std::vector<uint8_t> &r, double v) {
  const long n = std::lround(std::clamp(v, -32768.0, 32767.0));
  PutWord(r, static_cast<int>(n));
}

int16_t SWord(const std::vector<uint8_t> &p, size_t at) {
  return static_cast<int16_t>((p[at] << 8) | p[at + 1]);
}

uint16_t UWord(const std::vector<uint8_t> &p, size_t at) { return static_cast<uint16_t>((p[at] << 8) | p[at + 1]); }

template <class T> void Log(std::vector<T> &log, T item) {
  if (log.size() >= kLogLimit) log.erase(log.begin(), log.begin() + static_cast<long>(kLogLimit / 2));
  log.push_back(std::move(item));
}

}  // namespace

uint16_t SimCrc16(const uint8_t *data, size_t length) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

int FindStandInVersion(const std::vector<uint8_t> &image, size_t limit) {
  static const char marker[] = "RIZU-STANDIN";
  const size_t m = 12;
  limit = std::min(limit, image.size());
  for (size_t i = 0; i + m + 2 <= limit; ++i)
    if (std::memcmp(image.data() + i, marker, m) == 0) return (image[i + m] << 8) | image[i + m + 1];
  return -1;
}

TSimIspChip FirstModelChip() { return {0xD1, 0xF7, 0x00, 0x00}; }
TSimIspChip SecondModelChip() { return {0x15, 0x81, 0x00, 0x00}; }

TSimXRayUsb::TSimXRayUsb(TXRayModel model, uint64_t seed)
    : THidSimDevice(static_cast<uint16_t>(HidConfiguredVendorId()), model == TXRayModel::First ? 0x1100 : 0x1101,
                    0x0100),
      FModel(model), FApparatus(model == TXRayModel::First ? 0.1 : 0.01, seed),
      FMainVersion(model == TXRayModel::First ? 303 : 104),
      FChip(model == TXRayModel::First ? FirstModelChip() : SecondModelChip()), FFlash(0x10000, 0xFF) {
  for (TAux &a : FAux) a.Flash.assign(AuxSize(a.PageSize), 0xFF);
  if (FModel == TXRayModel::First) SyncCalibrationToFlashLocked();
}

TSimXRayUsb::~TSimXRayUsb() = default;

void TSimXRayUsb::SetHardwareRevision(uint8_t revision) {
  std::lock_guard<std::mutex> lock(FLock);
  FRevision = revision;
}

void TSimXRayUsb::SetMainVersion(int version) {
  std::lock_guard<std::mutex> lock(FLock);
  FMainVersion = version;
}

int TSimXRayUsb::MainVersion() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FMainVersion;
}

void TSimXRayUsb::SetAuxiliary(int part, bool present, int version) {
  if (part < 0 || part > 1) return;
  std::lock_guard<std::mutex> lock(FLock);
  FAux[part].Present = present;
  FAux[part].Version = std::clamp(version, 0, 8);
}

int TSimXRayUsb::AuxiliaryVersion(int part) const {
  if (part < 0 || part > 1) return -1;
  std::lock_guard<std::mutex> lock(FLock);
  return FAux[part].Present ? FAux[part].Version : -1;
}

int TSimXRayUsb::VersionWord() const {
  std::lock_guard<std::mutex> lock(FLock);
  if (FModel == TXRayModel::First) return FMainVersion;
  // 100 · main version + 10 · part 0 + part 1, the digit 9 for no part 1.
  const int aux0 = FAux[0].Present ? FAux[0].Version : 0;
  const int aux1 = FAux[1].Present ? FAux[1].Version : 9;
  return FMainVersion * 100 + aux0 * 10 + aux1;
}

void TSimXRayUsb::SetIspChip(const TSimIspChip &chip) {
  std::lock_guard<std::mutex> lock(FLock);
  FChip = chip;
}

void TSimXRayUsb::SetIspEcho(bool on) {
  std::lock_guard<std::mutex> lock(FLock);
  FEcho = on;
}

bool TSimXRayUsb::InLoader() const {
  std::lock_guard<std::mutex> lock(FLock);
  const_cast<TSimXRayUsb *>(this)->CheckBootLocked();
  return FMode == TMode::Loader;
}

bool TSimXRayUsb::Booting() const {
  std::lock_guard<std::mutex> lock(FLock);
  const_cast<TSimXRayUsb *>(this)->CheckBootLocked();
  return FMode == TMode::Booting;
}

std::vector<uint8_t> TSimXRayUsb::Flash() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FFlash;
}

std::vector<uint8_t> TSimXRayUsb::AuxiliaryFlash(int part) const {
  std::lock_guard<std::mutex> lock(FLock);
  return part >= 0 && part <= 1 ? FAux[part].Flash : std::vector<uint8_t>{};
}

void TSimXRayUsb::SetAuxiliaryPageSize(int part, unsigned pageSize) {
  if (part < 0 || part > 1) return;
  std::lock_guard<std::mutex> lock(FLock);
  FAux[part].PageSize = pageSize;
  FAux[part].Flash.assign(AuxSize(pageSize), 0xFF);
}

void TSimXRayUsb::SetAuxiliaryStuckByte(int part, int address) {
  if (part < 0 || part > 1) return;
  std::lock_guard<std::mutex> lock(FLock);
  FAux[part].Stuck = address;
}

int TSimXRayUsb::AuxiliaryWrites(int part) const {
  std::lock_guard<std::mutex> lock(FLock);
  return part >= 0 && part <= 1 ? FAux[part].Writes : 0;
}

int TSimXRayUsb::HexLinesReceived() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FLinesReceived;
}

int TSimXRayUsb::HexLinesRefused() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FLinesRefused;
}

void TSimXRayUsb::SetLoaderTimes(double eraseMs, double lineMs, double bootMs) {
  std::lock_guard<std::mutex> lock(FLock);
  FEraseMs = std::max(0.0, eraseMs);
  FLineMs = std::max(0.0, lineMs);
  FBootMs = std::max(0.0, bootMs);
}

void TSimXRayUsb::InjectFault(TXRayFault fault, int count, uint32_t delayMs) {
  std::lock_guard<std::mutex> lock(FLock);
  FFaults.push_back({fault, count, delayMs});
}

void TSimXRayUsb::ClearFaults() {
  std::lock_guard<std::mutex> lock(FLock);
  FFaults.clear();
}

std::vector<TSimXRayRequest> TSimXRayUsb::Requests() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FRequests;
}

void TSimXRayUsb::ClearRequests() {
  std::lock_guard<std::mutex> lock(FLock);
  FRequests.clear();
  FReceived.clear();
}

std::vector<uint8_t> TSimXRayUsb::ReceivedBytes() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FReceived;
}

int64_t TSimXRayUsb::OutputReportCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FOutputReports;
}

int16_t TSimXRayUsb::Steps(double degrees) const {
  const double v = std::round(degrees * AngleResolution());
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// ---------------------------------------------------------------------------
// The byte stream
// ---------------------------------------------------------------------------

void TSimXRayUsb::OutputReport(const uint8_t *report, size_t length) {
  std::vector<TReply> out;
  {
    std::lock_guard<std::mutex> lock(FLock);
    ++FOutputReports;
    CheckBootLocked();
    for (uint8_t b : DataOfOutputReport(report, length, kReportSize)) {
      if (FReceived.size() >= kLogLimit * 8) FReceived.clear();
      FReceived.push_back(b);
      FeedLocked(b, out);
    }
    // Faults act on whole replies.
    for (TReply &r : out) {
      if (FFaults.empty()) break;
      TFault &f = FFaults.front();
      switch (f.Kind) {
        case TXRayFault::Drop:
          r.Bytes.clear();
          break;
        case TXRayFault::Delay:
          r.DelayMs = -static_cast<double>(f.DelayMs);  // real milliseconds
          break;
        case TXRayFault::Corrupt:
          for (size_t i = r.Loader ? 0 : 1; i < r.Bytes.size(); ++i) r.Bytes[i] ^= 0x5A;
          break;
        case TXRayFault::StatusZero:
          if (!r.Bytes.empty() && !r.Loader) r.Bytes[0] = 0;
          break;
      }
      if (f.Count > 0 && --f.Count == 0) FFaults.erase(FFaults.begin());
    }
  }
  for (const TReply &r : out) {
    if (r.Bytes.empty()) continue;
    const uint32_t delay = r.DelayMs < 0 ? static_cast<uint32_t>(-r.DelayMs) : FApparatus.Clock().RealDelay(r.DelayMs);
    bool first = true;
    for (const auto &rep : InputReportsOf(r.Bytes, kReportSize)) {
      InputReport(rep, first ? delay : 0);
      first = false;
    }
  }
}

void TSimXRayUsb::FeedLocked(uint8_t b, std::vector<TReply> &out) {
  switch (FMode) {
    case TMode::Application:
      FeedApplicationLocked(b, out);
      break;
    case TMode::Loader:
      FeedLoaderLocked(b, out);
      break;
    case TMode::Booting:
      break;  // a restarting controller hears nothing
  }
}

void TSimXRayUsb::ControlByteLocked(uint8_t b) {
  FControlWindow.push_back(b);
  if (FControlWindow.size() > 9) FControlWindow.erase(FControlWindow.begin());
  if (FControlWindow.size() < 9) return;
  if (FMode == TMode::Application && std::equal(FControlWindow.begin(), FControlWindow.end(), kOpenBlockB)) {
    EnterLoaderLocked();
  } else if (FMode == TMode::Loader && std::equal(FControlWindow.begin(), FControlWindow.end(), kCloseBlock)) {
    FControlWindow.clear();
    FMode = TMode::Booting;
    FBootAt = FApparatus.Clock().Now() + FBootMs;
  }
}

void TSimXRayUsb::EnterLoaderLocked() {
  FControlWindow.clear();
  FMode = TMode::Loader;
  FInLine = false;
  FLineDigits.clear();
  FParse = TParse::Idle;
  // The loader is entered with the status byte set, so that a controller
  // whose download breaks off comes back into the loader.
  FStatusByte = 0xFF;
  FApparatus.SetRunning(false);
}

void TSimXRayUsb::CheckBootLocked() {
  if (FMode == TMode::Booting && FApparatus.Clock().Now() >= FBootAt) FinishBootLocked();
}

void TSimXRayUsb::FinishBootLocked() {
  const uint16_t crc = SimCrc16(FFlash.data(), kCheckWordAt);
  const uint16_t stored = static_cast<uint16_t>(FFlash[kCheckWordAt] | (FFlash[kCheckWordAt + 1] << 8));
  if (FStatusByte != 0 || crc != stored) {
    FMode = TMode::Loader;  // no valid program: the loader stays
    return;
  }
  const int v = FindStandInVersion(FFlash, kCheckWordAt);
  if (v >= 0) FMainVersion = v;
  if (FModel == TXRayModel::First) {
    // The calibration words that were kept across the download.
    const auto t = static_cast<int16_t>((FFlash[kKeptAt] << 8) | FFlash[kKeptAt + 1]);
    const auto s = static_cast<int16_t>((FFlash[kKeptAt + 2] << 8) | FFlash[kKeptAt + 3]);
    const bool blank = t == -1 && s == -1;
    FApparatus.SetCalibration(blank ? 0 : t / 10.0, blank ? 0 : s / 10.0);
  }
  FMode = TMode::Application;
  FParse = TParse::Idle;
  FApparatus.SetRunning(true);
}

void TSimXRayUsb::SyncCalibrationToFlashLocked() {
  const int t = Steps(FApparatus.CalibrationTarget());
  const int s = Steps(FApparatus.CalibrationSensor());
  FFlash[kKeptAt] = static_cast<uint8_t>((t >> 8) & 0xFF);
  FFlash[kKeptAt + 1] = static_cast<uint8_t>(t & 0xFF);
  FFlash[kKeptAt + 2] = static_cast<uint8_t>((s >> 8) & 0xFF);
  FFlash[kKeptAt + 3] = static_cast<uint8_t>(s & 0xFF);
}

// Box frames: ESC, address, command, payload; every ESC from the command
// on comes twice. Bytes outside a frame are the loader's control blocks.
void TSimXRayUsb::FeedApplicationLocked(uint8_t b, std::vector<TReply> &out) {
  switch (FParse) {
    case TParse::Idle:
      if (b == kEsc)
        FParse = TParse::Address;
      else
        ControlByteLocked(b);
      break;
    case TParse::Address:
      FCurrent = TSimXRayRequest{};
      FCurrent.Address = b;
      FParse = TParse::Command;
      break;
    case TParse::Command:
      if (b == kEsc) {
        FParse = TParse::CommandEsc;
        break;
      }
      FCurrent.Command = b;
      FNeed = PayloadLength(b);
      if (FNeed == 0)
        DispatchLocked(out);
      else
        FParse = TParse::Payload;
      break;
    case TParse::CommandEsc:
      if (b == kEsc) {
        FCurrent.Command = kEsc;
        FNeed = PayloadLength(kEsc);
        if (FNeed == 0)
          DispatchLocked(out);
        else
          FParse = TParse::Payload;
      } else {
        FParse = TParse::Address;
        FeedApplicationLocked(b, out);
      }
      break;
    case TParse::Payload:
      if (b == kEsc) {
        FParse = TParse::PayloadEsc;
        break;
      }
      FCurrent.Payload.push_back(b);
      if (static_cast<int>(FCurrent.Payload.size()) >= FNeed) DispatchLocked(out);
      break;
    case TParse::PayloadEsc:
      if (b == kEsc) {
        FParse = TParse::Payload;
        FCurrent.Payload.push_back(kEsc);
        if (static_cast<int>(FCurrent.Payload.size()) >= FNeed) DispatchLocked(out);
      } else {
        FParse = TParse::Address;  // the frame broke off; a new one begins
        FeedApplicationLocked(b, out);
      }
      break;
  }
}

int TSimXRayUsb::PayloadLength(uint8_t command) const {
  switch (command) {
    case 13: return 1;
    case 4: case 47: case 83: case 84: case 85: case 94: return 2;
    case 89: return 3;
    case 92: return 4;
    case 5: return 6;
    case 95: return 14;
    default: return 0;
  }
}

void TSimXRayUsb::DispatchLocked(std::vector<TReply> &out) {
  FParse = TParse::Idle;
  TSimXRayRequest q = std::move(FCurrent);
  FCurrent = TSimXRayRequest{};
  Log(FRequests, q);
  // Box 1 is 0xFF; broadcasts (0x00) are taken without a reply; frames
  // for other boxes are not ours.
  if (q.Address != 0xFF) return;
  if (q.Command == 0 || q.Command == 13) return;
  TReply r;
  AnswerLocked(q, r.Bytes, r.DelayMs);
  if (!r.Bytes.empty()) out.push_back(std::move(r));
}

void TSimXRayUsb::AnswerLocked(const TSimXRayRequest &q, std::vector<uint8_t> &reply, double &delay) {
  const auto &p = q.Payload;
  const double res = AngleResolution();
  reply = {1};
  auto fail = [&] { reply = {0}; };
  switch (q.Command) {
    case 1:
      reply.push_back(FModel == TXRayModel::First ? 48 : 49);
      reply.push_back(FRevision);
      return;
    case 2: {
      int word = FMainVersion;
      if (FModel == TXRayModel::Second) {
        const int aux0 = FAux[0].Present ? FAux[0].Version : 0;
        const int aux1 = FAux[1].Present ? FAux[1].Version : 9;
        word = FMainVersion * 100 + aux0 * 10 + aux1;
      }
      PutWord(reply, word);
      return;
    }
    case 83:
      FDigitalOutput = UWord(p, 0);
      return;
    case 90:
    case 91: {
      const TSimXRayState s = FApparatus.State();
      if (q.Command == 90) {
        PutSigned(reply, s.Target * res);
        PutSigned(reply, s.Sensor * res);
      } else {
        PutSigned(reply, s.SetTarget * res);
        PutSigned(reply, s.SetSensor * res);
      }
      return;
    }
    case 92:
      if (!FApparatus.MoveTo(SWord(p, 0) / res, SWord(p, 2) / res)) fail();
      return;
    case 94: {
      const int index = SWord(p, 0);
      TSimXRayState s = FApparatus.State();
      int32_t counts = -1;
      if (index >= 0) FApparatus.Point(index, counts, s);
      PutWord(reply, s.Flags & 0xFFFF);
      PutSigned(reply, s.U * 10);
      PutSigned(reply, s.I * 100);
      // Gate-time code: below 0.51 s tenths minus 5, else whole seconds.
      PutSigned(reply, s.GateTime < 0.51 ? s.GateTime * 10 - 5 : s.GateTime);
      PutSigned(reply, s.DeltaBeta * res);
      PutSigned(reply, s.BetaMin * res);
      PutSigned(reply, s.BetaMax * res);
      if (index < 0) {
        PutSigned(reply, s.Rate);
        PutSigned(reply, s.RemainingTime);
      } else {
        const auto c = static_cast<uint32_t>(counts);
        reply.push_back(static_cast<uint8_t>(c >> 24));
        reply.push_back(static_cast<uint8_t>(c >> 16));
        reply.push_back(static_cast<uint8_t>(c >> 8));
        reply.push_back(static_cast<uint8_t>(c));
      }
      return;
    }
    case 95: {
      const unsigned key = UWord(p, 0);
      bool ok;
      if (key != 0) {
        ok = FApparatus.PressKey(key);
        if (ok && key == kKeyStoreCalibration && FModel == TXRayModel::First) SyncCalibrationToFlashLocked();
      } else {
        const int code = SWord(p, 6);
        // A code of 0 or below is tenths of a second minus 5.
        const double gate = code > 0 ? code : (code + 5) / 10.0;
        ok = FApparatus.SetParameters(SWord(p, 2) / 10.0, SWord(p, 4) / 100.0, gate, SWord(p, 8) / res,
                                      SWord(p, 10) / res, SWord(p, 12) / res);
      }
      if (!ok) fail();
      return;
    }
    case 4: {
      // Second model: erase an auxiliary controller, answer its page size.
      const uint16_t which = UWord(p, 0);
      const int part = which == 0x0000 ? 0 : which == 0x4000 ? 1 : -1;
      if (FModel != TXRayModel::Second || part < 0 || !FAux[part].Present) return fail();
      TAux &aux = FAux[part];
      aux.Flash.assign(AuxSize(aux.PageSize), 0xFF);
      if (aux.Stuck >= 0 && static_cast<size_t>(aux.Stuck) < aux.Flash.size()) aux.Flash[aux.Stuck] = 0;
      aux.Writes = 0;
      FAuxSelected = part;
      PutWord(reply, static_cast<int>(aux.PageSize & 0xFFFF));
      delay = FEraseMs / 2;
      return;
    }
    case 5: {
      if (FModel != TXRayModel::Second || FAuxSelected < 0) return fail();
      TAux &aux = FAux[FAuxSelected];
      const size_t size = aux.Flash.size();
      const uint16_t address = UWord(p, 0);
      if (address >= 1 && address <= 3) {
        // Closing writes (fuses and lock bits); the third restarts the
        // part, which checks its image.
        if (address == 3) {
          const uint16_t crc = SimCrc16(aux.Flash.data(), size - 2);
          const uint16_t stored = static_cast<uint16_t>(aux.Flash[size - 2] | (aux.Flash[size - 1] << 8));
          const int v = FindStandInVersion(aux.Flash, size - 2);
          aux.Version = crc == stored ? std::clamp(v >= 0 ? v : aux.Version, 0, 8) : 0;
          FAuxSelected = -1;
        }
        return;
      }
      // Four bytes on a four-byte boundary inside the part; flash bits can
      // only be cleared, so a byte that does not take its value is refused.
      if (address % 4 != 0 || address + 4u > size) return fail();
      for (int k = 0; k < 4; ++k) {
        aux.Flash[address + k] &= p[2 + k];
        if (aux.Flash[address + k] != p[2 + k]) return fail();
      }
      ++aux.Writes;
      return;
    }
    default:
      return fail();
  }
}

// ---------------------------------------------------------------------------
// The loader: 'U' for the baud rate, ':' lines of hexadecimal text
// ---------------------------------------------------------------------------

void TSimXRayUsb::FeedLoaderLocked(uint8_t b, std::vector<TReply> &out) {
  if (!FInLine) {
    if (b == 'U') {
      out.push_back({{'U'}, 0, true});
    } else if (b == ':') {
      FInLine = true;
      FLineDigits.clear();
    } else {
      ControlByteLocked(b);
    }
    return;
  }
  if (HexValue(b) < 0) {
    // Not a line after all.
    FInLine = false;
    ++FLinesRefused;
    out.push_back({{'X'}, 0, true});
    if (b == ':') {
      FInLine = true;
      FLineDigits.clear();
    }
    return;
  }
  FLineDigits.push_back(b);
  if (FLineDigits.size() >= 2) {
    const size_t n = static_cast<size_t>(HexValue(FLineDigits[0]) * 16 + HexValue(FLineDigits[1]));
    if (FLineDigits.size() == 2 * (n + 5)) {
      FInLine = false;
      HexLineLocked(out);
    }
  }
}

void TSimXRayUsb::HexLineLocked(std::vector<TReply> &out) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i + 1 < FLineDigits.size(); i += 2)
    b.push_back(static_cast<uint8_t>(HexValue(FLineDigits[i]) * 16 + HexValue(FLineDigits[i + 1])));
  ++FLinesReceived;
  TReply r;
  r.Loader = true;
  if (FEcho) {
    r.Bytes.push_back(':');
    r.Bytes.insert(r.Bytes.end(), FLineDigits.begin(), FLineDigits.end());
  }
  auto answer = [&](std::vector<uint8_t> text, double delay = 0) {
    r.Bytes.insert(r.Bytes.end(), text.begin(), text.end());
    r.DelayMs = delay;
    out.push_back(std::move(r));
  };
  auto refuse = [&](uint8_t code) {
    ++FLinesRefused;
    answer({code});
  };
  unsigned sum = 0;
  for (uint8_t x : b) sum += x;
  if ((sum & 0xFF) != 0) return refuse('X');
  const size_t n = b[0];
  const unsigned address = (unsigned(b[1]) << 8) | b[2];
  const uint8_t type = b[3];
  const uint8_t *d = b.data() + 4;
  auto value = [&](uint8_t v) {
    std::vector<uint8_t> t;
    PutHex(t, v);
    t.push_back('.');
    answer(std::move(t));
  };
  switch (type) {
    case 0: {
      // Flash bits can only be cleared; a byte that does not take its
      // value is a verify error.
      for (size_t k = 0; k < n; ++k) {
        const size_t a = address + k;
        if (a >= kProgramSize) return refuse('R');
        FFlash[a] &= d[k];
        if (FFlash[a] != d[k]) return refuse('R');
      }
      return answer({'.'}, FLineMs);
    }
    case 1:
    case 2:
      return answer({'.'});
    case 6:
      // The chip's own start setting: its program runs at the next start.
      FStatusByte = 0;
      return answer({'.'});
    case 3: {
      if (n >= 2 && d[0] == 0x01) {
        const size_t from = static_cast<size_t>(d[1]) << 8;
        size_t to = 0;
        switch (d[1]) {
          case 0x00: to = 0x2000; break;
          case 0x20: to = 0x4000; break;
          case 0x40: to = 0x8000; break;
          case 0x80: to = 0xC000; break;
          case 0xC0: to = 0x10000; break;
          default: return refuse('X');
        }
        // A chip of manufacturer 0xBF erases all of itself at once.
        if (FChip.Manufacturer == 0xBF) to = 0x10000;
        std::fill(FFlash.begin() + static_cast<long>(from), FFlash.begin() + static_cast<long>(to), 0xFF);
        return answer({'.'}, FEraseMs);
      }
      if (n >= 1 && d[0] == 0x04) {  // boot vector and status byte
        FStatusByte = 0;
        FBootVector = 0xFC;
        return answer({'.'}, FEraseMs);
      }
      if (n >= 1 && d[0] == 0x05) return answer({'.'});
      if (n >= 3 && d[0] == 0x06) {
        if (d[1] == 0x00) FStatusByte = d[2];
        if (d[1] == 0x01) FBootVector = d[2];
        return answer({'.'});
      }
      return refuse('X');
    }
    case 4: {
      if (n < 5) return refuse('X');
      const unsigned from = (unsigned(d[0]) << 8) | d[1], to = (unsigned(d[2]) << 8) | d[3];
      if (to < from || to - from >= 256) return refuse('X');
      std::vector<uint8_t> t{'='};
      for (unsigned a = from; a <= to; ++a) PutHex(t, FFlash[a]);
      t.push_back('.');
      return answer(std::move(t));
    }
    case 5: {
      if (n < 2) return refuse('X');
      if (d[0] == 0x00 && d[1] == 0x00) return value(FChip.Manufacturer);
      if (d[0] == 0x00 && d[1] == 0x01) return value(0xD7);
      if (d[0] == 0x00 && d[1] == 0x02) return value(FChip.Device);
      if (d[0] == 0x00 && d[1] == 0x03) return value(FChip.Byte3);
      if (d[0] == 0x07 && d[1] == 0x00) return value(FChip.Security);
      if (d[0] == 0x07 && d[1] == 0x01) return value(FStatusByte);
      if (d[0] == 0x07 && d[1] == 0x02) return value(FBootVector);
      return refuse('X');
    }
    default:
      return refuse('X');
  }
}

}  // namespace sim
