// The printer: a canvas onto QPrinter. Without a real printer the output
// goes to a PDF file.
#pragma once

#include "Graphics.h"

class QPrinter;

enum TPrinterOrientation { poPortrait, poLandscape };

class TPrinter : public TObject {
public:
  TPrinter();
  ~TPrinter() override;

  TCanvas *Canvas() const { return FCanvas.get(); }
  // Raises EPrinter when a document is already being printed.
  void BeginDoc();
  void EndDoc();
  void NewPage();
  void Abort();
  bool Printing() const { return FPrinting; }
  bool Aborted() const { return FAborted; }
  int PageNumber() const { return FPageNumber; }
  // Printable area in device pixels.
  int PageWidth() const;
  int PageHeight() const;
  TPrinterOrientation Orientation() const;
  void SetOrientation(TPrinterOrientation o);
  AnsiString Title() const { return FTitle; }
  void SetTitle(const AnsiString &t) { FTitle = t; }
  int Copies() const;
  void SetCopies(int c);
  // The output file of the PDF printer ("" prints to the system printer).
  AnsiString OutputFileName() const;
  void SetOutputFileName(const AnsiString &f);
  // Dots per inch of the device.
  int Resolution() const;
  QPrinter *QtPrinter() const { return FPrinter.get(); }

private:
  std::unique_ptr<QPrinter> FPrinter;
  std::unique_ptr<TCanvas> FCanvas;
  AnsiString FTitle;
  bool FPrinting = false;
  bool FAborted = false;
  int FPageNumber = 0;
};

RIZU_DECLARE_EXCEPTION(EPrinter, Exception)

TPrinter *Printer();
