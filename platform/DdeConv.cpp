#include "DdeConv.h"

#include "Process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <deque>

namespace {

// The program's file name without folder and extension.
AnsiString ProgramBaseName() {
  if (!QCoreApplication::instance()) return {};
  const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  return FromQString(dot > 0 ? name.left(dot) : name);
}

}  // namespace

const TTypeInfo &TypeInfoTDataMode() {
  static const TTypeInfo t = MakeEnumType("TDataMode", {"ddeAutomatic", "ddeManual"});
  return t;
}

void SplitMacroLines(const AnsiString &Macro, TStrings *Lines) {
  Lines->Clear();
  size_t start = 0;
  for (size_t i = 0; i < Macro.size(); ++i) {
    if (Macro[i] != '\r' && Macro[i] != '\n') continue;
    Lines->Add(Macro.substr(start, i - start));
    if (Macro[i] == '\r' && i + 1 < Macro.size() && Macro[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < Macro.size()) Lines->Add(Macro.substr(start));
}

// ---------------------------------------------------------------------------
// The process's service
// ---------------------------------------------------------------------------

TDdeMgr &TDdeMgr::Instance() {
  static TDdeMgr mgr;
  return mgr;
}

TDdeMgr &DdeMgr() { return TDdeMgr::Instance(); }

AnsiString TDdeMgr::AppName() const { return FAppName.empty() ? ProgramBaseName() : FAppName; }

void TDdeMgr::SetAppName(const AnsiString &Name) {
  if (Name == FAppName) return;
  FAppName = Name;
  if (FService) Restart();
}

bool TDdeMgr::Active() const { return FService && FService->Active(); }

TDdeServerConv *TDdeMgr::Find(const AnsiString &Topic) const {
  for (TDdeServerConv *c : FConvs)
    if (AnsiCompareText(c->Name(), Topic) == 0) return c;
  return nullptr;
}

void TDdeMgr::Restart() {
  FService.reset();
  if (FConvs.empty()) return;
  auto service = std::make_unique<TDdeService>(AppName());
  for (TDdeServerConv *c : FConvs)
    if (!c->Name().empty()) service->AddTopic(c->Name());
  service->OnOpen = [this](const AnsiString &topic) {
    if (TDdeServerConv *c = Find(topic)) c->Opened();
  };
  service->OnClose = [this](const AnsiString &topic) {
    if (TDdeServerConv *c = Find(topic)) c->Closed();
  };
  service->OnExecute = [this](const AnsiString &topic, const AnsiString &macro) {
    if (TDdeServerConv *c = Find(topic)) c->Execute(macro);
    return true;
  };
  // A service that cannot start (another live program holds the name, or
  // the runtime folder is not private) leaves the program without it.
  if (service->Start()) FService = std::move(service);
}

void TDdeMgr::Register(TDdeServerConv *Conv) {
  FConvs.push_back(Conv);
  // A running service takes the new topic without ending the
  // conversations it has.
  if (FService) {
    if (!Conv->Name().empty()) FService->AddTopic(Conv->Name());
  } else {
    Restart();
  }
}

void TDdeMgr::Unregister(TDdeServerConv *Conv) {
  FConvs.erase(std::remove(FConvs.begin(), FConvs.end(), Conv), FConvs.end());
  if (FConvs.empty()) {
    FService.reset();
    return;
  }
  if (FService) FService->RemoveTopic(Conv->Name());
}

void TDdeMgr::Rename(TDdeServerConv *Conv, const AnsiString &OldName) {
  if (!FService) {
    Restart();
    return;
  }
  if (!OldName.empty() && !Find(OldName)) FService->RemoveTopic(OldName);
  if (!Conv->Name().empty()) FService->AddTopic(Conv->Name());
}

// ---------------------------------------------------------------------------
// TDdeServerConv
// ---------------------------------------------------------------------------

RIZU_DEFINE_CLASS(TDdeServerConv, TClassBuilder<TDdeServerConv>("TDdeServerConv", &TComponent::StaticClassInfo())
                                      .Event("OnOpen", &TDdeServerConv::OnOpen)
                                      .Event("OnClose", &TDdeServerConv::OnClose)
                                      .Event("OnExecuteMacro", &TDdeServerConv::OnExecuteMacro, "TMacroEvent")
                                      .Build())

// Macros waiting to be handed to their conversation. An execute request is
// answered at once; its handler runs from the event loop afterwards, so
// that a handler that asks the user something or runs long holds up no
// client, and the handlers run in the order the macros came. The queue is
// the context of the posted call, so the call goes with the conversation.
struct TDdeServerConv::TMacroQueue : QObject {
  std::deque<AnsiString> Macros;
  bool Posted = false;
};

TDdeServerConv::TDdeServerConv(TComponent *Owner) : TComponent(Owner), FQueue(std::make_unique<TMacroQueue>()) {
  DdeMgr().Register(this);
}

TDdeServerConv::~TDdeServerConv() { DdeMgr().Unregister(this); }

void TDdeServerConv::SetName(const AnsiString &Name) {
  const AnsiString old = this->Name();
  TComponent::SetName(Name);
  if (old != this->Name()) DdeMgr().Rename(this, old);
}

void TDdeServerConv::Opened() {
  ++FConversations;
  if (OnOpen) OnOpen(this);
}

void TDdeServerConv::Closed() {
  if (FConversations > 0) --FConversations;
  if (OnClose) OnClose(this);
}

void TDdeServerConv::Execute(const AnsiString &Macro) {
  TMacroQueue *queue = FQueue.get();
  queue->Macros.push_back(Macro);
  if (queue->Posted) return;
  queue->Posted = true;
  QTimer::singleShot(0, queue, [this, queue] {
    // Taken one by one: a handler may process events, and macros that
    // arrive meanwhile wait until it has returned.
    while (!queue->Macros.empty()) {
      AnsiString macro = std::move(queue->Macros.front());
      queue->Macros.pop_front();
      TStringList lines;
      SplitMacroLines(macro, &lines);
      QPointer<TMacroQueue> alive(queue);
      try {
        if (OnExecuteMacro) OnExecuteMacro(this, &lines);
      } catch (...) {
        // The client has its answer already; a failing handler changes
        // nothing for it.
      }
      if (!alive) return;  // the conversation went away in the handler
    }
    queue->Posted = false;
  });
}

// ---------------------------------------------------------------------------
// TDdeClientConv
// ---------------------------------------------------------------------------

RIZU_DEFINE_CLASS(TDdeClientConv,
                  TClassBuilder<TDdeClientConv>("TDdeClientConv", &TComponent::StaticClassInfo())
                      .Prop("ConnectMode", TypeInfoTDataMode(), &TDdeClientConv::ConnectMode,
                            &TDdeClientConv::SetConnectMode, ddeAutomatic)
                      .Prop("DdeService", TypeInfoAnsiString(), &TDdeClientConv::DdeService,
                            &TDdeClientConv::SetDdeService)
                      .Prop("DdeTopic", TypeInfoAnsiString(), &TDdeClientConv::DdeTopic, &TDdeClientConv::SetDdeTopic)
                      .Prop("ServiceApplication", TypeInfoAnsiString(), &TDdeClientConv::ServiceApplication,
                            &TDdeClientConv::SetServiceApplication)
                      .Event("OnClose", &TDdeClientConv::OnClose)
                      .Event("OnOpen", &TDdeClientConv::OnOpen)
                      .Build())

RIZU_DEFINE_CLASS(TDdeServerItem, TClassBuilder<TDdeServerItem>("TDdeServerItem", &TComponent::StaticClassInfo())
                                      .Prop("Text", TypeInfoAnsiString(), &TDdeServerItem::Text,
                                            &TDdeServerItem::SetText)
                                      .Build())

TDdeClientConv::TDdeClientConv(TComponent *Owner)
    : TComponent(Owner), FLink(std::make_unique<TDdeClientLink>()) {}

TDdeClientConv::~TDdeClientConv() {
  // No events from a component that is going.
  OnClose.Clear();
  CloseLink();
}

bool TDdeClientConv::Connected() const { return FLink->Connected(); }

bool TDdeClientConv::SetLink(const AnsiString &Service, const AnsiString &Topic) {
  CloseLink();
  FDdeService = Service;
  FDdeTopic = Topic;
  if (FConnectMode == ddeAutomatic) return OpenLink();
  return true;
}

bool TDdeClientConv::OpenLink() {
  if (Connected()) return true;
  bool ok = !FDdeTopic.empty() && FLink->Connect(FDdeService, FDdeTopic, FTimeout);
  if (!ok && !FServiceApplication.empty()) {
    TProcessInformation info;
    AnsiString line = FServiceApplication.find(' ') != AnsiString::npos ? "\"" + FServiceApplication + "\""
                                                                        : FServiceApplication;
    if (StartProcessAndWait(line, info, FTimeout)) {
      ReleaseProcess(info);
      ok = FLink->Connect(FDdeService, FDdeTopic, FTimeout);
    }
  }
  if (ok && OnOpen) OnOpen(this);
  return ok;
}

void TDdeClientConv::CloseLink() {
  if (!Connected()) return;
  FLink->Close();
  if (OnClose) OnClose(this);
}

bool TDdeClientConv::ExecuteMacro(const AnsiString &Cmd, bool WaitFlg) {
  if (!Connected() || Cmd.size() > TDdeMgr::MaxMacroBytes) return false;
  const bool ok = WaitFlg ? FLink->ExecuteMacro(Cmd, FTimeout) : FLink->PostMacro(Cmd, FTimeout);
  // A link that failed has ended the conversation.
  if (!Connected() && OnClose) OnClose(this);
  return ok;
}

bool TDdeClientConv::ExecuteMacroLines(TStrings *Cmd, bool WaitFlg) {
  AnsiString macro;
  for (int i = 0; i < Cmd->Count(); ++i) {
    if (i) macro += "\r\n";
    macro += Cmd->Get(i);
  }
  return ExecuteMacro(macro, WaitFlg);
}
