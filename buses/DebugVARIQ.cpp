#include "DebugVARIQ.h"

#include "LocalIpc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int BoxOfAddress(uint8_t address) {
  if (address == 0x00) return 0;
  for (int box = 1; box <= 8; ++box)
    if (AddressOfBox(box) == address) return box;
  return -1;
}

uint8_t AddressOfBox(int box) {
  if (box < 1 || box > 8) return 0x00;
  return static_cast<uint8_t>((0xFFu << (box - 1)) & 0xFFu);
}

std::string BusTracePath() {
  const char *setting = std::getenv("RIZU_BUS_TRACE");
  const std::string name = setting && *setting ? setting : "variqdebug";
  if (!LocalIpc::IsValidName(name)) return {};
  const std::string dir = LocalIpc::RuntimeSubDir("variq");
  if (dir.empty()) return {};
  return dir + "/" + name;
}

namespace {

// Connects to a listener of this user at path without waiting; -1 when
// there is none.
int ConnectTrace(const std::string &path) {
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof addr.sun_path) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  // The folder is the user's own; the peer must be as well.
  ucred peer{};
  socklen_t len = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TDebugVARIQs::TDebugVARIQs() { FPipe = ConnectTrace(BusTracePath()); }

TDebugVARIQs::~TDebugVARIQs() {
  SetBusActive(false);
  if (FPipe >= 0) ::close(FPipe);
  FPipe = -1;
}

void TDebugVARIQs::Trace(const char *tag, const uint8_t *data, int count) {
  if (FPipe < 0 || count < 0) return;
  std::vector<uint8_t> record(tag, tag + 4);
  if (count > 0) record.insert(record.end(), data, data + count);
  // One send per record, so that the records of several threads do not
  // interleave; a full socket drops the record, a gone listener is ignored.
  std::lock_guard<std::mutex> lock(FTraceMutex);
  (void)::send(FPipe, record.data(), record.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

int TDebugVARIQs::Write(const uint8_t *buffer, int count) {
  Trace("TXX:", buffer, count);
  return count;
}

int TDebugVARIQs::Read(uint8_t *buffer, int count) {
  if (count > 0) Trace("RXX:", buffer, count);
  return count;
}

void TDebugVARIQs::SetTxDDelay(int) {}
