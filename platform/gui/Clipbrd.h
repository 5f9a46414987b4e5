// The clipboard: text (cp1252), bitmaps and vector pictures (SVG).
#pragma once

#include "Graphics.h"

class QMimeData;

constexpr int CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_ENHMETAFILE = 14,
              CF_UNICODETEXT = 13;

class TClipboard : public TPersistent {
  RIZU_CLASS(TClipboard)
public:
  TClipboard();
  ~TClipboard() override;

  AnsiString AsText() const;
  void SetAsText(const AnsiString &s);
  // Bitmaps and metafiles (and a picture holding one of them).
  void Assign(TPersistent *source) override;
  void SetBitmap(TBitmap *b);
  // The picture as "image/svg+xml".
  void SetMetafile(TMetafile *m);
  void SetSvg(const QByteArray &svg);
  // The bitmap on the clipboard into b; False when there is none.
  bool GetBitmap(TBitmap *b) const;
  QByteArray Svg() const;
  bool HasFormat(int format) const;
  void Clear();
  // Between Open and Close, every format set goes into one clipboard entry.
  void Open();
  void Close();

private:
  QMimeData *Pending();
  void Commit(QMimeData *data);
  int FOpenCount = 0;
  QMimeData *FPending = nullptr;
};

TClipboard *Clipboard();
