#include "ParserControls.h"

#include "Forms.h"
#include "StdCtrls.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

namespace {

// The link between a parser and its control: the control's OnChange, OnExit,
// OnKeyDown and OnKeyPress go to the parser while it is bound, its own
// OnChange and OnExit are called after the parser's handling and given back
// on release. A control freed while bound leaves the link inert.
class TParserControlLink : public TComponent, public TParserControl {
public:
  TParserControlLink(TParser *Parser, TCustomEdit *Edit, TCustomComboBox *Combo)
      : TComponent(nullptr), FParser(Parser), FEdit(Edit), FCombo(Combo) {
    TWinControl *c = Control();
    FreeNotification(c);
    if (FEdit) {
      FOwnChange = FEdit->OnChange;
      FEdit->OnChange = TNotifyEvent::Of<&TParserControlLink::Change>(this);
    } else {
      FOwnChange = FCombo->OnChange;
      FCombo->OnChange = TNotifyEvent::Of<&TParserControlLink::Change>(this);
    }
    FOwnExit = c->OnExit;
    c->OnExit = TNotifyEvent::Of<&TParserControlLink::Exit>(this);
    c->OnKeyDown = TKeyEvent::Of<&TParserControlLink::KeyDown>(this);
    c->OnKeyPress = TKeyPressEvent::Of<&TParserControlLink::KeyPress>(this);
  }
  ~TParserControlLink() override {
    if (TWinControl *c = Control()) RemoveFreeNotification(c);
  }

  TWinControl *Control() const {
    if (FEdit) return FEdit;
    return FCombo;
  }
  TCustomEdit *Edit() const { return FEdit; }
  TCustomComboBox *Combo() const { return FCombo; }

  AnsiString Text() const override {
    if (TWinControl *c = Control()) return c->GetText();
    return FParser->Formula();
  }
  void SetText(const AnsiString &S) override {
    if (TWinControl *c = Control()) c->SetText(S);
  }
  void Select(int Start, int Length) override {
    if (FEdit) {
      FEdit->SetSelStart(Start);
      FEdit->SetSelLength(Length);
    } else if (FCombo && FCombo->Combo()->lineEdit()) {
      FCombo->Combo()->lineEdit()->setSelection(Start, Length);
    }
  }
  void Beep() override { QApplication::beep(); }
  void Release() override {
    TWinControl *c = Control();
    if (!c) return;
    if (FEdit) FEdit->OnChange = FOwnChange;
    else FCombo->OnChange = FOwnChange;
    c->OnExit = FOwnExit;
    c->OnKeyDown.Clear();
    c->OnKeyPress.Clear();
    RemoveFreeNotification(c);
    FEdit = nullptr;
    FCombo = nullptr;
  }

protected:
  void Notification(TComponent *C, TOperation Op) override {
    TComponent::Notification(C, Op);
    if (Op == opRemove && C == Control()) {
      FEdit = nullptr;
      FCombo = nullptr;
    }
  }

private:
  void Change(TObject *Sender) {
    FParser->ControlChange();
    if (FOwnChange) FOwnChange(Sender);
  }
  void Exit(TObject *Sender) {
    FParser->ApplyControlText();
    if (FOwnExit) FOwnExit(Sender);
  }
  void KeyDown(TObject *, Word &Key, TShiftState) {
    if (Key == 13) FParser->ApplyControlText();
  }
  void KeyPress(TObject *, char &Key) {
    if (Key == 13) Key = 0;  // no beep of the control
  }

  TParser *FParser;
  TCustomEdit *FEdit;
  TCustomComboBox *FCombo;
  TNotifyEvent FOwnChange, FOwnExit;
};

bool Terminating() { return Application && Application->Terminated(); }

TParserControlLink *Link(const TParser *Parser) {
  return Parser ? dynamic_cast<TParserControlLink *>(Parser->Control()) : nullptr;
}

}  // namespace

void SetParserEdit(TParser *Parser, TCustomEdit *Edit) {
  if (!Parser || Terminating()) return;
  if (Edit && Link(Parser) && Link(Parser)->Edit() == Edit) return;
  Parser->SetControl(nullptr);
  if (Edit) Parser->SetControl(std::make_unique<TParserControlLink>(Parser, Edit, nullptr));
}

void SetParserComboBox(TParser *Parser, TCustomComboBox *ComboBox) {
  if (!Parser || Terminating()) return;
  if (ComboBox && Link(Parser) && Link(Parser)->Combo() == ComboBox) return;
  Parser->SetControl(nullptr);
  if (ComboBox) Parser->SetControl(std::make_unique<TParserControlLink>(Parser, nullptr, ComboBox));
}

TCustomEdit *ParserEdit(const TParser *Parser) {
  TParserControlLink *l = Link(Parser);
  return l ? l->Edit() : nullptr;
}

TCustomComboBox *ParserComboBox(const TParser *Parser) {
  TParserControlLink *l = Link(Parser);
  return l ? l->Combo() : nullptr;
}
