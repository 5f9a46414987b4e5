// Info trees, the language each form shows, and translating one form from
// the language resources.
#include "Intl.h"
#include "ResourceReader.h"

#include <fstream>

// ---------------------------------------------------------------------------
// Info trees
// ---------------------------------------------------------------------------

TIntlPersistentInfo *TIntlPersistentInfo::FindChild(const TObject *Object) const {
  for (const auto &c : FChildren)
    if (c->FInstance == Object) return c.get();
  return nullptr;
}

TIntlPersistentInfo *TIntlPersistentInfo::AddChild(TObject *Object) {
  FChildren.push_back(std::make_unique<TIntlPersistentInfo>(Object, this));
  return FChildren.back().get();
}

TIntlPersistentInfo *TIntlPersistentInfo::FindOrAddChild(TObject *Object) {
  if (TIntlPersistentInfo *c = FindChild(Object)) return c;
  return AddChild(Object);
}

void TIntlPersistentInfo::MarkPath(const AnsiString &Path) {
  if (!FInstance) return;
  const size_t dot = Path.find('.');
  const TPropInfo *p = FInstance->ClassInfo().FindProp(Path.substr(0, dot));
  if (!p) return;
  if (dot == AnsiString::npos) {
    if (p->Index < 256) FMarked.set(static_cast<size_t>(p->Index));
    return;
  }
  if (p->Kind() != tkClass) return;
  TObject *sub = GetObjectProp(FInstance, *p);
  if (!sub) return;
  FindOrAddChild(sub)->MarkPath(Path.substr(dot + 1));
}

TIntlPersistentInfo *TIntlPersistentInfo::FindNode(const AnsiString &Path, const TPropInfo *&Prop) {
  Prop = nullptr;
  if (!FInstance) return nullptr;
  const size_t dot = Path.find('.');
  const TPropInfo *p = FInstance->ClassInfo().FindProp(Path.substr(0, dot));
  if (dot == AnsiString::npos) {
    Prop = p;
    return this;
  }
  if (!p || p->Kind() != tkClass) return nullptr;
  TIntlPersistentInfo *child = FindChild(GetObjectProp(FInstance, *p));
  return child ? child->FindNode(Path.substr(dot + 1), Prop) : nullptr;
}

bool TIntlPersistentInfo::IsMarked(const TPropInfo *Prop, bool Deep) const {
  if (!Prop) return false;
  const bool marked = Prop->Index < 256 && FMarked.test(static_cast<size_t>(Prop->Index));
  if (marked || !Deep) return marked;
  if (Prop->Kind() != tkClass || !Prop->PropType->ClassType) return false;
  const TClassInfo *cls = Prop->PropType->ClassType;
  if (!cls->InheritsFrom("TPersistent")) return false;
  if (cls->InheritsFrom("TMenuItem"))
    return FInstance &&
           (FInstance->ClassInfo().InheritsFrom("TMenuItem") || FInstance->ClassInfo().InheritsFrom("TMenu")) &&
           !FChildren.empty();
  if (!cls->InheritsFrom("TComponent") || cls->InheritsFrom("TField"))
    return FInstance && FindChild(GetObjectProp(FInstance, *Prop)) != nullptr;
  return false;
}

bool TIntlPersistentInfo::IsTranslated(const AnsiString &Path, bool Deep) {
  const TPropInfo *p = nullptr;
  TIntlPersistentInfo *node = FindNode(Path, p);
  return node && p && node->IsMarked(p, Deep);
}

std::unique_ptr<TIntlPersistentInfo> TIntlPersistentInfo::Clone() const {
  auto copy = std::make_unique<TIntlPersistentInfo>(FInstance);
  copy->FMarked = FMarked;
  for (const auto &c : FChildren) {
    auto cc = c->Clone();
    cc->FParent = copy.get();
    copy->FChildren.push_back(std::move(cc));
  }
  return copy;
}

std::unique_ptr<TIntlPersistentInfo> TIntlPersistentInfo::Difference(const TIntlPersistentInfo *Other) const {
  if (!Other) return Clone();
  std::unique_ptr<TIntlPersistentInfo> result;
  for (const auto &c : FChildren) {
    auto d = c->Difference(Other->FindChild(c->FInstance));
    if (!d) continue;
    if (!result) result = std::make_unique<TIntlPersistentInfo>(FInstance);
    d->FParent = result.get();
    result->FChildren.push_back(std::move(d));
  }
  const std::bitset<256> marks = FMarked & ~Other->FMarked;
  if (!result && marks.none()) return nullptr;
  if (!result) result = std::make_unique<TIntlPersistentInfo>(FInstance);
  result->FMarked = marks;
  return result;
}

// ---------------------------------------------------------------------------
// The language each form shows
// ---------------------------------------------------------------------------

int TFormInfos::GetLanguageId(const TComponent *Form) const {
  CheckFormOrDataModule("TFormInfos.GetLanguageId", Form);
  for (const Entry &e : FEntries)
    if (e.Form == Form) return e.LanguageId;
  return DesignLanguageId;
}

int TFormInfos::GetLanguageIndex(const TComponent *Form) const {
  return IntlLanguages ? IntlLanguages->IndexOfId(GetLanguageId(Form)) : -1;
}

void TFormInfos::SetLanguage(TComponent *Form, int Index) {
  const int id = IntlLanguages->GetItem(Index)->LanguageId;
  for (Entry &e : FEntries)
    if (e.Form == Form) {
      e.LanguageId = id;
      return;
    }
  FEntries.push_back({Form, id});
}

void TFormInfos::Remove(const TComponent *Form) {
  std::erase_if(FEntries, [Form](const Entry &e) { return e.Form == Form; });
}

// ---------------------------------------------------------------------------
// Reading info resources
// ---------------------------------------------------------------------------

std::vector<const TClassInfo *> TranslatedClassChain(const TClassInfo &Class) {
  std::vector<const TClassInfo *> chain;
  for (const TClassInfo *c = &Class; c; c = c->Parent) {
    const AnsiString &n = c->ClassName;
    if (SameText(n, "TForm") || SameText(n, "TCustomForm") || SameText(n, "TDataModule")) break;
    chain.insert(chain.begin(), c);
  }
  return chain;
}

void TIntlLanguage::ReadClassInfos(TComponent *Form, const TClassInfo &Class) {
  for (const TClassInfo *c : TranslatedClassChain(Class)) ReadInfoResource(Form, *c);
}

namespace {

// The form-stream form of an info resource, into Node.
void ReadInfoComponent(TReader &r, TIntlPersistentInfo *Node);

TComponent *FindComponentUp(const TObject *Instance, const AnsiString &Name) {
  for (auto *c = dynamic_cast<const TComponent *>(Instance); c; c = c->Owner())
    if (TComponent *found = c->FindComponent(Name)) return found;
  return nullptr;
}

void SkipInfoComponent(TReader &r) {
  TReaderNesting nesting(r);
  r.ReadStr();
  r.ReadStr();
  while (!r.EndOfList()) {
    r.ReadStr();
    r.SkipValue();
  }
  r.ReadListEnd();
  while (!r.EndOfList()) SkipInfoComponent(r);
  r.ReadListEnd();
}

void ReadInfoProperties(TReader &r, TIntlPersistentInfo *Node) {
  while (!r.EndOfList()) {
    const AnsiString name = r.ReadStr();
    if (r.NextValue() == vaCollection) {
      const TPropInfo *p = Node->FInstance ? Node->FInstance->ClassInfo().FindProp(name) : nullptr;
      auto *coll = p && p->Kind() == tkClass ? dynamic_cast<TCollection *>(GetObjectProp(Node->FInstance, *p)) : nullptr;
      if (!coll) {
        r.SkipValue();
        continue;
      }
      r.ReadValue();
      TReaderNesting nesting(r);
      TIntlPersistentInfo *collNode = Node->FindOrAddChild(coll);
      int i = 0;
      while (!r.EndOfList()) {
        r.ReadListBegin();
        if (i < coll->Count())
          ReadInfoProperties(r, collNode->FindOrAddChild(coll->Items(i)));
        else {
          while (!r.EndOfList()) {
            r.ReadStr();
            r.SkipValue();
          }
          r.ReadListEnd();
        }
        ++i;
      }
      r.ReadListEnd();
      continue;
    }
    const TStreamToken t = r.ReadToken();
    if (t.Type == vaTrue) Node->MarkPath(name);
  }
  r.ReadListEnd();
}

void ReadInfoChildren(TReader &r, TIntlPersistentInfo *Node) {
  while (!r.EndOfList()) {
    const size_t pos = r.Stream().Position();
    r.ReadStr();
    const AnsiString name = r.ReadStr();
    TComponent *c = FindComponentUp(Node->FInstance, name);
    r.Stream().Seek(pos);
    if (!c) {
      SkipInfoComponent(r);
      continue;
    }
    ReadInfoComponent(r, Node->FindOrAddChild(c));
  }
  r.ReadListEnd();
}

void ReadInfoComponent(TReader &r, TIntlPersistentInfo *Node) {
  TReaderNesting nesting(r);
  r.ReadStr();
  r.ReadStr();
  ReadInfoProperties(r, Node);
  ReadInfoChildren(r, Node);
}

// The compact form: a name, 32 bytes of marks and optionally a list of entries.
void ReadCompactNode(TReader &r, TIntlPersistentInfo *Node) {
  TReaderNesting nesting(r);
  r.ReadString();
  uint8_t marks[32];
  r.ReadBytes(marks, 32);
  for (int k = 0; k < 32; ++k)
    for (int b = 0; b < 8; ++b)
      if (marks[k] & (1 << b)) Node->FMarked.set(static_cast<size_t>(8 * k + b));
  if (!r.Stream().Remaining() || r.NextValue() != vaList) return;
  r.ReadListBegin();
  auto *coll = dynamic_cast<TCollection *>(Node->FInstance);
  int next = 0;
  bool skipRest = false;
  TIntlPersistentInfo scratch;
  while (!r.EndOfList()) {
    const bool sub = r.ReadBoolean();
    const AnsiString name = r.ReadString();
    TIntlPersistentInfo *child = nullptr;
    if (!skipRest) {
      if (sub) {
        if (TComponent *c = FindComponentUp(Node->FInstance, name)) child = Node->FindOrAddChild(c);
      } else if (coll) {
        int index = next;
        if (!name.empty() && !TryStrToInt(name, index)) index = -1;
        if (index < 0 || index >= coll->Count())
          skipRest = true;
        else {
          child = Node->FindOrAddChild(coll->Items(index));
          next = index + 1;
        }
      } else if (Node->FInstance) {
        const TPropInfo *p = Node->FInstance->ClassInfo().FindProp(name);
        if (p && p->Kind() == tkClass)
          if (TObject *o = GetObjectProp(Node->FInstance, *p)) child = Node->FindOrAddChild(o);
      }
    }
    // An entry without a live object is read into a scratch node and dropped.
    scratch = TIntlPersistentInfo();
    ReadCompactNode(r, child ? child : &scratch);
  }
  r.ReadListEnd();
}

}  // namespace

void TIntlLanguage::ReadInfo(TReader &Reader, TComponent *Form, int Kind) {
  CheckFormOrDataModule("TIntlLanguage.ReadInfo", Form);
  if (Kind != 2 && Kind != 3) Reader.ReadStr();
  TIntlPersistentInfo *node = FormInfo(Form);
  if (!node) return;
  if (Kind == 2 || Kind == 3)
    ReadInfoComponent(Reader, node);
  else
    ReadCompactNode(Reader, node);
}

void TIntlLanguage::ReadInfoResource(TComponent *Form, const TClassInfo &Class) {
  try {
    const TResourceModule *module = Module();
    const int infoId = LanguageId + 0x2020;
    TMemoryStream stream;
    int kind = 0;
    if (module) {
      kind = FindLanguageResource(*module, Class.ClassName, infoId);
      const std::string *bytes = kind == 2   ? module->Find(0, NamedResourceType(infoId), Class.ClassName)
                                 : kind == 1 ? module->Find(infoId, "", Class.ClassName)
                                             : module->Find(LanguageId + 0x20A0, "", Class.ClassName);
      if (!bytes) return;
      stream = TMemoryStream(*bytes);
    } else {
      const AnsiString infoFile = ChangeFileExt(ModuleName(), "._" + LanguageIdToIdStr(LanguageId));
      std::ifstream probe(infoFile, std::ios::binary);
      if (!probe) return;
      stream = TMemoryStream::LoadFromFile(infoFile);
      kind = ReadResHeader(stream, infoId);
    }
    TReader reader(stream, 4096);
    reader.ReadSignature();
    ReadInfo(reader, Form, kind);
  } catch (const ETolmarin &) {
  } catch (const EResNotFound &) {
  } catch (const EReadError &e) {
    // A broken info resource gives its class no marks beyond what was read.
    IntlDiagnostic("Info of " + Class.ClassName + " (" + LanguageName + "): " + e.Message());
  }
}

// ---------------------------------------------------------------------------
// Language resources
// ---------------------------------------------------------------------------

int FindLanguageResource(const TResourceModule &Module, const AnsiString &ClassName, int Id) {
  const AnsiString named = NamedResourceType(Id);
  if (!named.empty() && Module.Find(0, named, ClassName)) return 2;
  if (Module.Find(Id, "", ClassName)) return 1;
  return 3;
}

namespace {
uint32_t U32At(const std::string &b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
         (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}
uint16_t U16At(const std::string &b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
[[noreturn]] void InvalidImage() { throw EInvalidImage("Invalid stream format"); }
}  // namespace

int ReadResHeader(TMemoryStream &Stream, int Id) {
  // The first 200 bytes, missing ones as 0.
  std::string head = Stream.Bytes().substr(0, 200);
  head.resize(200, '\0');
  const size_t size = Stream.Size();
  auto narrow = [&](size_t start, size_t length) {
    if (start > size || length > size - start) InvalidImage();
    Stream = TMemoryStream(Stream.Bytes().substr(start, length));
  };
  // 32-bit layout: a 32-byte empty entry, then the first resource.
  if (U16At(head, 40) == 0xFFFF) {
    const int16_t type = static_cast<int16_t>(U16At(head, 42));
    if (type == static_cast<int16_t>(Id) || type == static_cast<int16_t>(Id | 0x80)) {
      const uint32_t dataSize = U32At(head, 32);
      const uint32_t headerSize = U32At(head, 36);
      if (headerSize < 16) InvalidImage();
      narrow(32 + static_cast<size_t>(headerSize), dataSize);
      return type == static_cast<int16_t>(Id) ? 1 : 3;
    }
  }
  // 16-bit layout: 0xFF, the type word, a zero-terminated name, flags and size.
  if (static_cast<uint8_t>(head[0]) == 0xFF && U16At(head, 1) == static_cast<uint16_t>(Id)) {
    const std::string &bytes = Stream.Bytes();
    size_t n = 0;
    while (3 + n < size && bytes[3 + n] != '\0') ++n;
    const size_t start = 10 + n;
    if (start > size) InvalidImage();
    narrow(start, U32At(bytes, 6 + n));
    return 0;
  }
  // A named type at offset 40 (UTF-16, zero-terminated).
  AnsiString name;
  const uint32_t headerSize = U32At(head, 36);
  for (size_t at = 40; at + 1 < 200 && at + 1 < 32 + static_cast<size_t>(headerSize); at += 2) {
    const uint16_t ch = U16At(head, at);
    if (ch == 0) break;
    name.push_back(ch < 256 ? static_cast<char>(ch) : '?');
  }
  const AnsiString expected = NamedResourceType(Id);
  if (expected.empty() || !SameText(name, expected) || headerSize < 16) InvalidImage();
  narrow(32 + static_cast<size_t>(headerSize), U32At(head, 32));
  return 2;
}

bool ReadClassResource(const TResourceModule &Module, TComponent *Component, const TClassInfo &Class,
                       TIntlPersistentInfo *Tree, int LanguageId) {
  try {
    const int kind = FindLanguageResource(Module, Class.ClassName, LanguageId);
    const std::string *bytes =
        kind == 2 ? Module.Find(0, NamedResourceType(LanguageId), Class.ClassName) : Module.Find(LanguageId, "", Class.ClassName);
    if (!bytes) throw EResNotFound("Resource " + Class.ClassName + " not found");
    TMemoryStream stream(*bytes);
    TResourceReader reader(stream, Tree, LanguageId, Component);
    reader.Execute();
    return true;
  } catch (const ETolmarin &) {
    return false;
  } catch (const EResNotFound &) {
    return false;
  }
}

void IntlReadComponentRes(TComponent *Component, int LanguageId, TIntlPersistentInfo *Tree,
                          const TResourceModule &Module) {
  CheckFormOrDataModule("IntlReadComponentRes", Component);
  IIntlHost &host = IntlHost();
  host.BeginTranslate(Component);
  try {
    const std::vector<const TClassInfo *> chain = TranslatedClassChain(Component->ClassInfo());
    bool ownRead = false;
    for (const TClassInfo *c : chain) ownRead = ReadClassResource(Module, Component, *c, Tree, LanguageId);
    if (chain.empty() || !ownRead) throw EResNotFound("Resource " + Component->ClassName() + " not found");
  } catch (...) {
    host.EndTranslate(Component);
    throw;
  }
  host.EndTranslate(Component);
}

void IntlReadComponentResFile(const AnsiString &FileName, TComponent *Component, int LanguageId,
                              TIntlPersistentInfo *Tree) {
  TMemoryStream stream = TMemoryStream::LoadFromFile(FileName);
  ReadResHeader(stream, LanguageId);
  TResourceReader reader(stream, Tree, LanguageId, Component);
  reader.Execute();
}

void ReadLanguageResource(TComponent *Component, int Index, TIntlPersistentInfo *Tree) {
  TIntlLanguage *l = IntlLanguages->GetItem(Index);
  if (const TResourceModule *module = l->Module())
    IntlReadComponentRes(Component, l->LanguageId, Tree, *module);
  else
    IntlReadComponentResFile(l->ModuleName(), Component, l->LanguageId, Tree);
}

void TranslateComponent(TComponent *Component, int Index) {
  if (!IntlLanguages) return;
  if (Index == -1) Index = IntlLanguages->FCurrent;
  try {
    if (Index < 0 || Index >= IntlLanguages->Count()) return;
    const int old = IntlFormInfos->GetLanguageIndex(Component);
    TIntlLanguage *oldLang = old >= 0 ? IntlLanguages->GetItem(old) : nullptr;
    TIntlLanguage *newLang = IntlLanguages->GetItem(Index);
    TIntlPersistentInfo *p = oldLang ? oldLang->FormInfo(Component) : nullptr;
    TIntlPersistentInfo *q = newLang->FormInfo(Component);
    const int design = IntlLanguages->IndexOfId(DesignLanguageId);
    // Restore the design values of what the old language translated and
    // the new one does not.
    if (p && design >= 0) {
      if (q) {
        if (auto d = p->Difference(q)) ReadLanguageResource(Component, design, d.get());
      } else {
        ReadLanguageResource(Component, design, p);
      }
    }
    if (q) ReadLanguageResource(Component, Index, q);
    IntlFormInfos->SetLanguage(Component, Index);
  } catch (const ETolmarin &) {
  } catch (const EResNotFound &) {
  }
}

void TranslateComponentTo(TComponent *Component, int LanguageId) {
  if (!IntlLanguages) return;
  TranslateComponent(Component, IntlLanguages->IndexOfId(LanguageId));
}
