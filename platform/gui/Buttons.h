// Speed buttons (tool-bar buttons, optionally grouped toggles).
#pragma once

#include "StdCtrls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };
using TNumGlyphs = int;

const TTypeInfo &TypeInfoTButtonLayout();

class TSpeedButton : public TGraphicControl {
  RIZU_CLASS(TSpeedButton)
public:
  explicit TSpeedButton(TComponent *owner);
  ~TSpeedButton() override;

  TBitmap *Glyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap *b);
  // Loads the glyph from an icon name: a resource path (":/..."), a file,
  // or a name of the icon theme.
  void SetGlyphName(const AnsiString &name);
  AnsiString GlyphName() const { return FGlyphName; }
  TNumGlyphs NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(TNumGlyphs n);
  // Buttons with the same non-zero GroupIndex on one parent are exclusive.
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int g);
  // Lets the down button of a group come up again when clicked.
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool a);
  bool Down() const { return FDown; }
  // Putting one down puts the others of its group up; a button of a group
  // without AllowAllUp stays down when it is the group's down button.
  void SetDown(bool d);
  bool Flat() const { return FFlat; }
  void SetFlat(bool f);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout l);
  int Margin() const { return FMargin; }
  void SetMargin(int m);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int s);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool t);

  // A click toggles a grouped button (down, or up with AllowAllUp), then
  // runs OnClick.
  void Click() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseEnter() override;
  void MouseLeave() override;

protected:
  void Paint() override;
  void TextChanged() override { Invalidate(); }
  void EnabledChanged() override { Invalidate(); }

private:
  void UpdateExclusive();
  std::unique_ptr<TBitmap> FGlyph;
  AnsiString FGlyphName;
  TNumGlyphs FNumGlyphs = 1;
  int FGroupIndex = 0;
  bool FAllowAllUp = false;
  bool FDown = false;
  bool FFlat = false;
  TButtonLayout FLayout = blGlyphLeft;
  int FMargin = -1;
  int FSpacing = 4;
  bool FTransparent = true;
  bool FPressed = false;   // mouse held on the button
  bool FMouseInside = false;
  bool FDragging = false;
};
