// The control unit (Controls.h) in several files: here the type
// identities, the cursors and TControl; the keys, the event bridge and the
// custom-drawn surfaces, the drag manager, TWinControl and the scrolling
// control each in a ControlsXxx.cpp of their own.
#include "Controls.h"
#include "ControlsPrivate.h"

#include "Forms.h"
#include "Menus.h"

#include <QApplication>
#include <QPalette>
#include <QVariant>

#include <algorithm>
#include <map>

// ===========================================================================
// Type identities
// ===========================================================================
const TTypeInfo &TypeInfoTAlign() {
  static const TTypeInfo t =
      MakeEnumType("TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"});
  return t;
}
static const TTypeInfo &TypeInfoTAnchorKind() {
  static const TTypeInfo t = MakeEnumType("TAnchorKind", {"akLeft", "akTop", "akRight", "akBottom"});
  return t;
}
const TTypeInfo &TypeInfoTAnchors() {
  static const TTypeInfo t = MakeSetType("TAnchors", TypeInfoTAnchorKind());
  return t;
}
const TTypeInfo &TypeInfoTAlignment() {
  static const TTypeInfo t = MakeEnumType("TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"});
  return t;
}
const TTypeInfo &TypeInfoTTextLayout() {
  static const TTypeInfo t = MakeEnumType("TTextLayout", {"tlTop", "tlCenter", "tlBottom"});
  return t;
}
const TTypeInfo &TypeInfoTDragMode() {
  static const TTypeInfo t = MakeEnumType("TDragMode", {"dmManual", "dmAutomatic"});
  return t;
}
const TTypeInfo &TypeInfoTBorderStyle() {
  static const TTypeInfo t = MakeEnumType("TBorderStyle", {"bsNone", "bsSingle"});
  return t;
}
const TTypeInfo &TypeInfoTBevelCut() {
  static const TTypeInfo t = MakeEnumType("TBevelCut", {"bvNone", "bvLowered", "bvRaised", "bvSpace"});
  return t;
}
const TTypeInfo &TypeInfoTScrollBarKind() {
  static const TTypeInfo t = MakeEnumType("TScrollBarKind", {"sbHorizontal", "sbVertical"});
  return t;
}
const TTypeInfo &TypeInfoTCaption() {
  static const TTypeInfo t = [] {
    TTypeInfo r = TypeInfoAnsiString();
    r.Name = "TCaption";
    return r;
  }();
  return t;
}
const TTypeInfo &TypeInfoTHelpContext() {
  static const TTypeInfo t = MakeIntegerType("THelpContext");
  return t;
}
const TTypeInfo &TypeInfoTModalResult() {
  static const TTypeInfo t = MakeIntegerType("TModalResult");
  return t;
}
const TTypeInfo &TypeInfoTTabOrder() {
  static const TTypeInfo t = MakeIntegerType("TTabOrder", -1, 32767, otSWord);
  return t;
}

// ===========================================================================
// Cursors
// ===========================================================================
namespace {
struct CursorName {
  TCursor Id;
  const char *Name;
  Qt::CursorShape Shape;
};
const CursorName kCursors[] = {
    {crDefault, "crDefault", Qt::ArrowCursor},     {crNone, "crNone", Qt::BlankCursor},
    {crArrow, "crArrow", Qt::ArrowCursor},         {crCross, "crCross", Qt::CrossCursor},
    {crIBeam, "crIBeam", Qt::IBeamCursor},         {crSizeNESW, "crSizeNESW", Qt::SizeBDiagCursor},
    {crSizeNS, "crSizeNS", Qt::SizeVerCursor},     {crSizeNWSE, "crSizeNWSE", Qt::SizeFDiagCursor},
    {crSizeWE, "crSizeWE", Qt::SizeHorCursor},     {crUpArrow, "crUpArrow", Qt::UpArrowCursor},
    {crHourGlass, "crHourGlass", Qt::WaitCursor},  {crDrag, "crDrag", Qt::DragCopyCursor},
    {crNoDrop, "crNoDrop", Qt::ForbiddenCursor},   {crHSplit, "crHSplit", Qt::SplitHCursor},
    {crVSplit, "crVSplit", Qt::SplitVCursor},      {crMultiDrag, "crMultiDrag", Qt::DragCopyCursor},
    {crSQLWait, "crSQLWait", Qt::BusyCursor},      {crNo, "crNo", Qt::ForbiddenCursor},
    {crAppStart, "crAppStart", Qt::BusyCursor},    {crHelp, "crHelp", Qt::WhatsThisCursor},
    {crHandPoint, "crHandPoint", Qt::PointingHandCursor}, {crSizeAll, "crSizeAll", Qt::SizeAllCursor},
};

std::map<int, QCursor> &CustomCursors() {
  static std::map<int, QCursor> m;
  return m;
}
}  // namespace

bool CursorToIdent(int cursor, AnsiString &ident) {
  for (const auto &c : kCursors)
    if (c.Id == cursor) {
      ident = c.Name;
      return true;
    }
  return false;
}

bool IdentToCursor(const AnsiString &ident, int &cursor) {
  for (const auto &c : kCursors)
    if (SameText(ident, c.Name)) {
      cursor = c.Id;
      return true;
    }
  return false;
}

AnsiString CursorToString(TCursor c) {
  AnsiString s;
  return CursorToIdent(c, s) ? s : IntToStr(c);
}

TCursor StringToCursor(const AnsiString &s) {
  int c;
  if (IdentToCursor(s, c)) return c;
  return StrToInt(s);
}

QCursor ToQCursor(TCursor c) {
  auto it = CustomCursors().find(c);
  if (it != CustomCursors().end()) return it->second;
  for (const auto &k : kCursors)
    if (k.Id == c) return QCursor(k.Shape);
  return QCursor(Qt::ArrowCursor);
}

// Used by TScreen.
void RegisterScreenCursor(int id, const QCursor &cursor) { CustomCursors()[id] = cursor; }
bool HasScreenCursor(int id) {
  if (CustomCursors().count(id)) return true;
  for (const auto &k : kCursors)
    if (k.Id == id) return true;
  return false;
}

// ===========================================================================
// Exceptions escaping handlers
// ===========================================================================
void HandleControlException(TObject *sender) {
  if (Application)
    Application->HandleException(sender);
}

// ===========================================================================
// TControl
// ===========================================================================
namespace {
const char *const kControlProperty = "rizuControl";
}  // namespace

struct TControlProps {
  static TClassInfo Build() {
    return TClassBuilder<TControl>("TControl", &TComponent::StaticClassInfo())
        .Prop("Left", TypeInfoInteger(), &TControl::Left, &TControl::SetLeft)
        .Prop("Top", TypeInfoInteger(), &TControl::Top, &TControl::SetTop)
        .Prop("Width", TypeInfoInteger(), &TControl::Width, &TControl::SetWidth)
        .Prop("Height", TypeInfoInteger(), &TControl::Height, &TControl::SetHeight)
        .Prop("Align", TypeInfoTAlign(), &TControl::Align, &TControl::SetAlign, alNone)
        .Custom("Anchors", TypeInfoTAnchors(),
                [](const TControl &c) -> TPropValue { return static_cast<int64_t>(c.Anchors().ToInt()); },
                [](TControl &c, const TPropValue &v) {
                  c.SetAnchors(TAnchors::FromInt(static_cast<uint32_t>(std::get<int64_t>(v))));
                },
                3)
        .Prop("Visible", TypeInfoBoolean(), &TControl::Visible, &TControl::SetVisible, 1)
        .Prop("Enabled", TypeInfoBoolean(), &TControl::Enabled, &TControl::SetEnabled, 1)
        .Prop("Hint", TypeInfoAnsiString(), &TControl::Hint, &TControl::SetHint)
        .Prop("ShowHint", TypeInfoBoolean(), &TControl::ShowHint, &TControl::SetShowHint)
        .Prop("ParentShowHint", TypeInfoBoolean(), &TControl::ParentShowHint, &TControl::SetParentShowHint, 1)
        .Custom("Font", TFont::StaticClassInfo().Type,
                [](const TControl &c) -> TPropValue { return static_cast<TObject *>(c.Font()); },
                [](TControl &c, const TPropValue &v) {
                  if (auto *f = dynamic_cast<TFont *>(std::get<TObject *>(v))) c.SetFont(f);
                })
        .Prop("ParentFont", TypeInfoBoolean(), &TControl::ParentFont, &TControl::SetParentFont, 1)
        .Prop("Color", TypeInfoTColor(), &TControl::Color, &TControl::SetColor)
        .Prop("ParentColor", TypeInfoBoolean(), &TControl::ParentColor, &TControl::SetParentColor)
        .Custom("PopupMenu", TPopupMenu::StaticClassInfo().Type,
                [](const TControl &c) -> TPropValue { return static_cast<TObject *>(c.PopupMenu()); },
                [](TControl &c, const TPropValue &v) {
                  c.SetPopupMenu(dynamic_cast<TPopupMenu *>(std::get<TObject *>(v)));
                })
        .Prop("HelpContext", TypeInfoTHelpContext(), &TControl::HelpContext, &TControl::SetHelpContext, 0)
        .Prop("Cursor", TypeInfoTCursor(), &TControl::Cursor, &TControl::SetCursor, crDefault)
        .Prop("DragCursor", TypeInfoTCursor(), &TControl::DragCursor, &TControl::SetDragCursor, crDrag)
        .Prop("DragMode", TypeInfoTDragMode(), &TControl::DragMode, &TControl::SetDragMode, dmManual)
        .Event("OnClick", &TControl::OnClick)
        .Event("OnDblClick", &TControl::OnDblClick)
        .Event("OnMouseDown", &TControl::OnMouseDown, "TMouseEvent")
        .Event("OnMouseMove", &TControl::OnMouseMove, "TMouseMoveEvent")
        .Event("OnMouseUp", &TControl::OnMouseUp, "TMouseEvent")
        .Event("OnDragOver", &TControl::OnDragOver, "TDragOverEvent")
        .Event("OnDragDrop", &TControl::OnDragDrop, "TDragDropEvent")
        .Event("OnEndDrag", &TControl::OnEndDrag, "TEndDragEvent")
        .Event("OnResize", &TControl::OnResize)
        .NoFactory()
        .Build();
  }
};
RIZU_DEFINE_CLASS(TControl, TControlProps::Build())

TControl::TControl(TComponent *owner) : TControl(owner, new QWidget, true) {}

TControl::TControl(TComponent *owner, QWidget *widget, bool opaqueSurface) : TComponent(owner), FFont(new TFont) {
  Init(widget, widget == nullptr, opaqueSurface);
}

void TControl::Init(QWidget *widget, bool surface, bool opaque) {
  if (surface) {
    FSurface = std::make_unique<TControlSurface>(this, opaque);
    widget = new TSurfaceWidget(this);
    widget->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    FSurface->FCanvas.SetFont(FFont.get());
  }
  FWidget = widget;
  widget->setProperty(kControlProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
  widget->setMouseTracking(true);
  widget->hide();
  FBridge = std::make_unique<TControlBridge>(this);
  widget->installEventFilter(FBridge.get());
  FFont->OnChange.Bind<&TControl::FontChangedEvent>(this);
  widget->setFont(FFont->ToQFont());
  widget->setGeometry(0, 0, 0, 0);
}

TControl::~TControl() {
  Destroying();
  TDragManager::ControlGone(this);
  if (FParent) FParent->RemoveControl(this);
  FParent = nullptr;
  if (FBridge) FBridge->FControl = nullptr;
  if (FWidget) {
    if (auto *sw = dynamic_cast<TSurfaceWidget *>(FWidget.data())) sw->FControl = nullptr;
    FWidget->setProperty(kControlProperty, QVariant());
    FWidget->removeEventFilter(FBridge.get());
    delete FWidget.data();
  }
  FSurface.reset();
  FBridge.reset();
}

TControl *TControl::FromWidget(QWidget *w) {
  for (; w; w = w->parentWidget()) {
    QVariant v = w->property(kControlProperty);
    if (v.isValid()) return reinterpret_cast<TControl *>(v.value<quintptr>());
  }
  return nullptr;
}

void TControl::SetParent(TWinControl *parent) {
  if (parent == FParent) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  FParent = nullptr;
  if (parent) {
    parent->InsertControl(this);
  } else if (FWidget) {
    FWidget->hide();
    FWidget->setParent(nullptr);
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  bool sized = width != FWidth || height != FHeight;
  bool moved = left != FLeft || top != FTop;
  if (!sized && !moved) return;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  if (FWidget) {
    FSettingBounds = true;
    ApplyWidgetGeometry();
    FSettingBounds = false;
  }
  if (FParent && !FParent->FAligning) {
    TRect cr = FParent->ClientRect();
    FAnchorRight = cr.Width() - (FLeft + FWidth);
    FAnchorBottom = cr.Height() - (FTop + FHeight);
    if (FAlign != alNone && sized) FParent->Realign();
  }
  BoundsChanged();
  if (sized) {
    if (FSurface) {
      FSurface->FDirty = true;
      if (FWidget) FWidget->update();
    }
    Guard([&] { Resize(); });
  }
}

void TControl::ApplyWidgetGeometry() {
  if (!FWidget) return;
  if (FWidget->isWindow()) {
    // Width and Height include the frame once the window has one.
    QSize frame = FWidget->isVisible() ? FWidget->frameGeometry().size() - FWidget->size() : QSize(0, 0);
    FWidget->move(FLeft, FTop);
    FWidget->resize(std::max(0, FWidth - frame.width()), std::max(0, FHeight - frame.height()));
  } else {
    FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
  }
}

void TControl::WidgetResized(int w, int h) {
  if (FSettingBounds) return;
  if (FWidget && FWidget->isWindow()) {
    QSize frame = FWidget->isVisible() ? FWidget->frameGeometry().size() - FWidget->size() : QSize(0, 0);
    int nw = w + std::max(0, frame.width()), nh = h + std::max(0, frame.height());
    if (nw == FWidth && nh == FHeight) return;
    FWidth = nw;
    FHeight = nh;
  } else {
    if (w == FWidth && h == FHeight) return;
    FWidth = w;
    FHeight = h;
  }
  BoundsChanged();
  if (FSurface) FSurface->FDirty = true;
  Guard([&] { Resize(); });
}

void TControl::WidgetMoved(int x, int y) {
  if (FSettingBounds) return;
  FLeft = x;
  FTop = y;
}

int TControl::ClientWidth() const { return FWidth; }
int TControl::ClientHeight() const { return FHeight; }

void TControl::SetClientWidth(int w) { SetBounds(FLeft, FTop, FWidth - ClientWidth() + w, FHeight); }
void TControl::SetClientHeight(int h) { SetBounds(FLeft, FTop, FWidth, FHeight - ClientHeight() + h); }

TPoint TControl::ClientOrigin() const {
  if (!FWidget) return TPoint(FLeft, FTop);
  QPoint g = FWidget->mapToGlobal(QPoint(0, 0));
  return TPoint(g.x(), g.y());
}

TPoint TControl::ClientToScreen(const TPoint &p) const {
  TPoint o = ClientOrigin();
  return TPoint(p.X + o.X, p.Y + o.Y);
}

TPoint TControl::ScreenToClient(const TPoint &p) const {
  TPoint o = ClientOrigin();
  return TPoint(p.X - o.X, p.Y - o.Y);
}

void TControl::SetAlign(TAlign a) {
  if (a == FAlign) return;
  FAlign = a;
  if (FParent) FParent->Realign();
}

void TControl::SetAnchors(TAnchors a) {
  FAnchors = a;
  if (FParent) {
    TRect cr = FParent->ClientRect();
    FAnchorRight = cr.Width() - (FLeft + FWidth);
    FAnchorBottom = cr.Height() - (FTop + FHeight);
  }
}

void TControl::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  VisibleChanged();
  if (FParent && FAlign != alNone) FParent->Realign();
}

void TControl::VisibleChanged() {
  if (!FWidget) return;
  if (FParent || FWidget->isWindow()) FWidget->setVisible(FVisible);
}

bool TControl::Showing() const { return FWidget && FWidget->isVisible(); }

void TControl::SetEnabled(bool e) {
  if (e == FEnabled) return;
  FEnabled = e;
  EnabledChanged();
}

void TControl::EnabledChanged() {
  if (FWidget) FWidget->setEnabled(FEnabled);
  Invalidate();
}

void TControl::SetHint(const AnsiString &h) {
  FHint = h;
  UpdateToolTip();
}

void TControl::SetShowHint(bool s) {
  FShowHint = s;
  FParentShowHint = false;
  UpdateToolTip();
  if (auto *wc = dynamic_cast<TWinControl *>(this))
    for (int i = 0; i < wc->ControlCount(); ++i) wc->Controls(i)->ApplyParentShowHint();
}

void TControl::SetParentShowHint(bool p) {
  FParentShowHint = p;
  ApplyParentShowHint();
}

void TControl::ApplyParentShowHint() {
  if (FParentShowHint && FParent) FShowHint = FParent->ShowHint();
  UpdateToolTip();
  if (auto *wc = dynamic_cast<TWinControl *>(this))
    for (int i = 0; i < wc->ControlCount(); ++i) wc->Controls(i)->ApplyParentShowHint();
}

void TControl::UpdateToolTip() {
  if (!FWidget) return;
  // "short|long": the widget shows the short part.
  AnsiString h = FHint;
  size_t bar = h.find('|');
  if (bar != AnsiString::npos) h = h.substr(0, bar);
  FWidget->setToolTip(FShowHint ? ToQString(h) : QString());
}

void TControl::SetText(const AnsiString &s) {
  if (s == FText) return;
  FText = s;
  TextChanged();
}

void TControl::TextChanged() {
  if (FAutoSize) AdjustSize();
  Invalidate();
}

void TControl::SetFont(TFont *f) {
  if (f) FFont->Assign(f);
}

void TControl::FontChangedEvent(TObject *) {
  FParentFont = false;
  if (FFont->Height() != FFontHeight) {
    FScalingFlags |= sfFont;
    FFontHeight = FFont->Height();
  }
  FontChanged();
}

void TControl::FontChanged() {
  if (FWidget) FWidget->setFont(FFont->ToQFont());
  if (FSurface) FSurface->FCanvas.SetFont(FFont.get());
  UpdateWidgetPalette();
  if (FAutoSize) AdjustSize();
  Invalidate();
}

void TControl::SetParentFont(bool p) {
  FParentFont = p;
  ApplyParentFont();
}

void TControl::ApplyParentFont() {
  if (!FParentFont || !FParent) return;
  FFont->OnChange.Clear();
  FFont->Assign(FParent->Font());
  FFontHeight = FFont->Height();
  FFont->OnChange.Bind<&TControl::FontChangedEvent>(this);
  FontChanged();
}

void TControl::SetColor(TColor c) {
  if (c == FColor) return;
  FColor = c;
  FParentColor = false;
  ColorChanged();
}

void TControl::SetParentColor(bool p) {
  FParentColor = p;
  ApplyParentColor();
}

void TControl::ApplyParentColor() {
  if (!FParentColor || !FParent) return;
  if (FColor != FParent->Color()) {
    FColor = FParent->Color();
    ColorChanged();
  }
}

void TControl::ColorChanged() {
  UpdateWidgetPalette();
  if (FSurface) FSurface->FDirty = true;
  Invalidate();
}

void TControl::UpdateWidgetPalette() {
  if (!FWidget || FSurface) return;
  QPalette pal = FWidget->palette();
  pal.setColor(QPalette::WindowText, ToQColor(FFont->Color()));
  pal.setColor(QPalette::Text, ToQColor(FFont->Color()));
  pal.setColor(QPalette::ButtonText, ToQColor(FFont->Color()));
  if (FColor != clBtnFace && FColor != clWindow) {
    pal.setColor(QPalette::Base, ToQColor(FColor));
    pal.setColor(QPalette::Window, ToQColor(FColor));
    pal.setColor(QPalette::Button, ToQColor(FColor));
  }
  FWidget->setPalette(pal);
}

void TControl::SetPopupMenu(TPopupMenu *m) {
  if (m == FPopupMenu) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = m;
  if (m) m->FreeNotification(this);
}

void TControl::Notification(TComponent *c, TOperation op) {
  TComponent::Notification(c, op);
  if (op == opRemove && c == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::Loaded() {
  TComponent::Loaded();
  if (FAutoSize) AdjustSize();
}

void TControl::SetCursor(TCursor c) {
  FCursor = c;
  if (!FWidget) return;
  if (c == crDefault)
    FWidget->unsetCursor();
  else
    FWidget->setCursor(ToQCursor(c));
}

void TControl::SetAutoSize(bool a) {
  if (a == FAutoSize) return;
  FAutoSize = a;
  if (a) AdjustSize();
}

void TControl::BoundsChanged() {}

void TControl::Invalidate() {
  if (FSurface) FSurface->FDirty = true;
  if (FWidget) FWidget->update();
}

void TControl::InvalidateRect(const TRect &r) {
  if (FSurface) FSurface->FDirty = true;
  if (FWidget && !r.IsEmpty()) FWidget->update(r.Left, r.Top, r.Width(), r.Height());
}

void TControl::Repaint() {
  if (FSurface) {
    FSurface->FDirty = true;
    FSurface->Regenerate();
  }
  if (FWidget && FWidget->isVisible()) FWidget->repaint();
}

void TControl::Update() {
  if (!FWidget) return;
  // A surface marked for regeneration without a paint waiting gets one.
  if (FSurface && FSurface->FDirty) FWidget->update();
  if (!FWidget->isVisible()) return;
  // Every update() of the window's widgets waits in one request posted to
  // the window; handling it now paints the regions marked since the last
  // paint and nothing else, and shows them.
  QCoreApplication::sendPostedEvents(FWidget->window(), QEvent::UpdateRequest);
}

void TControl::BringToFront() {
  if (FWidget) FWidget->raise();
}

void TControl::SendToBack() {
  if (FWidget) FWidget->lower();
}

const QImage &TControl::SurfaceImage() const {
  static const QImage empty;
  if (!FSurface) return empty;
  if (FSurface->FDirty || FSurface->FImage.size() != FSurface->WantedSize()) FSurface->Regenerate();
  FSurface->FCanvas.Release();
  return FSurface->FImage;
}

TCanvas *TControl::SurfaceCanvas() const {
  if (!FSurface) return nullptr;
  FSurface->EnsureSize();
  return &FSurface->FCanvas;
}

bool TControl::SurfaceTransparent() const { return FSurface && !FSurface->FOpaque; }

void TControl::SetSurfaceTransparent(bool t) {
  if (!FSurface || FSurface->FOpaque == !t) return;
  FSurface->FOpaque = !t;
  if (FWidget) FWidget->setAttribute(Qt::WA_OpaquePaintEvent, !t);
  FSurface->FDirty = true;
  FSurface->EnsureSize();
  Invalidate();
}

void TControl::EraseBackground(TCanvas *canvas) {
  if (!FSurface || FSurface->FImage.isNull()) return;
  canvas->Release();
  FSurface->FImage.fill(FSurface->FOpaque ? ToQColor(FColor) : QColor(Qt::transparent));
}

void TControl::SetLeft(int v) {
  SetBounds(v, FTop, FWidth, FHeight);
  FScalingFlags |= sfLeft;
}
void TControl::SetTop(int v) {
  SetBounds(FLeft, v, FWidth, FHeight);
  FScalingFlags |= sfTop;
}
void TControl::SetWidth(int v) {
  SetBounds(FLeft, FTop, v, FHeight);
  FScalingFlags |= sfWidth;
}
void TControl::SetHeight(int v) {
  SetBounds(FLeft, FTop, FWidth, v);
  FScalingFlags |= sfHeight;
}

void TControl::ScaleBy(int m, int d) { ChangeScale(m, d); }

void TControl::ChangeScale(int m, int d) {
  if (m != d && d != 0 && m != 0) {
    int flags = IsLoading() ? FScalingFlags : (sfLeft | sfTop | sfWidth | sfHeight | sfFont);
    int l = (flags & sfLeft) ? MulDiv(FLeft, m, d) : FLeft;
    int t = (flags & sfTop) ? MulDiv(FTop, m, d) : FTop;
    int w = (flags & sfWidth) ? MulDiv(FLeft + FWidth, m, d) - MulDiv(FLeft, m, d) : FWidth;
    int h = (flags & sfHeight) ? MulDiv(FTop + FHeight, m, d) - MulDiv(FTop, m, d) : FHeight;
    if (!FParentFont && (flags & sfFont)) FFont->SetSize(MulDiv(FFont->Size(), m, d));
    SetBounds(l, t, w, h);
  }
  FScalingFlags = 0;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
void TControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}
void TControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}
void TControl::DragOver(TObject *source, int x, int y, TDragState state, bool &accept) {
  accept = false;
  if (OnDragOver) {
    accept = true;
    OnDragOver(this, source, x, y, state, accept);
  }
}
void TControl::DragDrop(TObject *source, int x, int y) {
  if (OnDragDrop) OnDragDrop(this, source, x, y);
}
void TControl::DoEndDrag(TObject *target, int x, int y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}
void TControl::Resize() {
  if (OnResize) OnResize(this);
}

TCustomForm *GetParentForm(TControl *control) {
  while (control && control->Parent()) control = control->Parent();
  return dynamic_cast<TCustomForm *>(control);
}

