// Panels, timers, paint boxes, images, bevels and radio groups.
#pragma once

#include "StdCtrls.h"

class QTimer;

const TTypeInfo &TypeInfoTBevelShape();
const TTypeInfo &TypeInfoTBevelStyle();

// ===========================================================================
// Panel: a custom-drawn container with bevels and a caption.
// ===========================================================================
class TCustomPanel : public TCustomControl {
  RIZU_CLASS(TCustomPanel)
public:
  explicit TCustomPanel(TComponent *owner);

  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut b);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut b);
  TBevelWidth BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(TBevelWidth w);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int w);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle b);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment a);
  bool FullRepaint() const { return FFullRepaint; }
  void SetFullRepaint(bool f) { FFullRepaint = f; }

  // The client area less the bevels and border.
  void AdjustClientRect(TRect &r) const override;

protected:
  // Bevels, then the caption centred vertically.
  void Paint() override;
  void TextChanged() override { Invalidate(); }

private:
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  TBevelWidth FBevelWidth = 1;
  int FBorderWidth = 0;
  TBorderStyle FBorderStyle = bsNone;
  TAlignment FAlignment = taCenter;
  bool FFullRepaint = true;
};

class TPanel : public TCustomPanel {
  RIZU_CLASS(TPanel)
public:
  explicit TPanel(TComponent *owner);
};

// Draws a 3D frame: top-left in one colour, bottom-right in the other.
void Frame3D(TCanvas *canvas, TRect &rect, TColor topColor, TColor bottomColor, int width);

// ===========================================================================
// Timer: ticks on the GUI thread.
// ===========================================================================
class TTimer : public TComponent {
  RIZU_CLASS(TTimer)
public:
  explicit TTimer(TComponent *owner);
  ~TTimer() override;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool e);
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned ms);
  TNotifyEvent OnTimer;
  // Runs OnTimer once (what a tick does).
  virtual void Timer();

private:
  void UpdateTimer();
  std::unique_ptr<QTimer> FTimer;
  bool FEnabled = true;
  unsigned FInterval = 1000;
};

// ===========================================================================
// Paint box, image, bevel
// ===========================================================================
class TPaintBox : public TGraphicControl {
  RIZU_CLASS(TPaintBox)
public:
  explicit TPaintBox(TComponent *owner);
  TNotifyEvent OnPaint;

protected:
  void Paint() override;
};

class TImage : public TGraphicControl {
  RIZU_CLASS(TImage)
public:
  explicit TImage(TComponent *owner);
  ~TImage() override;
  TPicture *Picture() const { return FPicture.get(); }
  void SetPicture(TPicture *p) { FPicture->Assign(p); }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool s);
  bool Center() const { return FCenter; }
  void SetCenter(bool c);
  bool Proportional() const { return FProportional; }
  void SetProportional(bool p);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool t);
  void SetAutoSize(bool a) override;

protected:
  void Paint() override;
  void AdjustSize() override;

private:
  void PictureChanged(TObject *);
  std::unique_ptr<TPicture> FPicture;
  bool FStretch = false;
  bool FCenter = false;
  bool FProportional = false;
  bool FTransparent = false;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
  RIZU_CLASS(TBevel)
public:
  explicit TBevel(TComponent *owner);
  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape s);
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle s);

protected:
  void Paint() override;

private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

// ===========================================================================
// Radio group: a group box with one radio button per item.
// ===========================================================================
class TCustomRadioGroup : public TCustomGroupBox {
  RIZU_CLASS(TCustomRadioGroup)
public:
  explicit TCustomRadioGroup(TComponent *owner);
  ~TCustomRadioGroup() override;
  TStrings *Items() const { return FItems.get(); }
  void SetItems(TStrings *s) { FItems->Assign(s); }
  int ItemIndex() const { return FItemIndex; }
  // Checks that button; fires OnClick when it changes.
  void SetItemIndex(int i);
  int Columns() const { return FColumns; }
  void SetColumns(int c);
  int ButtonCount() const { return static_cast<int>(FButtons.size()); }
  QAbstractButton *Buttons(int index) const;

protected:
  void BoundsChanged() override;
  void FontChanged() override;
  void EnabledChanged() override;

private:
  void ItemsChanged(TObject *);
  void RebuildButtons();
  void ArrangeButtons();
  void ButtonToggled(int index, bool on);
  std::unique_ptr<TControlStrings> FItems;
  std::vector<QPointer<QAbstractButton>> FButtons;
  int FItemIndex = -1;
  int FColumns = 1;
  bool FUpdating = false;
};

class TRadioGroup : public TCustomRadioGroup {
  RIZU_CLASS(TRadioGroup)
public:
  explicit TRadioGroup(TComponent *owner);
};
