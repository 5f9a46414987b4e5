#include "LargeDisplay.h"

#include "MathTextGui.h"
#include "RIzuMain.h"
#include "Utility.h"
#include "UtilityGui.h"

TLargeDisplayForm *LargeDisplayForm = nullptr;

RIZU_DEFINE_CLASS(TLargeDisplayForm,
                  TClassBuilder<TLargeDisplayForm>("TLargeDisplayForm", &TForm::StaticClassInfo())
                      .Method<&TLargeDisplayForm::FormCreate, TObject *>("FormCreate")
                      .Method<&TLargeDisplayForm::FormDestroy, TObject *>("FormDestroy")
                      .Method<&TLargeDisplayForm::FormShow, TObject *>("FormShow")
                      .Method<&TLargeDisplayForm::FormKeyDown, TObject *, Word &, TShiftState>("FormKeyDown")
                      .Method<&TLargeDisplayForm::StatusBarDrawPanel, TStatusBar *, TStatusPanel *,
                              const TRect &>("StatusBarDrawPanel")
                      .Method<&TLargeDisplayForm::StatusBarMouseDown, TObject *, TMouseButton, TShiftState, int,
                              int>("StatusBarMouseDown")
                      .Method<&TLargeDisplayForm::StatusBarMouseMove, TObject *, TShiftState, int, int>(
                          "StatusBarMouseMove")
                      .Method<&TLargeDisplayForm::StatusBarDragOver, TObject *, TObject *, int, int, TDragState,
                              bool &>("StatusBarDragOver")
                      .Build())

int LargeDisplayFontHeight(int width, int height, const std::function<int(int)> &textWidth) {
  if (height - 40 <= 10 || width - 40 <= 10) return 0;
  int font = (height - 46) / 4 * 4;
  while (font > 5) {
    const int w = textWidth(font);
    if (w <= width - 50) break;
    const int64_t scaled = static_cast<int64_t>(width - 50) * font / w;
    font = static_cast<int>(scaled / 4 * 4);
  }
  return font;
}

TLargeDisplayForm::TLargeDisplayForm(TComponent *owner) : TForm(owner) {}

void TLargeDisplayForm::CreateDesign() {
  SetName("LargeDisplayForm");
  SetCaption("");
  SetBorderStyle(bsSizeToolWin);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poDefaultPosOnly);
  SetBounds(0, 0, 423, 111);
  SetKeyPreview(true);

  StatusBar = new TStatusBar(this);
  StatusBar->SetName("StatusBar");
  StatusBar->SetParent(this);
  StatusBar->SetAlign(alClient);
  StatusBar->SetSizeGrip(false);
  TStatusPanel *panel = StatusBar->Panels()->Add();
  panel->SetStyle(psOwnerDraw);
  panel->SetWidth(50);
  StatusBar->OnDrawPanel.Bind<&TLargeDisplayForm::StatusBarDrawPanel>(this);
  StatusBar->OnMouseDown.Bind<&TLargeDisplayForm::StatusBarMouseDown>(this);
  StatusBar->OnMouseMove.Bind<&TLargeDisplayForm::StatusBarMouseMove>(this);
  StatusBar->OnDragOver.Bind<&TLargeDisplayForm::StatusBarDragOver>(this);

  OnCreate.Bind<&TLargeDisplayForm::FormCreate>(this);
  OnDestroy.Bind<&TLargeDisplayForm::FormDestroy>(this);
  OnKeyDown.Bind<&TLargeDisplayForm::FormKeyDown>(this);
}

void TLargeDisplayForm::FormCreate(TObject *) { FBitmap = std::make_unique<TBitmap>(); }

void TLargeDisplayForm::FormDestroy(TObject *) { FBitmap.reset(); }

void TLargeDisplayForm::FormShow(TObject *) { SetCaption(Application->Title()); }

void TLargeDisplayForm::DoShow() {
  // The main window takes OnShow to keep its tool button down: the form's
  // own show handling runs first, whoever listens.
  FormShow(this);
  TForm::DoShow();
}

void TLargeDisplayForm::FormKeyDown(TObject *, Word &, TShiftState) {
  if (MainForm) MainForm->SetFocus();
}

void TLargeDisplayForm::SetStatusLine(const AnsiString &text) {
  if (text == FText) return;
  FText = text;
  if (Visible()) DrawText(StatusBar->Canvas());
}

void TLargeDisplayForm::StatusBarDrawPanel(TStatusBar *bar, TStatusPanel *, const TRect &) {
  DrawText(bar->Canvas());
}

void TLargeDisplayForm::DrawText(TCanvas *target) {
  if (!FBitmap) return;
  const int w = ClientWidth(), h = ClientHeight();
  if (h - 40 <= 10 || w - 40 <= 10) return;
  ++FDrawCount;
  FBitmap->SetSize(w - 40, h - 40);
  TCanvas *c = FBitmap->Canvas();
  const TRect frame(0, 0, w - 40, h - 40);
  c->Brush()->SetColor(clWhite);
  c->FillRect(frame);
  c->Brush()->SetColor(clBlack);
  c->FrameRect(frame);
  c->Brush()->SetColor(clWhite);
  c->Font()->SetName("Arial");
  c->Font()->SetColor(clBlack);
  FFontHeight = LargeDisplayFontHeight(w, h, [&](int height) {
    c->Font()->SetHeight(height);
    return MathTextWidth(c, FText);
  });
  c->Font()->SetHeight(FFontHeight);
  FCenter = (w - 40) / 2;
  const unsigned align = c->TextAlign();
  c->SetTextAlign(TA_CENTER);
  DrawMathText(c, FCenter, (h - 40) / 2 - FFontHeight / 2, 0, FText);
  c->SetTextAlign(align);
  c->Brush()->SetColor(clBlack);
  c->FrameRect(frame);
  if (target) target->Draw(20, 20, FBitmap.get());
}

// A number under the mouse is marked with the value cursor; a press there
// drags it. The mouse position counts from the text's centre.
void TLargeDisplayForm::StatusBarMouseMove(TObject *, TShiftState, int x, int) {
  if (!FBitmap) return;
  HitTestValue(StatusBar, FBitmap->Canvas(), TA_CENTER, x - FCenter - 20, FText);
}

void TLargeDisplayForm::StatusBarMouseDown(TObject *, TMouseButton button, TShiftState, int x, int y) {
  if (button != mbLeft) return;
  StatusBarMouseMove(StatusBar, TShiftState{}, x, y);
  if (DraggedText.empty()) return;
  StatusBar->SetDragCursor(crValueDrag);
  StatusBar->BeginDrag(true);
}

void TLargeDisplayForm::StatusBarDragOver(TObject *, TObject *source, int, int, TDragState, bool &accept) {
  accept = source == StatusBar;
}
