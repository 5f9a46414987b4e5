#include "IntlGui.h"

#include "Forms.h"
#include "GraphicsObjects.h"
#include "PropertiesList.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace {

TIntlLanguage *LanguageOf(TStrings *items, int index) {
  if (index < 0 || index >= items->Count()) return nullptr;
  return dynamic_cast<TIntlLanguage *>(items->GetObject(index));
}

int IndexOfId(TStrings *items, int id) {
  for (int i = 0; i < items->Count(); ++i)
    if (TIntlLanguage *l = LanguageOf(items, i); l && l->LanguageId == id) return i;
  return -1;
}

void Fill(TStrings *items) {
  items->BeginUpdate();
  items->Clear();
  if (IntlLanguages)
    for (int i = 0; i < IntlLanguages->Count(); ++i)
      items->AddObject(IntlLanguages->GetItem(i)->LanguageName, IntlLanguages->GetItem(i));
  items->EndUpdate();
}

}  // namespace

RIZU_DEFINE_CLASS(TIntlLanguagesComboBox,
                  TClassBuilder<TIntlLanguagesComboBox>("TIntlLanguagesComboBox", &TComboBox::StaticClassInfo())
                      .Build())

TIntlLanguagesComboBox::TIntlLanguagesComboBox(TComponent *owner) : TComboBox(owner) {
  SetStyle(csDropDownList);
  AddLanguageControl(this);
  FillItems();
}

TIntlLanguagesComboBox::~TIntlLanguagesComboBox() { RemoveLanguageControl(this); }

void TIntlLanguagesComboBox::FillItems() {
  Fill(Items());
  SetItemIndex(IndexOfId(Items(), GetControlLanguageId(this)));
}

int TIntlLanguagesComboBox::GetLanguageId() const {
  TIntlLanguage *l = GetLanguage(ItemIndex());
  return l ? l->LanguageId : CurrentLanguageRequest;
}

void TIntlLanguagesComboBox::SetLanguageId(int Id) { SetItemIndex(IndexOfId(Items(), Id)); }
TIntlLanguage *TIntlLanguagesComboBox::GetLanguage(int Index) const { return LanguageOf(Items(), Index); }
int TIntlLanguagesComboBox::IndexOfLanguageId(int Id) const { return IndexOfId(Items(), Id); }

RIZU_DEFINE_CLASS(TIntlLanguagesListBox,
                  TClassBuilder<TIntlLanguagesListBox>("TIntlLanguagesListBox", &TListBox::StaticClassInfo())
                      .Build())

TIntlLanguagesListBox::TIntlLanguagesListBox(TComponent *owner) : TListBox(owner) {
  AddLanguageControl(this);
  FillItems();
}

TIntlLanguagesListBox::~TIntlLanguagesListBox() { RemoveLanguageControl(this); }

void TIntlLanguagesListBox::FillItems() {
  Fill(Items());
  SetItemIndex(IndexOfId(Items(), GetControlLanguageId(this)));
}

int TIntlLanguagesListBox::GetLanguageId() const {
  TIntlLanguage *l = GetLanguage(ItemIndex());
  return l ? l->LanguageId : CurrentLanguageRequest;
}

void TIntlLanguagesListBox::SetLanguageId(int Id) { SetItemIndex(IndexOfId(Items(), Id)); }
TIntlLanguage *TIntlLanguagesListBox::GetLanguage(int Index) const { return LanguageOf(Items(), Index); }
int TIntlLanguagesListBox::IndexOfLanguageId(int Id) const { return IndexOfId(Items(), Id); }

// ---------------------------------------------------------------------------
// The host
// ---------------------------------------------------------------------------

AnsiString QtLanguageCode(int LanguageId) {
  switch (LanguageId) {
  case DesignLanguageId: return "de";
  case 20037: return "en";
  case 21062: return "fr";
  case 20563: return "es";
  case 21577: return "it";
  case 21584: return "pt";
  default: {
    const AnsiString s = LowerCase(LanguageIdToIdStr(LanguageId));
    return s == "dfm" ? "de" : s;
  }
  }
}

namespace {

class TGuiHost : public IIntlHost {
public:
  std::vector<TComponent *> Forms() override {
    std::vector<TComponent *> forms;
    if (Screen)
      for (int i = 0; i < Screen->FormCount(); ++i) forms.push_back(Screen->Forms(i));
    return forms;
  }
  TComponent *MainForm() override { return Application ? Application->MainForm() : nullptr; }
  void SetHelpFile(const AnsiString &f) override {
    if (Application) Application->SetHelpFile(f);
  }
  void BeginTranslate(TComponent *c) override {
    FCursors.push_back(Screen ? Screen->Cursor() : crDefault);
    if (Screen) Screen->SetCursor(crHourGlass);
    // A visible form repaints once, after all its values are set.
    auto *form = dynamic_cast<TCustomForm *>(c);
    QWidget *w = form && form->Visible() ? form->Widget() : nullptr;
    if (w) w->setUpdatesEnabled(false);
    FLocked.push_back(w);
  }
  void EndTranslate(TComponent *) override {
    if (!FLocked.empty()) {
      if (QWidget *w = FLocked.back()) w->setUpdatesEnabled(true);
      FLocked.pop_back();
    }
    if (!FCursors.empty()) {
      if (Screen) Screen->SetCursor(FCursors.back());
      FCursors.pop_back();
    }
  }
  void ShowInformation(const AnsiString &text) override {
    if (Application) Application->MessageBox(text, Application->Title(), MB_OK | MB_ICONINFORMATION);
  }
  void LocaleApplied(const TIntlLanguage &l) override {
    // Qt's own dialogs (file, print, message buttons) in the language too.
    const AnsiString code = QtLanguageCode(l.LanguageId);
    if (code == FLoadedCode) return;
    FLoadedCode = code;
    if (FTranslator) {
      QCoreApplication::removeTranslator(FTranslator.get());
      FTranslator.reset();
    }
    FLoadedFile.clear();
    if (!QCoreApplication::instance()) return;
    auto t = std::make_unique<QTranslator>();
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (t->load(QStringLiteral("qtbase_") + QString::fromLatin1(code.c_str()), dir)) {
      QCoreApplication::installTranslator(t.get());
      FLoadedFile = FromQString(t->filePath());
      FTranslator = std::move(t);
    }
  }
  AnsiString FLoadedFile;

private:
  std::vector<TCursor> FCursors;
  std::vector<QWidget *> FLocked;
  std::unique_ptr<QTranslator> FTranslator;
  AnsiString FLoadedCode;
};

std::unique_ptr<TGuiHost> gGuiHost;

}  // namespace

void IntlGuiInit() {
  RegisterDisplayIntConsts(TypeInfoTCursor(), IdentToCursor, CursorToIdent, TypeInfoTColor(), IdentToColor,
                           ColorToIdent);
  if (!gGuiHost) gGuiHost = std::make_unique<TGuiHost>();
  IntlInit();
  SetIntlHost(gGuiHost.get());
}

void IntlGuiDone() {
  SetIntlHost(nullptr);
  IntlDone();
  gGuiHost.reset();
}

AnsiString LoadedQtCatalogue() { return gGuiHost ? gGuiHost->FLoadedFile : AnsiString(); }
