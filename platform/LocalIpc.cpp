#include "LocalIpc.h"

#include "AtomicFile.h"

#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace LocalIpc {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint32_t LengthOf(const char *p) {
  auto b = [p](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

}  // namespace

std::string FrameOf(const std::string &payload) {
  uint32_t n = static_cast<uint32_t>(payload.size());
  std::string f(4, '\0');
  f[0] = static_cast<char>(n >> 24);
  f[1] = static_cast<char>(n >> 16);
  f[2] = static_cast<char>(n >> 8);
  f[3] = static_cast<char>(n);
  return f + payload;
}

TFrameCut CutFrame(const char *data, size_t size, std::string &frame, size_t &taken) {
  taken = 0;
  if (size < 4) return TFrameCut::Incomplete;
  uint32_t n = LengthOf(data);
  if (n == 0 || n > MaxFrame) return TFrameCut::Malformed;
  if (size - 4 < n) return TFrameCut::Incomplete;
  frame.assign(data + 4, n);
  taken = 4 + static_cast<size_t>(n);
  return TFrameCut::Frame;
}

std::string RuntimeBase() {
  if (const char *x = std::getenv("XDG_RUNTIME_DIR"); x && *x) return x;
  return "/tmp/dde-" + std::to_string(::getuid());
}

std::string RuntimeSubDir(const std::string &sub) {
  std::string base = RuntimeBase();
  if (!EnsurePrivateDir(base)) return {};
  std::string dir = base + "/" + sub;
  if (!EnsurePrivateDir(dir)) return {};
  return dir;
}

bool IsValidName(const std::string &name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

// ---------------------------------------------------------------------------
// Client
// ---------------------------------------------------------------------------

TFrameClient::~TFrameClient() { Close(); }

void TFrameClient::Close() {
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
}

bool TFrameClient::WaitFor(short events, int64_t deadline) {
  for (;;) {
    int64_t left = deadline - NowMs();
    if (left < 0) left = 0;
    pollfd p{FFd, events, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool TFrameClient::Connect(const std::string &socketPath, uint32_t timeoutMs) {
  Close();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (FFd < 0) return false;
    if (::connect(FFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) return true;
    int err = errno;
    Close();
    // A full backlog clears as the server accepts; anything else is final.
    if ((err != EAGAIN && err != EINTR) || NowMs() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool TFrameClient::Send(const std::string &payload, uint32_t timeoutMs) {
  if (FFd < 0 || payload.size() > MaxFrame) return false;
  std::string f = FrameOf(payload);
  int64_t deadline = NowMs() + timeoutMs;
  size_t done = 0;
  while (done < f.size()) {
    ssize_t w = ::send(FFd, f.data() + done, f.size() - done, MSG_NOSIGNAL);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN && WaitFor(POLLOUT, deadline)) continue;
    Close();
    return false;
  }
  return true;
}

bool TFrameClient::Receive(std::string &payload, uint32_t timeoutMs) {
  payload.clear();
  if (FFd < 0) return false;
  int64_t deadline = NowMs() + timeoutMs;
  auto readExact = [&](char *p, size_t n) {
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::recv(FFd, p + got, n - got, 0);
      if (r > 0) {
        got += static_cast<size_t>(r);
        continue;
      }
      if (r == 0) return false;  // the peer closed
      if (errno == EINTR) continue;
      if (errno == EAGAIN && WaitFor(POLLIN, deadline)) continue;
      return false;
    }
    return true;
  };
  char head[4];
  if (!readExact(head, 4)) {
    Close();
    return false;
  }
  uint32_t n = LengthOf(head);
  if (n > MaxFrame) {
    Close();
    return false;
  }
  payload.resize(n);
  if (n > 0 && !readExact(payload.data(), n)) {
    payload.clear();
    Close();
    return false;
  }
  return true;
}

bool TFrameClient::Request(const std::string &frame, std::string &reply, uint32_t timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  if (!Send(frame, timeoutMs)) return false;
  int64_t left = deadline - NowMs();
  return Receive(reply, static_cast<uint32_t>(left > 0 ? left : 0));
}

// ---------------------------------------------------------------------------
// Server
// ---------------------------------------------------------------------------

struct TFrameServer::TConnection {
  QPointer<QLocalSocket> Socket;
  QByteArray Buffer;
  QTimer *Stalled = nullptr;  // runs while a frame is incomplete or between frames
  int64_t LastActive = 0;
  uint64_t Frames = 0;  // complete frames taken
  bool Busy = false;    // a handler runs (it may process events)
  bool Closed = false;
};

namespace {

constexpr int FirstPauseMs = 20;
// What a conversation reads at a time, and what the socket may hold read
// ahead of it: a frame and its length at most.
constexpr qint64 kReadPiece = MaxFrame + 4;
constexpr int LongestPauseMs = 1000;

// Accept failures that clear by themselves once other connections or files
// close: out of file handles or of kernel memory.
bool IsShortage(int err) { return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM; }

}  // namespace

TFrameServer::TFrameServer(THandler handler, TGoneHandler gone)
    : FHandler(std::move(handler)), FGone(std::move(gone)) {}

TFrameServer::~TFrameServer() { Close(); }

bool TFrameServer::Listening() const { return FListenFd >= 0; }

bool TFrameServer::Listen(const std::string &socketPath) {
  Close();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socketPath.empty() || socketPath.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  auto lock = std::make_unique<TFileLock>(socketPath + ".lock", true);
  if (!lock->Locked()) return false;  // a live server holds the name
  // Holding the lock, any socket file there was left by a dead server.
  ::unlink(socketPath.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    ::unlink(socketPath.c_str());
    return false;
  }
  FListenFd = fd;
  FPath = socketPath;
  FLock = std::move(lock);
  FContext = std::make_unique<QObject>();
  FNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, FContext.get());
  QObject::connect(FNotifier, &QSocketNotifier::activated, FContext.get(), [this] { Accept(); });
  FResume = new QTimer(FContext.get());
  FResume->setSingleShot(true);
  QObject::connect(FResume, &QTimer::timeout, FContext.get(), [this] {
    if (FNotifier) FNotifier->setEnabled(true);
    Accept();
  });
  FPauseMs = 0;
  return true;
}

void TFrameServer::Close() {
  auto conns = std::move(FConnections);
  FConnections.clear();
  for (auto &[id, c] : conns) {
    c->Closed = true;
    if (c->Socket) {
      QObject::disconnect(c->Socket, nullptr, nullptr, nullptr);
      c->Socket->abort();
      c->Socket->deleteLater();
    }
    if (FGone) FGone(id);
  }
  if (FListenFd >= 0) {
    FNotifier = nullptr;
    FResume = nullptr;
    FContext.reset();
    ::close(FListenFd);
    FListenFd = -1;
    ::unlink(FPath.c_str());  // before the lock goes, so a successor's socket stays
  }
  FLock.reset();
  FPath.clear();
}

// Stops taking connections for a while; the wait doubles with every
// shortage in a row, so a lasting one costs no more than a wake-up a second.
void TFrameServer::PauseAccepting(bool longest) {
  FPauseMs = longest ? LongestPauseMs : FPauseMs == 0 ? FirstPauseMs : std::min(2 * FPauseMs, LongestPauseMs);
  FNotifier->setEnabled(false);
  FResume->start(FPauseMs);
}

void TFrameServer::Accept() {
  bool madeRoom = false;
  while (FListenFd >= 0 && FNotifier && FNotifier->isEnabled()) {
    int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      FPauseMs = 0;
      // The folder is closed to others already; a peer of another user
      // (one that got a descriptor handed over) is refused all the same.
      ucred peer{};
      socklen_t len = sizeof peer;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        continue;
      }
      Adopt(fd);
      continue;
    }
    int err = errno;
    if (err == EINTR || err == ECONNABORTED || err == EPROTO) continue;  // that client gave up
    if (err == EAGAIN || err == EWOULDBLOCK) return;
    // Out of file handles: the longest-idle conversation gives its handle
    // to the newcomer, once per wake-up, so that a shortage from elsewhere
    // does not end them all.
    if ((err == EMFILE || err == ENFILE) && !madeRoom && MakeRoom()) {
      madeRoom = true;
      continue;
    }
    // The socket stays whatever the failure; accepting resumes after a
    // pause, the longest one at once for a failure that is no shortage.
    PauseAccepting(!IsShortage(err));
    return;
  }
}

// Closes one connection to stay within the limit; False when every one is
// in the middle of its handler.
bool TFrameServer::MakeRoom() {
  uint64_t victim = 0;
  bool victimSpoke = true;
  int64_t victimActive = 0;
  for (const auto &[id, c] : FConnections) {
    if (c->Busy) continue;
    bool spoke = c->Frames > 0;
    if (victim == 0 || (victimSpoke && !spoke) ||
        (spoke == victimSpoke && c->LastActive < victimActive)) {
      victim = id;
      victimSpoke = spoke;
      victimActive = c->LastActive;
    }
  }
  if (victim == 0) return false;
  Drop(victim);
  return true;
}

void TFrameServer::Adopt(int fd) {
  if (FConnections.size() >= std::max<size_t>(1, FLimits.MaxConnections) && !MakeRoom()) {
    ::close(fd);
    return;
  }
  auto *s = new QLocalSocket(FContext.get());
  s->setReadBufferSize(kReadPiece);
  if (!s->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
    ::close(fd);
    delete s;
    return;
  }
  uint64_t id = FNextId++;
  auto c = std::make_shared<TConnection>();
  c->Socket = s;
  c->LastActive = NowMs();
  c->Stalled = new QTimer(s);
  c->Stalled->setSingleShot(true);
  FConnections[id] = c;
  QObject::connect(c->Stalled, &QTimer::timeout, FContext.get(), [this, id] { Drop(id); });
  QObject::connect(s, &QLocalSocket::readyRead, FContext.get(), [this, id] { Process(id); });
  QObject::connect(s, &QLocalSocket::disconnected, FContext.get(), [this, id] { Drop(id); });
  c->Stalled->start(static_cast<int>(FLimits.PartialFrameMs));
  if (s->bytesAvailable() > 0) Process(id);
}

void TFrameServer::Drop(uint64_t id) {
  auto it = FConnections.find(id);
  if (it == FConnections.end()) return;
  auto c = it->second;
  FConnections.erase(it);
  c->Closed = true;
  if (c->Socket) {
    QObject::disconnect(c->Socket, nullptr, nullptr, nullptr);
    c->Stalled->stop();
    c->Socket->abort();
    c->Socket->deleteLater();
  }
  if (FGone) FGone(id);
}

void TFrameServer::Process(uint64_t id) {
  auto it = FConnections.find(id);
  if (it == FConnections.end()) return;
  std::shared_ptr<TConnection> c = it->second;
  if (c->Busy || !c->Socket) return;  // the running handler's loop picks the data up
  c->Busy = true;
  c->Stalled->stop();
  c->LastActive = NowMs();
  for (;;) {
    if (c->Closed || !c->Socket) break;
    std::string frame;
    size_t taken = 0;
    TFrameCut cut = CutFrame(c->Buffer.constData(), static_cast<size_t>(c->Buffer.size()), frame, taken);
    if (cut == TFrameCut::Incomplete) {
      // More is read only for the frame begun, so that a client sending
      // faster than it is answered waits in the system's buffer, not here.
      if (c->Socket->bytesAvailable() <= 0) break;
      c->Buffer += c->Socket->read(kReadPiece);
      continue;
    }
    if (cut == TFrameCut::Malformed) {  // malformed or oversized: end this conversation
      Drop(id);
      break;
    }
    c->Buffer.remove(0, static_cast<qsizetype>(taken));
    ++c->Frames;
    TReply reply = FHandler ? FHandler(id, frame) : TReply{{}, false, true};
    if (c->Closed || !c->Socket) break;  // the handler's events ended it
    c->LastActive = NowMs();
    if (reply.Drop) {
      Drop(id);
      break;
    }
    std::string out = FrameOf(reply.Text);
    c->Socket->write(out.data(), static_cast<qint64>(out.size()));
    c->Socket->flush();
    // What the system would not take waits here; a client that sends and
    // never reads would make it grow without end.
    if (static_cast<size_t>(c->Socket->bytesToWrite()) > FLimits.MaxUnread) {
      Drop(id);
      break;
    }
    if (reply.Close) {
      // Let the answer go out, then end; the disconnected signal drops it.
      c->Closed = true;
      c->Socket->disconnectFromServer();
      break;
    }
  }
  c->Busy = false;
  // Part of a frame, or nothing since connecting: the rest must follow soon.
  // Between whole frames the conversation may rest, but not for ever.
  if (!c->Closed && c->Socket)
    c->Stalled->start(static_cast<int>(c->Frames == 0 || !c->Buffer.isEmpty() ? FLimits.PartialFrameMs : FLimits.IdleMs));
}

}  // namespace LocalIpc
