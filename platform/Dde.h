// DDE-style conversations between programs of one user. A service is the
// Unix stream socket <runtime>/dde/<service> (runtime: $XDG_RUNTIME_DIR or
// /tmp/dde-<uid>; the folders have mode 0700 and must belong to the user).
// Frames are a 4-byte big-endian length and at most 65536 bytes. The
// client's first frame is "CONNECT <topic>", answered "ACK", or "NAK" for an
// unknown topic (then the server closes); every further frame is
// "EXECUTE <macro bytes>", answered "ACK" or "NAK". Closing the socket ends
// the conversation; a malformed or oversized frame ends it too.
#pragma once

#include "SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace LocalIpc {
class TFrameServer;
}

// The socket of a service; empty when the name is not usable or the
// runtime folder is not private to the user.
std::string DdeSocketPath(const AnsiString &ServiceName);

// The server side. It is driven by the Qt event loop of the thread that
// calls Start, and its callbacks run there.
class TDdeService {
public:
  // True when the macro was carried out ("ACK"), False for "NAK". Topic is
  // spelt as it was added here.
  using TExecuteEvent = std::function<bool(const AnsiString &Topic, const AnsiString &Macro)>;
  using TTopicEvent = std::function<void(const AnsiString &Topic)>;

  explicit TDdeService(const AnsiString &ServiceName);
  ~TDdeService();
  TDdeService(const TDdeService &) = delete;
  TDdeService &operator=(const TDdeService &) = delete;

  AnsiString ServiceName() const { return FServiceName; }
  // Topics are compared without regard to case.
  void AddTopic(const AnsiString &Topic);
  void RemoveTopic(const AnsiString &Topic);
  bool HasTopic(const AnsiString &Topic) const;

  TExecuteEvent OnExecute;
  TTopicEvent OnOpen;   // a client connected to the topic
  TTopicEvent OnClose;  // that conversation ended

  // Taken by the next Start: a client that sent part of a frame (or nothing
  // yet) and then nothing more for PartialFrameMs is dropped, and at most
  // MaxConversations connections are open at once (a new one closes the
  // longest idle). A conversation silent for IdleMs between frames ends, and
  // so does one whose client leaves more than MaxUnread bytes of answers
  // unread (0: the defaults).
  void SetLimits(uint32_t PartialFrameMs, size_t MaxConversations, uint32_t IdleMs = 0, size_t MaxUnread = 0);

  // False when the service is taken by a live server or cannot be served.
  bool Start();
  void Stop();
  bool Active() const;

private:
  AnsiString FServiceName;
  std::vector<AnsiString> FTopics;
  std::map<uint64_t, AnsiString> FConversations;  // connection -> topic
  uint32_t FPartialFrameMs;
  size_t FMaxConversations;
  uint32_t FIdleMs = 0;
  size_t FMaxUnread = 0;
  std::unique_ptr<LocalIpc::TFrameServer> FServer;
};

// The client side; blocking, with bounded waits, needing no event loop.
class TDdeClientLink {
public:
  TDdeClientLink();
  ~TDdeClientLink();
  TDdeClientLink(const TDdeClientLink &) = delete;
  TDdeClientLink &operator=(const TDdeClientLink &) = delete;

  bool Connect(const AnsiString &Service, const AnsiString &Topic, uint32_t TimeoutMs = 5000);
  // True when the server answered "ACK". The answers of macros posted
  // before are collected first.
  bool ExecuteMacro(const AnsiString &Macro, uint32_t TimeoutMs = 5000);
  // Sends the macro without waiting for its answer, which the next request
  // collects; True when it was sent. A failure closes the link.
  bool PostMacro(const AnsiString &Macro, uint32_t TimeoutMs = 5000);
  void Close();
  bool Connected() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
