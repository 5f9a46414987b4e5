// The measurement file ("*.xry"): the document's angle grid, rate series
// with their apparatus parameters, the Planck and Moseley tables, and the
// parts of the main window a measurement keeps with it (crystal, zoom of
// every tab, the selected tab, the display flags with the status line, the
// evaluations). Plain text in cp1252, lines ending in CR LF, locale-free
// reals. Reading into a document that already holds rate series appends
// the file's series to them.
#pragma once

#include "XRayDocument.h"
#include "ZoomRect.h"

#include <functional>

// A file that cannot be read as a measurement, or cannot be written.
RIZU_DECLARE_EXCEPTION(EMeasurementFileError, EInOutError)

// A part of the file that lives outside the document. Read takes the part
// from the file into something pending and raises for a bad part; Apply
// makes the pending part the window's once the whole file has read well,
// so that a file that fails anywhere leaves the window as it was. Either
// may be empty: a part without Read is skipped as one line (the crystal) or
// left unread (the evaluations, the end of the file); one without Write
// writes an empty line (the crystal) or nothing (the evaluations).
struct TMeasurementPart {
  std::function<void(TTextFile &)> Write;
  std::function<void(TTextFile &)> Read;
  std::function<void()> Apply;
};

// The main window's share of a measurement file. Writing takes it as it
// stands; reading a file that replaces the window's work fills it (only
// when the whole file read well).
struct TMeasurementExtras {
  TMeasurementPart Crystal;      // the crystal line
  TMeasurementPart Evaluations;  // the evaluations, the last part of the file
  // Gives an angle row its n·lambda and energy after a load, while a
  // crystal is set (called for every rebuilt row when not empty).
  std::function<void(int row)> ConvertRow;
  TZoomRect Zoom[4];
  int TabIndex = 0;      // 0..3
  int DisplayFlags = 0;  // the display flags integer
  AnsiString StatusLine;
};

enum class TMeasurementLoad { Replaced, Appended };

// The whole file into F (appended to what F holds).
void WriteMeasurement(TTextFile &F, TXRayDocument &doc, const TMeasurementExtras &extras);
// Writes the file whole or not at all: the text goes to a temporary file in
// the same folder that then replaces fileName, so a failed or interrupted
// save leaves the previous file intact. EMeasurementFileError on failure.
void SaveMeasurement(const AnsiString &fileName, TXRayDocument &doc, const TMeasurementExtras &extras);

// Reads a file from F's position: into an empty document (no rate series)
// it replaces the document's channels and fills extras; into a document
// with rate series it appends the file's series to them, re-gridding where
// the steps or start angles differ, and leaves extras alone. A malformed
// file raises EMeasurementFileError and leaves the document, its modified
// mark and extras as they were. Afterwards the document is marked
// unmodified when replaced and modified when series were appended (what it
// holds then stands in no file). Lines may end in CR LF, LF or CR. Apply of
// the window's parts runs only after everything has been read and must not
// fail.
TMeasurementLoad ReadMeasurement(TTextFile &F, TXRayDocument &doc, TMeasurementExtras &extras);
// The same from a file (EMeasurementFileError also when it cannot be read).
TMeasurementLoad LoadMeasurement(const AnsiString &fileName, TXRayDocument &doc, TMeasurementExtras &extras);

// The window caption for a measurement file: caption up to its first " - ",
// then, when fileName is not empty, " - " and the file's name without its
// folder and extension ("Röntgengerät", "C:\Daten\Messung1.xry":
// "Röntgengerät - Messung1"). Folders end at '/', '\' or ':'.
AnsiString CaptionWithFileName(const AnsiString &caption, const AnsiString &fileName);
