// The localisation engine on a display-free fixture form: ids and named
// types, switching languages with restore from the design stream, the
// reader's tolerance of bad values, resource files and the locale.
#include "Intl.h"
#include "IniFiles.h"
#include "LanguageSource.h"
#include "ResourceReader.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

// Stands for the platform's data module: the engine knows forms by class name.
class TDataModule : public TComponent {
  RIZU_CLASS(TDataModule)
public:
  using TComponent::TComponent;
};

// Counts how often each property was set, so a test sees what a switch read.
std::map<AnsiString, int> gSets;

class TItem : public TCollectionItem {
  RIZU_CLASS(TItem)
public:
  using TCollectionItem::TCollectionItem;
  AnsiString Text;
};

class TWidget : public TComponent {
  RIZU_CLASS(TWidget)
public:
  explicit TWidget(TComponent *owner)
      : TComponent(owner), FItems(new TStringList),
        FPanels(TItem::StaticClassInfo(), [](TCollection *c) { return new TItem(c); }) {}
  ~TWidget() override { delete FItems; }
  AnsiString Caption() const { return FCaption; }
  void SetCaption(const AnsiString &c) {
    FCaption = c;
    ++gSets[Name() + ".Caption"];
  }
  int Width() const { return FWidth; }
  void SetWidth(int w) {
    FWidth = w;
    ++gSets[Name() + ".Width"];
  }
  TStrings *Items() const { return FItems; }
  int ItemIndex() const { return FIndex; }
  void SetItemIndex(int i) { FIndex = i; }
  TCollection *Panels() { return &FPanels; }
  AnsiString FCaption;
  int FWidth = 10;
  TStringList *FItems;
  int FIndex = -1;
  TCollection FPanels;
  TNotifyEvent OnChange;
};

class TFixtureForm : public TDataModule {
  RIZU_CLASS(TFixtureForm)
public:
  explicit TFixtureForm(TComponent *owner) : TDataModule(owner) {
    SetName("FixtureForm");
    for (const char *n : {"Label1", "Label2", "Combo"}) (new TWidget(this))->SetName(n);
    SetCaption("Titel");
    W("Label1")->FCaption = "Eins";
    W("Label2")->FCaption = "Zwei";
    W("Combo")->FItems->Add("rot");
    W("Combo")->FItems->Add("blau");
    W("Combo")->FIndex = 1;
    W("Combo")->FPanels.Add();
    W("Combo")->FPanels.Add();
    static_cast<TItem *>(W("Combo")->FPanels.Items(0))->Text = "links";
    static_cast<TItem *>(W("Combo")->FPanels.Items(1))->Text = "rechts";
    W("Combo")->OnChange = TNotifyEvent([this](TObject *) { ++Changes; });
    W("Combo")->OnChange.Bind<&TFixtureForm::ComboChange>(this);
    // The design stream, written from the state just built.
    ProgramModule().Add(RT_RCDATA, "", "TFIXTUREFORM", WriteComponentStream(this));
  }
  TWidget *W(const char *n) const { return static_cast<TWidget *>(FindComponent(n)); }
  AnsiString Caption() const { return FCaption; }
  void SetCaption(const AnsiString &c) {
    FCaption = c;
    ++gSets["Form.Caption"];
  }
  void ComboChange(TObject *) { ++Changes; }
  AnsiString FCaption;
  int Changes = 0;
};

class TTestHost : public IIntlHost {
public:
  std::vector<TComponent *> Forms() override { return FForms; }
  TComponent *MainForm() override { return FMain; }
  void SetHelpFile(const AnsiString &f) override { HelpFile = f; }
  std::vector<TComponent *> FForms;
  TComponent *FMain = nullptr;
  AnsiString HelpFile;
};

}  // namespace

RIZU_DEFINE_CLASS(TDataModule, TClassBuilder<TDataModule>("TDataModule", &TComponent::StaticClassInfo()).Build())
RIZU_DEFINE_CLASS(TItem, TClassBuilder<TItem>("TItem", &TCollectionItem::StaticClassInfo())
                             .Field("Text", TypeInfoAnsiString(), &TItem::Text)
                             .Build())
RIZU_DEFINE_CLASS(
    TWidget,
    TClassBuilder<TWidget>("TWidget", &TComponent::StaticClassInfo())
        .Prop("Caption", TypeInfoAnsiString(), &TWidget::Caption, &TWidget::SetCaption)
        .Prop("Width", TypeInfoInteger(), &TWidget::Width, &TWidget::SetWidth)
        .Custom(
            "Items", TStrings::StaticClassInfo().Type,
            [](const TWidget &w) -> TPropValue { return static_cast<TObject *>(w.Items()); },
            [](TWidget &w, const TPropValue &v) { w.Items()->Assign(dynamic_cast<TStrings *>(std::get<TObject *>(v))); })
        .Prop("ItemIndex", TypeInfoInteger(), &TWidget::ItemIndex, &TWidget::SetItemIndex)
        .Custom(
            "Panels", TCollection::StaticClassInfo().Type,
            [](const TWidget &w) -> TPropValue { return static_cast<TObject *>(const_cast<TWidget &>(w).Panels()); },
            nullptr)
        .Event("OnChange", &TWidget::OnChange)
        .Build())
RIZU_DEFINE_CLASS(TFixtureForm,
                  TClassBuilder<TFixtureForm>("TFixtureForm", &TDataModule::StaticClassInfo())
                      .Prop("Caption", TypeInfoAnsiString(), &TFixtureForm::Caption, &TFixtureForm::SetCaption)
                      .Method<&TFixtureForm::ComboChange, TObject *>("ComboChange")
                      .Build())

namespace {

// English translates the caption, Label1, the combo's lines and its
// second panel; French the caption and Label2.
const char *const kEnglish = R"(language EN
form TFixtureForm FixtureForm
Caption = "Title"
Label1: Caption = "One"
Combo: Items = {"red", "blue"}
Combo: Panels[1].Text = "right"
)";
const char *const kFrench = R"(language FR
form TFixtureForm FixtureForm
Caption = "Titre"
Label2: Caption = "Deux"
)";

void AddCompiled(TResourceModule &module, const char *text) {
  const TLangSource src = ParseLanguageSource(text, "test");
  for (const TLangForm &f : src.Forms) {
    module.Add(src.LanguageId, "", f.ClassName, LanguageDataStream(f));
    module.Add(src.LanguageId + 0x20A0, "", f.ClassName, LanguageInfoStream(f));
  }
}

class IntlEngine : public testing::Test {
protected:
  void SetUp() override {
    IntlInit();
    SetIntlHost(&FHost);
    for (auto [name, id, sep] : {std::tuple{"Deutsch", 10, ','}, {"English", 20037, '.'}, {"Français", 21062, ','}}) {
      TIntlLanguage *l = AddLanguage("", A(name), id);
      l->Locale.DecimalSeparator = sep;
      l->HelpFile = std::string(name) + ".chm";
    }
    AddResources();
    FForm = std::make_unique<TFixtureForm>(nullptr);
    FHost.FForms = {FForm.get()};
    FHost.FMain = FForm.get();
    IntlLanguages->ReadForms();
    IntlDiagnostics().clear();
    gSets.clear();
  }
  virtual void AddResources() {
    AddCompiled(ProgramModule(), kEnglish);
    AddCompiled(ProgramModule(), kFrench);
  }
  void TearDown() override {
    FForm.reset();
    SetIntlHost(nullptr);
    IntlDone();
  }
  TWidget *W(const char *n) const { return FForm->W(n); }
  AnsiString PanelText(int i) const { return static_cast<TItem *>(W("Combo")->FPanels.Items(i))->Text; }
  TTestHost FHost;
  std::unique_ptr<TFixtureForm> FForm;
};

}  // namespace

TEST(IntlIds, ConversionsAndNamedTypes) {
  struct Case {
    const char *idStr;
    int id;
  } toId[] = {{"EN", 20037}, {"en", 20037}, {"FR", 21062}, {"sp", 20563}, {"It", 21577}, {"DFM", 10},
              {"dfm", 10},   {"", -2},      {"E", 69},     {"ENGLISH", 20037}};
  for (const Case &c : toId) EXPECT_EQ(IdStrToLanguageId(c.idStr), c.id) << c.idStr;
  struct Back {
    int id;
    const char *idStr;
    const char *named;
  } back[] = {{20037, "EN", "EN_TOLMARIN"},
              {28389, "en", "EN__TOLMARIN"},  // info id: 20037 + 0x20A0
              {20037 + 0x2020, "en", "EN__TOLMARIN"},
              {21584, "PT", "PT_TOLMARIN"},
              {10, "dfm", ""},
              {10 | 0x80, "dfm", ""}};
  for (const Back &b : back) {
    EXPECT_EQ(LanguageIdToIdStr(b.id), b.idStr) << b.id;
    EXPECT_EQ(NamedResourceType(b.id), b.named) << b.id;
  }
}

// DE -> EN -> FR -> DE: each step restores from the design stream exactly
// what the old language translated and the new one does not.
TEST_F(IntlEngine, SwitchRestoresWhatTheOldLanguageMarkedAndTheNewDoesNot) {
  IntlLanguages->SetCurrentId(20037);
  EXPECT_EQ(FForm->Caption(), "Title");
  EXPECT_EQ(W("Label1")->Caption(), "One");
  EXPECT_EQ(W("Label2")->Caption(), "Zwei");
  EXPECT_EQ(W("Combo")->Items()->GetText(), "red\r\nblue\r\n");
  EXPECT_EQ(PanelText(0), "links");
  EXPECT_EQ(PanelText(1), "right");
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
  EXPECT_EQ(FHost.HelpFile, "English.chm");

  gSets.clear();
  IntlLanguages->SetCurrentId(21062);
  EXPECT_EQ(FForm->Caption(), "Titre");
  EXPECT_EQ(W("Label1")->Caption(), "Eins");
  EXPECT_EQ(W("Label2")->Caption(), "Deux");
  EXPECT_EQ(W("Combo")->Items()->GetText(), "rot\r\nblau\r\n");
  EXPECT_EQ(PanelText(1), "rechts");
  // The caption is French's own: read once, from French, not restored first.
  EXPECT_EQ(gSets, (std::map<AnsiString, int>{{"Form.Caption", 1}, {"Label1.Caption", 1}, {"Label2.Caption", 1}}));
  EXPECT_EQ(FormatSettings().DecimalSeparator, ',');

  gSets.clear();
  IntlLanguages->SetCurrentId(10);
  EXPECT_EQ(FForm->Caption(), "Titel");
  EXPECT_EQ(W("Label2")->Caption(), "Zwei");
  EXPECT_EQ(gSets, (std::map<AnsiString, int>{{"Form.Caption", 1}, {"Label2.Caption", 1}}));
  EXPECT_EQ(IntlFormInfos->GetLanguageId(FForm.get()), 10);
  EXPECT_TRUE(IntlDiagnostics().empty()) << IntlDiagnostics().front();
}

TEST_F(IntlEngine, TranslatingAListFiresNoChangeAndKeepsTheSelection) {
  IntlLanguages->SetCurrentId(20037);
  IntlLanguages->SetCurrentId(10);
  EXPECT_EQ(FForm->Changes, 0);
  EXPECT_EQ(W("Combo")->ItemIndex(), 1);
  EXPECT_TRUE(W("Combo")->OnChange) << "the handler is back after the switch";
  W("Combo")->OnChange(nullptr);
  EXPECT_EQ(FForm->Changes, 1);
}

TEST_F(IntlEngine, SameLanguageOrUnknownIdOnlyReappliesTheLocale) {
  IntlLanguages->SetCurrentId(20037);
  gSets.clear();
  FormatSettings().DecimalSeparator = '?';
  IntlLanguages->SetCurrentId(20037);
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
  IntlLanguages->SetCurrentId(12345);
  EXPECT_EQ(IntlLanguages->GetCurrentId(), 20037);
  EXPECT_TRUE(gSets.empty());
  EXPECT_THROW(IntlLanguages->SetCurrent(7), EListError);
}

// A data resource with faults: an unknown component, a property that does
// not exist, a value of the wrong type, a read-only property. Each is passed
// over with a diagnostic; everything after it still applies.
class IntlEngineBadData : public IntlEngine {
  void AddResources() override;
};

TEST_F(IntlEngineBadData, BadEntriesAreSkippedAndTheRestStillApplies) {
  IntlLanguages->SetCurrentId(20037);
  EXPECT_EQ(FForm->Caption(), "Title");
  EXPECT_EQ(W("Label1")->Caption(), "One");
  EXPECT_EQ(W("Label1")->Width(), 10);
  EXPECT_EQ(W("Label2")->Caption(), "Two");
  // The wrong type, the path through a text, the value for a read-only collection.
  EXPECT_EQ(IntlDiagnostics().size(), 3u);
}

void IntlEngineBadData::AddResources() {
  const char *const text = R"(language EN
form TFixtureForm FixtureForm
Caption = "Title"
Ghost: Caption = "nobody"
Label1: Colour = 5
Label1: Width = "wide"
Label1: Caption.Size = 3
Label1: Caption = "One"
Combo: Panels = 5
Label2: Caption = "Two"
)";
  const TLangSource src = ParseLanguageSource(text, "test");
  const TLangForm &f = src.Forms[0];
  ProgramModule().Add(20037, "", "TFIXTUREFORM", LanguageDataStream(f));
  // The info marks every property the stream names that exists.
  TLangForm marks = f;
  std::erase_if(marks.Entries, [](const TLangEntry &e) { return e.Path == "Colour" || e.Path == "Caption.Size"; });
  ProgramModule().Add(20037 + 0x20A0, "", "TFIXTUREFORM", LanguageInfoStream(marks));
  AddCompiled(ProgramModule(), kFrench);
}

TEST_F(IntlEngine, ADestroyedFormLeavesNoRecordAndTheListStaysConsistent) {
  IntlLanguages->SetCurrentId(20037);
  EXPECT_EQ(IntlFormInfos->Count(), 1u);
  ASSERT_NE(IntlLanguages->GetItem(1)->FindFormInfo(FForm.get()), nullptr);
  FHost.FForms.clear();
  FHost.FMain = nullptr;
  FForm.reset();
  EXPECT_EQ(IntlFormInfos->Count(), 0u);
  // Removing the current language keeps the index inside the list.
  delete IntlLanguages->GetItem(2);
  delete IntlLanguages->GetItem(1);
  EXPECT_EQ(IntlLanguages->Current(), 0);
  EXPECT_EQ(IntlLanguages->GetCurrentId(), 10);
  // A manager handed the global list itself keeps it.
  TIntlMainManager manager(nullptr);
  manager.SetLanguages(IntlLanguages);
  EXPECT_EQ(IntlLanguages->Count(), 1);
  ClearLanguages();
  EXPECT_EQ(IntlLanguages->GetCurrentId(), 10);
}

TEST_F(IntlEngine, RegistrationChecksItsArgument) {
  EXPECT_FALSE(IntlLanguages->RegisterForm(FForm.get())) << "registered by ReadForms already";
  TWidget notAForm(nullptr);
  notAForm.SetName("Plain");
  EXPECT_THROW(IntlLanguages->RegisterForm(nullptr), ETolmarin);
  try {
    IntlLanguages->RegisterForm(&notAForm);
    FAIL();
  } catch (const ETolmarin &e) {
    EXPECT_EQ(e.Message(), "TIntlLanguagesList.RegisterForm: Plain:TWidget; not a Form nor a DataModule!");
  }
}

// A language whose module is a resource file: the first resource holds the
// data, the file "._PT" beside it the info; 32-bit and 16-bit layouts.
TEST_F(IntlEngine, ResourceFilesInBothLayouts) {
  const TLangSource src = ParseLanguageSource(
      "language PT\nform TFixtureForm FixtureForm\nCaption = \"T\xC3\xADtulo\"\nLabel2: Caption = \"Dois\"\n", "test");
  ASSERT_EQ(src.LanguageId, 21584);
  const std::string data = LanguageDataStream(src.Forms[0]);
  const std::string info = LanguageInfoStream(src.Forms[0]);
  // Compact info: a name, then nodes of a name, 32 bytes of marks by
  // property index, and a list of sub-components.
  auto marks = [](const TClassInfo &ci, const char *prop) {
    std::string m(32, '\0');
    const int i = ci.FindProp(prop)->Index;
    m[static_cast<size_t>(i / 8)] = static_cast<char>(1 << (i % 8));
    return m;
  };
  const std::string compact = std::string("TPF0") + "\x01x" + "\x06\x0b" + "FixtureForm" +
                              marks(TFixtureForm::StaticClassInfo(), "Caption") + "\x01" + "\x09" +
                              "\x06\x06Label2" + "\x06\x06Label2" + marks(TWidget::StaticClassInfo(), "Caption") +
                              std::string(1, '\0');
  auto u16 = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
  auto u32 = [&](uint32_t v) { return u16(static_cast<int>(v & 0xFFFF)) + u16(static_cast<int>(v >> 16)); };
  auto res32 = [&](int type, const std::string &body) {
    std::string empty = u32(0) + u32(32) + u16(0xFFFF) + u16(0) + u16(0xFFFF) + u16(0) + std::string(16, '\0');
    std::string header = u32(static_cast<uint32_t>(body.size())) + u32(32) + u16(0xFFFF) + u16(type) + u16(0xFFFF) +
                         u16(1) + std::string(16, '\0');
    return empty + header + body;
  };
  auto res16 = [&](int type, const std::string &body) {
    return std::string("\xFF") + u16(type) + "TFIXTUREFORM" + std::string(1, '\0') + u16(0x30) +
           u32(static_cast<uint32_t>(body.size())) + body;
  };
  TempDir dir;
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "32-bit" : "16-bit");
    const std::string file = dir.File(wide ? "fr32.res" : "fr16.res");
    std::ofstream(file, std::ios::binary) << (wide ? res32(21584, data) : res16(21584, data));
    // The info: the form-stream form under the type with bit 7 set, or the
    // compact form (a 16-bit file always holds that one).
    std::ofstream(ChangeFileExt(file, "._PT"), std::ios::binary)
        << (wide ? res32(21584 + 0x20A0, info) : res16(21584 + 0x2020, compact));
    TIntlLanguage *pt = AddLanguage("", "Portugues", 21584);
    pt->SetModuleName(file);
    IntlLanguages->ReadInfos(FForm.get());
    IntlLanguages->SetCurrent(pt->Index());
    EXPECT_EQ(FForm->Caption(), A("Título"));
    EXPECT_EQ(W("Label2")->Caption(), "Dois");
    IntlLanguages->SetCurrentId(10);
    EXPECT_EQ(FForm->Caption(), "Titel");
    delete pt;
  }
  // Headers whose sizes the file does not hold, or of another type.
  const std::vector<std::string> bad = {res32(21062, data).substr(0, 80), res32(20037, data),
                                        res16(21062, data).substr(0, 30), std::string(10, '\0')};
  for (const std::string &b : bad) {
    TMemoryStream s(b);
    EXPECT_THROW(ReadResHeader(s, 21062), EInvalidImage);
  }
  TMemoryStream ok(res32(21062 | 0x80, data));
  EXPECT_EQ(ReadResHeader(ok, 21062), 3);
  EXPECT_EQ(ok.Bytes(), data);
}

// A language whose module is a language library: loaded as the name is set,
// searched like the program's own resources.
TEST_F(IntlEngine, ALanguageLibraryIsLoadedAndTranslates) {
  TIntlLanguage *lib = AddLanguage("", A("Português"), 21584);
  lib->SetModuleName(RIZU_TEST_LANGUAGE_LIBRARY);
  ASSERT_NE(lib->Library(), nullptr);
  IntlLanguages->ReadInfos(FForm.get());
  IntlLanguages->SetCurrent(lib->Index());
  EXPECT_EQ(FForm->Caption(), A("Título da biblioteca"));
  EXPECT_EQ(W("Label2")->Caption(), "Dois");
  IntlLanguages->SetCurrentId(10);
  EXPECT_EQ(FForm->Caption(), "Titel");
  // One that cannot be loaded keeps the name and has no library.
  EXPECT_THROW(lib->SetModuleName("/nonexistent/PORTUGUES.DLL"), EResNotFound);
  EXPECT_EQ(lib->ModuleName(), "/nonexistent/PORTUGUES.DLL");
  EXPECT_EQ(lib->Library(), nullptr);
}

TEST_F(IntlEngine, LanguageDataFromAnIniFileKeepsDefaultsForBadEntries) {
  TempDir dir;
  std::ofstream(dir.File("lang.ini")) << "[Languages]\nCurrentId=x\nPortugues=PT\n[Portugues]\n"
                                         "DecimalSeparator=;\nCurrencyDecimals=many\nCurrencyString=Escudos\n"
                                         "LongMonthNames01=Janeiro\n";
  TIntlMainManager manager(nullptr);
  manager.IniFile = dir.File("lang.ini");
  EXPECT_EQ(manager.StartLanguageFromIniFile(), 10) << "a CurrentId that is no number";
  const int pt = IntlLanguages->IndexOfId(IdStrToLanguageId("PT"));
  ASSERT_GE(pt, 0);
  const TIntlLanguage *l = IntlLanguages->GetItem(pt);
  EXPECT_EQ(l->Locale.DecimalSeparator, ';');
  EXPECT_EQ(l->Locale.CurrencyDecimals, IntlSystemLanguage->Locale.CurrencyDecimals);
  EXPECT_EQ(l->Locale.CurrencyString, "Escudos") << "cut to seven characters";
  EXPECT_EQ(l->Locale.LongMonthNames[0], "Janeiro");
  EXPECT_EQ(l->LanguageName, "Portugues");
}

TEST(IntlLanguageSource, FaultsNameTheirLine) {
  const char *const bad[] = {"form TA A\nCaption = \"x\"\n",        // no language line first
                             "language EN\nCaption = \"x\"\n",     // entry before a form
                             "language EN\nform TA A\nCaption \"x\"\n",
                             "language EN\nform TA A\nCaption = \"open\n",
                             "language EN\nform TA A\nItems = {\"a\"\n"};
  for (const char *text : bad) EXPECT_THROW(ParseLanguageSource(text, "f.txt"), EConvertError) << text;
  try {
    ParseLanguageSource("language EN\nform TA A\n\nCaption = 'x'\n", "f.txt");
  } catch (const EConvertError &e) {
    EXPECT_EQ(e.Message().substr(0, 8), "f.txt:4:");
  }
  const TLangSource s = ParseLanguageSource("language it\nform TA A\nB: Caption = \"a \"\"b\"\" \" +\n  \"è\"\n", "f");
  EXPECT_EQ(s.LanguageId, 21577);
  EXPECT_EQ(s.Forms[0].Entries[0].Value.Text, A("a \"b\" è"));
}
