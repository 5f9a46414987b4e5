// The widget-bound part of the localisation engine: the two controls that
// list the languages, and the host that lets the engine reach the screen's
// forms, the help file, the hourglass and Qt's own translations.
#pragma once

#include "Intl.h"
#include "StdCtrls.h"

class TIntlLanguagesComboBox : public TComboBox, public IIntlLanguageControl {
  RIZU_CLASS(TIntlLanguagesComboBox)
public:
  explicit TIntlLanguagesComboBox(TComponent *owner);
  ~TIntlLanguagesComboBox() override;
  void FillItems() override;
  // The selected item's language id; -2 when none is selected.
  int GetLanguageId() const;
  // Selects the item of Id (none when absent); fires no event.
  void SetLanguageId(int Id);
  TIntlLanguage *GetLanguage(int Index) const;
  int IndexOfLanguageId(int Id) const;
};

class TIntlLanguagesListBox : public TListBox, public IIntlLanguageControl {
  RIZU_CLASS(TIntlLanguagesListBox)
public:
  explicit TIntlLanguagesListBox(TComponent *owner);
  ~TIntlLanguagesListBox() override;
  void FillItems() override;
  int GetLanguageId() const;
  void SetLanguageId(int Id);
  TIntlLanguage *GetLanguage(int Index) const;
  int IndexOfLanguageId(int Id) const;
};

// The engine's globals with the widget layer as their host (once; needs a
// QApplication). IntlGuiDone frees them again.
void IntlGuiInit();
void IntlGuiDone();

// The short code of a language for Qt's catalogues ("de", "en", ...).
AnsiString QtLanguageCode(int LanguageId);
// The file of Qt's own catalogue loaded for the current language; empty
// when there is none.
AnsiString LoadedQtCatalogue();
