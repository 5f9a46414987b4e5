#include "SimXRayCom.h"

#include "SimXRayUsb.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr unsigned kFlashFrom = 0x4000, kFlashTo = 0xFE00;  // program memory
constexpr unsigned kEepromFrom = 0xFE00;

// Locale-free fixed notation.
AnsiString Fixed(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  long long n = std::llround(v * scale);
  AnsiString s;
  if (n < 0) {
    s = "-";
    n = -n;
  }
  const long long whole = n / static_cast<long long>(scale);
  s += std::to_string(whole);
  if (decimals > 0) {
    AnsiString frac = std::to_string(n % static_cast<long long>(scale));
    while (static_cast<int>(frac.size()) < decimals) frac = "0" + frac;
    s += "." + frac;
  }
  return s;
}

int BaudOf(speed_t s) {
  switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    default: return 0;
  }
}

char ModeChar(int flags) {
  if (flags & kFlagCoupled) return 'C';
  if (flags & kFlagSensor) return 'S';
  if (flags & kFlagTarget) return 'T';
  return '-';
}

}  // namespace

TSimXRayCom::TSimXRayCom(uint64_t seed) : FApparatus(0.1, seed), FMemory(0x10000, 0xFF) {
  // Configuration words A, B and C = A + B in the EEPROM.
  const uint8_t config[6] = {0x00, 0x10, 0x00, 0x15, 0x00, 0x25};
  std::copy(config, config + 6, FMemory.begin() + kEepromFrom);
  std::fill(FMemory.begin() + 0x1000, FMemory.begin() + 0x1060, 0x00);  // registers
}

TSimXRayCom::~TSimXRayCom() { Stop(); }

bool TSimXRayCom::Start() {
  if (FMaster >= 0) return true;
  const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0) return false;
  if (::grantpt(m) != 0 || ::unlockpt(m) != 0) {
    ::close(m);
    return false;
  }
  const char *name = ::ptsname(m);
  if (!name) {
    ::close(m);
    return false;
  }
  FSlave = name;
  ::fcntl(m, F_SETFL, O_NONBLOCK);
  // Raw from the start, at the apparatus's rate; opening and closing the
  // slave once puts the master into the hung-up state that tells whether
  // the program has the port open.
  const int s = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (s >= 0) {
    termios t{};
    if (::tcgetattr(s, &t) == 0) {
      ::cfmakeraw(&t);
      ::cfsetispeed(&t, B9600);
      ::cfsetospeed(&t, B9600);
      ::tcsetattr(s, TCSANOW, &t);
    }
    ::close(s);
  }
  FMaster = m;
  FStop = false;
  FNextStatus = FApparatus.Clock().Now();
  FThread = std::thread([this] { Run(); });
  return true;
}

void TSimXRayCom::Stop() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
  if (FMaster >= 0) ::close(FMaster);
  FMaster = -1;
}

AnsiString TSimXRayCom::PortPath() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FSlave;
}

void TSimXRayCom::SetStatusInterval(double ms) {
  std::lock_guard<std::mutex> lock(FLock);
  if (ms > 0) FStatusInterval = ms;
}

void TSimXRayCom::SetVersionText(const AnsiString &text) {
  std::lock_guard<std::mutex> lock(FLock);
  FVersion = text;
}

AnsiString TSimXRayCom::VersionText() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FVersion;
}

int TSimXRayCom::LinesSent() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FLinesSent;
}

void TSimXRayCom::SetLabelsUtf8(bool on) {
  std::lock_guard<std::mutex> lock(FLock);
  FUtf8 = on;
}

void TSimXRayCom::SendRaw(const std::string &bytes) {
  std::lock_guard<std::mutex> lock(FLock);
  SendLocked(bytes);
}

void TSimXRayCom::SetAutoBootstrap(bool on) {
  std::lock_guard<std::mutex> lock(FLock);
  FAuto = on;
}

void TSimXRayCom::EnterBootstrap() {
  std::lock_guard<std::mutex> lock(FLock);
  FMode = TSimComMode::Bootstrap;
  FSynced = false;
  FBoot.clear();
  FOut.clear();
  FApparatus.SetRunning(false);
}

void TSimXRayCom::PressReset() {
  std::lock_guard<std::mutex> lock(FLock);
  RestartLocked();
}

TSimComMode TSimXRayCom::Mode() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FMode;
}

std::vector<uint8_t> TSimXRayCom::Memory() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FMemory;
}

std::vector<uint8_t> TSimXRayCom::BootBlock() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FBoot;
}

void TSimXRayCom::SetLoaderSilent(bool on) {
  std::lock_guard<std::mutex> lock(FLock);
  FSilent = on;
}

void TSimXRayCom::SetConfigurationWords(int a, int b, int c) {
  std::lock_guard<std::mutex> lock(FLock);
  const int w[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    FMemory[kEepromFrom + 2 * i] = static_cast<uint8_t>((w[i] >> 8) & 0xFF);
    FMemory[kEepromFrom + 2 * i + 1] = static_cast<uint8_t>(w[i] & 0xFF);
  }
}

void TSimXRayCom::SetWornByte(int address) {
  std::lock_guard<std::mutex> lock(FLock);
  FWorn = address;
}

AnsiString TSimXRayCom::LastError() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FError;
}

void TSimXRayCom::SendLocked(const std::string &bytes) {
  if (FMaster < 0) return;
  // Whole lines wait while the pseudo-terminal is full (a line is never
  // cut); beyond 64 KiB nobody is reading and new lines are lost.
  if (FOut.size() + bytes.size() <= 65536) FOut += bytes;
  FlushLocked();
}

void TSimXRayCom::FlushLocked() {
  while (!FOut.empty()) {
    const ssize_t n = ::write(FMaster, FOut.data(), FOut.size());
    if (n > 0) {
      FOut.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
}

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------

AnsiString TSimXRayCom::Labels(const AnsiString &s) const {
  if (!FUtf8) return s;
  return Cp1252ToUtf8(s);
}

AnsiString TSimXRayCom::StatusLine(const TSimXRayState &s, int state) const {
  AnsiString id = "RIzu" + FVersion;
  id.resize(7, ' ');
  const char beta = '\xDF', deg = '\xB0';  // ß and ° in cp1252
  AnsiString line = id + " " + static_cast<char>('0' + state) + " M=" + ModeChar(s.Flags);
  line += " U=" + Fixed(s.U, 1) + "kV I=" + Fixed(s.I, 2) + "mA";
  line += AnsiString(" ") + beta + "1=" + Fixed(s.BetaMin, 1) + deg;
  line += AnsiString(" ") + beta + "2=" + Fixed(s.BetaMax, 1) + deg;
  line += AnsiString(" d") + beta + "=" + Fixed(s.DeltaBeta, 1) + deg;
  line += " dt=" + (s.GateTime < 0.99 ? Fixed(s.GateTime, 1) : Fixed(s.GateTime, 0)) + "s";
  line += AnsiString(" ") + beta + "T=" + Fixed(s.Target, 1) + deg;
  line += AnsiString(" ") + beta + "S=" + Fixed(s.Sensor, 1) + deg;
  line += " R=" + std::to_string(s.Rate) + "/s";
  return Labels(line);
}

AnsiString TSimXRayCom::PointLine(const TSimScan &scan, int index, int state) const {
  TSimXRayState s;
  s.Flags = scan.Mode;
  s.U = scan.U;
  s.I = scan.I;
  s.GateTime = scan.GateTime;
  s.DeltaBeta = scan.DeltaBeta;
  s.BetaMin = scan.BetaMin;
  s.BetaMax = scan.BetaMax;
  s.Target = scan.TargetAt(index);
  s.Sensor = scan.SensorAt(index);
  const int32_t counts = scan.Counts[static_cast<size_t>(index)];
  s.Rate = static_cast<int32_t>(std::lround(counts / std::max(scan.GateTime, 0.1)));
  return StatusLine(s, state) + " | N(dt)=" + std::to_string(counts);
}

// ---------------------------------------------------------------------------
// The apparatus's thread
// ---------------------------------------------------------------------------

void TSimXRayCom::Run() {
  std::vector<uint8_t> in(4096);
  bool nobody = false;
  while (!FStop) {
    // Without the program the master does not block: wait here, before
    // looking, so that what is decided below follows the latest look.
    if (nobody) ::usleep(5000);
    pollfd p{FMaster, POLLIN, 0};
    const int r = ::poll(&p, 1, 5);
    const bool hup = r > 0 && (p.revents & POLLHUP);
    nobody = hup;
    FHostThere = !hup;
    ssize_t n = 0;
    if (r > 0 && (p.revents & POLLIN)) n = ::read(FMaster, in.data(), in.size());
    termios t{};
    int baud = 9600;
    if (::tcgetattr(FMaster, &t) == 0) baud = BaudOf(::cfgetispeed(&t));

    std::lock_guard<std::mutex> lock(FLock);
    if (hup) FOut.clear();  // the program closed the port: what was on the way is lost
    // The program sets 1200 baud for a transfer: the helper holds REPLAY
    // and SCAN and presses RESET, also after an attempt that failed.
    if (baud != FLastBaud && !hup) {
      if (baud == 1200 && FAuto && FMode != TSimComMode::Running) {
        FMode = TSimComMode::Bootstrap;
        FSynced = false;
        FBoot.clear();
        FOut.clear();
      }
      FLastBaud = baud;
    }
    FlushLocked();
    std::string reply;
    for (ssize_t i = 0; i < n; ++i) FeedLocked(in[static_cast<size_t>(i)], reply);
    if (!reply.empty() && !FSilent) SendLocked(reply);

    const double now = FApparatus.Clock().Now();
    if (FMode == TSimComMode::Restarting && now >= FRestartAt) RestartLocked();
    if (FMode != TSimComMode::Running) continue;

    const bool send = FHostThere && baud == 9600;
    const TSimXRayState st = FApparatus.State();
    const int scanNo = FApparatus.ScanNumber();
    if (scanNo != FScanSeen) {
      FScanSeen = scanNo;
      FPointsSent = 0;
    }
    std::string out;
    const bool replay = (st.Flags & kFlagReplay) != 0;
    const bool scanning = (st.Flags & kFlagScan) != 0;
    if (scanning || FScanActive || replay) {
      // One more look after the scan ended, for its last points.
      FScanActive = scanning;
      const TSimScan scan = FApparatus.LastScan();
      // A line for every point measured since the last look.
      while (FPointsSent < scan.Measured && !replay) {
        if (send) out += PointLine(scan, FPointsSent, 1) + "\r\n";
        ++FPointsSent;
      }
      if (replay) {
        if (!FReplaying) {
          FReplaying = true;
          FReplaySent = 0;
          FNextReplay = now;
        }
        while (FReplaySent < scan.Measured && now >= FNextReplay) {
          if (send) out += PointLine(scan, FReplaySent, 2) + "\r\n";
          ++FReplaySent;
          FNextReplay += 100;
        }
        if (FReplaySent >= scan.Measured) {
          FApparatus.PressKey(kFlagReplay);  // the replay is over
          FReplaying = false;
        }
      } else {
        FReplaying = false;
      }
    }
    if (now >= FNextStatus) {
      const int state = (st.Flags & kFlagScan) ? 1 : replay ? 2 : 0;
      if (send) out += StatusLine(st, state) + "\r\n";
      FNextStatus = std::max(FNextStatus + FStatusInterval, now);
    }
    if (!out.empty()) {
      for (size_t k = 0; (k = out.find("\r\n", k)) != std::string::npos; k += 2) ++FLinesSent;
      SendLocked(out);
    }
  }
}

void TSimXRayCom::RestartLocked() {
  FMode = TSimComMode::Running;
  // The firmware in memory names its version.
  std::vector<uint8_t> program(FMemory.begin() + kFlashFrom, FMemory.end());
  const int v = FindStandInVersion(program, program.size());
  if (v >= 0) FVersion = std::to_string(v / 100) + "." + std::to_string((v / 10) % 10);
  FApparatus.SetRunning(true);
  FNextStatus = FApparatus.Clock().Now();
}

// ---------------------------------------------------------------------------
// Bootstrap, the first stage, the loader
// ---------------------------------------------------------------------------

void TSimXRayCom::FeedLocked(uint8_t b, std::string &reply) {
  switch (FMode) {
    case TSimComMode::Running: {
      // The apparatus itself takes no input. The helper at the apparatus
      // holds REPLAY and SCAN and presses RESET when the program starts a
      // transfer: at its synchronisation byte 0xFF (a 0xFF right after an
      // ESC is the address byte of a box frame, which the apparatus
      // ignores). A pseudo-terminal hands bytes over without the rate they
      // were sent at, so the rate cannot tell.
      const bool afterEsc = FLastRunningByte == kEsc;
      FLastRunningByte = b;
      if (!FAuto || b != 0xFF || afterEsc) return;
      FMode = TSimComMode::Bootstrap;
      FSynced = true;
      FBoot.clear();
      FOut.clear();
      FApparatus.SetRunning(false);
      return;
    }
    case TSimComMode::Bootstrap:
      if (!FSynced) {
        FSynced = b == 0xFF;
        return;
      }
      FBoot.push_back(b);
      if (FBoot.size() == 256) {
        std::copy(FBoot.begin(), FBoot.end(), FMemory.begin());
        FMode = TSimComMode::Stage1;
        FStage2State = 0;
      }
      return;
    case TSimComMode::Stage1:
      switch (FStage2State) {
        case 0:
          if (b == kEsc)
            FStage2State = 1;
          else
            FError = "stage 2 does not begin with ESC";
          return;
        case 1:
          FStage2State = b == 0x01 ? 2 : 0;
          if (b != 0x01) FError = "stage 2 does not begin with ESC 0x01";
          return;
        case 2:
          if (b == 0) {
            FMode = TSimComMode::Loader;
            FCommand.clear();
            FTrailer = 0;
            return;
          }
          FRecordLeft = b;
          FStage2State = 3;
          return;
        case 3:
          FRecordAddress = static_cast<unsigned>(b) << 8;
          FStage2State = 4;
          return;
        case 4:
          FRecordAddress |= b;
          FStage2State = 5;
          if (FRecordAddress < 0x0100 || FRecordAddress + FRecordLeft > 0x0500)
            FError = "loader record outside the loader's area";
          return;
        default:
          FMemory[FRecordAddress++ & 0xFFFF] = b;
          if (--FRecordLeft == 0) FStage2State = 2;
          return;
      }
    case TSimComMode::Loader:
      if (FTrailer > 0) {
        --FTrailer;
        return;
      }
      if (FCommand.empty() && b != kEsc) return;
      FCommand.push_back(b);
      LoaderCommandLocked(reply);
      return;
    case TSimComMode::Restarting:
      return;
  }
}

void TSimXRayCom::LoaderCommandLocked(std::string &reply) {
  if (FCommand.size() < 2) return;
  static const size_t args[9] = {0, 2, 5, 0, 2, 3, 0, 3, 0};
  const uint8_t c = FCommand[1];
  if (c < 1 || c > 8) {
    FError = "unknown loader command " + std::to_string(c);
    FCommand.clear();
    return;
  }
  if (FCommand.size() < 2 + args[c]) return;
  const unsigned a = args[c] >= 2 ? (unsigned(FCommand[2]) << 8) | FCommand[3] : 0;
  const uint8_t value = args[c] >= 3 ? FCommand[4] : 0;
  FCommand.clear();
  // A worn cell keeps reading 0x00.
  struct Worn {
    TSimXRayCom &Com;
    ~Worn() {
      if (Com.FWorn >= 0 && Com.FWorn < 0x10000) Com.FMemory[static_cast<size_t>(Com.FWorn)] = 0;
    }
  } worn{*this};
  if (FWorn >= 0 && FWorn < 0x10000) FMemory[static_cast<size_t>(FWorn)] = 0;
  switch (c) {
    case 1:
      reply.push_back(static_cast<char>(FMemory[a]));
      FTrailer = 2;  // the program answers 0x10 0x36
      break;
    case 2:
      FMemory[a] = value;
      if (a == 0x105F && value == 0x01 && FAuto) {
        // Programming is over; the helper presses RESET.
        FMode = TSimComMode::Restarting;
        FRestartAt = FApparatus.Clock().Now() + 200;
      }
      break;
    case 3:
    case 8:
      if (c == 8) std::fill(FMemory.begin() + kFlashFrom, FMemory.begin() + kFlashTo, 0xFF);
      reply.push_back(static_cast<char>(kEsc));
      break;
    case 4:
      FMemory[a] = 0xFF;
      reply.push_back(static_cast<char>(kEsc));
      break;
    case 5:
      FMemory[a] = value;
      reply.push_back(static_cast<char>(kEsc));
      break;
    case 6:
      break;
    case 7:
      // Flash bits can only be cleared; outside the flash nothing changes.
      if (a >= kFlashFrom && a < kFlashTo) FMemory[a] &= value;
      reply.push_back(static_cast<char>(FMemory[a]));
      break;
    default:
      break;
  }
}

}  // namespace sim
