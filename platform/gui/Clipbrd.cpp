#include "Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

static const char *const kSvgMime = "image/svg+xml";

RIZU_DEFINE_CLASS(TClipboard, TClassBuilder<TClipboard>("TClipboard", &TPersistent::StaticClassInfo()).Build())

TClipboard::TClipboard() = default;
TClipboard::~TClipboard() { delete FPending; }

static QClipboard *Board() {
  return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

QMimeData *TClipboard::Pending() {
  if (FOpenCount > 0) {
    if (!FPending) FPending = new QMimeData;
    return FPending;
  }
  return new QMimeData;
}

void TClipboard::Commit(QMimeData *data) {
  if (FOpenCount > 0) return;  // set at Close
  if (QClipboard *b = Board())
    b->setMimeData(data);
  else
    delete data;
}

void TClipboard::Open() { ++FOpenCount; }

void TClipboard::Close() {
  if (FOpenCount == 0) return;
  if (--FOpenCount > 0) return;
  QMimeData *d = FPending;
  FPending = nullptr;
  if (d) Commit(d);
}

AnsiString TClipboard::AsText() const {
  QClipboard *b = Board();
  return b ? FromQString(b->text()) : AnsiString();
}

void TClipboard::SetAsText(const AnsiString &s) {
  QMimeData *d = Pending();
  d->setText(ToQString(s));
  Commit(d);
}

void TClipboard::SetBitmap(TBitmap *bmp) {
  if (!bmp) return;
  QMimeData *d = Pending();
  d->setImageData(bmp->Image());
  Commit(d);
}

void TClipboard::SetSvg(const QByteArray &svg) {
  QMimeData *d = Pending();
  d->setData(kSvgMime, svg);
  Commit(d);
}

void TClipboard::SetMetafile(TMetafile *m) {
  if (m) SetSvg(m->SvgData());
}

void TClipboard::Assign(TPersistent *source) {
  if (auto *b = dynamic_cast<TBitmap *>(source)) {
    SetBitmap(b);
  } else if (auto *m = dynamic_cast<TMetafile *>(source)) {
    SetMetafile(m);
  } else if (auto *p = dynamic_cast<TPicture *>(source)) {
    Assign(p->Graphic());
  } else {
    TPersistent::Assign(source);
  }
}

bool TClipboard::GetBitmap(TBitmap *b) const {
  QClipboard *c = Board();
  if (!c || !b) return false;
  const QMimeData *d = c->mimeData();
  if (!d || !d->hasImage()) return false;
  b->SetImage(qvariant_cast<QImage>(d->imageData()));
  return true;
}

QByteArray TClipboard::Svg() const {
  QClipboard *c = Board();
  const QMimeData *d = c ? c->mimeData() : nullptr;
  return d ? d->data(kSvgMime) : QByteArray();
}

bool TClipboard::HasFormat(int format) const {
  QClipboard *c = Board();
  const QMimeData *d = c ? c->mimeData() : nullptr;
  if (!d) return false;
  switch (format) {
    case CF_TEXT:
    case CF_UNICODETEXT: return d->hasText();
    case CF_BITMAP: return d->hasImage();
    case CF_METAFILEPICT:
    case CF_ENHMETAFILE: return d->hasFormat(kSvgMime);
    default: return false;
  }
}

void TClipboard::Clear() {
  if (FOpenCount > 0) {
    delete FPending;
    FPending = new QMimeData;
    return;
  }
  if (QClipboard *b = Board()) b->clear();
}

TClipboard *Clipboard() {
  static TClipboard c;
  return &c;
}
