// The large display of the status line: the diagram's status line (the last
// evaluation result or coordinates) in letters as large as the window
// allows, for a class to read from a distance. Its numbers can be dragged
// into the table or the diagram like those of the status bar.
#pragma once

#include "ComCtrls.h"
#include "Forms.h"
#include "Graphics.h"

#include <functional>
#include <memory>

// The font height (pixels) for a client area of width × height, given the
// text's width at a font height: (height − 46) rounded down to a multiple
// of 4, then, while above 5 and the text wider than width − 50, scaled to
// that width and again rounded down to a multiple of 4. 0 when the area
// leaves no room (width − 40 or height − 40 is 10 or less).
int LargeDisplayFontHeight(int width, int height, const std::function<int(int fontHeight)> &textWidth);

class TLargeDisplayForm : public TForm {
  RIZU_CLASS(TLargeDisplayForm)
public:
  explicit TLargeDisplayForm(TComponent *owner);

  TStatusBar *StatusBar = nullptr;

  // Stores a new text and, while the window is visible, draws it at once.
  // (SetText of a form is its caption.)
  void SetStatusLine(const AnsiString &text);
  AnsiString StatusLine() const { return FText; }
  // Times the text was drawn (tests see that an unchanged text is not).
  int DrawCount() const { return FDrawCount; }
  // The last drawn picture and its font height.
  TBitmap *Bitmap() const { return FBitmap.get(); }
  int FontHeight() const { return FFontHeight; }

  // --- handlers (published) ---
  void FormCreate(TObject *sender);
  void FormDestroy(TObject *sender);
  void FormShow(TObject *sender);
  void FormKeyDown(TObject *sender, Word &key, TShiftState shift);
  void StatusBarDrawPanel(TStatusBar *bar, TStatusPanel *panel, const TRect &rect);
  void StatusBarMouseDown(TObject *sender, TMouseButton button, TShiftState shift, int x, int y);
  void StatusBarMouseMove(TObject *sender, TShiftState shift, int x, int y);
  void StatusBarDragOver(TObject *sender, TObject *source, int x, int y, TDragState state, bool &accept);

protected:
  void CreateDesign() override;
  void DoShow() override;

private:
  // Draws the text into the bitmap and the bitmap onto the status bar.
  void DrawText(TCanvas *target);

  AnsiString FText;
  std::unique_ptr<TBitmap> FBitmap;
  int FCenter = 0;
  int FFontHeight = 0;
  int FDrawCount = 0;
};

extern TLargeDisplayForm *LargeDisplayForm;
