// The localisation engine: languages with their locale data, the one global
// list of languages and its current language, the switch of every form,
// the translation managers that forms carry, the info trees that record
// what a language translates, and the translation of one form from the
// language resources. Display-free: what needs the widget layer (the
// screen's forms, the help file, the hourglass) is reached through
// IIntlHost, which intl/gui installs.
#pragma once

#include "Classes.h"
#include "FormStreams.h"
#include "Resources.h"
#include "SysUtils.h"
#include "Types.h"

#include <bitset>
#include <memory>
#include <vector>

class TCustomIniFile;
class TRegIniFile;
class TIntlLanguage;
class TIntlLanguagesList;
class TIntlPersistentInfo;
class TIntlTranslatManager;
class TIntlMainManager;

RIZU_DECLARE_EXCEPTION(ETolmarin, Exception)

// ---------------------------------------------------------------------------
// Language ids
// ---------------------------------------------------------------------------

// The forms' own design language; "follow the current language".
constexpr int DesignLanguageId = 10;
constexpr int CurrentLanguageRequest = -2;

// "DFM" gives 10, "" gives -2, otherwise the first two characters (upper
// case) as low and high byte.
int IdStrToLanguageId(const AnsiString &IdStr);
// Bit 7 cleared first; 10 gives "dfm", anything else its two characters.
AnsiString LanguageIdToIdStr(int Id);
// The named resource type of an id: "EN_TOLMARIN" for a data id,
// "EN__TOLMARIN" for an info id (lower-case letters), "" for 10.
AnsiString NamedResourceType(int Id);

// ---------------------------------------------------------------------------
// What the engine needs of the widget layer
// ---------------------------------------------------------------------------
class IIntlHost {
public:
  virtual ~IIntlHost() = default;
  // The screen's data modules and forms in its order, and the main form.
  virtual std::vector<TComponent *> DataModules() { return {}; }
  virtual std::vector<TComponent *> Forms() { return {}; }
  virtual TComponent *MainForm() { return nullptr; }
  virtual void SetHelpFile(const AnsiString &) {}
  // Around one form's re-translation: the hourglass and the update lock.
  virtual void BeginTranslate(TComponent *) {}
  virtual void EndTranslate(TComponent *) {}
  virtual void ShowInformation(const AnsiString &) {}
  // After a language's locale has been applied (the host's own catalogues
  // and dialog texts follow it).
  virtual void LocaleApplied(const TIntlLanguage &) {}
};
void SetIntlHost(IIntlHost *Host);  // nil: the display-free default
IIntlHost &IntlHost();

// Diagnostics of values and forms that a switch passed over.
std::vector<AnsiString> &IntlDiagnostics();
void IntlDiagnostic(const AnsiString &Text);

// True for a form or data module (by class name, so without the widget layer).
bool IsFormOrDataModule(const TComponent *Component);
// Raises ETolmarin for nil or for a component that is neither.
void CheckFormOrDataModule(const AnsiString &Caller, const TComponent *Component);

// ---------------------------------------------------------------------------
// Info trees
// ---------------------------------------------------------------------------

// One node: the properties of one object (a form, a component, or a
// sub-object such as a font, a string list, a collection or its item) that
// a language translates, with nodes for the sub-objects that have marks.
class TIntlPersistentInfo {
public:
  explicit TIntlPersistentInfo(TObject *Instance = nullptr, TIntlPersistentInfo *Parent = nullptr)
      : FParent(Parent), FInstance(Instance) {}
  TIntlPersistentInfo *FParent;
  TObject *FInstance;
  std::bitset<256> FMarked;
  std::vector<std::unique_ptr<TIntlPersistentInfo>> FChildren;

  TIntlPersistentInfo *FindChild(const TObject *Object) const;
  TIntlPersistentInfo *AddChild(TObject *Object);
  TIntlPersistentInfo *FindOrAddChild(TObject *Object);
  // Marks a (dotted) property path; stops at a name that is no published property.
  void MarkPath(const AnsiString &Path);
  // The node and property the (dotted) path names, or nil.
  TIntlPersistentInfo *FindNode(const AnsiString &Path, const TPropInfo *&Prop);
  bool IsMarked(const TPropInfo *Prop, bool Deep) const;
  bool IsTranslated(const AnsiString &Path, bool Deep);
  // What this tree marks and Other does not; nil when nothing.
  std::unique_ptr<TIntlPersistentInfo> Difference(const TIntlPersistentInfo *Other) const;
  std::unique_ptr<TIntlPersistentInfo> Clone() const;
  // Drops every node of Object and below (a sub-component freed).
  bool Empty() const { return FMarked.none() && FChildren.empty(); }
};

// The language each form shows.
class TFormInfos {
public:
  int GetLanguageId(const TComponent *Form) const;  // 10 without entry
  int GetLanguageIndex(const TComponent *Form) const;
  void SetLanguage(TComponent *Form, int Index);
  void Remove(const TComponent *Form);
  size_t Count() const { return FEntries.size(); }

private:
  struct Entry {
    const TComponent *Form;
    int LanguageId;
  };
  std::vector<Entry> FEntries;
};

// ---------------------------------------------------------------------------
// Languages
// ---------------------------------------------------------------------------

class TIntlLanguage : public TCollectionItem {
  RIZU_CLASS(TIntlLanguage)
public:
  explicit TIntlLanguage(TCollection *Collection);
  ~TIntlLanguage() override;

  AnsiString HelpFile;
  int LanguageId = DesignLanguageId;
  AnsiString LanguageName;
  TFormatSettings Locale;
  // Yes, No, OK, Cancel, Abort, Retry, Ignore, All, Help.
  AnsiString MsgDlgBtn[9];
  // Warning, Error, Information, Confirmation.
  AnsiString MsgDlgType[4];

  AnsiString ModuleName() const { return FModuleName; }
  // A name ending in ".DLL" loads that language library; raises
  // EResNotFound when it cannot (the name is kept, without library).
  void SetModuleName(const AnsiString &Name);
  TResourceModule *Library() const { return FLibrary.get(); }

  void ApplyLocale() const;
  // The reverse: the process-wide format settings into this language.
  void TakeLocale();
  void LoadFromIniFile(TCustomIniFile &IniFile);
  void LoadFromRegistry(TRegIniFile &RegIniFile);
  void SaveToIniFile(TCustomIniFile &IniFile) const;
  void SaveToRegistry(TRegIniFile &RegIniFile) const;

  bool RegisterForm(TComponent *Form);
  void UnregisterForm(TComponent *Form);
  void DropForm(const TComponent *Form);
  TIntlPersistentInfo *FindFormInfo(const TComponent *Form) const;
  // The form's root node, registering the form and reading its infos first.
  TIntlPersistentInfo *FormInfo(TComponent *Form);
  void ReadInfo(TReader &Reader, TComponent *Form, int Kind);
  void ReadInfoResource(TComponent *Form, const TClassInfo &Class);
  void ReadClassInfos(TComponent *Form, const TClassInfo &Class);
  // The module the language's resources live in (nil for a resource file).
  const TResourceModule *Module() const;

private:
  AnsiString FModuleName;
  std::unique_ptr<TLibraryModule> FLibrary;
  std::vector<std::unique_ptr<TIntlPersistentInfo>> FForms;
};

class TIntlLanguagesList : public TCollection {
  RIZU_CLASS(TIntlLanguagesList)
public:
  TIntlLanguagesList();
  TIntlLanguage *GetItem(int Index) const;  // EListError out of range
  TIntlLanguage *AddLanguage() { return static_cast<TIntlLanguage *>(Add()); }
  int IndexOfId(int Id) const;
  int IndexOfName(const AnsiString &Name) const;
  int Current() const { return FCurrent; }
  TIntlLanguage *CurrentLanguage() const;
  void SetCurrent(int Index);
  void SetCurrentId(int Id) { SetCurrent(IndexOfId(Id)); }
  int GetCurrentId() const;
  bool RegisterForm(TComponent *Form);
  void UnregisterForm(TComponent *Form);
  void ReadForms();
  void ReadInfos(TComponent *Form);
  void RegisterAndReadInfos(TComponent *Form);
  // Forgets a form that is being freed (its class is no longer known then).
  void DropForm(const TComponent *Form);
  // Keeps the current index inside the list after items went.
  void ClampCurrent();
  int FCurrent = 0;

protected:
  void Update(TCollectionItem *Item) override;
};

// The global list, the default manager and the first main manager.
extern TIntlLanguagesList *IntlLanguages;
extern TIntlTranslatManager *IntlDefaultManager;
extern TIntlMainManager *IntlApplicationManager;
extern TFormInfos *IntlFormInfos;
extern TIntlLanguage *IntlSystemLanguage;

// Creates the engine's globals (once); IntlDone frees them.
void IntlInit();
void IntlDone();

TIntlLanguage *AddLanguage(const AnsiString &ModuleName, const AnsiString &LanguageName, int Id);
void ClearLanguages();
void LoadLanguageFromIniFile(TCustomIniFile &IniFile, const AnsiString &Name);
void LoadLanguageFromRegistry(TRegIniFile &RegIniFile, const AnsiString &Name);

// The language controls that show the list; they register themselves.
class IIntlLanguageControl {
public:
  virtual ~IIntlLanguageControl() = default;
  virtual void FillItems() = 0;
};
void AddLanguageControl(IIntlLanguageControl *Control);
void RemoveLanguageControl(IIntlLanguageControl *Control);
void RefreshLanguageControls();

// ---------------------------------------------------------------------------
// Managers
// ---------------------------------------------------------------------------

enum TIntlSkip { isProperties, isSubComponents };
using TIntlSkipSet = TSet<TIntlSkip>;
using TIntlComponentEvent = TEvent<TObject *, TComponent *, TIntlSkipSet &>;
using TIntlComponentTranslatedEvent = TEvent<TObject *, TComponent *>;
using TIntlPropertyEvent = TEvent<TObject *, TComponent *, const AnsiString &, bool &>;
using TIntlDefineLanguagesEvent = TEvent<TObject *, int &>;

class TIntlTranslatManager : public TComponent {
  RIZU_CLASS(TIntlTranslatManager)
public:
  explicit TIntlTranslatManager(TComponent *Owner);
  AnsiString LanguageIdStr() const;
  void SetLanguageIdStr(const AnsiString &IdStr);
  int LanguageId() const { return FLanguageId; }
  void SetLanguageId(int Id);
  void Loaded() override;

  TIntlSkipSet DoIntlComponent(TComponent *Instance);
  void DoIntlComponentTranslated(TComponent *Instance);
  bool DoIntlProperty(TComponent *Instance, const AnsiString &Prop);

  TIntlComponentEvent OnIntlComponent;
  TIntlComponentTranslatedEvent OnIntlComponentTranslated;
  TIntlPropertyEvent OnIntlProperty;

  TComponent *FOwnerForm = nullptr;
  int FLanguageId = CurrentLanguageRequest;
  // Set by the stored "Localization" value.
  bool FLocalization = false;

protected:
  void Notification(TComponent *C, TOperation Op) override;
};

class TIntlMainManager : public TIntlTranslatManager {
  RIZU_CLASS(TIntlMainManager)
public:
  explicit TIntlMainManager(TComponent *Owner);
  ~TIntlMainManager() override;
  AnsiString IniFile;
  AnsiString Registry;
  TIntlLanguagesList *GetLanguages();
  void SetLanguages(TIntlLanguagesList *List);
  void DefineProperties(TFiler &Filer) override;
  void Loaded() override;
  void MainFormShow(TObject *Sender);
  void SelectStartLanguage();
  int StartLanguageFromIniFile();
  int StartLanguageFromRegistry();
  void DoIntlDefineLanguages(int &CurrentLanguage);

  TIntlDefineLanguagesEvent OnIntlDefineLanguages;
  int FStoredLanguage = DesignLanguageId;
  TIntlLanguagesList *FStreamedLanguages = nullptr;

private:
  int StartLanguageFrom(TCustomIniFile &File, bool Registry);
  TMethod FSavedOnShow;
};

TIntlTranslatManager *FindIntlManager(TComponent *Component);
TIntlTranslatManager *GetIntlManager(TComponent *Component);
int GetControlLanguageId(TComponent *Control);

// ---------------------------------------------------------------------------
// Translating a form
// ---------------------------------------------------------------------------

void TranslateComponent(TComponent *Component, int Index);
void TranslateComponentTo(TComponent *Component, int LanguageId);
void ReadLanguageResource(TComponent *Component, int Index, TIntlPersistentInfo *Tree);
void IntlReadComponentRes(TComponent *Component, int LanguageId, TIntlPersistentInfo *Tree,
                          const TResourceModule &Module);
void IntlReadComponentResFile(const AnsiString &FileName, TComponent *Component, int LanguageId,
                              TIntlPersistentInfo *Tree);
bool ReadClassResource(const TResourceModule &Module, TComponent *Component, const TClassInfo &Class,
                       TIntlPersistentInfo *Tree, int LanguageId);
// 1 the integer type, 2 the named type, 3 none.
int FindLanguageResource(const TResourceModule &Module, const AnsiString &ClassName, int Id);
// Positions Stream at the first resource of a resource file of type Id and
// narrows it to that resource's data; the kind (0 16-bit layout, 1 32-bit,
// 2 named type, 3 32-bit with the info bit). EInvalidImage for another type
// or sizes the file does not hold.
int ReadResHeader(TMemoryStream &Stream, int Id);

// The class chain below the form and data-module classes, base first.
std::vector<const TClassInfo *> TranslatedClassChain(const TClassInfo &Class);
