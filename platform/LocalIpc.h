// Local conversations between the programs of one user: Unix stream sockets
// in private folders of the user's runtime folder, carrying frames of a
// 4-byte big-endian length followed by that many bytes (at most 65536).
// The ground of the DDE-style services and the per-process control service.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QObject;
class QLocalSocket;
class QSocketNotifier;
class QTimer;
class TFileLock;

namespace LocalIpc {

constexpr uint32_t MaxFrame = 65536;

// $XDG_RUNTIME_DIR, else /tmp/dde-<uid>.
std::string RuntimeBase();
// <runtime>/<sub>, both created with mode 0700 when missing; empty when
// either is not a folder of the user closed to everyone else.
std::string RuntimeSubDir(const std::string &sub);
// A name usable as one file name in such a folder.
bool IsValidName(const std::string &name);

// The frame carrying payload (at most MaxFrame bytes).
std::string FrameOf(const std::string &payload);
// What the server reads off the front of the bytes received: a frame (its
// payload into frame, the bytes it took into taken), not yet a whole one, or
// a length of 0 or above MaxFrame, which ends the conversation.
enum class TFrameCut { Frame, Incomplete, Malformed };
TFrameCut CutFrame(const char *data, size_t size, std::string &frame, size_t &taken);

// The blocking client side; needs no event loop.
class TFrameClient {
public:
  TFrameClient() = default;
  ~TFrameClient();
  TFrameClient(const TFrameClient &) = delete;
  TFrameClient &operator=(const TFrameClient &) = delete;

  bool Connect(const std::string &socketPath, uint32_t timeoutMs);
  bool Connected() const { return FFd >= 0; }
  bool Send(const std::string &frame, uint32_t timeoutMs);
  bool Receive(std::string &frame, uint32_t timeoutMs);
  // Send, then Receive; the connection is closed on any failure.
  bool Request(const std::string &frame, std::string &reply, uint32_t timeoutMs);
  void Close();

private:
  bool WaitFor(short events, int64_t deadline);
  int FFd = -1;
};

// The server side, driven by the Qt event loop of the thread that called
// Listen. One handler call per complete frame. It keeps listening through
// a shortage of file handles: the longest-idle conversation gives way to
// the newcomer, and when none can, accepting pauses, with growing waits,
// until handles are free again, and waiting clients are served then.
class TFrameServer {
public:
  struct TLimits {
    // A connection that has sent part of a frame (or nothing yet) and then
    // nothing more for this long is closed.
    uint32_t PartialFrameMs = 5000;
    // Open connections at most; a new one beyond it makes room by closing
    // the longest-idle one, preferring those that never sent a frame. So
    // does a new one that finds no file handle left.
    size_t MaxConnections = 64;
    // A conversation that has spoken and then says nothing for this long
    // is closed.
    uint32_t IdleMs = 10 * 60 * 1000;
    // Answers a client has not read yet, beyond what the system buffers,
    // in bytes at most; a client that sends without reading is dropped
    // beyond it.
    size_t MaxUnread = 256 * 1024;
  };
  struct TReply {
    std::string Text;    // sent as one frame unless Drop is set
    bool Close = false;  // end the conversation after the answer
    bool Drop = false;   // a malformed frame: close without an answer
  };
  using THandler = std::function<TReply(uint64_t connection, const std::string &frame)>;
  using TGoneHandler = std::function<void(uint64_t connection)>;

  TFrameServer(THandler handler, TGoneHandler gone = {});
  ~TFrameServer();
  TFrameServer(const TFrameServer &) = delete;
  TFrameServer &operator=(const TFrameServer &) = delete;

  // Serves at socketPath. A lock next to it (socketPath + ".lock") is held
  // while the server lives: when another live server holds it the call
  // fails; otherwise a socket file left by a dead server is replaced.
  bool Listen(const std::string &socketPath);
  void SetLimits(const TLimits &limits) { FLimits = limits; }
  const TLimits &Limits() const { return FLimits; }
  void Close();
  bool Listening() const;
  const std::string &Path() const { return FPath; }

private:
  struct TConnection;
  void Accept();
  void PauseAccepting(bool longest);
  void Adopt(int fd);
  bool MakeRoom();
  void Process(uint64_t id);
  void Drop(uint64_t id);
  THandler FHandler;
  TGoneHandler FGone;
  TLimits FLimits;
  std::string FPath;
  std::unique_ptr<TFileLock> FLock;
  int FListenFd = -1;
  std::unique_ptr<QObject> FContext;  // owns the notifier, timers and sockets
  QSocketNotifier *FNotifier = nullptr;
  QTimer *FResume = nullptr;
  int FPauseMs = 0;
  std::map<uint64_t, std::shared_ptr<TConnection>> FConnections;
  uint64_t FNextId = 1;
};

}  // namespace LocalIpc
