// The parser component: its state, the formula and channel setters and the
// parameter list.
#include "MathText.h"
#include "ParserInternal.h"

RIZU_DEFINE_CLASS(TParser,
                  TClassBuilder<TParser>("TParser", &TComponent::StaticClassInfo())
                      .Prop("AllowTimeDateOld", TypeInfoBoolean(), &TParser::AllowTimeDateOld,
                            &TParser::SetAllowTimeDateOld, 1)
                      .Event("OnParamListChange", &TParser::OnParamListChange)
                      .Event("OnUsedChannelsChanged", &TParser::OnUsedChannelsChanged, "TChangedEvent")
                      .Event("OnEdited", &TParser::OnEdited)
                      .Build())

TParser::TParser(TComponent *AOwner)
    : TComponent(AOwner), FAvailable(std::make_unique<TChannels>(false)), FUsed(std::make_unique<TChannels>(false)) {}

TParser::~TParser() {
  if (FControl) {
    FControl->Release();
    FControl.reset();
  }
  DetachUsed();
  FAvailable->OnChange.Clear();
  ClearProgram();
}

int TParser::NodeCount() const { return static_cast<int>(FNodes.size()); }

void TParser::DetachUsed() { FUsed->OnChange.Clear(); }

void TParser::AttachUsed() { FUsed->OnChange = TChangedEvent::Of<&TParser::Recalculate>(this); }

void TParser::SetFormula(const AnsiString &Text) {
  FFormula = Text.empty() ? AnsiString("0") : Text;
  if (!Compile()) {
    if (FOutput) {
      FOutput->Clear();
      FOutput->InvalidateHistory();
    }
    throw EParserError(FErrorMessage);
  }
  Refill(this, chgFormat, false);
}

void TParser::SetChannels(TChannels *List) {
  FAvailable->OnChange.Clear();
  FAvailable->Clear();
  if (List)
    for (int i = 0; i < List->Count(); ++i) FAvailable->Add(List->Items(i));
  FAvailable->OnChange = TChangedEvent::Of<&TParser::AvailableChanged>(this);
  AvailableChanged(FAvailable.get(), chgFormat);
  AnsiString list = GetParamList();
  if (list != FParamList) {
    FParamList = list;
    if (OnParamListChange) OnParamListChange(this);
  }
}

AnsiString TParser::GetParamList() const {
  AnsiString s = FAllowTimeDateOld ? "(time,date," : "(";
  for (int i = 0; i < FAvailable->Count(); ++i)
    if (TChannel *ch = FAvailable->Items(i)) s += RemoveSuperscriptMarks(RemoveSubscriptMarks(ch->Symbol())) + ",";
  if (FAllowTimeDateOld && FOutput) s += "old)";
  else s.back() = ')';
  return s;
}
