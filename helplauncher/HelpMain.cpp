#include "HelpMain.h"

#include "HtmlHelp.h"
#include "Graphics.h"

#include <QCursor>
#include <QPainter>
#include <QPainterPath>

namespace HelpLauncher {

TMainForm *MainForm = nullptr;

namespace {
constexpr intptr_t WM_RBUTTONDOWN = 0x0204;
}

RIZU_DEFINE_CLASS(TMainForm,
                  TClassBuilder<TMainForm>("TMainForm", &TForm::StaticClassInfo())
                      .Method<&TMainForm::FormCreate, TObject *>("FormCreate")
                      .Method<&TMainForm::FormDestroy, TObject *>("FormDestroy")
                      .Method<&TMainForm::ExitItemClick, TObject *>("ExitItemClick")
                      .Method<&TMainForm::TimerTimer, TObject *>("TimerTimer")
                      .Method<&TMainForm::QVHlpOpen, TObject *>("QVHlpOpen")
                      .Method<&TMainForm::QVHlpClose, TObject *>("QVHlpClose")
                      .Method<&TMainForm::QVHlpExecuteMacro, TObject *, TStrings *>("QVHlpExecuteMacro")
                      .Build())

bool IsDecimalInteger(const AnsiString &s, int32_t &Value) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > int64_t{1} << 31) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

QImage LauncherIconImage(int Size) {
  QImage img(Size, Size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = Size;
  // A blue disc with a white question mark.
  p.setPen(QPen(QColor(0x1a, 0x4a, 0x8a), s / 16));
  p.setBrush(QColor(0x2f, 0x6f, 0xc4));
  p.drawEllipse(QRectF(s / 32, s / 32, s - s / 16, s - s / 16));
  QFont f;
  f.setBold(true);
  f.setPixelSize(static_cast<int>(s * 0.72));
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("?"));
  return img;
}

TMainForm::TMainForm(TComponent *owner) : TForm(owner) {}

void TMainForm::CreateDesign() {
  SetName("MainForm");
  SetBorderStyle(bsNone);
  SetCaption("QV Help");
  SetClientWidth(172);
  SetClientHeight(126);
  SetWindowState(wsMinimized);

  Icon = new TImage(this);
  Icon->SetName("Icon");
  Icon->SetParent(this);
  Icon->SetBounds(0, 0, 32, 32);
  Icon->Picture()->Bitmap()->SetImage(LauncherIconImage(32));

  PopupMenu = new TPopupMenu(this);
  PopupMenu->SetName("PopupMenu");
  ExitItem = new TMenuItem(this);
  ExitItem->SetName("ExitItem");
  ExitItem->SetCaption("Exit");
  ExitItem->OnClick.Bind<&TMainForm::ExitItemClick>(this);
  PopupMenu->Items()->Add(ExitItem);

  Timer = new TTimer(this);
  Timer->SetName("Timer");
  Timer->SetInterval(1000);
  Timer->SetEnabled(true);
  Timer->OnTimer.Bind<&TMainForm::TimerTimer>(this);

  OnCreate.Bind<&TMainForm::FormCreate>(this);
  OnDestroy.Bind<&TMainForm::FormDestroy>(this);
}

void TMainForm::FormCreate(TObject *) {
  SetWidth(0);
  SetHeight(0);
  FOpenCount = 0;
  FHelpWindow = NoHelpWindow;
  // The launcher shows no window of its own, not even minimised.
  if (Application) Application->SetShowMainForm(false);
  FServerConv = new TDdeServerConv(this);
  FServerConv->SetName(DdeMgr().AppName());
  FServerConv->OnOpen.Bind<&TMainForm::QVHlpOpen>(this);
  FServerConv->OnClose.Bind<&TMainForm::QVHlpClose>(this);
  FServerConv->OnExecuteMacro.Bind<&TMainForm::QVHlpExecuteMacro>(this);
}

void TMainForm::FormDestroy(TObject *) {
  delete FServerConv;
  FServerConv = nullptr;
}

void TMainForm::QVHlpOpen(TObject *) {
  ++FOpenCount;
  Timer->SetEnabled(false);
}

void TMainForm::QVHlpClose(TObject *) {
  if (FOpenCount > 0) --FOpenCount;
  if (FOpenCount == 0) Timer->SetEnabled(true);
}

void TMainForm::QVHlpExecuteMacro(TObject *, TStrings *Lines) {
  if (!Lines || Lines->Count() == 0) return;
  // "Exit" in the first line closes, whatever follows it.
  if (Lines->Get(0) == "Exit") {
    HtmlHelpA(0, nullptr, HH_CLOSE_ALL, 0);
    FHelpWindow = NoHelpWindow;
    return;
  }
  int32_t context = 0;
  if (Lines->Count() < 2 || !IsDecimalInteger(Lines->Get(1), context)) return;
  const AnsiString file = Lines->Get(0);
  FHelpWindow = HtmlHelpA(Application ? Application->Handle() : 0, file.c_str(), HH_HELP_CONTEXT,
                          static_cast<uintptr_t>(static_cast<intptr_t>(context)));
  // The launcher's own form is never on screen: the help window it opened
  // is what comes to the front.
  BringHelpViewerToFront(FHelpWindow);
}

void TMainForm::TimerTimer(TObject *) {
  if (!IsWindow(FHelpWindow)) Close();
}

void TMainForm::ExitItemClick(TObject *) { Close(); }

void TMainForm::WMNotifyIcon(intptr_t LParam) {
  if ((LParam & 0xFFFF) == WM_RBUTTONDOWN) {
    const QPoint p = QCursor::pos();
    PopupMenu->Popup(p.x(), p.y());
  }
}

}  // namespace HelpLauncher
