// The program's forms in every language: the shipped translations name only
// components and properties the forms have, every visible text is
// translated, numbers follow the language, the language saved as default is
// the one the program starts in, and a switch keeps the user's work.
#include "GuiTestEnv.h"
#include "ProgramForms.h"
#include "TempDir.h"

#include "Cal.h"
#include "Formatting.h"
#include "IntlGui.h"
#include "LanguageSource.h"
#include "Program.h"
#include "RIzuMain.h"
#include "Registry.h"
#include "Settings.h"
#include "Utility.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

struct TLanguageCase {
  int No;
  int Id;
  const char *File;
};
const TLanguageCase kLanguages[] = {{2, 20037, "en.txt"}, {3, 21062, "fr.txt"}, {4, 21577, "it.txt"},
                                    {6, 20563, "es.txt"}};

TLangSource ReadSource(const char *file) {
  // The texts in the source tree.
  const std::string root = RIZU_SOURCE_DIR;
  std::ifstream in(root + "/intl/lang/" + file, std::ios::binary);
  if (!in) throw Exception("cannot read " + root + "/intl/lang/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return ParseLanguageSource(text.str(), file);
}

// A visible text of a form: where it is and what it says.
struct TText {
  AnsiString Where;  // "Component: Path" as the translation texts write it
  AnsiString Value;
};

bool IsUserData(const TComponent *c) {
  // What the user types or the program fills in is no design text.
  const TClassInfo &ci = c->ClassInfo();
  return ci.InheritsFrom("TCustomEdit") || ci.InheritsFrom("TTabular") ||
         ci.InheritsFrom("TIntlLanguagesComboBox");  // each language in its own name
}

void CollectStrings(const TObject *object, const AnsiString &where, std::vector<TText> &out) {
  for (const TPropInfo &p : object->ClassInfo().Props) {
    const bool text = SameText(p.Name, "Caption") || SameText(p.Name, "Hint") || SameText(p.Name, "Title") ||
                      SameText(p.Name, "Filter") || SameText(p.Name, "SimpleText") || SameText(p.Name, "Text");
    if (text && (p.Kind() == tkString || p.Kind() == tkLString)) {
      const AnsiString v = GetStrProp(object, p);
      if (!v.empty()) out.push_back({where + p.Name, v});
    } else if (p.Kind() == tkClass) {
      TObject *sub = GetObjectProp(object, p);
      if (auto *strings = dynamic_cast<TStrings *>(sub)) {
        if (SameText(p.Name, "Items") || SameText(p.Name, "Strings") || SameText(p.Name, "Lines"))
          out.push_back({where + p.Name, strings->GetText()});
      } else if (auto *coll = dynamic_cast<TCollection *>(sub)) {
        for (int i = 0; i < coll->Count(); ++i)
          CollectStrings(coll->Items(i), where + p.Name + "[" + IntToStr(i) + "].", out);
      }
    }
  }
}

std::vector<TText> VisibleTexts(const TComponent *form) {
  std::vector<TText> out;
  CollectStrings(form, "", out);
  for (int i = 0; i < form->ComponentCount(); ++i) {
    const TComponent *c = form->Components(i);
    if (c->Name().empty() || IsUserData(c)) continue;
    CollectStrings(c, c->Name() + ": ", out);
  }
  return out;
}

// Texts that read the same in every language: symbols, units, port names,
// the apparatus's own key names and product names.
bool IsNeutral(const AnsiString &text) {
  static const std::set<AnsiString> same = {
      "USB", "HV", "Scan", "Replay", "Zero", "Sensor", "Target", "RIzu", "------------", "OK", "Coupled", "MinMaxForm", "\xA9 QV Morvenic"};
  if (same.count(text)) return true;
  // Math text and units: no word of four letters or more.
  int run = 0, longest = 0;
  for (char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0xC0;
    run = letter ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest < 4;
}

class Translations : public testing::Test {
protected:
  void SetUp() override {
    FMain = CreateProgramForms(FRegistry);
    FMain->Show();
    QApplication::processEvents();
  }
  void TearDown() override { DestroyProgramForms(); }
  std::vector<TCustomForm *> Forms() const {
    std::vector<TCustomForm *> forms;
    for (int i = 0; i < Screen->FormCount(); ++i) forms.push_back(Screen->Forms(i));
    return forms;
  }
  TempDir FRegistry;
  TMainForm *FMain = nullptr;
};

}  // namespace

TEST_F(Translations, EveryComponentAndPropertyTheTranslationsNameExists) {
  for (const TLanguageCase &l : kLanguages) {
    const TLangSource src = ReadSource(l.File);
    EXPECT_EQ(src.LanguageId, l.Id) << l.File;
    for (const TLangForm &f : src.Forms) {
      TCustomForm *form = nullptr;
      for (TCustomForm *candidate : Forms())
        if (SameText(candidate->ClassName(), f.ClassName)) form = candidate;
      ASSERT_NE(form, nullptr) << l.File << ": no form of class " << f.ClassName;
      EXPECT_EQ(form->Name(), f.Name) << l.File;
      for (const TLangEntry &e : f.Entries) {
        SCOPED_TRACE(testing::Message() << l.File << ":" << e.Line);
        const TObject *object = form;
        if (!e.Component.empty()) {
          object = form->FindComponent(e.Component);
          ASSERT_NE(object, nullptr) << "no component " << e.Component;
        }
        AnsiString path = e.Path;
        // Down a dotted path, through collection items.
        for (;;) {
          const size_t dot = path.find('.');
          AnsiString part = path.substr(0, dot);
          int index = -1;
          if (const size_t open = part.find('['); open != AnsiString::npos) {
            index = StrToInt(part.substr(open + 1, part.find(']') - open - 1));
            part = part.substr(0, open);
          }
          const TPropInfo *p = object->ClassInfo().FindProp(part);
          ASSERT_NE(p, nullptr) << "no property " << part << " of " << object->ClassName();
          ASSERT_FALSE(p->IsReadOnly() && p->Kind() != tkClass) << part << " is read-only";
          ASSERT_LT(p->Index, 256) << part << " cannot be marked";
          if (dot == AnsiString::npos && index < 0) {
            if (e.Value.Kind == TLangValue::lvList) {
              EXPECT_NE(dynamic_cast<TStrings *>(GetObjectProp(object, *p)), nullptr) << part << " holds no lines";
            }
            break;
          }
          ASSERT_EQ(p->Kind(), tkClass) << part;
          object = GetObjectProp(object, *p);
          if (index >= 0) {
            auto *coll = dynamic_cast<const TCollection *>(object);
            ASSERT_NE(coll, nullptr) << part << " is no collection";
            ASSERT_LT(index, coll->Count()) << part;
            object = coll->Items(index);
          }
          if (dot == AnsiString::npos) break;
          path = path.substr(dot + 1);
        }
      }
    }
  }
}

TEST_F(Translations, EveryVisibleTextIsTranslatedInEveryLanguage) {
  std::map<TCustomForm *, std::vector<TText>> design;
  for (TCustomForm *f : Forms()) design[f] = VisibleTexts(f);
  for (const TLanguageCase &l : kLanguages) {
    SettingsForm->SetLanguage(l.No);
    ASSERT_EQ(IntlLanguages->GetCurrentId(), l.Id);
    // A text the translation names is translated, also where the word is the same.
    std::set<AnsiString> named;
    for (const TLangForm &f : ReadSource(l.File).Forms)
      for (const TLangEntry &e : f.Entries)
        named.insert(f.ClassName + "/" + (e.Component.empty() ? "" : e.Component + ": ") + e.Path);
    std::ostringstream left;
    for (TCustomForm *f : Forms()) {
      const std::vector<TText> now = VisibleTexts(f);
      bool header = false;
      for (const TText &d : design[f]) {
        for (const TText &n : now) {
          if (n.Where != d.Where || n.Value != d.Value || IsNeutral(d.Value)) continue;
          if (named.count(f->ClassName() + "/" + d.Where)) continue;
          {
            if (!header) left << "form " << f->ClassName() << " " << f->Name() << "\n";
            header = true;
            AnsiString v = Cp1252ToUtf8(d.Value);
            if (v.size() > 2 && v.substr(v.size() - 2) == "\r\n") v = "{\"" + StringReplaceAll(v.substr(0, v.size() - 2), "\r\n", "\", \"") + "\"}";
            else v = "\"" + v + "\"";
            left << d.Where << " = " << v << "\n";
          }
        }
      }
    }
    EXPECT_EQ(left.str(), "") << "German texts left in " << l.File << ":\n" << left.str();
  }
  SettingsForm->SetLanguage(1);
  for (TCustomForm *f : Forms()) {
    const std::vector<TText> back = VisibleTexts(f);
    ASSERT_EQ(back.size(), design[f].size()) << f->Name();
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i].Value, design[f][i].Value) << back[i].Where;
  }
}

// Every form is translated on a switch, the main window last.
TEST_F(Translations, EveryFormSwitchesTheMainWindowLast) {
  std::vector<AnsiString> order;
  auto record = [&order](TObject *, TComponent *instance) {
    if (instance->ClassInfo().InheritsFrom("TCustomForm")) order.push_back(instance->Name());
  };
  IntlDefaultManager->OnIntlComponentTranslated = TIntlComponentTranslatedEvent(record);
  FMain->IntlMainManager1->OnIntlComponentTranslated = TIntlComponentTranslatedEvent(record);
  SettingsForm->SetLanguage(3);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.back(), "MainForm");
  for (const char *name : {"SettingsForm", "AboutBox", "EditTextForm", "BraggProperties", "CalForm", "MinMaxForm"})
    EXPECT_NE(std::find(order.begin(), order.end(), name), order.end()) << name;
  EXPECT_EQ(std::count(order.begin(), order.end(), AnsiString("MainForm")), 1);
}

// Numbers, the message list, the title and Qt's own dialogs follow the language.
TEST_F(Translations, NumbersMessagesTitleAndQtDialogsFollowTheLanguage) {
  struct Case {
    int No;
    char Decimal;
    const char *Title, *Message8, *QtCancel, *March, *ShortDate;
  } cases[] = {
      {2, '.', "X-ray Apparatus", "Do you want to save your work before clearing?", "Cancel", "March", "MM/DD/YYYY"},
      {3, ',', "Appareil à rayons X", "Voulez-vous enregistrer votre travail avant de l'effacer ?", "Annuler", "Mars",
       "DD/MM/YYYY"},
      {4, ',', "Apparecchio a raggi X", "Salvare il lavoro prima di cancellarlo?", "Annulla", "Marzo", "MM.DD.YYYY"},
      {6, ',', "Aparato de rayos X", "¿Desea guardar su trabajo antes de borrarlo?", "Cancelar", "marzo",
       "dd.MM.yyyy"},
      {1, ',', "Röntgengerät", "Arbeit vor dem Löschen noch speichern?", "Abbrechen", "März", "dd.MM.yyyy"}};
  TFakeMessageBoxes boxes;
  TMessageBoxesScope scope(&boxes);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.No);
    SettingsForm->SetLanguage(c.No);
    EXPECT_EQ(FormatSettings().DecimalSeparator, c.Decimal);
    EXPECT_EQ(FormatFixed(1, false, 12.25), AnsiString("12") + c.Decimal + "2");
    EXPECT_EQ(FormatSettings().LongMonthNames[2], A(c.March));
    EXPECT_EQ(FormatSettings().ShortDateFormat, c.ShortDate);
    EXPECT_EQ(Application->Title(), A(c.Title));
    EXPECT_EQ(FMain->Caption(), A(c.Title));
    FMain->ShowXRMessage(8, "", MB_YESNOCANCEL);
    EXPECT_EQ(boxes.LastText, A(c.Message8));
    EXPECT_EQ(boxes.LastCaption, A(c.Title));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), c.QtCancel);
    EXPECT_EQ(SettingsForm->GetLanguageNo(), c.No);
  }
}

// A switch leaves the user's work as it was: a value being typed, the
// chosen crystal and anode, the series, and the document unmodified.
TEST_F(Translations, SwitchingKeepsTheUsersWorkAndMarksNothingModified) {
  SettingsForm->UEdit->SetText("31,5");
  SettingsForm->dComboBox->SetItemIndex(2);
  SettingsForm->dComboBoxChange(SettingsForm->dComboBox);
  SettingsForm->AnodeComboBox->SetItemIndex(3);
  SettingsForm->AnodeComboBoxChange(SettingsForm->AnodeComboBox);
  const double twoD = SettingsForm->TwoD();
  const int anode = SettingsForm->GetAnode();
  const int channels = FMain->FChannels ? FMain->FChannels->Count() : 0;
  FMain->SetModified(false);
  for (int no : {2, 3, 4, 6, 1}) {
    SCOPED_TRACE(no);
    SettingsForm->SetLanguage(no);
    EXPECT_EQ(SettingsForm->UEdit->Text(), "31,5");
    EXPECT_EQ(SettingsForm->dComboBox->ItemIndex(), 2);
    EXPECT_EQ(SettingsForm->AnodeComboBox->ItemIndex(), 3);
    EXPECT_EQ(SettingsForm->GetAnode(), anode);
    EXPECT_EQ(SettingsForm->TwoD(), twoD);
    EXPECT_EQ(SettingsForm->AnodeComboBox->Items()->Count(), 6) << "the gold row stays dropped";
    EXPECT_EQ(FMain->FChannels ? FMain->FChannels->Count() : 0, channels);
    EXPECT_FALSE(FMain->IsModified());
  }
}

// The calibration dialog's texts fit their places in every language: each
// caption ends before its value, the values stay inside their group, and the
// wrapped notes are high enough for their lines and do not run into each other.
TEST_F(Translations, TheCalibrationTextsFitInEveryLanguage) {
  ASSERT_NE(CalForm, nullptr);
  const auto wrappedHeight = [](TLabel *l) {
    const QString text = QString::fromUtf8(Cp1252ToUtf8(l->Caption()).c_str());
    TCanvas *canvas = l->Canvas();
    canvas->Font()->Assign(l->Font());
    return canvas->QtFontMetrics().boundingRect(QRect(0, 0, l->Width(), 10000), Qt::TextWordWrap, text).height();
  };
  for (int no : {1, 2, 3, 4, 6, 1}) {  // German again: its own places come back
    SCOPED_TRACE(no);
    SettingsForm->SetLanguage(no);
    if (no == 1) {
      EXPECT_EQ(CalForm->ClientWidth(), 470);
    }
    const std::pair<TLabel *, TLabel *> pairs[] = {{CalForm->KristallLabel, nullptr},
                                                   {CalForm->ThetaCaptionLabel, CalForm->ThetaLabel},
                                                   {CalForm->bTCaptionLabel, CalForm->bTLabel},
                                                   {CalForm->bSCaptionLabel, CalForm->bSLabel},
                                                   {CalForm->RCaptionLabel, CalForm->RLabel}};
    for (const auto &[caption, value] : pairs) {
      if (!value) continue;
      EXPECT_LE(caption->Left() + caption->Width(), value->Left()) << caption->Name();
    }
    for (TLabel *value : {CalForm->ErrorTLabel, CalForm->ErrorSLabel, CalForm->RLabel})
      EXPECT_LE(value->Left() + value->Width(), CalForm->GroupBox1->ClientWidth()) << value->Name();
    EXPECT_LE(CalForm->bTLabel->Left() + CalForm->bTLabel->Width(), CalForm->ErrorTLabel->Left());
    EXPECT_LE(CalForm->GroupBox1->Left() + CalForm->GroupBox1->Width(), CalForm->ClientWidth());
    TLabel *const notes[] = {CalForm->Label2, CalForm->Label1, CalForm->Label6, CalForm->NoMaxLabel};
    for (size_t i = 0; i < std::size(notes); ++i) {
      EXPECT_LE(wrappedHeight(notes[i]), notes[i]->Height()) << notes[i]->Name();
      const int below = i + 1 < std::size(notes) ? notes[i + 1]->Top() : CalForm->SearchButton->Top();
      EXPECT_LE(notes[i]->Top() + notes[i]->Height(), below) << notes[i]->Name();
    }
  }
}

namespace {

// The program started with the registry's "Language" value as saved by the
// settings dialog.
class StartLanguage : public testing::TestWithParam<std::pair<const char *, const char *>> {
protected:
  void SetUp() override {
    setenv("RIZU_REGISTRY_DIR", FRegistry.Path().c_str(), 1);
    RegistrySubKey = "\\RIzu";
    WriteRegString("Language", GetParam().first);
    FMain = CreateProgramForms(FRegistry);
    FMain->Show();
    QApplication::processEvents();
  }
  void TearDown() override { DestroyProgramForms(); }
  TempDir FRegistry;
  TMainForm *FMain = nullptr;
};

}  // namespace

TEST_P(StartLanguage, TheMainTitleIsInTheSavedLanguage) {
  EXPECT_EQ(Application->Title(), A(GetParam().second));
  EXPECT_EQ(FMain->Caption(), A(GetParam().second));
}

INSTANTIATE_TEST_SUITE_P(Registry, StartLanguage,
                         testing::Values(std::pair{"1", "Röntgengerät"}, std::pair{"2", "X-ray Apparatus"},
                                         std::pair{"3", "Appareil à rayons X"},
                                         std::pair{"4", "Apparecchio a raggi X"},
                                         std::pair{"6", "Aparato de rayos X"},
                                         // An unknown number and a broken entry start in German.
                                         std::pair{"5", "Röntgengerät"}, std::pair{"x2", "Röntgengerät"}));
