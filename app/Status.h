// The status window: the goniometer as the apparatus reports it. The beam,
// the crystal on the target arm, the detector on the sensor arm with the
// count rate, and the tube voltage, emission current, gate time and angle
// step as text.
#pragma once

#include "Forms.h"
#include "Graphics.h"
#include "RIzuSerial.h"

class TStatusForm : public TForm {
  RIZU_CLASS(TStatusForm)
public:
  explicit TStatusForm(TComponent *owner);

  // Takes a status record from the poll. Only a change of U, I, the gate
  // time, the angle step, the two angles or the rate is shown: then the
  // record is kept and, while the window is visible, drawn at once.
  void SetStatus(const TXRayStatus &status);
  const TXRayStatus &Status() const { return FStatus; }
  // Times the window was drawn (tests see that an unchanged status is not).
  int DrawCount() const { return FDrawCount; }
  // Draws the kept status on canvas into a client area width × height.
  void PaintStatus(TCanvas *canvas, int width, int height) const;

  // --- handlers (published) ---
  void FormShow(TObject *sender);
  void FormPaint(TObject *sender);
  void FormResize(TObject *sender);
  void FormKeyDown(TObject *sender, Word &key, TShiftState shift);

protected:
  void CreateDesign() override;
  void DoShow() override;

private:
  TXRayStatus FStatus;
  int FDrawCount = 0;
};

extern TStatusForm *StatusForm;
