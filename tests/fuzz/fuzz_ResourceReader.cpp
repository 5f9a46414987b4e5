// Feeds arbitrary bytes as a language's data resource to the resource
// reader over a small live form whose every property is marked, and as
// an info resource into an info tree. Neither may read beyond the bytes,
// crash or leave the form's lists in an inconsistent state.
#include "Intl.h"
#include "ResourceReader.h"

#include <cstdint>
#include <cstdlib>

namespace {

class TDataModule : public TComponent {
  RIZU_CLASS(TDataModule)
public:
  using TComponent::TComponent;
};

class TItem : public TCollectionItem {
  RIZU_CLASS(TItem)
public:
  using TCollectionItem::TCollectionItem;
  AnsiString Text;
  int Width = 0;
};

class TPart : public TDataModule {
  RIZU_CLASS(TPart)
public:
  explicit TPart(TComponent *owner)
      : TDataModule(owner), Lines(new TStringList),
        Items(TItem::StaticClassInfo(), [](TCollection *c) { return new TItem(c); }) {}
  ~TPart() override { delete Lines; }
  AnsiString Caption;
  int Width = 0;
  double Scale = 0;
  bool Flag = false;
  TStringList *Lines;
  TCollection Items;
  TNotifyEvent OnChange;
  void Changed(TObject *) {}
};

}  // namespace

RIZU_DEFINE_CLASS(TDataModule, TClassBuilder<TDataModule>("TDataModule", &TComponent::StaticClassInfo()).Build())
RIZU_DEFINE_CLASS(TItem, TClassBuilder<TItem>("TItem", &TCollectionItem::StaticClassInfo())
                             .Field("Text", TypeInfoAnsiString(), &TItem::Text)
                             .Field("Width", TypeInfoInteger(), &TItem::Width)
                             .Build())
RIZU_DEFINE_CLASS(TPart,
                  TClassBuilder<TPart>("TPart", &TDataModule::StaticClassInfo())
                      .Field("Caption", TypeInfoAnsiString(), &TPart::Caption)
                      .Field("Width", TypeInfoInteger(), &TPart::Width)
                      .Field("Scale", TypeInfoDouble(), &TPart::Scale)
                      .Field("Flag", TypeInfoBoolean(), &TPart::Flag)
                      .Custom(
                          "Lines", TStrings::StaticClassInfo().Type,
                          [](const TPart &p) -> TPropValue { return static_cast<TObject *>(p.Lines); }, nullptr)
                      .Custom(
                          "Items", TCollection::StaticClassInfo().Type,
                          [](const TPart &p) -> TPropValue {
                            return static_cast<TObject *>(const_cast<TCollection *>(&p.Items));
                          },
                          nullptr)
                      .Event("OnChange", &TPart::OnChange)
                      .Method<&TPart::Changed, TObject *>("Changed")
                      .Build())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool once = [] {
    IntlInit();
    return true;
  }();
  (void)once;
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  TPart form(nullptr);
  form.SetName("Form");
  auto *child = new TPart(&form);
  child->SetName("Child");
  child->Items.Add();

  // Every property of both parts and of the collection item is marked.
  TIntlPersistentInfo tree(&form);
  for (TPart *p : {&form, child}) {
    TIntlPersistentInfo *node = p == &form ? &tree : tree.AddChild(p);
    node->FMarked.set();
    node->AddChild(p->Lines)->FMarked.set();
    TIntlPersistentInfo *items = node->AddChild(&p->Items);
    for (int i = 0; i < p->Items.Count(); ++i) items->AddChild(p->Items.Items(i))->FMarked.set();
  }
  TMemoryStream data1(bytes);
  try {
    TResourceReader reader(data1, &tree, 20037, &form);
    reader.Execute();
  } catch (const EReadError &) {
  } catch (const ETolmarin &) {
  }
  if (data1.Position() > data1.Size()) std::abort();
  // Each item the reader added is a live item of the collection.
  for (TPart *p : {&form, child})
    for (int i = 0; i < p->Items.Count(); ++i)
      if (p->Items.Items(i)->Collection() != &p->Items) std::abort();
  // Items beyond what the bytes can describe are never added.
  if (form.Items.Count() + child->Items.Count() > static_cast<int>(size) + 1) std::abort();
  IntlDiagnostics().clear();
  return 0;
}
