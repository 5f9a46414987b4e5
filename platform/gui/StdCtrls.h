// Standard controls: labels, buttons, edits, memos, check and radio
// buttons, combo and list boxes, group boxes, scroll bars.
#pragma once

#include "Controls.h"

class QLineEdit;
class QPlainTextEdit;
class QComboBox;
class QListWidget;
class QPushButton;
class QAbstractButton;
class QGroupBox;
class QScrollBar;

enum TOwnerDrawStateElement {
  odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight,
  odInactive, odNoAccel, odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit
};
using TOwnerDrawState = TSet<TOwnerDrawStateElement>;
using TDrawItemEvent = TEvent<TWinControl *, int, const TRect &, TOwnerDrawState>;

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

const TTypeInfo &TypeInfoTCheckBoxState();
const TTypeInfo &TypeInfoTComboBoxStyle();
const TTypeInfo &TypeInfoTListBoxStyle();
const TTypeInfo &TypeInfoTScrollStyle();
const TTypeInfo &TypeInfoTLeftRight();

// A string list that tells its control about every change.
class TControlStrings : public TStringList {
  RIZU_CLASS(TControlStrings)
public:
  TNotifyEvent OnListChange;  // after each change outside an update bracket

protected:
  void Changed() override;
};

// ===========================================================================
// Labels
// ===========================================================================
class TCustomLabel : public TGraphicControl {
  RIZU_CLASS(TCustomLabel)
public:
  explicit TCustomLabel(TComponent *owner);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment a);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout l);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool w);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool t);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool s);
  TWinControl *FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl *c);
  void SetAutoSize(bool a) override;

protected:
  void Paint() override;
  // Draws (or with DT_CALCRECT measures) the caption in rect.
  virtual void DoDrawText(TRect &rect, int flags);
  // Sizes the label to its text when AutoSize is on (keeps the anchored
  // edge for right-aligned and centred labels).
  virtual void AdjustBounds();
  void AdjustSize() override { AdjustBounds(); }
  void TextChanged() override;
  void FontChanged() override;
  void Notification(TComponent *c, TOperation op) override;
  void Loaded() override;
  void Click() override;

private:
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FWordWrap = false;
  bool FTransparent = false;
  bool FShowAccelChar = true;
  TWinControl *FFocusControl = nullptr;
};

class TLabel : public TCustomLabel {
  RIZU_CLASS(TLabel)
public:
  explicit TLabel(TComponent *owner);
};

// ===========================================================================
// Buttons
// ===========================================================================
class TButtonControl : public TWinControl {
  RIZU_CLASS(TButtonControl)
public:
  explicit TButtonControl(TComponent *owner, QWidget *widget);
  QAbstractButton *ButtonWidget() const;

protected:
  void TextChanged() override;
};

class TButton : public TButtonControl {
  RIZU_CLASS(TButton)
public:
  explicit TButton(TComponent *owner);
  bool Default() const { return FDefault; }
  void SetDefault(bool d);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool c) { FCancel = c; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult r) { FModalResult = r; }
  // Sets the form's modal result, then OnClick.
  void Click() override;

private:
  bool FDefault = false;
  bool FCancel = false;
  TModalResult FModalResult = mrNone;
};

class TCheckBox : public TButtonControl {
  RIZU_CLASS(TCheckBox)
public:
  explicit TCheckBox(TComponent *owner);
  bool Checked() const { return FState == cbChecked; }
  // A change of state fires OnClick, like a click would.
  void SetChecked(bool c) { SetState(c ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState s);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool a);
  TLeftRight Alignment() const { return FAlignment; }
  void SetAlignment(TLeftRight a);

private:
  friend class TCheckBoxBridge;
  void UserToggled();
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  TLeftRight FAlignment = lrRightJustify;
  bool FUpdating = false;
};

class TRadioButton : public TButtonControl {
  RIZU_CLASS(TRadioButton)
public:
  explicit TRadioButton(TComponent *owner);
  bool Checked() const { return FChecked; }
  // Checking one unchecks the radio buttons beside it and fires OnClick.
  void SetChecked(bool c);
  TLeftRight Alignment() const { return FAlignment; }
  void SetAlignment(TLeftRight a) { FAlignment = a; }

private:
  void UserToggled(bool on);
  bool FChecked = false;
  TLeftRight FAlignment = lrRightJustify;
  bool FUpdating = false;
};

// ===========================================================================
// Edits
// ===========================================================================
class TCustomEdit : public TWinControl {
  RIZU_CLASS(TCustomEdit)
public:
  explicit TCustomEdit(TComponent *owner);
  QLineEdit *Edit() const;

  AnsiString GetText() const override;
  void SetText(const AnsiString &s) override;
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int m);
  bool ReadOnly() const;
  void SetReadOnly(bool r);
  char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char c);
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool a) { FAutoSelect = a; }
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle b);
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase c) { FCharCase = c; }
  bool Modified() const { return FModified; }
  void SetModified(bool m) { FModified = m; }
  int SelStart() const;
  void SetSelStart(int s);
  int SelLength() const;
  void SetSelLength(int l);
  AnsiString SelText() const;
  void SetSelText(const AnsiString &s);
  void SelectAll();
  void Clear() { SetText(""); }

  TNotifyEvent OnChange;
  // Fired for every text change, the program's own changes included.
  virtual void Change();

protected:
  void DoEnter() override;

private:
  int FMaxLength = 0;
  char FPasswordChar = 0;
  bool FAutoSelect = true;
  TBorderStyle FBorderStyle = bsSingle;
  TEditCharCase FCharCase = ecNormal;
  bool FModified = false;
};

class TEdit : public TCustomEdit {
  RIZU_CLASS(TEdit)
public:
  explicit TEdit(TComponent *owner);
};

class TMemo : public TWinControl {
  RIZU_CLASS(TMemo)
public:
  explicit TMemo(TComponent *owner);
  ~TMemo() override;
  QPlainTextEdit *Editor() const;
  TStrings *Lines() const { return FLines.get(); }
  void SetLines(TStrings *s) { FLines->Assign(s); }
  AnsiString GetText() const override;
  void SetText(const AnsiString &s) override;
  bool ReadOnly() const;
  void SetReadOnly(bool r);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool w);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle s);
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int m) { FMaxLength = m; }
  void Clear() { SetText(""); }
  TNotifyEvent OnChange;

private:
  void LinesChanged(TObject *);
  void EditorChanged();
  std::unique_ptr<TControlStrings> FLines;
  bool FWordWrap = true;
  TScrollStyle FScrollBars = ssNone;
  int FMaxLength = 0;
  bool FSyncing = false;
};

// ===========================================================================
// Combo and list boxes
// ===========================================================================
class TCustomComboBox : public TWinControl {
  RIZU_CLASS(TCustomComboBox)
public:
  explicit TCustomComboBox(TComponent *owner);
  ~TCustomComboBox() override;
  QComboBox *Combo() const;

  TStrings *Items() const { return FItems.get(); }
  void SetItems(TStrings *s) { FItems->Assign(s); }
  // Setting it fires no event.
  int ItemIndex() const;
  void SetItemIndex(int i);
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle s);
  AnsiString GetText() const override;
  void SetText(const AnsiString &s) override;
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int n);
  bool Sorted() const { return FItems->Sorted(); }
  void SetSorted(bool s) { FItems->SetSorted(s); }
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int m);
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int h);
  bool DroppedDown() const;
  void SetDroppedDown(bool d);
  TCanvas *Canvas() const { return FCanvas.get(); }
  void Clear();

  // User changes of text or selection.
  TNotifyEvent OnChange;
  // User selection of an item.
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  // Owner-drawn styles: drawing an item (odComboBoxEdit for the edit field)
  // through Canvas.
  TDrawItemEvent OnDrawItem;

  virtual void Change();
  virtual void Select();
  virtual void DrawItem(int index, const TRect &rect, TOwnerDrawState state);
  // csOwnerDrawVariable: the height of item index (-1: the edit field),
  // asked whenever the list lays out its rows; height comes in as
  // ItemHeight (the control's height for the edit field).
  virtual void MeasureItem(int index, int &height);
  // The list lays out its rows again, measuring each anew.
  void RemeasureItems();

private:
  friend class TComboWidget;
  friend class TOwnerDrawDelegate;
  void ItemsChanged(TObject *);
  void SyncItems();
  std::unique_ptr<TControlStrings> FItems;
  std::unique_ptr<TCanvas> FCanvas;
  TComboBoxStyle FStyle = csDropDown;
  int FDropDownCount = 8;
  int FMaxLength = 0;
  int FItemHeight = 16;
  bool FSyncing = false;
};

class TComboBox : public TCustomComboBox {
  RIZU_CLASS(TComboBox)
public:
  explicit TComboBox(TComponent *owner);
};

class TCustomListBox : public TWinControl {
  RIZU_CLASS(TCustomListBox)
public:
  explicit TCustomListBox(TComponent *owner);
  ~TCustomListBox() override;
  QListWidget *List() const;

  TStrings *Items() const { return FItems.get(); }
  void SetItems(TStrings *s) { FItems->Assign(s); }
  // Setting it fires no event.
  int ItemIndex() const;
  void SetItemIndex(int i);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool m);
  bool Selected(int index) const;
  void SetSelected(int index, bool s);
  int SelCount() const;
  bool Sorted() const { return FItems->Sorted(); }
  void SetSorted(bool s) { FItems->SetSorted(s); }
  TListBoxStyle Style() const { return FStyle; }
  void SetStyle(TListBoxStyle s);
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int h);
  int TopIndex() const;
  void SetTopIndex(int i);
  int ItemAtPos(const TPoint &p, bool existing) const;
  TRect ItemRect(int index) const;
  TCanvas *Canvas() const { return FCanvas.get(); }
  void Clear();

  TDrawItemEvent OnDrawItem;
  virtual void DrawItem(int index, const TRect &rect, TOwnerDrawState state);

private:
  friend class TOwnerDrawDelegate;
  void ItemsChanged(TObject *);
  void SyncItems();
  std::unique_ptr<TControlStrings> FItems;
  std::unique_ptr<TCanvas> FCanvas;
  TListBoxStyle FStyle = lbStandard;
  bool FMultiSelect = false;
  int FItemHeight = 16;
  bool FSyncing = false;
};

class TListBox : public TCustomListBox {
  RIZU_CLASS(TListBox)
public:
  explicit TListBox(TComponent *owner);
};

// ===========================================================================
// Group box, scroll bar
// ===========================================================================
class TCustomGroupBox : public TWinControl {
  RIZU_CLASS(TCustomGroupBox)
public:
  explicit TCustomGroupBox(TComponent *owner);
  void AdjustClientRect(TRect &r) const override;

protected:
  void TextChanged() override;
};

class TGroupBox : public TCustomGroupBox {
  RIZU_CLASS(TGroupBox)
public:
  explicit TGroupBox(TComponent *owner);
};

using TScrollEvent = TEvent<TObject *, TScrollCode, int &>;

class TScrollBar : public TWinControl {
  RIZU_CLASS(TScrollBar)
public:
  explicit TScrollBar(TComponent *owner);
  QScrollBar *Bar() const;
  TScrollBarKind Kind() const { return FKind; }
  void SetKind(TScrollBarKind k);
  int Min() const { return FMin; }
  void SetMin(int v) { SetParams(FPosition, v, FMax); }
  int Max() const { return FMax; }
  void SetMax(int v) { SetParams(FPosition, FMin, v); }
  int Position() const { return FPosition; }
  void SetPosition(int v) { SetParams(v, FMin, FMax); }
  void SetParams(int position, int min, int max);
  int SmallChange() const { return FSmallChange; }
  void SetSmallChange(int v);
  int LargeChange() const { return FLargeChange; }
  void SetLargeChange(int v);
  int PageSize() const { return FPageSize; }
  void SetPageSize(int v);

  TNotifyEvent OnChange;
  TScrollEvent OnScroll;

private:
  void UserScrolled(TScrollCode code, int pos);
  TScrollBarKind FKind = sbHorizontal;
  int FMin = 0, FMax = 100, FPosition = 0;
  int FSmallChange = 1, FLargeChange = 1, FPageSize = 0;
  bool FUpdating = false;
};
