// A label and a combo box that show math text.
#pragma once

#include "StdCtrls.h"

// Draws its Caption as math text from the client origin ("&" is markup,
// so Alignment, Layout, WordWrap and accelerators do not apply). With
// AutoSize the width follows the caption; left, top and height stay.
class TMathLabel : public TCustomLabel {
  RIZU_CLASS(TMathLabel)
public:
  explicit TMathLabel(TComponent *AOwner);

protected:
  void Paint() override;
  void AdjustBounds() override;
};

// An owner-drawn combo box whose items are math texts.
class TMathComboBox : public TCustomComboBox {
  RIZU_CLASS(TMathComboBox)
public:
  explicit TMathComboBox(TComponent *AOwner);
  TComboBox *RefComboBox() const { return FRefComboBox; }
  void SetRefComboBox(TComboBox *C);
  // The height of item Index (< 0: the edit field); with RefComboBox the
  // item height follows the font and the control the reference's height.
  // The list asks it for every item it lays out.
  void MeasureItem(int Index, int &Height) override;
  void DrawItem(int Index, const TRect &Rect, TOwnerDrawState State) override;
  // Shows as many rows as fit into half the screen height.
  void DropDown();
  // Half the screen height DropDown works with (tests set it).
  static int ScreenHeightOverride;

protected:
  void Loaded() override;
  void Notification(TComponent *C, TOperation Op) override;

private:
  void DropDownEvent(TObject *Sender);
  void Remeasure();
  TComboBox *FRefComboBox = nullptr;
  TNotifyEvent FUserDropDown;
};
