// Controls: components that wrap a Qt widget and carry the published
// properties that forms, streams and language resources use (Caption, Hint,
// Left, Top, ...). Custom-drawn controls draw into a
// backing image through their Canvas; the widget shows that image.
#pragma once

#include "Classes.h"
#include "DeviceWatcher.h"  // WM_DEVICECHANGE, DBT_DEVNODES_CHANGED
#include "Graphics.h"
#include "Types.h"

#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class TControl;
class TWinControl;
class TPopupMenu;
class TCustomForm;
class TForm;
class TControlSurface;
class TControlBridge;
class QScrollBar;

using Word = uint16_t;

// ===========================================================================
// Enumerations and sets
// ===========================================================================
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TLeftRight { lrLeftJustify, lrRightJustify };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateElement { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateElement>;
enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
// Border styles of forms; controls use the first two.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
using TBevelWidth = int;
enum TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
// The scroll code of a Qt slider action (QAbstractSlider::SliderAction).
TScrollCode ScrollCodeOfSliderAction(int action);
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

const TTypeInfo &TypeInfoTAlign();
const TTypeInfo &TypeInfoTAnchors();
const TTypeInfo &TypeInfoTAlignment();
const TTypeInfo &TypeInfoTTextLayout();
const TTypeInfo &TypeInfoTDragMode();
const TTypeInfo &TypeInfoTBorderStyle();
const TTypeInfo &TypeInfoTBevelCut();
const TTypeInfo &TypeInfoTScrollBarKind();
const TTypeInfo &TypeInfoTCaption();      // long string "TCaption"
const TTypeInfo &TypeInfoTHelpContext();  // integer "THelpContext"
const TTypeInfo &TypeInfoTModalResult();  // integer "TModalResult"
const TTypeInfo &TypeInfoTTabOrder();     // integer "TTabOrder"

// Modal results (the same numbers as the message-box answers).
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;
using THelpContext = int;

// ===========================================================================
// Cursors
// ===========================================================================
// TCursor, its type identity and the standard ids: GraphicsObjects.h.
bool CursorToIdent(int cursor, AnsiString &ident);
bool IdentToCursor(const AnsiString &ident, int &cursor);
AnsiString CursorToString(TCursor c);
TCursor StringToCursor(const AnsiString &s);  // EConvertError
// The Qt cursor of an id (standard ids and those registered with Screen).
QCursor ToQCursor(TCursor c);

// A scroll bar that a control lays over its own client area (grids,
// scrolling controls). It looks and behaves as a plain QScrollBar but paints
// in bands of a few dozen pixel rows: Qt's raster engine hands every fill
// taller than about a hundred rows to its thread pool in pieces, which for
// the long thin fills of a scroll bar costs many times the fill itself.
QScrollBar *NewControlScrollBar(Qt::Orientation orientation, QWidget *parent);

// ===========================================================================
// Keys
// ===========================================================================
constexpr Word VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04,
               VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
               VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
               VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21,
               VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
               VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SELECT = 0x29, VK_PRINT = 0x2A,
               VK_EXECUTE = 0x2B, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
               VK_HELP = 0x2F, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D,
               VK_NUMPAD0 = 0x60, VK_NUMPAD1 = 0x61, VK_NUMPAD2 = 0x62, VK_NUMPAD3 = 0x63,
               VK_NUMPAD4 = 0x64, VK_NUMPAD5 = 0x65, VK_NUMPAD6 = 0x66, VK_NUMPAD7 = 0x67,
               VK_NUMPAD8 = 0x68, VK_NUMPAD9 = 0x69, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B,
               VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
               VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74,
               VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79,
               VK_F11 = 0x7A, VK_F12 = 0x7B, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91;
// Letters and digits are their upper-case ASCII codes ('A', '0').

// The VK code of a Qt key (0 when it has none) and back.
Word QtKeyToVirtualKey(int qtKey);
int VirtualKeyToQtKey(Word vk);
TShiftState QtModifiersToShiftState(Qt::KeyboardModifiers m, Qt::MouseButtons b = Qt::NoButton);
// Negative (high bit set) while the key is down: VK_SHIFT, VK_CONTROL,
// VK_MENU and the mouse buttons are known; other keys read 0.
int16_t GetKeyState(int vk);
TShiftState KeyboardShiftState();
// Tests pin the state that GetKeyState reports; nullptr ends it.
void SetKeyStateOverride(const TShiftState *state);
// While a key event is being handled (the application's key hook, a
// control's KeyDown), GetKeyState reports that event's modifiers.
class TKeyEventState {
public:
  explicit TKeyEventState(TShiftState s);
  ~TKeyEventState();
  TKeyEventState(const TKeyEventState &) = delete;
  TKeyEventState &operator=(const TKeyEventState &) = delete;

private:
  bool FHad;
  TShiftState FOld;
};

// The key messages that the application's message hook sees
// (TApplication::OnMessage); keys pressed with Alt, and F10, are system keys.
constexpr uint32_t WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105;

// ===========================================================================
// Events
// ===========================================================================
using TMouseEvent = TEvent<TObject *, TMouseButton, TShiftState, int, int>;
using TMouseMoveEvent = TEvent<TObject *, TShiftState, int, int>;
using TKeyEvent = TEvent<TObject *, Word &, TShiftState>;
using TKeyPressEvent = TEvent<TObject *, char &>;
using TDragOverEvent = TEvent<TObject *, TObject *, int, int, TDragState, bool &>;
using TDragDropEvent = TEvent<TObject *, TObject *, int, int>;
using TEndDragEvent = TEvent<TObject *, TObject *, int, int>;
using TCanResizeEvent = TEvent<TObject *, int &, int &, bool &>;

// ===========================================================================
// TControl
// ===========================================================================
class TControl : public TComponent {
  RIZU_CLASS(TControl)
public:
  explicit TControl(TComponent *owner);
  ~TControl() override;

  // The widget; nullptr only after it was destroyed from outside.
  QWidget *Widget() const { return FWidget.data(); }
  // The control a widget belongs to (the widget itself or a parent of it).
  static TControl *FromWidget(QWidget *w);

  TWinControl *Parent() const { return FParent; }
  virtual void SetParent(TWinControl *parent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // The property setters also mark the property for scaling (see
  // ChangeScale).
  void SetLeft(int v);
  void SetTop(int v);
  void SetWidth(int v);
  void SetHeight(int v);
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect &r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  virtual int ClientWidth() const;
  virtual int ClientHeight() const;
  void SetClientWidth(int w);
  void SetClientHeight(int h);
  TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
  TPoint ClientOrigin() const;  // screen position of the client area
  TPoint ClientToScreen(const TPoint &p) const;
  TPoint ScreenToClient(const TPoint &p) const;

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign a);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors a);
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool v);
  // Visible and all parents visible and the window shown.
  bool Showing() const;
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool e);
  AnsiString Hint() const { return FHint; }
  void SetHint(const AnsiString &h);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool s);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool p);
  // Caption and Text are the same window text; each class publishes one.
  AnsiString Caption() const { return GetText(); }
  void SetCaption(const AnsiString &s) { SetText(s); }
  virtual AnsiString GetText() const { return FText; }
  virtual void SetText(const AnsiString &s);
  AnsiString Text() const { return GetText(); }
  TFont *Font() const { return FFont.get(); }
  void SetFont(TFont *f);
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool p);
  TColor Color() const { return FColor; }
  virtual void SetColor(TColor c);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool p);
  TPopupMenu *PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu *m);
  THelpContext HelpContext() const { return FHelpContext; }
  void SetHelpContext(THelpContext h) { FHelpContext = h; }
  TCursor Cursor() const { return FCursor; }
  virtual void SetCursor(TCursor c);
  TCursor DragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor c) { FDragCursor = c; }
  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode m) { FDragMode = m; }
  bool AutoSize() const { return FAutoSize; }
  virtual void SetAutoSize(bool a);

  void Invalidate();
  // Invalidates only r (client coordinates): a custom-drawn control still
  // regenerates its image, but the window shows and paints again only r.
  void InvalidateRect(const TRect &r);
  // Paints now (custom-drawn controls regenerate their image at once).
  void Repaint();
  void Refresh() { Repaint(); }
  // Finishes pending painting now: what was invalidated in the control's
  // window is painted, the rest stays as it is.
  void Update();
  void BringToFront();
  void SendToBack();

  // Internal dragging between controls (through the drag manager).
  void BeginDrag(bool immediate, int threshold = -1);
  void EndDrag(bool drop);
  bool Dragging() const;

  // Scales position, size and font by m/d (platform's ScaleBy).
  void ScaleBy(int m, int d);
  // Scales by m/d: while the control is loading only the properties marked
  // since the last scaling (Left, Top, Width, Height set through their
  // property setters, a changed font height), otherwise all of them. The
  // marks are cleared in every case, also for m = d.
  virtual void ChangeScale(int m, int d);
  enum TScalingFlag { sfLeft = 1, sfTop = 2, sfWidth = 4, sfHeight = 8, sfFont = 16 };
  int ScalingFlags() const { return FScalingFlags; }
  void SetScalingFlags(int f) { FScalingFlags = f; }

  // Custom-drawn controls: the backing image (empty for wrapped widgets).
  const QImage &SurfaceImage() const;
  bool IsCustomDrawn() const { return FSurface != nullptr; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnResize;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;

  // Event entry points (also used by tests to drive a control).
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void DragOver(TObject *source, int x, int y, TDragState state, bool &accept);
  virtual void DragDrop(TObject *source, int x, int y);
  virtual void DoEndDrag(TObject *target, int x, int y);
  // Called when BeginDrag starts a drag with this control as its source.
  virtual void DoStartDrag() {}
  virtual void Resize();

  // Runs a handler, giving an escaping exception to Application.
  template <class F> void Guard(F &&f);

protected:
  // widget: the Qt widget this control wraps; nullptr makes a custom-drawn
  // surface (see TCustomControl).
  TControl(TComponent *owner, QWidget *widget, bool opaqueSurface = true);

  // Custom-drawn controls: Paint refreshes the whole backing image, after
  // EraseBackground filled it (Color, or transparent).
  virtual void Paint() {}
  virtual void EraseBackground(TCanvas *canvas);
  TCanvas *SurfaceCanvas() const;
  bool SurfaceTransparent() const;
  void SetSurfaceTransparent(bool t);

  // Hooks for changes.
  virtual void TextChanged();
  virtual void FontChanged();
  virtual void ColorChanged();
  virtual void EnabledChanged();
  virtual void VisibleChanged();
  virtual void BoundsChanged();
  // Called when AutoSize is on and the content changed.
  virtual void AdjustSize() {}
  // Gives the widget the stored bounds (windows: the frame is left out).
  virtual void ApplyWidgetGeometry();
  // Qt widget geometry changed from outside (user resized a window).
  void WidgetResized(int w, int h);
  void WidgetMoved(int x, int y);

  void Notification(TComponent *c, TOperation op) override;
  void Loaded() override;
  void ApplyParentFont();
  void ApplyParentColor();
  void ApplyParentShowHint();
  void UpdateWidgetPalette();
  void UpdateToolTip();
  bool FSettingBounds = false;
  bool FVisible = true;

private:
  friend class TWinControl;
  friend class TControlBridge;
  friend class TControlSurface;
  friend class TSurfaceWidget;
  friend class TDragManager;
  friend class TControlCanvas;
  void Init(QWidget *widget, bool surface, bool opaque);
  void FontChangedEvent(TObject *);

  QPointer<QWidget> FWidget;
  std::unique_ptr<TControlBridge> FBridge;
  std::unique_ptr<TControlSurface> FSurface;
  TWinControl *FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  // Anchored distances to the parent's right/bottom edges.
  int FAnchorRight = 0, FAnchorBottom = 0;
  TAlign FAlign = alNone;
  TAnchors FAnchors{akLeft, akTop};
  bool FEnabled = true;
  AnsiString FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  AnsiString FText;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  TColor FColor = clBtnFace;
  bool FParentColor = false;
  TPopupMenu *FPopupMenu = nullptr;
  THelpContext FHelpContext = 0;
  TCursor FCursor = crDefault;
  TCursor FDragCursor = crDrag;
  TDragMode FDragMode = dmManual;
  bool FAutoSize = false;
  bool FClickPending = false;
  int FScalingFlags = 0;
  int FFontHeight = -11;
};

// The form a control sits on (the control itself for a form), or nullptr.
TCustomForm *GetParentForm(TControl *control);

// ===========================================================================
// TWinControl: a control that can hold other controls and take the focus.
// ===========================================================================
class TWinControl : public TControl {
  RIZU_CLASS(TWinControl)
public:
  explicit TWinControl(TComponent *owner);
  // Frees its child controls.
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl *Controls(int index) const;
  bool ContainsControl(TControl *c) const;
  TControl *FindChildControl(const AnsiString &name) const;

  // Lays out the aligned children (top, bottom, left, right, then client
  // ones; each kind in the order of its position, ties in creation order)
  // and the anchored ones.
  void Realign();
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  // The area that aligned children fill (the client rectangle by default).
  virtual void AdjustClientRect(TRect &r) const;

  bool CanFocus() const;
  virtual void SetFocus();
  bool Focused() const;
  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool t);
  // The handle is the widget: allocated once the widget exists.
  bool HandleAllocated() const { return Widget() != nullptr; }

  void ChangeScale(int m, int d) override;

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  virtual void KeyDown(Word &key, TShiftState shift);
  virtual void KeyUp(Word &key, TShiftState shift);
  virtual void KeyPress(char &key);
  virtual void DoEnter();
  virtual void DoExit();

protected:
  TWinControl(TComponent *owner, QWidget *widget, bool opaqueSurface = true);
  virtual void AlignControls(TControl *control, TRect &rect);
  void BoundsChanged() override;
  void FontChanged() override;
  void ColorChanged() override;
  void VisibleChanged() override;

private:
  friend class TControl;
  void InsertControl(TControl *c);
  void RemoveControl(TControl *c);
  std::vector<TControl *> FControls;
  int FAlignLevel = 0;
  bool FAligning = false;
  bool FTabStop = false;
};

// ===========================================================================
// Custom-drawn controls
// ===========================================================================
// A control without children and focus that paints itself.
class TGraphicControl : public TControl {
  RIZU_CLASS(TGraphicControl)
public:
  explicit TGraphicControl(TComponent *owner, bool opaque = true);
  TCanvas *Canvas() const { return SurfaceCanvas(); }

protected:
  void Paint() override {}
};

// A windowed control that paints itself.
class TCustomControl : public TWinControl {
  RIZU_CLASS(TCustomControl)
public:
  explicit TCustomControl(TComponent *owner);
  TCanvas *Canvas() const { return SurfaceCanvas(); }

protected:
  void Paint() override {}
};

// A canvas bound to a control's backing image.
class TControlCanvas : public TCanvas {
  RIZU_CLASS(TControlCanvas)
public:
  TControlCanvas() = default;
  TControl *Control() const { return FControl; }
  void SetControl(TControl *c);

private:
  TControl *FControl = nullptr;
};

// The scroll bar of a scrolling control.
class TControlScrollBar : public TPersistent {
  RIZU_CLASS(TControlScrollBar)
public:
  TControlScrollBar(class TScrollingWinControl *control, TScrollBarKind kind);
  TScrollBarKind Kind() const { return FKind; }
  int Range() const { return FRange; }
  void SetRange(int r);
  int Position() const { return FPosition; }
  void SetPosition(int p);
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  bool Tracking() const { return FTracking; }
  void SetTracking(bool t) { FTracking = t; }
  int Increment() const { return FIncrement; }
  void SetIncrement(int i) { FIncrement = i; }
  // True when shown (visible and the range exceeds the client size).
  bool IsScrollBarVisible() const;
  int ScrollPos() const { return IsScrollBarVisible() ? FPosition : 0; }

private:
  friend class TScrollingWinControl;
  TScrollingWinControl *FControl;
  TScrollBarKind FKind;
  int FRange = 0;
  int FPosition = 0;
  bool FVisible = true;
  bool FTracking = false;
  int FIncrement = 8;
};

// A custom-drawn windowed control with two scroll bars (a scroll box). Children are not moved by scrolling; the control reads the
// positions and draws its content shifted.
class TScrollingWinControl : public TWinControl {
  RIZU_CLASS(TScrollingWinControl)
public:
  explicit TScrollingWinControl(TComponent *owner);
  ~TScrollingWinControl() override;
  TControlScrollBar *HorzScrollBar() const { return FHorz.get(); }
  TControlScrollBar *VertScrollBar() const { return FVert.get(); }
  int ClientWidth() const override;
  int ClientHeight() const override;
  TCanvas *Canvas() const { return SurfaceCanvas(); }
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle b);
  // System scroll-bar thickness in pixels.
  static int ScrollBarThickness();

protected:
  // Called after a user scroll (also with scEndScroll); Position is set.
  virtual void Scrolled(TScrollBarKind kind, TScrollCode code, int pos) {}
  void BoundsChanged() override;
  void Paint() override {}

private:
  friend class TControlScrollBar;
  void UpdateScrollBars();
  std::unique_ptr<TControlScrollBar> FHorz;
  std::unique_ptr<TControlScrollBar> FVert;
  QPointer<class QScrollBar> FHBar;
  QPointer<class QScrollBar> FVBar;
  TBorderStyle FBorderStyle = bsSingle;
};

class TScrollBox : public TScrollingWinControl {
  RIZU_CLASS(TScrollBox)
public:
  explicit TScrollBox(TComponent *owner);
};

// ===========================================================================
// Implementation detail: exception guard
// ===========================================================================
void HandleControlException(TObject *sender);

template <class F> void TControl::Guard(F &&f) {
  try {
    f();
  } catch (...) {
    HandleControlException(this);
  }
}
