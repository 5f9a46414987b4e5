// Drawing and measuring math text on a canvas, the hit test that finds a
// number under the mouse, and the math-text caption of a form. The markup
// and its layout rules are in MathText.h.
#pragma once

#include "Forms.h"
#include "Graphics.h"
#include "MathText.h"

#include <QString>

// Draws Text with the canvas font from (X, Y): Orientation 0 horizontal,
// -1 turned by -90 degrees (running downward), +1 by +90 (running upward).
// The canvas's text alignment places the text (TA_CENTER and TA_RIGHT with
// Orientation 0 only); alignment, brush and font are restored afterwards.
void DrawMathText(TCanvas *Canvas, int X, int Y, int Orientation, const AnsiString &Text);
// Width in pixels of the unrotated text.
int MathTextWidth(TCanvas *Canvas, const AnsiString &Text);
// The smoothed renderer of glass captions; here the same drawing at the
// rounded point.
void DrawMathTextGdiPlus(TCanvas *Canvas, const AnsiString &Text, float X, float Y);
float MathTextWidthGdiPlus(TCanvas *Canvas, const AnsiString &Text);

// The metrics of the four math fonts on a canvas.
class TCanvasMathMetrics : public TMathMetrics {
public:
  explicit TCanvasMathMetrics(TCanvas *Canvas, int Orientation = 0);
  ~TCanvasMathMetrics() override;
  int TextWidth(TMathFont f, const AnsiString &s) override;
  int XHeight(TMathFont f) override;
  int AbsHeight(TMathFont f) override;
  // The font of role f (a copy of the canvas font with face and height
  // replaced).
  TFont *FontOf(TMathFont f) { return &FFonts[f]; }
  // Selects f on the canvas.
  void Select(TMathFont f);
  void Restore();

private:
  TCanvas *FCanvas;
  TFont FSaved;
  TFont FFonts[4];
  int FXHeight[4] = {-1, -1, -1, -1};
};

// The plain form of a math text for places that show no markup (a window
// title): Symbol characters as Unicode, markup characters left out.
QString MathTextToPlain(const AnsiString &Text);

// The window manager draws the title bar here: the caption's plain form
// becomes the title, LongText when its math-text width (in the form's
// font) fits into CaptionTextWidth, else ShortText. Nothing happens while
// the form is minimised.
void PaintCaption(TCustomForm *Form, const AnsiString &LongText, const AnsiString &ShortText, bool Active);
// The pixels of the form's width that its title bar leaves the caption.
int CaptionTextWidth(TCustomForm *Form);

// Sets DraggedValue and DraggedText to the number under X (relative to the
// draw point of Text, drawn with TextAlign) and the control's cursor to
// crValueHot when there is one, else to the default cursor.
void HitTestValue(TControl *Control, TCanvas *Canvas, unsigned TextAlign, int X, const AnsiString &Text);
