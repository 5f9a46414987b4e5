// Common controls: tab control, page control, status bar, progress bar and
// up-down.
#pragma once

#include "ExtCtrls.h"

class QTabBar;
class QProgressBar;

using TTabChangingEvent = TEvent<TObject *, bool &>;

// ===========================================================================
// Tab control: tabs on top; child controls sit in the area below them.
// ===========================================================================
class TCustomTabControl : public TWinControl {
  RIZU_CLASS(TCustomTabControl)
public:
  explicit TCustomTabControl(TComponent *owner);
  ~TCustomTabControl() override;
  QTabBar *TabBar() const;

  // The area below the tabs, in client coordinates.
  TRect DisplayRect() const;
  void AdjustClientRect(TRect &r) const override;
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool m) { FMultiLine = m; }
  int TabHeight() const;
  int IndexOfTabAt(int x, int y) const;

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

  // The user's change of tab: CanChange (OnChanging), then the change and
  // Change (OnChange). Returns False when refused.
  bool SelectTabByUser(int index);

protected:
  virtual bool CanChange();
  virtual void Change();
  void SetTabIndexSilently(int index);
  int CurrentTab() const;
  void BoundsChanged() override;
  void FontChanged() override;
  virtual void TabsRebuilt() {}
  void SetTabTexts(const std::vector<AnsiString> &texts);
  void Paint() override {}

private:
  friend class TTabBarFilter;
  void LayoutTabBar();
  QPointer<QTabBar> FTabBar;
  std::unique_ptr<QObject> FFilter;
  bool FMultiLine = false;
  bool FUpdating = false;
};

class TTabControl : public TCustomTabControl {
  RIZU_CLASS(TTabControl)
public:
  explicit TTabControl(TComponent *owner);
  ~TTabControl() override;
  TStrings *Tabs() const { return FTabs.get(); }
  void SetTabs(TStrings *s) { FTabs->Assign(s); }
  // -1 for none. Setting it fires no event.
  int TabIndex() const { return CurrentTab(); }
  void SetTabIndex(int i);

private:
  void TabsChanged(TObject *);
  std::unique_ptr<TControlStrings> FTabs;
};

class TPageControl;

class TTabSheet : public TWinControl {
  RIZU_CLASS(TTabSheet)
public:
  explicit TTabSheet(TComponent *owner);
  ~TTabSheet() override;
  TPageControl *PageControl() const { return FPageControl; }
  void SetPageControl(TPageControl *p);
  int PageIndex() const;
  void SetPageIndex(int i);
  int TabIndex() const;  // among the visible tabs; -1 when hidden
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool v);
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

protected:
  void TextChanged() override;

private:
  friend class TPageControl;
  TPageControl *FPageControl = nullptr;
  bool FTabVisible = true;
};

class TPageControl : public TCustomTabControl {
  RIZU_CLASS(TPageControl)
public:
  explicit TPageControl(TComponent *owner);
  ~TPageControl() override;
  int PageCount() const { return static_cast<int>(FPages.size()); }
  TTabSheet *Pages(int index) const;
  TTabSheet *ActivePage() const { return FActivePage; }
  // Fires no event.
  void SetActivePage(TTabSheet *p);
  int ActivePageIndex() const;
  void SetActivePageIndex(int i);
  TTabSheet *FindNextPage(TTabSheet *cur, bool forward, bool checkTabVisible) const;
  void SelectNextPage(bool forward);

protected:
  void Change() override;
  void Notification(TComponent *c, TOperation op) override;

private:
  friend class TTabSheet;
  void InsertPage(TTabSheet *p);
  void RemovePage(TTabSheet *p);
  void RebuildTabs();
  void ShowActive();
  std::vector<TTabSheet *> FPages;
  TTabSheet *FActivePage = nullptr;
};

// ===========================================================================
// Status bar
// ===========================================================================
enum TStatusPanelStyle { psText, psOwnerDraw };
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
const TTypeInfo &TypeInfoTStatusPanelStyle();
const TTypeInfo &TypeInfoTStatusPanelBevel();

class TStatusBar;

class TStatusPanel : public TCollectionItem {
  RIZU_CLASS(TStatusPanel)
public:
  explicit TStatusPanel(TCollection *collection);
  AnsiString Text() const { return FText; }
  void SetText(const AnsiString &t);
  int Width() const { return FWidth; }
  void SetWidth(int w);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment a);
  TStatusPanelStyle Style() const { return FStyle; }
  void SetStyle(TStatusPanelStyle s);
  TStatusPanelBevel Bevel() const { return FBevel; }
  void SetBevel(TStatusPanelBevel b);
  void Assign(TPersistent *source) override;

private:
  void Changed();
  AnsiString FText;
  int FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
  TStatusPanelStyle FStyle = psText;
  TStatusPanelBevel FBevel = pbLowered;
};

class TStatusPanels : public TCollection {
  RIZU_CLASS(TStatusPanels)
public:
  explicit TStatusPanels(TStatusBar *bar);
  TStatusPanel *Add() { return static_cast<TStatusPanel *>(TCollection::Add()); }
  TStatusPanel *operator[](int i) const { return static_cast<TStatusPanel *>(Items(i)); }
  TStatusPanel *Items(int i) const { return static_cast<TStatusPanel *>(TCollection::Items(i)); }
  TStatusBar *StatusBar() const { return FBar; }

protected:
  void Update(TCollectionItem *item) override;

private:
  friend class TStatusPanel;
  friend class TStatusBar;
  TStatusBar *FBar;
};

using TDrawPanelEvent = TEvent<TStatusBar *, TStatusPanel *, const TRect &>;

class TStatusBar : public TCustomControl {
  RIZU_CLASS(TStatusBar)
public:
  explicit TStatusBar(TComponent *owner);
  ~TStatusBar() override;
  TStatusPanels *Panels() const { return FPanels.get(); }
  void SetPanels(TStatusPanels *p) { FPanels->Assign(p); }
  bool SimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool s);
  AnsiString SimpleText() const { return FSimpleText; }
  void SetSimpleText(const AnsiString &t);
  bool SizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool s) { FSizeGrip = s; Invalidate(); }
  // The rectangle of panel index (the last reaches the right edge).
  TRect PanelRect(int index) const;
  // Index of the panel under x, -1 for none.
  int PanelAt(int x) const;

  TDrawPanelEvent OnDrawPanel;

protected:
  void Paint() override;
  virtual void DrawPanel(TStatusPanel *panel, const TRect &rect);

private:
  friend class TStatusPanels;
  std::unique_ptr<TStatusPanels> FPanels;
  bool FSimplePanel = false;
  AnsiString FSimpleText;
  bool FSizeGrip = true;
};

// ===========================================================================
// Progress bar, up-down
// ===========================================================================
enum TProgressBarOrientation { pbHorizontal, pbVertical };
enum TUDBtnType { btNext, btPrev };
enum TUDOrientation { udHorizontal, udVertical };

class TProgressBar : public TWinControl {
  RIZU_CLASS(TProgressBar)
public:
  explicit TProgressBar(TComponent *owner);
  QProgressBar *Bar() const;
  int Min() const { return FMin; }
  void SetMin(int v);
  int Max() const { return FMax; }
  void SetMax(int v);
  int Position() const { return FPosition; }
  void SetPosition(int v);
  int Step() const { return FStep; }
  void SetStep(int s) { FStep = s; }
  void StepIt() { SetPosition(FPosition + FStep); }
  void StepBy(int d) { SetPosition(FPosition + d); }
  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool s) { FSmooth = s; }
  TProgressBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TProgressBarOrientation o);

private:
  void Apply();
  int FMin = 0, FMax = 100, FPosition = 0, FStep = 10;
  bool FSmooth = false;
  TProgressBarOrientation FOrientation = pbHorizontal;
};

using TUDClickEvent = TEvent<TObject *, TUDBtnType>;
using TUDChangingEvent = TEvent<TObject *, bool &>;

class TUpDown : public TCustomControl {
  RIZU_CLASS(TUpDown)
public:
  explicit TUpDown(TComponent *owner);
  int Min() const { return FMin; }
  void SetMin(int v) { FMin = v; SetPosition(FPosition); }
  int Max() const { return FMax; }
  void SetMax(int v) { FMax = v; SetPosition(FPosition); }
  int Position() const { return FPosition; }
  void SetPosition(int v);
  int Increment() const { return FIncrement; }
  void SetIncrement(int i) { FIncrement = i; }
  bool Wrap() const { return FWrap; }
  void SetWrap(bool w) { FWrap = w; }
  TWinControl *Associate() const { return FAssociate; }
  // The associate shows the position as its text.
  void SetAssociate(TWinControl *c);
  TUDOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TUDOrientation o) { FOrientation = o; Invalidate(); }
  TUDChangingEvent OnChanging;
  TUDClickEvent OnClick;
  // Steps the position as a click on that button does.
  virtual void UpDownClick(TUDBtnType button);
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

protected:
  void Paint() override;
  void Notification(TComponent *c, TOperation op) override;

private:
  void UpdateAssociate();
  int FMin = 0, FMax = 100, FPosition = 0, FIncrement = 1;
  bool FWrap = false;
  TWinControl *FAssociate = nullptr;
  TUDOrientation FOrientation = udVertical;
};
