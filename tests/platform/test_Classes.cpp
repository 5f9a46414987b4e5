#include "Classes.h"

#include <gtest/gtest.h>

namespace {

const TTypeInfo &TypeInfoTFruit() {
  static const TTypeInfo t = MakeEnumType("TFruit", {"frApple", "frPear", "frPlum"});
  return t;
}

class TBase : public TComponent {
  RIZU_CLASS(TBase)
public:
  using TComponent::TComponent;
  int Width() const { return FWidth; }
  void SetWidth(int w) { FWidth = w; }
  AnsiString Caption() const { return FCaption; }
  void SetCaption(const AnsiString &c) { FCaption = c; }
  int FWidth = 10;
  AnsiString FCaption;
  TNotifyEvent OnClick;
};

class TDerived : public TBase {
  RIZU_CLASS(TDerived)
public:
  using TBase::TBase;
  double Scale() const { return FScale; }
  void SetScale(double s) { FScale = s; }
  int FFruit = 0;
  double FScale = 1.5;
  void Clicked(TObject *) { ++Clicks; }
  int Clicks = 0;
};

}  // namespace

RIZU_DEFINE_CLASS(TBase, TClassBuilder<TBase>("TBase", &TComponent::StaticClassInfo())
                             .Prop("Width", TypeInfoInteger(), &TBase::Width, &TBase::SetWidth, 10)
                             .Prop("Caption", TypeInfoAnsiString(), &TBase::Caption, &TBase::SetCaption)
                             .Event("OnClick", &TBase::OnClick)
                             .Build())
RIZU_DEFINE_CLASS(TDerived,
                  TClassBuilder<TDerived>("TDerived", &TBase::StaticClassInfo())
                      .Field("Fruit", TypeInfoTFruit(), &TDerived::FFruit, 0)
                      .Prop("Scale", TypeInfoDouble(), &TDerived::Scale, &TDerived::SetScale)
                      .Method<&TDerived::Clicked, TObject *>("Clicked")
                      .Build())

TEST(ClassInfo, InheritedPropertiesComeFirstInDeclarationOrder) {
  const TClassInfo &ci = TDerived::StaticClassInfo();
  std::vector<AnsiString> names;
  for (auto *p : GetPropList(ci)) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<AnsiString>{"Name", "Tag", "Width", "Caption", "OnClick", "Fruit", "Scale"}));
  for (int i = 0; i < ci.PropCount(); ++i) EXPECT_EQ(ci.PropByIndex(i)->Index, i);
  EXPECT_TRUE(ci.InheritsFrom("tbase"));
  EXPECT_TRUE(ci.InheritsFrom(&TComponent::StaticClassInfo()));
  EXPECT_FALSE(TBase::StaticClassInfo().InheritsFrom(&ci));
  EXPECT_EQ(FindClassInfo("TDERIVED"), &ci);
  EXPECT_EQ(ci.Type.ClassType, &ci);
}

TEST(ClassInfo, PropertiesReadAndWriteByNameAndKind) {
  TDerived d(nullptr);
  const TPropInfo *w = GetPropInfo(&d, "WIDTH");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Kind(), tkInteger);
  SetOrdProp(&d, *w, 42);
  EXPECT_EQ(d.Width(), 42);
  EXPECT_EQ(GetOrdProp(&d, *w), 42);
  const TPropInfo *f = GetPropInfo(&d, "Fruit");
  EXPECT_EQ(f->Kind(), tkEnumeration);
  SetOrdProp(&d, *f, GetEnumValue(*f->PropType, "frPlum"));
  EXPECT_EQ(d.FFruit, 2);
  EXPECT_EQ(GetEnumName(*f->PropType, GetOrdProp(&d, *f)), "frPlum");
  SetStrProp(&d, *GetPropInfo(&d, "caption"), "Hallo");
  EXPECT_EQ(d.Caption(), "Hallo");
  SetFloatProp(&d, *GetPropInfo(&d, "Scale"), 2.25);
  EXPECT_DOUBLE_EQ(d.Scale(), 2.25);
  EXPECT_THROW(GetFloatProp(&d, *w), EPropertyError);
}

TEST(ClassInfo, EventsAreBoundMethodsWithPublishedNames) {
  TDerived d(nullptr);
  d.OnClick.Bind<&TDerived::Clicked>(&d);
  d.OnClick(&d);
  EXPECT_EQ(d.Clicks, 1);
  const TPropInfo *p = GetPropInfo(&d, "OnClick");
  TMethod m = GetMethodProp(&d, *p);
  EXPECT_EQ(m.Data, &d);
  EXPECT_EQ(d.ClassInfo().MethodName(m.Code), "Clicked");
  TDerived e(nullptr);
  SetMethodProp(&e, *p, m);  // handler stays bound to d
  e.OnClick(&e);
  EXPECT_EQ(d.Clicks, 2);
  EXPECT_TRUE(e.OnClick == d.OnClick);
  e.OnClick = nullptr;
  EXPECT_FALSE(e.OnClick);
}

TEST(Component, OwnerFreesOwnedAndNamesAreUniquePerOwner) {
  auto *owner = new TComponent(nullptr);
  auto *a = new TBase(owner);
  a->SetName("Alpha");
  auto *b = new TBase(a);  // owned by a, found up the chain from b
  b->SetName("Beta");
  EXPECT_EQ(owner->FindComponent("alpha"), a);
  EXPECT_EQ(b->FindComponentUp("Alpha"), a);
  auto *c = new TBase(owner);
  EXPECT_THROW(c->SetName("ALPHA"), EComponentError);
  EXPECT_THROW(c->SetName("1x"), EComponentError);
  EXPECT_EQ(owner->ComponentCount(), 2);
  delete c;
  EXPECT_EQ(owner->ComponentCount(), 1);
  delete owner;  // frees a and b; ASan would catch a double free
}

TEST(StringList, TextAndValues) {
  TStringList s;
  s.SetText("a=1\r\nb=2\nc\r");
  ASSERT_EQ(s.Count(), 3);
  EXPECT_EQ(s.Values("B"), "2");
  EXPECT_EQ(s.GetText(), "a=1\r\nb=2\r\nc\r\n");
  s.SetCommaText("x, \"y z\",\"q\"\"r\"");
  ASSERT_EQ(s.Count(), 3);
  EXPECT_EQ(s[1], "y z");
  EXPECT_EQ(s[2], "q\"r");
  EXPECT_EQ(s.CommaText(), "x,\"y z\",\"q\"\"r\"");
  EXPECT_THROW(s.Get(3), EStringListError);
  EXPECT_THROW(s.Get(-1), EStringListError);
  int changes = 0;
  s.OnChange = TNotifyEvent([&](TObject *) { ++changes; });
  s.BeginUpdate();
  s.Add("1");
  s.Add("2");
  s.EndUpdate();
  EXPECT_EQ(changes, 1);
}
