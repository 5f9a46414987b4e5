// Platform support routines that need the display: window capture to the
// clipboard, re-measuring and rescaling of the forms after a language
// switch, hiding and showing the main window's owned windows, and the
// program's cursors.
#pragma once

#include "Controls.h"

// Cursor ids registered with the screen at start-up.
constexpr TCursor crValueHot = 100;    // a number under the mouse can be dragged
constexpr TCursor crValueDrag = 101;   // a number is being dragged
constexpr TCursor crScaleValue = 102;  // setting a value on a meter scale
constexpr TCursor crCursor103 = 103;   // registered, used by no control
constexpr TCursor crColumnDrag = 104;  // a table column is being dragged

// Registers the cursors 100-104 and hooks the busy cursor of StartProcess.
// Idempotent; needs a QApplication.
void InitializeUtilityGui();

// The control's image as a bitmap on the clipboard (hourglass meanwhile).
void CopyControlImageToClipboard(TWinControl *control);
// Re-measures every auto-sized label on every form.
void RemeasureLabels();
// Scales the controls of every form to the current font: by H/13, where H
// is the text height of "O" on the first form's canvas.
void RescaleForms();
// Clears pending scaling on every form.
void ResetFormScaling();
// Hides the visible forms whose owner window is the main form (remembering
// them) and shows them again, the last first.
void HideOwnedWindows();
void ShowOwnedWindows();
