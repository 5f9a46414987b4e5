#include "Classes.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

// ===========================================================================
// Type information
// ===========================================================================

TTypeInfo MakeIntegerType(const char *name, int64_t minValue, int64_t maxValue, TOrdType ot) {
  TTypeInfo t;
  t.Kind = tkInteger;
  t.Name = name;
  t.MinValue = minValue;
  t.MaxValue = maxValue;
  t.OrdType = ot;
  return t;
}

TTypeInfo MakeEnumType(const char *name, std::vector<AnsiString> names) {
  TTypeInfo t;
  t.Kind = tkEnumeration;
  t.Name = name;
  t.MinValue = 0;
  t.MaxValue = static_cast<int64_t>(names.size()) - 1;
  t.OrdType = names.size() <= 256 ? otUByte : otUWord;
  t.EnumNames = std::move(names);
  return t;
}

TTypeInfo MakeSetType(const char *name, const TTypeInfo &elementType) {
  TTypeInfo t;
  t.Kind = tkSet;
  t.Name = name;
  t.CompType = &elementType;
  t.OrdType = otULong;
  return t;
}

const TTypeInfo &TypeInfoInteger() {
  static const TTypeInfo t = MakeIntegerType("Integer");
  return t;
}
const TTypeInfo &TypeInfoCardinal() {
  static const TTypeInfo t = MakeIntegerType("Cardinal", 0, UINT32_MAX, otULong);
  return t;
}
const TTypeInfo &TypeInfoWord() {
  static const TTypeInfo t = MakeIntegerType("Word", 0, 65535, otUWord);
  return t;
}
const TTypeInfo &TypeInfoSmallInt() {
  static const TTypeInfo t = MakeIntegerType("SmallInt", -32768, 32767, otSWord);
  return t;
}
const TTypeInfo &TypeInfoByte() {
  static const TTypeInfo t = MakeIntegerType("Byte", 0, 255, otUByte);
  return t;
}
const TTypeInfo &TypeInfoShortInt() {
  static const TTypeInfo t = MakeIntegerType("ShortInt", -128, 127, otSByte);
  return t;
}
const TTypeInfo &TypeInfoChar() {
  static const TTypeInfo t = [] {
    TTypeInfo r;
    r.Kind = tkChar;
    r.Name = "Char";
    r.MinValue = 0;
    r.MaxValue = 255;
    r.OrdType = otUByte;
    return r;
  }();
  return t;
}
const TTypeInfo &TypeInfoBoolean() {
  static const TTypeInfo t = MakeEnumType("Boolean", {"False", "True"});
  return t;
}
static TTypeInfo MakeFloat(const char *name, TFloatType ft) {
  TTypeInfo r;
  r.Kind = tkFloat;
  r.Name = name;
  r.FloatType = ft;
  return r;
}
const TTypeInfo &TypeInfoSingle() {
  static const TTypeInfo t = MakeFloat("Single", ftSingle);
  return t;
}
const TTypeInfo &TypeInfoDouble() {
  static const TTypeInfo t = MakeFloat("Double", ftDouble);
  return t;
}
const TTypeInfo &TypeInfoExtended() {
  static const TTypeInfo t = MakeFloat("Extended", ftExtended);
  return t;
}
const TTypeInfo &TypeInfoAnsiString() {
  static const TTypeInfo t = [] {
    TTypeInfo r;
    r.Kind = tkLString;
    r.Name = "AnsiString";
    return r;
  }();
  return t;
}

// Interned types live in node-stable containers guarded by a mutex.
static std::mutex gTypeMutex;

const TTypeInfo &TypeInfoMethod(const char *name) {
  static std::map<AnsiString, TTypeInfo> types;
  std::lock_guard<std::mutex> lock(gTypeMutex);
  auto it = types.find(name);
  if (it == types.end()) {
    TTypeInfo r;
    r.Kind = tkMethod;
    r.Name = name;
    it = types.emplace(name, std::move(r)).first;
  }
  return it->second;
}

const TTypeInfo &TypeInfoShortString(int capacity) {
  static std::map<int, TTypeInfo> types;
  std::lock_guard<std::mutex> lock(gTypeMutex);
  auto it = types.find(capacity);
  if (it == types.end()) {
    TTypeInfo r;
    r.Kind = tkString;
    r.Name = capacity == 255 ? "ShortString" : "String[" + IntToStr(capacity) + "]";
    r.MaxLength = capacity;
    it = types.emplace(capacity, std::move(r)).first;
  }
  return it->second;
}

AnsiString GetEnumName(const TTypeInfo &type, int64_t value) {
  if (value < 0 || value >= static_cast<int64_t>(type.EnumNames.size())) return AnsiString();
  return type.EnumNames[static_cast<size_t>(value)];
}

int GetEnumValue(const TTypeInfo &type, const AnsiString &name) {
  for (size_t i = 0; i < type.EnumNames.size(); ++i)
    if (SameText(type.EnumNames[i], name)) return static_cast<int>(i);
  return -1;
}

// ===========================================================================
// Class information
// ===========================================================================

const TPropInfo *TClassInfo::FindProp(const AnsiString &name) const {
  for (const auto &p : Props)
    if (SameText(p.Name, name)) return &p;
  return nullptr;
}

const TPropInfo *TClassInfo::PropByIndex(int index) const {
  if (index < 0 || index >= PropCount()) return nullptr;
  return &Props[static_cast<size_t>(index)];
}

bool TClassInfo::InheritsFrom(const TClassInfo *other) const {
  for (const TClassInfo *c = this; c; c = c->Parent)
    if (c == other) return true;
  return false;
}

bool TClassInfo::InheritsFrom(const AnsiString &className) const {
  for (const TClassInfo *c = this; c; c = c->Parent)
    if (SameText(c->ClassName, className)) return true;
  return false;
}

AnsiString TClassInfo::MethodName(const void *code) const {
  if (!code) return AnsiString();
  for (const auto &m : Methods)
    if (m.Code == code) return m.Name;
  return AnsiString();
}

const void *TClassInfo::MethodAddress(const AnsiString &name) const {
  for (const auto &m : Methods)
    if (SameText(m.Name, name)) return m.Code;
  return nullptr;
}

static std::mutex gClassMutex;
static std::map<AnsiString, const TClassInfo *> &ClassRegistry() {
  static std::map<AnsiString, const TClassInfo *> reg;
  return reg;
}

void RegisterClassInfo(const TClassInfo &ci) {
  std::lock_guard<std::mutex> lock(gClassMutex);
  ClassRegistry()[UpperCase(ci.ClassName)] = &ci;
}

const TClassInfo *FindClassInfo(const AnsiString &className) {
  std::lock_guard<std::mutex> lock(gClassMutex);
  auto it = ClassRegistry().find(UpperCase(className));
  return it == ClassRegistry().end() ? nullptr : it->second;
}

const TClassInfo &detail::FinishClassInfo(TClassInfo ci) {
  // Class information lives as long as the program.
  static std::deque<TClassInfo> store;
  static std::mutex m;
  TClassInfo *p;
  {
    std::lock_guard<std::mutex> lock(m);
    store.push_back(std::move(ci));
    p = &store.back();
  }
  p->Type.ClassType = p;
  RegisterClassInfo(*p);
  return *p;
}

const TPropInfo *GetPropInfo(const TObject *obj, const AnsiString &name) {
  return obj ? obj->ClassInfo().FindProp(name) : nullptr;
}

std::vector<const TPropInfo *> GetPropList(const TClassInfo &ci) {
  std::vector<const TPropInfo *> r;
  r.reserve(ci.Props.size());
  for (const auto &p : ci.Props) r.push_back(&p);
  return r;
}

int64_t GetOrdProp(const TObject *obj, const TPropInfo &p) {
  TPropValue v = p.Getter(obj);
  if (auto *i = std::get_if<int64_t>(&v)) return *i;
  throw EPropertyError("Invalid property type: " + p.Name);
}

void SetPropValue(TObject *obj, const TPropInfo &p, const TPropValue &v) {
  if (!p.Setter) throw EPropertyError("Property " + p.Name + " is read-only");
  p.Setter(obj, v);
}

void SetOrdProp(TObject *obj, const TPropInfo &p, int64_t v) { SetPropValue(obj, p, v); }

double GetFloatProp(const TObject *obj, const TPropInfo &p) {
  TPropValue v = p.Getter(obj);
  if (auto *d = std::get_if<double>(&v)) return *d;
  throw EPropertyError("Invalid property type: " + p.Name);
}

void SetFloatProp(TObject *obj, const TPropInfo &p, double v) { SetPropValue(obj, p, v); }

AnsiString GetStrProp(const TObject *obj, const TPropInfo &p) {
  TPropValue v = p.Getter(obj);
  if (auto *s = std::get_if<AnsiString>(&v)) return *s;
  throw EPropertyError("Invalid property type: " + p.Name);
}

void SetStrProp(TObject *obj, const TPropInfo &p, const AnsiString &v) {
  AnsiString s = v;
  if (p.PropType && p.PropType->Kind == tkString &&
      static_cast<int>(s.size()) > p.PropType->MaxLength)
    s.resize(static_cast<size_t>(p.PropType->MaxLength));
  SetPropValue(obj, p, s);
}

TObject *GetObjectProp(const TObject *obj, const TPropInfo &p) {
  TPropValue v = p.Getter(obj);
  if (auto *o = std::get_if<TObject *>(&v)) return *o;
  throw EPropertyError("Invalid property type: " + p.Name);
}

void SetObjectProp(TObject *obj, const TPropInfo &p, TObject *v) { SetPropValue(obj, p, v); }

TMethod GetMethodProp(const TObject *obj, const TPropInfo &p) {
  TPropValue v = p.Getter(obj);
  if (auto *m = std::get_if<TMethod>(&v)) return *m;
  throw EPropertyError("Invalid property type: " + p.Name);
}

void SetMethodProp(TObject *obj, const TPropInfo &p, const TMethod &v) { SetPropValue(obj, p, v); }

// ===========================================================================
// TObject, TPersistent
// ===========================================================================

const TClassInfo &TObject::StaticClassInfo() {
  static const TClassInfo &ci = detail::FinishClassInfo([] {
    TClassInfo c;
    c.ClassName = "TObject";
    c.Type.Kind = tkClass;
    c.Type.Name = "TObject";
    return c;
  }());
  return ci;
}

RIZU_DEFINE_CLASS(TPersistent,
                  TClassBuilder<TPersistent>("TPersistent", &TObject::StaticClassInfo()).Build())

void TPersistent::Assign(TPersistent *source) {
  if (source) {
    source->AssignTo(this);
    return;
  }
  AssignTo(this);  // reports the failure below with our own class name
}

void TPersistent::AssignTo(TPersistent *dest) {
  AnsiString src = ClassName();
  throw EConvertError("Cannot assign a " + src + " to a " +
                      (dest ? dest->ClassName() : AnsiString("nil")));
}

// ===========================================================================
// TComponent
// ===========================================================================

RIZU_DEFINE_CLASS(TComponent,
                  TClassBuilder<TComponent>("TComponent", &TPersistent::StaticClassInfo())
                      .Prop("Name", TypeInfoAnsiString(), &TComponent::Name, &TComponent::SetName)
                      .Prop("Tag", TypeInfoInteger(), &TComponent::Tag, &TComponent::SetTag, 0)
                      .Build())

TComponent::TComponent(TComponent *owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Tell everyone who asked, then free what we own.
  std::vector<TComponent *> notifies;
  notifies.swap(FFreeNotifies);
  for (TComponent *c : notifies) {
    auto &back = c->FFreeNotifies;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    c->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

static bool IsValidIdent(const AnsiString &s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

void TComponent::SetName(const AnsiString &name) {
  if (name == FName) return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError("\"" + name + "\" is not a valid component name");
  if (FOwner && !name.empty()) {
    TComponent *other = FOwner->FindComponent(name);
    if (other && other != this)
      throw EComponentError("A component named " + name + " already exists");
  }
  FName = name;
}

TComponent *TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) RaiseListIndexError(index);
  return FComponents[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto &v = FOwner->FComponents;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

TComponent *TComponent::FindComponent(const AnsiString &name) const {
  if (name.empty()) return nullptr;
  for (TComponent *c : FComponents)
    if (SameText(c->FName, name)) return c;
  return nullptr;
}

TComponent *TComponent::FindComponentUp(const AnsiString &name) const {
  for (const TComponent *o = this; o; o = o->FOwner)
    if (TComponent *c = o->FindComponent(name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent *c) {
  if (!c || c->FOwner == this) return;
  if (!c->FName.empty() && FindComponent(c->FName))
    throw EComponentError("A component named " + c->FName + " already exists");
  if (c->FOwner) c->FOwner->RemoveComponent(c);
  FComponents.push_back(c);
  c->FOwner = this;
  Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent *c) {
  auto it = std::find(FComponents.begin(), FComponents.end(), c);
  if (it == FComponents.end()) return;
  FComponents.erase(it);
  c->FOwner = nullptr;
  Notification(c, opRemove);
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent *c = FComponents.back();
    FComponents.pop_back();
    c->FOwner = nullptr;
    Notification(c, opRemove);
    delete c;
  }
}

void TComponent::SetLoading(bool on) {
  if (on)
    FState |= csLoading;
  else
    FState &= ~csLoading;
}

void TComponent::Loaded() { FState &= ~csLoading; }

void TComponent::FreeNotification(TComponent *c) {
  if (!c || c == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), c) == FFreeNotifies.end())
    FFreeNotifies.push_back(c);
  if (std::find(c->FFreeNotifies.begin(), c->FFreeNotifies.end(), this) == c->FFreeNotifies.end())
    c->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent *c) {
  if (!c) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), c), FFreeNotifies.end());
  c->FFreeNotifies.erase(std::remove(c->FFreeNotifies.begin(), c->FFreeNotifies.end(), this),
                         c->FFreeNotifies.end());
}

void TComponent::Notification(TComponent *c, TOperation op) {
  // Owned components hear about removals too, so that their references to
  // the removed component are cleared.
  if (op == opRemove)
    for (TComponent *o : std::vector<TComponent *>(FComponents))
      if (o != c) o->Notification(c, op);
}

void LoadedTree(TComponent *c) {
  if (!c) return;
  for (int i = 0; i < c->ComponentCount(); ++i) LoadedTree(c->Components(i));
  c->Loaded();
}

// ===========================================================================
// TStrings
// ===========================================================================

RIZU_DEFINE_CLASS(TStrings,
                  TClassBuilder<TStrings>("TStrings", &TPersistent::StaticClassInfo()).Build())

void TStrings::Error(int index) const { throw EStringListError("List index out of bounds (" + IntToStr(index) + ")"); }

void TStrings::Put(int index, const AnsiString &s) {
  TObject *o = GetObject(index);
  Delete(index);
  Insert(index, s);
  PutObject(index, o);
}

TObject *TStrings::GetObject(int) const { return nullptr; }
void TStrings::PutObject(int, TObject *) {}

int TStrings::Add(const AnsiString &s) {
  int n = Count();
  Insert(n, s);
  return n;
}

int TStrings::AddObject(const AnsiString &s, TObject *obj) {
  int i = Add(s);
  PutObject(i, obj);
  return i;
}

int TStrings::IndexOf(const AnsiString &s) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Get(i), s)) return i;
  return -1;
}

int TStrings::IndexOfName(const AnsiString &name) const {
  for (int i = 0; i < Count(); ++i) {
    AnsiString s = Get(i);
    size_t p = s.find('=');
    if (p != AnsiString::npos && SameText(s.substr(0, p), name)) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(TObject *obj) const {
  for (int i = 0; i < Count(); ++i)
    if (GetObject(i) == obj) return i;
  return -1;
}

void TStrings::Move(int cur, int to) {
  if (cur == to) return;
  AnsiString s = Get(cur);
  TObject *o = GetObject(cur);
  BeginUpdate();
  Delete(cur);
  Insert(to, s);
  PutObject(to, o);
  EndUpdate();
}

void TStrings::Exchange(int a, int b) {
  AnsiString sa = Get(a), sb = Get(b);
  TObject *oa = GetObject(a), *ob = GetObject(b);
  BeginUpdate();
  Put(a, sb);
  PutObject(a, ob);
  Put(b, sa);
  PutObject(b, oa);
  EndUpdate();
}

AnsiString TStrings::Names(int index) const {
  AnsiString s = Get(index);
  size_t p = s.find('=');
  return p == AnsiString::npos ? AnsiString() : s.substr(0, p);
}

AnsiString TStrings::Values(const AnsiString &name) const {
  int i = IndexOfName(name);
  return i < 0 ? AnsiString() : ValueFromIndex(i);
}

AnsiString TStrings::ValueFromIndex(int index) const {
  AnsiString s = Get(index);
  size_t p = s.find('=');
  return p == AnsiString::npos ? AnsiString() : s.substr(p + 1);
}

void TStrings::SetValue(const AnsiString &name, const AnsiString &value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  if (i < 0)
    Add(name + "=" + value);
  else
    Put(i, name + "=" + value);
}

AnsiString TStrings::GetText() const {
  AnsiString r;
  for (int i = 0; i < Count(); ++i) {
    r += Get(i);
    r += "\r\n";
  }
  return r;
}

void TStrings::SetText(const AnsiString &text) {
  BeginUpdate();
  Clear();
  size_t i = 0, n = text.size();
  while (i < n) {
    size_t j = i;
    while (j < n && text[j] != '\r' && text[j] != '\n') ++j;
    Add(text.substr(i, j - i));
    if (j < n && text[j] == '\r') ++j;
    if (j < n && text[j] == '\n') ++j;
    i = j;
  }
  EndUpdate();
}

AnsiString TStrings::CommaText() const {
  AnsiString r;
  for (int i = 0; i < Count(); ++i) {
    if (i) r += ',';
    AnsiString s = Get(i);
    bool quote = s.empty() || s.find_first_of(" ,\"") != AnsiString::npos;
    for (unsigned char c : s)
      if (c < ' ') quote = true;
    if (quote) {
      r += '"';
      for (char c : s) {
        if (c == '"') r += '"';
        r += c;
      }
      r += '"';
    } else {
      r += s;
    }
  }
  return r;
}

void TStrings::SetCommaText(const AnsiString &text) {
  BeginUpdate();
  Clear();
  size_t i = 0, n = text.size();
  auto skipBlanks = [&] {
    while (i < n && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  };
  skipBlanks();
  while (i < n) {
    AnsiString item;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < n && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ') item += text[i++];
    }
    Add(item);
    skipBlanks();
    if (i < n && text[i] == ',') {
      ++i;
      skipBlanks();
      if (i >= n) Add(AnsiString());
    }
  }
  EndUpdate();
}

void TStrings::AddStrings(const TStrings &other) {
  BeginUpdate();
  for (int i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.GetObject(i));
  EndUpdate();
}

void TStrings::Assign(TPersistent *source) {
  if (auto *s = dynamic_cast<TStrings *>(source)) {
    if (s == this) return;
    BeginUpdate();
    Clear();
    AddStrings(*s);
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

bool TStrings::Equals(const TStrings &other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

void TStrings::BeginUpdate() {
  if (FUpdateCount++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::LoadFromFile(const AnsiString &fileName) {
  std::ifstream f(fileName, std::ios::binary);
  if (!f) throw EFOpenError("Cannot open file \"" + fileName + "\"");
  std::ostringstream ss;
  ss << f.rdbuf();
  SetText(ss.str());
}

void TStrings::SaveToFile(const AnsiString &fileName) const {
  std::ofstream f(fileName, std::ios::binary | std::ios::trunc);
  if (!f) throw EFOpenError("Cannot create file \"" + fileName + "\"");
  AnsiString t = GetText();
  f.write(t.data(), static_cast<std::streamsize>(t.size()));
  if (!f) throw EWriteError("Stream write error");
}

// ===========================================================================
// TStringList
// ===========================================================================

RIZU_DEFINE_CLASS(TStringList,
                  TClassBuilder<TStringList>("TStringList", &TStrings::StaticClassInfo()).Build())

TStringList::~TStringList() {
  OnChange.Clear();
  OnChanging.Clear();
  if (FOwnsObjects)
    for (auto &it : FItems) delete it.Obj;
}

AnsiString TStringList::Get(int index) const {
  if (index < 0 || index >= Count()) Error(index);
  return FItems[static_cast<size_t>(index)].S;
}

void TStringList::Put(int index, const AnsiString &s) {
  if (FSorted) throw EStringListError("Operation not allowed on sorted list");
  if (index < 0 || index >= Count()) Error(index);
  Changing();
  FItems[static_cast<size_t>(index)].S = s;
  Changed();
}

TObject *TStringList::GetObject(int index) const {
  if (index < 0 || index >= Count()) Error(index);
  return FItems[static_cast<size_t>(index)].Obj;
}

void TStringList::PutObject(int index, TObject *obj) {
  if (index < 0 || index >= Count()) Error(index);
  Changing();
  FItems[static_cast<size_t>(index)].Obj = obj;
  Changed();
}

void TStringList::Insert(int index, const AnsiString &s) {
  if (FSorted) throw EStringListError("Operation not allowed on sorted list");
  if (index < 0 || index > Count()) Error(index);
  Changing();
  FItems.insert(FItems.begin() + index, Item{s, nullptr});
  Changed();
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) Error(index);
  Changing();
  TObject *o = FItems[static_cast<size_t>(index)].Obj;
  FItems.erase(FItems.begin() + index);
  if (FOwnsObjects) delete o;
  Changed();
}

void TStringList::Clear() {
  if (FItems.empty()) return;
  Changing();
  if (FOwnsObjects)
    for (auto &it : FItems) delete it.Obj;
  FItems.clear();
  Changed();
}

int TStringList::Add(const AnsiString &s) {
  if (!FSorted) {
    int n = Count();
    Insert(n, s);
    return n;
  }
  int index;
  if (Find(s, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) throw EStringListError("String list does not allow duplicates");
  }
  Changing();
  FItems.insert(FItems.begin() + index, Item{s, nullptr});
  Changed();
  return index;
}

int TStringList::IndexOf(const AnsiString &s) const {
  if (!FSorted) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

bool TStringList::Find(const AnsiString &s, int &index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = AnsiCompareText(FItems[static_cast<size_t>(mid)].S, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (FDuplicates != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  Changing();
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const Item &a, const Item &b) { return AnsiCompareText(a.S, b.S) < 0; });
  Changed();
}

void TStringList::SetSorted(bool on) {
  if (on == FSorted) return;
  if (on) Sort();
  FSorted = on;
}

void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

// ===========================================================================
// Collections
// ===========================================================================

RIZU_DEFINE_CLASS(TCollectionItem,
                  TClassBuilder<TCollectionItem>("TCollectionItem", &TPersistent::StaticClassInfo())
                      .Build())
RIZU_DEFINE_CLASS(TCollection,
                  TClassBuilder<TCollection>("TCollection", &TPersistent::StaticClassInfo()).Build())

TCollectionItem::TCollectionItem(TCollection *collection) {
  if (collection) collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  auto &v = FCollection->FItems;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TCollectionItem::SetIndex(int index) {
  int cur = Index();
  if (cur < 0 || index == cur) return;
  auto &v = FCollection->FItems;
  if (index < 0 || index >= static_cast<int>(v.size())) RaiseListIndexError(index);
  v.erase(v.begin() + cur);
  v.insert(v.begin() + index, this);
  FCollection->Update(nullptr);
}

TCollection::TCollection(const TClassInfo &itemClass, ItemFactory factory)
    : FItemClass(&itemClass), FFactory(std::move(factory)) {}

TCollection::~TCollection() {
  OnChange.Clear();
  FUpdateCount = 1;
  Clear();
}

TCollectionItem *TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)];
}

TCollectionItem *TCollection::Add() { return FFactory(this); }

TCollectionItem *TCollection::Insert(int index) {
  TCollectionItem *item = Add();
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int index) { delete Items(index); }

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  while (!FItems.empty()) delete FItems.back();
  EndUpdate();
}

void TCollection::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Update(nullptr);
}

void TCollection::Assign(TPersistent *source) {
  auto *src = dynamic_cast<TCollection *>(source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  BeginUpdate();
  Clear();
  for (TCollectionItem *it : src->FItems) Add()->Assign(it);
  EndUpdate();
}

void TCollection::Update(TCollectionItem *) {
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

void TCollection::InsertItem(TCollectionItem *item) {
  FItems.push_back(item);
  item->FCollection = this;
  Update(nullptr);
}

void TCollection::RemoveItem(TCollectionItem *item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FCollection = nullptr;
  Update(nullptr);
}
