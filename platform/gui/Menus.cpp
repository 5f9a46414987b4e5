#include "Menus.h"

#include "Forms.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

// ===========================================================================
// Shortcuts
// ===========================================================================
const TTypeInfo &TypeInfoTShortCut() {
  static const TTypeInfo t = MakeIntegerType("TShortCut", 0, 65535, otUWord);
  return t;
}

TShortCut ShortCut(Word key, TShiftState shift) {
  if (key & 0xFF00) return 0;
  TShortCut sc = key;
  if (shift.Contains(ssShift)) sc |= scShift;
  if (shift.Contains(ssCtrl)) sc |= scCtrl;
  if (shift.Contains(ssAlt)) sc |= scAlt;
  return sc;
}

void ShortCutToKey(TShortCut sc, Word &key, TShiftState &shift) {
  key = sc & 0xFF;
  shift = {};
  if (sc & scShift) shift.Include(ssShift);
  if (sc & scCtrl) shift.Include(ssCtrl);
  if (sc & scAlt) shift.Include(ssAlt);
}

namespace {
struct KeyName {
  Word Key;
  const char *Name;
};
const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},  {VK_TAB, "Tab"},     {VK_ESCAPE, "Esc"},  {VK_RETURN, "Enter"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},   {VK_END, "End"},
    {VK_HOME, "Home"},  {VK_LEFT, "Left"},   {VK_UP, "Up"},       {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},  {VK_INSERT, "Ins"},  {VK_DELETE, "Del"},
};

AnsiString KeyText(Word key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return AnsiString(1, static_cast<char>(key));
  if (key >= VK_F1 && key <= VK_F12) return "F" + IntToStr(key - VK_F1 + 1);
  for (const auto &k : kKeyNames)
    if (k.Key == key) return k.Name;
  return AnsiString();
}
}  // namespace

AnsiString ShortCutToText(TShortCut sc) {
  AnsiString name = KeyText(sc & 0xFF);
  if (name.empty()) return AnsiString();
  AnsiString r;
  if (sc & scShift) r += "Shift+";
  if (sc & scCtrl) r += "Ctrl+";
  if (sc & scAlt) r += "Alt+";
  return r + name;
}

TShortCut TextToShortCut(const AnsiString &text) {
  AnsiString s = text;
  TShortCut mods = 0;
  for (;;) {
    if (StartsStr("SHIFT+", UpperCase(s))) {
      mods |= scShift;
      s = s.substr(6);
    } else if (StartsStr("CTRL+", UpperCase(s))) {
      mods |= scCtrl;
      s = s.substr(5);
    } else if (StartsStr("ALT+", UpperCase(s))) {
      mods |= scAlt;
      s = s.substr(4);
    } else {
      break;
    }
  }
  if (s.empty()) return 0;
  for (Word k = 1; k < 256; ++k) {
    AnsiString n = KeyText(k);
    if (!n.empty() && SameText(n, s)) return static_cast<TShortCut>(k | mods);
  }
  return 0;
}

QKeySequence ShortCutToKeySequence(TShortCut sc) {
  int qt = VirtualKeyToQtKey(sc & 0xFF);
  if (!qt) return QKeySequence();
  Qt::KeyboardModifiers m;
  if (sc & scShift) m |= Qt::ShiftModifier;
  if (sc & scCtrl) m |= Qt::ControlModifier;
  if (sc & scAlt) m |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(m, static_cast<Qt::Key>(qt)));
}

AnsiString StripHotkey(const AnsiString &caption) {
  AnsiString r;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        r += '&';
        ++i;
      }
      continue;
    }
    r += caption[i];
  }
  return r;
}

char GetHotkey(const AnsiString &caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return AnsiUpperCase(AnsiString(1, caption[i + 1]))[0];
  }
  return 0;
}

// ===========================================================================
// TMenuItem
// ===========================================================================
namespace {
int gPopupDepth = 0;
TPopupMenu::TPopupHook &PopupHook() {
  static TPopupMenu::TPopupHook hook;
  return hook;
}

// The help context that F1 asked for in an open popup menu (0: none).
THelpContext gMenuHelpContext = 0;
constexpr const char *kItemProperty = "rizuMenuItem";

// F1 over an item of an open menu: the item's help context, else that of
// the nearest item above it that has one. The menus close, and the popup
// asks for the help once its loop has ended.
class TMenuHelpFilter : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1) return false;
    auto *menu = qobject_cast<QMenu *>(watched);
    QAction *active = menu ? menu->activeAction() : nullptr;
    if (!active) return false;
    auto *item = reinterpret_cast<TMenuItem *>(active->property(kItemProperty).value<quintptr>());
    THelpContext context = 0;
    for (; item && !context; item = item->Parent()) context = item->HelpContext();
    if (!context) return false;
    gMenuHelpContext = context;
    while (QWidget *open = QApplication::activePopupWidget()) {
      if (!open->close()) break;
    }
    return true;
  }
};
}  // namespace

RIZU_DEFINE_CLASS(TMenuItem,
                  TClassBuilder<TMenuItem>("TMenuItem", &TComponent::StaticClassInfo())
                      .Prop("Caption", TypeInfoTCaption(), &TMenuItem::Caption, &TMenuItem::SetCaption)
                      .Prop("Checked", TypeInfoBoolean(), &TMenuItem::Checked, &TMenuItem::SetChecked, 0)
                      .Prop("Default", TypeInfoBoolean(), &TMenuItem::Default, &TMenuItem::SetDefault, 0)
                      .Prop("Enabled", TypeInfoBoolean(), &TMenuItem::Enabled, &TMenuItem::SetEnabled, 1)
                      .Prop("GroupIndex", TypeInfoByte(), &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex, 0)
                      .Prop("HelpContext", TypeInfoTHelpContext(), &TMenuItem::HelpContext, &TMenuItem::SetHelpContext, 0)
                      .Prop("Hint", TypeInfoAnsiString(), &TMenuItem::Hint, &TMenuItem::SetHint)
                      .Prop("RadioItem", TypeInfoBoolean(), &TMenuItem::RadioItem, &TMenuItem::SetRadioItem, 0)
                      .Prop("ShortCut", TypeInfoTShortCut(), &TMenuItem::ShortCut, &TMenuItem::SetShortCut, 0)
                      .Prop("Visible", TypeInfoBoolean(), &TMenuItem::Visible, &TMenuItem::SetVisible, 1)
                      .Event("OnClick", &TMenuItem::OnClick)
                      .Build())

TMenuItem::TMenuItem(TComponent *owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
  Destroying();
  for (TMenuItem *c : FItems) c->FParent = nullptr;
  // Children owned by nobody else go with their parent item.
  std::vector<TMenuItem *> kids;
  kids.swap(FItems);
  for (TMenuItem *c : kids)
    if (!c->Owner()) delete c;
  if (FParent) FParent->Remove(this);
}

QAction *TMenuItem::Action() const {
  if (!FAction) {
    auto *self = const_cast<TMenuItem *>(this);
    self->FAction = std::make_unique<QAction>();
    QObject::connect(self->FAction.get(), &QAction::triggered, [self] { self->ActionTriggered(); });
    self->UpdateAction();
  }
  return FAction.get();
}

void TMenuItem::UpdateAction() {
  if (!FAction) {
    if (!FShortCut) return;
    Action();
    return;
  }
  QAction *a = FAction.get();
  a->setSeparator(IsLine());
  a->setText(ToQString(FCaption));
  a->setCheckable(FChecked || FRadioItem || FAutoCheck);
  a->setChecked(FChecked);
  a->setEnabled(FEnabled);
  a->setVisible(FVisible);
  a->setShortcut(ShortCutToKeySequence(FShortCut));
  a->setShortcutContext(Qt::WindowShortcut);
  QFont f = a->font();
  f.setBold(FDefault);
  a->setFont(f);
  if (FShortCut) {
    // Shortcuts work while the form that holds the menu is active.
    if (TMenu *m = GetParentMenu()) {
      TComponent *o = m->Owner();
      while (o && !dynamic_cast<TCustomForm *>(o)) o = o->Owner();
      if (auto *form = dynamic_cast<TCustomForm *>(o))
        if (form->Widget()) form->Widget()->addAction(a);
    }
  }
}

void TMenuItem::ActionTriggered() {
  if (gPopupDepth > 0) return;  // the popup runs the item once it has closed
  if (!FEnabled || !FVisible) return;
  try {
    Click();
  } catch (...) {
    HandleControlException(this);
  }
}

void TMenuItem::SetCaption(const AnsiString &c) {
  FCaption = c;
  UpdateAction();
}

void TMenuItem::SetChecked(bool c) {
  if (c == FChecked) {
    UpdateAction();
    return;
  }
  FChecked = c;
  if (c && FRadioItem && FParent)
    for (TMenuItem *s : FParent->FItems)
      if (s != this && s->FRadioItem && s->FGroupIndex == FGroupIndex && s->FChecked) {
        s->FChecked = false;
        s->UpdateAction();
      }
  UpdateAction();
}

void TMenuItem::SetRadioItem(bool r) {
  FRadioItem = r;
  if (r && FChecked) SetChecked(true);
  UpdateAction();
}

void TMenuItem::SetGroupIndex(uint8_t g) {
  FGroupIndex = g;
  if (FRadioItem && FChecked && FParent)
    for (TMenuItem *s : FParent->FItems)
      if (s != this && s->FRadioItem && s->FGroupIndex == g && s->FChecked) {
        s->FChecked = false;
        s->UpdateAction();
      }
}

void TMenuItem::SetEnabled(bool e) {
  FEnabled = e;
  UpdateAction();
}
void TMenuItem::SetVisible(bool v) {
  FVisible = v;
  UpdateAction();
}
void TMenuItem::SetDefault(bool d) {
  FDefault = d;
  UpdateAction();
}
void TMenuItem::SetShortCut(TShortCut s) {
  FShortCut = s;
  UpdateAction();
}

TMenuItem *TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)];
}

void TMenuItem::Add(TMenuItem *item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem *item) {
  if (!item) return;
  if (item->FParent) throw EInvalidOperation("Menu inserted twice");
  if (index < 0 || index > Count()) RaiseListIndexError(index);
  FItems.insert(FItems.begin() + index, item);
  item->FParent = this;
  if (item->FRadioItem && item->FChecked) item->SetChecked(true);
  item->UpdateTree();
}

void TMenuItem::UpdateTree() {
  UpdateAction();
  for (TMenuItem *c : FItems) c->UpdateTree();
}

void TMenuItem::Delete(int index) {
  TMenuItem *item = Items(index);
  FItems.erase(FItems.begin() + index);
  item->FParent = nullptr;
  delete item;
}

void TMenuItem::Remove(TMenuItem *item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FParent = nullptr;
}

void TMenuItem::Clear() {
  while (!FItems.empty()) Delete(Count() - 1);
}

int TMenuItem::IndexOf(const TMenuItem *item) const {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

int TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

TMenuItem *TMenuItem::Find(const AnsiString &caption) const {
  AnsiString want = StripHotkey(caption);
  for (TMenuItem *c : FItems)
    if (SameText(StripHotkey(c->FCaption), want)) return c;
  return nullptr;
}

TMenu *TMenuItem::GetParentMenu() const {
  const TMenuItem *i = this;
  while (i->FParent) i = i->FParent;
  return i->FMenu;
}

void TMenuItem::Click() {
  if (FAutoCheck) SetChecked(!FChecked);
  if (OnClick) OnClick(this);
}

QMenu *TMenuItem::BuildMenu(QWidget *parent) {
  auto *menu = new QMenu(parent);
  menu->setTitle(ToQString(FCaption));
  menu->installEventFilter(new TMenuHelpFilter(menu));
  for (TMenuItem *c : FItems) {
    if (!c->FVisible) continue;
    if (c->IsLine()) {
      menu->addSeparator();
    } else if (c->Count() > 0) {
      QMenu *sub = c->BuildMenu(menu);
      sub->setEnabled(c->FEnabled);
      sub->menuAction()->setProperty(kItemProperty, QVariant::fromValue(reinterpret_cast<quintptr>(c)));
      menu->addMenu(sub);
    } else {
      c->Action()->setProperty(kItemProperty, QVariant::fromValue(reinterpret_cast<quintptr>(c)));
      menu->addAction(c->Action());
    }
  }
  return menu;
}

// ===========================================================================
// Menus
// ===========================================================================
RIZU_DEFINE_CLASS(TMenu, TClassBuilder<TMenu>("TMenu", &TComponent::StaticClassInfo())
                             .Custom("Items", TMenuItem::StaticClassInfo().Type,
                                     [](const TMenu &m) -> TPropValue { return static_cast<TObject *>(m.Items()); }, nullptr)
                             .NoFactory()
                             .Build())

TMenu::TMenu(TComponent *owner) : TComponent(owner), FItems(new TMenuItem(nullptr)) { FItems->FMenu = this; }

TMenu::~TMenu() {
  Destroying();
  // Items owned by the form are freed by it; detach them from the tree.
  std::vector<TMenuItem *> stack{FItems.get()};
  while (!stack.empty()) {
    TMenuItem *i = stack.back();
    stack.pop_back();
    for (TMenuItem *c : i->FItems) stack.push_back(c);
  }
  FItems->FMenu = nullptr;
  for (TMenuItem *c : std::vector<TMenuItem *>(FItems->FItems)) FItems->Remove(c);
}

void TMenu::ItemChanged(TMenuItem *) {}

TMenuItem *TMenu::FindItemByShortCut(TShortCut sc) const {
  if (!sc) return nullptr;
  std::vector<TMenuItem *> stack{FItems.get()};
  while (!stack.empty()) {
    TMenuItem *i = stack.back();
    stack.pop_back();
    if (i != FItems.get() && i->ShortCut() == sc && i->Enabled() && i->Visible()) return i;
    for (auto it = i->FItems.rbegin(); it != i->FItems.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

bool TMenu::IsShortCut(Word key, TShiftState shift) {
  TMenuItem *i = FindItemByShortCut(::ShortCut(key, shift));
  if (!i) return false;
  i->Click();
  return true;
}

void TMenu::AttachShortcuts(QWidget *window) {
  FShortcutWidget = window;
  if (!window) return;
  std::vector<TMenuItem *> stack{FItems.get()};
  while (!stack.empty()) {
    TMenuItem *i = stack.back();
    stack.pop_back();
    if (i != FItems.get() && i->ShortCut()) window->addAction(i->Action());
    for (TMenuItem *c : i->FItems) stack.push_back(c);
  }
}

RIZU_DEFINE_CLASS(TPopupMenu, TClassBuilder<TPopupMenu>("TPopupMenu", &TMenu::StaticClassInfo())
                                  .Prop("AutoPopup", TypeInfoBoolean(), &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup, 1)
                                  .Event("OnPopup", &TPopupMenu::OnPopup)
                                  .Build())

TPopupMenu::TPopupMenu(TComponent *owner) : TMenu(owner) {}

void TPopupMenu::SetPopupHook(TPopupHook hook) { PopupHook() = std::move(hook); }

void TPopupMenu::Notification(TComponent *c, TOperation op) {
  TMenu::Notification(c, op);
  if (op == opRemove && c == FPopupComponent) FPopupComponent = nullptr;
}

void TPopupMenu::Popup(int x, int y) {
  FPopupPoint = TPoint(x, y);
  if (FPopupComponent) FPopupComponent->FreeNotification(this);
  if (OnPopup) OnPopup(this);
  TMenuItem *chosen = nullptr;
  if (PopupHook()) {
    chosen = PopupHook()(this);
  } else {
    std::unique_ptr<QMenu> menu(Items()->BuildMenu(nullptr));
    ++gPopupDepth;
    gMenuHelpContext = 0;
    QAction *a = nullptr;
    try {
      a = menu->exec(QPoint(x, y));
    } catch (...) {
      --gPopupDepth;
      throw;
    }
    --gPopupDepth;
    if (const THelpContext help = gMenuHelpContext) {
      gMenuHelpContext = 0;
      Application->HelpContext(help);
      return;
    }
    if (a) {
      std::vector<TMenuItem *> stack{Items()};
      while (!stack.empty() && !chosen) {
        TMenuItem *i = stack.back();
        stack.pop_back();
        if (i != Items() && i->FAction.get() == a) chosen = i;
        for (TMenuItem *c : i->FItems) stack.push_back(c);
      }
    }
  }
  if (chosen && chosen->Enabled() && chosen->Visible() && !chosen->IsLine()) chosen->Click();
}

RIZU_DEFINE_CLASS(TMainMenu, TClassBuilder<TMainMenu>("TMainMenu", &TMenu::StaticClassInfo()).Build())

TMainMenu::TMainMenu(TComponent *owner) : TMenu(owner) {}

QMenuBar *TMainMenu::BuildMenuBar(QWidget *parent) {
  auto *bar = new QMenuBar(parent);
  for (int i = 0; i < Items()->Count(); ++i) {
    TMenuItem *c = Items()->Items(i);
    if (!c->Visible()) continue;
    if (c->Count() > 0)
      bar->addMenu(c->BuildMenu(bar));
    else
      bar->addAction(c->Action());
  }
  return bar;
}

TMenuItem *NewItem(TComponent *owner, const AnsiString &caption, TShortCut shortCut, bool checked, bool enabled,
                   TNotifyEvent onClick, THelpContext helpContext, const AnsiString &name) {
  auto *i = new TMenuItem(owner);
  if (!name.empty()) i->SetName(name);
  i->SetCaption(caption);
  i->SetShortCut(shortCut);
  i->SetChecked(checked);
  i->SetEnabled(enabled);
  i->OnClick = onClick;
  i->SetHelpContext(helpContext);
  return i;
}

TMenuItem *NewLine(TComponent *owner) {
  auto *i = new TMenuItem(owner);
  i->SetCaption("-");
  return i;
}
