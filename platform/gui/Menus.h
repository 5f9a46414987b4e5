// Menus: items, popup menus and the main menu; shortcuts.
#pragma once

#include "Controls.h"

#include <QKeySequence>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;

// Key code in the low byte, modifiers in the high bits.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
const TTypeInfo &TypeInfoTShortCut();
TShortCut ShortCut(Word key, TShiftState shift);
void ShortCutToKey(TShortCut sc, Word &key, TShiftState &shift);
// "Ctrl+F", "Alt+Bksp", "F9" ...; empty for none.
AnsiString ShortCutToText(TShortCut sc);
TShortCut TextToShortCut(const AnsiString &text);
QKeySequence ShortCutToKeySequence(TShortCut sc);

// Caption without its '&' markers ("&&" stays one '&').
AnsiString StripHotkey(const AnsiString &caption);
// The letter after a single '&', upper case; 0 when none.
char GetHotkey(const AnsiString &caption);

class TMenu;

class TMenuItem : public TComponent {
  RIZU_CLASS(TMenuItem)
public:
  explicit TMenuItem(TComponent *owner);
  ~TMenuItem() override;

  AnsiString Caption() const { return FCaption; }
  // "-" makes a separator.
  void SetCaption(const AnsiString &c);
  bool IsLine() const { return FCaption == "-"; }
  bool Checked() const { return FChecked; }
  // A checked radio item unchecks the others of its group index.
  void SetChecked(bool c);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool r);
  uint8_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(uint8_t g);
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool a) { FAutoCheck = a; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool e);
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  bool Default() const { return FDefault; }
  void SetDefault(bool d);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut s);
  THelpContext HelpContext() const { return FHelpContext; }
  void SetHelpContext(THelpContext h) { FHelpContext = h; }
  AnsiString Hint() const { return FHint; }
  void SetHint(const AnsiString &h) { FHint = h; }

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem *Items(int index) const;
  TMenuItem *operator[](int index) const { return Items(index); }
  void Add(TMenuItem *item);
  void Insert(int index, TMenuItem *item);
  void Delete(int index);  // frees it
  void Remove(TMenuItem *item);  // detaches it
  void Clear();  // frees the children
  int IndexOf(const TMenuItem *item) const;
  int MenuIndex() const;
  TMenuItem *Parent() const { return FParent; }
  TMenuItem *Find(const AnsiString &caption) const;
  // The menu this item belongs to (through its parents).
  TMenu *GetParentMenu() const;

  TNotifyEvent OnClick;
  // Toggles an AutoCheck item, then OnClick.
  virtual void Click();

  // The action of this item (kept in sync with its properties).
  QAction *Action() const;
  // A menu of the children, built anew.
  QMenu *BuildMenu(QWidget *parent);

private:
  friend class TMenu;
  friend class TPopupMenu;
  void UpdateAction();
  void UpdateTree();
  void ActionTriggered();
  TMenu *FMenu = nullptr;  // set on the root item
  TMenuItem *FParent = nullptr;
  std::vector<TMenuItem *> FItems;
  AnsiString FCaption;
  bool FChecked = false;
  bool FRadioItem = false;
  uint8_t FGroupIndex = 0;
  bool FAutoCheck = false;
  bool FEnabled = true;
  bool FVisible = true;
  bool FDefault = false;
  TShortCut FShortCut = 0;
  THelpContext FHelpContext = 0;
  AnsiString FHint;
  std::unique_ptr<QAction> FAction;
};

class TMenu : public TComponent {
  RIZU_CLASS(TMenu)
public:
  explicit TMenu(TComponent *owner);
  ~TMenu() override;
  // The root item; its children are the menu's entries.
  TMenuItem *Items() const { return FItems.get(); }
  // Finds the item with that shortcut (enabled and visible ones).
  TMenuItem *FindItemByShortCut(TShortCut sc) const;
  // Runs the item for a shortcut; True when one was found.
  bool IsShortCut(Word key, TShiftState shift);
  // The widget whose window the shortcuts work in.
  void AttachShortcuts(QWidget *window);

private:
  friend class TMenuItem;
  void ItemChanged(TMenuItem *item);
  std::unique_ptr<TMenuItem> FItems;
  QPointer<QWidget> FShortcutWidget;
};

class TPopupMenu : public TMenu {
  RIZU_CLASS(TPopupMenu)
public:
  explicit TPopupMenu(TComponent *owner);
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool a) { FAutoPopup = a; }
  TComponent *PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent *c) { FPopupComponent = c; }
  TPoint PopupPoint() const { return FPopupPoint; }
  // Fires OnPopup, shows the menu at the screen point and waits until it
  // closes; the chosen item's OnClick runs afterwards.
  virtual void Popup(int x, int y);
  TNotifyEvent OnPopup;

  // Tests answer popups: the handler gets the menu and returns the item to
  // choose (nullptr: dismissed). nullptr restores the real menu.
  using TPopupHook = std::function<TMenuItem *(TPopupMenu *)>;
  static void SetPopupHook(TPopupHook hook);

protected:
  void Notification(TComponent *c, TOperation op) override;

private:
  bool FAutoPopup = true;
  TComponent *FPopupComponent = nullptr;
  TPoint FPopupPoint{-1, -1};
};

class TMainMenu : public TMenu {
  RIZU_CLASS(TMainMenu)
public:
  explicit TMainMenu(TComponent *owner);
  // The bar for a form (rebuilt from the items).
  QMenuBar *BuildMenuBar(QWidget *parent);
};

// Helpers to build menus in code.
TMenuItem *NewItem(TComponent *owner, const AnsiString &caption, TShortCut shortCut, bool checked,
                   bool enabled, TNotifyEvent onClick, THelpContext helpContext, const AnsiString &name);
TMenuItem *NewLine(TComponent *owner);
