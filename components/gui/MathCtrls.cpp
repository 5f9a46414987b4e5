#include "MathCtrls.h"

#include "MathTextGui.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

RIZU_DEFINE_CLASS(TMathLabel,
                  TClassBuilder<TMathLabel>("TMathLabel", &TCustomLabel::StaticClassInfo())
                      .Prop("Caption", TypeInfoTCaption(), &TMathLabel::Caption, &TMathLabel::SetCaption)
                      .Prop("AutoSize", TypeInfoBoolean(), &TMathLabel::AutoSize, &TMathLabel::SetAutoSize, 1)
                      .Prop("Transparent", TypeInfoBoolean(), &TMathLabel::Transparent, &TMathLabel::SetTransparent, 0)
                      .Prop("ShowAccelChar", TypeInfoBoolean(), &TMathLabel::ShowAccelChar,
                            &TMathLabel::SetShowAccelChar, 1)
                      .Custom("FocusControl", TWinControl::StaticClassInfo().Type,
                              [](const TMathLabel &l) -> TPropValue { return static_cast<TObject *>(l.FocusControl()); },
                              [](TMathLabel &l, const TPropValue &v) {
                                l.SetFocusControl(dynamic_cast<TWinControl *>(std::get<TObject *>(v)));
                              })
                      .Build())

TMathLabel::TMathLabel(TComponent *AOwner) : TCustomLabel(AOwner) { SetAutoSize(true); }

void TMathLabel::Paint() {
  TCanvas *c = Canvas();
  if (!Transparent()) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
  }
  c->Brush()->SetStyle(bsClear);
  c->SetFont(Font());
  c->SetTextAlign(TA_LEFT | TA_TOP);
  DrawMathText(c, 0, 0, 0, Caption());
}

void TMathLabel::AdjustBounds() {
  if (IsLoading() || !AutoSize()) return;
  TBitmap screen(1, 1);
  screen.Canvas()->SetFont(Font());
  int w = MathTextWidth(screen.Canvas(), Caption());
  SetBounds(Left(), Top(), w, Height());
}

int TMathComboBox::ScreenHeightOverride = 0;

RIZU_DEFINE_CLASS(TMathComboBox,
                  TClassBuilder<TMathComboBox>("TMathComboBox", &TCustomComboBox::StaticClassInfo())
                      .Custom("RefComboBox", TComboBox::StaticClassInfo().Type,
                              [](const TMathComboBox &m) -> TPropValue {
                                return static_cast<TObject *>(m.RefComboBox());
                              },
                              [](TMathComboBox &m, const TPropValue &v) {
                                m.SetRefComboBox(dynamic_cast<TComboBox *>(std::get<TObject *>(v)));
                              })
                      .Custom("Items", TStrings::StaticClassInfo().Type,
                              [](const TMathComboBox &m) -> TPropValue { return static_cast<TObject *>(m.Items()); },
                              [](TMathComboBox &m, const TPropValue &v) {
                                if (auto *s = dynamic_cast<TStrings *>(std::get<TObject *>(v))) m.SetItems(s);
                              })
                      .Prop("MaxLength", TypeInfoInteger(), &TMathComboBox::MaxLength, &TMathComboBox::SetMaxLength, 0)
                      .Prop("Sorted", TypeInfoBoolean(), &TMathComboBox::Sorted, &TMathComboBox::SetSorted, 0)
                      .Prop("Text", TypeInfoTCaption(), &TMathComboBox::Text, &TMathComboBox::SetText)
                      .Build())

TMathComboBox::TMathComboBox(TComponent *AOwner) : TCustomComboBox(AOwner) {}

void TMathComboBox::SetRefComboBox(TComboBox *C) {
  if (C == FRefComboBox) return;
  FRefComboBox = C;
  if (C) C->FreeNotification(this);
  // The reference sets the heights: measure the edit field and the items
  // again (a combo box still being read measures once it is loaded).
  if (Style() == csOwnerDrawVariable && !IsLoading()) Remeasure();
}

void TMathComboBox::Remeasure() {
  int h = Height();
  MeasureItem(-1, h);
  RemeasureItems();
}

void TMathComboBox::Notification(TComponent *C, TOperation Op) {
  TCustomComboBox::Notification(C, Op);
  if (Op == opRemove && C == FRefComboBox) FRefComboBox = nullptr;
}

void TMathComboBox::Loaded() {
  TCustomComboBox::Loaded();
  SetStyle(csOwnerDrawVariable);
  Remeasure();
  FUserDropDown = OnDropDown;
  OnDropDown.Bind<&TMathComboBox::DropDownEvent>(this);
}

void TMathComboBox::MeasureItem(int Index, int &Height) {
  if (FRefComboBox) {
    SetItemHeight(std::abs(Font()->Height()) + 6);
    SetHeight(FRefComboBox->Height() - 2);
  }
  Height = Index < 0 ? this->Height() - 4 : ItemHeight();
}

void TMathComboBox::DrawItem(int Index, const TRect &Rect, TOwnerDrawState State) {
  TCanvas *c = Canvas();
  c->FillRect(Rect);
  AnsiString text = Index >= 0 && Index < Items()->Count() ? Items()->Get(Index) : Text();
  c->SetTextAlign(TA_LEFT | TA_TOP);
  TBrushStyle old = c->Brush()->Style();
  DrawMathText(c, Rect.Left + 2, Rect.Top + (Rect.Height() == ItemHeight() ? 1 : 0), 0, text);
  c->Brush()->SetStyle(old);
  (void)State;
}

void TMathComboBox::DropDownEvent(TObject *Sender) {
  if (FUserDropDown) FUserDropDown(Sender);
  DropDown();
}

void TMathComboBox::DropDown() {
  int screenH = ScreenHeightOverride;
  if (screenH <= 0) {
    QScreen *s = QGuiApplication::primaryScreen();
    screenH = s ? s->geometry().height() : 768;
  }
  int half = screenH / 2;
  int ih = std::max(1, ItemHeight());
  int n = Items()->Count();
  if ((n + 1) * ih > half)
    SetDropDownCount(half / ih - 1);
  else
    SetDropDownCount(n);
}
