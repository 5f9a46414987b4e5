// The about box; at start-up it also serves as the splash screen while the
// apparatus is identified.
#pragma once

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TAboutBox : public TForm {
  RIZU_CLASS(TAboutBox)
public:
  explicit TAboutBox(TComponent *owner);

  TImage *Image16 = nullptr;
  TImage *Image256 = nullptr;
  TLabel *Label1 = nullptr;
  TLabel *Version = nullptr;
  TLabel *CopyRightLabel = nullptr;
  TButton *Button1 = nullptr;

  void FormCreate(TObject *sender);
  void FormShow(TObject *sender);
  void Button1Click(TObject *sender);

protected:
  void CreateDesign() override;
};

extern TAboutBox *AboutBox;

// The product picture of the about box, drawn at the given size, and the
// same in the 16 colours of the standard palette.
QImage ProductPicture(int size);
QImage SixteenColourPicture(const QImage &picture);
// Bits per pixel of the screen; a depth set here (above 0) replaces it, as
// for a screen of 16 colours.
int ScreenColourDepth();
void SetScreenColourDepth(int bits);
