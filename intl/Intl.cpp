#include "Intl.h"

#include "IniFiles.h"
#include "PropertiesList.h"
#include "Registry.h"

#include <algorithm>
#include <iostream>

// ---------------------------------------------------------------------------
// Language ids
// ---------------------------------------------------------------------------

namespace {
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
}  // namespace

int IdStrToLanguageId(const AnsiString &IdStr) {
  if (SameText(IdStr, "DFM")) return DesignLanguageId;
  if (IdStr.empty()) return CurrentLanguageRequest;
  const int lo = static_cast<uint8_t>(UpperAscii(IdStr[0]));
  const int hi = IdStr.size() > 1 ? static_cast<uint8_t>(UpperAscii(IdStr[1])) : 0;
  return lo | (hi << 8);
}

AnsiString LanguageIdToIdStr(int Id) {
  const int v = Id & 0xFF7F;
  if (v == DesignLanguageId) return "dfm";
  return AnsiString{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

AnsiString NamedResourceType(int Id) {
  const AnsiString idStr = LanguageIdToIdStr(Id);
  if (idStr == "dfm") return {};
  if (!(idStr[0] >= 'a' && idStr[0] <= 'z')) return idStr + "_TOLMARIN";
  return LanguageIdToIdStr(Id - 0x2020) + "__TOLMARIN";
}

// ---------------------------------------------------------------------------
// Host and diagnostics
// ---------------------------------------------------------------------------

namespace {
IIntlHost *gHost = nullptr;
std::vector<IIntlLanguageControl *> gControls;
bool gNoFormHooked = true;
}  // namespace

void SetIntlHost(IIntlHost *Host) { gHost = Host; }

IIntlHost &IntlHost() {
  static IIntlHost none;
  return gHost ? *gHost : none;
}

std::vector<AnsiString> &IntlDiagnostics() {
  static std::vector<AnsiString> list;
  return list;
}

void IntlDiagnostic(const AnsiString &Text) {
  auto &list = IntlDiagnostics();
  if (list.size() >= 1000) list.erase(list.begin());
  list.push_back(Text);
  std::cerr << "RIzu: " << Cp1252ToUtf8(Text) << '\n';
}

bool IsFormOrDataModule(const TComponent *Component) {
  return Component && (Component->ClassInfo().InheritsFrom("TCustomForm") ||
                       Component->ClassInfo().InheritsFrom("TDataModule"));
}

void CheckFormOrDataModule(const AnsiString &Caller, const TComponent *Component) {
  if (!Component) throw ETolmarin(Caller + ": nil not a Form nor a DataModule!");
  if (!IsFormOrDataModule(Component))
    throw ETolmarin(Caller + ": " + Component->Name() + ":" + Component->ClassName() +
                    "; not a Form nor a DataModule!");
}

// ---------------------------------------------------------------------------
// TIntlLanguage
// ---------------------------------------------------------------------------

namespace {

AnsiString Cut(const AnsiString &s, size_t capacity) { return s.size() > capacity ? s.substr(0, capacity) : s; }

TClassInfo BuildLanguageClass() {
  using L = TIntlLanguage;
  TClassBuilder<L> b("TIntlLanguage", &TCollectionItem::StaticClassInfo());
  auto str = [&b](const char *name, AnsiString L::*field) {
    b.Custom(
        name, TypeInfoAnsiString(), [field](const L &l) -> TPropValue { return l.*field; },
        [field](L &l, const TPropValue &v) { l.*field = std::get<AnsiString>(v); });
  };
  auto shortStr = [&b](const char *name, int capacity, std::function<AnsiString &(L &)> at) {
    b.Custom(
        name, TypeInfoShortString(capacity),
        [at](const L &l) -> TPropValue { return at(const_cast<L &>(l)); },
        [at, capacity](L &l, const TPropValue &v) { at(l) = Cut(std::get<AnsiString>(v), capacity); });
  };
  auto byteProp = [&b](const char *name, uint8_t TFormatSettings::*field) {
    b.Custom(
        name, TypeInfoByte(), [field](const L &l) -> TPropValue { return static_cast<int64_t>(l.Locale.*field); },
        [field](L &l, const TPropValue &v) { l.Locale.*field = static_cast<uint8_t>(std::get<int64_t>(v)); });
  };
  auto charProp = [&b](const char *name, char TFormatSettings::*field) {
    b.Custom(
        name, TypeInfoChar(),
        [field](const L &l) -> TPropValue { return static_cast<int64_t>(static_cast<uint8_t>(l.Locale.*field)); },
        [field](L &l, const TPropValue &v) { l.Locale.*field = static_cast<char>(std::get<int64_t>(v)); });
  };
  str("HelpFile", &L::HelpFile);
  b.Field("LanguageId", TypeInfoInteger(), &L::LanguageId);
  str("LanguageName", &L::LanguageName);
  b.Custom(
      "ModuleName", TypeInfoAnsiString(), [](const L &l) -> TPropValue { return l.ModuleName(); },
      [](L &l, const TPropValue &v) { l.SetModuleName(std::get<AnsiString>(v)); });
  byteProp("CurrencyDecimals", &TFormatSettings::CurrencyDecimals);
  byteProp("CurrencyFormat", &TFormatSettings::CurrencyFormat);
  shortStr("CurrencyString", 7, [](L &l) -> AnsiString & { return l.Locale.CurrencyString; });
  charProp("DecimalSeparator", &TFormatSettings::DecimalSeparator);
  byteProp("NegCurrFormat", &TFormatSettings::NegCurrFormat);
  charProp("ThousandSeparator", &TFormatSettings::ThousandSeparator);
  charProp("DateSeparator", &TFormatSettings::DateSeparator);
  shortStr("LongDateFormat", 31, [](L &l) -> AnsiString & { return l.Locale.LongDateFormat; });
  static const char *const longDays[7] = {"LongDayNames1", "LongDayNames2", "LongDayNames3", "LongDayNames4",
                                          "LongDayNames5", "LongDayNames6", "LongDayNames7"};
  static const char *const shortDays[7] = {"ShortDayNames1", "ShortDayNames2", "ShortDayNames3", "ShortDayNames4",
                                           "ShortDayNames5", "ShortDayNames6", "ShortDayNames7"};
  static const char *const longMonths[12] = {
      "LongMonthNames01", "LongMonthNames02", "LongMonthNames03", "LongMonthNames04",
      "LongMonthNames05", "LongMonthNames06", "LongMonthNames07", "LongMonthNames08",
      "LongMonthNames09", "LongMonthNames10", "LongMonthNames11", "LongMonthNames12"};
  static const char *const shortMonths[12] = {
      "ShortMonthNames01", "ShortMonthNames02", "ShortMonthNames03", "ShortMonthNames04",
      "ShortMonthNames05", "ShortMonthNames06", "ShortMonthNames07", "ShortMonthNames08",
      "ShortMonthNames09", "ShortMonthNames10", "ShortMonthNames11", "ShortMonthNames12"};
  for (int d = 0; d < 7; ++d) shortStr(longDays[d], 15, [d](L &l) -> AnsiString & { return l.Locale.LongDayNames[d]; });
  for (int m = 0; m < 12; ++m)
    shortStr(longMonths[m], 15, [m](L &l) -> AnsiString & { return l.Locale.LongMonthNames[m]; });
  shortStr("LongTimeFormat", 31, [](L &l) -> AnsiString & { return l.Locale.LongTimeFormat; });
  shortStr("ShortDateFormat", 15, [](L &l) -> AnsiString & { return l.Locale.ShortDateFormat; });
  for (int d = 0; d < 7; ++d) shortStr(shortDays[d], 3, [d](L &l) -> AnsiString & { return l.Locale.ShortDayNames[d]; });
  for (int m = 0; m < 12; ++m)
    shortStr(shortMonths[m], 3, [m](L &l) -> AnsiString & { return l.Locale.ShortMonthNames[m]; });
  shortStr("ShortTimeFormat", 15, [](L &l) -> AnsiString & { return l.Locale.ShortTimeFormat; });
  shortStr("TimeAMString", 7, [](L &l) -> AnsiString & { return l.Locale.TimeAMString; });
  shortStr("TimePMString", 7, [](L &l) -> AnsiString & { return l.Locale.TimePMString; });
  charProp("TimeSeparator", &TFormatSettings::TimeSeparator);
  static const char *const buttons[9] = {"MsgDlgBtnYes",   "MsgDlgBtnNo",    "MsgDlgBtnOK",
                                         "MsgDlgBtnCancel", "MsgDlgBtnAbort", "MsgDlgBtnRetry",
                                         "MsgDlgBtnIgnore", "MsgDlgBtnAll",   "MsgDlgBtnHelp"};
  for (int i = 0; i < 9; ++i)
    b.Custom(
        buttons[i], TypeInfoAnsiString(), [i](const L &l) -> TPropValue { return l.MsgDlgBtn[i]; },
        [i](L &l, const TPropValue &v) { l.MsgDlgBtn[i] = std::get<AnsiString>(v); });
  static const char *const types[4] = {"MsgDlgTypeWarning", "MsgDlgTypeError", "MsgDlgTypeInformation",
                                       "MsgDlgTypeConfirmation"};
  for (int i = 0; i < 4; ++i)
    b.Custom(
        types[i], TypeInfoAnsiString(), [i](const L &l) -> TPropValue { return l.MsgDlgType[i]; },
        [i](L &l, const TPropValue &v) { l.MsgDlgType[i] = std::get<AnsiString>(v); });
  return b.Build();
}

}  // namespace

RIZU_DEFINE_CLASS(TIntlLanguage, BuildLanguageClass())

TIntlLanguage::TIntlLanguage(TCollection *Collection) : TCollectionItem(Collection) {}

TIntlLanguage::~TIntlLanguage() = default;

void TIntlLanguage::SetModuleName(const AnsiString &Name) {
  if (SameText(Name, FModuleName)) return;
  FModuleName = Name;
  FLibrary.reset();
  // Language libraries are shared libraries here; ".DLL" keeps its meaning
  // and ".so" names one as well.
  const AnsiString ext = ExtractFileExt(Name);
  if (SameText(ext, ".DLL") || SameText(ext, ".so")) FLibrary = std::make_unique<TLibraryModule>(Name);
}

const TResourceModule *TIntlLanguage::Module() const {
  if (FLibrary) return FLibrary.get();
  if (FModuleName.empty()) return &ProgramModule();
  return nullptr;
}

void TIntlLanguage::ApplyLocale() const {
  TFormatSettings &fs = FormatSettings();
  fs.CurrencyString = Locale.CurrencyString;
  fs.CurrencyFormat = Locale.CurrencyFormat;
  fs.NegCurrFormat = Locale.NegCurrFormat;
  fs.ThousandSeparator = Locale.ThousandSeparator;
  fs.DecimalSeparator = Locale.DecimalSeparator;
  fs.CurrencyDecimals = Locale.CurrencyDecimals;
  fs.DateSeparator = Locale.DateSeparator;
  fs.ShortDateFormat = Locale.ShortDateFormat;
  fs.LongDateFormat = Locale.LongDateFormat;
  fs.TimeSeparator = Locale.TimeSeparator;
  fs.TimeAMString = Locale.TimeAMString;
  fs.TimePMString = Locale.TimePMString;
  fs.ShortTimeFormat = Locale.ShortTimeFormat;
  fs.LongTimeFormat = Locale.LongTimeFormat;
  for (int m = 0; m < 12; ++m) {
    fs.ShortMonthNames[m] = Locale.ShortMonthNames[m];
    fs.LongMonthNames[m] = Locale.LongMonthNames[m];
  }
  for (int d = 0; d < 7; ++d) {
    fs.ShortDayNames[d] = Locale.ShortDayNames[d];
    fs.LongDayNames[d] = Locale.LongDayNames[d];
  }
  IntlHost().SetHelpFile(HelpFile);
  IntlHost().LocaleApplied(*this);
}

void TIntlLanguage::TakeLocale() { Locale = FormatSettings(); }

namespace {
// Loads the language's entries one property at a time, so that an entry
// that does not convert keeps its default and the others still load.
void LoadLanguageEntries(TIntlLanguage &l, TCustomIniFile &file) {
  const int id = l.LanguageId;
  const AnsiString module = l.ModuleName();
  const AnsiString name = l.LanguageName;
  const TIntlLanguage *tmpl = IntlSystemLanguage;
  try {
    TPropertiesList props(l.ClassInfo());
    for (int i = 0; i < props.Count(); ++i) {
      const TPropInfo &p = *props.Items(i);
      if (p.IsReadOnly()) continue;
      const AnsiString def = PropertyValueToText(tmpl ? static_cast<const TObject *>(tmpl) : &l, p);
      const AnsiString text = file.ReadString(name, p.Name, def);
      try {
        switch (p.Kind()) {
        case tkInteger: SetOrdProp(&l, p, StrToInt(text)); break;
        case tkChar:
          if (!text.empty()) SetOrdProp(&l, p, static_cast<uint8_t>(text[0]));
          break;
        case tkString:
        case tkLString:
          if (!SameText(p.Name, "ModuleName")) SetStrProp(&l, p, text);
          break;
        default: break;
        }
      } catch (const Exception &) {
        IntlDiagnostic("Language " + name + ": entry " + p.Name + " \"" + text + "\" ignored");
      }
    }
  } catch (...) {
    l.LanguageId = id;
    l.LanguageName = name;
    try { l.SetModuleName(module); } catch (const Exception &) {}
    throw;
  }
  l.LanguageId = id;
  l.LanguageName = name;
  l.SetModuleName(module);
}
}  // namespace

void TIntlLanguage::LoadFromIniFile(TCustomIniFile &IniFile) { LoadLanguageEntries(*this, IniFile); }
void TIntlLanguage::LoadFromRegistry(TRegIniFile &RegIniFile) { LoadLanguageEntries(*this, RegIniFile); }
void TIntlLanguage::SaveToIniFile(TCustomIniFile &IniFile) const { SavePropertiesToIniFile(this, IniFile, LanguageName); }
void TIntlLanguage::SaveToRegistry(TRegIniFile &RegIniFile) const {
  SavePropertiesToRegistry(this, RegIniFile, LanguageName);
}

bool TIntlLanguage::RegisterForm(TComponent *Form) {
  CheckFormOrDataModule("TIntlLanguage.RegisterForm", Form);
  if (LanguageId == DesignLanguageId || FindFormInfo(Form)) return false;
  FForms.push_back(std::make_unique<TIntlPersistentInfo>(Form));
  return true;
}

void TIntlLanguage::UnregisterForm(TComponent *Form) {
  CheckFormOrDataModule("TIntlLanguage.UnregisterForm", Form);
  if (LanguageId == DesignLanguageId) return;
  DropForm(Form);
}

void TIntlLanguage::DropForm(const TComponent *Form) {
  for (auto it = FForms.rbegin(); it != FForms.rend(); ++it)
    if ((*it)->FInstance == Form) {
      FForms.erase(std::next(it).base());
      return;
    }
}

TIntlPersistentInfo *TIntlLanguage::FindFormInfo(const TComponent *Form) const {
  for (const auto &n : FForms)
    if (n->FInstance == Form) return n.get();
  return nullptr;
}

TIntlPersistentInfo *TIntlLanguage::FormInfo(TComponent *Form) {
  CheckFormOrDataModule("TIntlLanguage.FormInfo", Form);
  if (LanguageId == DesignLanguageId) return nullptr;
  if (TIntlPersistentInfo *n = FindFormInfo(Form)) return n;
  if (auto *list = dynamic_cast<TIntlLanguagesList *>(Collection())) list->RegisterAndReadInfos(Form);
  return FindFormInfo(Form);
}

// ---------------------------------------------------------------------------
// TIntlLanguagesList
// ---------------------------------------------------------------------------

RIZU_DEFINE_CLASS(TIntlLanguagesList,
                  TClassBuilder<TIntlLanguagesList>("TIntlLanguagesList", &TCollection::StaticClassInfo()).Build())

TIntlLanguagesList::TIntlLanguagesList()
    : TCollection(TIntlLanguage::StaticClassInfo(), [](TCollection *c) { return new TIntlLanguage(c); }) {}

void TIntlLanguagesList::Update(TCollectionItem *) { ClampCurrent(); }

void TIntlLanguagesList::ClampCurrent() {
  if (FCurrent >= Count()) FCurrent = Count() > 0 ? Count() - 1 : 0;
  if (FCurrent < 0) FCurrent = 0;
}

TIntlLanguage *TIntlLanguagesList::GetItem(int Index) const { return static_cast<TIntlLanguage *>(Items(Index)); }

TIntlLanguage *TIntlLanguagesList::CurrentLanguage() const {
  return FCurrent >= 0 && FCurrent < Count() ? GetItem(FCurrent) : nullptr;
}

int TIntlLanguagesList::IndexOfId(int Id) const {
  if (Id == CurrentLanguageRequest) return IntlLanguages ? IntlLanguages->FCurrent : FCurrent;
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->LanguageId == Id) return i;
  return -1;
}

int TIntlLanguagesList::IndexOfName(const AnsiString &Name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiCompareText(GetItem(i)->LanguageName, Name) == 0) return i;
  return -1;
}

int TIntlLanguagesList::GetCurrentId() const {
  const TIntlLanguage *l = CurrentLanguage();
  return l ? l->LanguageId : DesignLanguageId;
}

void TIntlLanguagesList::SetCurrent(int Index) {
  if (Index == FCurrent || Index == -1) {
    if (TIntlLanguage *l = CurrentLanguage()) l->ApplyLocale();
    return;
  }
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  FCurrent = Index;
  GetItem(Index)->ApplyLocale();
  IIntlHost &host = IntlHost();
  std::vector<TComponent *> order = host.DataModules();
  TComponent *mainForm = host.MainForm();
  for (TComponent *f : host.Forms())
    if (f != mainForm) order.push_back(f);
  if (mainForm) order.push_back(mainForm);
  const int id = GetItem(Index)->LanguageId;
  // One form that cannot be translated does not keep the others in the old
  // language: it is reported and the switch goes on.
  for (TComponent *c : order) {
    TIntlTranslatManager *m = GetIntlManager(c);
    if (m && m->FLanguageId != CurrentLanguageRequest) continue;
    try {
      TranslateComponentTo(c, id);
    } catch (const Exception &e) {
      IntlDiagnostic("Translating " + c->Name() + ": " + e.Message());
    }
  }
}

bool TIntlLanguagesList::RegisterForm(TComponent *Form) {
  CheckFormOrDataModule("TIntlLanguagesList.RegisterForm", Form);
  int accepted = 0;
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->RegisterForm(Form)) ++accepted;
  return Count() > 0 && accepted == Count() - 1;
}

void TIntlLanguagesList::UnregisterForm(TComponent *Form) {
  CheckFormOrDataModule("TIntlLanguagesList.UnregisterForm", Form);
  for (int i = 0; i < Count(); ++i) GetItem(i)->UnregisterForm(Form);
}

void TIntlLanguagesList::DropForm(const TComponent *Form) {
  for (int i = 0; i < Count(); ++i) GetItem(i)->DropForm(Form);
}

void TIntlLanguagesList::RegisterAndReadInfos(TComponent *Form) {
  if (!RegisterForm(Form)) return;
  if (IntlDefaultManager) IntlDefaultManager->FreeNotification(Form);
  ReadInfos(Form);
}

void TIntlLanguagesList::ReadInfos(TComponent *Form) {
  CheckFormOrDataModule("TIntlLanguagesList.ReadInfos", Form);
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->LanguageId != DesignLanguageId) GetItem(i)->ReadClassInfos(Form, Form->ClassInfo());
}

void TIntlLanguagesList::ReadForms() {
  if (IntlApplicationManager && IntlApplicationManager->FLocalization) return;
  IIntlHost &host = IntlHost();
  std::vector<TComponent *> all = host.DataModules();
  for (TComponent *f : host.Forms()) all.push_back(f);
  for (TComponent *f : all)
    if (RegisterForm(f)) {
      if (IntlDefaultManager) IntlDefaultManager->FreeNotification(f);
      ReadInfos(f);
    }
  const int current = GetCurrentId();
  if (current != DesignLanguageId) {
    const int design = IndexOfId(DesignLanguageId);
    if (design >= 0) FCurrent = design;
    SetCurrentId(current);
  }
}

// ---------------------------------------------------------------------------
// Unit state
// ---------------------------------------------------------------------------

TIntlLanguagesList *IntlLanguages = nullptr;
TIntlTranslatManager *IntlDefaultManager = nullptr;
TIntlMainManager *IntlApplicationManager = nullptr;
TFormInfos *IntlFormInfos = nullptr;
TIntlLanguage *IntlSystemLanguage = nullptr;

void IntlInit() {
  if (IntlLanguages) return;
  IntlDefaultManager = new TIntlTranslatManager(nullptr);
  IntlLanguages = new TIntlLanguagesList;
  IntlFormInfos = new TFormInfos;
  IntlSystemLanguage = new TIntlLanguage(nullptr);
  IntlSystemLanguage->TakeLocale();
  gNoFormHooked = true;
}

void IntlDone() {
  if (!IntlLanguages) return;
  delete IntlSystemLanguage;
  IntlSystemLanguage = nullptr;
  ClearLanguages();
  delete IntlLanguages;
  IntlLanguages = nullptr;
  delete IntlFormInfos;
  IntlFormInfos = nullptr;
  delete IntlDefaultManager;
  IntlDefaultManager = nullptr;
  IntlApplicationManager = nullptr;
}

TIntlLanguage *AddLanguage(const AnsiString &ModuleName, const AnsiString &LanguageName, int Id) {
  if (!IntlLanguages) return nullptr;
  if (IntlLanguages->Count() > 0 &&
      (IntlLanguages->IndexOfId(Id) >= 0 || IntlLanguages->IndexOfName(LanguageName) >= 0))
    return nullptr;
  TIntlLanguage *l = IntlLanguages->AddLanguage();
  l->LanguageName = LanguageName;
  l->LanguageId = Id;
  // Stored without loading a library.
  l->SetModuleName("");
  RefreshLanguageControls();
  return l;
}

void ClearLanguages() {
  if (!IntlLanguages) return;
  while (IntlLanguages->Count() > 0) IntlLanguages->Delete(IntlLanguages->Count() - 1);
  IntlLanguages->FCurrent = 0;
  RefreshLanguageControls();
}

namespace {
void LoadLanguageFrom(TCustomIniFile &file, const AnsiString &name, bool registry) {
  const AnsiString text = file.ReadString("Languages", name, "");
  if (text.empty()) return;
  const int id = IdStrToLanguageId(text);
  const int index = IntlLanguages->IndexOfId(id);
  TIntlLanguage *l = index >= 0 ? IntlLanguages->GetItem(index) : AddLanguage("", name, id);
  if (!l) return;
  if (registry)
    l->LoadFromRegistry(static_cast<TRegIniFile &>(file));
  else
    l->LoadFromIniFile(file);
  l->LanguageName = name;
  l->LanguageId = id;
}
}  // namespace

void LoadLanguageFromIniFile(TCustomIniFile &IniFile, const AnsiString &Name) { LoadLanguageFrom(IniFile, Name, false); }
void LoadLanguageFromRegistry(TRegIniFile &RegIniFile, const AnsiString &Name) {
  LoadLanguageFrom(RegIniFile, Name, true);
}

void AddLanguageControl(IIntlLanguageControl *Control) { gControls.push_back(Control); }
void RemoveLanguageControl(IIntlLanguageControl *Control) {
  gControls.erase(std::remove(gControls.begin(), gControls.end(), Control), gControls.end());
}
void RefreshLanguageControls() {
  for (IIntlLanguageControl *c : std::vector<IIntlLanguageControl *>(gControls)) c->FillItems();
}

// ---------------------------------------------------------------------------
// Managers
// ---------------------------------------------------------------------------

RIZU_DEFINE_CLASS(TIntlTranslatManager,
                  TClassBuilder<TIntlTranslatManager>("TIntlTranslatManager", &TComponent::StaticClassInfo())
                      .Prop("LanguageIdStr", TypeInfoAnsiString(), &TIntlTranslatManager::LanguageIdStr,
                            &TIntlTranslatManager::SetLanguageIdStr)
                      .Event("OnIntlComponent", &TIntlTranslatManager::OnIntlComponent, "TIntlComponentEvent")
                      .Event("OnIntlComponentTranslated", &TIntlTranslatManager::OnIntlComponentTranslated,
                             "TIntlComponentTranslatedEvent")
                      .Event("OnIntlProperty", &TIntlTranslatManager::OnIntlProperty, "TIntlPropertyEvent")
                      .Build())

TIntlTranslatManager::TIntlTranslatManager(TComponent *Owner) : TComponent(Owner) {
  // Placed on a form while its design is built: loaded along with it.
  if (Owner && Owner->IsLoading()) SetLoading(true);
}

AnsiString TIntlTranslatManager::LanguageIdStr() const {
  return FLanguageId == CurrentLanguageRequest ? AnsiString() : LanguageIdToIdStr(FLanguageId);
}

void TIntlTranslatManager::SetLanguageIdStr(const AnsiString &IdStr) { SetLanguageId(IdStrToLanguageId(IdStr)); }

void TIntlTranslatManager::SetLanguageId(int Id) {
  if (Id == FLanguageId) return;
  if (FOwnerForm && !IsLoading()) TranslateComponentTo(FOwnerForm, Id);
  FLanguageId = Id;
}

void TIntlTranslatManager::Loaded() {
  TComponent::Loaded();
  FOwnerForm = Owner();
  if (FOwnerForm && IsFormOrDataModule(FOwnerForm)) TranslateComponentTo(FOwnerForm, FLanguageId);
}

void TIntlTranslatManager::Notification(TComponent *C, TOperation Op) {
  TComponent::Notification(C, Op);
  if (Op != opRemove) return;
  // A form that goes takes its info trees and its recorded language along.
  if (this == IntlDefaultManager || dynamic_cast<TIntlMainManager *>(this)) {
    if (IntlLanguages) IntlLanguages->DropForm(C);
    if (IntlFormInfos) IntlFormInfos->Remove(C);
  }
  if (C == FOwnerForm) FOwnerForm = nullptr;
}

TIntlSkipSet TIntlTranslatManager::DoIntlComponent(TComponent *Instance) {
  TIntlSkipSet skip;
  if (OnIntlComponent) OnIntlComponent(this, Instance, skip);
  return skip;
}

void TIntlTranslatManager::DoIntlComponentTranslated(TComponent *Instance) {
  if (OnIntlComponentTranslated) OnIntlComponentTranslated(this, Instance);
}

bool TIntlTranslatManager::DoIntlProperty(TComponent *Instance, const AnsiString &Prop) {
  bool accept = true;
  if (OnIntlProperty) OnIntlProperty(this, Instance, Prop, accept);
  return accept;
}

RIZU_DEFINE_CLASS(TIntlMainManager,
                  TClassBuilder<TIntlMainManager>("TIntlMainManager", &TIntlTranslatManager::StaticClassInfo())
                      .Field("IniFile", TypeInfoAnsiString(), &TIntlMainManager::IniFile)
                      .Custom(
                          "Languages", TIntlLanguagesList::StaticClassInfo().Type,
                          // Writing a stream shows the list in use; only a design
                          // being built fills a list of its own (GetLanguages).
                          [](const TIntlMainManager &m) -> TPropValue {
                            return static_cast<TObject *>(m.FStreamedLanguages ? m.FStreamedLanguages
                                                                               : IntlLanguages);
                          },
                          [](TIntlMainManager &m, const TPropValue &v) {
                            m.SetLanguages(dynamic_cast<TIntlLanguagesList *>(std::get<TObject *>(v)));
                          })
                      .Field("Registry", TypeInfoAnsiString(), &TIntlMainManager::Registry)
                      .Event("OnIntlDefineLanguages", &TIntlMainManager::OnIntlDefineLanguages,
                             "TIntlDefineLanguagesEvent")
                      .Method<&TIntlMainManager::MainFormShow, TObject *>("MainFormShow")
                      .Build())

TIntlMainManager::TIntlMainManager(TComponent *Owner) : TIntlTranslatManager(Owner) {}

TIntlMainManager::~TIntlMainManager() {
  delete FStreamedLanguages;
  if (IntlApplicationManager == this) IntlApplicationManager = nullptr;
}

TIntlLanguagesList *TIntlMainManager::GetLanguages() {
  if (IsLoading() && IntlLanguages && IntlLanguages->Count() > 0) {
    if (!FStreamedLanguages) FStreamedLanguages = new TIntlLanguagesList;
    return FStreamedLanguages;
  }
  return IntlLanguages;
}

void TIntlMainManager::SetLanguages(TIntlLanguagesList *List) {
  // Adopting the global list itself would free what it adopts.
  if (!List || List == IntlLanguages) return;
  delete IntlLanguages;
  IntlLanguages = List;
  IntlLanguages->ClampCurrent();
  RefreshLanguageControls();
}

void TIntlMainManager::DefineProperties(TFiler &Filer) {
  Filer.DefineProperty(
      "Localization",
      [this](TReader &r) {
        FLocalization = r.ReadBoolean();
        if (IntlDefaultManager) IntlDefaultManager->FLocalization = FLocalization;
      },
      [this](TWriter &w) { w.WriteBoolean(FLocalization); }, FLocalization);
  Filer.DefineProperty(
      "CurrentLanguage", [this](TReader &r) { FStoredLanguage = static_cast<int>(r.ReadInteger()); },
      [](TWriter &w) { w.WriteInteger(IntlLanguages ? IntlLanguages->GetCurrentId() : DesignLanguageId); }, true);
}

void TIntlMainManager::Loaded() {
  TIntlTranslatManager::Loaded();
  if (!IntlApplicationManager) IntlApplicationManager = this;
  if (FStreamedLanguages) {
    TIntlLanguagesList *streamed = FStreamedLanguages;
    FStreamedLanguages = nullptr;
    auto report = [](const TIntlLanguage *l) {
      IntlHost().ShowInformation("The language named '" + l->LanguageName + "' with IdStr = '" +
                                 LanguageIdToIdStr(l->LanguageId) + "' no longer exist");
    };
    for (int i = streamed->Count() - 1; i >= 0; --i) {
      TIntlLanguage *s = streamed->GetItem(i);
      const int byId = IntlLanguages->IndexOfId(s->LanguageId);
      if (byId >= 0 && byId == IntlLanguages->IndexOfName(s->LanguageName)) continue;
      for (int g = IntlLanguages->Count() - 1; g >= 0; --g) {
        TIntlLanguage *l = IntlLanguages->GetItem(g);
        if (l->LanguageId == s->LanguageId || AnsiCompareText(l->LanguageName, s->LanguageName) == 0) {
          report(l);
          delete l;
        }
      }
      report(s);
      delete s;
    }
    for (int g = IntlLanguages->Count() - 1; g >= 0; --g) {
      TIntlLanguage *l = IntlLanguages->GetItem(g);
      if (streamed->IndexOfId(l->LanguageId) < 0) {
        report(l);
        delete l;
      }
    }
    delete streamed;
    IntlLanguages->ClampCurrent();
    RefreshLanguageControls();
  }
  if (!IntlHost().MainForm()) SelectStartLanguage();
  if (gNoFormHooked && FOwnerForm) {
    if (const TPropInfo *onShow = FOwnerForm->ClassInfo().FindProp("OnShow")) {
      FSavedOnShow = GetMethodProp(FOwnerForm, *onShow);
      SetMethodProp(FOwnerForm, *onShow, TMethod{MethodCode<&TIntlMainManager::MainFormShow, TObject *>(), this});
      gNoFormHooked = false;
    }
  }
  RefreshLanguageControls();
}

void TIntlMainManager::MainFormShow(TObject *Sender) {
  if (FLocalization) return;
  if (IntlLanguages) IntlLanguages->ReadForms();
  if (!FOwnerForm) return;
  const TPropInfo *onShow = FOwnerForm->ClassInfo().FindProp("OnShow");
  if (!onShow) return;
  SetMethodProp(FOwnerForm, *onShow, FSavedOnShow);
  if (FSavedOnShow.Code) {
    TNotifyEvent saved;
    saved.SetMethod(FSavedOnShow);
    saved(Sender);
  }
}

void TIntlMainManager::SelectStartLanguage() {
  if (FLocalization) {
    for (int i = IntlLanguages->Count() - 1; i >= 0; --i)
      if (IntlLanguages->GetItem(i)->LanguageId != FStoredLanguage) delete IntlLanguages->GetItem(i);
    IntlLanguages->ClampCurrent();
    return;
  }
  int start = IntlLanguages->GetCurrentId();
  if (!Registry.empty())
    start = StartLanguageFromRegistry();
  else if (!IniFile.empty())
    start = StartLanguageFromIniFile();
  DoIntlDefineLanguages(start);
  IntlLanguages->SetCurrentId(start);
}

int TIntlMainManager::StartLanguageFrom(TCustomIniFile &File, bool Registry) {
  TStringList names;
  File.ReadSection("Languages", names);
  for (int i = 0; i < names.Count(); ++i)
    if (!SameText(names[i], "CurrentId")) {
      if (Registry)
        LoadLanguageFromRegistry(static_cast<TRegIniFile &>(File), names[i]);
      else
        LoadLanguageFromIniFile(File, names[i]);
    }
  // An entry that is no number keeps the design language.
  return StrToIntDef(Trim(File.ReadString("Languages", "CurrentId", "10")), DesignLanguageId);
}

int TIntlMainManager::StartLanguageFromIniFile() {
  TIniFile file(IniFile);
  return StartLanguageFrom(file, false);
}

int TIntlMainManager::StartLanguageFromRegistry() {
  TRegIniFile reg(Registry);
  return StartLanguageFrom(reg, true);
}

void TIntlMainManager::DoIntlDefineLanguages(int &CurrentLanguage) {
  if (OnIntlDefineLanguages) OnIntlDefineLanguages(this, CurrentLanguage);
}

TIntlTranslatManager *FindIntlManager(TComponent *Component) {
  for (TComponent *c = Component; c; c = c->Owner()) {
    if (!IsFormOrDataModule(c)) continue;
    for (int i = 0; i < c->ComponentCount(); ++i)
      if (auto *m = dynamic_cast<TIntlTranslatManager *>(c->Components(i))) return m;
  }
  return nullptr;
}

TIntlTranslatManager *GetIntlManager(TComponent *Component) {
  TIntlTranslatManager *m = FindIntlManager(Component);
  return m ? m : IntlDefaultManager;
}

int GetControlLanguageId(TComponent *Control) {
  TIntlTranslatManager *m = FindIntlManager(Control);
  if (m && m->FLanguageId != CurrentLanguageRequest) return m->FLanguageId;
  return IntlLanguages ? IntlLanguages->GetCurrentId() : DesignLanguageId;
}
