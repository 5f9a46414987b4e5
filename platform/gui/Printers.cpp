#include "Printers.h"

#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

TPrinter::TPrinter() : FPrinter(new QPrinter(QPrinter::HighResolution)), FCanvas(new TCanvas) {
  FPrinter->setResolution(300);
  if (QPrinterInfo::availablePrinterNames().isEmpty()) FPrinter->setOutputFormat(QPrinter::PdfFormat);
}

TPrinter::~TPrinter() {
  FCanvas->Release();
  FCanvas->SetDevice(nullptr);
}

void TPrinter::BeginDoc() {
  if (FPrinting) throw EPrinter("Printing in progress");
  if (FPrinter->outputFormat() == QPrinter::PdfFormat && FPrinter->outputFileName().isEmpty()) {
    AnsiString name = FTitle.empty() ? AnsiString("Print") : FTitle;
    for (char &c : name)
      if (c == '/' || c == '\\' || c == ':') c = '_';
    FPrinter->setOutputFileName(QDir::home().filePath(ToQString(name) + ".pdf"));
  }
  FPrinter->setDocName(ToQString(FTitle));
  FAborted = false;
  // The font keeps its size in points on the printer's finer dots.
  const int points = FCanvas->Font()->Size();
  FCanvas->SetDevice(FPrinter.get());
  FCanvas->Font()->SetPixelsPerInch(FPrinter->resolution());
  FCanvas->Font()->SetSize(points);
  if (!FCanvas->Painter()) {
    FCanvas->SetDevice(nullptr);
    throw EPrinter("Printer selected is not valid");
  }
  FPrinting = true;
  FPageNumber = 1;
}

void TPrinter::EndDoc() {
  if (!FPrinting) throw EPrinter("Printer is not currently printing");
  FCanvas->Release();
  FCanvas->SetDevice(nullptr);
  FPrinting = false;
  FPageNumber = 0;
}

void TPrinter::NewPage() {
  if (!FPrinting) throw EPrinter("Printer is not currently printing");
  FPrinter->newPage();
  ++FPageNumber;
  FCanvas->SetPenPos(TPoint(0, 0));
}

void TPrinter::Abort() {
  if (!FPrinting) return;
  FPrinter->abort();
  FCanvas->Release();
  FCanvas->SetDevice(nullptr);
  FPrinting = false;
  FAborted = true;
}

int TPrinter::PageWidth() const { return FPrinter->width(); }
int TPrinter::PageHeight() const { return FPrinter->height(); }

TPrinterOrientation TPrinter::Orientation() const {
  return FPrinter->pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation o) {
  if (FPrinting) throw EPrinter("Printing in progress");
  FPrinter->setPageOrientation(o == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int TPrinter::Copies() const { return FPrinter->copyCount(); }
void TPrinter::SetCopies(int c) { FPrinter->setCopyCount(c < 1 ? 1 : c); }

AnsiString TPrinter::OutputFileName() const { return FromQString(FPrinter->outputFileName()); }

void TPrinter::SetOutputFileName(const AnsiString &f) {
  if (FPrinting) throw EPrinter("Printing in progress");
  FPrinter->setOutputFileName(ToQString(f));
  if (f.empty() && !QPrinterInfo::availablePrinterNames().isEmpty()) FPrinter->setOutputFormat(QPrinter::NativeFormat);
}

int TPrinter::Resolution() const { return FPrinter->resolution(); }

TPrinter *Printer() {
  static TPrinter *p = new TPrinter;
  return p;
}
