#include "Properties.h"

#include "BraggParams.h"
#include "Formatting.h"
#include "Utility.h"

TBraggProperties *BraggProperties = nullptr;

RIZU_DEFINE_CLASS(TBraggProperties, TClassBuilder<TBraggProperties>("TBraggProperties", &TForm::StaticClassInfo()).Build())

TBraggProperties::TBraggProperties(TComponent *owner) : TForm(owner) {}

void TBraggProperties::CreateDesign() {
  SetName("BraggProperties");
  SetCaption("Eigenschaften");
  SetBorderStyle(bsDialog);
  SetPosition(poDefaultPosOnly);
  SetClientWidth(260);
  SetClientHeight(196);

  constexpr int kRow = 26, kTop = 12, kCaptionLeft = 12, kValueLeft = 140;
  auto label = [this](auto *&l, const char *name, const AnsiString &caption, int left, int row) {
    l = new std::remove_reference_t<decltype(*l)>(this);
    l->SetName(name);
    l->SetParent(this);
    l->SetLeft(left);
    l->SetTop(kTop + row * kRow);
    l->SetCaption(caption);
  };
  label(Label1, "Label1", A("Messgröße:"), kCaptionLeft, 0);
  label(Label2, "Label2", "Hochspannung U:", kCaptionLeft, 1);
  label(Label3, "Label3", "Strom I:", kCaptionLeft, 2);
  // Math texts: the Greek letters come from the symbol font.
  label(Label4, "Label4", "Torzeit &Dt:", kCaptionLeft, 3);
  label(Label5, "Label5", "Winkelschritt &D&b:", kCaptionLeft, 4);
  label(PropN, "PropN", "", kValueLeft, 0);
  label(PropU, "PropU", "", kValueLeft, 1);
  label(PropI, "PropI", "", kValueLeft, 2);
  label(PropDT, "PropDT", "", kValueLeft, 3);
  label(PropDB, "PropDB", "", kValueLeft, 4);

  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(this);
  Button1->SetCaption("OK");
  Button1->SetBounds(92, kTop + 5 * kRow + 8, 75, 25);
  Button1->SetModalResult(mrOk);
  Button1->SetDefault(true);
}

void TBraggProperties::FillParams(const AnsiString &symbol, const TBraggParams &params) {
  PropN->SetCaption(symbol);
  PropU->SetCaption(FormatFixed(1, true, params.U) + " kV");
  PropI->SetCaption(FormatFixed(2, true, params.I) + " mA");
  PropDT->SetCaption(FormatFixed(params.GateTime < 0.99 ? 1 : 0, true, params.GateTime) + " s");
  PropDB->SetCaption(FormatFixed(1, true, params.DeltaBeta) + A(" °"));
}

void TBraggProperties::ShowParams(const AnsiString &symbol, const TBraggParams *params) {
  const TBraggParams none(0, 0, 0, 0);
  FillParams(symbol, params ? *params : none);
  ShowModal();
}
