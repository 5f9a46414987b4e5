#include "Dde.h"

#include "LocalIpc.h"

#include <algorithm>

std::string DdeSocketPath(const AnsiString &ServiceName) {
  if (!LocalIpc::IsValidName(ServiceName)) return {};
  std::string dir = LocalIpc::RuntimeSubDir("dde");
  if (dir.empty()) return {};
  return dir + "/" + ServiceName;
}

// ---------------------------------------------------------------------------
// TDdeService
// ---------------------------------------------------------------------------

TDdeService::TDdeService(const AnsiString &ServiceName)
    : FServiceName(ServiceName),
      FPartialFrameMs(LocalIpc::TFrameServer::TLimits{}.PartialFrameMs),
      FMaxConversations(LocalIpc::TFrameServer::TLimits{}.MaxConnections) {}

void TDdeService::SetLimits(uint32_t PartialFrameMs, size_t MaxConversations, uint32_t IdleMs, size_t MaxUnread) {
  FPartialFrameMs = PartialFrameMs;
  FMaxConversations = MaxConversations;
  FIdleMs = IdleMs;
  FMaxUnread = MaxUnread;
}

TDdeService::~TDdeService() { Stop(); }

void TDdeService::AddTopic(const AnsiString &Topic) {
  if (!HasTopic(Topic)) FTopics.push_back(Topic);
}

void TDdeService::RemoveTopic(const AnsiString &Topic) {
  FTopics.erase(std::remove_if(FTopics.begin(), FTopics.end(),
                               [&](const AnsiString &t) { return AnsiCompareText(t, Topic) == 0; }),
                FTopics.end());
}

bool TDdeService::HasTopic(const AnsiString &Topic) const {
  return std::any_of(FTopics.begin(), FTopics.end(),
                     [&](const AnsiString &t) { return AnsiCompareText(t, Topic) == 0; });
}

bool TDdeService::Active() const { return FServer && FServer->Listening(); }

bool TDdeService::Start() {
  if (Active()) return true;
  std::string path = DdeSocketPath(FServiceName);
  if (path.empty()) return false;
  using TReply = LocalIpc::TFrameServer::TReply;
  auto handler = [this](uint64_t id, const std::string &frame) -> TReply {
    auto conv = FConversations.find(id);
    if (conv == FConversations.end()) {
      static const std::string connect = "CONNECT ";
      if (frame.compare(0, connect.size(), connect) != 0) return {{}, false, true};
      AnsiString asked = frame.substr(connect.size());
      auto known = std::find_if(FTopics.begin(), FTopics.end(),
                                [&](const AnsiString &t) { return AnsiCompareText(t, asked) == 0; });
      if (known == FTopics.end()) return {"NAK", true, false};
      AnsiString topic = *known;  // the server's own spelling
      FConversations[id] = topic;
      if (OnOpen) OnOpen(topic);
      return {"ACK", false, false};
    }
    static const std::string execute = "EXECUTE ";
    if (frame.compare(0, execute.size(), execute) != 0) return {{}, false, true};
    AnsiString topic = conv->second;
    bool ok = false;
    try {
      ok = OnExecute && OnExecute(topic, frame.substr(execute.size()));
    } catch (...) {
      ok = false;  // a failing macro is refused, the service goes on
    }
    return {ok ? "ACK" : "NAK", false, false};
  };
  auto gone = [this](uint64_t id) {
    auto conv = FConversations.find(id);
    if (conv == FConversations.end()) return;
    AnsiString topic = conv->second;
    FConversations.erase(conv);
    if (OnClose) OnClose(topic);
  };
  auto server = std::make_unique<LocalIpc::TFrameServer>(handler, gone);
  LocalIpc::TFrameServer::TLimits limits;
  limits.PartialFrameMs = FPartialFrameMs;
  limits.MaxConnections = FMaxConversations;
  if (FIdleMs) limits.IdleMs = FIdleMs;
  if (FMaxUnread) limits.MaxUnread = FMaxUnread;
  server->SetLimits(limits);
  if (!server->Listen(path)) return false;
  FServer = std::move(server);
  return true;
}

void TDdeService::Stop() {
  if (FServer) {
    FServer->Close();
    FServer.reset();
  }
  FConversations.clear();
}

// ---------------------------------------------------------------------------
// TDdeClientLink
// ---------------------------------------------------------------------------

struct TDdeClientLink::TImpl {
  LocalIpc::TFrameClient Client;
  int Pending = 0;  // answers of posted macros not collected yet
  bool Collect(uint32_t TimeoutMs) {
    std::string reply;
    for (; Pending > 0; --Pending)
      if (!Client.Receive(reply, TimeoutMs)) return false;
    return true;
  }
};

TDdeClientLink::TDdeClientLink() : FImpl(std::make_unique<TImpl>()) {}
TDdeClientLink::~TDdeClientLink() = default;

bool TDdeClientLink::Connected() const { return FImpl->Client.Connected(); }

void TDdeClientLink::Close() {
  FImpl->Client.Close();
  FImpl->Pending = 0;
}

bool TDdeClientLink::Connect(const AnsiString &Service, const AnsiString &Topic, uint32_t TimeoutMs) {
  Close();
  std::string path = DdeSocketPath(Service);
  if (path.empty() || !FImpl->Client.Connect(path, TimeoutMs)) return false;
  std::string reply;
  if (FImpl->Client.Request("CONNECT " + Topic, reply, TimeoutMs) && reply == "ACK") return true;
  Close();
  return false;
}

bool TDdeClientLink::ExecuteMacro(const AnsiString &Macro, uint32_t TimeoutMs) {
  if (!Connected()) return false;
  std::string reply;
  if (!FImpl->Collect(TimeoutMs) || !FImpl->Client.Request("EXECUTE " + Macro, reply, TimeoutMs)) return false;
  return reply == "ACK";
}

bool TDdeClientLink::PostMacro(const AnsiString &Macro, uint32_t TimeoutMs) {
  if (!Connected() || !FImpl->Collect(TimeoutMs) || !FImpl->Client.Send("EXECUTE " + Macro, TimeoutMs)) return false;
  ++FImpl->Pending;
  return true;
}
