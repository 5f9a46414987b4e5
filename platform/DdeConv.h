// The DDE-style conversations as components of a form.
//
// A program offers one service, named after its own file (without folder
// and extension) unless told otherwise; every server conversation placed on
// a form is one topic of it, named after the component. The service starts
// when the first server conversation is created and stops with the last.
// Callbacks run in the GUI thread through its event loop.
//
// A client conversation connects to another program's service and topic,
// starting that program first when nobody answers.
#pragma once

#include "Classes.h"
#include "Dde.h"

#include <memory>
#include <vector>

class TDdeServerConv;

// Sender, the macro's lines.
using TMacroEvent = TEvent<TObject *, TStrings *>;

enum TDataMode { ddeAutomatic, ddeManual };

// The service of this process.
class TDdeMgr {
public:
  static TDdeMgr &Instance();

  // The service's name: the program's file name without folder and
  // extension, unless set. Setting it restarts a running service.
  AnsiString AppName() const;
  void SetAppName(const AnsiString &Name);
  bool Active() const;

  // Frames longer than this end the conversation; never above what the
  // wire allows.
  static constexpr uint32_t MaxMacroBytes = 65536 - 8;

private:
  friend class TDdeServerConv;
  TDdeMgr() = default;
  void Register(TDdeServerConv *Conv);
  void Unregister(TDdeServerConv *Conv);
  void Rename(TDdeServerConv *Conv, const AnsiString &OldName);
  void Restart();
  TDdeServerConv *Find(const AnsiString &Topic) const;
  AnsiString FAppName;
  std::vector<TDdeServerConv *> FConvs;
  std::unique_ptr<TDdeService> FService;
};

TDdeMgr &DdeMgr();

// The lines of a macro as a server conversation hands them on: split at
// CR LF, a bare LF or a bare CR; a final line break adds no empty line.
void SplitMacroLines(const AnsiString &Macro, TStrings *Lines);

// One topic of this program's service. Every execute request is
// acknowledged whatever the handler makes of it (a handler that raises
// is caught); the sender learns nothing of the outcome.
class TDdeServerConv : public TComponent {
  RIZU_CLASS(TDdeServerConv)
public:
  explicit TDdeServerConv(TComponent *Owner);
  ~TDdeServerConv() override;
  // The name is the topic.
  void SetName(const AnsiString &Name) override;
  // Conversations open on this topic now.
  int ConversationCount() const { return FConversations; }

  TNotifyEvent OnOpen;
  TNotifyEvent OnClose;
  TMacroEvent OnExecuteMacro;

private:
  friend class TDdeMgr;
  void Opened();
  void Closed();
  void Execute(const AnsiString &Macro);
  int FConversations = 0;
  struct TMacroQueue;
  std::unique_ptr<TMacroQueue> FQueue;
};

// A data item of a server conversation. The services here carry only
// execute requests, so an item offers its text to nobody; it is kept for
// the forms that place one.
class TDdeServerItem : public TComponent {
  RIZU_CLASS(TDdeServerItem)
public:
  explicit TDdeServerItem(TComponent *Owner) : TComponent(Owner) {}
  TDdeServerConv *ServerConv() const { return FServerConv; }
  void SetServerConv(TDdeServerConv *Conv) { FServerConv = Conv; }
  AnsiString Text() const { return FText; }
  void SetText(const AnsiString &Text) { FText = Text; }

private:
  TDdeServerConv *FServerConv = nullptr;
  AnsiString FText;
};

// A conversation with another program's service.
class TDdeClientConv : public TComponent {
  RIZU_CLASS(TDdeClientConv)
public:
  explicit TDdeClientConv(TComponent *Owner);
  ~TDdeClientConv() override;

  // The program started when the service does not answer: a path, or a
  // name looked up in the search path.
  AnsiString ServiceApplication() const { return FServiceApplication; }
  void SetServiceApplication(const AnsiString &s) { FServiceApplication = s; }
  AnsiString DdeService() const { return FDdeService; }
  void SetDdeService(const AnsiString &s) { FDdeService = s; }
  AnsiString DdeTopic() const { return FDdeTopic; }
  void SetDdeTopic(const AnsiString &s) { FDdeTopic = s; }
  TDataMode ConnectMode() const { return FConnectMode; }
  void SetConnectMode(TDataMode m) { FConnectMode = m; }

  // Sets service and topic; in automatic mode the link opens at once.
  bool SetLink(const AnsiString &Service, const AnsiString &Topic);
  // Opens the conversation when none is open. When the service does not
  // answer and ServiceApplication is set, starts that program, waits until
  // it is ready and tries once more. True when open.
  bool OpenLink();
  void CloseLink();
  bool Connected() const;

  // Sends the macro. WaitFlg: wait for the answer and return whether it
  // was "ACK"; otherwise return once it is sent (its answer is collected
  // before the next request). False when no conversation is open or the
  // link failed (the conversation is closed then).
  bool ExecuteMacro(const AnsiString &Cmd, bool WaitFlg);
  // The lines joined with CR LF.
  bool ExecuteMacroLines(TStrings *Cmd, bool WaitFlg);

  // Bounds of the waits (connect, answer), in milliseconds.
  uint32_t Timeout() const { return FTimeout; }
  void SetTimeout(uint32_t ms) { FTimeout = ms; }

  TNotifyEvent OnOpen;
  TNotifyEvent OnClose;

private:
  AnsiString FServiceApplication;
  AnsiString FDdeService;
  AnsiString FDdeTopic;
  TDataMode FConnectMode = ddeAutomatic;
  uint32_t FTimeout = 5000;
  std::unique_ptr<TDdeClientLink> FLink;
};

const TTypeInfo &TypeInfoTDataMode();
