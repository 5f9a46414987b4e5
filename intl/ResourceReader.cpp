#include "ResourceReader.h"

#include "PropertiesList.h"

namespace {

// Finds Name among the owned components of Start, then of its owner, and
// so on up the owner chain.
TComponent *FindUp(const TComponent *Start, const AnsiString &Name) {
  for (const TComponent *c = Start; c; c = c->Owner())
    if (TComponent *found = c->FindComponent(Name)) return found;
  return nullptr;
}

// While a component's values are read, its change and click handlers are
// parked, so a translated list or caption fires none of them, and a list
// keeps its selection.
class TQuietComponent {
public:
  explicit TQuietComponent(TObject *Instance) : FInstance(dynamic_cast<TComponent *>(Instance)) {
    if (!FInstance) return;
    for (const TPropInfo &p : FInstance->ClassInfo().Props) {
      if (p.Kind() == tkMethod && !p.IsReadOnly() &&
          (SameText(p.Name, "OnChange") || SameText(p.Name, "OnClick") || SameText(p.Name, "OnSelect"))) {
        const TMethod m = GetMethodProp(FInstance, p);
        if (m.Code) {
          FParked.push_back({&p, m});
          SetMethodProp(FInstance, p, TMethod{});
        }
      }
    }
    FItemIndex = FInstance->ClassInfo().FindProp("ItemIndex");
    if (FItemIndex && (FItemIndex->IsReadOnly() || FItemIndex->Kind() != tkInteger)) FItemIndex = nullptr;
    if (FItemIndex) FIndex = GetOrdProp(FInstance, *FItemIndex);
  }
  ~TQuietComponent() {
    if (!FInstance) return;
    try {
      if (FItemIndex && GetOrdProp(FInstance, *FItemIndex) != FIndex) SetOrdProp(FInstance, *FItemIndex, FIndex);
    } catch (const Exception &) {
    }
    for (const auto &[p, m] : FParked) SetMethodProp(FInstance, *p, m);
  }

private:
  TComponent *FInstance;
  std::vector<std::pair<const TPropInfo *, TMethod>> FParked;
  const TPropInfo *FItemIndex = nullptr;
  int64_t FIndex = -1;
};

AnsiString Where(const TObject *Instance, const AnsiString &Path) {
  const auto *c = dynamic_cast<const TComponent *>(Instance);
  return (c && !c->Name().empty() ? c->Name() : (Instance ? Instance->ClassName() : AnsiString("?"))) + "." + Path;
}

}  // namespace

// ---------------------------------------------------------------------------
// TResourceProcessor: the walker that only skips
// ---------------------------------------------------------------------------

TResourceProcessor::TResourceProcessor(TMemoryStream &Stream) : FStream(Stream) {}

void TResourceProcessor::Process() {
  TIntlReader reader(FStream, 4096);
  FReader = &reader;
  try {
    FReader->ReadSignature();
    ReadComponent();
  } catch (...) {
    FReader = nullptr;
    throw;
  }
  FReader = nullptr;
}

void TResourceProcessor::Execute() {
  FKind = ReadResHeader(FStream, FResourceType);
  Process();
}

void TResourceProcessor::ReadComponent() {
  ReadHeader();
  ReadProperties();
  ReadChildren();
}

void TResourceProcessor::ReadHeader() {
  // An optional prefix: 0xF0 plus flags, with the child position when flag 2 is set.
  FFlags = 0;
  FChildPos = 0;
  uint8_t b = 0;
  const size_t pos = FStream.Position();
  FReader->ReadBytes(&b, 1);
  if ((b & 0xF0) == 0xF0) {
    FFlags = b & 0x0F;
    if (FFlags & 2) FChildPos = static_cast<int>(FReader->ReadInteger());
  } else {
    FStream.Seek(pos);
  }
  FClassName = FReader->ReadStr();
  FComponentName = FReader->ReadStr();
}

void TResourceProcessor::ReadProperties() {
  while (!FReader->EndOfList()) ReadProperty();
  FReader->ReadListEnd();
}

void TResourceProcessor::ReadProperty() {
  FPropPath = FReader->ReadStr();
  SkipValue();
}

void TResourceProcessor::SkipValue() { FReader->SkipValue(); }

void TResourceProcessor::ReadChildren() {
  while (!FReader->EndOfList()) ReadChild();
  FReader->ReadListEnd();
}

void TResourceProcessor::ReadChild() {
  TReaderNesting nesting(*FReader);
  ++FDepth;
  try {
    ReadComponent();
  } catch (...) {
    --FDepth;
    throw;
  }
  --FDepth;
}

void TResourceProcessor::SkipProperties() {
  while (!FReader->EndOfList()) {
    FReader->ReadStr();
    FReader->SkipValue();
  }
  FReader->ReadListEnd();
}

void TResourceProcessor::SkipChildren() {
  // Each child: header, properties and children of its own.
  while (!FReader->EndOfList()) {
    TReaderNesting nesting(*FReader);
    TResourceProcessor::ReadHeader();
    SkipProperties();
    SkipChildren();
  }
  FReader->ReadListEnd();
}

// ---------------------------------------------------------------------------
// TResourceReader: the walker that assigns
// ---------------------------------------------------------------------------

TResourceReader::TResourceReader(TMemoryStream &Stream, TIntlPersistentInfo *Tree, int ResourceType,
                                 TComponent *Component)
    : TResourceProcessor(Stream), FRoot(Component), FInstance(Component), FManager(GetIntlManager(Component)),
      FNode(Tree) {
  FResourceType = ResourceType;
}

void TResourceReader::Execute() { Process(); }

void TResourceReader::ReadComponent() {
  TResourceProcessor::ReadHeader();
  if (FParent) {
    TComponent *found = FindUp(FParent, FComponentName);
    if (!found) {
      SkipProperties();
      SkipChildren();
      return;
    }
    FInstance = found;
    FNode = FNode ? FNode->FindChild(found) : nullptr;
  }
  if (!FNode) {
    SkipProperties();
    SkipChildren();
    return;
  }
  auto *instance = dynamic_cast<TComponent *>(FInstance);
  const TIntlSkipSet skip = FManager && instance ? FManager->DoIntlComponent(instance) : TIntlSkipSet{};
  if (skip.Contains(isProperties))
    SkipProperties();
  else {
    TQuietComponent quiet(FInstance);
    ReadProperties();
  }
  if (skip.Contains(isSubComponents))
    SkipChildren();
  else
    ReadChildren();
  FixUpComponent();
  if (FManager && instance) FManager->DoIntlComponentTranslated(instance);
}

void TResourceReader::ReadChild() {
  TComponent *parent = FParent;
  TIntlTranslatManager *manager = FManager;
  TIntlPersistentInfo *node = FNode;
  TObject *instance = FInstance;
  FParent = dynamic_cast<TComponent *>(FInstance);
  auto restore = [&] {
    FInstance = instance;
    FParent = parent;
    FManager = manager;
    FNode = node;
  };
  try {
    TResourceProcessor::ReadChild();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TResourceReader::ReadProperties() { TResourceProcessor::ReadProperties(); }

void TResourceReader::ReadProperty() {
  const AnsiString path = FReader->ReadStr();
  FPropPath = path;
  TObject *object = FInstance;
  TIntlPersistentInfo *node = FNode;
  bool covered = false;
  size_t start = 0;
  // A fault on the path (a name that is no property, a defined value that
  // nobody reads) skips that one value with a diagnostic; the stream stays
  // in step and the rest of the form is still read.
  try {
    for (;;) {
      const size_t dot = path.find('.', start);
      const AnsiString part = path.substr(start, dot == AnsiString::npos ? AnsiString::npos : dot - start);
      if (dot != AnsiString::npos) {
        const TPropInfo *p = object->ClassInfo().FindProp(part);
        if (!p) {
          FReader->SkipValue();
          throw EReadError("Error reading " + Where(FInstance, path) + ": Property " + part + " does not exist");
        }
        auto *sub = p->Kind() == tkClass ? dynamic_cast<TPersistent *>(GetObjectProp(object, *p)) : nullptr;
        if (!sub) {
          FReader->SkipValue();
          throw EReadError("Error reading " + Where(FInstance, path) + ": Invalid property path");
        }
        if (!covered) covered = node && node->IsTranslated(part, false);
        if (!covered) {
          node = node ? node->FindChild(sub) : nullptr;
          if (!node) {
            FReader->SkipValue();
            return;
          }
        }
        object = sub;
        start = dot + 1;
        continue;
      }
      const bool translate = covered || (node && node->IsTranslated(part, true));
      if (!translate) {
        FReader->SkipValue();
        return;
      }
      if (auto *c = dynamic_cast<TComponent *>(FInstance); c && FManager && !FManager->DoIntlProperty(c, path)) {
        FReader->SkipValue();
        return;
      }
      if (const TPropInfo *p = object->ClassInfo().FindProp(part)) {
        SetValue(object, *p);
        return;
      }
      ReadDefined(object, part);
      return;
    }
  } catch (const EReadError &e) {
    IntlDiagnostic(e.Message());
  }
}

void TResourceReader::ReadDefined(TObject *Object, const AnsiString &Name) {
  auto *persistent = dynamic_cast<TPersistent *>(Object);
  auto *strings = dynamic_cast<TStrings *>(Object);
  FReader->PropName = Name;
  if (persistent) {
    if (strings) strings->BeginUpdate();
    const size_t before = FStream.Position();
    try {
      persistent->DefineProperties(*FReader);
    } catch (const EReadError &) {
      // The value was not what the object reads: continue after it.
      if (strings) strings->EndUpdate();
      FReader->PropName.clear();
      FStream.Seek(before);
      FReader->SkipValue();
      throw;
    }
    if (strings) strings->EndUpdate();
  }
  if (!FReader->PropName.empty()) {
    FReader->PropName.clear();
    FReader->SkipValue();
    throw EReadError("Error reading " + Where(FInstance, FPropPath) + ": Property " + Name + " does not exist");
  }
}

void TResourceReader::SkipValue() {
  // Assigns the property being read, else passes over the value.
  if (FPropInfo) SetValue(FInstance, *FPropInfo);
  else FReader->SkipValue();
  FPropInfo = nullptr;
}

void TResourceReader::SetValue(TObject *Object, const TPropInfo &Prop) {
  const TTypeInfo &type = *Prop.PropType;
  // A collection is read item by item into the live one.
  if (type.Kind == tkClass && FReader->NextValue() == vaCollection) {
    if (auto *coll = dynamic_cast<TCollection *>(GetObjectProp(Object, Prop))) {
      ReadCollection(coll);
      return;
    }
  }
  // Every other value is read whole before it is converted, so a value of
  // the wrong type never puts the stream out of step.
  const TStreamToken t = FReader->ReadToken();
  if (Prop.IsReadOnly()) {
    IntlDiagnostic("Error reading " + Where(FInstance, FPropPath) + ": Property is read-only");
    return;
  }
  auto bad = [&] { throw EReadError("Invalid property value"); };
  auto isInt = [&] { return t.Type == vaInt8 || t.Type == vaInt16 || t.Type == vaInt32; };
  auto identText = [&]() -> AnsiString {
    switch (t.Type) {
    case vaIdent: return t.Text;
    case vaFalse: return "False";
    case vaTrue: return "True";
    default: bad();
    }
    return {};
  };
  try {
    switch (type.Kind) {
    case tkInteger:
      if (t.Type == vaIdent) {
        int v = 0;
        if (!IdentToIntConst(type, t.Text, v)) throw ETolmarin("Invalid property value");
        SetOrdProp(Object, Prop, v);
      } else {
        if (!isInt()) bad();
        SetOrdProp(Object, Prop, t.Int);
      }
      break;
    case tkChar:
    case tkWChar:
      if ((t.Type != vaString && t.Type != vaLString) || t.Text.size() != 1) bad();
      if (type.Kind == tkWChar) return;  // not assigned
      SetOrdProp(Object, Prop, static_cast<uint8_t>(t.Text[0]));
      break;
    case tkEnumeration: {
      if (isInt()) {
        SetOrdProp(Object, Prop, t.Int);
        break;
      }
      const int v = GetEnumValue(type, identText());
      if (v < 0) bad();
      SetOrdProp(Object, Prop, v);
      break;
    }
    case tkFloat:
      if (t.Type == vaExtended) SetFloatProp(Object, Prop, t.Float);
      else if (isInt()) SetFloatProp(Object, Prop, static_cast<double>(t.Int));
      else bad();
      break;
    case tkString:
    case tkLString:
      if (t.Type != vaString && t.Type != vaLString) bad();
      SetStrProp(Object, Prop, t.Text);
      break;
    case tkSet: {
      if (t.Type != vaSet) bad();
      int64_t bits = 0;
      for (const AnsiString &n : t.Names) {
        const int v = type.CompType ? GetEnumValue(*type.CompType, n) : -1;
        if (v < 0 || v > 31) bad();
        bits |= int64_t{1} << v;
      }
      SetOrdProp(Object, Prop, bits);
      break;
    }
    case tkClass:
      if (t.Type == vaNil) {
        SetObjectProp(Object, Prop, nullptr);
      } else if (t.Type == vaIdent) {
        TComponent *found = nullptr;
        const size_t dot = t.Text.find('.');
        if (dot != AnsiString::npos) {
          TComponent *global = nullptr;
          for (TComponent *f : IntlHost().Forms())
            if (SameText(f->Name(), t.Text.substr(0, dot))) global = f;
          for (TComponent *d : IntlHost().DataModules())
            if (SameText(d->Name(), t.Text.substr(0, dot))) global = d;
          if (!global) return;
          found = global->FindComponent(t.Text.substr(dot + 1));
        } else {
          found = FRoot->FindComponent(t.Text);
        }
        SetObjectProp(Object, Prop, found);
      } else {
        bad();
      }
      break;
    case tkMethod:
      if (t.Type == vaNil) {
        SetMethodProp(Object, Prop, TMethod{});
      } else if (t.Type == vaIdent) {
        if (const void *code = FRoot->ClassInfo().MethodAddress(t.Text)) SetMethodProp(Object, Prop, TMethod{code, FRoot});
      } else {
        bad();
      }
      break;
    default:
      break;  // wide char, variant: not assigned
    }
  } catch (const Exception &e) {
    IntlDiagnostic("Error reading " + Where(FInstance, FPropPath) + ": " + e.Message());
  }
}

void TResourceReader::ReadCollection(TCollection *Collection) {
  FReader->CheckValue(vaCollection);
  TReaderNesting nesting(*FReader);
  Collection->BeginUpdate();
  TObject *instance = FInstance;
  TIntlPersistentInfo *node = FNode;
  TIntlPersistentInfo *collNode = FNode ? FNode->FindChild(Collection) : nullptr;
  auto restore = [&] {
    FNode = node;
    FInstance = instance;
    Collection->EndUpdate();
  };
  try {
    int64_t index = 0;
    while (!FReader->EndOfList()) {
      const TValueType v = FReader->NextValue();
      if (v == vaInt8 || v == vaInt16 || v == vaInt32) index = FReader->ReadInteger();
      // Each item takes at least two bytes of the stream: an index beyond
      // what it can hold is no item the stream describes.
      if (index < 0 || index > static_cast<int64_t>(Collection->Count() + FStream.Remaining() / 2))
        throw EReadError("Collection index out of range");
      while (index >= Collection->Count()) Collection->Add();
      FReader->ReadListBegin();
      TCollectionItem *item = Collection->Items(static_cast<int>(index));
      FNode = collNode ? collNode->FindChild(item) : nullptr;
      if (!FNode) {
        SkipProperties();
      } else {
        FInstance = item;
        TResourceProcessor::ReadProperties();
        FInstance = instance;
      }
      ++index;
    }
    FReader->ReadListEnd();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TResourceReader::FixUpComponent() {
  // The page controls, menus and status bars of this layer show their
  // items' texts as they are set; nothing needs writing back.
}
