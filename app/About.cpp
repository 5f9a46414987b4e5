#include "About.h"

#include "Utility.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QScreen>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdlib>
#include <iterator>

TAboutBox *AboutBox = nullptr;

RIZU_DEFINE_CLASS(TAboutBox, TClassBuilder<TAboutBox>("TAboutBox", &TForm::StaticClassInfo())
                                 .Method<&TAboutBox::FormCreate, TObject *>("FormCreate")
                                 .Method<&TAboutBox::FormShow, TObject *>("FormShow")
                                 .Method<&TAboutBox::Button1Click, TObject *>("Button1Click")
                                 .Build())

TAboutBox::TAboutBox(TComponent *owner) : TForm(owner) {}

void TAboutBox::CreateDesign() {
  SetName("AboutBox");
  SetCaption(A("Info"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(333);
  SetClientHeight(431);

  Image16 = new TImage(this);
  Image16->SetName("Image16");
  Image16->SetParent(this);
  Image16->SetBounds(16, 16, 300, 300);
  Image16->SetStretch(true);
  Image16->SetVisible(false);

  Image256 = new TImage(this);
  Image256->SetName("Image256");
  Image256->SetParent(this);
  Image256->SetBounds(16, 16, 300, 300);
  Image256->SetStretch(true);

  Label1 = new TLabel(this);
  Label1->SetName("Label1");
  Label1->SetParent(this);
  Label1->SetBounds(16, 332, 60, 16);
  Label1->SetCaption("Version");

  Version = new TLabel(this);
  Version->SetName("Version");
  Version->SetParent(this);
  Version->SetBounds(96, 332, 220, 16);
  Version->SetCaption("0.0");

  CopyRightLabel = new TLabel(this);
  CopyRightLabel->SetName("CopyRightLabel");
  CopyRightLabel->SetParent(this);
  CopyRightLabel->SetAutoSize(false);
  CopyRightLabel->SetBounds(16, 356, 300, 32);
  CopyRightLabel->SetWordWrap(true);
  CopyRightLabel->SetCaption(A("© QV Morvenic"));

  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(this);
  Button1->SetBounds(129, 396, 75, 25);
  Button1->SetCaption("OK");
  Button1->SetDefault(true);
  Button1->SetModalResult(mrOk);
  Button1->OnClick.Bind<&TAboutBox::Button1Click>(this);

  OnCreate.Bind<&TAboutBox::FormCreate>(this);
  OnShow.Bind<&TAboutBox::FormShow>(this);
}

namespace {
int gDepthOverride = 0;
}

void SetScreenColourDepth(int bits) { gDepthOverride = bits; }

int ScreenColourDepth() {
  if (gDepthOverride > 0) return gDepthOverride;
  const QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->depth() : 24;
}

QImage SixteenColourPicture(const QImage &picture) {
  // The 16 colours of the standard palette, matched without dithering.
  static const QRgb palette[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                   0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                   0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
  QList<QRgb> table(std::begin(palette), std::end(palette));
  return picture.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void TAboutBox::FormCreate(TObject *) {
  const QImage full = ProductPicture(300);
  TBitmap picture;
  picture.SetImage(full);
  Image256->Picture()->SetGraphic(&picture);
  TBitmap reduced;
  reduced.SetImage(SixteenColourPicture(full));
  Image16->Picture()->SetGraphic(&reduced);
  AnsiString v;
  GetVersionInfoString("FileVersion", v);
  if (!v.empty()) Version->SetCaption(v);
  AnsiString copyright;
  GetVersionInfoString("LegalCopyright", copyright);
  if (!copyright.empty()) CopyRightLabel->SetCaption(copyright);
}

void TAboutBox::FormShow(TObject *) {
  // A screen of 16 colours shows the picture drawn in them.
  const bool sixteen = ScreenColourDepth() <= 4;
  Image16->SetVisible(sixteen);
  Image256->SetVisible(!sixteen);
}

void TAboutBox::Button1Click(TObject *) { Hide(); }

QImage ProductPicture(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size / 300.0;
  p.scale(s, s);
  QLinearGradient sky(0, 0, 0, 300);
  sky.setColorAt(0, QColor(18, 32, 64));
  sky.setColorAt(1, QColor(40, 70, 120));
  p.fillRect(QRectF(0, 0, 300, 300), sky);

  // The tube with its anode and the beam leaving it.
  p.setPen(QPen(QColor(200, 210, 230), 2));
  p.setBrush(QColor(90, 110, 150));
  p.drawRoundedRect(QRectF(20, 180, 90, 44), 14, 14);
  p.setBrush(QColor(230, 160, 60));
  p.drawRect(QRectF(96, 194, 10, 16));
  QLinearGradient beam(106, 202, 170, 150);
  beam.setColorAt(0, QColor(255, 240, 150, 230));
  beam.setColorAt(1, QColor(255, 240, 150, 40));
  QPainterPath ray;
  ray.moveTo(106, 198);
  ray.lineTo(160, 150);
  ray.lineTo(166, 156);
  ray.lineTo(106, 206);
  ray.closeSubpath();
  p.fillPath(ray, beam);

  // The goniometer: crystal on the target arm, detector on the sensor arm.
  const QPointF centre(165, 152);
  p.setPen(QPen(QColor(170, 180, 200), 3));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, 80, 80);
  p.save();
  p.translate(centre);
  p.rotate(-40);
  p.setBrush(QColor(120, 200, 230));
  p.setPen(QPen(QColor(220, 240, 255), 1));
  p.drawRect(QRectF(-4, -22, 8, 44));
  p.restore();
  const double a = -80 * M_PI / 180;
  QPointF det(centre.x() + 78 * std::cos(a), centre.y() + 78 * std::sin(a));
  p.setPen(QPen(QColor(200, 210, 230), 4));
  p.drawLine(centre, det);
  p.setBrush(QColor(220, 90, 70));
  p.setPen(QPen(QColor(255, 200, 190), 1));
  p.drawEllipse(det, 12, 12);
  QLinearGradient reflected(centre, det);
  reflected.setColorAt(0, QColor(255, 240, 150, 200));
  reflected.setColorAt(1, QColor(255, 240, 150, 30));
  p.setPen(QPen(QBrush(reflected), 5));
  p.drawLine(centre, det);

  // The spectrum the scan produces.
  QPainterPath spectrum;
  spectrum.moveTo(30, 280);
  for (int x = 0; x <= 240; ++x) {
    double t = x / 240.0;
    double cont = t < 0.08 ? 0 : 30 * std::exp(-4 * (t - 0.25) * (t - 0.25) * 6);
    double line1 = 38 * std::exp(-std::pow((t - 0.55) / 0.018, 2));
    double line2 = 22 * std::exp(-std::pow((t - 0.62) / 0.018, 2));
    spectrum.lineTo(30 + x, 280 - cont - line1 - line2);
  }
  p.setPen(QPen(QColor(255, 230, 120), 2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(spectrum);

  QFont f("DejaVu Sans", 30, QFont::Bold);
  p.setFont(f);
  p.setPen(QColor(240, 245, 255));
  p.drawText(QRectF(0, 14, 300, 44), Qt::AlignCenter, "RIzu");
  return img;
}
