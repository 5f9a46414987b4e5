// The installer's windows: the full-screen background with its blue
// gradient and the product title, and the language, directory, progress
// and final dialogs, all centred on the screen. TSetupForms shows them for
// the run (ISetupUi); message boxes go through the application's boxes.
#pragma once

#include "Forms.h"
#include "SetupRun.h"

#include <functional>
#include <memory>
#include <string>

class QTranslator;

class TCanvas;
class TLabel;
class TButton;
class TEdit;
class TRadioButton;
class TPaintBox;

// Paints the background: 33 bands, each a thirty-second of the height,
// blue 160 falling by 5 per band to black; the title (when not empty) in
// bold 24-pixel sans-serif, black at (28, 28) and white at (24, 24).
void PaintSetupBackground(TCanvas *Canvas, int Width, int Height, const AnsiString &Title);

class TSetupBackground : public TForm {
  RIZU_CLASS(TSetupBackground)
public:
  explicit TSetupBackground(TComponent *owner);
  void SetTitle(const AnsiString &t);
  TPaintBox *Surface = nullptr;

protected:
  void CreateDesign() override;

private:
  void SurfacePaint(TObject *);
  AnsiString FTitle;
};

// The dialogs. Mode 0 language, 1 directory, 2 progress, 3 final.
class TSetupDialog : public TForm {
  RIZU_CLASS(TSetupDialog)
public:
  TSetupDialog(TComponent *owner, int Mode, int Language);
  int Mode() const { return FMode; }
  int Language() const { return FLanguage; }

  TLabel *Text101 = nullptr;  // explanation / success line / file name
  TLabel *Label = nullptr;
  TEdit *Edit102 = nullptr;
  TButton *OkButton = nullptr, *CancelButton = nullptr;
  TRadioButton *Radio[9] = {};  // in the order of SetupLanguages

protected:
  void CreateDesign() override;

private:
  // Caption and client size in dialog units.
  void Frame(const char *Caption, int Width, int Height);
  void DialogShow(TObject *);
  int FMode, FLanguage;
};

// Called each time a dialog opens (tests answer the dialogs through it).
extern std::function<void(TSetupDialog &)> SetupDialogShown;

class TSetupForms : public ISetupUi {
public:
  TSetupForms();
  ~TSetupForms() override;
  void ShowBackground() override;
  void SetTitle(const std::string &Title) override;
  void BringToFront() override;
  void LanguageChosen(int Language) override;
  // The catalogue file of the platform's dialogs now in use ("" for none).
  std::string DialogCatalogue() const;
  int ShowMessage(const std::string &Text, const std::string &Caption, int Flags) override;
  bool ChooseLanguage(const bool (&Exists)[9], int &Selected) override;
  bool AskDirectory(int Language, std::string &Target) override;
  void ShowProgress(int Language) override;
  void ShowProgressFile(const std::string &Name) override;
  void HideProgress() override;
  void ShowFinal(int Language) override;
  bool Run(const std::vector<std::string> &Argv) override;

  TSetupBackground *Background() const { return FBackground; }
  TSetupDialog *Progress() const { return FProgress; }

private:
  TSetupBackground *FBackground = nullptr;
  TSetupDialog *FProgress = nullptr;
  std::unique_ptr<QTranslator> FTranslator;
};
