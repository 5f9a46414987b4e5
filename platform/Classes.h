// Object model: run-time class information with published-property tables,
// events bound to objects, persistent objects and owned components, string
// lists and collections.
#pragma once

#include "SysUtils.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class TObject;
class TPersistent;
class TComponent;
class TClassInfo;
class TFiler;

// ===========================================================================
// Type information
// ===========================================================================

enum TTypeKind {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,   // short string with a capacity
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,  // long string
  tkVariant
};

enum TOrdType { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
enum TFloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  AnsiString Name;                     // "Integer", "TColor", "TAlign", ...
  TOrdType OrdType = otSLong;          // integer, char, enumeration
  int64_t MinValue = INT32_MIN;        // integer and enumeration bounds
  int64_t MaxValue = INT32_MAX;
  std::vector<AnsiString> EnumNames;   // enumeration: element names by ordinal
  const TTypeInfo *CompType = nullptr; // set: its element enumeration
  TFloatType FloatType = ftDouble;     // float
  int MaxLength = 255;                 // short string capacity
  const TClassInfo *ClassType = nullptr;  // class
};

// Predefined type identities.
const TTypeInfo &TypeInfoInteger();
const TTypeInfo &TypeInfoCardinal();
const TTypeInfo &TypeInfoWord();
const TTypeInfo &TypeInfoSmallInt();
const TTypeInfo &TypeInfoByte();
const TTypeInfo &TypeInfoShortInt();
const TTypeInfo &TypeInfoChar();
const TTypeInfo &TypeInfoBoolean();
const TTypeInfo &TypeInfoSingle();
const TTypeInfo &TypeInfoDouble();
const TTypeInfo &TypeInfoExtended();
const TTypeInfo &TypeInfoAnsiString();
const TTypeInfo &TypeInfoMethod(const char *name);  // interned by name
const TTypeInfo &TypeInfoShortString(int capacity); // interned by capacity

// Helpers for declaring type identities of the layer and the program.
TTypeInfo MakeIntegerType(const char *name, int64_t minValue = INT32_MIN,
                          int64_t maxValue = INT32_MAX, TOrdType ot = otSLong);
TTypeInfo MakeEnumType(const char *name, std::vector<AnsiString> names);
TTypeInfo MakeSetType(const char *name, const TTypeInfo &elementType);

AnsiString GetEnumName(const TTypeInfo &type, int64_t value);  // "" when out of range
int GetEnumValue(const TTypeInfo &type, const AnsiString &name); // -1 when unknown

// ===========================================================================
// Methods and events
// ===========================================================================

// A handler bound to an object: Code identifies the handler routine (an
// invoker of the right signature), Data the object it runs on.
struct TMethod {
  const void *Code = nullptr;
  TObject *Data = nullptr;
  bool IsAssigned() const { return Code != nullptr; }
  friend bool operator==(const TMethod &a, const TMethod &b) {
    return a.Code == b.Code && a.Data == b.Data;
  }
};

namespace detail {
template <class M> struct MemberTraits;
template <class C, class R, class... A> struct MemberTraits<R (C::*)(A...)> {
  using Class = C;
};
template <auto M, class... Args> void InvokeMember(TObject *data, Args... args) {
  using C = typename MemberTraits<decltype(M)>::Class;
  (static_cast<C *>(data)->*M)(args...);
}
}  // namespace detail

// An event property: a handler bound to an object, or a free callable
// (whose Code stays nil, so it has no method name).
template <class... Args> class TEvent {
public:
  using Invoker = void (*)(TObject *, Args...);

  TEvent() = default;
  TEvent(std::nullptr_t) {}

  // Binds the member function M of obj. Its Code compares equal for the
  // same member on every binding.
  template <auto M, class C> void Bind(C *obj) {
    Invoker inv = &detail::InvokeMember<M, Args...>;
    FMethod.Code = reinterpret_cast<const void *>(inv);
    FMethod.Data = obj;
  }
  template <auto M, class C> static TEvent Of(C *obj) {
    TEvent e;
    e.template Bind<M>(obj);
    return e;
  }
  // A free callable, for tests and glue code.
  TEvent(std::function<void(Args...)> fn) : FFn(std::move(fn)) {}

  explicit operator bool() const { return FMethod.Code != nullptr || static_cast<bool>(FFn); }
  void Clear() {
    FMethod = {};
    FFn = nullptr;
  }
  void operator()(Args... args) const {
    if (FMethod.Code)
      reinterpret_cast<Invoker>(const_cast<void *>(FMethod.Code))(FMethod.Data, args...);
    else if (FFn)
      FFn(args...);
  }
  TMethod Method() const { return FMethod; }
  // Only valid for a TMethod taken from an event of the same signature.
  void SetMethod(const TMethod &m) {
    FFn = nullptr;
    FMethod = m;
  }
  bool operator==(const TEvent &o) const {
    return FMethod.Code && FMethod == o.FMethod;
  }

private:
  TMethod FMethod;
  std::function<void(Args...)> FFn;
};

using TNotifyEvent = TEvent<TObject *>;

// The Code of a published handler M with event signature Args.
template <auto M, class... Args> const void *MethodCode() {
  void (*inv)(TObject *, Args...) = &detail::InvokeMember<M, Args...>;
  return reinterpret_cast<const void *>(inv);
}

// ===========================================================================
// Published properties
// ===========================================================================

using TPropValue = std::variant<int64_t, double, AnsiString, TObject *, TMethod>;

constexpr int64_t NoDefault = INT64_MIN;

struct TPropInfo {
  AnsiString Name;
  const TTypeInfo *PropType = nullptr;
  int Index = 0;                  // position in the class's list, inherited first
  int64_t Default = NoDefault;    // ordinal default stored in a form resource
  std::function<TPropValue(const TObject *)> Getter;
  std::function<void(TObject *, const TPropValue &)> Setter;  // empty: read-only
  bool IsReadOnly() const { return !Setter; }
  TTypeKind Kind() const { return PropType ? PropType->Kind : tkUnknown; }
};

struct TPublishedMethod {
  AnsiString Name;
  const void *Code;
};

using TComponentFactory = std::function<TComponent *(TComponent *owner)>;

class TClassInfo {
public:
  AnsiString ClassName;
  const TClassInfo *Parent = nullptr;
  std::vector<TPropInfo> Props;            // inherited first, declaration order
  std::vector<TPublishedMethod> Methods;   // own and inherited
  TComponentFactory Factory;               // creates an instance; may be empty
  TTypeInfo Type;                          // the class's own type identity (tkClass)

  const TPropInfo *FindProp(const AnsiString &name) const;  // case-insensitive
  const TPropInfo *PropByIndex(int index) const;
  int PropCount() const { return static_cast<int>(Props.size()); }
  bool InheritsFrom(const TClassInfo *other) const;
  bool InheritsFrom(const AnsiString &className) const;  // case-insensitive
  AnsiString MethodName(const void *code) const;
  const void *MethodAddress(const AnsiString &name) const;
};

// Registry of classes by name (for streams and the localisation engine).
void RegisterClassInfo(const TClassInfo &ci);
const TClassInfo *FindClassInfo(const AnsiString &className);

namespace detail {
template <class T> TPropValue ToPropValue(const T &v) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, bool>)
    return static_cast<int64_t>(v ? 1 : 0);
  else if constexpr (std::is_enum_v<D>)
    return static_cast<int64_t>(v);
  else if constexpr (std::is_integral_v<D>)
    return static_cast<int64_t>(v);
  else if constexpr (std::is_floating_point_v<D>)
    return static_cast<double>(v);
  else if constexpr (std::is_same_v<D, AnsiString>)
    return v;
  else if constexpr (std::is_same_v<D, TMethod>)
    return v;
  else if constexpr (std::is_pointer_v<D>)
    return static_cast<TObject *>(v);
  else
    static_assert(sizeof(D) == 0, "unsupported published property type");
}

template <class T> T FromPropValue(const TPropValue &pv) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, bool>)
    return std::get<int64_t>(pv) != 0;
  else if constexpr (std::is_enum_v<D>)
    return static_cast<D>(std::get<int64_t>(pv));
  else if constexpr (std::is_integral_v<D>)
    return static_cast<D>(std::get<int64_t>(pv));
  else if constexpr (std::is_floating_point_v<D>)
    return static_cast<D>(std::holds_alternative<double>(pv) ? std::get<double>(pv)
                                                             : static_cast<double>(std::get<int64_t>(pv)));
  else if constexpr (std::is_same_v<D, AnsiString>)
    return std::get<AnsiString>(pv);
  else if constexpr (std::is_same_v<D, TMethod>)
    return std::get<TMethod>(pv);
  else if constexpr (std::is_pointer_v<D>)
    return dynamic_cast<D>(std::get<TObject *>(pv));
  else
    static_assert(sizeof(D) == 0, "unsupported published property type");
}

template <class M> struct SetterArg;
template <class C, class R, class P> struct SetterArg<R (C::*)(P)> {
  using Type = std::decay_t<P>;
};
}  // namespace detail

// Builds the class information of C. Example:
//   static TClassInfo ci = TClassBuilder<TFoo>("TFoo", &TBar::StaticClassInfo())
//       .Prop("Caption", TypeInfoAnsiString(), &TFoo::GetCaption, &TFoo::SetCaption)
//       .Build();
template <class C> class TClassBuilder {
public:
  TClassBuilder(const char *name, const TClassInfo *parent) {
    FInfo.ClassName = name;
    FInfo.Parent = parent;
    if (parent) {
      FInfo.Props = parent->Props;
      FInfo.Methods = parent->Methods;
    }
    FInfo.Type.Kind = tkClass;
    FInfo.Type.Name = name;
    if constexpr (std::is_constructible_v<C, TComponent *> && !std::is_abstract_v<C>)
      FInfo.Factory = [](TComponent *owner) -> TComponent * { return new C(owner); };
  }

  // Property read through a const getter and written through a setter
  // (pass nullptr for a read-only property).
  template <class G, class S>
  TClassBuilder &Prop(const char *name, const TTypeInfo &type, G getter, S setter,
                      int64_t def = NoDefault) {
    TPropInfo p;
    p.Name = name;
    p.PropType = &type;
    p.Default = def;
    p.Getter = [getter](const TObject *o) -> TPropValue {
      return detail::ToPropValue((static_cast<const C *>(o)->*getter)());
    };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      using P = typename detail::SetterArg<S>::Type;
      p.Setter = [setter](TObject *o, const TPropValue &v) {
        (static_cast<C *>(o)->*setter)(detail::FromPropValue<P>(v));
      };
    }
    Add(std::move(p));
    return *this;
  }

  // Property stored directly in a field.
  template <class F>
  TClassBuilder &Field(const char *name, const TTypeInfo &type, F C::*field,
                       int64_t def = NoDefault) {
    TPropInfo p;
    p.Name = name;
    p.PropType = &type;
    p.Default = def;
    p.Getter = [field](const TObject *o) -> TPropValue {
      return detail::ToPropValue(static_cast<const C *>(o)->*field);
    };
    p.Setter = [field](TObject *o, const TPropValue &v) {
      static_cast<C *>(o)->*field = detail::FromPropValue<F>(v);
    };
    Add(std::move(p));
    return *this;
  }

  // An event property held in a TEvent field.
  template <class... Args>
  TClassBuilder &Event(const char *name, TEvent<Args...> C::*field, const char *typeName = "TNotifyEvent") {
    TPropInfo p;
    p.Name = name;
    p.PropType = &TypeInfoMethod(typeName);
    p.Getter = [field](const TObject *o) -> TPropValue {
      return (static_cast<const C *>(o)->*field).Method();
    };
    p.Setter = [field](TObject *o, const TPropValue &v) {
      (static_cast<C *>(o)->*field).SetMethod(std::get<TMethod>(v));
    };
    Add(std::move(p));
    return *this;
  }

  // Free-form property (getter and setter as callables on C).
  TClassBuilder &Custom(const char *name, const TTypeInfo &type,
                        std::function<TPropValue(const C &)> getter,
                        std::function<void(C &, const TPropValue &)> setter,
                        int64_t def = NoDefault) {
    TPropInfo p;
    p.Name = name;
    p.PropType = &type;
    p.Default = def;
    p.Getter = [getter](const TObject *o) { return getter(*static_cast<const C *>(o)); };
    if (setter)
      p.Setter = [setter](TObject *o, const TPropValue &v) { setter(*static_cast<C *>(o), v); };
    Add(std::move(p));
    return *this;
  }

  // A published handler with the event signature Args.
  template <auto M, class... Args> TClassBuilder &Method(const char *name) {
    FInfo.Methods.push_back({name, MethodCode<M, Args...>()});
    return *this;
  }

  TClassBuilder &NoFactory() {
    FInfo.Factory = nullptr;
    return *this;
  }

  TClassInfo Build() {
    FInfo.Type.ClassType = nullptr;  // set by the caller once the object has its address
    return std::move(FInfo);
  }

private:
  void Add(TPropInfo p) {
    // A redeclared property replaces the inherited one at its place.
    for (auto &q : FInfo.Props)
      if (SameText(q.Name, p.Name)) {
        p.Index = q.Index;
        q = std::move(p);
        return;
      }
    p.Index = static_cast<int>(FInfo.Props.size());
    FInfo.Props.push_back(std::move(p));
  }
  TClassInfo FInfo;
};

// Declares the class-information accessors of a class. Put
// RIZU_DEFINE_CLASS(Cls, builder-expression) into its source file.
#define RIZU_CLASS(Cls)                                                        \
public:                                                                        \
  static const TClassInfo &StaticClassInfo();                                  \
  const TClassInfo &ClassInfo() const override { return StaticClassInfo(); }  \
                                                                               \
private:

#define RIZU_DEFINE_CLASS(Cls, ...)                                            \
  const TClassInfo &Cls::StaticClassInfo() {                                   \
    static const TClassInfo &ci = ::detail::FinishClassInfo(__VA_ARGS__);     \
    return ci;                                                                 \
  }

namespace detail {
// Keeps the class information alive, points its type at it and registers it.
const TClassInfo &FinishClassInfo(TClassInfo ci);
}  // namespace detail

// Access to published properties by object and name or info.
const TPropInfo *GetPropInfo(const TObject *obj, const AnsiString &name);
std::vector<const TPropInfo *> GetPropList(const TClassInfo &ci);
int64_t GetOrdProp(const TObject *obj, const TPropInfo &p);
void SetOrdProp(TObject *obj, const TPropInfo &p, int64_t v);
double GetFloatProp(const TObject *obj, const TPropInfo &p);
void SetFloatProp(TObject *obj, const TPropInfo &p, double v);
AnsiString GetStrProp(const TObject *obj, const TPropInfo &p);
void SetStrProp(TObject *obj, const TPropInfo &p, const AnsiString &v);
TObject *GetObjectProp(const TObject *obj, const TPropInfo &p);
void SetObjectProp(TObject *obj, const TPropInfo &p, TObject *v);
TMethod GetMethodProp(const TObject *obj, const TPropInfo &p);
void SetMethodProp(TObject *obj, const TPropInfo &p, const TMethod &v);
// Raises EPropertyError for a read-only property.
void SetPropValue(TObject *obj, const TPropInfo &p, const TPropValue &v);

// ===========================================================================
// TObject, TPersistent
// ===========================================================================

class TObject {
public:
  TObject() = default;
  TObject(const TObject &) = delete;
  TObject &operator=(const TObject &) = delete;
  virtual ~TObject() = default;

  static const TClassInfo &StaticClassInfo();
  virtual const TClassInfo &ClassInfo() const { return StaticClassInfo(); }
  AnsiString ClassName() const { return ClassInfo().ClassName; }
  bool InheritsFrom(const TClassInfo &ci) const { return ClassInfo().InheritsFrom(&ci); }
};

class TPersistent : public TObject {
  RIZU_CLASS(TPersistent)
public:
  // Copies the state of Source; raises EConvertError when neither side knows how.
  virtual void Assign(TPersistent *source);
  virtual AnsiString GetNamePath() const { return ClassName(); }
  // Declares the values a form stream holds beside the published
  // properties (FormStreams.h); none by default.
  virtual void DefineProperties(TFiler &filer) {}

protected:
  virtual void AssignTo(TPersistent *dest);
};

// ===========================================================================
// TComponent
// ===========================================================================

enum TComponentStateFlag {
  csLoading = 1,
  csReading = 2,
  csWriting = 4,
  csDestroying = 8,
  csDesigning = 16,
  csUpdating = 32,
};
enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
  RIZU_CLASS(TComponent)
public:
  explicit TComponent(TComponent *owner);
  ~TComponent() override;

  AnsiString Name() const { return FName; }
  // Raises EComponentError for an invalid or duplicate name.
  virtual void SetName(const AnsiString &name);
  TComponent *Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent *Components(int index) const;
  int ComponentIndex() const;
  // Searches the owned components by name (case-insensitive).
  TComponent *FindComponent(const AnsiString &name) const;
  // Searches here, then up the owner chain.
  TComponent *FindComponentUp(const AnsiString &name) const;
  void InsertComponent(TComponent *c);
  void RemoveComponent(TComponent *c);
  // Frees every owned component, the last first.
  void DestroyComponents();

  int ComponentState() const { return FState; }
  bool IsLoading() const { return (FState & csLoading) != 0; }
  bool IsDestroying() const { return (FState & csDestroying) != 0; }
  void SetLoading(bool on);
  // Called when the design state has been applied (also for owned components).
  virtual void Loaded();

  int Tag() const { return FTag; }
  void SetTag(int t) { FTag = t; }

  // Asks to be told when c is freed (Notification with opRemove).
  void FreeNotification(TComponent *c);
  void RemoveFreeNotification(TComponent *c);

  AnsiString GetNamePath() const override { return FName; }

protected:
  virtual void Notification(TComponent *c, TOperation op);
  void Destroying() { FState |= csDestroying; }

private:
  AnsiString FName;
  TComponent *FOwner = nullptr;
  std::vector<TComponent *> FComponents;
  std::vector<TComponent *> FFreeNotifies;
  int FState = 0;
  int FTag = 0;
};

// Runs Loaded for c and, recursively, every component it owns (owned first)
// after clearing their loading marks.
void LoadedTree(TComponent *c);

// ===========================================================================
// String lists
// ===========================================================================

class TStrings : public TPersistent {
  RIZU_CLASS(TStrings)
public:
  virtual int Count() const = 0;
  virtual AnsiString Get(int index) const = 0;
  virtual void Put(int index, const AnsiString &s);
  virtual TObject *GetObject(int index) const;
  virtual void PutObject(int index, TObject *obj);
  virtual void Insert(int index, const AnsiString &s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual int Add(const AnsiString &s);
  int AddObject(const AnsiString &s, TObject *obj);
  void Append(const AnsiString &s) { Add(s); }
  virtual int IndexOf(const AnsiString &s) const;  // case-insensitive
  int IndexOfName(const AnsiString &name) const;
  int IndexOfObject(TObject *obj) const;
  void Move(int cur, int to);
  void Exchange(int a, int b);
  AnsiString operator[](int i) const { return Get(i); }

  AnsiString Names(int index) const;
  AnsiString Values(const AnsiString &name) const;
  void SetValue(const AnsiString &name, const AnsiString &value);
  AnsiString ValueFromIndex(int index) const;

  // Lines joined with CR LF after each line.
  virtual AnsiString GetText() const;
  // Splits at CR LF, LF or CR.
  virtual void SetText(const AnsiString &text);
  AnsiString CommaText() const;
  void SetCommaText(const AnsiString &text);

  void AddStrings(const TStrings &other);
  void Assign(TPersistent *source) override;
  // The lines as the defined value "Strings" (a list of strings).
  void DefineProperties(TFiler &filer) override;
  bool Equals(const TStrings &other) const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Raises EFOpenError / EWriteError.
  void LoadFromFile(const AnsiString &fileName);
  void SaveToFile(const AnsiString &fileName) const;

protected:
  virtual void SetUpdateState(bool updating) {}
  [[noreturn]] void Error(int index) const;

private:
  int FUpdateCount = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
  RIZU_CLASS(TStringList)
public:
  TStringList() = default;
  ~TStringList() override;

  int Count() const override { return static_cast<int>(FItems.size()); }
  AnsiString Get(int index) const override;
  void Put(int index, const AnsiString &s) override;
  TObject *GetObject(int index) const override;
  void PutObject(int index, TObject *obj) override;
  void Insert(int index, const AnsiString &s) override;
  void Delete(int index) override;
  void Clear() override;
  int Add(const AnsiString &s) override;
  int IndexOf(const AnsiString &s) const override;
  bool Find(const AnsiString &s, int &index) const;  // sorted lists only
  void Sort();

  bool Sorted() const { return FSorted; }
  void SetSorted(bool on);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates d) { FDuplicates = d; }
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool on) { FOwnsObjects = on; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  void SetUpdateState(bool updating) override;
  virtual void Changed();
  virtual void Changing();

private:
  struct Item {
    AnsiString S;
    TObject *Obj = nullptr;
  };
  std::vector<Item> FItems;
  bool FSorted = false;
  bool FOwnsObjects = false;
  TDuplicates FDuplicates = dupIgnore;
};

// ===========================================================================
// Collections
// ===========================================================================

class TCollection;

class TCollectionItem : public TPersistent {
  RIZU_CLASS(TCollectionItem)
public:
  explicit TCollectionItem(TCollection *collection);
  ~TCollectionItem() override;
  TCollection *Collection() const { return FCollection; }
  int Index() const;
  void SetIndex(int index);
  virtual AnsiString DisplayName() const { return ClassName(); }

private:
  friend class TCollection;
  TCollection *FCollection = nullptr;
};

class TCollection : public TPersistent {
  RIZU_CLASS(TCollection)
public:
  using ItemFactory = std::function<TCollectionItem *(TCollection *)>;
  TCollection(const TClassInfo &itemClass, ItemFactory factory);
  ~TCollection() override;

  int Count() const { return static_cast<int>(FItems.size()); }
  TCollectionItem *Items(int index) const;
  TCollectionItem *Add();
  TCollectionItem *Insert(int index);
  void Delete(int index);
  void Clear();
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  const TClassInfo &ItemClass() const { return *FItemClass; }
  void Assign(TPersistent *source) override;

  TNotifyEvent OnChange;

protected:
  virtual void Update(TCollectionItem *item);

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem *item);
  void RemoveItem(TCollectionItem *item);
  const TClassInfo *FItemClass;
  ItemFactory FFactory;
  std::vector<TCollectionItem *> FItems;
  int FUpdateCount = 0;
};
