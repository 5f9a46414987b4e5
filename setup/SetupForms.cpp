#include "SetupForms.h"

#include "ExtCtrls.h"
#include "Graphics.h"
#include "SetupTexts.h"
#include "StdCtrls.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QProcess>
#include <QTranslator>
#include <QStringList>

std::function<void(TSetupDialog &)> SetupDialogShown;

RIZU_DEFINE_CLASS(TSetupBackground, TClassBuilder<TSetupBackground>("TSetupBackground", &TForm::StaticClassInfo())
                                        .Method<&TSetupBackground::SurfacePaint, TObject *>("SurfacePaint")
                                        .Build())
RIZU_DEFINE_CLASS(TSetupDialog, TClassBuilder<TSetupDialog>("TSetupDialog", &TForm::StaticClassInfo())
                                    .Method<&TSetupDialog::DialogShow, TObject *>("DialogShow")
                                    .Build())

void PaintSetupBackground(TCanvas *Canvas, int Width, int Height, const AnsiString &Title) {
  Canvas->Brush()->SetStyle(bsSolid);
  int band = (Height + 31) / 32;
  for (int i = 0; i <= 32; ++i) {
    Canvas->Brush()->SetColor(RGB(0, 0, 160 - 5 * i));
    Canvas->FillRect(TRect(0, i * Height / 32, Width, i * Height / 32 + band));
  }
  if (Title.empty()) return;
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->Font()->SetName("DejaVu Sans");
  Canvas->Font()->SetHeight(-24);
  Canvas->Font()->SetStyle(TFontStyles{fsBold});
  Canvas->Font()->SetColor(clBlack);
  Canvas->TextOut(28, 28, Title);
  Canvas->Font()->SetColor(clWhite);
  Canvas->TextOut(24, 24, Title);
}

// ---------------------------------------------------------------------------
// Background
// ---------------------------------------------------------------------------

TSetupBackground::TSetupBackground(TComponent *owner) : TForm(owner) {}

void TSetupBackground::CreateDesign() {
  SetName("SetupBackground");
  SetCaption("Setup");
  SetBorderStyle(bsNone);
  SetBounds(0, 0, Screen->Width(), Screen->Height());
  Surface = new TPaintBox(this);
  Surface->SetName("Surface");
  Surface->SetParent(this);
  Surface->SetAlign(alClient);
  Surface->OnPaint.Bind<&TSetupBackground::SurfacePaint>(this);
}

void TSetupBackground::SetTitle(const AnsiString &t) {
  FTitle = t;
  Surface->Invalidate();
}

void TSetupBackground::SurfacePaint(TObject *) {
  PaintSetupBackground(Surface->Canvas(), Surface->Width(), Surface->Height(), FTitle);
}

// ---------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------

namespace {

// Dialog units of the dialogs' font in pixels.
int Dx(int du) { return du * 3 / 2; }
int Dy(int du) { return du * 13 / 8; }

template <class T> T *Place(TSetupDialog *form, const char *name, int x, int y, int w, int h) {
  T *c = new T(form);
  c->SetName(name);
  c->SetParent(form);
  c->SetBounds(Dx(x), Dy(y), Dx(w), Dy(h));
  return c;
}

TLabel *StaticText(TSetupDialog *form, const char *name, int x, int y, int w, int h, const char *utf8) {
  TLabel *l = Place<TLabel>(form, name, x, y, w, h);
  l->SetAutoSize(false);
  l->SetWordWrap(true);
  l->SetCaption(A(utf8));
  return l;
}

TButton *Button(TSetupDialog *form, const char *name, int x, int y, const char *utf8, TModalResult result) {
  TButton *b = Place<TButton>(form, name, x, y, 50, 14);
  b->SetCaption(A(utf8));
  b->SetModalResult(result);
  return b;
}

}  // namespace

TSetupDialog::TSetupDialog(TComponent *owner, int Mode, int Language) : TForm(owner), FMode(Mode), FLanguage(Language) {}

void TSetupDialog::CreateDesign() {
  SetName("SetupDialog");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  switch (FMode) {
    case 0: {
      Frame("Setup", 163, 169);
      for (int i = 0; i < 8; ++i)
        StaticText(this, ("Prompt" + std::to_string(i + 1)).c_str(), 8, 6 + 9 * i, 150, 9, LanguagePrompts[i]);
      // Left column Deutsch, English, Français, Español, Italiano; right
      // Português, Polski, Nederlands, Russkij.
      const int left[] = {0, 1, 2, 5, 3}, right[] = {7, 6, 4, 8};
      auto radio = [&](int index, int x, int y) {
        const TSetupLanguage &l = SetupLanguages[index];
        Radio[index] = Place<TRadioButton>(this, ("Radio" + std::to_string(100 + l.Number)).c_str(), x, y, 70, 10);
        Radio[index]->SetCaption(A(l.Name));
      };
      for (int i = 0; i < 5; ++i) radio(left[i], 12, 86 + 12 * i);
      for (int i = 0; i < 4; ++i) radio(right[i], 88, 86 + 12 * i);
      OkButton = Button(this, "OkButton", 22, 148, LanguageOk, mrOk);
      CancelButton = Button(this, "CancelButton", 90, 148, LanguageExit, mrCancel);
      break;
    }
    case 1: {
      const TDirectoryTexts &t = DirectoryTexts(FLanguage);
      Frame(t.Caption, 182, 107);
      Text101 = StaticText(this, "Text101", 8, 6, 166, 44, t.Explanation);
      Label = StaticText(this, "Label", 8, 54, 166, 9, t.Label);
      Edit102 = Place<TEdit>(this, "Edit102", 8, 64, 166, 13);
      OkButton = Button(this, "OkButton", 32, 86, t.Ok, mrOk);
      CancelButton = Button(this, "CancelButton", 100, 86, t.Cancel, mrCancel);
      break;
    }
    case 2: {
      const TProgressTexts &t = ProgressTexts(FLanguage);
      Frame(t.Caption, 250, 107);
      StaticText(this, "PleaseWait", 8, 8, 234, 20, t.PleaseWait);
      Label = StaticText(this, "Label", 8, 36, 80, 9, t.Label);
      Text101 = StaticText(this, "Text101", 90, 36, 152, 9, "");
      StaticText(this, "Download", 8, 62, 234, 36, t.Download);
      break;
    }
    default: {
      const TFinalTexts &t = FinalTexts(FLanguage);
      Frame(t.Caption, 182, 107);
      Text101 = StaticText(this, "Text101", 8, 10, 166, 18, t.Success);
      Label = StaticText(this, "Label", 8, 34, 166, 36, t.ReadOn);
      OkButton = Button(this, "OkButton", 66, 86, t.Ok, mrOk);
      break;
    }
  }
  if (OkButton) OkButton->SetDefault(true);
  if (CancelButton) CancelButton->SetCancel(true);
  OnShow.Bind<&TSetupDialog::DialogShow>(this);
}

void TSetupDialog::Frame(const char *Caption, int Width, int Height) {
  SetCaption(A(Caption));
  SetClientWidth(Dx(Width));
  SetClientHeight(Dy(Height));
}

void TSetupDialog::DialogShow(TObject *) {
  if (SetupDialogShown) SetupDialogShown(*this);
}

// ---------------------------------------------------------------------------
// The run's windows
// ---------------------------------------------------------------------------

TSetupForms::TSetupForms() = default;

TSetupForms::~TSetupForms() {
  HideProgress();
  if (FBackground) FBackground->Free();
  if (FTranslator) QCoreApplication::removeTranslator(FTranslator.get());
}

void TSetupForms::ShowBackground() {
  if (!FBackground) FBackground = TCustomForm::Create<TSetupBackground>(nullptr);
  FBackground->Show();
  Application->ProcessMessages();
}

void TSetupForms::SetTitle(const std::string &Title) {
  if (!FBackground) return;
  FBackground->SetTitle(Utf8ToCp1252(Title));
  Application->ProcessMessages();
}

void TSetupForms::BringToFront() {
  if (FBackground) FBackground->BringToFront();
}

void TSetupForms::LanguageChosen(int Language) {
  // The buttons of message boxes and the platform's other dialogs follow
  // the installer's language, not the system's.
  const TSetupLanguage *l = FindSetupLanguage(Language);
  if (FTranslator) {
    QCoreApplication::removeTranslator(FTranslator.get());
    FTranslator.reset();
  }
  if (!l || !QCoreApplication::instance()) return;
  auto t = std::make_unique<QTranslator>();
  if (t->load(QStringLiteral("qtbase_") + QString::fromLatin1(l->QtCode),
              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(t.get());
    FTranslator = std::move(t);
  }
}

std::string TSetupForms::DialogCatalogue() const {
  return FTranslator ? FTranslator->filePath().toStdString() : std::string();
}

int TSetupForms::ShowMessage(const std::string &Text, const std::string &Caption, int Flags) {
  return Application->MessageBox(Utf8ToCp1252(Text), Utf8ToCp1252(Caption), Flags);
}

bool TSetupForms::ChooseLanguage(const bool (&Exists)[9], int &Selected) {
  TSetupDialog *d = new TSetupDialog(nullptr, 0, 0);
  d->InitializeForm();
  bool first = true;
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
    d->Radio[i]->SetEnabled(Exists[i]);
    if (Exists[i] && first) {
      d->Radio[i]->SetChecked(true);
      first = false;
    }
  }
  bool ok = d->ShowModal() == mrOk;
  Selected = 0;
  for (int i = 0; i < SetupLanguageCount; ++i)
    if (d->Radio[i]->Checked()) Selected = SetupLanguages[i].Number;
  d->Free();
  return ok;
}

bool TSetupForms::AskDirectory(int Language, std::string &Target) {
  TSetupDialog *d = new TSetupDialog(nullptr, 1, Language);
  d->InitializeForm();
  d->Edit102->SetText(Utf8ToCp1252(Target));
  bool ok = d->ShowModal() == mrOk;
  if (ok) Target = Cp1252ToUtf8(d->Edit102->GetText());
  d->Free();
  return ok;
}

void TSetupForms::ShowProgress(int Language) {
  HideProgress();
  FProgress = new TSetupDialog(nullptr, 2, Language);
  FProgress->InitializeForm();
  FProgress->Show();
  Application->ProcessMessages();
}

void TSetupForms::ShowProgressFile(const std::string &Name) {
  if (!FProgress) return;
  FProgress->Text101->SetCaption(Utf8ToCp1252(Name));
  Application->ProcessMessages();
}

void TSetupForms::HideProgress() {
  if (!FProgress) return;
  FProgress->Free();
  FProgress = nullptr;
}

void TSetupForms::ShowFinal(int Language) {
  TSetupDialog *d = new TSetupDialog(nullptr, 3, Language);
  d->InitializeForm();
  d->ShowModal();
  d->Free();
}

bool TSetupForms::Run(const std::vector<std::string> &Argv) {
  if (Argv.empty()) return false;
  QStringList args;
  for (size_t i = 1; i < Argv.size(); ++i) args << QString::fromStdString(Argv[i]);
  return QProcess::startDetached(QString::fromStdString(Argv[0]), args);
}
