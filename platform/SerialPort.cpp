#include "SerialPort.h"

#include "Threads.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::mutex gMapMutex;
std::map<AnsiString, AnsiString> gMap;  // upper-case port name -> path

// "COM7" or "\\.\COM7" -> 7; 0 for anything else.
int PortNumber(const AnsiString &name) {
  AnsiString n = UpperCase(name);
  if (n.rfind("\\\\.\\", 0) == 0) n = n.substr(4);
  if (n.size() < 4 || n.compare(0, 3, "COM") != 0) return 0;
  int v = 0;
  for (size_t i = 3; i < n.size(); ++i) {
    if (n[i] < '0' || n[i] > '9') return 0;
    v = v * 10 + (n[i] - '0');
    if (v > 255) return 0;
  }
  return v;
}

}  // namespace

AnsiString ComPortDevice(const AnsiString &name) {
  const int n = PortNumber(name);
  if (n < 1) return "";
  const AnsiString key = "COM" + IntToStr(n);
  {
    std::lock_guard<std::mutex> lock(gMapMutex);
    auto it = gMap.find(key);
    if (it != gMap.end()) return it->second;
  }
  if (const char *env = std::getenv(("RIZU_" + key).c_str()))
    if (*env) return env;
  return "/dev/ttyS" + IntToStr(n - 1);
}

void SetComPortDevice(const AnsiString &name, const AnsiString &path) {
  const int n = PortNumber(name);
  if (n < 1) return;
  std::lock_guard<std::mutex> lock(gMapMutex);
  const AnsiString key = "COM" + IntToStr(n);
  if (path.empty())
    gMap.erase(key);
  else
    gMap[key] = path;
}

void ClearComPortDevices() {
  std::lock_guard<std::mutex> lock(gMapMutex);
  gMap.clear();
}

std::unique_ptr<TSerialPort> TSerialPort::Open(const AnsiString &devicePath) {
  if (devicePath.empty()) return nullptr;
  int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The lock keeps out every other opener that asks for it (this program's
  // included, also as root); TIOCEXCL keeps out other unprivileged ones.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  ::ioctl(fd, TIOCEXCL);
  return std::unique_ptr<TSerialPort>(new TSerialPort(fd, devicePath));
}

TSerialPort::~TSerialPort() {
  if (FFd < 0) return;
  if (FHaveSettings) Drain();
  ::ioctl(FFd, TIOCNXCL);
  ::flock(FFd, LOCK_UN);
  ::close(FFd);
}

bool TSerialPort::ReadSettings() {
  FHaveSettings = ::tcgetattr(FFd, &FSettings) == 0;
  return FHaveSettings;
}

speed_t TSerialPort::SpeedOf(int baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return 0;
  }
}

bool TSerialPort::Configure(int baud) {
  if (!FHaveSettings && !ReadSettings()) return false;
  termios t = FSettings;
  ::cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  const speed_t s = SpeedOf(baud);
  bool ok = s != 0 && ::cfsetispeed(&t, s) == 0 && ::cfsetospeed(&t, s) == 0 &&
            ::tcsetattr(FFd, TCSANOW, &t) == 0;
  if (ok) {
    FSettings = t;
    FBaud = baud;
  }
  // A pseudo-terminal has no modem lines; that is no failure of the port.
  const bool dtr = SetDTR(true);
  const bool rts = SetRTS(false);
  FLinesSet = dtr && rts;
  return ok;
}

bool TSerialPort::SetBaudrate(int baud) {
  const speed_t s = SpeedOf(baud);
  if (s == 0 || !FHaveSettings) return false;
  Drain();
  termios t = FSettings;
  if (::cfsetispeed(&t, s) != 0 || ::cfsetospeed(&t, s) != 0 || ::tcsetattr(FFd, TCSADRAIN, &t) != 0)
    return false;
  FSettings = t;
  FBaud = baud;
  return true;
}

int TSerialPort::Read(void *buffer, int count) {
  if (count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::read(FFd, buffer, static_cast<size_t>(count));
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      // EIO: a terminal whose other side closed; ENXIO, ENODEV: gone.
      FHungUp = true;
    } else if (n == 0) {
      // A hung-up terminal reads as empty for ever; only its poll tells.
      pollfd pfd{FFd, POLLIN, 0};
      if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) FHungUp = true;
    }
    return 0;
  }
}

int TSerialPort::Write(const void *buffer, int count, uint32_t timeoutMs) {
  const auto *p = static_cast<const uint8_t *>(buffer);
  int done = 0;
  const bool limited = timeoutMs != INFINITE;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
  while (done < count) {
    const ssize_t n = ::write(FFd, p + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;
    int wait = -1;
    if (limited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      wait = static_cast<int>(left);
    }
    pollfd pfd{FFd, POLLOUT, 0};
    const int r = ::poll(&pfd, 1, wait);
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
  }
  return done;
}

bool TSerialPort::WaitForInput(uint32_t timeoutMs) {
  pollfd pfd{FFd, POLLIN, 0};
  const int r = ::poll(&pfd, 1, timeoutMs == INFINITE ? -1 : static_cast<int>(timeoutMs));
  return r > 0 && (pfd.revents & POLLIN);
}

void TSerialPort::PurgeInput() { ::tcflush(FFd, TCIFLUSH); }

void TSerialPort::Drain() { ::tcdrain(FFd); }

bool TSerialPort::SetDTR(bool on) {
  int bits = TIOCM_DTR;
  return ::ioctl(FFd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool TSerialPort::SetRTS(bool on) {
  int bits = TIOCM_RTS;
  return ::ioctl(FFd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool TSerialPort::GetModemStatus(TModemStatus &status) {
  int bits = 0;
  if (::ioctl(FFd, TIOCMGET, &bits) != 0) return false;
  status.CTS = bits & TIOCM_CTS;
  status.DSR = bits & TIOCM_DSR;
  status.RI = bits & TIOCM_RI;
  status.DCD = bits & TIOCM_CD;
  return true;
}
